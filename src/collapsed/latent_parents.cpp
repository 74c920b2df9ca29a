/*
 * Samples the parents of each offspring in one role (0 dam, 1 sire) among its listed candidates
 * and a pool of latent unsampled parents, where each latent parent is written into the caller's
 * pedigree as nind + its label. Each label keeps a per-slot table built from its members: summed
 * logs, a count of zero terms, plain posterior numbers and the allele vector an offspring would
 * see. block calls fill_vectors first, so that every offspring's per-allele vector V and slot
 * terms f and F reflect the other parent. Next rebuild_tables sums those terms into the labels,
 * and only then does a sweep draw parents one offspring at a time. The free_ list and the
 * occupied_ counts per category follow every label that is emptied or opened.
 */
#include "collapsed/latent_parents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/rng.h"
#include "collapsed/latent_math.h"
#include "collapsed/split_merge.h"

using namespace latent_math;

LatentPedigree::LatentPedigree(const MarkerData& mk, const ParentageData& md,
                               std::vector<int>& dam, std::vector<int>& sire,
                               const LatentGenotypes& given, const GenotypeEvidence& ev)
    : mk_(mk), md_(md), nloci_(mk.nloci) {
  // The caller's vectors are kept by pointer and rewritten in place, so they must outlive the
  // pedigree.
  parent_[0] = &dam;
  parent_[1] = &sire;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    goff_.push_back(ngeno_);
    aoff_.push_back(nalle_);
    // slot_index_ holds K*K entries per locus and maps both orders (a, b) and (b, a) to the same
    // slot.
    kk_off_.push_back(static_cast<int>(slot_index_.size()));
    slot_index_.resize(slot_index_.size() + K * K);
    const double* A = ev.freqs(l);
    for (int g = 0; g < K * (K + 1) / 2; ++g) {
      const int a = ev.first_allele(l, g), b = ev.second_allele(l, g);
      slot_index_[kk_off_[l] + a * K + b] = slot_index_[kk_off_[l] + b * K + a] = g;
      first_.push_back(a);
      second_.push_back(b);
      aoff_of_slot_.push_back(nalle_);
      // A Hardy-Weinberg prior per slot: with frequencies 0.3 and 0.7, the first allele's
      // homozygote gets 0.09 and the heterozygote gets 2*0.3*0.7 = 0.42. A zero prior becomes
      // minus infinity on the log scale.
      const double hw = a == b ? A[a] * A[a] : 2.0 * A[a] * A[b];
      loghw_.push_back(hw > 0 ? std::log(hw) : kNegInf);
      hw_.push_back(hw);
    }
    ngeno_ += K * (K + 1) / 2;
    nalle_ += K;
  }
  const int noff = md_.noff;
  // These are per-offspring rows: V has one entry per allele of every locus, and F and f have one
  // per genotype slot.
  V_.assign(static_cast<size_t>(noff) * nalle_, 1.0);
  F_.assign(static_cast<size_t>(noff) * ngeno_, 0.0);
  f_.assign(static_cast<size_t>(noff) * ngeno_, 0.0);
  for (int r = 0; r < 2; ++r) {
    const int* ids = r == 0 ? md_.damid : md_.sireid;
    const int* n = r == 0 ? md_.ndam : md_.nsire;
    const int* nt = r == 0 ? md_.ntdam : md_.ntsire;
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int* cats = r == 0 ? md_.usdamcat : md_.ussirecat;
    int row = 0;
    for (int i = 0; i < noff; ++i) {
      // An offspring whose candidate list ends in an id of nind or more has an unsampled slot,
      // which is dropped from ncand_. For example, ids {4, 9, nind} give two candidates and a
      // slot.
      const bool slot = nus > 0 && ids[n[i] - 1] >= md_.nind;
      cand_[r].push_back(ids);
      ncand_[r].push_back(n[i] - (slot ? 1 : 0));
      slot_[r].push_back(slot);
      cat_[r].push_back(nus > 0 ? cats[i] : 0);
      design_off_[r].push_back(row);
      // ids walks the concatenated candidate lists, and the design rows advance by nt[i] per
      // offspring.
      row += nt[i];
      ids += n[i];
      if (slot) latent_[r] = true;
    }
    // There is at least one category entry, even when the role has no unsampled categories.
    occupied_[r].assign(std::max(nus, 1), 0);
  }
  // latent parents from the ids in the pedigree: one label per id and
  // category, numbered afresh
  std::vector<std::pair<int, int>> need;  // labels without a given genotype
  for (int r = 0; r < 2; ++r) {
    std::map<int, int> given_row;
    for (size_t k = 0; k < given.ids[r].size(); ++k) given_row[given.ids[r][k]] = static_cast<int>(k);
    // given.g holds nloci slots per given id, in the layout that export_genotypes writes.
    if (given.g[r].size() != given.ids[r].size() * static_cast<size_t>(nloci_))
      throw dr_error("latent genotypes do not match their ids");
    std::map<std::pair<int, int>, int> label;
    for (int i = 0; i < noff; ++i) {
      const int o = md_.offid[i];
      const int p = (*parent_[r])[o];
      if (p < md_.nind) continue;
      if (!slot_[r][i])
        throw dr_error(std::string("offspring ") + std::to_string(i + 1) + " has an unsampled " +
                       (r == 0 ? "dam" : "sire") + " but no unsampled slot");
      const auto key = std::make_pair(p, cat_[r][i]);
      auto it = label.find(key);
      if (it == label.end()) {
        const int k = new_label(r, cat_[r][i]);
        it = label.emplace(key, k).first;
        auto gr = given_row.find(p);
        // A given genotype is copied only into a freshly appended label. Every other new label is
        // queued in need and draws a genotype below.
        if (gr != given_row.end() && label.size() == 1 + static_cast<size_t>(k)) {
          std::copy(given.g[r].begin() + static_cast<long>(gr->second) * nloci_,
                    given.g[r].begin() + static_cast<long>(gr->second + 1) * nloci_,
                    par_[r][k].g.begin());
          given_row.erase(gr);  // a second category of the same id draws its own
        } else {
          need.emplace_back(r, k);
        }
      }
      (*parent_[r])[o] = md_.nind + it->second;
      par_[r][it->second].size += 1;  // counted again by rebuild_tables
    }
    // occupied_ counts, per category, the labels that have members.
    for (auto& p : par_[r])
      if (p.size > 0) occupied_[r][p.cat] += 1;
  }
  // a latent parent without a genotype draws one from its offspring, with
  // the other parents' alleles at population frequencies where latent
  for (int r = 0; r < 2; ++r) {
    bool any = false;
    for (auto& n : need) any = any || n.first == r;
    if (!any) continue;
    // When init is true, other_source treats a latent other parent as population frequencies,
    // because its genotype may still be undrawn. rebuild_tables then sums the members' terms
    // before the draws.
    fill_vectors(r, ev, true);
    rebuild_tables(r);
    for (auto& n : need)
      if (n.first == r) draw_genotypes(r, n.second);
  }
}

