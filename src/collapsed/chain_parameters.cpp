// Targets of the collapsed chain and the random-walk updates of its error
// rates, covariate coefficients and unsampled numbers.
#include <cmath>
#include <limits>
#include <vector>

#include "base/metropolis.h"
#include "base/random_variates.h"
#include "base/rng.h"
#include "collapsed/chain_steps.h"
#include "model/pedigree_likelihood.h"

namespace collapsed {

// Composite log-likelihood: marginal likelihood of every individual that
// is not an analysed offspring, and of every offspring given its parents.
double CollapsedChain::composite(const GenotypeEvidence& ev) const {
  if (latent_) return ev.marginal_loglik() + latent_->offspring_loglik(ev);
  return ev.marginal_loglik() + terms_->loglik(ev);
}

double CollapsedChain::error_prior(const std::vector<double>& E1,
                                   const std::vector<double>& E2) const {
  double lp = 0.0;
  if (!st_.prior_E1.empty())
    for (int c = 0; c < ncn_; ++c)
      lp += rng::dbeta(E1[c], st_.prior_E1[c], st_.prior_E1[c + ncn_], true);
  if (!st_.prior_E2.empty())
    for (int c = 0; c < ncn_; ++c)
      lp += rng::dbeta(E2[c], st_.prior_E2[c], st_.prior_E2[c + ncn_], true);
  return lp;
}

void CollapsedChain::map_beta(const std::vector<double>& beta) {
  for (int j = 0; j < beta_mapped_.size(); ++j) beta_mapped_[j] = beta[md_.beta_map[j]];
}

double CollapsedChain::parentage_ll(const std::vector<double>& beta, const std::vector<double>& us,
                                    Matrix<double>* ratio) {
  map_beta(beta);
  double ll = parentage_loglik(parentage_model(), s_.dam.data(), s_.sire.data(), beta_mapped_,
                               column(us), ratio);
  if (!st_.prior_beta_mu.empty())
    ll += mvnorm_log_density(column(beta), md_.nbeta, column(st_.prior_beta_mu),
                             st_.prior_beta_logdet, square(st_.prior_beta_invsigma, md_.nbeta));
  return ll;
}

double CollapsedChain::unsampled_target(const std::vector<double>& us, Matrix<double>* ratio) {
  double ll = unsampled_loglik(
      const_cast<int*>(md_.offid), md_.noff, md_.nind, const_cast<int*>(md_.ntdam),
      const_cast<int*>(md_.ntsire), s_.dam.data(), s_.sire.data(), md_.nusd,
      const_cast<int*>(md_.usdamcat), md_.nuss, const_cast<int*>(md_.ussirecat), column(us), ratio);
  if (!st_.prior_us_mu.empty())
    for (size_t c = 0; c < us.size(); ++c)
      ll += rng::dlnorm(us[c], st_.prior_us_mu[c], st_.prior_us_sigma[c], true);
  return ll;
}

// The latent-parent model's target of the coefficients and unsampled
// numbers: its pedigree prior (latent_parents.h) and their priors.
double CollapsedChain::latent_target(const std::vector<double>& beta,
                                     const std::vector<double>& us) {
  map_beta(beta);
  const std::vector<double> b(beta_mapped_.data(), beta_mapped_.data() + beta_mapped_.size());
  double ll = latent_->prior(b, us);
  if (md_.nbeta > 0 && !st_.prior_beta_mu.empty())
    ll += mvnorm_log_density(column(beta), md_.nbeta, column(st_.prior_beta_mu),
                             st_.prior_beta_logdet, square(st_.prior_beta_invsigma, md_.nbeta));
  if (!st_.prior_us_mu.empty())
    for (size_t c = 0; c < us.size(); ++c)
      ll += rng::dlnorm(us[c], st_.prior_us_mu[c], st_.prior_us_sigma[c], true);
  return ll;
}

void CollapsedChain::refresh_parentage_terms() {
  if (latent_) {
    ll_B_ = ll_US_ = latent_target(s_.beta, s_.us);
    return;
  }
  if (md_.nbeta > 0) ll_B_ = parentage_ll(s_.beta, s_.us, ratio_);
  if (st_.est_us) ll_US_ = unsampled_target(s_.us, ratio_);
}

// Metropolis-Hastings step to proposed rates: a rate outside [0, 1] is
// rejected (its error probabilities are not defined).
int CollapsedChain::try_rates(const std::vector<double>& E1, const std::vector<double>& E2) {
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

// Random-walk update of E1 (first) or E2, reflected at 0.
int CollapsedChain::update_rate(bool first) {
  const std::vector<double>& cur = first ? s_.E1 : s_.E2;
  const std::vector<double>& factor = first ? st_.prop_E1 : st_.prop_E2;
  const std::vector<double> prop =
      values(MATLIB::fabs(draw_mvnorm(column(cur), square(factor, ncn_), ncn_)));
  return first ? try_rates(prop, s_.E2) : try_rates(s_.E1, prop);
}

// Random-walk update of E1 and E2 together, reflected at 0.
int CollapsedChain::update_rates_together() {
  std::vector<double> cur(s_.E1);
  cur.insert(cur.end(), s_.E2.begin(), s_.E2.end());
  const std::vector<double> prop =
      values(MATLIB::fabs(draw_mvnorm(column(cur), square(st_.prop_E, 2 * ncn_), 2 * ncn_)));
  return try_rates(std::vector<double>(prop.begin(), prop.begin() + ncn_),
                   std::vector<double>(prop.begin() + ncn_, prop.end()));
}

int CollapsedChain::update_beta() {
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

// Random-walk update of each unsampled number in turn, reflected at 0.
// One at a time: the numbers of different roles and categories can lie
// on very different scales (a role whose parents are all known has a
// number near 0), and a joint step sized for the narrowest would barely
// move the others. Acceptances are counted per number in accepted[5 + c].
void CollapsedChain::update_us(long long* accepted) {
  for (size_t c = 0; c < s_.us.size(); ++c) {
    // proposed in place, put back when rejected
    const double current = s_.us[c];
    s_.us[c] = std::fabs(rng::norm(current, st_.prop_us[c]));
    const double ll = unsampled_target(s_.us, ratio_);
    if (!mh_accept(ll, ll_US_)) {
      s_.us[c] = current;
      continue;
    }
    ll_US_ = ll;
    accepted[5 + c] += 1;
    // the coefficient target reads the unsampled numbers through the slots
    if (md_.nbeta > 0) ll_B_ = parentage_ll(s_.beta, s_.us, ratio_);
  }
}

}  // namespace collapsed
