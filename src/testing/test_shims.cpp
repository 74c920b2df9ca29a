// Entry points that expose internal functions to the package's tests. They
// are part of the library but not of its interface: the R API never calls
// them.
#include <map>
#include <vector>

#include "model/error_likelihood.h"
#include "model/error_tables.h"
#include "matrixlib/matrix.h"
#include "r/boundary.h"
#include "base/random_variates.h"
#include "testing/test_shims.h"
#include "model/unpack.h"

using MATLIB::Matrix;

namespace {

Matrix<double> matrix_from(const int* dims, const double* x) {
  return Matrix<double>(dims[0], dims[1], x, MATLIB::NORMAL, 0, 0, 0, 0);
}

// Writes shape, capacity and elements of m into R's vectors.
void matrix_to(const Matrix<double>& m, int* shape, double* out) {
  shape[0] = m.rows();
  shape[1] = m.cols();
  shape[2] = m.capacity();
  for (int k = 0; k < m.size(); ++k) out[k] = m[k];
}

}  // namespace

// ---- matrix library ---------------------------------------------------------

// Applies operation `op` to a (dims_a) and b (dims_b):
// 1 +=, 2 -=, 3 *=, 4 /=, 5 free +, 6 free -, 7 free *, 8 transpose,
// 14 ones<double>(dims_a), 15 ones<int>(dims_a), 18 fabs(a), 19 unary -a, 20 scalar b[0] + a, 21 a - scalar b[0],
// 22 a / scalar b[0], 23 a = b (assignment), 24 int ones(dims_a) - 1.
void dr_test_matrix(int* op, int* dims_a, double* a, int* dims_b, double* b,
                              int* shape, double* out) {
  guarded_entry([&] {
    Matrix<double> A = matrix_from(dims_a, a);
    Matrix<double> B = matrix_from(dims_b, b);
    Matrix<double> R;
    switch (op[0]) {
      case 1: A += B; R = A; break;
      case 2: A -= B; R = A; break;
      case 3: A *= B; R = A; break;
      case 4: A /= B; R = A; break;
      case 5: R = A + B; break;
      case 6: R = A - B; break;
      case 7: R = A * B; break;
      case 8: R = MATLIB::t(A); break;
      case 14: R = MATLIB::ones<double>(dims_a[0], dims_a[1]); break;
      case 15: {
        Matrix<int> I = MATLIB::ones<int>(dims_a[0], dims_a[1]);
        R = Matrix<double>(I.rows(), I.cols());
        for (int k = 0; k < I.size(); ++k) R[k] = I[k];
        break;
      }
      case 18: R = MATLIB::fabs(A); break;
      case 19: R = -A; break;
      case 20: R = b[0] + A; break;
      case 21: R = A - b[0]; break;
      case 22: R = A / b[0]; break;
      case 23: A = B; matrix_to(A, shape, out); return;
      case 24: {
        Matrix<int> I = MATLIB::ones<int>(dims_a[0], dims_a[1]) - 1;
        R = Matrix<double>(I.rows(), I.cols());
        for (int k = 0; k < I.size(); ++k) R[k] = I[k];
        break;
      }
      default: throw dr_error("unknown matrix operation");
    }
    matrix_to(R, shape, out);
  });
}

// Capacity after constructing a matrix of n0 elements and assigning one of
// each size in sizes[0..nsizes-1] in turn; capacities[k] after assignment k.
void dr_test_matrix_capacity(int* n0, int* sizes, int* nsizes, int* capacities) {
  guarded_entry([&] {
    Matrix<double> m(n0[0], 1);
    capacities[0] = m.capacity();
    for (int k = 0; k < nsizes[0]; ++k) {
      m = Matrix<double>(sizes[k], 1);
      capacities[k + 1] = m.capacity();
    }
  });
}

// ---- input unpacking --------------------------------------------------------

// Unpacks genotypes (w values per row) and frequencies, echoing them back
// through the row pointers.
void dr_test_read_GA(int* GP, int* nsamp, int* nloci, int* mtype, int* Gout,
                               double* AP, int* nall, int* maxall, double* Aout) {
  guarded_entry([&] {
    const int w = mtype[0] == 1 ? 2 * nloci[0] : nloci[0];
    RowArray<int> G(nsamp[0], w, "G");
    RowArray<double> A(nloci[0], maxall[0], "A");
    read_genotype_rows(GP, nsamp[0], nloci[0], G.rows(), mtype[0]);
    read_frequency_rows(AP, nloci[0], A.rows(), nall);
    for (int i = 0; i < nsamp[0]; ++i)
      for (int j = 0; j < w; ++j) Gout[i * w + j] = G.rows()[i][j];
    for (int l = 0; l < nloci[0]; ++l)
      for (int a = 0; a < maxall[0]; ++a) Aout[l * maxall[0] + a] = A.rows()[l][a];
  });
}

