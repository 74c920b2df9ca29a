// Mendelian likelihood of every offspring's genotype given every candidate pair.
#ifndef DEREDOV_MENDELIAN_PAIRS_H
#define DEREDOV_MENDELIAN_PAIRS_H

#include "matrixlib/matrix.h"

void calcX_G(MATLIB::Matrix<double>* X_design_G, int* offid, int noff, int* ndam, int* nsire,
             int nind, MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec, int** G,
             int nloci, double** A, int mtype);

#endif
