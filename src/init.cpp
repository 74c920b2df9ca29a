// Registration of the native routines: the four documented entry points for
// .C (unchanged names and argument counts), and one .Call routine per
// function the R layer, the tests, the benchmarks and the tools reach.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "r/entry_points.h"

extern "C" {
// C-linkage declarations of the .Call routines, so the names they are defined under are the ones
// the table below points to. Each takes and returns SEXP, and the number of SEXP parameters here
// is the count its table entry must give, since R checks the arguments of a .Call against that
// count.
SEXP dr_call_MCMCped(SEXP);
SEXP dr_call_joint(SEXP, SEXP, SEXP);
SEXP dr_call_fillXG(SEXP);
SEXP dr_call_pair_loglik(SEXP);
SEXP dr_call_mismatches(SEXP);
SEXP dr_call_legalG(SEXP);
SEXP dr_call_test_matrix(SEXP);
SEXP dr_call_test_matrix_capacity(SEXP);
SEXP dr_call_test_read_GA(SEXP);
SEXP dr_call_test_read_st(SEXP);
SEXP dr_call_test_read_X_beta(SEXP);
SEXP dr_call_test_rmultinom(SEXP);
SEXP dr_call_test_rdirichlet(SEXP);
SEXP dr_call_test_rmvnorm(SEXP);
SEXP dr_call_test_error_mat(SEXP);
SEXP dr_call_test_lle_g(SEXP);
SEXP dr_call_test_design(SEXP);
SEXP dr_call_bench_stream_pass(SEXP);
SEXP dr_call_test_bernoulli(SEXP);
SEXP dr_call_test_categorical(SEXP);
SEXP dr_call_bench_read_pass(SEXP);
SEXP dr_call_bench_uniform_pass(SEXP);
SEXP dr_call_test_sample_genotypes(SEXP);
SEXP dr_call_test_llp_b(SEXP);
SEXP dr_call_test_lln_p(SEXP);
SEXP dr_call_test_lmvnorm(SEXP);
SEXP dr_call_test_sampp(SEXP);
SEXP dr_call_test_rmultinomM(SEXP);
SEXP dr_call_test_pair_scale(SEXP);
SEXP dr_call_collapsed_pairs(SEXP, SEXP, SEXP, SEXP);
SEXP dr_call_collapsed_chunk(SEXP, SEXP, SEXP, SEXP);
SEXP dr_call_collapsed_loglik(SEXP, SEXP, SEXP);
SEXP dr_call_collapsed_rate_mode(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP dr_call_pair_relationships(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP dr_call_screen_candidates(SEXP);
SEXP dr_call_pair_mismatches(SEXP);
SEXP dr_call_read_bed(SEXP, SEXP, SEXP);
}

namespace {

// Through void (*)(void), which matches every function type, to R's DL_FUNC.
template <class F>
DL_FUNC routine(F* f) {
  // The pointer is only stored here: R calls it back with as many arguments as its table entry
  // states, so that count, not this cast, decides how the function is called.
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(f));
}

// Each entry holds a name, a function, an argument count and nullptr for the argument types, so R
// checks only the count of a .C call. The counts 65, 17, 11 and 10 must equal the parameters of
// the functions declared in r/entry_points.h. The all-null entry ends the table, which is how
// R_registerRoutines finds its length.
const R_CMethodDef c_methods[] = {{"MCMCped", routine(&MCMCped), 65, nullptr},
                                  {"fillXG", routine(&fillXG), 17, nullptr},
                                  {"mismatches", routine(&mismatches), 11, nullptr},
                                  {"legalG", routine(&legalG), 10, nullptr},
                                  {nullptr, nullptr, 0, nullptr}};

// Each count equals the SEXP parameters declared above; for example, dr_collapsed_rate_mode takes
// five and is registered with 5. This table also ends with an all-null entry.
const R_CallMethodDef call_methods[] = {
    {"dr_MCMCped", routine(&dr_call_MCMCped), 1},
    {"dr_joint", routine(&dr_call_joint), 3},
    {"dr_fillXG", routine(&dr_call_fillXG), 1},
    {"dr_pair_loglik", routine(&dr_call_pair_loglik), 1},
    {"dr_mismatches", routine(&dr_call_mismatches), 1},
    {"dr_legalG", routine(&dr_call_legalG), 1},
    {"dr_test_matrix", routine(&dr_call_test_matrix), 1},
    {"dr_test_matrix_capacity", routine(&dr_call_test_matrix_capacity), 1},
    {"dr_test_read_GA", routine(&dr_call_test_read_GA), 1},
    {"dr_test_read_st", routine(&dr_call_test_read_st), 1},
    {"dr_test_read_X_beta", routine(&dr_call_test_read_X_beta), 1},
    {"dr_test_rmultinom", routine(&dr_call_test_rmultinom), 1},
    {"dr_test_rdirichlet", routine(&dr_call_test_rdirichlet), 1},
    {"dr_test_rmvnorm", routine(&dr_call_test_rmvnorm), 1},
    {"dr_test_error_mat", routine(&dr_call_test_error_mat), 1},
    {"dr_test_lle_g", routine(&dr_call_test_lle_g), 1},
    {"dr_test_design", routine(&dr_call_test_design), 1},
    {"dr_bench_stream_pass", routine(&dr_call_bench_stream_pass), 1},
    {"dr_test_bernoulli", routine(&dr_call_test_bernoulli), 1},
    {"dr_test_categorical", routine(&dr_call_test_categorical), 1},
    {"dr_bench_read_pass", routine(&dr_call_bench_read_pass), 1},
    {"dr_bench_uniform_pass", routine(&dr_call_bench_uniform_pass), 1},
    {"dr_test_sample_genotypes", routine(&dr_call_test_sample_genotypes), 1},
    {"dr_test_llp_b", routine(&dr_call_test_llp_b), 1},
    {"dr_test_lln_p", routine(&dr_call_test_lln_p), 1},
    {"dr_test_lmvnorm", routine(&dr_call_test_lmvnorm), 1},
    {"dr_test_sampp", routine(&dr_call_test_sampp), 1},
    {"dr_test_rmultinomM", routine(&dr_call_test_rmultinomM), 1},
    {"dr_test_pair_scale", routine(&dr_call_test_pair_scale), 1},
    {"dr_collapsed_pairs", routine(&dr_call_collapsed_pairs), 4},
    {"dr_collapsed_chunk", routine(&dr_call_collapsed_chunk), 4},
    {"dr_collapsed_loglik", routine(&dr_call_collapsed_loglik), 3},
    {"dr_collapsed_rate_mode", routine(&dr_call_collapsed_rate_mode), 5},
    {"dr_pair_relationships", routine(&dr_call_pair_relationships), 6},
    {"dr_screen_candidates", routine(&dr_call_screen_candidates), 1},
    {"dr_pair_mismatches", routine(&dr_call_pair_mismatches), 1},
    {"dr_read_bed", routine(&dr_call_read_bed), 3},
    {nullptr, nullptr, 0}};

}  // namespace

// R calls R_init_ followed by the library's name when it loads the shared library, so this name
// must match the library. Default visibility keeps the symbol exported even where a build hides
// symbols by default.
extern "C" __attribute__((visibility("default"))) void R_init_Deredov(DllInfo* dll) {
  // The two nullptr arguments register no .Fortran and no .External routines.
  R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
  // .C finds the documented entry points by their registered names only.
  R_useDynamicSymbols(dll, FALSE);
}
