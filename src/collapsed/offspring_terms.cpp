#include "collapsed/offspring_terms.h"

#include <cmath>

namespace {
// Combinations per locus above which a locus is summed offspring by
// offspring.
constexpr long long kMaxCombinations = 4096;
}  // namespace

OffspringTerms::OffspringTerms(const GenotypeEvidence& patterns, const int* offid, int noff,
                               const int* dam, const int* sire)
    : pat_(patterns), offid_(offid, offid + noff), dam_(noff), sire_(noff) {
  for (int i = 0; i < noff; ++i) {
    dam_[i] = dam[offid[i]];
    sire_[i] = sire[offid[i]];
  }
  size_t total = 0;
  for (int l = 0; l < pat_.nloci(); ++l) {
    const long long np = pat_.patterns_at(l);
    const long long combos = np * np * np;
    if (combos <= kMaxCombinations && combos <= 4LL * noff + 64) {
      dense_.push_back(l);
      count_start_.push_back(total);
      total += static_cast<size_t>(combos);
    } else {
      sparse_.push_back(l);
    }
  }
  counts_.assign(total, 0);
  for (int i = 0; i < noff; ++i) add(i, 1);
}

// Position of offspring i's combination with parents d, s at dense locus k.
size_t OffspringTerms::combination(size_t k, int i, int d, int s) const {
  const int l = dense_[k];
  const size_t np = pat_.patterns_at(l);
  const size_t po = pat_.local_pattern(offid_[i], l);
  return count_start_[k] + (po * np + pat_.local_pattern(d, l)) * np + pat_.local_pattern(s, l);
}

void OffspringTerms::add(int i, int sign) {
  for (size_t k = 0; k < dense_.size(); ++k) counts_[combination(k, i, dam_[i], sire_[i])] += sign;
}

void OffspringTerms::move(int i, int d, int s) {
  add(i, -1);
  dam_[i] = d;
  sire_[i] = s;
  add(i, 1);
}

double OffspringTerms::loglik(const GenotypeEvidence& ev) const {
  double ll = 0.0;
  // Combinations seen by few offspring (most of them) are multiplied into
  // one product that goes to the log scale only when it gets small, which
  // saves most logarithms; a factor too small to be cubed safely goes to the
  // log scale on its own.
  double prod = 1.0;
  for (size_t k = 0; k < dense_.size(); ++k) {
    const int l = dense_[k];
    const int np = pat_.patterns_at(l);
    const int* c = &counts_[count_start_[k]];
    // offspring pattern 0 (not typed) adds nothing
    for (int po = 1; po < np; ++po)
      for (int pd = 0; pd < np; ++pd)
        for (int ps = 0; ps < np; ++ps) {
          const int n = c[(po * np + pd) * np + ps];
          if (!n) continue;
          const double x = ev.combination_lik(l, po, pd, ps);
          if (n > 3 || !(x > 1e-30)) {
            ll += n * std::log(x);
            continue;
          }
          prod *= n == 1 ? x : n == 2 ? x * x : x * x * x;
          if (prod < 1e-200) {
            ll += std::log(prod);
            prod = 1.0;
          }
        }
  }
  ll += std::log(prod);
  if (sparse_.empty()) return ll;
  for (size_t i = 0; i < offid_.size(); ++i)
    ll += ev.pair_loglik(offid_[i], dam_[i], sire_[i], sparse_);
  return ll;
}
