/*
 * Sums table entries over samples and loci: each sample reads its true genotype through id[s] and
 * its category's block of LE_mat[l]. A codominant sample is indexed by relation class, a dominant
 * one by observed phenotype and true genotype. Loci with a missing first observed allele are
 * skipped, and other mtypes give 0.
 */
#include "model/error_likelihood.h"

#include "model/error_tables.h"
#include "base/markers.h"

double error_loglik(int** Gobs, int** G, int nloci, int* id, int nsamp, int* categories,
             double** LE_mat, int mtype) {
  double ll = 0.0;
  if (mtype == marker::codominant) {
    for (int s = 0; s < nsamp; ++s) {
      const int* obs = Gobs[s];
      const int* tru = G[id[s]];
      // The blocks are 7 entries apart for codominant markers and 6 for dominant ones, as in
      // fill_error_tables.
      const int base = categories[s] * 7;
      for (int l = 0; l < nloci; ++l) {
        const int o1 = obs[2 * l];
        if (o1 == marker::missing_allele) continue;
        ll += LE_mat[l][base + relation_class(o1, obs[2 * l + 1], tru[2 * l], tru[2 * l + 1])];
      }
    }
  } else if (mtype == marker::dominant) {
    for (int s = 0; s < nsamp; ++s) {
      const int* obs = Gobs[s];
      const int* tru = G[id[s]];
      const int base = categories[s] * 6;
      for (int l = 0; l < nloci; ++l) {
        if (obs[l] == marker::missing_allele) continue;
        ll += LE_mat[l][base + obs[l] * 3 + tru[l]];
      }
    }
  }
  return ll;
}
