// Adapter between the kernels and R's random-number generator and
// distribution library.
#include "base/rng.h"

#include <R.h>
#include <R_ext/Random.h>
#include <Rmath.h>

// Rmath.h maps these names to its own functions; here they name ours.
#undef beta
#undef dbeta
#undef dlnorm

namespace rng {
double unif() { return unif_rand(); }
double unif(double a, double b) { return Rf_runif(a, b); }
double norm(double mean, double sd) { return Rf_rnorm(mean, sd); }
double gamma(double shape, double scale) { return Rf_rgamma(shape, scale); }
double beta(double a, double b) { return Rf_rbeta(a, b); }
double binom(double n, double p) { return Rf_rbinom(n, p); }
double dbeta(double x, double a, double b, bool log) { return Rf_dbeta(x, a, b, log ? 1 : 0); }
double dlnorm(double x, double meanlog, double sdlog, bool log) {
  return Rf_dlnorm(x, meanlog, sdlog, log ? 1 : 0);
}
}  // namespace rng
