/*
 * Draws Dirichlet and multivariate-normal variates and single categorical indices from rng's
 * generator, using its random numbers in a fixed order.
 */
#include "SpecRand.h"

#include <cmath>

#include "rng.h"

int rmultinom_size1(const double* prob, int mult_size) {
  double p_tot = 0.0;
  for (int k = 0; k < mult_size; ++k) {
    // A negative, NaN or infinite weight rejects the whole draw before any random number is used.
    if (!(prob[k] >= 0.0) || !std::isfinite(prob[k])) return -1;
    p_tot += prob[k];
  }
  if (!(p_tot > 0.0) || !std::isfinite(p_tot)) return -1;
  int last_positive = -1;
  for (int k = 0; k < mult_size; ++k) {
    if (prob[k] > 0.0) last_positive = k;
    // Probability of k given that no earlier category was chosen; weights 1, 1, 2 give 1/4, then
    // 1/3, then 2/2.
    double pp = prob[k] / p_tot;
    if (pp >= 1.0) pp = 1.0;
    if (static_cast<int>(rng::binom(1.0, pp)) == 1) return k;
    p_tot -= prob[k];
  }
  // Weights were valid but rounding of the running total let every draw
  // fail: the last category with weight is the one that remained.
  return last_positive;
}

int rmultinom_size1M(MATLIB::Matrix<double> prob, int mult_size) {
  return rmultinom_size1(prob.data(), mult_size);
}

void rdirichlet(double* count, int K, double* freq) {
  if (K <= 0) return;
  double sumgamma = 0.0;
  for (int i = 0; i < K; ++i) {
    freq[i] = rng::gamma(count[i], 1.0);
    sumgamma += freq[i];
  }
  for (int i = 0; i < K; ++i) freq[i] /= sumgamma;
}

MATLIB::Matrix<double> rmvnormM(MATLIB::Matrix<double> beta, MATLIB::Matrix<double> cholD, int K) {
  MATLIB::Matrix<double> X(1, K, true, 0.0);
  for (int i = 0; i < K; ++i) X[i] = rng::norm(0.0, 1.0);
  // The 1-by-K standard normals times cholD have covariance t(cholD) * cholD.
  return beta + MATLIB::t(X * cholD);
}
