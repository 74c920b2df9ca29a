#include "collapsed/relative_parents.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors.h"

namespace {

double log_sum(double a, double b) {
  if (a == -std::numeric_limits<double>::infinity()) return b;
  const double m = std::max(a, b);
  return m + std::log(std::exp(a - m) + std::exp(b - m));
}

}  // namespace

RelativeParents::RelativeParents(const MarkerData& m, double* const* E_mat, double share)
    : rel_(m, E_mat), share_(share) {
  if (!(share >= 0.0 && share <= 1.0))
    throw dr_error("the share of unsampled parents related to candidates must lie in [0, 1]");
}

double RelativeParents::mixture(double log_sum_lr, int n) const {
  return std::log((1.0 - share_) +
                  share_ * std::exp(log_sum_lr - std::log(static_cast<double>(n))));
}

// The kRelatives candidates most likely kin of the offspring: by the
// pairwise likelihood ratio of second-degree kinship to none (high too for
// parents, offspring and full sibs).
std::vector<int> RelativeParents::closest(int offspring, const std::vector<int>& cands) const {
  std::vector<std::pair<double, int>> ranked;
  ranked.reserve(cands.size());
  for (int c : cands) {
    ranked.emplace_back(rel_.log_ratio(offspring, c, relationship::second_degree), c);
  }
  const size_t m = std::min<size_t>(kRelatives, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + m, ranked.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> near;
  for (size_t k = 0; k < m; ++k) near.push_back(ranked[k].second);
  return near;
}

// log of the factor of an unsampled parent whose mate is `other` (an id of
// nind or more: also unsampled), its relatives among `near` of n candidates
// being first or second degree, equally likely.
double RelativeParents::log_factor(int offspring, int other, const std::vector<int>& near,
                                   int n) const {
  const int L = rel_.nloci(), U = rel_.nind();
  std::vector<double> base(L);
  for (int l = 0; l < L; ++l) base[l] = rel_.trio_locus_lik(offspring, U, other, l);
  double log_sum_lr = std::log(static_cast<double>(n - static_cast<int>(near.size())));
  for (int c : near) {
    double log_first = 0.0, log_second = 0.0, p1 = 1.0, p2 = 1.0;
    for (int l = 0; l < L; ++l) {
      if (!(base[l] > 0.0)) continue;  // the pair is impossible whatever the relative
      const double r = rel_.trio_locus_lik(offspring, c, other, l) / base[l];
      p1 *= 0.5 * r + 0.5;
      p2 *= 0.25 * r + 0.75;
      if ((l & 7) == 7) {
        log_first += std::log(p1);
        log_second += std::log(p2);
        p1 = p2 = 1.0;
      }
    }
    log_first += std::log(p1);
    log_second += std::log(p2);
    log_sum_lr = log_sum(log_sum_lr, log_sum(log_first, log_second) - std::log(2.0));
  }
  return mixture(log_sum_lr, n);
}

// Both parents unsampled: each a relative of a candidate as above, or both
// the parents of one (the offspring and the candidate full sibs).
double RelativeParents::log_factor_both(int offspring, const std::vector<int>& near,
                                        int n) const {
  const double one = log_factor(offspring, rel_.nind(), near, n);
  double log_sum_fs = std::log(static_cast<double>(n - static_cast<int>(near.size())));
  for (int c : near) {
    log_sum_fs = log_sum(log_sum_fs, rel_.log_ratio(offspring, c, relationship::full_sib));
  }
  const double fs = mixture(log_sum_fs, n);
  return log_sum(std::log(2.0 / 3.0) + one, std::log(1.0 / 3.0) + fs);
}

void RelativeParents::weigh(int offspring, const int* dams, int nd, const int* sires, int ns,
                            double* pairs) const {
  const int nind = rel_.nind();
  const bool dam_slot = nd > 0 && dams[nd - 1] >= nind;
  const bool sire_slot = ns > 0 && sires[ns - 1] >= nind;
  if (!dam_slot && !sire_slot) return;
  std::vector<int> cands;
  for (int d = 0; d < nd; ++d)
    if (dams[d] < nind && dams[d] != offspring) cands.push_back(dams[d]);
  for (int s = 0; s < ns; ++s)
    if (sires[s] < nind && sires[s] != offspring) cands.push_back(sires[s]);
  std::sort(cands.begin(), cands.end());
  cands.erase(std::unique(cands.begin(), cands.end()), cands.end());
  if (cands.empty()) return;
  const int n = static_cast<int>(cands.size());
  const std::vector<int> near = closest(offspring, cands);
  // each entry's log weight after the factors; the largest becomes 1
  std::vector<double> logw(static_cast<size_t>(nd) * ns);
  for (size_t p = 0; p < logw.size(); ++p) logw[p] = std::log(pairs[p]);
  if (dam_slot)
    for (int s = 0; s < ns; ++s)
      logw[static_cast<size_t>(nd - 1) * ns + s] +=
          sires[s] >= nind && sire_slot ? log_factor_both(offspring, near, n)
                                        : log_factor(offspring, sires[s], near, n);
  if (sire_slot)
    for (int d = 0; d < nd - (dam_slot ? 1 : 0); ++d)
      logw[static_cast<size_t>(d) * ns + ns - 1] += log_factor(offspring, dams[d], near, n);
  const double top = *std::max_element(logw.begin(), logw.end());
  if (!std::isfinite(top)) return;
  for (size_t p = 0; p < logw.size(); ++p) pairs[p] = std::exp(logw[p] - top);
}
