// Gibbs step of the pedigree: a new dam-sire pair for every offspring.
#ifndef DEREDOV_PEDIGREE_SAMPLER_H
#define DEREDOV_PEDIGREE_SAMPLER_H

#include "matrixlib/matrix.h"
#include "model/pedigree_model.h"

// Draws every offspring's pair from its weights: the genetic likelihood of
// each candidate pair (X_design_G[i], dam-major) times the parentage model
// at coefficients beta and unsampled numbers us; writes dam[offid[i]] and
// sire[offid[i]].
void sample_pairs(const pedigree_model::ParentageModel& model, MATLIB::Matrix<double>* X_design_G,
           int* dam, int* sire, const MATLIB::Matrix<double>& beta,
           const MATLIB::Matrix<double>& us);

#endif
