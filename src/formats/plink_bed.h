// PLINK binary genotypes (.bed): three magic bytes, then one record per SNP
// of ceil(n / 4) bytes, four individuals per byte, lowest bits first. A call
// is 00 (homozygous for the .bim file's first allele), 01 (missing), 10
// (heterozygous) or 11 (homozygous for the second allele).
#ifndef DEREDOV_PLINK_BED_H
#define DEREDOV_PLINK_BED_H

#include <cstddef>

// Decodes a whole SNP-major .bed file of `n_ind` individuals and `n_snp`
// SNPs into `dosage` (column-major, n_ind x n_snp): copies of the second
// allele, `missing` where the call is missing. Throws a dr_error when the
// magic bytes or the size do not match.
void decode_bed(const unsigned char* bytes, std::size_t n_bytes, int n_ind, int n_snp,
                int missing, int* dosage);

#endif
