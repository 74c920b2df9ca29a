// Genotyping-error tables of a marker set.
//
// A marker set may carry a scale per locus (MarkerData::locus_scale): the
// error rates of that locus are the set's rates times its scale, capped at
// one half. Loci at which true parents and offspring disagree far more often
// than elsewhere (heterozygotes read as homozygotes, null alleles, a badly
// scored locus) get scales above 1, so that a few bad loci neither hide true
// parents nor make relatives look like them.
#ifndef DEREDOV_MARKER_ERROR_TABLES_H
#define DEREDOV_MARKER_ERROR_TABLES_H

#include "collapsed/genotype_evidence.h"

// Fills the per-locus error tables `rows` (plain probabilities) at rates E1,
// E2: ncat of each, or ncat per locus (locus-major) when per_locus.
void fill_marker_error_tables(const MarkerData& m, int ncat, bool per_locus, const double* E1,
                              const double* E2, double* const* rows);

#endif
