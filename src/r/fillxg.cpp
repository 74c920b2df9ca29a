// The fillXG entry point: pair likelihoods of observed genotypes under the
// Cervus error model, for .C callers and (with checked lengths) for .Call;
// and their logarithms over panels of any size, for the scores.
#include <memory>
#include <vector>

#include "model/error_tables.h"
#include "base/markers.h"
#include "pairs/dominant_pairs.h"
#include "pairs/observed_pairs.h"
#include "pairs/pair_inputs.h"
#include "pairs/pair_scale.h"
#include "r/boundary.h"
#include "r/call.h"
#include "base/validate.h"

using MATLIB::Matrix;

namespace {

// Rejects input that would make the computation read outside its arrays:
// sizes, offspring and candidate identifiers, allele counts and genotype
// codes. Zero candidate counts are left to read_candidate_lists, which raises the matrix
// library's dimension error.
void check_fillxg_input(int nind, int noff, const int* ndam, const int* nsire, int nloci,
                        const int* nall, int maxall, const int* offid, const int* damid,
                        const int* sireid, const int* GP, int mtype) {
  check_pair_indices(PairIndices{nind, noff, nloci, offid, ndam, damid, nsire, sireid}, 0);
  check_range(nall, nloci, 1, maxall, "nall (at most maxall)");
  if (mtype == marker::codominant) {
    for (int i = 0; i < nind; ++i) {
      const int* g = GP + static_cast<long long>(i) * 2 * nloci;
      for (int l = 0; l < nloci; ++l) {
        const int a1 = g[2 * l], a2 = g[2 * l + 1];
        if (a1 == marker::missing_allele) continue;
        if (a1 < 0 || a1 >= nall[l] || a2 < 0 || a2 >= nall[l])
          throw dr_error(format_message("invalid G: individual %d has genotype (%d, %d) at locus "
                                        "%d; allele codes run from 0 to %d, missing is -999 in "
                                        "the first code",
                                        i + 1, a1, a2, l + 1, nall[l] - 1));
      }
    }
  } else if (mtype == marker::dominant) {
    for (int i = 0; i < nind; ++i) {
      const int* g = GP + static_cast<long long>(i) * nloci;
      for (int l = 0; l < nloci; ++l)
        if (g[l] != 0 && g[l] != 1 && g[l] != marker::missing_allele)
          throw dr_error(format_message("invalid G: individual %d has phenotype %d at locus %d; "
                                        "dominant phenotypes are 0, 1 or -999",
                                        i + 1, g[l], l + 1));
    }
  }
}

// The checked working structures of a Cervus pair computation, with the
// error tables of E1 and E2 filled.
std::unique_ptr<PairInputs> cervus_inputs(int nind, int noff, int* ndam, int* nsire, int nloci,
                                          int* nall, int maxall, int* offid, int* damid,
                                          int* sireid, double* A, double E1, double E2, int* G,
                                          int mtype) {
  check_fillxg_input(nind, noff, ndam, nsire, nloci, nall, maxall, offid, damid, sireid, G,
                     mtype);
  std::unique_ptr<PairInputs> in(new PairInputs(nind, noff, nloci, maxall, mtype, G, A, nall,
                                                ndam, damid, nsire, sireid));
  fill_error_tables(Matrix<double>(E1), Matrix<double>(E2), in->E_mat.rows(), 1, nall, nloci, false,
            false, mtype);
  return in;
}

}  // namespace

DR_EXPORT void fillXG(int* nindP, int* noffP, int* ndamP, int* nsireP, int* nlociP, int* nallP,
                      int* maxallP, int* nparP, int* offidP, int* damidP, int* sireidP,
                      double* X_design_GP, double* AP, double* E1P, double* E2P, int* GP,
                      int* mtypeP) {
  (void)nparP;  // part of the calling convention, not used
  guarded_entry([&] {
    const int nind = nindP[0], noff = noffP[0], nloci = nlociP[0], maxall = maxallP[0];
    const int mtype = mtypeP[0];
    const double E2 = E2P[0];
    const std::unique_ptr<PairInputs> in =
        cervus_inputs(nind, noff, ndamP, nsireP, nloci, nallP, maxall, offidP, damidP, sireidP,
                      AP, E1P[0], E2, GP, mtype);
    observed_pair_rows(in->X.data(),
                  CandidateLists{noff, offidP, ndamP, nsireP, nind, in->Dams_vec.data(),
                                 in->Sires_vec.data()},
                  in->G.rows(), nloci, in->A.rows(), E2 * (2 - E2), in->E_mat.rows(), mtype);

    long long pos = 0;
    for (int i = 0; i < noff; ++i) {
      const Matrix<double>& x = in->X[i];
      for (int k = 0; k < x.size(); ++k) X_design_GP[pos++] = x[k];
    }
  });
}

