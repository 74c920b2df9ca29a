// The legalG entry point: genotypes made complete and consistent with a
// pedigree, for .C callers and (with checked lengths) for .Call.
#include "r/entry_points.h"
#include "genotypes/legal_genotypes.h"
#include "r/boundary.h"
#include "r/call.h"

DR_EXPORT void legalG(int* nindP, int* damP, int* sireP, int* nlociP, int* nallP, int* maxallP,
                      double* st_AP, int* st_GP, int* legalP, int* mtypeP) {
  (void)maxallP;  // frequency rows are sized from nallP itself
  guarded_entry([&] {
    RngScope rng;
    legal_genotypes(nindP[0], damP, sireP, nlociP[0], nallP, st_AP, st_GP, legalP, mtypeP[0]);
  });
}

namespace {
const NativeArg kLegalGArgs[] = {
    {"nind", "1"},   {"dam", "nind"},      {"sire", "nind"},
    {"nloci", "1"},  {"nall", "nloci"},    {"maxall", "1"},
    {"A", "sum(nall)"}, {"G", "nind * nloci * ploidy(mtype)"},
    {"legal", "1"},  {"mtype", "1"}};
}  // namespace

extern "C" SEXP dr_call_legalG(SEXP args) {
  return native_call("legalG", &legalG, kLegalGArgs, args);
}
