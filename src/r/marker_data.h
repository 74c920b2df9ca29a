// The marker fields of a data object (named R list: nind, nloci, nsamp,
// mtype, nall, id, ncat, categories, Gobs, A): checked for type, length and
// range by a field table, then read into MarkerData; the arrays stay R's.
#ifndef DEREDOV_R_MARKER_DATA_H
#define DEREDOV_R_MARKER_DATA_H

#include <Rinternals.h>

#include "collapsed/genotype_evidence.h"

// The checked marker fields of `data` (protected by the caller); an R error
// otherwise, so call it before any C++ object is alive.
SEXP checked_markers(const char* routine, SEXP data);

// MarkerData over a list made by checked_markers; throws dr_error for allele
// counts and codes the kernels cannot use.
MarkerData read_markers(SEXP checked);

#endif