namespace {
const NativeArg kFillXGArgs[] = {
    {"nind", "1"},      {"noff", "1"},         {"ndam", "noff"},
    {"nsire", "noff"},  {"nloci", "1"},        {"nall", "nloci", "maxall"},
    {"maxall", "1"},    {"npar", ""},          {"offid", "noff"},
    {"damid", "sum(ndam)"}, {"sireid", "sum(nsire)"}, {"X", "dot(ndam, nsire)"},
    {"A", "sum(nall)"}, {"E1", "1"},           {"E2", "1"},
    {"G", "nind * nloci * ploidy(mtype)"},     {"mtype", "1"}};
}  // namespace

extern "C" SEXP dr_call_fillXG(SEXP args) {
  return native_call("fillXG", &fillXG, kFillXGArgs, args);
}

namespace {

// Log-likelihoods of every pair of observed genotypes, into loglik
// (offspring after offspring, dam-major); arguments as for fillXG. Codominant
// pairs under the Cervus error model, dominant ones by summing over the true
// genotypes (pairs/dominant_pairs.h).
void pair_loglik(int* nindP, int* noffP, int* ndamP, int* nsireP, int* nlociP, int* nallP,
                 int* maxallP, int* offidP, int* damidP, int* sireidP, double* AP, double* E1P,
                 double* E2P, int* GP, int* mtypeP, double* loglik) {
  guarded_entry([&] {
    const int nind = nindP[0], noff = noffP[0], nloci = nlociP[0], maxall = maxallP[0];
    const int mtype = mtypeP[0];
    // other types fill no error table (a mixed set is scored part by part)
    if (!marker::known_type(mtype)) throw dr_error("mtype must be 1 (codominant) or 2 (dominant)");
    const double E2 = E2P[0];
    const std::unique_ptr<PairInputs> in =
        cervus_inputs(nind, noff, ndamP, nsireP, nloci, nallP, maxall, offidP, damidP, sireidP,
                      AP, E1P[0], E2, GP, mtype);
    const CandidateLists cand{noff, offidP, ndamP, nsireP, nind, in->Dams_vec.data(),
                              in->Sires_vec.data()};
    if (mtype == marker::dominant) {
      std::vector<double> q(nloci);
      for (int l = 0; l < nloci; ++l) q[l] = in->A.rows()[l][nallP[l] - 1];
      dominant_pair_loglik(cand, in->G.rows(), nloci, q.data(), E1P[0], E2, loglik);
      return;
    }
    cervus_pair_loglik(cand, in->G.rows(), nloci, in->A.rows(), E2 * (2 - E2), in->E_mat.rows(),
                       in->X, loglik);
  });
}

const NativeArg kPairLoglikArgs[] = {
    {"nind", "1"},          {"noff", "1"},             {"ndam", "noff"},
    {"nsire", "noff"},      {"nloci", "1"},            {"nall", "nloci", "maxall"},
    {"maxall", "1"},        {"offid", "noff"},         {"damid", "sum(ndam)"},
    {"sireid", "sum(nsire)"}, {"A", "sum(nall)"},      {"E1", "1"},
    {"E2", "1"},            {"G", "nind * nloci * ploidy(mtype)"},
    {"mtype", "1"},         {"loglik", "dot(ndam, nsire)"}};
}  // namespace

extern "C" SEXP dr_call_pair_loglik(SEXP args) {
  return native_call("pair_loglik", &pair_loglik, kPairLoglikArgs, args);
}
