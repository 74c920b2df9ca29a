#include "collapsed/collapsed_chain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>


#include "model/error_tables.h"
#include "base/errors.h"
#include "base/interrupt.h"
#include "base/metropolis.h"
#include "collapsed/latent_parents.h"
#include "collapsed/offspring_terms.h"
#include "collapsed/relative_parents.h"
#include "joint/pair_draw.h"
#include "model/pedigree_likelihood.h"
#include "model/pedigree_sampler.h"
#include "base/random_variates.h"
#include "base/rng.h"
#include "model/unpack.h"

using MATLIB::Matrix;

namespace {

Matrix<double> column(const std::vector<double>& v) {
  return Matrix<double>(static_cast<int>(v.size()), 1, const_cast<double*>(v.data()));
}

Matrix<double> square(const std::vector<double>& v, int n) {
  return Matrix<double>(n, n, const_cast<double*>(v.data()));
}

std::vector<double> values(const Matrix<double>& m) {
  return std::vector<double>(m.data(), m.data() + m.size());
}

int error_count(const MarkerData& markers, int ncat, bool per_locus) {
  return per_locus ? ncat * markers.nloci : ncat;
}

// Per-locus error tables of plain probabilities for rates E1, E2.
class ErrorTables {
 public:
  ErrorTables(const MarkerData& m, int ncat, bool per_locus)
      : m_(m), ncat_(ncat), per_locus_(per_locus),
        rows_(m.nloci, static_cast<long long>(ncat) * error_table_width(m.mtype), "E_mat") {}
  double* const* fill(const std::vector<double>& E1, const std::vector<double>& E2) {
    fill_error_tables(column(E1), column(E2), rows_.rows(), ncat_, const_cast<int*>(m_.nall), m_.nloci,
              false, per_locus_, m_.mtype);
    return rows_.rows();
  }

