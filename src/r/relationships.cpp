// Entry shell of the pair relationship likelihoods.
#include <R.h>
#include <Rinternals.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "collapsed/marker_error_tables.h"
#include "matrixlib/matrix.h"
#include "model/error_tables.h"
#include "pairs/relationships.h"
#include "r/boundary.h"
#include "r/marker_data.h"

// Log-likelihoods of pairs (a[k], b[k]) (0-based individuals) under each
// relationship: a matrix of one row per pair, columns in the order of
// relationship::Kind. E1, E2: one rate per category, or per category and
// locus (category-major) with per_locus.
extern "C" SEXP dr_call_pair_relationships(SEXP data, SEXP E1s, SEXP E2s, SEXP per_locus_s, SEXP a_s,
                                      SEXP b_s) {
  // These checks run before anything is protected, so Rf_error can leave without unbalancing the
  // protect stack.
  if (TYPEOF(a_s) != INTSXP || TYPEOF(b_s) != INTSXP || XLENGTH(a_s) != XLENGTH(b_s))
    Rf_error("the pairs must be two integer vectors of the same length");
  if (TYPEOF(E1s) != REALSXP || TYPEOF(E2s) != REALSXP)
    Rf_error("E1 and E2 must be numeric");
  const R_xlen_t n = XLENGTH(a_s);
  SEXP markers = PROTECT(checked_markers("dr_pair_relationships", data));
  // The matrix has one row per pair, and n is cast to int for the dimension.
  SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n), relationship::count));
  guarded_entry([&] {
    const MarkerData m = read_markers(markers);
    // FALSE and NA both select one rate per category.
    const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
    const R_xlen_t nrates = XLENGTH(E1s);
    // With per_locus and nloci = 50, 150 rates give ncat = 3 and 140 rates are rejected. Without
    // per_locus, 3 rates give ncat = 3.
    if (XLENGTH(E2s) != nrates || nrates < 1 || (per_locus && nrates % m.nloci != 0))
      throw dr_error("E1 and E2 must hold one rate per category (and locus)");
    const int ncat = static_cast<int>(per_locus ? nrates / m.nloci : nrates);
    // Categories index the ncat blocks from zero, so a category equal to ncat has no rates.
    for (int s = 0; s < m.nsamp; ++s)
      if (m.categories[s] >= ncat) throw dr_error("a sample's category has no error rates");
    // The test is written as a negated conjunction so that NaN, which fails every comparison, is
    // rejected too.
    for (R_xlen_t k = 0; k < nrates; ++k)
      if (!(REAL(E1s)[k] >= 0 && REAL(E1s)[k] <= 1 && REAL(E2s)[k] >= 0 && REAL(E2s)[k] <= 1))
        throw dr_error("E1 and E2 must lie in [0, 1]");
    RowArray<double> tables(
        m.nloci, static_cast<long long>(ncat) * error_table_width(m.mtype, m.ltype), "E_mat");
    fill_marker_error_tables(m, ncat, per_locus, REAL(E1s), REAL(E2s), tables.rows());
    const PairRelationships rel(m, tables.rows());
    const int* a = INTEGER(a_s);
    const int* b = INTEGER(b_s);
    double* o = REAL(out);
    for (R_xlen_t k = 0; k < n; ++k) {
      const auto ll = rel.loglik(a[k], b[k]);
      // The matrix is column-major: with n = 4, pair 1's value for relationship 2 goes to index 1
      // + 2 * 4 = 9.
      for (int r = 0; r < relationship::count; ++r) o[k + r * n] = ll[r];
    }
  });
  // This releases markers and out, the two objects protected above.
  UNPROTECT(2);
  return out;
}
