// The collapsed analysis: a Markov chain over the pedigree, the error rates,
// the covariate effects and the unsampled-parent numbers, with every true
// genotype summed out of the likelihood (see genotype_evidence.h).
//
// Its target is a composite posterior: an offspring's samples are scored
// given its parents' transmission vectors, each built from the parent's own
// samples only, so a parent's genotype is summed separately for each of its
// offspring and what siblings share is ignored. Offspring are then
// independent given the error rates, coefficients and unsampled numbers,
// which is what lets the pedigree step mix.
//
// Pedigree step: every offspring's pair is proposed from the exact Gibbs
// weights at reference error rates E_ref (pair likelihoods computed once per
// reference), and accepted with the Metropolis-Hastings ratio that corrects
// them to the current rates; with the current rates equal to the reference
// every proposal is accepted and the step is a Gibbs draw.
// Glossary: us = numbers of unsampled dams and sires per category; E1 =
// allelic dropout rate, E2 = miscall rate, per category (and locus).
#ifndef DEREDOV_COLLAPSED_CHAIN_H
#define DEREDOV_COLLAPSED_CHAIN_H

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "collapsed/genotype_evidence.h"

// Genotypes of the latent parents (latent_parents.h): per role (0 dams, 1
// sires) the ids (nind + label) and, per id, one genotype slot per locus.
struct LatentGenotypes {
  std::vector<int> ids[2];
  std::vector<int> g[2];
};

// Candidate lists and covariates of the parentage model, in the flat layout
// of the data object (one block per offspring, offspring in order).
struct ParentageData {
  int nind = 0, noff = 0;
  const int* offid = nullptr;
  const int *ndam = nullptr, *nsire = nullptr, *ntdam = nullptr, *ntsire = nullptr;
  const int *damid = nullptr, *sireid = nullptr;
  int nusd = 0, nuss = 0;
  const int *usdamcat = nullptr, *ussirecat = nullptr;
  int npar[6] = {0, 0, 0, 0, 0, 0};
  int nbeta = 0;
  const int* beta_map = nullptr;
  const double* X[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // population merging: coefficient index, population the unsampled parents
  // join, and a block of 2 * noff sizes per merge variable
  int nmerge = 0;
  const int *mergeV = nullptr, *mergeUS = nullptr;
  const double* mergeN = nullptr;
  // prior probability rho with which the unsampled slots weigh "the
  // unsampled parent is a relative of a candidate" (relative_parents.h); 0
  // leaves the weighing out
  double relative_share = 0.0;
};

// What the chain estimates and how its priors and proposals are set.
struct ChainSettings {
  bool est_pedigree = true, est_E1 = true, est_E2 = true, est_beta = false, est_us = false;
  bool per_locus = false;
  // unsampled parents as latent members of the pedigree (latent_parents.h)
  bool latent = false;
  int ncat = 1;
  // error-rate and unsampled-number updates per iteration: they cost little
  // beside the pedigree step, and the run's length is set by how well these
  // parameters mix
  int rate_updates = 1;
  // priors; an empty vector switches a prior off
  std::vector<double> prior_E1, prior_E2;        // 2 * ncatnloci beta shapes
  std::vector<double> prior_beta_mu, prior_beta_invsigma;
  double prior_beta_logdet = 0.0;
  std::vector<double> prior_us_mu, prior_us_sigma;
  // Cholesky factors of the random-walk proposals, row-major; for the
  // unsampled numbers, one proposal standard deviation each
  std::vector<double> prop_E1, prop_E2, prop_beta, prop_us;
  // with both rates estimated and this set (2 ncatnloci square), E1 and E2
  // are proposed together, which follows their posterior correlation
  std::vector<double> prop_E;
};

// The chain's state, read at the start of a chunk and written at its end.
struct ChainState {
  std::vector<int> dam, sire;  // parents of every individual (nind = unknown)
  std::vector<double> E1, E2, E_ref1, E_ref2, beta, us;
  LatentGenotypes latent;  // with the latent-parent model
};

// Where a chunk writes what it stores: every `thin`-th iteration.
struct ChunkOutput {
  int nitt = 0, thin = 1;
  double *E1 = nullptr, *E2 = nullptr, *beta = nullptr, *us = nullptr;  // row per stored
  int* pair_counts = nullptr;   // per offspring, dam-major over its pairs
  int* pedigrees = nullptr;     // optional: per stored iteration, dams then sires
  // accepted_count() counts: pedigree moves proposed, accepted; E1, E2,
  // beta; then one per unsampled number (with latent parents, the first of
  // these counts the exact draws of all of them)
  int* accepted = nullptr;
  // latent-parent model: offspring pairs (i < j, key i * noff + j) sharing a
  // dam, a sire, both, counted over the stored iterations
  std::unordered_map<long long, std::array<int, 3>>* shared = nullptr;
};

inline int accepted_count(const ParentageData& model) {
  return 5 + std::max(1, model.nusd + model.nuss);
}

// Runs `out.nitt` iterations from `state`, which is updated in place. The
// reference pair weights (one vector per offspring, dam-major) must have
// been filled by fill_reference_pairs at state.E_ref1 / E_ref2.
void run_collapsed_chunk(const MarkerData& markers, const ParentageData& model,
                         const ChainSettings& settings, ChainState& state,
                         const std::vector<const double*>& reference_pairs, ChunkOutput& out);

// Pair likelihoods of every offspring at error rates E1, E2 (each divided by
// the offspring's largest), into out[i] of ndam[i] * nsire[i] values.
void fill_reference_pairs(const MarkerData& markers, const ParentageData& model, int ncat,
                          bool per_locus, const std::vector<double>& E1,
                          const std::vector<double>& E2, const std::vector<double*>& out);

// The composite log-likelihood of the pedigree in `state` at its current
// error rates (no prior terms), for tests and summaries.
double collapsed_loglik(const MarkerData& markers, const ParentageData& model, int ncat,
                        bool per_locus, const ChainState& state);

// Error rates that maximise the composite likelihood of the pedigree in
// `state`, one E1 and one E2 shared by every category (and locus), searched
// in [lo, hi]; a rate not fitted keeps the value of state.E1 / E2 (its
// first element). For starting values: a chain started there needs no
// burn-in to find the rates' scale.
struct RateMode {
  double E1 = 0.0, E2 = 0.0;
};
RateMode collapsed_rate_mode(const MarkerData& markers, const ParentageData& model, int ncat,
                             bool per_locus, const ChainState& state, bool fit_E1, bool fit_E2,
                             double lo, double hi);

#endif
