// One MCMC run over the working structures the MCMCped entry point unpacks
// from its flat vectors.
#ifndef DEREDOV_MCMC_RUN_H
#define DEREDOV_MCMC_RUN_H

#include <vector>

// Everything the run reads from its 65 arguments, with the scalars copied out.
struct McmcInputs {
  int nind, noff, nsamp, nloci, maxall, maxrep, ncat, nusd, nuss, nbeta, nmerge;
  int nitt, thin, burnin, mtype;
  bool estP, estG, estA, estE1, estE2, estbeta, estUS, perlocus;
  bool writeG, writeJP, verbose;
  int writeA;
  int w;          // genotype row width
  int ncatnloci;  // length of E1 and E2
  int tot_par;    // model coefficient positions
  int nus;        // unsampled-parent categories, dams then sires
  bool load_Gobs;

  int *ndam, *nsire, *ntdam, *ntsire, *nall, *npar, *beta_map, *mergeV, *mergeUS;
  int *id, *GobsP, *offid, *damid, *sireid, *st_GP, *st_dam, *st_sire, *categories;
  int *usdamcat, *ussirecat, *post_GP, *post_PP;
  double *mergeNP, *XDusP, *XSusP, *XDSusP, *XDsP, *XSsP, *XDSsP;
  double *st_AP, *st_E1P, *st_E2P, *st_betaP, *st_usP;
  double *post_AP, *post_E1P, *post_E2P, *post_betaP, *post_usP;
  double *prior_E1P, *prior_E2P, *prior_beta_muP, *prior_beta_invsigmaP, *log_detP;
  double *prior_us_muP, *prior_us_sigmaP, *int_E1P, *int_E2P, *int_betaP, *int_usP;

  // Pair moves (pair_move.h) of the joint analysis, off for the documented
  // entry point: per offspring, weights of its candidate pairs (dam-major over
  // ndam x nsire positions) from which a pair is proposed with probability
  // proportional to prior x weight. `gibbs_pedigree` keeps the pedigree Gibbs
  // step beside the moves.
  const std::vector<const double*>* pair_weights = nullptr;
  bool gibbs_pedigree = true;
};

// Validates the inputs, runs the chain and writes the posterior output. The
// caller holds R's random-number state for the whole run.
void run_mcmc(McmcInputs &in);

#endif
