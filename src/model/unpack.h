// Unpacking of R's flat vectors into the library's working structures.
#ifndef DEREDOV_UNPACK_H
#define DEREDOV_UNPACK_H

#include <map>

#include "matrixlib/matrix.h"

// Genotype rows, individual-major: 2*nloci allele codes per row when
// mtype == 1, otherwise nloci codes.
void read_genotype_rows(int* GP, int nsamp, int nloci, int** G, int mtype);

// Allele frequencies: the loci's lists concatenated in locus order.
void read_frequency_rows(double* AP, int nloci, double** A, int* nall);

// Candidate lists of every offspring: identifier vectors in list order and
// maps from identifier to (last) position.
// Position of candidate `id` in an offspring's candidate map, or -1 when it
// is not a candidate (the map is never extended by the look-up).
inline int candidate_position(const std::map<int, int>& positions, int id) {
  const auto it = positions.find(id);
  return it == positions.end() ? -1 : it->second;
}

void read_candidate_lists(int noff, int* ndam, int* damid, int* nsire, int* sireid,
             std::map<int, int>* Dams, std::map<int, int>* Sires,
             MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec);

// Covariate matrices of every offspring; ndam / nsire are the per-offspring
// row counts of the dam and sire blocks (pairs: their product).
void read_covariate_blocks(int noff, int* ndam, int* nsire, int* npar,
                 double* X_design_betaDusP, double* X_design_betaSusP,
                 double* X_design_betaDSusP, double* X_design_betaDsP,
                 double* X_design_betaSsP, double* X_design_betaDSsP,
                 MATLIB::Matrix<double>* X_design_betaDus, MATLIB::Matrix<double>* X_design_betaSus,
                 MATLIB::Matrix<double>* X_design_betaDSus, MATLIB::Matrix<double>* X_design_betaDs,
                 MATLIB::Matrix<double>* X_design_betaSs, MATLIB::Matrix<double>* X_design_betaDSs);

#endif