// Reuses the label at the back of free_ before appending a new one. The caller updates occupied_,
// as block does for a new label.
int LatentPedigree::new_label(int role, int cat) {
  int k;
  if (!free_[role].empty()) {
    k = free_[role].back();
    free_[role].pop_back();
  } else {
    k = static_cast<int>(par_[role].size());
    par_[role].emplace_back();
    Latent& p = par_[role].back();
    p.logp.assign(ngeno_, 0.0);
    p.zeros.assign(ngeno_, 0);
    p.pred.assign(nalle_, 0.0);
    p.g.assign(nloci_, 0);
  }
  Latent& p = par_[role][k];
  p.cat = cat;
  p.size = 0;
  p.dirty = true;
  p.lin_ok = false;
  std::fill(p.logp.begin(), p.logp.end(), 0.0);
  std::fill(p.zeros.begin(), p.zeros.end(), 0);
  return k;
}

// Where the other parent of offspring i (role q) takes its allele at locus
// l from: an individual's observation pattern (0: population frequencies),
// or after them a latent parent's genotype slot.
int LatentPedigree::other_source(int role, int i, int l, const GenotypeEvidence& ev,
                                 bool init) const {
  const int q = 1 - role;
  const int p = (*parent_[q])[md_.offid[i]];
  // Sources are numbered with patterns first (0..npat-1, 0 meaning untyped or frequencies), then
  // npat + slot for a latent parent whose genotype is fixed.
  if (p < md_.nind) return ev.local_pattern(p, l);
  if (init || !latent_[q]) return 0;
  return ev.patterns_at(l) + par_[q][p - md_.nind].g[l];
}

