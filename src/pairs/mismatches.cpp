/*
 * For each offspring, counts how many loci it shares no allele with each candidate dam and each
 * candidate sire. The public function first gives every offspring a zeroed counter column for dams
 * and one for sires. It then walks loci in the outer loop and offspring in the inner loop. A locus
 * where the offspring is untyped is skipped. The helper adds one for each sampled candidate that
 * is typed and mismatches there.
 */
#include "pairs/mismatches.h"

#include <map>

#include "base/errors.h"
#include "base/markers.h"

using MATLIB::Matrix;

namespace {

// True when candidate row c (alleles at 2l, 2l+1) shares no allele with the
// offspring's (o1, o2); a missing candidate never mismatches.
inline bool no_shared_allele(const int* c, int l, int o1, int o2) {
  const int c1 = c[2 * l], c2 = c[2 * l + 1];
  // All four cross comparisons must differ: offspring (1,2) against candidate (3,4) counts, but
  // against (3,2) it does not.
  return c1 != marker::missing_allele && o1 != c1 && o2 != c2 && o1 != c2 && o2 != c1;
}

void count_mismatches(Matrix<int>& counts, const Matrix<int>& candidates, int n, int nind,
                      int** G, int l, int o1, int o2) {
  for (int e = 0; e < n; ++e) {
    const int c = candidates[e];
    // Indices at or above nind are unsampled candidates with no genotype row, so they are never
    // counted.
    if (c >= nind) continue;
    if (no_shared_allele(G[c], l, o1, o2)) counts[e] += 1;
  }
}

}  // namespace

void count_mismatches(Matrix<int>* mmD, Matrix<int>* mmS, const CandidateLists& cand, int** G,
                      int nloci) {
  for (int i = 0; i < cand.noff; ++i) {
    // A column of ones minus 1 gives ndam[i] zero counters.
    mmD[i] = MATLIB::ones<int>(cand.ndam[i], 1) - 1;
    mmS[i] = MATLIB::ones<int>(cand.nsire[i], 1) - 1;
  }
  for (int l = 0; l < nloci; ++l) {
    for (int i = 0; i < cand.noff; ++i) {
      const int* o = G[cand.offid[i]];
      const int o1 = o[2 * l], o2 = o[2 * l + 1];
      if (o1 == marker::missing_allele) continue;
      count_mismatches(mmD[i], cand.Dams_vec[i], cand.ndam[i], cand.nind, G, l, o1, o2);
      count_mismatches(mmS[i], cand.Sires_vec[i], cand.nsire[i], cand.nind, G, l, o1, o2);
    }
  }
}
