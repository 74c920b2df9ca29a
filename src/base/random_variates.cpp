/*
 * Dirichlet draws as independent gamma variates divided by their sum, and multivariate-normal
 * draws as beta plus standard normals mapped through cholD.
 */
#include "base/random_variates.h"

#include "base/rng.h"

void rdirichlet(double* count, int K, double* freq) {
  if (K <= 0) return;
  double sumgamma = 0.0;
  for (int i = 0; i < K; ++i) {
    freq[i] = rng::gamma(count[i], 1.0);
    sumgamma += freq[i];
  }
  for (int i = 0; i < K; ++i) freq[i] /= sumgamma;
}

MATLIB::Matrix<double> draw_mvnorm(MATLIB::Matrix<double> beta, MATLIB::Matrix<double> cholD, int K) {
  MATLIB::Matrix<double> X(1, K, true, 0.0);
  for (int i = 0; i < K; ++i) X[i] = rng::norm(0.0, 1.0);
  return beta + MATLIB::t(X * cholD);
}