 private:
  const MarkerData& m_;
  int ncat_;
  bool per_locus_;
  RowArray<double> rows_;
};

// Individuals whose marginal likelihood enters the composite likelihood:
// every one that is not an analysed offspring.
std::vector<char> not_offspring(const MarkerData& markers, const ParentageData& model) {
  std::vector<char> counted(markers.nind, 1);
  for (int i = 0; i < model.noff; ++i) counted[model.offid[i]] = 0;
  return counted;
}

bool all_probabilities(const std::vector<double>& e) {
  for (double x : e)
    if (!(x >= 0.0 && x <= 1.0)) return false;
  return true;
}

class CollapsedChain {
 public:
  CollapsedChain(const MarkerData& markers, const ParentageData& model,
                 const ChainSettings& settings, ChainState& state)
      : mk_(markers), md_(model), st_(settings), s_(state),
        ncn_(error_count(markers, settings.ncat, settings.per_locus)),
        tables_(markers, settings.ncat, settings.per_locus), cur_(new GenotypeEvidence(markers)),
        work_(new GenotypeEvidence(*cur_)), ref_(new GenotypeEvidence(*cur_)),
        X_G_(model.noff), XB_(6, std::vector<Matrix<double>>(model.noff)),
        Dams_(model.noff), Sires_(model.noff), Dams_vec_(model.noff), Sires_vec_(model.noff) {
    DSuu_[0] = (md_.npar[0] > 1 || (md_.npar[4] > 0 && md_.nusd > 0)) ? 1 : 0;
    DSuu_[1] = (md_.npar[2] > 1 || (md_.npar[4] > 0 && md_.nuss > 0)) ? 1 : 0;
    const std::vector<char> counted = not_offspring(markers, model);
    for (GenotypeEvidence* ev : {cur_.get(), work_.get(), ref_.get()}) ev->count_marginals(counted);
    read_candidate_lists(md_.noff, const_cast<int*>(md_.ndam), const_cast<int*>(md_.damid),
            const_cast<int*>(md_.nsire), const_cast<int*>(md_.sireid), Dams_.data(),
            Sires_.data(), Dams_vec_.data(), Sires_vec_.data());
    pos_.resize(md_.noff);
    drawn_.assign(md_.noff, -1);
    for (int i = 0; i < md_.noff; ++i)
      pos_[i] = position_of(i, s_.dam[md_.offid[i]], s_.sire[md_.offid[i]]);
    if (md_.nbeta > 0)
      read_covariate_blocks(md_.noff, const_cast<int*>(md_.ntdam), const_cast<int*>(md_.ntsire),
                  const_cast<int*>(md_.npar), const_cast<double*>(md_.X[0]),
                  const_cast<double*>(md_.X[1]), const_cast<double*>(md_.X[2]),
                  const_cast<double*>(md_.X[3]), const_cast<double*>(md_.X[4]),
                  const_cast<double*>(md_.X[5]), XB_[0].data(), XB_[1].data(), XB_[2].data(),
                  XB_[3].data(), XB_[4].data(), XB_[5].data());
    int tot = 0;
    for (int b = 0; b < 6; ++b) tot += md_.npar[b];
    beta_mapped_ = Matrix<double>(tot, 1);
    for (int r = 0; r < 2; ++r) ratio_[r] = MATLIB::ones<double>(std::max(md_.noff, 1), 1);
    for (int m = 0; m < md_.nmerge; ++m)
      mergeN_.emplace_back(2, md_.noff, md_.mergeN + 2LL * m * md_.noff);
    cur_->build(tables_.fill(s_.E1, s_.E2));
    ref_->build(tables_.fill(s_.E_ref1, s_.E_ref2));
    terms_.reset(new OffspringTerms(*ref_, md_.offid, md_.noff, s_.dam.data(), s_.sire.data()));
    if (st_.latent) {
      latent_.reset(new LatentPedigree(mk_, md_, s_.dam, s_.sire, s_.latent, *cur_));
      // a start with more latent parents than unsampled ones: raise the
      // numbers when they are estimated, else the start is outside the model
      latent_->set_us_prior(st_.prior_us_mu, st_.prior_us_sigma);
      if (st_.est_us) latent_->fit_us(s_.us);
      else if (!std::isfinite(latent_->prior(std::vector<double>(beta_mapped_.size(), 0.0), s_.us)))
        throw dr_error("the starting pedigree has more latent parents than unsampled parents (us)");
      for (int i = 0; i < md_.noff; ++i)
        pos_[i] = position_of(i, s_.dam[md_.offid[i]], s_.sire[md_.offid[i]]);
    }
    same_as_ref_ = s_.E1 == s_.E_ref1 && s_.E2 == s_.E_ref2;
    ll_E_ = composite(*cur_) + error_prior(s_.E1, s_.E2);
    refresh_parentage_terms();
  }

  // Without covariates every pair is drawn by one uniform from cumulative
  // reference weights; with covariates the weights are formed anew by the
  // pedigree sampler at every iteration.
  void set_reference_pairs(const std::vector<const double*>& pairs) {
    if (md_.nbeta == 0) {
      std::vector<char> dam_slot(md_.noff), sire_slot(md_.noff);
      const int *dl = md_.damid, *sl = md_.sireid;
      for (int i = 0; i < md_.noff; ++i) {
        dl += md_.ndam[i];
        sl += md_.nsire[i];
        dam_slot[i] = md_.nusd > 0 && dl[-1] >= md_.nind;
        sire_slot[i] = md_.nuss > 0 && sl[-1] >= md_.nind;
      }
      draw_.reset(new PairDraw(md_.noff, md_.ndam, md_.nsire, pairs, dam_slot, sire_slot));
      return;
    }
    for (int i = 0; i < md_.noff; ++i) {
      const int n = md_.ndam[i] * md_.nsire[i];
      X_G_[i] = Matrix<double>(n, 1, const_cast<double*>(pairs[i]));
    }
  }

