// Pair likelihoods of observed genotypes under the Cervus error model.
#ifndef DEREDOV_OBSERVED_PAIRS_H
#define DEREDOV_OBSERVED_PAIRS_H

#include "model/candidate_lists.h"
#include "matrixlib/matrix.h"

void observed_pair_rows(MATLIB::Matrix<double>* X_design_G, const CandidateLists& cand, int** G,
                   int nloci, double** A, double E_cervus, double** E_mat, int mtype);

#endif
