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
    // 1 codominant, 2 dominant, 3 mixed (the type of every locus in ltype)
    {"mtype", INTSXP, "1", false, 1, "3"},
    {"ltype", INTSXP, "nloci", true, 1, "2"},
    {"nall", INTSXP, "nloci", false, 2},
    {"id", INTSXP, "nsamp", false, 0, "nind - 1"},
    {"ncat", INTSXP, "1", false, 1},
    {"categories", INTSXP, "nsamp", false, 0, "ncat - 1"},
    // two codes per locus, one per dominant locus of a single-type set
    {"Gobs", INTSXP, "nsamp * nloci * codes(mtype)"},
    {"A", REALSXP, "sum(nall)"},
    // multiplier of the error rates of each locus
    {"locus_scale", REALSXP, "nloci", true},
};

// Every observed allele code lies within its locus' alleles (a mixed set's
// rows hold two codes per locus, a dominant locus' phenotype in the first).
void check_alleles(const MarkerData& m) {
  const int width = m.row_width();
  for (int s = 0; s < m.nsamp; ++s)
    for (int l = 0; l < m.nloci; ++l) {
      const int* g = m.Gobs + static_cast<long long>(s) * width + m.column(l);
      const bool codominant = m.codominant(l);
      const int hi = codominant ? m.nall[l] : 2;
      if (g[0] == marker::missing_allele) continue;
      if (g[0] < 0 || g[0] >= hi || (codominant && (g[1] < 0 || g[1] >= hi)))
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
  if (m.mtype == marker::mixed) {
    if (checked_field(d, "ltype") == R_NilValue)
      throw dr_error("a mixed marker set (mtype 3) needs the type of every locus (ltype)");
    m.ltype = field_ints(d, "ltype");
  }
  m.nall = field_ints(d, "nall");
  for (int l = 0; l < m.nloci; ++l)
    if (!m.codominant(l) && m.nall[l] != 2)
      throw dr_error("nall[" + std::to_string(l + 1) + "] is not a valid allele count");
  m.id = field_ints(d, "id");
  m.categories = field_ints(d, "categories");
  m.Gobs = field_ints(d, "Gobs");
  check_alleles(m);
  m.A = field_doubles(d, "A");
  if (checked_field(d, "locus_scale") != R_NilValue) {
    m.locus_scale = field_doubles(d, "locus_scale");
    for (int l = 0; l < m.nloci; ++l)
      if (!(m.locus_scale[l] >= 0.0 && m.locus_scale[l] < 1e6))
        throw dr_error("locus_scale[" + std::to_string(l + 1) + "] must be a finite number >= 0");
  }
  return m;
}
