// The named R lists the collapsed routines take. Each is first checked
// against its field table (types, lengths, index ranges; an R error naming
// the field otherwise, so the checks run before any C++ object is alive),
// then read from the checked list inside the guarded body, where what a
// table cannot say is checked (dr_error).
//   data      markers (marker_data.h) and the model: candidates, unsampled
//             categories, design blocks X, merge variables
//   state     parents, error rates, coefficients, unsampled numbers, latent
//             parents' genotypes
//   settings  what is estimated, priors and proposals
#ifndef DEREDOV_R_COLLAPSED_OBJECTS_H
#define DEREDOV_R_COLLAPSED_OBJECTS_H

#include <Rinternals.h>

#include "collapsed/collapsed_chain.h"

// list(markers, model): the checked fields of a data object.
SEXP checked_data(const char* routine, SEXP data);

// The counts the state and settings rules name, from checked data: nind,
// nloci, nbeta, nus (unsampled numbers) and ncn (error rates: per category,
// or per category and locus).
SEXP sizes_list(SEXP d, bool per_locus);

SEXP checked_state(const char* routine, SEXP state, SEXP sizes);
SEXP checked_settings(const char* routine, SEXP settings, SEXP sizes);

// Readers of the checked lists.
ParentageData read_model(SEXP model);
ChainSettings read_settings(SEXP settings, int nbeta, int nus);
ChainState read_state(SEXP state, const ParentageData& p, bool latent = false);
// Latent parents' ids (from nind on) and genotypes, when the state has them.
void read_latent(SEXP state, const MarkerData& m, const ParentageData& p, ChainState& s);

#endif
