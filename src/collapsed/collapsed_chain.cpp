/*
 * Runs one chunk of the collapsed chain. The constructor builds genotype evidence at the current
 * rates and at the reference rates, the candidate and covariate blocks, and each offspring's pair
 * position. set_reference_pairs must run before iterate, because pedigree_step needs either a
 * PairDraw or the covariate weight matrices. Each iterate does a pedigree step (latent or
 * reference-proposal), then the rate, coefficient and unsampled-number updates, adding to a shared
 * counter array. run_collapsed_chunk drives the loop and stores every thin-th state.
 * fill_reference_pairs produces the weights the chunk expects, and collapsed_loglik recomputes the
 * composite likelihood from scratch.
 */
#include "collapsed/collapsed_chain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "base/errors.h"
#include "base/interrupt.h"
#include "base/metropolis.h"
#include "base/rng.h"
#include "collapsed/chain_steps.h"
#include "collapsed/relative_parents.h"
#include "model/pedigree_sampler.h"

namespace collapsed {

// cur_ holds the evidence at the current rates and ref_ at the reference rates. work_ starts as a
// copy of cur_. Marginals are counted on all three before build fills them, and pos_ is filled
// before the latent setup and again after it.
CollapsedChain::CollapsedChain(const MarkerData& markers, const ParentageData& model,
                               const ChainSettings& settings, ChainState& state)
    : mk_(markers),
      md_(model),
      st_(settings),
      s_(state),
      ncn_(error_count(markers, settings.ncat, settings.per_locus)),
      tables_(markers, settings.ncat, settings.per_locus),
      cur_(new GenotypeEvidence(markers)),
      work_(new GenotypeEvidence(*cur_)),
      ref_(new GenotypeEvidence(*cur_)),
      X_G_(model.noff),
      XB_(6, std::vector<Matrix<double>>(model.noff)),
      Dams_(model.noff),
      Sires_(model.noff),
      Dams_vec_(model.noff),
      Sires_vec_(model.noff) {
  // Flags passed to the parentage model. The dam flag is set when npar[0] exceeds 1, or when
  // npar[4] is positive and unsampled dams exist. The sire flag reads npar[2] and nuss the same
  // way.
  DSuu_[0] = (md_.npar[0] > 1 || (md_.npar[4] > 0 && md_.nusd > 0)) ? 1 : 0;
  DSuu_[1] = (md_.npar[2] > 1 || (md_.npar[4] > 0 && md_.nuss > 0)) ? 1 : 0;
  // Only the individuals flagged here, the non-offspring, enter the marginal counts.
  const std::vector<char> counted = not_offspring(markers, model);
  for (GenotypeEvidence* ev : {cur_.get(), work_.get(), ref_.get()}) ev->count_marginals(counted);
  read_candidate_lists(md_.noff, const_cast<int*>(md_.ndam), const_cast<int*>(md_.damid),
                       const_cast<int*>(md_.nsire), const_cast<int*>(md_.sireid), Dams_.data(),
                       Sires_.data(), Dams_vec_.data(), Sires_vec_.data());
  pos_.resize(md_.noff);
  drawn_.assign(md_.noff, -1);
  // pos_[i] indexes the offspring's dam-major pair list: dam index times nsire[i] plus sire index.
  for (int i = 0; i < md_.noff; ++i)
    pos_[i] = position_of(i, s_.dam[md_.offid[i]], s_.sire[md_.offid[i]]);
  if (md_.nbeta > 0)
    read_covariate_blocks(md_.noff, const_cast<int*>(md_.ntdam), const_cast<int*>(md_.ntsire),
                          const_cast<int*>(md_.npar), const_cast<double*>(md_.X[0]),
                          const_cast<double*>(md_.X[1]), const_cast<double*>(md_.X[2]),
                          const_cast<double*>(md_.X[3]), const_cast<double*>(md_.X[4]),
                          const_cast<double*>(md_.X[5]), XB_[0].data(), XB_[1].data(),
                          XB_[2].data(), XB_[3].data(), XB_[4].data(), XB_[5].data());
  // beta_mapped_ has one row per parameter over all six blocks, filled by map_beta from s_.beta.
  int tot = 0;
  for (int b = 0; b < 6; ++b) tot += md_.npar[b];
  beta_mapped_ = Matrix<double>(tot, 1);
  // At least one row, so a model with no offspring still gets valid ratio vectors.
  for (int r = 0; r < 2; ++r) ratio_[r] = MATLIB::ones<double>(std::max(md_.noff, 1), 1);
  // Merge variable m reads its 2 x noff sizes from mergeN at offset 2 * m * noff.
  for (int m = 0; m < md_.nmerge; ++m)
    mergeN_.emplace_back(2, md_.noff, md_.mergeN + 2LL * m * md_.noff);
  cur_->build(tables_.fill(s_.E1, s_.E2));
  ref_->build(tables_.fill(s_.E_ref1, s_.E_ref2));
  // Offspring terms are set up from the reference evidence at the starting pedigree.
  terms_.reset(new OffspringTerms(*ref_, md_.offid, md_.noff, s_.dam.data(), s_.sire.data()));
  if (st_.latent) {
    latent_.reset(new LatentPedigree(mk_, md_, s_.dam, s_.sire, s_.latent, *cur_));
    // a start with more latent parents than unsampled ones: raise the
    // numbers when they are estimated, else the start is outside the model
    latent_->set_us_prior(st_.prior_us_mu, st_.prior_us_sigma);
    // With estimated numbers, fit_us raises them to fit the start. Otherwise a non-finite prior at
    // zero coefficients means the start is impossible, and the constructor throws.
    if (st_.est_us)
      latent_->fit_us(s_.us);
    else if (!std::isfinite(latent_->prior(std::vector<double>(beta_mapped_.size(), 0.0), s_.us)))
      throw dr_error("the starting pedigree has more latent parents than unsampled parents (us)");
    // Positions are recomputed so pos_ matches the pedigree left in s_ after the latent setup.
    for (int i = 0; i < md_.noff; ++i)
      pos_[i] = position_of(i, s_.dam[md_.offid[i]], s_.sire[md_.offid[i]]);
  }
  // Exact equality of the rate vectors lets pedigree_step skip the Metropolis-Hastings correction.
  same_as_ref_ = s_.E1 == s_.E_ref1 && s_.E2 == s_.E_ref2;
  ll_E_ = composite(*cur_) + error_prior(s_.E1, s_.E2);
  refresh_parentage_terms();
}

// Without covariates every pair is drawn by one uniform from cumulative
// reference weights; with covariates the weights are formed anew by the
// pedigree sampler at every iteration.
void CollapsedChain::set_reference_pairs(const std::vector<const double*>& pairs) {
  // Without covariates, a slot flag marks offspring whose last candidate id is at least nind,
  // provided unsampled parents of that role exist. The pointers advance by the block size first,
  // so dl[-1] is the last entry of block i.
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
    // Each covariate weight matrix has ndam[i] * nsire[i] rows and one column over the reference
    // weights of offspring i.
    const int n = md_.ndam[i] * md_.nsire[i];
    X_G_[i] = Matrix<double>(n, 1, const_cast<double*>(pairs[i]));
  }
}