// The other parent's transmission vector at locus l from its source.
const double* LatentPedigree::source_transmission(int role, int i, int l, int src,
                                                  const GenotypeEvidence& ev) {
  const int npat = ev.patterns_at(l);
  // A latent parent passes each allele of its slot with probability 0.5, so a homozygote puts 1.0
  // on its allele. T_ is shared and is overwritten by the next call.
  if (src >= npat) {
    const int K = mk_.nall[l];
    T_.assign(K, 0.0);
    T_[ev.first_allele(l, src - npat)] += 0.5;
    T_[ev.second_allele(l, src - npat)] += 0.5;
    return T_.data();
  }
  const int p = (*parent_[1 - role])[md_.offid[i]];
  return p < md_.nind ? ev.transmission_of(p, l) : ev.freqs(l);
}

// Offspring i's row at locus l (V: per allele from this parent, then per
// slot its term f and log f) for offspring pattern po and other-parent
// transmission T.
void LatentPedigree::locus_row(const GenotypeEvidence& ev, int l, int po, const double* T,
                               double* out) const {
  const int K = mk_.nall[l], ng = K * (K + 1) / 2;
  const double* w = ev.pattern_lik(l, po);
  const int* idx = &slot_index_[kk_off_[l]];
  // out[a] is the probability of the offspring's samples given allele a from this parent, summed
  // over the other parent's allele b weighted by T[b].
  for (int a = 0; a < K; ++a) {
    double acc = 0.0;
    for (int b = 0; b < K; ++b) acc += T[b] * w[idx[a * K + b]];
    out[a] = acc;
  }
  for (int g = 0; g < ng; ++g) {
    const int s = goff_[l] + g;
    // A parent in slot (a, b) passes a or b with one half each. For example, out = {0.2, 0.6}
    // gives f = 0.4 for slot (0, 1).
    const double f = 0.5 * (out[first_[s]] + out[second_[s]]);
    out[K + g] = f;
    out[K + ng + g] = f > 0.0 ? std::log(f) : kNegInf;
  }
}

// The rows of every offspring pattern and other-parent source at the loci
// where they are few, from evidence ev (when it was built anew).
void LatentPedigree::fill_row_cache(const GenotypeEvidence& ev) {
  // Rows depend only on the evidence, so they are recomputed only after a new build.
  if (rows_.stamp == ev.stamp()) return;
  rows_.stamp = ev.stamp();
  rows_.off.assign(nloci_, -1);
  rows_.v.clear();
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], ng = K * (K + 1) / 2, npat = ev.patterns_at(l);
    const int width = K + 2 * ng, nsrc = npat + ng;
    // Loci whose table would exceed 4096 doubles are skipped and computed per call in fill_row.
    if (static_cast<long long>(npat) * nsrc * width > 4096) continue;
    rows_.off[l] = static_cast<int>(rows_.v.size());
    rows_.v.resize(rows_.v.size() + static_cast<size_t>(npat) * nsrc * width);
    for (int src = 0; src < nsrc; ++src) {
      const double* T = ev.freqs(l);
      if (src >= npat) {
        T_.assign(K, 0.0);
        T_[ev.first_allele(l, src - npat)] += 0.5;
        T_[ev.second_allele(l, src - npat)] += 0.5;
        T = T_.data();
      } else if (src > 0) {
        T = ev.pattern_transmission(l, src);
      }
      // Pattern 0 rows are never written, because fill_row handles untyped loci without reading
      // the cache.
      for (int po = 1; po < npat; ++po)
        locus_row(ev, l, po, T, &rows_.v[rows_.off[l] + (static_cast<size_t>(po) * nsrc + src) * width]);
    }
  }
}

