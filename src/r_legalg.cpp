// The .Call routine of legal starting genotypes (the legalG entry point with
// checked lengths).
#include "entry_points.h"
#include "r_call.h"

namespace {
const NativeArg kLegalGArgs[] = {
    {"nind", "1"},   {"dam", "nind"},      {"sire", "nind"},
    {"nloci", "1"},  {"nall", "nloci"},    {"maxall", "1"},
    {"A", "sum(nall)"}, {"G", "nind * nloci * ploidy(mtype)"},
    {"legal", "1"},  {"mtype", "1"}};
}  // namespace

extern "C" SEXP dr_call_legalG(SEXP args) { return native_call("legalG", &legalG, kLegalGArgs, args); }
