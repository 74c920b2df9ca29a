// Marker types and the missing-allele code shared by every genotype layout.
//
// Marker types arrive from R as the int mtype, and any value other than the
// two types is legal (the run then samples no genotypes), so they are named
// constants compared with that int rather than a closed type.
#ifndef DEREDOV_MARKERS_H
#define DEREDOV_MARKERS_H

namespace marker {

enum Type : int {
  codominant = 1,  // two allele codes per locus
  dominant = 2     // one presence/absence phenotype per locus
};

// One of the two marker types; the run samples genotypes only for these.
inline bool known_type(int mtype) { return mtype == codominant || mtype == dominant; }

// A missing genotype: for codominant markers in the first allele code of the
// pair, for dominant markers the phenotype itself.
constexpr int missing_allele = -999;

}  // namespace marker

#endif
