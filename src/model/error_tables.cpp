/*
 * Builds, for each locus and error category, the probability table that error_loglik and
 * observation_prob index. Codominant tables come from the two rates and the locus' allele count,
 * and dominant ones from the two rates. Logarithms are stored when LogL.
 */
#include "model/error_tables.h"

#include "base/markers.h"

#include <cmath>

namespace {

inline double stored(double p, bool LogL) { return LogL ? std::log(p) : p; }

void codominant_table(double e1, double e2, int nall, bool LogL, double* out) {
  const double d = e1 / (e1 + 1.0);
  const double m = e2 / (nall - 1.0);
  const double c = 1.0 - e2;
  out[0] = stored(c * c, LogL);
  out[1] = stored(m * c + d * (c - m) * (c - m), LogL);
  out[2] = stored(m * m, LogL);
  out[3] = stored(c * c + m * m - 2 * d * (c - m) * (c - m), LogL);
  out[4] = stored(2 * m * c, LogL);
  out[5] = stored(m * (m + c), LogL);
  out[6] = stored(2 * m * m, LogL);
}

void dominant_table(double e1, double e2, bool LogL, double* out) {
  out[0] = stored((1 - e2) * (1 - e2), LogL);
  out[1] = stored(e1 * (1 - e2), LogL);
  out[2] = stored(e1 * e1, LogL);
  out[3] = stored(e2 * (2 - e2), LogL);
  out[4] = stored(e1 * (e2 - 1) + 1, LogL);
  out[5] = stored(1 - e1 * e1, LogL);
}

}  // namespace

void fill_error_tables(MATLIB::Matrix<double> E1, MATLIB::Matrix<double> E2, double** E_mat, int ncat,
               int* nall, int nloci, bool LogL, bool perlocus, int mtype, const int* ltype) {
  const bool mixed = mtype == marker::mixed && ltype != nullptr;
  if (!marker::known_type(mtype) && !mixed) return;
  // A mixed set uses codominant-width rows at every locus, so dominant loci leave the seventh
  // entry of each category unwritten.
  const int width = error_table_width(mtype, mixed ? ltype : nullptr);
  for (int l = 0; l < nloci; ++l) {
    const int type = mixed ? ltype[l] : mtype;
    for (int cat = 0; cat < ncat; ++cat) {
      // Per-locus rates are stored by locus then category: with ncat 2, locus 3 and category 1
      // read rate 7. Otherwise every locus shares the rates of its category.
      const int k = perlocus ? cat + l * ncat : cat;
      // Category tables lie width entries apart in locus l's row.
      double* out = E_mat[l] + cat * width;
      if (type == marker::codominant)
        codominant_table(E1[k], E2[k], nall[l], LogL, out);
      else
        dominant_table(E1[k], E2[k], LogL, out);
    }
  }
}
