// Random variates drawn from R's generator in a fixed order: Bernoulli and
// categorical draws, Dirichlet and multivariate-normal draws.
//
// R's rbinom(1, pp) draws by inversion: no uniform for pp of 0 or 1, else one
// uniform u from rng::unif() (another one only in the case, which rounding
// can produce, where u lies in neither category). draws::bernoulli() makes
// the same comparisons on the same values, so it consumes the same uniforms
// and gives the same results as rng::binom(1.0, pp) without that function's
// per-call set-up. The tests compare the two draw for draw over many
// probabilities.
#ifndef DEREDOV_RANDOM_VARIATES_H
#define DEREDOV_RANDOM_VARIATES_H

#include <cmath>

#include "matrixlib/matrix.h"
#include "base/rng.h"

namespace draws {

// One Bernoulli(pp) draw, the draw of rng::binom(1.0, pp) (see above).
inline bool bernoulli(double pp) {
  // a probability outside [0, 1] (NaN included) gives NaN in rbinom, with no
  // uniform drawn; it never counts as a success
  if (!(pp >= 0.0 && pp <= 1.0)) return false;
  if (pp == 0.0) return false;
  if (pp == 1.0) return true;
  const double p = pp < 1.0 - pp ? pp : 1.0 - pp;
  const double q = 1.0 - p;
  const bool flip = pp > 0.5;
  double u = rng::unif();
  if (u < q) return flip;
  // the rarer outcome: its probability as rbinom computes it
  const double r = p / q;
  const double f = q * ((r * 2.0) / 1.0 - r);
  for (;;) {
    u -= q;
    if (u < f) return !flip;
    u = rng::unif();
    if (u < q) return flip;
  }
}

// categorical() over weights w[0..n-1] whose total, summed by the caller, is
// p_tot: index of the drawn category, or -1 when the total is not a finite
// positive number. The caller has checked the weights.
inline int categorical_with_total(const double* w, int n, double p_tot) {
  if (!(p_tot > 0.0) || !std::isfinite(p_tot)) return -1;
  int last_positive = -1;
  for (int k = 0; k < n; ++k) {
    // a zero weight has probability 0: no draw, and the total is unchanged
    if (w[k] == 0.0) continue;
    last_positive = k;
    double pp = w[k] / p_tot;
    if (pp >= 1.0) pp = 1.0;
    if (bernoulli(pp)) return k;
    p_tot -= w[k];
  }
  return last_positive;
}

// Index of one category drawn with probability proportional to w[0..n-1] by
// sequential conditional Bernoulli draws (category k with probability w[k]
// over the weight not yet passed); -1 when nothing can be drawn (a weight
// negative or not finite, or a total that is not positive). A zero weight
// consumes no uniform, as rbinom(1, 0) consumes none, so the draws are those
// of R's rbinom(1, p) for each category in turn (the tests compare the two
// draw for draw).
inline int categorical(const double* w, int n) {
  double p_tot = 0.0;
  for (int k = 0; k < n; ++k) {
    if (!(w[k] >= 0.0) || !std::isfinite(w[k])) return -1;
    p_tot += w[k];
  }
  return categorical_with_total(w, n, p_tot);
}

}  // namespace draws

// One Dirichlet(count[0..K-1]) draw into freq.
void rdirichlet(double* count, int K, double* freq);

// One draw from N(beta, t(cholD) * cholD).
MATLIB::Matrix<double> draw_mvnorm(MATLIB::Matrix<double> beta, MATLIB::Matrix<double> cholD, int K);

#endif
