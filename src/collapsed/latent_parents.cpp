#include "collapsed/latent_parents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/rng.h"

namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// log(sum(exp(x))) over the values of x (minus infinity when all are).
double log_sum_exp(const double* x, int n) {
  double mx = kNegInf;
  for (int k = 0; k < n; ++k) mx = std::max(mx, x[k]);
  if (!std::isfinite(mx)) return mx;
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += std::exp(x[k] - mx);
  return mx + std::log(s);
}

// Draws an index with probability proportional to exp(lw); when every
// weight is zero (a state the data rule out), uniformly.
int draw_log(const std::vector<double>& lw) {
  const int n = static_cast<int>(lw.size());
  double mx = kNegInf;
  for (double x : lw) mx = std::max(mx, x);
  const double u = rng::unif();
  if (!std::isfinite(mx)) return std::min(n - 1, static_cast<int>(u * n));
  double s = 0.0;
  for (double x : lw) s += std::exp(x - mx);
  double acc = 0.0;
  const double target = u * s;
  for (int k = 0; k < n; ++k) {
    acc += std::exp(lw[k] - mx);
    if (target < acc) return k;
  }
  return n - 1;
}

}  // namespace

LatentPedigree::LatentPedigree(const MarkerData& mk, const ParentageData& md,
                               std::vector<int>& dam, std::vector<int>& sire,
                               const LatentGenotypes& given, const GenotypeEvidence& ev)
    : mk_(mk), md_(md), nloci_(mk.nloci) {
  parent_[0] = &dam;
  parent_[1] = &sire;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    goff_.push_back(ngeno_);
    aoff_.push_back(nalle_);
    kk_off_.push_back(static_cast<int>(slot_index_.size()));
    slot_index_.resize(slot_index_.size() + K * K);
    const double* A = ev.freqs(l);
    for (int g = 0; g < K * (K + 1) / 2; ++g) {
      const int a = ev.first_allele(l, g), b = ev.second_allele(l, g);
      slot_index_[kk_off_[l] + a * K + b] = slot_index_[kk_off_[l] + b * K + a] = g;
      first_.push_back(a);
      second_.push_back(b);
      const double hw = a == b ? A[a] * A[a] : 2.0 * A[a] * A[b];
      loghw_.push_back(hw > 0 ? std::log(hw) : kNegInf);
    }
    ngeno_ += K * (K + 1) / 2;
    nalle_ += K;
  }
  const int noff = md_.noff;
  V_.assign(static_cast<size_t>(noff) * nalle_, 1.0);
  for (int r = 0; r < 2; ++r) {
    const int* ids = r == 0 ? md_.damid : md_.sireid;
    const int* n = r == 0 ? md_.ndam : md_.nsire;
    const int* nt = r == 0 ? md_.ntdam : md_.ntsire;
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int* cats = r == 0 ? md_.usdamcat : md_.ussirecat;
    int row = 0;
    for (int i = 0; i < noff; ++i) {
      const bool slot = nus > 0 && ids[n[i] - 1] >= md_.nind;
      cand_[r].push_back(ids);
      ncand_[r].push_back(n[i] - (slot ? 1 : 0));
      slot_[r].push_back(slot);
      cat_[r].push_back(nus > 0 ? cats[i] : 0);
      design_off_[r].push_back(row);
      row += nt[i];
      ids += n[i];
      if (slot) latent_[r] = true;
    }
    occupied_[r].assign(std::max(nus, 1), 0);
  }
  // latent parents from the ids in the pedigree: one label per id and
  // category, numbered afresh
  std::vector<std::pair<int, int>> need;  // labels without a given genotype
  for (int r = 0; r < 2; ++r) {
    std::map<int, int> given_row;
    for (size_t k = 0; k < given.ids[r].size(); ++k) given_row[given.ids[r][k]] = static_cast<int>(k);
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
    for (auto& p : par_[r])
      if (p.size > 0) occupied_[r][p.cat] += 1;
  }
  // a latent parent without a genotype draws one from its offspring, with
  // the other parents' alleles at population frequencies where latent
  for (int r = 0; r < 2; ++r) {
    bool any = false;
    for (auto& n : need) any = any || n.first == r;
    if (!any) continue;
    fill_vectors(r, ev, true);
    rebuild_tables(r);
    for (auto& n : need)
      if (n.first == r) draw_genotypes(r, n.second);
  }
}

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
  std::fill(p.logp.begin(), p.logp.end(), 0.0);
  std::fill(p.zeros.begin(), p.zeros.end(), 0);
  return k;
}

