// Pair weights of the pedigree sampler in product form (see
// product_weights.h).
#include "model/product_weights.h"

#include <algorithm>
#include <cmath>

#include "base/random_variates.h"

namespace {

// Factors exp(x[j] - max x) of n predictors into f; false when a predictor is
// not finite or a factor falls below 1e-100.
bool predictor_factors(const double* x, int n, double* f) {
  double mx = x[0];
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(x[j])) return false;
    if (x[j] > mx) mx = x[j];
  }
  for (int j = 0; j < n; ++j) {
    f[j] = std::exp(x[j] - mx);
    if (!(f[j] >= 1e-100)) return false;
  }
  return true;
}

// Factors w[j] / max w of n weights already on the linear scale into f;
// false when a weight is not finite and positive or a factor falls below
// 1e-100.
bool linear_factors(const double* w, int n, double* f) {
  double mx = 0.0;
  for (int j = 0; j < n; ++j) {
    if (!(w[j] > 0.0) || !std::isfinite(w[j])) return false;
    if (w[j] > mx) mx = w[j];
  }
  for (int j = 0; j < n; ++j) {
    f[j] = w[j] / mx;
    if (!(f[j] >= 1e-100)) return false;
  }
  return true;
}

// Lanes of partial sums and minima in the weight pass: fixed-size blocks of
// independent operations that the compiler turns into vector instructions
// instead of one chain of dependent additions.
constexpr int kLanes = 2;

// One row of pair weights x = g[s] * (rf * cf[s]): returns their sum and
// lowers, lane by lane, the smallest g (gmn). A NaN g is passed over by the
// minimum but makes the sum NaN.
double row_sum(const double* __restrict g, const double* __restrict cf, double rf, int ns,
               double* __restrict gmn) {
  // two sets (A, B) of kLanes lanes: two independent chains of additions
  double smA[kLanes], smB[kLanes], gmnA[kLanes], gmnB[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    smA[j] = smB[j] = 0.0;
    gmnA[j] = gmn[j];
    gmnB[j] = gmn[kLanes + j];
  }
  auto lane = [rf](double gk, double c, double& sm, double& lgmn) {
    lgmn = gk < lgmn ? gk : lgmn;
    sm += gk * (rf * c);
  };
  int s = 0;
  for (; s + 2 * kLanes <= ns; s += 2 * kLanes) {
    for (int j = 0; j < kLanes; ++j) lane(g[s + j], cf[s + j], smA[j], gmnA[j]);
    for (int j = 0; j < kLanes; ++j)
      lane(g[s + kLanes + j], cf[s + kLanes + j], smB[j], gmnB[j]);
  }
  // the last ns % (2 * kLanes) pairs in scalars of their own, so that the
  // lanes above stay in registers
  double tail = 0.0, tail_min = gmn[0];
  for (; s < ns; ++s) lane(g[s], cf[s], tail, tail_min);
  double sum = 0.0;
  for (int j = 0; j < kLanes; ++j) {
    gmn[j] = gmnA[j];
    gmn[kLanes + j] = gmnB[j];
    sum += smA[j] + smB[j];
  }
  gmn[0] = std::min(gmn[0], tail_min);
  sum += tail;
  return sum;
}

// The largest g and the smallest positive weight g[s] * (rf * cf[s]) of one
// row, into *gmax and *min_pos.
void row_extremes(const double* g, const double* cf, double rf, int ns, double* gmax,
                  double* min_pos) {
  for (int s = 0; s < ns; ++s) {
    if (g[s] > *gmax) *gmax = g[s];
    const double x = g[s] * (rf * cf[s]);
    if (x > 0.0 && x < *min_pos) *min_pos = x;
  }
}

// A count the unsampled slot's weights are multiplied by: 0, or well inside
// the range of doubles.
bool usable_count(double U) { return U == 0.0 || (U >= 1e-30 && U <= 1e30); }

}  // namespace

