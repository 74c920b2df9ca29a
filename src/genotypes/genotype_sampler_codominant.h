// Gibbs sweep over the true genotypes of codominant markers.
#ifndef DEREDOV_GENOTYPE_SAMPLER_CODOMINANT_H
#define DEREDOV_GENOTYPE_SAMPLER_CODOMINANT_H

#include "genotypes/genotype_common.h"

// One sweep over every individual and locus; with estA the allele
// frequencies are redrawn locus by locus.
void sweep_codominant_genotypes(const GenotypeData& d, bool estA);

#endif