bool LatentPedigree::fit_us(std::vector<double>& us) const {
  bool moved = false;
  for (int r = 0; r < 2; ++r) {
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int off = r == 0 ? 0 : md_.nusd;
    for (int c = 0; c < nus; ++c) {
      // whole numbers, at least the occupied latent parents and 1
      const double u = std::max({std::ceil(us[off + c] - 1e-9),
                                 static_cast<double>(occupied_[r][c]), 1.0});
      if (u != us[off + c]) {
        us[off + c] = u;
        moved = true;
      }
    }
  }
  return moved;
}

const double* LatentPedigree::other_transmission(int role, int i, int l,
                                                 const GenotypeEvidence& ev, bool init) {
  const int q = 1 - role;
  const int p = (*parent_[q])[md_.offid[i]];
  if (p < md_.nind) return ev.transmission_of(p, l);
  if (init || !latent_[q]) return ev.freqs(l);
  const int K = mk_.nall[l];
  T_.assign(K, 0.0);
  const int g = par_[q][p - md_.nind].g[l];
  T_[ev.first_allele(l, g)] += 0.5;
  T_[ev.second_allele(l, g)] += 0.5;
  return T_.data();
}

// Per offspring and locus, the probability of the offspring's samples given
// each allele from a parent of `role`, with the other parent's alleles from
// its transmission vector (a latent parent's current genotype).
void LatentPedigree::fill_vectors(int role, const GenotypeEvidence& ev, bool init) {
  for (int i = 0; i < md_.noff; ++i) {
    const int o = md_.offid[i];
    double* V = &V_[static_cast<size_t>(i) * nalle_];
    for (int l = 0; l < nloci_; ++l) {
      const int K = mk_.nall[l];
      double* v = V + aoff_[l];
      if (!ev.typed(o, l)) {
        std::fill(v, v + K, 1.0);
        continue;
      }
      const double* T = other_transmission(role, i, l, ev, init);
      const double* w = ev.genotype_lik(o, l);
      const int* idx = &slot_index_[kk_off_[l]];
      for (int a = 0; a < K; ++a) {
        double acc = 0.0;
        for (int b = 0; b < K; ++b) acc += T[b] * w[idx[a * K + b]];
        v[a] = acc;
      }
    }
  }
}

void LatentPedigree::add_member(int role, int k, int i) {
  Latent& p = par_[role][k];
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  for (int l = 0; l < nloci_; ++l) {
    const double* v = V + aoff_[l];
    const int K = mk_.nall[l];
    for (int g = 0; g < K * (K + 1) / 2; ++g) {
      const int s = goff_[l] + g;
      const double f = 0.5 * (v[first_[s]] + v[second_[s]]);
      if (f > 0.0) p.logp[s] += std::log(f);
      else p.zeros[s] += 1;
    }
  }
  p.size += 1;
  p.dirty = true;
}

void LatentPedigree::remove_member(int role, int k, int i) {
  Latent& p = par_[role][k];
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  for (int l = 0; l < nloci_; ++l) {
    const double* v = V + aoff_[l];
    const int K = mk_.nall[l];
    for (int g = 0; g < K * (K + 1) / 2; ++g) {
      const int s = goff_[l] + g;
      const double f = 0.5 * (v[first_[s]] + v[second_[s]]);
      if (f > 0.0) p.logp[s] -= std::log(f);
      else p.zeros[s] -= 1;
    }
  }
  p.size -= 1;
  p.dirty = true;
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
  }
  for (int i = 0; i < md_.noff; ++i) {
    const int p = (*parent_[role])[md_.offid[i]];
    if (p >= md_.nind) add_member(role, p - md_.nind, i);
  }
  free_[role].clear();
  std::fill(occupied_[role].begin(), occupied_[role].end(), 0);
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
  if (!p.dirty) return;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const int ng = K * (K + 1) / 2;
    double* pr = &p.pred[aoff_[l]];
    std::fill(pr, pr + K, 0.0);
    double mx = kNegInf;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      if (!p.zeros[s]) mx = std::max(mx, p.logp[s] + loghw_[s]);
    }
    if (!std::isfinite(mx)) continue;
    double Z = 0.0;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      if (p.zeros[s]) continue;
      const double w = std::exp(p.logp[s] + loghw_[s] - mx);
      Z += w;
      pr[first_[s]] += 0.5 * w;
      pr[second_[s]] += 0.5 * w;
    }
    for (int a = 0; a < K; ++a) pr[a] /= Z;
  }
  p.dirty = false;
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
    if (!any)  // members the data rule out: a genotype from the population
      for (int g = 0; g < ng; ++g) lw_[g] = loghw_[goff_[l] + g];
    p.g[l] = draw_log(lw_);
  }
}

