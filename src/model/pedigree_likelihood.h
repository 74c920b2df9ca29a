// Log-likelihoods of the pedigree: the multinomial-logit parentage model, the
// use of unsampled parents and the coefficient prior.
#ifndef DEREDOV_PEDIGREE_LIKELIHOOD_H
#define DEREDOV_PEDIGREE_LIKELIHOOD_H

#include <map>

#include "matrixlib/matrix.h"
#include "model/pedigree_model.h"

// Multinomial-logit log-likelihood of the current pedigree (dam[id],
// sire[id] the parents of every individual) at coefficients beta (mapped to
// the model's positions) and unsampled numbers us; fills ratio.
double parentage_loglik(const pedigree_model::ParentageModel& model, const int* dam, const int* sire,
             const MATLIB::Matrix<double>& beta, const MATLIB::Matrix<double>& us,
             MATLIB::Matrix<double>* ratio);

// Log-likelihood of the pedigree's use of unsampled parents.
double unsampled_loglik(int* offid, int noff, int nind, int* ntdam, int* ntsire, int* dam, int* sire,
             int nusd, int* usdamcat, int nuss, int* ussirecat, MATLIB::Matrix<double> us,
             MATLIB::Matrix<double>* ratio);

// Multivariate-normal log density from the inverse covariance and the log
// determinant of the covariance.
double mvnorm_log_density(MATLIB::Matrix<double> beta, int nbeta, MATLIB::Matrix<double> mu,
                double log_sum_ev, MATLIB::Matrix<double> inv_sigma);


#endif
