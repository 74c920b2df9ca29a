#include "joint/mcmc_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "base/markers.h"
#include "base/metropolis.h"
#include "genotypes/genotype_sampler_codominant.h"
#include "genotypes/genotype_sampler_dominant.h"
#include "model/pedigree_sampler.h"

namespace mcmc {

static bool rates_are_probabilities(const Matrix<double>& e) {
  for (int k = 0; k < e.size(); ++k)
    if (!(e[k] >= 0.0 && e[k] <= 1.0)) return false;
  return true;
}

// Random-walk update of E1 (first == true) or E2, reflected at 0.
void update_error_rate(Chain& c, bool first) {
  Matrix<double>& cur = first ? c.E1_1 : c.E2_1;
  Matrix<double>& work = first ? c.E1_0 : c.E2_0;
  const Matrix<double>& factor = first ? c.int_E1 : c.int_E2;
  work = MATLIB::fabs(draw_mvnorm(cur, factor, c.in.ncatnloci));
  c.error_tables(c.LE_mat, true);
  double llE_1 = c.error_ll() + c.error_prior(c.E1_0, c.E2_0);
  // A rate above 1 makes some error probabilities negative or above 1 even
  // when the data never read them; its target is undefined, as a beta prior
  // would also say.
  if (!rates_are_probabilities(work)) llE_1 = std::numeric_limits<double>::quiet_NaN();
  if (mh_accept(llE_1, c.llE_0)) {
    c.error_tables(c.E_mat, false);
  } else {
    work = cur;
    c.error_tables(c.LE_mat, true);
    (first ? c.acceptE1 : c.acceptE2) -= 1;
    llE_1 = c.llE_0;
  }
  cur = work;
  c.llE_0 = llE_1;
}

// Random-walk update of beta; a new beta changes ratio, which the
// unsampled-parent term reads.
void update_beta(Chain& c) {
  const McmcInputs& in = c.in;
  c.beta_0 = draw_mvnorm(c.beta_1, c.int_beta, in.nbeta);
  c.map_beta(c.beta_0);
  double llB_1 = c.parentage_ll(c.us_0, c.ratio_0);
  if (c.est_pbeta) llB_1 += c.beta_prior(c.beta_0);
  if (!mh_accept(llB_1, c.llB_0)) {
    c.beta_0 = c.beta_1;
    c.ratio_0[0] = c.ratio_1[0];
    c.ratio_0[1] = c.ratio_1[1];
    c.acceptB -= 1;
    llB_1 = c.llB_0;
  }
  c.beta_1 = c.beta_0;
  c.ratio_1[0] = c.ratio_0[0];
  c.ratio_1[1] = c.ratio_0[1];
  if (in.estUS) c.llUS_0 = c.unsampled_target(c.us_1, c.ratio_1);
  c.llB_0 = llB_1;
}

// Random-walk update of the unsampled-parent numbers, reflected at 0. The
// parentage log-likelihood is not part of this target.
void update_us(Chain& c) {
  c.us_0 = MATLIB::fabs(draw_mvnorm(c.us_1, c.int_us, c.in.nus));
  double llUS_1 = c.unsampled_target(c.us_0, c.ratio_1);
  if (!mh_accept(llUS_1, c.llUS_0)) {
    c.us_0 = c.us_1;
    c.acceptUS -= 1;
    llUS_1 = c.llUS_0;
  }
  c.us_1 = c.us_0;
  c.llUS_0 = llUS_1;
}

// Draws every offspring's pair with probability proportional to its prior
// times the pair's weight in X, into dam and sire.
static void draw_pedigree(const McmcInputs& in, Chain& c, Matrix<double>* X, int* dam, int* sire) {
  c.map_beta(c.beta_1);
  sample_pairs(c.parentage_model(), X, dam, sire, c.beta_mapped, c.us_1);
}

// The parentage terms that follow a change of the pedigree.
static void refresh_pedigree_terms(const McmcInputs& in, Chain& c) {
  if (in.estbeta) {
    c.llB_0 = c.parentage_ll(c.us_1, c.ratio_1);
    if (c.est_pbeta) c.llB_0 += c.beta_prior(c.beta_1);
  }
  if (in.estUS) c.llUS_0 = c.unsampled_target(c.us_1, c.ratio_1);
}

// Gibbs step of the pedigree given the true genotypes.
void sample_pedigree(const McmcInputs& in, Chain& c) {
  draw_pedigree(in, c, c.X_design_G.data(), in.st_dam, in.st_sire);
  refresh_pedigree_terms(in, c);
}

// Without covariates the prior of a pair is 1, times the number of unsampled
// dams (sires) when its dam (sire) is the unsampled slot, so the proposals
// are drawn from cumulative weights built once.
static void start_pair_draws(const McmcInputs& in, Chain& c) {
  std::vector<const double*> weights(in.noff);
  std::vector<char> dam_slot(in.noff), sire_slot(in.noff);
  for (int i = 0; i < in.noff; ++i) {
    weights[i] = c.pair_weights[i].data();
    dam_slot[i] = in.nusd > 0 && c.Dams_vec[i][in.ndam[i] - 1] >= in.nind;
    sire_slot[i] = in.nuss > 0 && c.Sires_vec[i][in.nsire[i] - 1] >= in.nind;
  }
  c.pair_draw.reset(new PairDraw(in.noff, in.ndam, in.nsire, weights, dam_slot, sire_slot));
}

// Every offspring's proposed pair, into proposed_dam and proposed_sire.
static void propose_pairs(const McmcInputs& in, Chain& c) {
  if (!c.pair_draw) {
    draw_pedigree(in, c, c.pair_weights.data(), c.proposed_dam.data(), c.proposed_sire.data());
    return;
  }
  for (int i = 0; i < in.noff; ++i) {
    const double Ud = in.nusd > 0 ? c.us_1[in.usdamcat[i]] : 1.0;
    const double Us = in.nuss > 0 ? c.us_1[in.nusd + in.ussirecat[i]] : 1.0;
    const long long k = c.pair_draw->draw(i, Ud, Us, rng::unif());
    if (k < 0)
      throw dr_error("no candidate pair is compatible with the data of offspring " +
                     std::to_string(i + 1));
    const int o = in.offid[i];
    c.proposed_dam[o] = c.Dams_vec[i][static_cast<int>(k / in.nsire[i])];
    c.proposed_sire[o] = c.Sires_vec[i][static_cast<int>(k % in.nsire[i])];
  }
}

// The pair moves run when the caller gives weights and the run samples the
// pedigree and the genotypes together.
void start_pair_moves(const McmcInputs& in, Chain& c) {
  if (!in.pair_weights || !in.estP || !in.estG) return;
  if (in.mtype != marker::codominant && in.mtype != marker::dominant) return;
  if (static_cast<int>(in.pair_weights->size()) != in.noff)
    throw dr_error("pair weights are given for " + std::to_string(in.pair_weights->size()) +
                   " offspring, the data have " + std::to_string(in.noff));
  c.pair_weights.resize(in.noff);
  for (int i = 0; i < in.noff; ++i)
    c.pair_weights[i] = Matrix<double>(in.ndam[i] * in.nsire[i], 1, (*in.pair_weights)[i]);
  JointView v;
  static_cast<GenotypeData&>(v) = c.genotype_data();
  v.mtype = in.mtype;
  c.pair_move.reset(new PairMove(v));
  c.proposed_dam.resize(in.nind);
  c.proposed_sire.resize(in.nind);
  if (in.nbeta == 0 && in.nmerge == 0) start_pair_draws(in, c);
}

// Log of offspring i's proposal weight of the pair (dam, sire).
static double log_pair_weight(const Chain& c, int i, int dam, int sire) {
  const auto d = c.Dams[i].find(dam), s = c.Sires[i].find(sire);
  if (d == c.Dams[i].end() || s == c.Sires[i].end()) return -HUGE_VAL;
  const double w = c.pair_weights[i][d->second * c.in.nsire[i] + s->second];
  return w > 0.0 ? std::log(w) : -HUGE_VAL;
}

// One pair move per offspring: the pairs are proposed together (they do not
// depend on the state the moves change) and tried one by one.
void pair_moves(const McmcInputs& in, Chain& c) {
  std::copy(in.st_dam, in.st_dam + in.nind, c.proposed_dam.begin());
  std::copy(in.st_sire, in.st_sire + in.nind, c.proposed_sire.begin());
  propose_pairs(in, c);
  c.pair_move->start_sweep();
  for (int i = 0; i < in.noff; ++i) {
    const int o = in.offid[i];
    const int d1 = c.proposed_dam[o], s1 = c.proposed_sire[o];
    const int d0 = in.st_dam[o], s0 = in.st_sire[o];
    if (d1 == d0 && s1 == s0) continue;
    const double log_q = log_pair_weight(c, i, d0, s0) - log_pair_weight(c, i, d1, s1);
    c.pair_move->try_move(o, d1, s1, log_q);
  }
  refresh_pedigree_terms(in, c);
}

// Gibbs sweep of the true genotypes and the terms that depend on them.
void sample_genotypes(const McmcInputs& in, Chain& c) {
  const GenotypeData d = c.genotype_data();
  if (in.mtype == marker::codominant)
    sweep_codominant_genotypes(d, in.estA);
  else if (in.mtype == marker::dominant)
    sweep_dominant_genotypes(d, in.estA);
  // the pair likelihoods given the true genotypes serve only the pedigree's
  // Gibbs step
  if (in.estP && (!c.pair_move || in.gibbs_pedigree)) c.design_matrix_mendelian();
  if (in.estE1 || in.estE2) c.llE_0 = c.error_ll() + c.error_prior(c.E1_1, c.E2_1);
}

}  // namespace mcmc
