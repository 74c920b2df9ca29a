// Number of loci at which an offspring shares no allele with each candidate.
#ifndef DEREDOV_CALCX_GMM_H
#define DEREDOV_CALCX_GMM_H

#include "matrixlib/matrix.h"

void calcX_Gmm(MATLIB::Matrix<int>* mmD, MATLIB::Matrix<int>* mmS, int* offid, int noff,
               int* ndam, int* nsire, int nind, MATLIB::Matrix<int>* Dams_vec,
               MATLIB::Matrix<int>* Sires_vec, int** G, int nloci);

#endif
