// Test entry points of the parentage model: the pedigree likelihood, the
// unsampled-parent, prior and genetic log-likelihoods, the pedigree sampler
// and the matrix form of the categorical draw. Part of the library, not of
// its interface: the R API never calls them.
#include <map>
#include <vector>

#include "matrixlib/matrix.h"
#include "model/pedigree_likelihood.h"
#include "model/pedigree_sampler.h"
#include "r/boundary.h"
#include "base/random_variates.h"
#include "testing/test_shims.h"
#include "model/unpack.h"

using MATLIB::Matrix;

namespace {

// Candidate lists, covariate blocks and merge sizes of a pedigree problem,
// unpacked from flat vectors as the MCMC run unpacks them.
struct PedigreeProblem {
  std::vector<std::map<int, int>> Dams, Sires;
  std::vector<Matrix<int>> Dams_vec, Sires_vec;
  // argument order: Dus, Sus, DSus, Ds, Ss, DSs
  std::vector<Matrix<double>> X[6];
  std::vector<Matrix<double>> mergeN;

  PedigreeProblem(int noff, int* ndam, int* damid, int* nsire, int* sireid, int* ntdam,
                  int* ntsire, int* npar, double* Dus, double* Sus, double* DSus, double* Ds,
                  double* Ss, double* DSs, int nmerge, double* mergeNP)
      : Dams(noff), Sires(noff), Dams_vec(noff), Sires_vec(noff) {
    for (auto& x : X) x.resize(noff);
    read_candidate_lists(noff, ndam, damid, nsire, sireid, Dams.data(), Sires.data(), Dams_vec.data(),
            Sires_vec.data());
    read_covariate_blocks(noff, ntdam, ntsire, npar, Dus, Sus, DSus, Ds, Ss, DSs, X[0].data(), X[1].data(),
                X[2].data(), X[3].data(), X[4].data(), X[5].data());
    // mergeNP: per merge variable a 2 x noff matrix (n1 row, then n2 row)
    for (int m = 0; m < nmerge; ++m)
      mergeN.emplace_back(2, noff, mergeNP + 2LL * noff * m, MATLIB::NORMAL, 0, 0, 0, 0);
  }

  // The model over these arrays and the caller's.
  pedigree_model::ParentageModel model(int noff, int* offid, int* ndam, int* nsire, int nind,
                                       int* ntdam, int* ntsire, int* npar, int* DSuu, int nusd,
                                       int* usdamcat, int nuss, int* ussirecat, int nmerge,
                                       int* mergeV, int* mergeUS) {
    const struct {
      int noff, *offid, *ndam, *nsire, nind, *ntdam, *ntsire, *npar, nusd, *usdamcat, nuss,
          *ussirecat, nmerge, *mergeV, *mergeUS;
    } in{noff,  offid,    ndam, nsire,     nind,   ntdam,  ntsire, npar,
         nusd,  usdamcat, nuss, ussirecat, nmerge, mergeV, mergeUS};
    return pedigree_model::make_parentage_model(
        in, {Dams_vec.data(), Sires_vec.data(), Dams.data(), Sires.data()},
        {X[0].data(), X[1].data(), X[2].data(), X[3].data(), X[4].data(), X[5].data()},
        mergeN.data(), DSuu);
  }
};

Matrix<double> column(const double* x, int n) {
  return Matrix<double>(n, 1, x, MATLIB::NORMAL, 0, 0, 0, 0);
}

}  // namespace

// Pedigree log-likelihood; ratio holds 2*noff values (dams, then sires), read
// and written back.
void dr_test_llp_b(int* noff, int* nind, int* offid, int* dam, int* sire, int* ndam,
                             int* damid, int* nsire, int* sireid, int* ntdam, int* ntsire,
                             int* npar, int* DSuu, double* Dus, double* Sus, double* DSus,
                             double* Ds, double* Ss, double* DSs, double* beta, int* nbeta,
                             double* us, int* nus, int* nusd, int* usdamcat, int* nuss,
                             int* ussirecat, int* nmerge, int* mergeV, int* mergeUS,
                             double* mergeN, double* ratio, double* out) {
  guarded_entry([&] {
    const int n = noff[0];
    PedigreeProblem p(n, ndam, damid, nsire, sireid, ntdam, ntsire, npar, Dus, Sus, DSus, Ds, Ss,
                      DSs, nmerge[0], mergeN);
    Matrix<double> r[2] = {column(ratio, n), column(ratio + n, n)};
    out[0] = parentage_loglik(p.model(n, offid, ndam, nsire, nind[0], ntdam, ntsire, npar, DSuu, nusd[0],
                           usdamcat, nuss[0], ussirecat, nmerge[0], mergeV, mergeUS),
                   dam, sire, column(beta, nbeta[0]), column(us, nus[0]), r);
    for (int i = 0; i < n; ++i) {
      ratio[i] = r[0][i];
      ratio[n + i] = r[1][i];
    }
  });
}

