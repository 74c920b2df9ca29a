// Marker fields of the data objects the .Call routines take (see
// marker_data.h).
#include "r/marker_data.h"

#include <string>

#include "base/errors.h"
#include "base/markers.h"
#include "r/call.h"

namespace {

const NativeField kMarkerFields[] = {
    {"nind", INTSXP, "1", false, 0},
    {"nloci", INTSXP, "1", false, 0},
    {"nsamp", INTSXP, "1", false, 0},
    {"mtype", INTSXP, "1", false, 1, "2"},
    {"nall", INTSXP, "nloci", false, 2},
    {"id", INTSXP, "nsamp", false, 0, "nind - 1"},
    {"ncat", INTSXP, "1", false, 1},
    {"categories", INTSXP, "nsamp", false, 0, "ncat - 1"},
    {"Gobs", INTSXP, "nsamp * nloci * ploidy(mtype)"},
    {"A", REALSXP, "sum(nall)"},
};

// Every observed allele code lies within its locus' alleles.
void check_alleles(const MarkerData& m) {
  const int width = m.mtype == 1 ? 2 * m.nloci : m.nloci;
  for (int s = 0; s < m.nsamp; ++s)
    for (int l = 0; l < m.nloci; ++l) {
      const int* g = m.Gobs + static_cast<long long>(s) * width;
      const int hi = m.mtype == 1 ? m.nall[l] : 2;
      const int a = g[m.mtype == 1 ? 2 * l : l];
      if (a == marker::missing_allele) continue;
      if (a < 0 || a >= hi || (m.mtype == 1 && (g[2 * l + 1] < 0 || g[2 * l + 1] >= hi)))
        throw dr_error("Gobs: sample " + std::to_string(s + 1) + ", locus " +
                       std::to_string(l + 1) + " holds an allele code out of range");
    }
}

}  // namespace

SEXP checked_markers(const char* routine, SEXP data) {
  return native_fields(routine, "data", data, kMarkerFields);
}

MarkerData read_markers(SEXP d) {
  MarkerData m;
  m.nind = field_int(d, "nind");
  m.nloci = field_int(d, "nloci");
  m.nsamp = field_int(d, "nsamp");
  m.mtype = field_int(d, "mtype");
  m.nall = field_ints(d, "nall");
  for (int l = 0; l < m.nloci; ++l)
    if (m.mtype == 2 && m.nall[l] != 2)
      throw dr_error("nall[" + std::to_string(l + 1) + "] is not a valid allele count");
  m.id = field_ints(d, "id");
  m.categories = field_ints(d, "categories");
  m.Gobs = field_ints(d, "Gobs");
  check_alleles(m);
  m.A = field_doubles(d, "A");
  return m;
}
