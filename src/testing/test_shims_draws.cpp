// Entry points for the tests of the inline draws and for the benchmark's
// reference passes. Part of the library, not of its interface: the R API
// never calls them.
#include <R.h>
#include <Rmath.h>

#include <cmath>
#include <vector>

#include "r/boundary.h"
#include "base/random_variates.h"
#include "testing/test_shims.h"

// For each probability in turn, draws with Rf_rbinom(1, p) (method 0) or with
// the inline Bernoulli draw (method 1), then one uniform, so that a draw that
// consumed a different number of uniforms shows in the next value.
void dr_test_bernoulli(int* method, double* prob, int* n, int* out, double* next_u) {
  guarded_entry([&] {
    RngScope rng;
    for (int k = 0; k < n[0]; ++k) {
      // a NaN from rbinom (probability outside [0, 1]) is not a success
      out[k] = method[0] == 0 ? (Rf_rbinom(1.0, prob[k]) == 1.0 ? 1 : 0)
                              : (draws::bernoulli(prob[k]) ? 1 : 0);
      next_u[k] = unif_rand();
    }
  });
}

// The reference for draws::categorical: sequential conditional draws with R's
// own rbinom(1, p) for every category, zero weights included.
static int rbinom_categorical(const double* prob, int n) {
  double p_tot = 0.0;
  for (int k = 0; k < n; ++k) {
    if (!(prob[k] >= 0.0) || !std::isfinite(prob[k])) return -1;
    p_tot += prob[k];
  }
  if (!(p_tot > 0.0) || !std::isfinite(p_tot)) return -1;
  int last_positive = -1;
  for (int k = 0; k < n; ++k) {
    if (prob[k] > 0.0) last_positive = k;
    double pp = prob[k] / p_tot;
    if (pp >= 1.0) pp = 1.0;
    if (Rf_rbinom(1.0, pp) == 1.0) return k;
    p_tot -= prob[k];
  }
  return last_positive;
}

// ndraws categorical draws over the same weights with R's rbinom per
// category (method 0) or draws::categorical (method 1); after each draw one
// uniform.
void dr_test_categorical(int* method, double* w, int* n, int* ndraws, int* out,
                                   double* next_u) {
  guarded_entry([&] {
    RngScope rng;
    for (int k = 0; k < ndraws[0]; ++k) {
      out[k] = method[0] == 0 ? rbinom_categorical(w, n[0]) : draws::categorical(w, n[0]);
      next_u[k] = unif_rand();
    }
  });
}

// ---- benchmark references ----------------------------------------------------

// Reads n doubles once per pass (a plain sum), `passes` times; sum gets the
// last pass's total (so the reads stay).
void dr_bench_read_pass(int* n, int* passes, double* x, double* sum) {
  const int m = n[0];
  double total = 0.0;
  for (int p = 0; p < passes[0] && m > 0; ++p) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= m; k += 4) {
      s0 += x[k];
      s1 += x[k + 1];
      s2 += x[k + 2];
      s3 += x[k + 3];
    }
    for (; k < m; ++k) s0 += x[k];
    total = (s0 + s1) + (s2 + s3);
    // keep the compiler from merging the passes
    x[p % m] += 0.0 * total;
  }
  sum[0] = total;
}

// Draws n uniforms from R's generator; sum gets their total.
void dr_bench_uniform_pass(int* n, double* sum) {
  guarded_entry([&] {
    RngScope rng;
    double total = 0.0;
    for (int k = 0; k < n[0]; ++k) total += unif_rand();
    sum[0] = total;
  });
}
