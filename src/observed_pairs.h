// Pair likelihoods of observed genotypes under the Cervus error model.
#ifndef DEREDOV_OBSERVED_PAIRS_H
#define DEREDOV_OBSERVED_PAIRS_H

#include "matrixlib/matrix.h"

void calcX_Gcervus(MATLIB::Matrix<double>* X_design_G, int* offid, int noff, int* ndam,
                   int* nsire, int nind, MATLIB::Matrix<int>* Dams_vec,
                   MATLIB::Matrix<int>* Sires_vec, int** G, int nloci, double** A,
                   double E_cervus, double** E_mat, int mtype);

#endif