  void iterate(long long* accepted) {
    if (latent_) latent_step(accepted);
    else if (st_.est_pedigree) pedigree_step(accepted);
    for (int r = 0; r < st_.rate_updates; ++r) {
      if (st_.est_E1 && st_.est_E2 && !st_.prop_E.empty()) {
        const int a = update_rates_together();
        accepted[2] += a;
        accepted[3] += a;
      } else {
        if (st_.est_E1) accepted[2] += update_rate(true);
        if (st_.est_E2) accepted[3] += update_rate(false);
      }
    }
    if (st_.est_beta) accepted[4] += update_beta();
    // (latent parents: the unsampled numbers are drawn in latent_step)
    if (st_.est_us && !latent_)
      for (int r = 0; r < st_.rate_updates; ++r) accepted[5] += update_us();
  }

  // Offspring i's current pair as its position among its pairs (dam-major).
  long long pair_position(int i) const { return pos_[i]; }

  const LatentPedigree* latent() const { return latent_.get(); }

 private:
  const MarkerData& mk_;
  const ParentageData& md_;
  const ChainSettings& st_;
  ChainState& s_;
  int ncn_;
  ErrorTables tables_;
  std::unique_ptr<GenotypeEvidence> cur_, work_, ref_;
  std::unique_ptr<OffspringTerms> terms_;
  std::unique_ptr<PairDraw> draw_;  // reads the patterns of ref_, which is never swapped
  std::unique_ptr<LatentPedigree> latent_;
  std::vector<Matrix<double>> X_G_;
  std::vector<std::vector<Matrix<double>>> XB_;
  std::vector<std::map<int, int>> Dams_, Sires_;
  std::vector<Matrix<int>> Dams_vec_, Sires_vec_;
  Matrix<double> beta_mapped_;
  Matrix<double> ratio_[2];
  std::vector<Matrix<double>> mergeN_;
  bool same_as_ref_ = true;
  double ll_E_ = 0.0, ll_B_ = 0.0, ll_US_ = 0.0;
  std::vector<int> old_dam_, old_sire_;
  std::vector<long long> pos_, drawn_;  // current and proposed pair positions

  // (a latent parent counts as the unsampled slot)
  long long position_of(int i, int dam, int sire) const {
    dam = std::min(dam, md_.nind);
    sire = std::min(sire, md_.nind);
    return static_cast<long long>(Dams_[i].at(dam)) * md_.nsire[i] + Sires_[i].at(sire);
  }

  // whether the unsampled slot's dam (sire) covariates are imputed line by
  // line in the pair block; fixed by the model
  int DSuu_[2] = {0, 0};

  // The fixed part of the parentage model over the chain's arrays.
  pedigree_model::ParentageModel parentage_model() {
    pedigree_model::ParentageModel m;
    m.cand = CandidateLists{md_.noff, const_cast<int*>(md_.offid), const_cast<int*>(md_.ndam),
                            const_cast<int*>(md_.nsire), md_.nind, Dams_vec_.data(),
                            Sires_vec_.data()};
    m.ntdam = md_.ntdam;
    m.ntsire = md_.ntsire;
    m.Dams = Dams_.data();
    m.Sires = Sires_.data();
    m.cov = pedigree_model::CovariateCounts(md_.npar);
    m.X = {XB_[0].data(), XB_[1].data(), XB_[2].data(),
           XB_[3].data(), XB_[4].data(), XB_[5].data()};
    m.unsampled = {md_.nusd, md_.usdamcat, md_.nuss, md_.ussirecat};
    m.DSuu = DSuu_;
    m.merge = {md_.nmerge, md_.mergeV, md_.mergeUS, mergeN_.data()};
    return m;
  }

  // Composite log-likelihood: marginal likelihood of every individual that
  // is not an analysed offspring, and of every offspring given its parents.
  double composite(const GenotypeEvidence& ev) const {
    if (latent_) return ev.marginal_loglik() + latent_->offspring_loglik(ev);
    return ev.marginal_loglik() + terms_->loglik(ev);
  }

  double error_prior(const std::vector<double>& E1, const std::vector<double>& E2) const {
    double lp = 0.0;
    if (!st_.prior_E1.empty())
      for (int c = 0; c < ncn_; ++c) lp += rng::dbeta(E1[c], st_.prior_E1[c], st_.prior_E1[c + ncn_], true);
    if (!st_.prior_E2.empty())
      for (int c = 0; c < ncn_; ++c) lp += rng::dbeta(E2[c], st_.prior_E2[c], st_.prior_E2[c + ncn_], true);
    return lp;
  }