// Per offspring and locus, the probability of the offspring's samples given
// each allele from a parent of `role`, with the other parent's alleles from
// its transmission vector (a latent parent's current genotype).
void LatentPedigree::fill_vectors(int role, const GenotypeEvidence& ev, bool init) {
  for (int i = 0; i < md_.noff; ++i) fill_row(role, i, ev, init);
}

void LatentPedigree::fill_row(int role, int i, const GenotypeEvidence& ev, bool init) {
  fill_row_cache(ev);
  const int o = md_.offid[i];
  double* V = &V_[static_cast<size_t>(i) * nalle_];
  double* F = &F_[static_cast<size_t>(i) * ngeno_];
  double* fp = &f_[static_cast<size_t>(i) * ngeno_];
  std::vector<double>& buf = row_buf_;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], ng = K * (K + 1) / 2, g0 = goff_[l];
    const int po = ev.local_pattern(o, l);
    // At an untyped locus V and f are 1 and F (log f) is 0, so the locus leaves both the option
    // weights and the label tables unchanged.
    if (po == 0) {
      std::fill(V + aoff_[l], V + aoff_[l] + K, 1.0);
      std::fill(fp + g0, fp + g0 + ng, 1.0);
      std::fill(F + g0, F + g0 + ng, 0.0);
      continue;
    }
    const int src = other_source(role, i, l, ev, init);
    const double* row;
    if (rows_.off[l] >= 0) {
      const int npat = ev.patterns_at(l);
      // This uses the same (po * nsrc + src) * width indexing as the cache fill.
      row = &rows_.v[rows_.off[l] + (static_cast<size_t>(po) * (npat + ng) + src) * (K + 2 * ng)];
    } else {
      buf.resize(K + 2 * ng);
      // The row comes from the shared buffer, valid only until the next call.
      locus_row(ev, l, po, source_transmission(role, i, l, src, ev), buf.data());
      row = buf.data();
    }
    // (loops: a call to copy a few numbers costs more than the copy)
    for (int a = 0; a < K; ++a) V[aoff_[l] + a] = row[a];
    for (int g = 0; g < ng; ++g) {
      fp[g0 + g] = row[K + g];
      F[g0 + g] = row[K + ng + g];
    }
  }
}

// Adds (sign +1) or removes (sign -1) offspring i's transmission terms in
// latent parent k's genotype table.
void LatentPedigree::change_member(int role, int k, int i, int sign) {
  Latent& p = par_[role][k];
  const double* F = &F_[static_cast<size_t>(i) * ngeno_];
  for (int s = 0; s < ngeno_; ++s) {
    // A zero term cannot be undone on the log scale, so it is counted in zeros and subtracted back
    // when the member leaves.
    if (F[s] > kNegInf) p.logp[s] += sign * F[s];
    else p.zeros[s] += sign;
  }
  p.size += sign;
  p.dirty = true;
  // The plain table is updated incrementally only while it is current. Otherwise refresh rebuilds
  // it from the logs.
  if (p.lin_ok) plain_member(p, i, sign);
}

// The plain-number table of a latent parent follows a member that joins
// (multiplied in) or leaves (divided out); where a division would lose
// precision (a term below 1e-100, or zero) or a locus sums to zero, the
// table is marked stale and refresh rebuilds it from the logs.
void LatentPedigree::plain_member(Latent& p, int i, int sign) const {
  const double* f = plain_terms(i);
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], g0 = goff_[l], g1 = g0 + K * (K + 1) / 2;
    double sum = 0.0;
    for (int s = g0; s < g1; ++s) {
      // The negated comparison also catches a NaN term.
      if (sign < 0 && !(f[s] >= 1e-100)) {
        p.lin_ok = false;
        return;
      }
      // On an early return some slots are already changed, but lin_ok is false, so plain_from_logs
      // overwrites them before any use.
      sum += p.lin[s] = sign > 0 ? p.lin[s] * f[s] : p.lin[s] / f[s];
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) {
      p.lin_ok = false;
      return;
    }
    const double inv = 1.0 / sum;
    // Each locus is renormalised to sum to 1, which keeps repeated products away from underflow.
    for (int s = g0; s < g1; ++s) p.lin[s] *= inv;
  }
}

