// The state of one MCMC run of the joint model: the current and proposed
// parameters, the working arrays the kernels read, and the log-likelihood
// terms kept between updates. Set up by mcmc_setup.cpp, updated by
// mcmc_steps.cpp, written out by mcmc_output.cpp.
#ifndef DEREDOV_MCMC_CHAIN_H
#define DEREDOV_MCMC_CHAIN_H

#include <map>
#include <memory>
#include <vector>

#include "genotypes/genotype_common.h"
#include "joint/mcmc_run.h"
#include "joint/pair_draw.h"
#include "joint/pair_move.h"
#include "matrixlib/matrix.h"
#include "model/error_likelihood.h"
#include "model/error_tables.h"
#include "model/pedigree_likelihood.h"
#include "model/pedigree_model.h"
#include "pairs/pair_scale.h"
#include "base/random_variates.h"
#include "base/rng.h"

namespace mcmc {

using MATLIB::Matrix;

struct Chain {
  const McmcInputs& in;
  int** G;
  int** Gobs;
  double** A;
  double** E_mat;
  double** LE_mat;

  Matrix<double> E1_0, E1_1, E2_0, E2_1, us_0, us_1, beta_0, beta_1, beta_mapped;
  Matrix<double> ratio_0[2], ratio_1[2];
  Matrix<double> int_E1, int_E2, int_beta, int_us;
  Matrix<double> prior_beta_mu, prior_beta_invsigma, prior_us_mu, prior_us_sigma;
  bool est_pE1 = false, est_pE2 = false, est_pbeta = false, est_pus = false;
  double log_det = 0.0;
  double llE_0 = 0.0, llB_0 = 0.0, llUS_0 = 0.0;
  int DSuu[2] = {0, 0};

  std::vector<Matrix<double>> X_design_G, XDus, XSus, XDSus, XDs, XSs, XDSs, mergeN;
  PairScale pair_scale;  // keeps many-locus pair rows above underflow
  std::vector<Matrix<int>> Dams_vec, Sires_vec;
  std::vector<std::map<int, int>> Dams, Sires;

  int acceptE1 = 1000, acceptE2 = 1000, acceptB = 1000, acceptUS = 1000;

  // pair moves: the proposal weights, the move, and its proposed pedigree
  std::vector<Matrix<double>> pair_weights;
  std::unique_ptr<PairMove> pair_move;
  std::unique_ptr<PairDraw> pair_draw;  // without covariates: one uniform per proposal
  std::vector<int> proposed_dam, proposed_sire;

  Chain(const McmcInputs& inputs, int** g, int** gobs, double** a, double** e, double** le)
      : in(inputs), G(g), Gobs(gobs), A(a), E_mat(e), LE_mat(le),
        X_design_G(inputs.noff), XDus(inputs.noff), XSus(inputs.noff), XDSus(inputs.noff),
        XDs(inputs.noff), XSs(inputs.noff), XDSs(inputs.noff), mergeN(inputs.nmerge),
        Dams_vec(inputs.noff), Sires_vec(inputs.noff), Dams(inputs.noff), Sires(inputs.noff) {}

  // The true genotypes, the samples and the pedigree as the genotype sweeps
  // and the pair moves read them.
  GenotypeData genotype_data() const {
    GenotypeData d;
    d.nsamp = in.nsamp;
    d.Gobs = Gobs;
    d.id = in.id;
    d.categories = in.categories;
    d.nind = in.nind;
    d.G = G;
    d.dam = in.st_dam;
    d.sire = in.st_sire;
    d.nloci = in.nloci;
    d.nall = in.nall;
    d.maxall = in.maxall;
    d.A = A;
    d.E_mat = E_mat;
    return d;
  }

  void map_beta(const Matrix<double>& beta) {
    for (int j = 0; j < in.tot_par; ++j) beta_mapped[j] = beta[in.beta_map[j]];
  }

  // The fixed part of the parentage model over the chain's arrays.
  pedigree_model::ParentageModel parentage_model() {
    return pedigree_model::make_parentage_model(
        in, {Dams_vec.data(), Sires_vec.data(), Dams.data(), Sires.data()},
        {XDus.data(), XSus.data(), XDSus.data(), XDs.data(), XSs.data(), XDSs.data()},
        mergeN.data(), DSuu);
  }

  double parentage_ll(const Matrix<double>& us, Matrix<double>* ratio) {
    return parentage_loglik(parentage_model(), in.st_dam, in.st_sire, beta_mapped, us, ratio);
  }

  double beta_prior(const Matrix<double>& beta) const {
    return mvnorm_log_density(beta, in.nbeta, prior_beta_mu, log_det, prior_beta_invsigma);
  }

  // Unsampled-parent log-likelihood plus its log-normal prior.
  double unsampled_target(const Matrix<double>& us, Matrix<double>* ratio) {
    double ll = unsampled_loglik(in.offid, in.noff, in.nind, in.ntdam, in.ntsire, in.st_dam, in.st_sire,
                      in.nusd, in.usdamcat, in.nuss, in.ussirecat, us, ratio);
    if (est_pus)
      for (int c = 0; c < in.nus; ++c)
        ll += rng::dlnorm(us[c], prior_us_mu[c], prior_us_sigma[c], 1);
    return ll;
  }

  double error_prior(const Matrix<double>& E1, const Matrix<double>& E2) const {
    double lp = 0.0;
    const int n = in.ncatnloci;
    if (est_pE1)
      for (int c = 0; c < n; ++c) lp += rng::dbeta(E1[c], in.prior_E1P[c], in.prior_E1P[c + n], 1);
    if (est_pE2)
      for (int c = 0; c < n; ++c) lp += rng::dbeta(E2[c], in.prior_E2P[c], in.prior_E2P[c + n], 1);
    return lp;
  }

  double error_ll() const {
    return error_loglik(Gobs, G, in.nloci, in.id, in.nsamp, in.categories, LE_mat, in.mtype);
  }

  void error_tables(double** table, bool log_scale) {
    fill_error_tables(E1_0, E2_0, table, in.ncat, in.nall, in.nloci, log_scale, in.perlocus, in.mtype);
  }

  void design_matrix_mendelian() {
    // mendelian_pair_rows, with the rows kept on a power-of-two scale
    pair_scale.build_mendelian(X_design_G.data(), in.offid, in.noff, in.ndam, in.nsire, in.nind,
                               Dams_vec.data(), Sires_vec.data(), G, in.nloci, A, in.mtype);
  }
};

// Set-up of the chain from the run's inputs (mcmc_setup.cpp), in this order.
void start_state(const McmcInputs& in, Chain& c);
void unpack_inputs(const McmcInputs& in, Chain& c);
void start_likelihoods(const McmcInputs& in, Chain& c);

}  // namespace mcmc

#endif
