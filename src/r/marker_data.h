// The marker fields of a data object (named R list: nind, nloci, nsamp,
// mtype, nall, id, ncat, categories, Gobs, A), checked for type, length and
// range; the arrays stay R's.
#ifndef DEREDOV_R_MARKER_DATA_H
#define DEREDOV_R_MARKER_DATA_H

#include <Rinternals.h>

#include "collapsed/genotype_evidence.h"

MarkerData read_markers(SEXP d);

#endif