// Unpacks dam candidate lists; per offspring writes the identifier vector and,
// for each listed identifier, the position its map holds.
void dr_test_read_st(int* noff, int* ndam, int* damid, int* vec_out, int* map_out) {
  guarded_entry([&] {
    const int n = noff[0];
    std::vector<std::map<int, int>> Dams(n), Sires(n);
    std::vector<Matrix<int>> Dvec(n), Svec(n);
    read_candidate_lists(n, ndam, damid, ndam, damid, Dams.data(), Sires.data(), Dvec.data(), Svec.data());
    long long pos = 0;
    for (int i = 0; i < n; ++i)
      for (int e = 0; e < ndam[i]; ++e, ++pos) {
        vec_out[pos] = Dvec[i][e];
        map_out[pos] = Dams[i][damid[pos]];
      }
  });
}

// Unpacks covariate blocks with row counts nd, ns and writes every offspring's
// six matrices back concatenated in npar order (empty blocks write nothing).
void dr_test_read_X_beta(int* noff, int* nd, int* ns, int* npar, double* Dus,
                                   double* Sus, double* DSus, double* Ds, double* Ss, double* DSs,
                                   double* out) {
  guarded_entry([&] {
    const int n = noff[0];
    std::vector<Matrix<double>> X[6];
    for (auto& v : X) v.resize(n);
    // X[] in argument order Dus, Sus, DSus, Ds, Ss, DSs
    read_covariate_blocks(n, nd, ns, npar, Dus, Sus, DSus, Ds, Ss, DSs, X[0].data(), X[1].data(),
                X[2].data(), X[3].data(), X[4].data(), X[5].data());
    const int npar_order[6] = {0, 3, 1, 4, 2, 5};  // Dus, Ds, Sus, Ss, DSus, DSs
    long long pos = 0;
    for (int i = 0; i < n; ++i)
      for (int b = 0; b < 6; ++b) {
        if (npar[b] <= 0) continue;
        const Matrix<double>& m = X[npar_order[b]][i];
        for (int k = 0; k < m.size(); ++k) out[pos++] = m[k];
      }
  });
}

// ---- random variates --------------------------------------------------------

void dr_test_rmultinom(double* prob, int* n, int* ndraws, int* out) {
  guarded_entry([&] {
    RngScope rng;
    for (int k = 0; k < ndraws[0]; ++k) out[k] = draws::categorical(prob, n[0]);
  });
}

void dr_test_rdirichlet(double* count, int* K, double* freq) {
  guarded_entry([&] {
    RngScope rng;
    rdirichlet(count, K[0], freq);
  });
}

void dr_test_rmvnorm(double* mean, double* chol, int* K, double* out) {
  guarded_entry([&] {
    RngScope rng;
    Matrix<double> m(K[0], 1, mean, MATLIB::NORMAL, 0, 0, 0, 0);
    Matrix<double> c(K[0], K[0], chol, MATLIB::NORMAL, 0, 0, 0, 0);
    Matrix<double> r = draw_mvnorm(m, c, K[0]);
    for (int k = 0; k < K[0]; ++k) out[k] = r[k];
  });
}

// ---- genotyping-error model -------------------------------------------------

// Error tables for nloci loci and ncat categories; out holds the tables of
// all loci back to back.
void dr_test_error_mat(double* E1, double* E2, int* nE, int* ncat, int* nall,
                                 int* nloci, int* LogL, int* perlocus, int* mtype, double* out) {
  guarded_entry([&] {
    const int width = error_table_width(mtype[0]);
    RowArray<double> E(nloci[0], static_cast<long long>(ncat[0]) * width, "E_mat");
    Matrix<double> e1(nE[0], 1, E1, MATLIB::NORMAL, 0, 0, 0, 0);
    Matrix<double> e2(nE[0], 1, E2, MATLIB::NORMAL, 0, 0, 0, 0);
    fill_error_tables(e1, e2, E.rows(), ncat[0], nall, nloci[0], LogL[0] != 0, perlocus[0] != 0,
              mtype[0]);
    const long long n = static_cast<long long>(nloci[0]) * ncat[0] * width;
    for (long long k = 0; k < n; ++k) out[k] = E.block()[k];
  });
}

// Log-likelihood of observed genotypes (nsamp rows) given true ones (nind rows).
void dr_test_lle_g(int* GobsP, int* GP, int* nsamp, int* nind, int* nloci, int* id,
                             int* categories, double* LEP, int* ncat, int* mtype, double* out) {
  guarded_entry([&] {
    const int w = mtype[0] == 1 ? 2 * nloci[0] : nloci[0];
    const int width = error_table_width(mtype[0]);
    RowArray<int> Gobs(nsamp[0], w, "Gobs");
    RowArray<int> G(nind[0], w, "G");
    RowArray<double> LE(nloci[0], static_cast<long long>(ncat[0]) * width, "LE_mat");
    read_genotype_rows(GobsP, nsamp[0], nloci[0], Gobs.rows(), mtype[0]);
    read_genotype_rows(GP, nind[0], nloci[0], G.rows(), mtype[0]);
    const long long n = static_cast<long long>(nloci[0]) * ncat[0] * width;
    for (long long k = 0; k < n; ++k) LE.block()[k] = LEP[k];
    out[0] = error_loglik(Gobs.rows(), G.rows(), nloci[0], id, nsamp[0], categories, LE.rows(), mtype[0]);
  });
}

// ---- design matrices --------------------------------------------------------

// ---- parentage model --------------------------------------------------------

// ---- genotype samplers ------------------------------------------------------

// ---- legal starting genotypes -----------------------------------------------

// ---- MCMC run ---------------------------------------------------------------
