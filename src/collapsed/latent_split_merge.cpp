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

// log of [marginal likelihood of the table with offspring i] / [without]:
// per locus sum_g e_g f_g / sum_g e_g, e_g the table's weights scaled by
// their largest, f_g offspring i's term; logs taken of products of eight
// loci.
double LatentPedigree::predictive(const std::vector<double>& logp, const std::vector<int>& zeros,
                                  int i) const {
  const double* F = &F_[static_cast<size_t>(i) * ngeno_];
  const double* V = &V_[static_cast<size_t>(i) * nalle_];
  double total = 0.0, prod = 1.0;
  int n = 0;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l];
    const int ng = K * (K + 1) / 2, g0 = goff_[l];
    double mx0 = kNegInf;
    for (int s = g0; s < g0 + ng; ++s)
      if (!zeros[s]) mx0 = std::max(mx0, logp[s] + loghw_[s]);
    if (!std::isfinite(mx0)) return kNegInf;
    double a0 = 0.0, a1 = 0.0;
    bool any = false;
    for (int s = g0; s < g0 + ng; ++s) {
      if (zeros[s]) continue;
      const double e = std::exp(logp[s] + loghw_[s] - mx0);
      a0 += e;
      if (F[s] > kNegInf) {
        a1 += e * 0.5 * (V[aoff_of_slot_[s] + first_[s]] + V[aoff_of_slot_[s] + second_[s]]);
        any = true;
      }
    }
    if (!any) return kNegInf;
    if (!(a1 > 0.0)) {  // underflow: this locus in logs
      double mx1 = kNegInf;
      for (int s = g0; s < g0 + ng; ++s)
        if (!zeros[s] && F[s] > kNegInf) mx1 = std::max(mx1, logp[s] + loghw_[s] + F[s]);
      for (int s = g0; s < g0 + ng; ++s)
        if (!zeros[s] && F[s] > kNegInf) a1 += std::exp(logp[s] + loghw_[s] + F[s] - mx1);
      total += mx1 + std::log(a1) - mx0 - std::log(a0);
      continue;
    }
    prod *= a1 / a0;
    if (++n == 8) {
      total += std::log(prod);
      prod = 1.0;
      n = 0;
    }
  }
  return total + std::log(prod);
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
