// Gibbs step of the pedigree: a new dam-sire pair for every offspring.
#ifndef DEREDOV_PEDIGREE_SAMPLER_H
#define DEREDOV_PEDIGREE_SAMPLER_H

#include "matrixlib/matrix.h"

// Returns void, so any result leaves only through its pointer parameters, such as dam and sire;
// beta and us are the only Matrix parameters passed by value, and nind, nmerge, nusd and nuss are
// plain ints.
void sampP(int* offid, int noff, MATLIB::Matrix<double>* X_design_G, int* npar, int* DSuu,
           MATLIB::Matrix<double>* X_design_betaDus, MATLIB::Matrix<double>* X_design_betaSus,
           MATLIB::Matrix<double>* X_design_betaDSus, MATLIB::Matrix<double>* X_design_betaDs,
           MATLIB::Matrix<double>* X_design_betaSs, MATLIB::Matrix<double>* X_design_betaDSs,
           int* dam, int* sire, MATLIB::Matrix<double> beta, MATLIB::Matrix<double> us,
           int* usdamcat, int* ussirecat, int nusd, int nuss, int* ndam, int* nsire, int* ntdam,
           int* ntsire, MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec, int nind,
           int nmerge, int* mergeV, int* mergeUS, MATLIB::Matrix<double>* mergeN);

#endif
