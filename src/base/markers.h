// Marker types and the missing-allele code shared by every genotype layout.
//
// Marker types arrive from R as the int mtype, and any value other than the
// two types is legal (the run then samples no genotypes), so they are named
// constants compared with that int rather than a closed type.
#ifndef DEREDOV_MARKERS_H
#define DEREDOV_MARKERS_H

#include <utility>

namespace marker {

enum Type : int {
  codominant = 1,  // two allele codes per locus
  dominant = 2,    // one presence/absence phenotype per locus
  mixed = 3        // each locus of its own type; two codes per locus, a
                   // dominant locus' phenotype in the first (collapsed
                   // analysis only)
};

// One of the two marker types; the run samples genotypes only for these
// (a mixed set is never handed to the joint model).
inline bool known_type(int mtype) { return mtype == codominant || mtype == dominant; }

// A missing genotype: for codominant markers in the first allele code of the
// pair, for dominant markers the phenotype itself.
constexpr int missing_allele = -999;

// Number of unordered genotypes of a codominant locus with n alleles.
inline int genotype_count(int n) { return n * (n + 1) / 2; }

// Slot of the unordered genotype (a, b) among n alleles, in the order
// (0,0), (0,1), ..., (0,n-1), (1,1), ...: every layout of genotype counts
// and genotype tables numbers genotypes this way.
inline int genotype_slot(int a, int b, int n) {
  if (a > b) std::swap(a, b);
  return a * n - a * (a - 1) / 2 + (b - a);
}

}  // namespace marker

#endif
