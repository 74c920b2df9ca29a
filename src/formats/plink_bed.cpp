/*
 * Checks a SNP-major .bed buffer's header and its exact size against the given individual and SNP
 * counts, then unpacks every two-bit call into one dosage column per SNP, with `missing` for
 * missing calls.
 */
#include "formats/plink_bed.h"

#include <string>

#include "base/errors.h"

void decode_bed(const unsigned char* bytes, std::size_t n_bytes, int n_ind, int n_snp,
                int missing, int* dosage) {
  if (n_bytes < 3 || bytes[0] != 0x6c || bytes[1] != 0x1b)
    throw dr_error("not a PLINK .bed file (its first bytes are not those of one)");
  if (bytes[2] != 0x01)
    throw dr_error("the .bed file is in individual-major order; convert it with plink --make-bed");
  // Each SNP record is padded to whole bytes, so 10 individuals take (10 + 3) / 4 = 3 bytes and
  // the last two bit pairs go unused.
  const std::size_t per_snp = (static_cast<std::size_t>(n_ind) + 3) / 4;
  const std::size_t expected = 3 + per_snp * static_cast<std::size_t>(n_snp);
  if (n_bytes != expected)
    throw dr_error("the .bed file has " + std::to_string(n_bytes) + " bytes, but " +
                   std::to_string(n_ind) + " individuals (.fam) and " + std::to_string(n_snp) +
                   " SNPs (.bim) need " + std::to_string(expected));
  // call code (two bits) to copies of the second allele
  const int value[4] = {0, missing, 1, 2};
  for (int s = 0; s < n_snp; ++s) {
    const unsigned char* rec = bytes + 3 + per_snp * static_cast<std::size_t>(s);
    int* out = dosage + static_cast<std::size_t>(s) * n_ind;
    // Individual i sits in byte i / 4 at bit offset 2 * (i % 4); for example, i = 6 is read from
    // byte 1 shifted right by 4.
    for (int i = 0; i < n_ind; ++i) out[i] = value[(rec[i >> 2] >> (2 * (i & 3))) & 3];
  }
}
