// Log-likelihoods of the pedigree: the multinomial-logit parentage model, the
// use of unsampled parents, the genetic likelihood of the pedigree and the
// coefficient prior.
#ifndef DEREDOV_PEDIGREE_LIKELIHOOD_H
#define DEREDOV_PEDIGREE_LIKELIHOOD_H

#include <map>

#include "matrixlib/matrix.h"

// Multinomial-logit log-likelihood of the current pedigree; fills ratio.
double LLP_B(int* offid, int noff, int nind, MATLIB::Matrix<double>* X_design_betaDus,
             MATLIB::Matrix<double>* X_design_betaSus, MATLIB::Matrix<double>* X_design_betaDSus,
             MATLIB::Matrix<double>* X_design_betaDs, MATLIB::Matrix<double>* X_design_betaSs,
             MATLIB::Matrix<double>* X_design_betaDSs, int* npar, int* DSuu, int* dam, int* sire,
             MATLIB::Matrix<double> beta, int* ntdam, int* ntsire, int* ndam, int* nsire,
             std::map<int, int>* Dams, std::map<int, int>* Sires, int nusd, int* usdamcat,
             int nuss, int* ussirecat, MATLIB::Matrix<double> us, MATLIB::Matrix<double>* ratio,
             int nmerge, int* mergeV, int* mergeUS, MATLIB::Matrix<double>* mergeN);

// Log-likelihood of the pedigree's use of unsampled parents.
double LLN_P(int* offid, int noff, int nind, int* ntdam, int* ntsire, int* dam, int* sire,
             int nusd, int* usdamcat, int nuss, int* ussirecat, MATLIB::Matrix<double> us,
             MATLIB::Matrix<double>* ratio);

// Multivariate-normal log density from the inverse covariance and the log
// determinant of the covariance.
double lmvnormM(MATLIB::Matrix<double> beta, int nbeta, MATLIB::Matrix<double> mu,
                double log_sum_ev, MATLIB::Matrix<double> inv_sigma);

// Genetic log-likelihood of the current pedigree.
double LLG_P(int* offid, int noff, MATLIB::Matrix<double>* X_design_G, int* dam, int* sire,
             int* nsire, std::map<int, int>* Dams, std::map<int, int>* Sires);

#endif
