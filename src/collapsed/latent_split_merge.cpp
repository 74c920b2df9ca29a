// Split-merge moves of sibships (see latent_parents.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/rng.h"
#include "collapsed/latent_math.h"
#include "collapsed/latent_parents.h"

using namespace latent_math;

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

// Two offspring with latent parents of `role`: i uniformly, j uniformly
// among the others of i's category; false when there is no such pair.
bool LatentPedigree::pick_pair(int role, const std::vector<int>& latent_off, int& i,
                               int& j) const {
  if (latent_off.size() < 2) return false;
  i = latent_off[std::min(latent_off.size() - 1,
                          static_cast<size_t>(rng::unif() * latent_off.size()))];
  const int c = cat_[role][i];
  std::vector<int> same;
  for (int k : latent_off)
    if (k != i && cat_[role][k] == c) same.push_back(k);
  if (same.empty()) return false;
  j = same[std::min(same.size() - 1, static_cast<size_t>(rng::unif() * same.size()))];
  return true;
}

void LatentPedigree::lin_start(LinearTable& t, const double* f) const {
  t.e.resize(ngeno_);
  t.dead = false;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], g0 = goff_[l], g1 = g0 + K * (K + 1) / 2;
    double sum = 0.0;
    for (int s = g0; s < g1; ++s) sum += t.e[s] = hw_[s] * f[s];
    if (!(sum > 0.0)) {
      t.dead = true;
      continue;
    }
    for (int s = g0; s < g1; ++s) t.e[s] /= sum;
  }
}

double LatentPedigree::lin_sums(const LinearTable& t, const double* f,
                                std::vector<double>& sums) const {
  sums.resize(nloci_);
  if (t.dead) return kNegInf;
  LogProduct lp;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], g0 = goff_[l], g1 = g0 + K * (K + 1) / 2;
    double sum = 0.0;
    for (int s = g0; s < g1; ++s) sum += t.e[s] * f[s];
    sums[l] = sum;
    lp.add(sum);
  }
  return lp.value();
}

void LatentPedigree::lin_take(LinearTable& t, const double* f,
                              const std::vector<double>& sums) const {
  if (t.dead) return;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], g0 = goff_[l], g1 = g0 + K * (K + 1) / 2;
    if (!(sums[l] > 0.0)) {
      t.dead = true;
      return;
    }
    const double inv = 1.0 / sums[l];
    for (int s = g0; s < g1; ++s) t.e[s] *= f[s] * inv;
  }
}

void LatentPedigree::table_add(std::vector<double>& logp, std::vector<int>& zeros, int i) const {
  const double* F = &F_[static_cast<size_t>(i) * ngeno_];
  for (int s = 0; s < ngeno_; ++s) {
    if (F[s] > kNegInf) logp[s] += F[s];
    else zeros[s] += 1;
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
