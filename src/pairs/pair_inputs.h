// The working structures of a pair-likelihood computation from observed or
// true genotypes, unpacked from R's flat vectors: genotype rows, allele
// frequencies, one category of error tables (filled by the caller), the
// candidate vectors and maps, and one empty pair vector per offspring.
#ifndef DEREDOV_PAIR_INPUTS_H
#define DEREDOV_PAIR_INPUTS_H

#include <map>
#include <vector>

#include "model/error_tables.h"
#include "base/errors.h"
#include "base/markers.h"
#include "matrixlib/matrix.h"
#include "model/unpack.h"

struct PairInputs {
  RowArray<int> G;
  RowArray<double> A;
  RowArray<double> E_mat;
  std::vector<MATLIB::Matrix<double>> X;
  std::vector<MATLIB::Matrix<int>> Dams_vec, Sires_vec;
  std::vector<std::map<int, int>> Dams, Sires;

  PairInputs(int nind, int noff, int nloci, int maxall, int mtype, int* GP, double* AP,
             int* nall, int* ndam, int* damid, int* nsire, int* sireid)
      : G(nind, mtype == marker::codominant ? 2LL * nloci : nloci, "G"),
        A(nloci, maxall, "A"),
        E_mat(nloci, error_table_width(mtype), "E_mat"),
        X(noff),
        Dams_vec(noff),
        Sires_vec(noff),
        Dams(noff),
        Sires(noff) {
    read_genotype_rows(GP, nind, nloci, G.rows(), mtype);
    read_frequency_rows(AP, nloci, A.rows(), nall);
    read_candidate_lists(noff, ndam, damid, nsire, sireid, Dams.data(), Sires.data(), Dams_vec.data(),
            Sires_vec.data());
  }
};

#endif
