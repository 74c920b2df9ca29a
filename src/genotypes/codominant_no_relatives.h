// Genotype draw of an individual with no sampled parent and no offspring.
#ifndef DEREDOV_CODOMINANT_NO_RELATIVES_H
#define DEREDOV_CODOMINANT_NO_RELATIVES_H

#include "genotypes/codominant_locus.h"

// Draws loc.ind's genotype from base-population frequencies and the error
// model of its observations, which show `status`.
void draw_without_relatives(CodominantLocus& loc, GenotypeStatus status);

#endif
