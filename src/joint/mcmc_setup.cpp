// Set-up of the MCMC run: the starting state, the unpacked genotypes and
// candidate lists, and the starting log-likelihoods.
#include <cmath>

#include "base/errors.h"
#include "base/markers.h"
#include "joint/mcmc_chain.h"
#include "joint/mcmc_checks.h"
#include "model/unpack.h"
#include "pairs/observed_pairs.h"

namespace mcmc {

namespace {

// A prior is switched off by 999 in its first element, read with truncation
// toward zero (999.7 switches it off, 998.9 does not). Non-finite values are
// compared without the undefined int conversion.
bool prior_switched_off(double first) {
  return std::isfinite(first) && std::trunc(first) == 999.0;
}

}  // namespace

// Model vectors, proposal factors, priors, merge sizes and ratios from the
// starting values.
void start_state(const McmcInputs& in, Chain& c) {
  const pedigree_model::CovariateCounts cov(in.npar);
  c.DSuu[0] = (cov.dam_us > 1 || (cov.pair_us > 0 && in.nusd > 0)) ? 1 : 0;
  c.DSuu[1] = (cov.sire_us > 1 || (cov.pair_us > 0 && in.nuss > 0)) ? 1 : 0;

  const int n = in.ncatnloci;
  c.E1_0 = Matrix<double>(n, 1, in.st_E1P);
  c.E1_1 = c.E1_0;
  c.E2_0 = Matrix<double>(n, 1, in.st_E2P);
  c.E2_1 = c.E2_0;
  c.us_0 = Matrix<double>(in.nus, 1, in.st_usP);
  c.us_1 = c.us_0;
  c.beta_0 = Matrix<double>(in.nbeta, 1, in.st_betaP);
  c.beta_1 = c.beta_0;
  c.beta_mapped = Matrix<double>(in.tot_par, 1);
  if (in.estE1) c.int_E1 = Matrix<double>(n, n, in.int_E1P);
  if (in.estE2) c.int_E2 = Matrix<double>(n, n, in.int_E2P);
  if (in.estbeta) c.int_beta = Matrix<double>(in.nbeta, in.nbeta, in.int_betaP);
  if (in.estUS) c.int_us = Matrix<double>(in.nus, in.nus, in.int_usP);

  // Priors. A vector of length 0 has no first element to switch it on.
  c.est_pE1 = n > 0 && !prior_switched_off(in.prior_E1P[0]);
  c.est_pE2 = n > 0 && !prior_switched_off(in.prior_E2P[0]);
  if (in.nbeta > 0 && !prior_switched_off(in.prior_beta_muP[0])) {
    c.prior_beta_mu = Matrix<double>(in.nbeta, 1, in.prior_beta_muP);
    c.prior_beta_invsigma = Matrix<double>(in.nbeta, in.nbeta, in.prior_beta_invsigmaP);
    c.est_pbeta = true;
    c.log_det = in.log_detP[0];
  }
  if (in.nus > 0 && !prior_switched_off(in.prior_us_muP[0])) {
    c.prior_us_mu = Matrix<double>(in.nus, 1, in.prior_us_muP);
    c.prior_us_sigma = Matrix<double>(in.nus, 1, in.prior_us_sigmaP);
    c.est_pus = true;
  }

  // Merge variables: one block of 2*noff sizes per variable, in order.
  for (int m = 0; m < in.nmerge; ++m)
    c.mergeN[m] = Matrix<double>(2, in.noff, in.mergeNP + (long long)m * 2 * in.noff);

  if (in.noff > 0)
    for (int r = 0; r < 2; ++r) {
      c.ratio_0[r] = MATLIB::ones<double>(in.noff, 1);
      c.ratio_1[r] = MATLIB::ones<double>(in.noff, 1);
    }
}

// The starting pedigree of a run that reads it through the candidate lists:
// every offspring's dam and sire must be among its candidates.
static void check_start_parents(const McmcInputs& in, const Chain& c) {
  for (int i = 0; i < in.noff; ++i) {
    const int o = in.offid[i];
    if (candidate_position(c.Dams[i], in.st_dam[o]) < 0)
      reject(format_message("offspring %d (individual %d) starts with dam %d, which is not among "
                            "its candidate dams",
                            i + 1, o + 1, in.st_dam[o]));
    if (candidate_position(c.Sires[i], in.st_sire[o]) < 0)
      reject(format_message("offspring %d (individual %d) starts with sire %d, which is not among "
                            "its candidate sires",
                            i + 1, o + 1, in.st_sire[o]));
  }
}

// Genotypes, frequencies and candidate lists unpacked from the flat vectors.
void unpack_inputs(const McmcInputs& in, Chain& c) {
  if (in.nloci != 0) {
    read_genotype_rows(in.st_GP, in.nind, in.nloci, c.G, in.mtype);
    read_frequency_rows(in.st_AP, in.nloci, c.A, in.nall);
  }
  if (in.nsamp != 0 && in.load_Gobs) read_genotype_rows(in.GobsP, in.nsamp, in.nloci, c.Gobs, in.mtype);
  read_candidate_lists(in.noff, in.ndam, in.damid, in.nsire, in.sireid, c.Dams.data(), c.Sires.data(),
          c.Dams_vec.data(), c.Sires_vec.data());
  if (in.estP || in.nbeta > 0) check_start_parents(in, c);
}

// Genetic design matrix from the observed genotypes under the Cervus error
// model, for a run that samples the pedigree but not the genotypes.
static void design_matrix_cervus(const McmcInputs& in, Chain& c) {
  const int n = in.ncatnloci;
  const double e = n > 0 ? c.E2_0[0] : 0.0;
  const double E_cervus = e * (2.0 - e);
  c.error_tables(c.E_mat, false);
  // The Cervus model reads dominant phenotypes (0, 1, missing); a true
  // genotype code 2 shows the dominant phenotype, so it is read as 1.
  RowArray<int> phen(in.mtype == marker::dominant ? in.nind : 0, in.w, "G");
  int** Gx = c.G;
  if (in.mtype == marker::dominant) {
    for (int i = 0; i < in.nind; ++i)
      for (int l = 0; l < in.nloci; ++l) phen.rows()[i][l] = c.G[i][l] == 2 ? 1 : c.G[i][l];
    Gx = phen.rows();
  }
  observed_pair_rows(c.X_design_G.data(),
                CandidateLists{in.noff, in.offid, in.ndam, in.nsire, in.nind, c.Dams_vec.data(),
                               c.Sires_vec.data()},
                Gx, in.nloci, c.A, E_cervus, c.E_mat, in.mtype);
  c.pair_scale.cervus(c.X_design_G.data(), in.offid, in.noff, in.ndam, in.nsire, in.nind,
                      c.Dams_vec.data(), c.Sires_vec.data(), Gx, in.nloci, c.A, E_cervus,
                      c.E_mat, in.mtype);
}

// The starting log-likelihoods and design matrix.
void start_likelihoods(const McmcInputs& in, Chain& c) {
  if (in.nbeta > 0) {
    read_covariate_blocks(in.noff, in.ntdam, in.ntsire, in.npar, in.XDusP, in.XSusP, in.XDSusP, in.XDsP,
                in.XSsP, in.XDSsP, c.XDus.data(), c.XSus.data(), c.XDSus.data(), c.XDs.data(),
                c.XSs.data(), c.XDSs.data());
    if (in.tot_par > 0) c.map_beta(c.beta_0);
    c.llB_0 = c.parentage_ll(c.us_0, c.ratio_0);
    if (c.est_pbeta) c.llB_0 += c.beta_prior(c.beta_0);
    c.ratio_1[0] = c.ratio_0[0];
    c.ratio_1[1] = c.ratio_0[1];
  }
  if (in.estUS) c.llUS_0 = c.unsampled_target(c.us_0, c.ratio_1);

  if (in.estG) {
    c.error_tables(c.E_mat, false);
    c.design_matrix_mendelian();
  } else if (in.estP) {
    design_matrix_cervus(in, c);
  }

  if (in.estE1 || in.estE2) {
    c.error_tables(c.LE_mat, true);
    c.llE_0 = c.error_ll() + c.error_prior(c.E1_0, c.E2_0);
  }
}

}  // namespace mcmc