template <class Get>
double LatentPedigree::option_loglik(int i, Get transmission) const {
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  double ll = 0.0, prod = 1.0;
  int n = 0;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const double* t = transmission(l);
    const double* v = V + aoff_[l];
    double d = 0.0;
    for (int a = 0; a < K; ++a) d += t[a] * v[a];
    prod *= d;
    if (++n == 8) {
      ll += std::log(prod);
      prod = 1.0;
      n = 0;
    }
  }
  return ll + std::log(prod);
}

// Log prior of each genotyped candidate of offspring i in `role` and of one
// unsampled individual, at coefficients beta (model positions) and U
// unsampled parents of its category (see the header).
void LatentPedigree::role_priors(int role, int i, const std::vector<double>& beta, double U,
                                 std::vector<double>& cand_lp, double& unsampled_lp) const {
  const int nc = ncand_[role][i];
  const bool slot = slot_[role][i];
  const int nt = role == 0 ? md_.ntdam[i] : md_.ntsire[i];
  const int N = slot ? nt - 1 : nt;
  const int nus_cols = md_.npar[role == 0 ? 0 : 2], ns_cols = md_.npar[role == 0 ? 1 : 3];
  cand_lp.resize(nc);
  unsampled_lp = kNegInf;
  if (nus_cols + ns_cols == 0) {
    const double lp = -std::log(N + (slot ? U : 0.0));
    std::fill(cand_lp.begin(), cand_lp.end(), lp);
    if (slot) unsampled_lp = lp;
    return;
  }
  const int coef0 = role == 0 ? 0 : md_.npar[0] + md_.npar[1];
  const double* Xus = md_.X[role == 0 ? 0 : 1];
  const double* Xs = md_.X[role == 0 ? 3 : 4];
  const int row0 = design_off_[role][i];
  std::vector<double> pred(nt);
  for (int r = 0; r < nt; ++r) {
    double acc = 0.0;
    for (int b = 0; b < nus_cols; ++b)
      acc += Xus[static_cast<size_t>(row0 + r) * nus_cols + b] * beta[coef0 + b];
    for (int b = 0; b < ns_cols; ++b)
      acc += Xs[static_cast<size_t>(row0 + r) * ns_cols + b] * beta[coef0 + nus_cols + b];
    pred[r] = acc;
  }
  const int srow = slot ? nc : -1;  // the slot's design row
  std::vector<double> others;
  for (int r = 0; r < nt; ++r)
    if (r != srow) others.push_back(pred[r]);
  if (nus_cols > 0 && slot) {
    // the slot's covariate is unknown: an unsampled individual has 1/(N+U),
    // the candidates share N/(N+U) by their weights
    const double Sw = log_sum_exp(others.data(), static_cast<int>(others.size()));
    const double share = N > 0 ? std::log(static_cast<double>(N)) - std::log(N + U) : kNegInf;
    for (int j = 0; j < nc; ++j) cand_lp[j] = share + pred[j] - Sw;
    unsampled_lp = -std::log(N + U);
    return;
  }
  if (slot) others.push_back(pred[srow] + (U > 0 ? std::log(U) : kNegInf));
  const double den = log_sum_exp(others.data(), static_cast<int>(others.size()));
  for (int j = 0; j < nc; ++j) cand_lp[j] = pred[j] - den;
  if (slot) unsampled_lp = pred[srow] - den;
}