  void map_beta(const std::vector<double>& beta) {
    for (int j = 0; j < beta_mapped_.size(); ++j) beta_mapped_[j] = beta[md_.beta_map[j]];
  }

  double parentage_ll(const std::vector<double>& beta, const std::vector<double>& us,
                      Matrix<double>* ratio) {
    map_beta(beta);
    double ll = parentage_loglik(parentage_model(), s_.dam.data(), s_.sire.data(), beta_mapped_,
                      column(us), ratio);
    if (!st_.prior_beta_mu.empty())
      ll += mvnorm_log_density(column(beta), md_.nbeta, column(st_.prior_beta_mu), st_.prior_beta_logdet,
                     square(st_.prior_beta_invsigma, md_.nbeta));
    return ll;
  }

  double unsampled_target(const std::vector<double>& us, Matrix<double>* ratio) {
    double ll = unsampled_loglik(const_cast<int*>(md_.offid), md_.noff, md_.nind,
                      const_cast<int*>(md_.ntdam), const_cast<int*>(md_.ntsire), s_.dam.data(),
                      s_.sire.data(), md_.nusd, const_cast<int*>(md_.usdamcat), md_.nuss,
                      const_cast<int*>(md_.ussirecat), column(us), ratio);
    if (!st_.prior_us_mu.empty())
      for (size_t c = 0; c < us.size(); ++c)
        ll += rng::dlnorm(us[c], st_.prior_us_mu[c], st_.prior_us_sigma[c], true);
    return ll;
  }

  // The latent-parent model's target of the coefficients and unsampled
  // numbers: its pedigree prior (latent_parents.h) and their priors.
  double latent_target(const std::vector<double>& beta, const std::vector<double>& us) {
    map_beta(beta);
    const std::vector<double> b(beta_mapped_.data(), beta_mapped_.data() + beta_mapped_.size());
    double ll = latent_->prior(b, us);
    if (md_.nbeta > 0 && !st_.prior_beta_mu.empty())
      ll += mvnorm_log_density(column(beta), md_.nbeta, column(st_.prior_beta_mu), st_.prior_beta_logdet,
                     square(st_.prior_beta_invsigma, md_.nbeta));
    if (!st_.prior_us_mu.empty())
      for (size_t c = 0; c < us.size(); ++c)
        ll += rng::dlnorm(us[c], st_.prior_us_mu[c], st_.prior_us_sigma[c], true);
    return ll;
  }

  // Latent-parent model: the dam block, the sire block (latent_parents.h),
  // then the composite likelihood and the prior at the new pedigree.
  void latent_step(long long* accepted) {
    map_beta(s_.beta);
    const std::vector<double> b(beta_mapped_.data(), beta_mapped_.data() + beta_mapped_.size());
    const long long m0 = latent_->moves, c0 = latent_->changed;
    for (int role = 0; role < 2; ++role)
      latent_->block(role, *cur_, b, s_.us, st_.est_pedigree, st_.est_us);
    if (st_.est_pedigree) latent_->swap_roles(s_.us, st_.est_us);
    if (st_.est_us) {
      latent_->draw_us(b, s_.us);
      accepted[5] += 1;
    }
    accepted[0] += latent_->moves - m0;
    accepted[1] += latent_->changed - c0;
    for (int i = 0; i < md_.noff; ++i)
      pos_[i] = position_of(i, s_.dam[md_.offid[i]], s_.sire[md_.offid[i]]);
    ll_E_ = composite(*cur_) + error_prior(s_.E1, s_.E2);
    ll_B_ = ll_US_ = latent_target(s_.beta, s_.us);
  }

  void refresh_parentage_terms() {
    if (latent_) {
      ll_B_ = ll_US_ = latent_target(s_.beta, s_.us);
      return;
    }
    if (md_.nbeta > 0) ll_B_ = parentage_ll(s_.beta, s_.us, ratio_);
    if (st_.est_us) ll_US_ = unsampled_target(s_.us, ratio_);
  }

