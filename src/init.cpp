// Registration of the native routines: the four documented entry points for
// .C (unchanged names and argument counts), and one .Call routine per
// function the R layer, the tests, the benchmarks and the tools reach.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "r/entry_points.h"

extern "C" {
SEXP dr_call_MCMCped(SEXP);
SEXP dr_call_joint(SEXP, SEXP, SEXP);
SEXP dr_call_fillXG(SEXP);
SEXP dr_call_pair_loglik(SEXP);
SEXP dr_call_mismatches(SEXP);
SEXP dr_call_legalG(SEXP);
SEXP call_dr_test_matrix(SEXP);
SEXP call_dr_test_matrix_capacity(SEXP);
SEXP call_dr_test_read_GA(SEXP);
SEXP call_dr_test_read_st(SEXP);
SEXP call_dr_test_read_X_beta(SEXP);
SEXP call_dr_test_rmultinom(SEXP);
SEXP call_dr_test_rdirichlet(SEXP);
SEXP call_dr_test_rmvnorm(SEXP);
SEXP call_dr_test_error_mat(SEXP);
SEXP call_dr_test_lle_g(SEXP);
SEXP call_dr_test_design(SEXP);
SEXP call_dr_bench_stream_pass(SEXP);
SEXP call_dr_test_bernoulli(SEXP);
SEXP call_dr_test_categorical(SEXP);
SEXP call_dr_bench_read_pass(SEXP);
SEXP call_dr_bench_uniform_pass(SEXP);
SEXP call_dr_test_sample_genotypes(SEXP);
SEXP call_dr_test_llp_b(SEXP);
SEXP call_dr_test_lln_p(SEXP);
SEXP call_dr_test_lmvnorm(SEXP);
SEXP call_dr_test_llg_p(SEXP);
SEXP call_dr_test_sampp(SEXP);
SEXP call_dr_test_rmultinomM(SEXP);
SEXP call_dr_test_pair_scale(SEXP);
SEXP dr_collapsed_pairs(SEXP, SEXP, SEXP, SEXP);
SEXP dr_collapsed_chunk(SEXP, SEXP, SEXP, SEXP);
SEXP dr_collapsed_loglik(SEXP, SEXP, SEXP);
SEXP dr_collapsed_rate_mode(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP dr_screen_candidates(SEXP);
SEXP dr_pair_mismatches(SEXP);
SEXP dr_read_bed(SEXP, SEXP, SEXP);
}

namespace {

// Through void (*)(void), which matches every function type, to R's DL_FUNC.
template <class F>
DL_FUNC routine(F* f) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(f));
}

const R_CMethodDef c_methods[] = {{"MCMCped", routine(&MCMCped), 65, nullptr},
                                  {"fillXG", routine(&fillXG), 17, nullptr},
                                  {"mismatches", routine(&mismatches), 11, nullptr},
                                  {"legalG", routine(&legalG), 10, nullptr},
                                  {nullptr, nullptr, 0, nullptr}};

const R_CallMethodDef call_methods[] = {
    {"dr_call_MCMCped", routine(&dr_call_MCMCped), 1},
    {"dr_call_joint", routine(&dr_call_joint), 3},
    {"dr_call_fillXG", routine(&dr_call_fillXG), 1},
    {"dr_call_pair_loglik", routine(&dr_call_pair_loglik), 1},
    {"dr_call_mismatches", routine(&dr_call_mismatches), 1},
    {"dr_call_legalG", routine(&dr_call_legalG), 1},
    {"call_dr_test_matrix", routine(&call_dr_test_matrix), 1},
    {"call_dr_test_matrix_capacity", routine(&call_dr_test_matrix_capacity), 1},
    {"call_dr_test_read_GA", routine(&call_dr_test_read_GA), 1},
    {"call_dr_test_read_st", routine(&call_dr_test_read_st), 1},
    {"call_dr_test_read_X_beta", routine(&call_dr_test_read_X_beta), 1},
    {"call_dr_test_rmultinom", routine(&call_dr_test_rmultinom), 1},
    {"call_dr_test_rdirichlet", routine(&call_dr_test_rdirichlet), 1},
    {"call_dr_test_rmvnorm", routine(&call_dr_test_rmvnorm), 1},
    {"call_dr_test_error_mat", routine(&call_dr_test_error_mat), 1},
    {"call_dr_test_lle_g", routine(&call_dr_test_lle_g), 1},
    {"call_dr_test_design", routine(&call_dr_test_design), 1},
    {"call_dr_bench_stream_pass", routine(&call_dr_bench_stream_pass), 1},
    {"call_dr_test_bernoulli", routine(&call_dr_test_bernoulli), 1},
    {"call_dr_test_categorical", routine(&call_dr_test_categorical), 1},
    {"call_dr_bench_read_pass", routine(&call_dr_bench_read_pass), 1},
    {"call_dr_bench_uniform_pass", routine(&call_dr_bench_uniform_pass), 1},
    {"call_dr_test_sample_genotypes", routine(&call_dr_test_sample_genotypes), 1},
    {"call_dr_test_llp_b", routine(&call_dr_test_llp_b), 1},
    {"call_dr_test_lln_p", routine(&call_dr_test_lln_p), 1},
    {"call_dr_test_lmvnorm", routine(&call_dr_test_lmvnorm), 1},
    {"call_dr_test_llg_p", routine(&call_dr_test_llg_p), 1},
    {"call_dr_test_sampp", routine(&call_dr_test_sampp), 1},
    {"call_dr_test_rmultinomM", routine(&call_dr_test_rmultinomM), 1},
    {"call_dr_test_pair_scale", routine(&call_dr_test_pair_scale), 1},
    {"dr_collapsed_pairs", routine(&dr_collapsed_pairs), 4},
    {"dr_collapsed_chunk", routine(&dr_collapsed_chunk), 4},
    {"dr_collapsed_loglik", routine(&dr_collapsed_loglik), 3},
    {"dr_collapsed_rate_mode", routine(&dr_collapsed_rate_mode), 5},
    {"dr_screen_candidates", routine(&dr_screen_candidates), 1},
    {"dr_pair_mismatches", routine(&dr_pair_mismatches), 1},
    {"dr_read_bed", routine(&dr_read_bed), 3},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" __attribute__((visibility("default"))) void R_init_Deredov(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
  // .C finds the documented entry points by their registered names only.
  R_useDynamicSymbols(dll, FALSE);
}