int LatentPedigree::position(int role, int i, int p) const {
  const int* c = cand_[role][i];
  for (int j = 0; j < ncand_[role][i]; ++j)
    if (c[j] == p) return j;
  throw dr_error("the " + std::string(role == 0 ? "dam" : "sire") + " of offspring " +
                 std::to_string(i + 1) + " is not among its candidates");
}

// ---- split-merge moves ------------------------------------------------------
//
// Single-offspring moves take a sibship apart or together one offspring at a
// time, through states the prior disfavours; these moves split one latent
// parent's offspring in two or merge two latent parents' in one step
// (Dahl's sequentially allocated merge-split: two offspring i, j drawn at
// random; in one latent parent, its other offspring are allocated in random
// order to i's or j's side with probabilities from the sides' predictive
// likelihoods; in two, the merge's reverse allocation gives the proposal
// probability). Metropolis-Hastings with the collapsed likelihood of the
// role's latent parents given the other role's genotypes, so the block's
// target is unchanged.

// log of [marginal likelihood of the table with offspring i] / [without]
double LatentPedigree::predictive(const std::vector<double>& logp, const std::vector<int>& zeros,
                                  int i) const {
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  double total = 0.0;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const int ng = K * (K + 1) / 2;
    const double* v = V + aoff_[l];
    double mx0 = kNegInf, mx1 = kNegInf;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      if (zeros[s]) continue;
      const double w = logp[s] + loghw_[s];
      const double f = 0.5 * (v[first_[s]] + v[second_[s]]);
      mx0 = std::max(mx0, w);
      if (f > 0) mx1 = std::max(mx1, w + std::log(f));
    }
    if (!std::isfinite(mx1) || !std::isfinite(mx0)) return kNegInf;
    double a0 = 0.0, a1 = 0.0;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      if (zeros[s]) continue;
      const double w = logp[s] + loghw_[s];
      const double f = 0.5 * (v[first_[s]] + v[second_[s]]);
      a0 += std::exp(w - mx0);
      if (f > 0) a1 += std::exp(w + std::log(f) - mx1);
    }
    total += mx1 + std::log(a1) - mx0 - std::log(a0);
  }
  return total;
}

void LatentPedigree::table_add(std::vector<double>& logp, std::vector<int>& zeros, int i) const {
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const double* v = V + aoff_[l];
    for (int g = 0; g < K * (K + 1) / 2; ++g) {
      const int s = goff_[l] + g;
      const double f = 0.5 * (v[first_[s]] + v[second_[s]]);
      if (f > 0.0) logp[s] += std::log(f);
      else zeros[s] += 1;
    }
  }
}

double LatentPedigree::table_marginal(const std::vector<double>& logp,
                                      const std::vector<int>& zeros) const {
  double total = 0.0;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const int ng = K * (K + 1) / 2;
    double mx = kNegInf;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      if (!zeros[s]) mx = std::max(mx, logp[s] + loghw_[s]);
    }
    if (!std::isfinite(mx)) return kNegInf;
    double acc = 0.0;
    for (int g = 0; g < ng; ++g) {
      const int s = goff_[l] + g;
      if (!zeros[s]) acc += std::exp(logp[s] + loghw_[s] - mx);
    }
    total += mx + std::log(acc);
  }
  return total;
}