void LatentPedigree::add_member(int role, int k, int i) { change_member(role, k, i, +1); }

void LatentPedigree::remove_member(int role, int k, int i) {
  change_member(role, k, i, -1);
  Latent& p = par_[role][k];
  // An emptied label is freed and stops counting toward its category's occupancy.
  if (p.size == 0) {
    occupied_[role][p.cat] -= 1;
    free_[role].push_back(k);
  }
}

// The rows of every latent parent's table from its current members.
void LatentPedigree::rebuild_tables(int role) {
  for (auto& p : par_[role]) {
    std::fill(p.logp.begin(), p.logp.end(), 0.0);
    std::fill(p.zeros.begin(), p.zeros.end(), 0);
    p.size = 0;
    p.dirty = true;
    p.lin_ok = false;
  }
  // This must follow fill_vectors for the role, since the sums read each offspring's current F
  // row.
  for (int i = 0; i < md_.noff; ++i) {
    const int p = (*parent_[role])[md_.offid[i]];
    if (p >= md_.nind) add_member(role, p - md_.nind, i);
  }
  free_[role].clear();
  std::fill(occupied_[role].begin(), occupied_[role].end(), 0);
  // Freed labels are pushed from the highest index down, so new_label, which takes from the back,
  // reuses the lowest free label first.
  for (int k = static_cast<int>(par_[role].size()) - 1; k >= 0; --k) {
    if (par_[role][k].size == 0) free_[role].push_back(k);
    else occupied_[role][par_[role][k].cat] += 1;
  }
}

// Posterior of a latent parent's genotype at every locus given its members
// (Hardy-Weinberg prior), as the transmission vector an offspring joining
// it would see.
void LatentPedigree::refresh(int role, int k) {
  Latent& p = par_[role][k];
  // A label that has not changed since its last refresh keeps its pred.
  if (!p.dirty) return;
  if (!p.lin_ok) plain_from_logs(p);
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const int ng = K * (K + 1) / 2;
    double* pr = &p.pred[aoff_[l]];
    std::fill(pr, pr + K, 0.0);
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      // For example, slot posteriors 0.2, 0.6 and 0.2 over (0,0), (0,1) and (1,1) give pred =
      // {0.5, 0.5}.
      pr[first_[s]] += 0.5 * p.lin[s];
      pr[second_[s]] += 0.5 * p.lin[s];
    }
  }
  p.dirty = false;
}

// The plain-number table of a latent parent from its logs: per locus the
// posterior of its genotype given its members (Hardy-Weinberg prior),
// zero at a locus whose slots the members all rule out.
void LatentPedigree::plain_from_logs(Latent& p) const {
  p.lin.assign(ngeno_, 0.0);
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], g0 = goff_[l], g1 = g0 + K * (K + 1) / 2;
    double mx = kNegInf;
    for (int s = g0; s < g1; ++s)
      if (!p.zeros[s]) mx = std::max(mx, p.logp[s] + loghw_[s]);
    // At a locus the members all rule out, lin stays zero, and so does pred.
    if (!std::isfinite(mx)) continue;
    double Z = 0.0;
    // The maximum is subtracted before exp so that the largest slot weight is exactly 1.
    for (int s = g0; s < g1; ++s)
      if (!p.zeros[s]) Z += p.lin[s] = std::exp(p.logp[s] + loghw_[s] - mx);
    for (int s = g0; s < g1; ++s) p.lin[s] /= Z;
  }
  p.lin_ok = true;
}

