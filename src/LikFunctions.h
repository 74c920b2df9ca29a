// Log-likelihoods of the observed genotypes, the pedigree, the unsampled
// parents and the coefficient prior.
#ifndef DEREDOV_LIKFUNCTIONS_H
#define DEREDOV_LIKFUNCTIONS_H

#include <map>

#include "matrixlib/matrix.h"

// Log-likelihood of the observed genotypes given the true ones.
double LLE_G(int** Gobs, int** G, int nloci, int* id, int nsamp, int* categories,
             double** LE_mat, int mtype);

// Codominant relation class (0..6) of an observed genotype (o1, o2) to a
// true genotype (a1, a2).
inline int relation_class(int o1, int o2, int a1, int a2) {
  if (o1 == o2) {
    if (o1 == a1 && o1 == a2) return 0;
    if (o1 == a1 || o1 == a2) return 1;
    return 2;
  }
  int k = (a1 == a2) ? 4 : 5;
  if (o1 == a1) {
    if (o2 == a2) k = 3;
  } else {
    if (o2 == a1 && o1 == a2) k = 3;
    if (o2 != a1 && o2 != a2 && o1 != a2) k = 6;
  }
  return k;
}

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