// One split-merge attempt in `role`; log_room(K) is the log prior ratio of
// K + 1 latent parents over K (category c).
template <class Room>
void LatentPedigree::split_merge(int role, Room log_room) {
  const int nind = md_.nind;
  std::vector<int>& par = *parent_[role];
  // offspring with a latent parent
  std::vector<int> latent_off;
  for (int i = 0; i < md_.noff; ++i)
    if (par[md_.offid[i]] >= nind) latent_off.push_back(i);
  if (latent_off.size() < 2) return;
  split_merge_tried += 1;
  const int i = latent_off[std::min(latent_off.size() - 1,
                                    static_cast<size_t>(rng::unif() * latent_off.size()))];
  const int c = cat_[role][i];
  std::vector<int> same;
  for (int k : latent_off)
    if (k != i && cat_[role][k] == c) same.push_back(k);
  if (same.empty()) return;
  const int j = same[std::min(same.size() - 1, static_cast<size_t>(rng::unif() * same.size()))];
  const int ki = par[md_.offid[i]] - nind, kj = par[md_.offid[j]] - nind;
  // the others of the one or two latent parents, in random order
  std::vector<int> others;
  for (int k : latent_off) {
    const int lab = par[md_.offid[k]] - nind;
    if (k != i && k != j && (lab == ki || lab == kj)) others.push_back(k);
  }
  for (size_t a = others.size(); a > 1; --a) {
    const size_t b = std::min(a - 1, static_cast<size_t>(rng::unif() * a));
    std::swap(others[a - 1], others[b]);
  }
  std::vector<double> lp1(ngeno_, 0.0), lp2(ngeno_, 0.0);
  std::vector<int> z1(ngeno_, 0), z2(ngeno_, 0);
  table_add(lp1, z1, i);
  table_add(lp2, z2, j);
  const bool split = ki == kj;
  double logq = 0.0;
  std::vector<char> to_second(others.size(), 0);
  for (size_t a = 0; a < others.size(); ++a) {
    const int k = others[a];
    const double p1 = predictive(lp1, z1, k), p2 = predictive(lp2, z2, k);
    double pr1;
    if (!std::isfinite(p1) && !std::isfinite(p2)) pr1 = 0.5;
    else pr1 = 1.0 / (1.0 + std::exp(p2 - p1));
    bool second;
    if (split) second = rng::unif() >= pr1;
    else second = par[md_.offid[k]] - nind == kj;
    const double pr = second ? 1.0 - pr1 : pr1;
    if (!(pr > 0.0)) return;  // an allocation the proposal cannot make
    logq += std::log(pr);
    to_second[a] = second;
    if (second) table_add(lp2, z2, k);
    else table_add(lp1, z1, k);
  }
  const double sides = table_marginal(lp1, z1) + table_marginal(lp2, z2);
  const int K = occupied_[role][c];
  if (split) {
    const double one = table_marginal(par_[role][ki].logp, par_[role][ki].zeros);
    const double room = log_room(c, K);
    const double log_acc = sides - one + room - logq;
    if (!std::isfinite(room) || !(std::log(rng::unif()) < log_acc)) return;
    const int k2 = new_label(role, c);
    occupied_[role][c] += 1;
    remove_member(role, ki, j);
    add_member(role, k2, j);
    par[md_.offid[j]] = nind + k2;
    for (size_t a = 0; a < others.size(); ++a) {
      if (!to_second[a]) continue;
      remove_member(role, ki, others[a]);
      add_member(role, k2, others[a]);
      par[md_.offid[others[a]]] = nind + k2;
    }
    split_accepted += 1;
  } else {
    std::vector<double> lpm(par_[role][ki].logp);
    std::vector<int> zm(par_[role][ki].zeros);
    for (int s = 0; s < ngeno_; ++s) {
      lpm[s] += par_[role][kj].logp[s];
      zm[s] += par_[role][kj].zeros[s];
    }
    const double merged = table_marginal(lpm, zm);
    const double room = log_room(c, K - 1);
    const double log_acc = merged - sides - room + logq;
    if (!(std::log(rng::unif()) < log_acc)) return;
    std::vector<int> move;
    for (int k : latent_off)
      if (par[md_.offid[k]] - nind == kj) move.push_back(k);
    for (int k : move) {
      remove_member(role, kj, k);
      add_member(role, ki, k);
      par[md_.offid[k]] = nind + ki;
    }
    merge_accepted += 1;
  }
}

