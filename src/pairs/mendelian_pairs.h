// Mendelian likelihood of every offspring's genotype given every candidate pair.
#ifndef DEREDOV_MENDELIAN_PAIRS_H
#define DEREDOV_MENDELIAN_PAIRS_H

#include "model/candidate_lists.h"
#include "matrixlib/matrix.h"

void mendelian_pair_rows(MATLIB::Matrix<double>* X_design_G, const CandidateLists& cand, int** G, int nloci,
             double** A, int mtype);

#endif
