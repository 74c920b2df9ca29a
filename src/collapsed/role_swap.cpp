// Role swaps of the latent-parent pedigree (see latent_parents.h).
//
// Offspring whose dam and sire are both latent do not say which of their
// parents is the mother: the likelihood of an offspring is the same with its
// dam's and sire's genotypes exchanged. So a chain may build part of a
// factorial cross with the roles one way and the rest the other way; the
// two parts then cannot join (a sire of one part is a dam of the other),
// and the pedigree sits in a local mode. This move exchanges the roles of a
// whole connected group: the latent dams and sires joined through their
// offspring, when every offspring of those parents has both parents latent.
// Its latent dams become latent sires with the same genotypes and the
// reverse; the likelihood is unchanged and each offspring keeps an
// unsampled dam and an unsampled sire, so the Metropolis-Hastings ratio (a
// deterministic involution; the group is drawn through one of its
// offspring, and its offspring stay the same) is the prior ratio of the
// numbers of latent dams and sires. Run with one unsampled category per role.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "base/rng.h"
#include "collapsed/latent_math.h"
#include "collapsed/latent_parents.h"

using namespace latent_math;

namespace {

int find_root(std::vector<int>& up, int x) {
  while (up[x] != x) x = up[x] = up[up[x]];
  return x;
}

}  // namespace

// log of the prior weight of K latent parents of `role` (one category),
// with the unsampled number summed out or at its value.
double LatentPedigree::log_count_prior(int role, int K, const std::vector<double>& us,
                                       bool collapse_us) {
  if (collapse_us) return logM(role, 0, K);
  const double U = us[role == 0 ? 0 : md_.nusd];
  if (K > U) return kNegInf;
  return std::lgamma(U + 1.0) - std::lgamma(U - K + 1.0);
}

// Latent parents joined through offspring with both parents latent: per
// offspring its group's root (-1 when a parent is not latent), and whether
// each root's group may swap (no offspring of its parents has a parent
// that is not latent).
void LatentPedigree::latent_groups(std::vector<int>& root, std::vector<char>& free_group) const {
  const int nind = md_.nind;
  const int nd = static_cast<int>(par_[0].size());
  std::vector<int> up(nd + par_[1].size());
  std::iota(up.begin(), up.end(), 0);
  root.assign(md_.noff, -1);
  for (int i = 0; i < md_.noff; ++i) {
    const int d = (*parent_[0])[md_.offid[i]], s = (*parent_[1])[md_.offid[i]];
    if (d >= nind && s >= nind) up[find_root(up, d - nind)] = find_root(up, nd + s - nind);
  }
  free_group.assign(up.size(), 1);
  for (int i = 0; i < md_.noff; ++i) {
    const int d = (*parent_[0])[md_.offid[i]], s = (*parent_[1])[md_.offid[i]];
    if (d >= nind && s >= nind) root[i] = find_root(up, d - nind);
    else if (d >= nind) free_group[find_root(up, d - nind)] = 0;
    else if (s >= nind) free_group[find_root(up, nd + s - nind)] = 0;
  }
}

void LatentPedigree::swap_roles(const std::vector<double>& us, bool collapse_us) {
  if (md_.nusd != 1 || md_.nuss != 1 || !latent_[0] || !latent_[1]) return;
  ++version_;
  std::vector<int> root, both;
  std::vector<char> free_group;
  latent_groups(root, free_group);
  for (int i = 0; i < md_.noff; ++i)
    if (root[i] >= 0) both.push_back(i);
  if (both.empty()) return;
  std::vector<int> roots;
  for (int i : both) roots.push_back(root[i]);
  std::sort(roots.begin(), roots.end());
  const int attempts = static_cast<int>(std::unique(roots.begin(), roots.end()) - roots.begin());
  for (int a = 0; a < attempts; ++a) {
    if (a > 0) latent_groups(root, free_group);
    const int pick = both[std::min(both.size() - 1, static_cast<size_t>(rng::unif() * both.size()))];
    if (!free_group[root[pick]]) continue;
    swap_tried += 1;
    std::vector<int> members, labels[2];
    for (int i : both)
      if (root[i] == root[pick]) {
        members.push_back(i);
        for (int r = 0; r < 2; ++r) labels[r].push_back((*parent_[r])[md_.offid[i]] - md_.nind);
      }
    for (auto& l : labels) {
      std::sort(l.begin(), l.end());
      l.erase(std::unique(l.begin(), l.end()), l.end());
    }
    const int n[2] = {static_cast<int>(labels[0].size()), static_cast<int>(labels[1].size())};
    const int K[2] = {occupied_[0][0], occupied_[1][0]};
    const double log_ratio = log_count_prior(0, K[0] - n[0] + n[1], us, collapse_us) -
                             log_count_prior(0, K[0], us, collapse_us) +
                             log_count_prior(1, K[1] - n[1] + n[0], us, collapse_us) -
                             log_count_prior(1, K[1], us, collapse_us);
    if (!(std::log(rng::unif()) < log_ratio)) continue;
    exchange_roles(members, labels);
    swap_accepted += 1;
  }
}