  // Gibbs proposal at the reference rates for every offspring, then the
  // correction to the current rates offspring by offspring.
  void pedigree_step(long long* accepted) {
    const int noff = md_.noff;
    old_dam_.resize(noff);
    old_sire_.resize(noff);
    for (int i = 0; i < noff; ++i) {
      old_dam_[i] = s_.dam[md_.offid[i]];
      old_sire_[i] = s_.sire[md_.offid[i]];
    }
    if (draw_) {
      draw_pairs();
    } else {
      map_beta(s_.beta);
      sample_pairs(parentage_model(), X_G_.data(), s_.dam.data(), s_.sire.data(), beta_mapped_,
            column(s_.us));
    }
    for (int i = 0; i < noff; ++i) {
      const int o = md_.offid[i];
      const int d1 = s_.dam[o], s1 = s_.sire[o];
      if (d1 == old_dam_[i] && s1 == old_sire_[i]) continue;
      accepted[0] += 1;
      const int d0 = old_dam_[i], s0 = old_sire_[i];
      const double change = cur_->pair_loglik(o, d1, s1) - cur_->pair_loglik(o, d0, s0);
      if (!same_as_ref_) {
        const double log_r =
            change - (ref_->pair_loglik(o, d1, s1) - ref_->pair_loglik(o, d0, s0));
        if (!mh_accept(log_r, 0.0)) {
          s_.dam[o] = d0;
          s_.sire[o] = s0;
          continue;
        }
      }
      accepted[1] += 1;
      // the covariate sampler does not report the pair it drew
      pos_[i] = draw_ ? drawn_[i] : position_of(i, d1, s1);
      terms_->move(i, d1, s1);
      ll_E_ += change;  // the composite likelihood follows the accepted pair
    }
    refresh_parentage_terms();
  }

  // Metropolis-Hastings step to proposed rates: a rate outside [0, 1] is
  // rejected (its error probabilities are not defined).
  int try_rates(const std::vector<double>& E1, const std::vector<double>& E2) {
    double ll = std::numeric_limits<double>::quiet_NaN();
    if (all_probabilities(E1) && all_probabilities(E2)) {
      work_->build(tables_.fill(E1, E2));
      ll = composite(*work_) + error_prior(E1, E2);
    }
    if (!mh_accept(ll, ll_E_)) return 0;
    s_.E1 = E1;
    s_.E2 = E2;
    std::swap(cur_, work_);
    ll_E_ = ll;
    same_as_ref_ = s_.E1 == s_.E_ref1 && s_.E2 == s_.E_ref2;
    return 1;
  }

  void draw_pairs() {
    for (int i = 0; i < md_.noff; ++i) {
      const double Ud = md_.nusd > 0 ? s_.us[md_.usdamcat[i]] : 1.0;
      const double Us = md_.nuss > 0 ? s_.us[md_.nusd + md_.ussirecat[i]] : 1.0;
      const long long k = draw_->draw(i, Ud, Us, rng::unif());
      if (k < 0)
        throw dr_error("no candidate pair is compatible with the data of offspring " +
                       std::to_string(i + 1));
      const int o = md_.offid[i];
      drawn_[i] = k;
      s_.dam[o] = Dams_vec_[i][static_cast<int>(k / md_.nsire[i])];
      s_.sire[o] = Sires_vec_[i][static_cast<int>(k % md_.nsire[i])];
    }
  }

  // Random-walk update of E1 (first) or E2, reflected at 0.
  int update_rate(bool first) {
    const std::vector<double>& cur = first ? s_.E1 : s_.E2;
    const std::vector<double>& factor = first ? st_.prop_E1 : st_.prop_E2;
    const std::vector<double> prop =
        values(MATLIB::fabs(draw_mvnorm(column(cur), square(factor, ncn_), ncn_)));
    return first ? try_rates(prop, s_.E2) : try_rates(s_.E1, prop);
  }

