// Genotypes laid out for mismatch counting over many pairs.
//
// Names: a "row" is one individual's consensus genotype; "codes" are allele
// codes (0-based, marker::missing_allele for a missing genotype) in a
// column-major matrix of rows x (2 * loci), as R holds it.
//
// Biallelic loci (SNPs) are packed two bits per call: one bit plane marks
// the homozygotes of allele 0, the other those of allele 1 (heterozygotes
// and missing calls set neither). Two biallelic genotypes share no allele
// exactly when they are opposing homozygotes, so the mismatches of a pair
// are popcount((a0 & b1) | (a1 & b0)) summed over 64 loci per word. Loci
// with more alleles keep their two codes per locus, one row after another.
#ifndef DEREDOV_PACKED_GENOTYPES_H
#define DEREDOV_PACKED_GENOTYPES_H

#include <cstdint>
#include <vector>

class PackedGenotypes {
 public:
  // Packs `nrows` rows of `nloci` loci from column-major codes; `biallelic`
  // selects the bit planes (every code must then be 0, 1 or missing).
  PackedGenotypes(const int* codes, int nrows, int nloci, bool biallelic);

  bool biallelic() const { return biallelic_; }
  int nrows() const { return nrows_; }

  // Loci at which rows a and b are both typed and share no allele.
  int mismatches(int a, int b) const {
    return biallelic_ ? packed_mismatches(a, b) : coded_mismatches(a, b);
  }

  // True when row r has no typed locus.
  bool untyped(int r) const { return !typed_[r]; }

 private:
  int packed_mismatches(int a, int b) const {
    const std::uint64_t* x = &bits_[static_cast<std::size_t>(a) * stride_];
    const std::uint64_t* y = &bits_[static_cast<std::size_t>(b) * stride_];
    int n = 0;
    for (int w = 0; w < stride_; w += 2)
      n += __builtin_popcountll((x[w] & y[w + 1]) | (x[w + 1] & y[w]));
    return n;
  }
  int coded_mismatches(int a, int b) const;

  bool biallelic_;
  int nrows_, nloci_, stride_;
  std::vector<std::uint64_t> bits_;  // per row: (hom0, hom1) word pairs
  std::vector<int> codes_;           // per row: 2 * nloci codes
  std::vector<char> typed_;
};

#endif