void LatentPedigree::block(int role, const GenotypeEvidence& ev,
                           const std::vector<double>& beta, const std::vector<double>& us,
                           bool sweep, bool collapse_us) {
  if (collapse_us && sweep) prepare_us(beta);
  fill_vectors(role, ev, false);
  rebuild_tables(role);
  const int usoff = role == 0 ? 0 : md_.nusd;
  std::vector<double> cand_lp;
  double un_lp;
  std::vector<int> label_of;  // option -> label (-1 candidate, -2 new)
  if (sweep) {
    for (int i = 0; i < md_.noff; ++i) {
      const int nc = ncand_[role][i];
      const bool slot = slot_[role][i];
      if (!slot && nc <= 1) continue;
      const int o = md_.offid[i];
      const int cur = (*parent_[role])[o];
      const int c = cat_[role][i];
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
          if (p.size == 0 || p.cat != c) continue;
          refresh(role, k);
          lw_.push_back(un_lp + option_loglik(i, [&](int l) { return &p.pred[aoff_[l]]; }));
          label_of.push_back(k);
        }
        const int K = occupied_[role][c];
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
        if (k == -2) {
          k = new_label(role, c);
          occupied_[role][c] += 1;
        }
        add_member(role, k, i);
        np = md_.nind + k;
      }
      moves += 1;
      if (np != cur) changed += 1;
      (*parent_[role])[o] = np;
    }
  }
  if (sweep) {
    int n_latent = 0;
    for (int i = 0; i < md_.noff; ++i) n_latent += (*parent_[role])[md_.offid[i]] >= md_.nind;
    const int attempts = std::min(200, std::max(10, n_latent / 5));
    auto room = [&](int c, int K) {
      if (collapse_us) return logM(role, c, K + 1) - logM(role, c, K);
      const double U = us[usoff + c];
      return U - K > 0 ? std::log(U - K) : kNegInf;
    };
    for (int a = 0; a < attempts; ++a) split_merge(role, room);
  }
  for (int k = 0; k < static_cast<int>(par_[role].size()); ++k)
    if (par_[role][k].size > 0) draw_genotypes(role, k);
}

double LatentPedigree::offspring_loglik(const GenotypeEvidence& ev) const {
  double ll = 0.0;
  std::vector<double> Td, Ts;
  auto trans = [&](int role, int p, int l, std::vector<double>& buf) -> const double* {
    if (p < md_.nind || !latent_[role]) return ev.transmission_of(p, l);
    buf.assign(mk_.nall[l], 0.0);
    const int s = goff_[l] + par_[role][p - md_.nind].g[l];
    buf[first_[s]] += 0.5;
    buf[second_[s]] += 0.5;
    return buf.data();
  };
  for (int i = 0; i < md_.noff; ++i) {
    const int o = md_.offid[i];
    const int d = (*parent_[0])[o], s = (*parent_[1])[o];
    double prod = 1.0;
    int n = 0;
    for (int l = 0; l < nloci_; ++l) {
      if (!ev.typed(o, l)) continue;
      const int K = mk_.nall[l];
      const double* td = trans(0, d, l, Td);
      const double* ts = trans(1, s, l, Ts);
      const double* w = ev.genotype_lik(o, l);
      double acc = 0.0;
      for (int g = 0; g < K * (K + 1) / 2; ++g) {
        const int a = first_[goff_[l] + g], b = second_[goff_[l] + g];
        acc += w[g] * (a == b ? td[a] * ts[a] : td[a] * ts[b] + td[b] * ts[a]);
      }
      prod *= acc;
      if (++n == 8) {
        ll += std::log(prod);
        prod = 1.0;
        n = 0;
      }
    }
    ll += std::log(prod);
  }
  return ll;
}

double LatentPedigree::prior(const std::vector<double>& beta,
                             const std::vector<double>& us) const {
  double lp = 0.0;
  std::vector<double> cand_lp;
  double un_lp;
  for (int r = 0; r < 2; ++r) {
    const int usoff = r == 0 ? 0 : md_.nusd;
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    for (int c = 0; c < nus; ++c) {
      const double U = us[usoff + c];
      const int K = occupied_[r][c];
      // whole numbers of at least the occupied latent parents (and 1: a
      // probability 1 / (N + U) above 1 is no probability)
      if (!(U >= K && U >= 1) || U != std::floor(U)) return kNegInf;
      lp += std::lgamma(U + 1) - std::lgamma(U - K + 1);
    }
    for (int i = 0; i < md_.noff; ++i) {
      const bool slot = slot_[r][i];
      const double U = slot ? us[usoff + cat_[r][i]] : 0.0;
      role_priors(r, i, beta, U, cand_lp, un_lp);
      const int p = (*parent_[r])[md_.offid[i]];
      lp += p >= md_.nind ? un_lp : cand_lp[position(r, i, p)];
    }
  }
  return lp;
}