// Unsampled-parent log-likelihood; ratio as for dr_test_llp_b.
void dr_test_lln_p(int* noff, int* nind, int* offid, int* ntdam, int* ntsire, int* dam,
                             int* sire, int* nusd, int* usdamcat, int* nuss, int* ussirecat,
                             double* us, int* nus, double* ratio, double* out) {
  guarded_entry([&] {
    const int n = noff[0];
    Matrix<double> r[2] = {column(ratio, n), column(ratio + n, n)};
    out[0] = unsampled_loglik(offid, n, nind[0], ntdam, ntsire, dam, sire, nusd[0], usdamcat, nuss[0],
                   ussirecat, column(us, nus[0]), r);
  });
}

// Multivariate-normal log density; inv_sigma row-major nbeta x nbeta.
void dr_test_lmvnorm(double* beta, int* nbeta, double* mu, double* log_sum_ev,
                               double* inv_sigma, double* out) {
  guarded_entry([&] {
    const int k = nbeta[0];
    out[0] = mvnorm_log_density(column(beta, k), k, column(mu, k), log_sum_ev[0],
                      Matrix<double>(k, k, inv_sigma, MATLIB::NORMAL, 0, 0, 0, 0));
  });
}

// Runs the pedigree sampler ncalls times in one random stream and records
// the drawn dam and sire of every offspring (call-major).
void dr_test_sampp(int* noff, int* offid, int* dam, int* sire, int* ndam, int* damid,
                             int* nsire, int* sireid, int* ntdam, int* ntsire, int* npar,
                             int* DSuu, double* Dus, double* Sus, double* DSus, double* Ds,
                             double* Ss, double* DSs, double* beta, int* nbeta, double* us,
                             int* nus, int* nusd, int* usdamcat, int* nuss, int* ussirecat,
                             int* nmerge, int* mergeV, int* mergeUS, double* mergeN, double* XG,
                             int* ncalls, int* dam_out, int* sire_out) {
  guarded_entry([&] {
    const int n = noff[0];
    PedigreeProblem p(n, ndam, damid, nsire, sireid, ntdam, ntsire, npar, Dus, Sus, DSus, Ds, Ss,
                      DSs, nmerge[0], mergeN);
    std::vector<Matrix<double>> X;
    long long pos = 0;
    for (int i = 0; i < n; ++i) {
      X.push_back(column(XG + pos, ndam[i] * nsire[i]));
      pos += static_cast<long long>(ndam[i]) * nsire[i];
    }
    const Matrix<double> b = column(beta, nbeta[0]), u = column(us, nus[0]);
    const pedigree_model::ParentageModel model =
        p.model(n, offid, ndam, nsire, 0, ntdam, ntsire, npar, DSuu, nusd[0], usdamcat, nuss[0],
                ussirecat, nmerge[0], mergeV, mergeUS);
    RngScope rng;
    for (int c = 0; c < ncalls[0]; ++c) {
      sample_pairs(model, X.data(), dam, sire, b, u);
      for (int i = 0; i < n; ++i) {
        dam_out[static_cast<long long>(c) * n + i] = dam[offid[i]];
        sire_out[static_cast<long long>(c) * n + i] = sire[offid[i]];
      }
    }
  });
}

// Categorical draws through the matrix form.
void dr_test_rmultinomM(double* prob, int* n, int* ndraws, int* out) {
  guarded_entry([&] {
    RngScope rng;
    const Matrix<double> m = column(prob, n[0]);
    for (int k = 0; k < ndraws[0]; ++k) out[k] = draws::categorical(m.data(), n[0]);
  });
}
