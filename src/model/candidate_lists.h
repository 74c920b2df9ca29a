// The candidate lists of every offspring as the pair kernels read them: a
// view of arrays owned elsewhere. Offspring i is individual offid[i]; its
// ndam[i] candidate dams are listed in Dams_vec[i] and its nsire[i] candidate
// sires in Sires_vec[i]; an identifier of nind or more stands for a parent
// that was not sampled.
#ifndef DEREDOV_CANDIDATE_LISTS_H
#define DEREDOV_CANDIDATE_LISTS_H

#include "matrixlib/matrix.h"

struct CandidateLists {
  int noff;
  int* offid;
  int* ndam;
  int* nsire;
  int nind;
  MATLIB::Matrix<int>* Dams_vec;
  MATLIB::Matrix<int>* Sires_vec;
};

#endif
