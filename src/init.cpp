// Registration of the native routines: the four documented entry points for
// .C (unchanged names and argument counts), and one .Call routine per
// function the R layer, the tests, the benchmarks and the tools reach.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "entry_points.h"

extern "C" {
SEXP dr_call_MCMCped(SEXP);
SEXP dr_call_fillXG(SEXP);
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
SEXP call_dr_test_stream_pass(SEXP);
SEXP call_dr_test_bernoulli(SEXP);
SEXP call_dr_test_categorical(SEXP);
SEXP call_dr_test_read_pass(SEXP);
SEXP call_dr_test_uniform_pass(SEXP);
SEXP call_dr_test_sample_genotypes(SEXP);
SEXP call_dr_test_llp_b(SEXP);
SEXP call_dr_test_lln_p(SEXP);
SEXP call_dr_test_lmvnorm(SEXP);
SEXP call_dr_test_llg_p(SEXP);
SEXP call_dr_test_sampp(SEXP);
SEXP call_dr_test_rmultinomM(SEXP);
SEXP call_dr_test_pair_scale(SEXP);
}

namespace {

const R_CMethodDef c_methods[] = {
    {"MCMCped", (DL_FUNC)&MCMCped, 65, nullptr},
    {"fillXG", (DL_FUNC)&fillXG, 17, nullptr},
    {"mismatches", (DL_FUNC)&mismatches, 11, nullptr},
    {"legalG", (DL_FUNC)&legalG, 10, nullptr},
    {nullptr, nullptr, 0, nullptr}};

const R_CallMethodDef call_methods[] = {
    {"dr_call_MCMCped", (DL_FUNC)&dr_call_MCMCped, 1},
    {"dr_call_fillXG", (DL_FUNC)&dr_call_fillXG, 1},
    {"dr_call_mismatches", (DL_FUNC)&dr_call_mismatches, 1},
    {"dr_call_legalG", (DL_FUNC)&dr_call_legalG, 1},
    {"call_dr_test_matrix", (DL_FUNC)&call_dr_test_matrix, 1},
    {"call_dr_test_matrix_capacity", (DL_FUNC)&call_dr_test_matrix_capacity, 1},
    {"call_dr_test_read_GA", (DL_FUNC)&call_dr_test_read_GA, 1},
    {"call_dr_test_read_st", (DL_FUNC)&call_dr_test_read_st, 1},
    {"call_dr_test_read_X_beta", (DL_FUNC)&call_dr_test_read_X_beta, 1},
    {"call_dr_test_rmultinom", (DL_FUNC)&call_dr_test_rmultinom, 1},
    {"call_dr_test_rdirichlet", (DL_FUNC)&call_dr_test_rdirichlet, 1},
    {"call_dr_test_rmvnorm", (DL_FUNC)&call_dr_test_rmvnorm, 1},
    {"call_dr_test_error_mat", (DL_FUNC)&call_dr_test_error_mat, 1},
    {"call_dr_test_lle_g", (DL_FUNC)&call_dr_test_lle_g, 1},
    {"call_dr_test_design", (DL_FUNC)&call_dr_test_design, 1},
    {"call_dr_test_stream_pass", (DL_FUNC)&call_dr_test_stream_pass, 1},
    {"call_dr_test_bernoulli", (DL_FUNC)&call_dr_test_bernoulli, 1},
    {"call_dr_test_categorical", (DL_FUNC)&call_dr_test_categorical, 1},
    {"call_dr_test_read_pass", (DL_FUNC)&call_dr_test_read_pass, 1},
    {"call_dr_test_uniform_pass", (DL_FUNC)&call_dr_test_uniform_pass, 1},
    {"call_dr_test_sample_genotypes", (DL_FUNC)&call_dr_test_sample_genotypes, 1},
    {"call_dr_test_llp_b", (DL_FUNC)&call_dr_test_llp_b, 1},
    {"call_dr_test_lln_p", (DL_FUNC)&call_dr_test_lln_p, 1},
    {"call_dr_test_lmvnorm", (DL_FUNC)&call_dr_test_lmvnorm, 1},
    {"call_dr_test_llg_p", (DL_FUNC)&call_dr_test_llg_p, 1},
    {"call_dr_test_sampp", (DL_FUNC)&call_dr_test_sampp, 1},
    {"call_dr_test_rmultinomM", (DL_FUNC)&call_dr_test_rmultinomM, 1},
    {"call_dr_test_pair_scale", (DL_FUNC)&call_dr_test_pair_scale, 1},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" __attribute__((visibility("default"))) void R_init_Deredov(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
  // .C finds the documented entry points by their registered names only.
  R_useDynamicSymbols(dll, FALSE);
}
