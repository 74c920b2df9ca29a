// The split-merge move of the latent-parent pedigree, a member template
// (see latent_split_merge.cpp for the method and its helpers); included by
// the file that instantiates it.
#ifndef DEREDOV_SPLIT_MERGE_H
#define DEREDOV_SPLIT_MERGE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rng.h"
#include "collapsed/latent_math.h"
#include "collapsed/latent_parents.h"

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
  int i, j;
  if (!pick_pair(role, latent_off, i, j)) return;
  split_merge_tried += 1;
  const int c = cat_[role][i];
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
  // the proposal from plain-number tables, the acceptance from tables of logs
  std::vector<double> lp1(ngeno_, 0.0), lp2(ngeno_, 0.0);
  std::vector<int> z1(ngeno_, 0), z2(ngeno_, 0);
  table_add(lp1, z1, i);
  table_add(lp2, z2, j);
  lin_start(lin_[0], plain_terms(i));
  lin_start(lin_[1], plain_terms(j));
  const bool split = ki == kj;
  double logq = 0.0;
  std::vector<char> to_second(others.size(), 0);
  for (size_t a = 0; a < others.size(); ++a) {
    const int k = others[a];
    const double p1 = lin_sums(lin_[0], plain_terms(k), sums_[0]);
    const double p2 = lin_sums(lin_[1], plain_terms(k), sums_[1]);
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
    lin_take(lin_[second], plain_terms(k), sums_[second]);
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

#endif
