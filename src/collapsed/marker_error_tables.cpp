/*
 * Fills a marker set's genotyping-error tables through fill_error_tables; when the set carries
 * per-locus scales, the rates are first expanded to one per category and locus, scaled and capped,
 * then passed on as per-locus rates.
 */
#include "collapsed/marker_error_tables.h"

#include <algorithm>
#include <vector>

#include "model/error_tables.h"

namespace {

// Rates per category and locus (locus-major), scaled locus by locus.
std::vector<double> scaled(const MarkerData& m, int ncat, bool per_locus, const double* E) {
  std::vector<double> out(static_cast<size_t>(ncat) * m.nloci);
  for (int l = 0; l < m.nloci; ++l)
    for (int c = 0; c < ncat; ++c) {
      // Per-locus input is read locus-major (c + l * ncat); otherwise every locus reuses the same
      // ncat rates.
      const double e = E[per_locus ? c + l * ncat : c];
      // Example: e = 0.1 at scale 3 gives 0.3, at scale 8 gives 0.8 capped to 0.5; a rate already
      // above 0.5 is capped at itself.
      out[static_cast<size_t>(l) * ncat + c] = std::min(e * m.locus_scale[l], std::max(e, 0.5));
    }
  return out;
}

}  // namespace

void fill_marker_error_tables(const MarkerData& m, int ncat, bool per_locus, const double* E1,
                              const double* E2, double* const* rows) {
  int* nall = const_cast<int*>(m.nall);
  double** E_mat = const_cast<double**>(rows);
  if (!m.locus_scale) {
    const int n = per_locus ? ncat * m.nloci : ncat;
    fill_error_tables(MATLIB::Matrix<double>(n, 1, const_cast<double*>(E1)),
                      MATLIB::Matrix<double>(n, 1, const_cast<double*>(E2)), E_mat, ncat, nall,
                      m.nloci, false, per_locus, m.mtype, m.ltype);
    return;
  }
  std::vector<double> e1 = scaled(m, ncat, per_locus, E1), e2 = scaled(m, ncat, per_locus, E2);
  const int n = static_cast<int>(e1.size());
  // The scaled vector always holds one rate per category and locus, so per_locus is passed as true
  // here.
  fill_error_tables(MATLIB::Matrix<double>(n, 1, e1.data()), MATLIB::Matrix<double>(n, 1, e2.data()),
                    E_mat, ncat, nall, m.nloci, false, true, m.mtype, m.ltype);
}
