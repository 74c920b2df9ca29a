// Genotypes made complete and consistent with a pedigree (see legal_genotypes.cpp).
#ifndef DEREDOV_LEGAL_GENOTYPES_H
#define DEREDOV_LEGAL_GENOTYPES_H

// Fills and repairs st_GP (nind rows, individual-major in, locus-major out)
// for the pedigree dam/sire (nind = unknown) with frequencies st_AP; clears
// legalP[0] when a genotype had to be filled in or repaired. The caller holds
// R's random-number state.
void legal_genotypes(int nind, int* damP, int* sireP, int nloci, int* nallP, double* st_AP,
                     int* st_GP, int* legalP, int mtype);

#endif
