/*
 * Lays genotype rows out for mismatch counting and counts, for a pair of rows, the loci where both
 * are typed and share no allele. The constructor transposes R's column-major codes into row-major
 * storage. Biallelic panels become homozygote bit planes; other panels keep their codes.
 * mismatches then picks the popcount path or the code-by-code path from the same flag.
 */
#include "pairs/packed_genotypes.h"

#include <string>

#include "base/errors.h"
#include "base/markers.h"

PackedGenotypes::PackedGenotypes(const int* codes, int nrows, int nloci, bool biallelic)
    : biallelic_(biallelic), nrows_(nrows), nloci_(nloci),
      stride_(biallelic ? 2 * ((nloci + 63) / 64) : 2 * nloci), typed_(nrows, 0) {
  const std::size_t n = static_cast<std::size_t>(nrows);
  // Element (r, col) of the column-major matrix sits at col * nrows + r.
  const auto at = [&](int r, int col) { return codes[static_cast<std::size_t>(col) * n + r]; };
  if (biallelic_) bits_.assign(n * stride_, 0);
  else codes_.assign(n * stride_, marker::missing_allele);
  for (int l = 0; l < nloci; ++l) {
    for (int r = 0; r < nrows; ++r) {
      const int a1 = at(r, 2 * l), a2 = at(r, 2 * l + 1);
      // A locus with either allele missing keeps missing codes or zero bits, and it does not mark
      // the row as typed.
      if (a1 == marker::missing_allele || a2 == marker::missing_allele) continue;
      typed_[r] = 1;
      if (!biallelic_) {
        codes_[static_cast<std::size_t>(r) * stride_ + 2 * l] = a1;
        codes_[static_cast<std::size_t>(r) * stride_ + 2 * l + 1] = a2;
        continue;
      }
      if (a1 < 0 || a1 > 1 || a2 < 0 || a2 > 1)
        throw dr_error("packed genotypes: locus " + std::to_string(l + 1) +
                       " has an allele code other than 0 and 1");
      // A heterozygote shares an allele with every biallelic genotype, so it sets no bit.
      if (a1 != a2) continue;
      // Word pair l/64, plus a1 to pick the plane; for l = 70 and a1 = 1 this is word 3, bit 6.
      const std::size_t word = static_cast<std::size_t>(r) * stride_ + 2 * (l / 64) + a1;
      bits_[word] |= std::uint64_t{1} << (l % 64);
    }
  }
}

int PackedGenotypes::coded_mismatches(int a, int b) const {
  const int* x = &codes_[static_cast<std::size_t>(a) * stride_];
  const int* y = &codes_[static_cast<std::size_t>(b) * stride_];
  int n = 0;
  for (int l = 0; l < nloci_; ++l) {
    const int x1 = x[2 * l], x2 = x[2 * l + 1], y1 = y[2 * l], y2 = y[2 * l + 1];
    // The constructor stores both codes or neither, so checking the first allele is enough.
    if (x1 == marker::missing_allele || y1 == marker::missing_allele) continue;
    n += x1 != y1 && x1 != y2 && x2 != y1 && x2 != y2;
  }
  return n;
}