// The latent dams of `members` (labels[0]) become latent sires and the
// latent sires (labels[1]) latent dams, genotypes with them.
void LatentPedigree::exchange_roles(const std::vector<int>& members,
                                    const std::vector<int> (&labels)[2]) {
  std::vector<int> to[2];  // new label in the other role of each old label
  for (int r = 0; r < 2; ++r)
    for (int k : labels[r]) {
      const int n = new_label(1 - r, 0);
      par_[1 - r][n].g = par_[r][k].g;
      to[r].push_back(n);
    }
  for (int i : members) {
    const int o = md_.offid[i];
    const int d = (*parent_[0])[o] - md_.nind, s = (*parent_[1])[o] - md_.nind;
    const int nd = to[1][std::lower_bound(labels[1].begin(), labels[1].end(), s) - labels[1].begin()];
    const int ns = to[0][std::lower_bound(labels[0].begin(), labels[0].end(), d) - labels[0].begin()];
    (*parent_[0])[o] = md_.nind + nd;
    (*parent_[1])[o] = md_.nind + ns;
    par_[0][nd].size += 1;
    par_[1][ns].size += 1;
  }
  for (int r = 0; r < 2; ++r) {
    for (int k : labels[r]) {
      par_[r][k].size = 0;
      free_[r].push_back(k);
    }
    occupied_[r][0] += static_cast<int>(to[1 - r].size()) - static_cast<int>(labels[r].size());
  }
}

// With no genotyped candidate and one unsampled category per role, dams and
// sires are exchangeable: the posterior is the same with the roles of every
// group above exchanged, and sibship summaries need one orientation per
// group. Per offspring, whether its group is read with the roles exchanged:
// the group's orientation puts its first offspring (by index) that has a
// half-sib and the first such half-sib on the maternal side. Other
// offspring are read as they are.
void LatentPedigree::orientation(std::vector<char>& flip) const {
  flip.assign(md_.noff, 0);
  if (md_.nusd != 1 || md_.nuss != 1) return;
  for (int i = 0; i < md_.noff; ++i)
    if (!slot_[0][i] || !slot_[1][i] || ncand_[0][i] > 0 || ncand_[1][i] > 0) return;
  std::vector<int> root;
  std::vector<char> free_group;
  latent_groups(root, free_group);
  std::vector<std::vector<int>> members(free_group.size());
  for (int i = 0; i < md_.noff; ++i)
    if (root[i] >= 0) members[root[i]].push_back(i);
  const std::vector<int>& dam = *parent_[0];
  const std::vector<int>& sire = *parent_[1];
  for (const auto& m : members) {
    int decided = -1;
    for (size_t a = 0; a < m.size() && decided < 0; ++a) {
      const int o = md_.offid[m[a]];
      for (size_t b = 0; b < m.size() && decided < 0; ++b) {
        const int x = md_.offid[m[b]];
        const bool d = dam[x] == dam[o], s = sire[x] == sire[o];
        if (b != a && d != s) decided = s ? 1 : 0;
      }
    }
    if (decided == 1)
      for (int i : m) flip[i] = 1;
  }
}