void CollapsedChain::iterate(long long* accepted) {
  if (latent_)
    latent_step(accepted);
  else if (st_.est_pedigree)
    pedigree_step(accepted);
  // The rate and unsampled-number updates repeat rate_updates times per iteration. The pedigree
  // step and the coefficient update run once.
  for (int r = 0; r < st_.rate_updates; ++r) {
    if (st_.est_E1 && st_.est_E2 && !st_.prop_E.empty()) {
      // One joint proposal adds its acceptance to both the E1 and the E2 counter.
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
    for (int r = 0; r < st_.rate_updates; ++r) update_us(accepted);
}

// (a latent parent counts as the unsampled slot)
long long CollapsedChain::position_of(int i, int dam, int sire) const {
  // Any id at or above nind, such as a latent parent, is clamped to nind, the unsampled slot. With
  // nsire[i] = 4, dam index 2 and sire index 1, the position is 2 * 4 + 1 = 9.
  dam = std::min(dam, md_.nind);
  sire = std::min(sire, md_.nind);
  return static_cast<long long>(Dams_[i].at(dam)) * md_.nsire[i] + Sires_[i].at(sire);
}

// The fixed part of the parentage model over the chain's arrays.
pedigree_model::ParentageModel CollapsedChain::parentage_model() {
  return pedigree_model::make_parentage_model(
      md_, {Dams_vec_.data(), Sires_vec_.data(), Dams_.data(), Sires_.data()},
      {XB_[0].data(), XB_[1].data(), XB_[2].data(), XB_[3].data(), XB_[4].data(), XB_[5].data()},
      mergeN_.data(), DSuu_);
}

// Latent-parent model: the dam block, the sire block (latent_parents.h),
// then the composite likelihood and the prior at the new pedigree.
void CollapsedChain::latent_step(long long* accepted) {
  map_beta(s_.beta);
  const std::vector<double> b(beta_mapped_.data(), beta_mapped_.data() + beta_mapped_.size());
  // The latent model keeps running totals, so this step's moves and changes are counted as
  // differences from these snapshots.
  const long long m0 = latent_->moves, c0 = latent_->changed;
  for (int role = 0; role < 2; ++role)
    latent_->block(role, *cur_, b, s_.us, st_.est_pedigree, st_.est_us);
  // Roles are swapped only when the pedigree is estimated.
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
  // The latent target covers both the coefficient and the unsampled-number terms, so both cached
  // values take it.
  ll_B_ = ll_US_ = latent_target(s_.beta, s_.us);
}

// Gibbs proposal at the reference rates for every offspring, then the
// correction to the current rates offspring by offspring.
void CollapsedChain::pedigree_step(long long* accepted) {
  const int noff = md_.noff;
  // The previous pairs are saved before the draw overwrites s_.dam and s_.sire, so a rejected
  // proposal can be restored.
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
    // An unchanged pair counts as neither proposed nor accepted.
    if (d1 == old_dam_[i] && s1 == old_sire_[i]) continue;
    accepted[0] += 1;
    const int d0 = old_dam_[i], s0 = old_sire_[i];
    const double change = cur_->pair_loglik(o, d1, s1) - cur_->pair_loglik(o, d0, s0);
    if (!same_as_ref_) {
      // The proposal weights are the reference pair likelihoods, so the log ratio is the
      // current-rate change minus the reference-rate change. With equal rates this is zero and
      // every move stands.
      const double log_r = change - (ref_->pair_loglik(o, d1, s1) - ref_->pair_loglik(o, d0, s0));
      if (!mh_accept(log_r, 0.0)) {
        s_.dam[o] = d0;
        s_.sire[o] = s0;
        continue;
      }
    }
    accepted[1] += 1;
    // the covariate sampler does not report the pair it drew
    pos_[i] = draw_ ? drawn_[i] : position_of(i, d1, s1);
    // The offspring terms and ll_E_ follow only accepted pairs. Rejected ones were restored above.
    terms_->move(i, d1, s1);
    ll_E_ += change;  // the composite likelihood follows the accepted pair
  }
  refresh_parentage_terms();
}

void CollapsedChain::draw_pairs() {
  for (int i = 0; i < md_.noff; ++i) {
    // The us vector holds the dam categories first and then the sire categories from offset nusd.
    // A role with no unsampled parents uses 1.0.
    const double Ud = md_.nusd > 0 ? s_.us[md_.usdamcat[i]] : 1.0;
    const double Us = md_.nuss > 0 ? s_.us[md_.nusd + md_.ussirecat[i]] : 1.0;
    // A negative index means every pair had zero weight. The error message numbers offspring from
    // 1.
    const long long k = draw_->draw(i, Ud, Us, rng::unif());
    if (k < 0)
      throw dr_error("no candidate pair is compatible with the data of offspring " +
                     std::to_string(i + 1));
    const int o = md_.offid[i];
    drawn_[i] = k;
    // k decodes as dam index k / nsire[i] and sire index k % nsire[i]. With nsire = 4 and k = 9,
    // that is dam 2 and sire 1.
    s_.dam[o] = Dams_vec_[i][static_cast<int>(k / md_.nsire[i])];
    s_.sire[o] = Sires_vec_[i][static_cast<int>(k % md_.nsire[i])];
  }
}

}  // namespace collapsed

