// Pair log-likelihoods of observed dominant phenotypes, for ranking every
// candidate pair of an offspring against the others.
#ifndef DEREDOV_DOMINANT_PAIRS_H
#define DEREDOV_DOMINANT_PAIRS_H

#include "model/candidate_lists.h"

// Log-likelihood of each offspring's phenotypes given every candidate pair,
// into loglik (offspring after offspring, dam-major). G holds one phenotype
// per locus (0, 1 or marker::missing_allele) for nind individuals; q[l] is
// the frequency of the dominant allele at locus l.
void dominant_pair_loglik(const CandidateLists& cand, int** G, int nloci, const double* q,
                          double E1, double E2, double* loglik);

#endif
