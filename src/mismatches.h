// Number of loci at which an offspring shares no allele with each candidate.
#ifndef DEREDOV_MISMATCHES_H
#define DEREDOV_MISMATCHES_H

#include "matrixlib/matrix.h"

void count_mismatches(MATLIB::Matrix<int>* mmD, MATLIB::Matrix<int>* mmS, int* offid, int noff,
               int* ndam, int* nsire, int nind, MATLIB::Matrix<int>* Dams_vec,
               MATLIB::Matrix<int>* Sires_vec, int** G, int nloci);

#endif