// Pair weights without a logarithm and an exponential per pair (no dam-sire
// covariates). exp(D[d] + S[s] + log g) is g * exp(D[d] - max D) *
// exp(S[s] - max S) times a constant, which the categorical draw does not
// see; the slot counts multiply as in the log form. This is the same
// distribution with different rounding (a few ulps per weight, and a
// different summation order of the total: lanes within each row, then the
// rows in order), done because the per-pair log and exp, and then the
// per-pair checks and the one chain of additions, made up most of the
// sampler's time: the benchmark shows the gain.
// The order of the random draws is unchanged. It applies only when every
// positive weight stays far inside the range of normal doubles, so that
// exactly the pairs with g == 0 get weight 0, as in the log form; otherwise
// (or on any negative or non-finite input) it returns false and the caller
// uses the log form. The total of the weights goes to *p_tot and each row's
// sum to rowsum; the weights themselves are not stored: the draw forms each
// again, by the same expression, for the pairs it passes in rows whose sum is
// not 0 (product_draw).
// A predictor given on the linear scale (Dlin, Slin: the imputation's
// weights exp(predictor - shift)) gives its factors by a division instead of
// an exponential.
bool product_weights(const double* g, int nd, int ns, const double* Dp, const double* Dlin,
                     const double* Sp, const double* Slin, double Us, double Ud, double* rowf,
                     double* colf, double* rowsum, double* p_tot) {
  if (!usable_count(Us) || !usable_count(Ud)) return false;
  if (Dlin) {
    if (!linear_factors(Dlin, nd, rowf)) return false;
  } else if (Dp) {
    if (!predictor_factors(Dp, nd, rowf)) return false;
  } else {
    std::fill(rowf, rowf + nd, 1.0);
  }
  if (Slin) {
    if (!linear_factors(Slin, ns, colf)) return false;
  } else if (Sp) {
    if (!predictor_factors(Sp, ns, colf)) return false;
  } else {
    std::fill(colf, colf + ns, 1.0);
  }
  colf[ns - 1] *= Us;
  rowf[nd - 1] *= Ud;
  // Sums and the smallest g in one pass over all pairs; the largest g and
  // the smallest positive weight are then found only in the rows whose sum is
  // not 0. That covers every pair they concern: once no g is negative, every
  // weight is >= 0, so a row with a positive weight has a positive sum, and a
  // g above 1e300 gives a positive weight unless its factor is 0, which only
  // the slot row and column can have (a count of 0): those two are checked
  // whole. A NaN g makes the total NaN.
  constexpr double inf = std::numeric_limits<double>::infinity();
  double gmn[2 * kLanes];
  std::fill(gmn, gmn + 2 * kLanes, inf);
  double tot = 0.0;
  for (int d = 0; d < nd; ++d) {
    const double rs = row_sum(g + static_cast<long long>(d) * ns, colf, rowf[d], ns, gmn);
    rowsum[d] = rs;
    tot += rs;
  }
  if (!std::isfinite(tot)) return false;
  for (int j = 0; j < 2 * kLanes; ++j)
    if (!(gmn[j] >= 0.0)) return false;  // g must not be negative
  double gmax = -inf, min_pos = inf;
  for (int d = 0; d < nd; ++d)
    if (rowsum[d] != 0.0 || d == nd - 1)
      row_extremes(g + static_cast<long long>(d) * ns, colf, rowf[d], ns, &gmax, &min_pos);
  for (int d = 0; d < nd; ++d) gmax = std::max(gmax, g[static_cast<long long>(d) * ns + ns - 1]);
  // g must be finite (and far from overflow), every positive weight a normal
  // double far from underflow
  if (!(gmax <= 1e300) || min_pos < 1e-290) return false;
  *p_tot = tot;
  return true;
}

// The categorical draw of draws::categorical_with_total over the
// weights g[k] * (rowf[d] * colf[s]) that product_weights summed. A row
// whose sum is 0 holds only weights 0, which draw nothing and leave the
// total unchanged: it is skipped whole.
int product_draw(const double* g, int nd, int ns, const double* rowf, const double* colf,
                 const double* rowsum, double p_tot) {
  if (!(p_tot > 0.0) || !std::isfinite(p_tot)) return -1;
  int last_positive = -1;
  for (int d = 0; d < nd; ++d) {
    if (rowsum[d] == 0.0) continue;
    const double rf = rowf[d];
    const double* gr = g + static_cast<long long>(d) * ns;
    for (int s = 0; s < ns; ++s) {
      if (gr[s] == 0.0) continue;  // weight 0: no draw, the total unchanged
      const double x = gr[s] * (rf * colf[s]);
      if (x == 0.0) continue;  // a slot whose count is 0
      const int k = d * ns + s;
      last_positive = k;
      double pp = x / p_tot;
      if (pp >= 1.0) pp = 1.0;
      if (draws::bernoulli(pp)) return k;
      p_tot -= x;
    }
  }
  return last_positive;
}