  // Random-walk update of E1 and E2 together, reflected at 0.
  int update_rates_together() {
    std::vector<double> cur(s_.E1);
    cur.insert(cur.end(), s_.E2.begin(), s_.E2.end());
    const std::vector<double> prop =
        values(MATLIB::fabs(draw_mvnorm(column(cur), square(st_.prop_E, 2 * ncn_), 2 * ncn_)));
    return try_rates(std::vector<double>(prop.begin(), prop.begin() + ncn_),
                     std::vector<double>(prop.begin() + ncn_, prop.end()));
  }

  int update_beta() {
    std::vector<double> prop =
        values(draw_mvnorm(column(s_.beta), square(st_.prop_beta, md_.nbeta), md_.nbeta));
    if (latent_) {
      const double ll = latent_target(prop, s_.us);
      if (!mh_accept(ll, ll_B_)) return 0;
      s_.beta = prop;
      ll_B_ = ll_US_ = ll;
      return 1;
    }
    Matrix<double> ratio[2];
    for (int r = 0; r < 2; ++r) ratio[r] = ratio_[r];
    const double ll = parentage_ll(prop, s_.us, ratio);
    if (!mh_accept(ll, ll_B_)) return 0;
    s_.beta = prop;
    ll_B_ = ll;
    for (int r = 0; r < 2; ++r) ratio_[r] = ratio[r];
    if (st_.est_us) ll_US_ = unsampled_target(s_.us, ratio_);
    return 1;
  }

  int update_us() {
    const int nus = static_cast<int>(s_.us.size());
    std::vector<double> prop =
        values(MATLIB::fabs(draw_mvnorm(column(s_.us), square(st_.prop_us, nus), nus)));
    const double ll = unsampled_target(prop, ratio_);
    if (!mh_accept(ll, ll_US_)) return 0;
    s_.us = prop;
    ll_US_ = ll;
    // the coefficient target reads the unsampled numbers through the slots
    if (md_.nbeta > 0) ll_B_ = parentage_ll(s_.beta, s_.us, ratio_);
    return 1;
  }
};

void store(const CollapsedChain& chain, const ParentageData& md, const ChainState& s,
           const std::vector<long long>& pair_start, long long k, ChunkOutput& out) {
  auto copy = [k](const std::vector<double>& v, double* dst) {
    if (dst)
      for (size_t j = 0; j < v.size(); ++j) dst[k * v.size() + j] = v[j];
  };
  copy(s.E1, out.E1);
  copy(s.E2, out.E2);
  copy(s.beta, out.beta);
  copy(s.us, out.us);
  if (out.shared && chain.latent()) chain.latent()->count_pairs(*out.shared);
  for (int i = 0; i < md.noff; ++i) {
    const int o = md.offid[i];
    if (out.pair_counts) out.pair_counts[pair_start[i] + chain.pair_position(i)] += 1;
    if (out.pedigrees) {
      out.pedigrees[k * 2 * md.noff + i] = s.dam[o];
      out.pedigrees[k * 2 * md.noff + md.noff + i] = s.sire[o];
    }
  }
}

}  // namespace

void run_collapsed_chunk(const MarkerData& markers, const ParentageData& model,
                         const ChainSettings& settings, ChainState& state,
                         const std::vector<const double*>& reference_pairs, ChunkOutput& out) {
  CollapsedChain chain(markers, model, settings, state);
  chain.set_reference_pairs(reference_pairs);
  std::vector<long long> pair_start(model.noff);
  long long pos = 0;
  for (int i = 0; i < model.noff; ++i) {
    pair_start[i] = pos;
    pos += static_cast<long long>(model.ndam[i]) * model.nsire[i];
  }
  long long accepted[6] = {0, 0, 0, 0, 0, 0};
  using clock = std::chrono::steady_clock;
  auto last_check = clock::now();
  long long k = 0;
  for (int itt = 0; itt < out.nitt; ++itt) {
    const auto now = clock::now();
    if (now - last_check >= std::chrono::milliseconds(200)) {
      last_check = now;
      if (interrupt_pending()) throw dr_error("the MCMC run was interrupted");
    }
    chain.iterate(accepted);
    if ((itt + 1) % out.thin == 0) store(chain, model, state, pair_start, k++, out);
  }
  for (int j = 0; j < 6; ++j) out.accepted[j] = static_cast<int>(accepted[j]);
  if (chain.latent()) chain.latent()->export_genotypes(state.latent);
}