void LatentPedigree::count_pairs(std::unordered_map<long long, std::array<int, 3>>& counts) const {
  const long long noff = md_.noff;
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
          c[r] += 1;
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
      if (par_[r][k].size == 0) continue;
      out.ids[r].push_back(md_.nind + k);
      out.g[r].insert(out.g[r].end(), par_[r][k].g.begin(), par_[r][k].g.end());
    }
  }
}

// The offspring's prior weights without the normaliser that holds the
// unsampled number (which every option of an offspring shares).
void LatentPedigree::role_numerators(int role, int i, const std::vector<double>& beta,
                                     std::vector<double>& cand_lp, double& unsampled_lp) const {
  const int nc = ncand_[role][i];
  const bool slot = slot_[role][i];
  const int nus_cols = md_.npar[role == 0 ? 0 : 2], ns_cols = md_.npar[role == 0 ? 1 : 3];
  if (nus_cols + ns_cols == 0 || !slot) {
    // without a slot the normaliser holds no unsampled number
    role_priors(role, i, beta, 0.0, cand_lp, unsampled_lp);
    if (slot) std::fill(cand_lp.begin(), cand_lp.end(), 0.0), unsampled_lp = 0.0;
    return;
  }
  // log prior at U = 1 plus the normaliser at U = 1 gives the numerator
  role_priors(role, i, beta, 1.0, cand_lp, unsampled_lp);
  const double norm = log_normaliser(role, i, beta, 1.0);
  for (int j = 0; j < nc; ++j) cand_lp[j] += norm;
  unsampled_lp += norm;
}

// log of offspring i's normaliser at U unsampled parents: the factor by
// which every one of its options' prior weights is divided.
double LatentPedigree::log_normaliser(int role, int i, const std::vector<double>& beta,
                                      double U) const {
  const bool slot = slot_[role][i];
  if (!slot) return 0.0;
  const int nt = role == 0 ? md_.ntdam[i] : md_.ntsire[i];
  const int N = nt - 1;
  const int nus_cols = md_.npar[role == 0 ? 0 : 2], ns_cols = md_.npar[role == 0 ? 1 : 3];
  if (nus_cols + ns_cols == 0 || nus_cols > 0) return std::log(N + U);
  std::vector<double> cand_lp;
  double un_lp;
  role_priors(role, i, beta, U, cand_lp, un_lp);
  // unsampled_lp = pred_slot - log den
  const int coef0 = role == 0 ? 0 : md_.npar[0] + md_.npar[1];
  const double* Xs = md_.X[role == 0 ? 3 : 4];
  const int row = design_off_[role][i] + ncand_[role][i];
  double pred = 0.0;
  for (int b = 0; b < ns_cols; ++b)
    pred += Xs[static_cast<size_t>(row) * ns_cols + b] * beta[coef0 + nus_cols + b];
  return pred - un_lp;
}

