// Genotype draw of an individual with one sampled parent (alleles da), or
// with offspring and at most one sampled parent, by gamete rows.
#ifndef DEREDOV_CODOMINANT_GAMETE_ROWS_H
#define DEREDOV_CODOMINANT_GAMETE_ROWS_H

#include "genotypes/codominant_locus.h"

void draw_from_gamete_rows(CodominantLocus& loc, bool one_parent, const int* da);

#endif