void fill_reference_pairs(const MarkerData& markers, const ParentageData& model, int ncat,
                          bool per_locus, const std::vector<double>& E1,
                          const std::vector<double>& E2, const std::vector<double*>& out) {
  ErrorTables tables(markers, ncat, per_locus);
  GenotypeEvidence ev(markers);
  ev.build(tables.fill(E1, E2));
  std::unique_ptr<const RelativeParents> relatives;
  if (model.relatives) relatives.reset(new RelativeParents(markers, tables.fill(E1, E2)));
  const int* dams = model.damid;
  const int* sires = model.sireid;
  for (int i = 0; i < model.noff; ++i) {
    ev.fill_pairs(model.offid[i], dams, model.ndam[i], sires, model.nsire[i], out[i]);
    if (relatives)
      relatives->weigh(model.offid[i], dams, model.ndam[i], sires, model.nsire[i], out[i]);
    dams += model.ndam[i];
    sires += model.nsire[i];
  }
}

double collapsed_loglik(const MarkerData& markers, const ParentageData& model, int ncat,
                        bool per_locus, const ChainState& state) {
  ErrorTables tables(markers, ncat, per_locus);
  GenotypeEvidence ev(markers);
  ev.count_marginals(not_offspring(markers, model));
  ev.build(tables.fill(state.E1, state.E2));
  const OffspringTerms terms(ev, model.offid, model.noff, state.dam.data(), state.sire.data());
  return ev.marginal_loglik() + terms.loglik(ev);
}

namespace {

// Maximum of f on [a, b] by golden-section search to width tol.
template <class F>
double golden_max(F&& f, double a, double b, double tol) {
  const double r = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - r * (b - a), d = a + r * (b - a);
  double fc = f(c), fd = f(d);
  while (b - a > tol) {
    if (fc >= fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - r * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + r * (b - a);
      fd = f(d);
    }
  }
  return fc >= fd ? c : d;
}

}  // namespace

RateMode collapsed_rate_mode(const MarkerData& markers, const ParentageData& model, int ncat,
                             bool per_locus, const ChainState& state, bool fit_E1, bool fit_E2,
                             double lo, double hi) {
  const int ncn = error_count(markers, ncat, per_locus);
  ErrorTables tables(markers, ncat, per_locus);
  GenotypeEvidence ev(markers);
  ev.count_marginals(not_offspring(markers, model));
  const OffspringTerms terms(ev, model.offid, model.noff, state.dam.data(), state.sire.data());
  RateMode m;
  m.E1 = state.E1.empty() ? 0.0 : state.E1[0];
  m.E2 = state.E2.empty() ? 0.0 : state.E2[0];
  // composite log-likelihood at log rates (a non-finite value never wins)
  auto ll = [&](double E1, double E2) {
    ev.build(tables.fill(std::vector<double>(ncn, E1), std::vector<double>(ncn, E2)));
    const double v = ev.marginal_loglik() + terms.loglik(ev);
    return std::isfinite(v) ? v : -std::numeric_limits<double>::infinity();
  };
  // coordinate searches on the log scale until neither rate moves by more
  // than about 1%
  const double a = std::log(lo), b = std::log(hi), tol = 0.01;
  for (int pass = 0; pass < 6; ++pass) {
    double moved = 0.0;
    if (fit_E1) {
      const double x = golden_max([&](double v) { return ll(std::exp(v), m.E2); }, a, b, tol);
      moved = std::max(moved, std::fabs(x - std::log(m.E1 > 0 ? m.E1 : lo)));
      m.E1 = std::exp(x);
    }
    if (fit_E2) {
      const double x = golden_max([&](double v) { return ll(m.E1, std::exp(v)); }, a, b, tol);
      moved = std::max(moved, std::fabs(x - std::log(m.E2 > 0 ? m.E2 : lo)));
      m.E2 = std::exp(x);
    }
    if (moved < 2 * tol) break;
  }
  return m;
}
