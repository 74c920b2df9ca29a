// Random variates drawn from R's generator in a fixed order.
#ifndef DEREDOV_SPECRAND_H
#define DEREDOV_SPECRAND_H

#include "matrixlib/matrix.h"

// Index of one category drawn with probability proportional to prob[0..n-1]
// by sequential conditional Bernoulli draws; -1 when nothing can be drawn
// (a weight negative or not finite, or a total that is not positive).
int rmultinom_size1(const double* prob, int mult_size);
int rmultinom_size1M(MATLIB::Matrix<double> prob, int mult_size);

// One Dirichlet(count[0..K-1]) draw into freq.
void rdirichlet(double* count, int K, double* freq);

// One draw from N(beta, t(cholD) * cholD).
MATLIB::Matrix<double> rmvnormM(MATLIB::Matrix<double> beta, MATLIB::Matrix<double> cholD, int K);

#endif