void LatentPedigree::draw_genotypes(int role, int k) {
  Latent& p = par_[role][k];
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const int ng = K * (K + 1) / 2;
    lw_.resize(ng);
    bool any = false;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      lw_[g] = p.zeros[s] ? kNegInf : p.logp[s] + loghw_[s];
      any = any || std::isfinite(lw_[g]);
    }
    // The draw falls back to the Hardy-Weinberg prior alone.
    if (!any)  // members the data rule out: a genotype from the population
      for (int g = 0; g < ng; ++g) lw_[g] = loghw_[goff_[l] + g];
    p.g[l] = draw_log(lw_);
  }
}

template <class Get>
double LatentPedigree::option_loglik(int i, Get transmission) const {
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  // Per locus, d is the probability of the offspring's samples with this parent passing alleles by
  // t, and LogProduct sums the logs.
  LogProduct lp;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const double* t = transmission(l);
    const double* v = V + aoff_[l];
    double d = 0.0;
    for (int a = 0; a < K; ++a) d += t[a] * v[a];
    lp.add(d);
  }
  return lp.value();
}

int LatentPedigree::position(int role, int i, int p) const {
  const int* c = cand_[role][i];
  for (int j = 0; j < ncand_[role][i]; ++j)
    if (c[j] == p) return j;
  // A parent outside the candidate list is an error in the input pedigree.
  throw dr_error("the " + std::string(role == 0 ? "dam" : "sire") + " of offspring " +
                 std::to_string(i + 1) + " is not among its candidates");
}

void LatentPedigree::block(int role, const GenotypeEvidence& ev,
                           const std::vector<double>& beta, const std::vector<double>& us,
                           bool sweep, bool collapse_us) {
  // Bumping version_ makes offspring_loglik rebuild its tally before its next use.
  ++version_;
  if (collapse_us && sweep) prepare_us(beta);
  // init is false here, so a latent other parent contributes its current slot.
  fill_vectors(role, ev, false);
  rebuild_tables(role);
  // us lists the dam categories first and then the sire categories.
  const int usoff = role == 0 ? 0 : md_.nusd;
  std::vector<double> cand_lp;
  double un_lp;
  std::vector<int> label_of;  // option -> label (-1 candidate, -2 new)
  if (sweep) {
    for (int i = 0; i < md_.noff; ++i) {
      const int nc = ncand_[role][i];
      const bool slot = slot_[role][i];
      // An offspring with at most one candidate and no slot has no choice to sample.
      if (!slot && nc <= 1) continue;
      const int o = md_.offid[i];
      const int cur = (*parent_[role])[o];
      const int c = cat_[role][i];
      // The offspring leaves its latent parent before scoring, so that label's posterior excludes
      // the offspring's own samples.
      if (cur >= md_.nind) remove_member(role, cur - md_.nind, i);
      const double U = slot ? us[usoff + c] : 0.0;
      if (collapse_us) role_numerators(role, i, beta, cand_lp, un_lp);
      else role_priors(role, i, beta, U, cand_lp, un_lp);
      lw_.clear();
      label_of.clear();
      const int* cl = cand_[role][i];
      for (int j = 0; j < nc; ++j) {
        lw_.push_back(cand_lp[j] +
                      option_loglik(i, [&](int l) { return ev.transmission_of(cl[j], l); }));
        label_of.push_back(-1);
      }
      if (slot) {
        for (int k = 0; k < static_cast<int>(par_[role].size()); ++k) {
          Latent& p = par_[role][k];
          // Only occupied labels of the offspring's own category are options.
          if (p.size == 0 || p.cat != c) continue;
          refresh(role, k);
          lw_.push_back(un_lp + option_loglik(i, [&](int l) { return &p.pred[aoff_[l]]; }));
          label_of.push_back(k);
        }
        const int K = occupied_[role][c];
        // This is the log weight of opening a new label. With fixed us, U = 10 and K = 3 occupied
        // gives log 7, and K >= U removes the option.
        const double log_room = collapse_us ? logM(role, c, K + 1) - logM(role, c, K)
                                : (U - K > 0 ? std::log(U - K) : kNegInf);
        if (std::isfinite(log_room)) {
          lw_.push_back(log_room + un_lp +
                        option_loglik(i, [&](int l) { return ev.freqs(l); }));
          label_of.push_back(-2);
        }
      }
      if (lw_.empty()) throw dr_error("offspring " + std::to_string(i + 1) + " has no possible " +
                                      (role == 0 ? "dam" : "sire"));
      const int pick = draw_log(lw_);
      int np;
      if (label_of[pick] == -1) {
        np = cl[pick];
      } else {
        int k = label_of[pick];
        // An option value of -2 opens a new label, which then counts as occupied.
        if (k == -2) {
          k = new_label(role, c);
          occupied_[role][c] += 1;
        }
        add_member(role, k, i);
        np = md_.nind + k;
      }
      moves += 1;
      // moves and changed count the draws and the parent changes they produce.
      if (np != cur) changed += 1;
      (*parent_[role])[o] = np;
    }
  }
  if (sweep) {
    int n_latent = 0;
    for (int i = 0; i < md_.noff; ++i) n_latent += (*parent_[role])[md_.offid[i]] >= md_.nind;
    // The number of attempts is n_latent / 5 clamped to [10, 200], so 600 offspring with latent
    // parents give 120.
    const int attempts = std::min(200, std::max(10, n_latent / 5));
    auto room = [&](int c, int K) {
      if (collapse_us) return logM(role, c, K + 1) - logM(role, c, K);
      const double U = us[usoff + c];
      return U - K > 0 ? std::log(U - K) : kNegInf;
    };
    for (int a = 0; a < attempts; ++a) split_merge(role, room);
    // Family moves run only when the other role has latent parents too.
    if (latent_[1 - role]) family_moves(role, ev, attempts, room);
  }
  // Genotypes are redrawn only for occupied labels.
  for (int k = 0; k < static_cast<int>(par_[role].size()); ++k)
    if (par_[role][k].size > 0) draw_genotypes(role, k);
}

