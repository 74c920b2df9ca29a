// Number of loci at which an offspring shares no allele with each candidate.
#ifndef DEREDOV_MISMATCHES_H
#define DEREDOV_MISMATCHES_H

#include "model/candidate_lists.h"
#include "matrixlib/matrix.h"

void count_mismatches(MATLIB::Matrix<int>* mmD, MATLIB::Matrix<int>* mmS,
                      const CandidateLists& cand, int** G, int nloci);

#endif
