// Log-likelihood of the observed genotypes given the true ones, through the
// genotyping-error tables (error_tables.h).
#ifndef DEREDOV_ERROR_LIKELIHOOD_H
#define DEREDOV_ERROR_LIKELIHOOD_H

// Log-likelihood of the observed genotypes given the true ones.
double error_loglik(int** Gobs, int** G, int nloci, int* id, int nsamp, int* categories,
             double** LE_mat, int mtype);

#endif