void LatentPedigree::count_pairs(std::unordered_map<long long, std::array<int, 3>>& counts) const {
  const long long noff = md_.noff;
  std::vector<char> flip;
  orientation(flip);
  // Offspring are sorted by parent id, so each run of equal ids forms a sibship, and i < j holds
  // within a pair.
  std::vector<std::pair<int, int>> by;
  for (int r = 0; r < 2; ++r) {
    by.clear();
    for (int i = 0; i < md_.noff; ++i) by.emplace_back((*parent_[r])[md_.offid[i]], i);
    std::sort(by.begin(), by.end());
    size_t a = 0;
    while (a < by.size()) {
      size_t b = a + 1;
      while (b < by.size() && by[b].first == by[a].first) ++b;
      for (size_t x = a; x < b; ++x)
        for (size_t y = x + 1; y < b; ++y) {
          const int i = by[x].second, j = by[y].second;
          auto& c = counts[i * noff + j];
          // The role slot is swapped for offspring that orientation flags. c[2] counts pairs that
          // share both parents and is checked only on the dam pass.
          c[flip[i] ? 1 - r : r] += 1;
          if (r == 0 && (*parent_[1])[md_.offid[i]] == (*parent_[1])[md_.offid[j]]) c[2] += 1;
        }
      a = b;
    }
  }
}

void LatentPedigree::export_genotypes(LatentGenotypes& out) const {
  for (int r = 0; r < 2; ++r) {
    out.ids[r].clear();
    out.g[r].clear();
    for (int k = 0; k < static_cast<int>(par_[r].size()); ++k) {
      // Empty labels are skipped, so only occupied latent parents are written, as id nind + k with
      // nloci slots each.
      if (par_[r][k].size == 0) continue;
      out.ids[r].push_back(md_.nind + k);
      out.g[r].insert(out.g[r].end(), par_[r][k].g.begin(), par_[r][k].g.end());
    }
  }
}

