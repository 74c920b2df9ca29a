// Gibbs sweep over the true genotypes of codominant markers.
#ifndef DEREDOV_GENOTYPE_SAMPLER_CODOMINANT_H
#define DEREDOV_GENOTYPE_SAMPLER_CODOMINANT_H

void sampG(int nsamp, int** Gobs, int** G, int* nall, int nloci, int* id, double** A,
           int* categories, double** E_mat, int maxall, int maxrep, int* dam, int* sire,
           int nind, bool estA);

#endif
