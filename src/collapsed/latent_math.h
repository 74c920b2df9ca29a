// Small numerical helpers of the latent-parent pedigree: sums and draws of
// weights given on the log scale.
#ifndef DEREDOV_LATENT_MATH_H
#define DEREDOV_LATENT_MATH_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/rng.h"

namespace latent_math {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// log(sum(exp(x))) over the values of x (minus infinity when all are).
inline double log_sum_exp(const double* x, int n) {
  double mx = kNegInf;
  for (int k = 0; k < n; ++k) mx = std::max(mx, x[k]);
  if (!std::isfinite(mx)) return mx;
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += std::exp(x[k] - mx);
  return mx + std::log(s);
}

// Sum of the logs of factors in [0, 1] (or somewhat above), with a
// logarithm only when the running product nears the smallest doubles: a
// factor below 1e-100 is logged on its own, so the product of the others
// never falls below 1e-300.
class LogProduct {
 public:
  void add(double x) {
    if (x < 1e-100) {
      log_ += std::log(x);
      return;
    }
    prod_ *= x;
    if (prod_ < 1e-200) {
      log_ += std::log(prod_);
      prod_ = 1.0;
    }
  }
  double value() const { return log_ + std::log(prod_); }

 private:
  double prod_ = 1.0, log_ = 0.0;
};

// Draws an index with probability proportional to exp(lw); when every
// weight is zero (a state the data rule out), uniformly.
inline int draw_log(const std::vector<double>& lw) {
  const int n = static_cast<int>(lw.size());
  double mx = kNegInf;
  for (double x : lw) mx = std::max(mx, x);
  const double u = rng::unif();
  if (!std::isfinite(mx)) return std::min(n - 1, static_cast<int>(u * n));
  double s = 0.0;
  for (double x : lw) s += std::exp(x - mx);
  double acc = 0.0;
  const double target = u * s;
  for (int k = 0; k < n; ++k) {
    acc += std::exp(lw[k] - mx);
    if (target < acc) return k;
  }
  return n - 1;
}

}  // namespace latent_math

#endif