// log W(U) of every role and category at coefficients beta.
void LatentPedigree::prepare_us(const std::vector<double>& beta) {
  if (W_ready_ && beta == beta_W_) return;
  // the normalisers hold the coefficients only through covariates whose
  // value for the unsampled parents is given (s block without a us block)
  const bool on_beta = (md_.npar[1] > 0 && md_.npar[0] == 0) ||
                       (md_.npar[3] > 0 && md_.npar[2] == 0);
  if (W_ready_ && !on_beta) return;
  beta_W_ = beta;
  W_ready_ = true;
  int Umax = 100;
  for (int r = 0; r < 2; ++r) {
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int off = r == 0 ? 0 : md_.nusd;
    logW_[r].assign(nus, std::vector<double>());
    logM_[r].assign(nus, std::map<int, double>());
    const int nus_cols = md_.npar[r == 0 ? 0 : 2], ns_cols = md_.npar[r == 0 ? 1 : 3];
    const bool plain = nus_cols + ns_cols == 0 || nus_cols > 0;
    for (int c = 0; c < nus; ++c) {
      int n = 0;
      std::map<int, int> by_N;  // offspring by number of sampled candidates
      for (int i = 0; i < md_.noff; ++i)
        if (slot_[r][i] && cat_[r][i] == c) {
          ++n;
          by_N[(r == 0 ? md_.ntdam[i] : md_.ntsire[i]) - 1] += 1;
        }
      // the prior's mass beyond a few standard deviations, or a flat prior
      // bounded at ten times the offspring
      int top = 10 * n + 100;
      if (!us_mu_.empty())
        top = static_cast<int>(std::min(1e5, std::max<double>(2.0 * n + 50,
                                        std::exp(us_mu_[off + c] + 5 * us_sigma_[off + c]))));
      Umax = std::max(Umax, top);
      std::vector<double>& W = logW_[r][c];
      W.assign(top + 1, 0.0);
      W[0] = kNegInf;
      for (int U = 1; U <= top; ++U) {
        if (!us_mu_.empty()) {
          const double z = (std::log(U) - us_mu_[off + c]) / us_sigma_[off + c];
          W[U] = -std::log(static_cast<double>(U)) - std::log(us_sigma_[off + c]) - 0.5 * z * z;
        }
      }
      if (plain) {
        for (const auto& kv : by_N)
          for (int U = 1; U <= top; ++U)
            W[U] -= kv.second * std::log(static_cast<double>(kv.first + U));
      } else {
        // log normaliser(U) = ps + log(a + U): ps the slot's predictor, a
        // the candidates' summed weight over the slot's
        const int coef0 = r == 0 ? 0 : md_.npar[0] + md_.npar[1];
        const double* Xs = md_.X[r == 0 ? 3 : 4];
        for (int i = 0; i < md_.noff; ++i) {
          if (!slot_[r][i] || cat_[r][i] != c) continue;
          const int row = design_off_[r][i] + ncand_[r][i];
          double ps = 0.0;
          for (int b = 0; b < ns_cols; ++b)
            ps += Xs[static_cast<size_t>(row) * ns_cols + b] * beta[coef0 + nus_cols + b];
          const double d1 = log_normaliser(r, i, beta, 1.0) - ps;  // log(a + 1)
          const double la = d1 + std::log1p(-std::exp(-d1));       // log a
          for (int U = 1; U <= top; ++U) {
            const double lu = std::log(static_cast<double>(U));
            const double mx = std::max(la, lu);
            W[U] -= ps + mx + std::log(std::exp(la - mx) + std::exp(lu - mx));
          }
        }
      }
    }
  }
  if (static_cast<int>(lgam_.size()) < Umax + 1) {
    lgam_.resize(Umax + 1);
    for (int U = 0; U <= Umax; ++U) lgam_[U] = std::lgamma(U + 1.0);
  }
}

double LatentPedigree::logM(int role, int c, int K) {
  auto& cache = logM_[role][c];
  auto it = cache.find(K);
  if (it != cache.end()) return it->second;
  const std::vector<double>& W = logW_[role][c];
  const int top = static_cast<int>(W.size()) - 1;
  double mx = kNegInf;
  for (int U = std::max(K, 1); U <= top; ++U) mx = std::max(mx, W[U] + lgam_[U] - lgam_[U - K]);
  double acc = 0.0;
  if (std::isfinite(mx))
    for (int U = std::max(K, 1); U <= top; ++U) acc += std::exp(W[U] + lgam_[U] - lgam_[U - K] - mx);
  const double v = std::isfinite(mx) ? mx + std::log(acc) : kNegInf;
  cache[K] = v;
  return v;
}

void LatentPedigree::draw_us(const std::vector<double>& beta, std::vector<double>& us) {
  prepare_us(beta);
  for (int r = 0; r < 2; ++r) {
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int off = r == 0 ? 0 : md_.nusd;
    for (int c = 0; c < nus; ++c) {
      const std::vector<double>& W = logW_[r][c];
      const int K = occupied_[r][c];
      const int lo = std::max(K, 1), top = static_cast<int>(W.size()) - 1;
      if (lo > top) throw dr_error("more latent parents than the bound of the unsampled number");
      lw_.assign(top - lo + 1, kNegInf);
      for (int U = lo; U <= top; ++U) lw_[U - lo] = W[U] + lgam_[U] - lgam_[U - K];
      us[off + c] = lo + draw_log(lw_);
    }
  }
}
