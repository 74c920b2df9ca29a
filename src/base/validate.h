// Cheap checks of the index values an entry point is about to use, so that
// inconsistent input becomes an R error naming the argument instead of a
// read out of bounds. Lengths cannot be seen through .C; the .Call routines
// check them before the entry point runs (r_call.h).
#ifndef DEREDOV_VALIDATE_H
#define DEREDOV_VALIDATE_H

#include <climits>
#include <string>

#include "base/errors.h"

// Every v[0..n-1] must lie in [lo, hi]; positions are reported 1-based.
inline void check_range(const int* v, long long n, long long lo, long long hi, const char* name) {
  for (long long k = 0; k < n; ++k) {
    if (v[k] < lo || v[k] > hi)
      throw dr_error(std::string("invalid ") + name + ": value " + std::to_string(v[k]) +
                     " at position " + std::to_string(k + 1) + " is outside " +
                     std::to_string(lo) + ".." + std::to_string(hi));
  }
}

// A count that must be at least lo.
inline void check_count(long long value, long long lo, const char* name) {
  if (value < lo)
    throw dr_error(std::string("invalid ") + name + ": " + std::to_string(value) +
                   " (must be at least " + std::to_string(lo) + ")");
}

// Sum of n counts, each checked to be at least lo.
inline long long checked_total(const int* v, long long n, long long lo, const char* name) {
  long long total = 0;
  for (long long k = 0; k < n; ++k) {
    if (v[k] < lo)
      throw dr_error(std::string("invalid ") + name + ": value " + std::to_string(v[k]) +
                     " at position " + std::to_string(k + 1) + " (must be at least " +
                     std::to_string(lo) + ")");
    total += v[k];
  }
  return total;
}

// The sizes and identifiers of a pair computation over candidate lists.
struct PairIndices {
  int nind, noff, nloci;
  const int* offid;
  const int* ndam;
  const int* damid;
  const int* nsire;
  const int* sireid;
};

// Sizes are counts, every offspring id is an individual, each offspring has
// at least `min_candidates` dams and sires, and candidate ids are not
// negative (ids from nind on stand for unsampled parents).
inline void check_pair_indices(const PairIndices& p, int min_candidates) {
  check_count(p.nind, 0, "nind");
  check_count(p.noff, 0, "noff");
  check_count(p.nloci, 0, "nloci");
  check_range(p.offid, p.noff, 0, p.nind - 1LL, "offid");
  check_range(p.damid, checked_total(p.ndam, p.noff, min_candidates, "ndam"), 0, INT_MAX, "damid");
  check_range(p.sireid, checked_total(p.nsire, p.noff, min_candidates, "nsire"), 0, INT_MAX,
              "sireid");
}

#endif