using collapsed::ErrorTables;
using collapsed::not_offspring;

namespace {

// Writes stored row k of every non-null output. Pair counts go at the offspring's block start plus
// its current position. Pedigrees take 2 * noff values per row, dams then sires.
void store(const collapsed::CollapsedChain& chain, const ParentageData& md, const ChainState& s,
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
  collapsed::CollapsedChain chain(markers, model, settings, state);
  chain.set_reference_pairs(reference_pairs);
  // pair_start holds the prefix sums of ndam * nsire. Block sizes 6 and 4 give starts 0 and 6.
  std::vector<long long> pair_start(model.noff);
  long long pos = 0;
  for (int i = 0; i < model.noff; ++i) {
    pair_start[i] = pos;
    pos += static_cast<long long>(model.ndam[i]) * model.nsire[i];
  }
  std::vector<long long> accepted(accepted_count(model), 0);
  using clock = std::chrono::steady_clock;
  auto last_check = clock::now();
  long long k = 0;
  for (int itt = 0; itt < out.nitt; ++itt) {
    const auto now = clock::now();
    // The steady clock limits interrupt polling to once per 200 ms, whatever the iteration speed.
    if (now - last_check >= std::chrono::milliseconds(200)) {
      last_check = now;
      if (interrupt_pending()) throw dr_error("the MCMC run was interrupted");
    }
    chain.iterate(accepted.data());
    // k advances only on stores, so nitt / thin rows are written.
    if ((itt + 1) % out.thin == 0) store(chain, model, state, pair_start, k++, out);
  }
  // The counters are kept as long long during the run and narrowed to int only here.
  for (size_t j = 0; j < accepted.size(); ++j) out.accepted[j] = static_cast<int>(accepted[j]);
  // The latent genotypes are written back so the next chunk resumes from them.
  if (chain.latent()) chain.latent()->export_genotypes(state.latent);
}

void fill_reference_pairs(const MarkerData& markers, const ParentageData& model, int ncat,
                          bool per_locus, const std::vector<double>& E1,
                          const std::vector<double>& E2, const std::vector<double*>& out) {
  ErrorTables tables(markers, ncat, per_locus);
  GenotypeEvidence ev(markers);
  ev.build(tables.fill(E1, E2));
  std::unique_ptr<const RelativeParents> relatives;
  // A zero relative_share skips relative weighting entirely.
  if (model.relative_share > 0.0)
    relatives.reset(new RelativeParents(markers, tables.fill(E1, E2), model.relative_share));
  const int* dams = model.damid;
  const int* sires = model.sireid;
  // dams and sires walk the flat candidate lists one offspring block at a time.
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
  // The marginals cover non-offspring only, and the offspring terms are added at the state's
  // pedigree. No prior enters the result.
  ev.count_marginals(not_offspring(markers, model));
  ev.build(tables.fill(state.E1, state.E2));
  const OffspringTerms terms(ev, model.offid, model.noff, state.dam.data(), state.sire.data());
  return ev.marginal_loglik() + terms.loglik(ev);
}
