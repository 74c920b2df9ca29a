// The test-only routines, registered for .Call like the rest: each takes a
// named list matched to its argument table (names as the R wrappers in
// native.R use them) and returns the list after the call.
#include "testing/test_shims.h"
#include "r/call.h"

namespace {
// The names follow the parameters of dr_test_matrix in order. After the call, shape holds rows,
// columns and capacity, so it needs three slots, and out needs rows times columns of the result: 6
// for a 2 x 3 result.
const NativeArg k_dr_test_matrix[] = {{"op", ""}, {"dims_a", ""}, {"a", ""},  {"dims_b", ""},
                                      {"b", ""},  {"shape", ""},  {"out", ""}};
// capacities needs nsizes + 1 slots. The first records the capacity after constructing n0
// elements, then there is one per assignment, so sizes = {4, 2} returns three values.
const NativeArg k_dr_test_matrix_capacity[] = {
    {"n0", ""}, {"sizes", ""}, {"nsizes", ""}, {"capacities", ""}};
// G receives nsamp rows of 2 * nloci values when mtype is 1 and nloci values otherwise. A receives
// nloci rows of maxall frequencies, row by row.
const NativeArg k_dr_test_read_GA[] = {{"GP", ""},    {"nsamp", ""},  {"nloci", ""},
                                       {"mtype", ""}, {"G", ""},      {"AP", ""},
                                       {"nall", ""},  {"maxall", ""}, {"A", ""}};
// The shim passes the dam lists as the sire lists too, so only ndam and damid are read. vec and
// map each need sum(ndam) slots, one per listed candidate.
const NativeArg k_dr_test_read_st[] = {
    {"noff", ""}, {"ndam", ""}, {"damid", ""}, {"vec", ""}, {"map", ""}};
// For each offspring, out receives its blocks in the order Dus, Ds, Sus, Ss, DSus, DSs, and npar
// is indexed in that same order. A block whose npar entry is zero or less writes nothing.
const NativeArg k_dr_test_read_X_beta[] = {{"noff", ""}, {"nd", ""},  {"ns", ""},   {"npar", ""},
                                           {"Dus", ""},  {"Sus", ""}, {"DSus", ""}, {"Ds", ""},
                                           {"Ss", ""},   {"DSs", ""}, {"out", ""}};
// Each of the ndraws values in out is one categorical draw over the n entries of prob, all taken
// inside one RngScope.
const NativeArg k_dr_test_rmultinom[] = {{"prob", ""}, {"n", ""}, {"ndraws", ""}, {"out", ""}};
const NativeArg k_dr_test_rdirichlet[] = {{"count", ""}, {"K", ""}, {"freq", ""}};
// mean is read as a K x 1 matrix and chol as a K x K matrix, column-major. out receives the K
// values drawn.
const NativeArg k_dr_test_rmvnorm[] = {{"mean", ""}, {"chol", ""}, {"K", ""}, {"out", ""}};
// out needs nloci * ncat * error_table_width(mtype) values, the tables of all loci back to back.
// LogL and perlocus are flags where nonzero means true, and E1 and E2 each hold nE rates.
const NativeArg k_dr_test_error_mat[] = {
    {"E1", ""},    {"E2", ""},   {"nE", ""},       {"ncat", ""},  {"nall", ""},
    {"nloci", ""}, {"LogL", ""}, {"perlocus", ""}, {"mtype", ""}, {"out", ""}};
// GobsP and GP are unpacked with the same width rule as read_GA. LEP must fill nloci * ncat *
// width values, and out receives a single log-likelihood.
const NativeArg k_dr_test_lle_g[] = {{"GobsP", ""}, {"GP", ""},    {"nsamp", ""},      {"nind", ""},
                                     {"nloci", ""}, {"id", ""},    {"categories", ""}, {"LEP", ""},
                                     {"ncat", ""},  {"mtype", ""}, {"out", ""}};
// The names follow the parameters of dr_test_design in order, so the list built by the R wrapper
// is matched field by field.
const NativeArg k_dr_test_design[] = {
    {"which", ""},  {"plain", ""},  {"reps", ""},    {"nindP", ""}, {"noffP", ""},
    {"ndamP", ""},  {"nsireP", ""}, {"nlociP", ""},  {"nallP", ""}, {"maxallP", ""},
    {"offidP", ""}, {"damidP", ""}, {"sireidP", ""}, {"AP", ""},    {"E1P", ""},
    {"E2P", ""},    {"GP", ""},     {"mtypeP", ""},  {"X", ""}};
// x is the only entry in these tables with a length rule: it must hold n values. n and passes
// carry no rule.
const NativeArg k_dr_bench_stream_pass[] = {{"n", ""}, {"passes", ""}, {"x", "n"}};
const NativeArg k_dr_test_bernoulli[] = {
    {"method", ""}, {"prob", ""}, {"n", ""}, {"out", ""}, {"next_u", ""}};
const NativeArg k_dr_test_categorical[] = {{"method", ""}, {"w", ""},   {"n", ""},
                                           {"ndraws", ""}, {"out", ""}, {"next_u", ""}};
// x again must hold n values, and sum exactly one, the single result slot.
const NativeArg k_dr_bench_read_pass[] = {
    {"n", ""}, {"passes", ""}, {"x", "n"}, {"sum", "1"}};
// Only sum has a length rule here, one value; n carries none.
const NativeArg k_dr_bench_uniform_pass[] = {{"n", ""}, {"sum", "1"}};
const NativeArg k_dr_test_sample_genotypes[] = {
    {"mtype", ""},   {"nind", ""},  {"nsamp", ""}, {"nloci", ""},  {"nall", ""},
    {"GobsP", ""},   {"GP", ""},    {"AP", ""},    {"id", ""},     {"categories", ""},
    {"ncat", ""},    {"E1", ""},    {"E2", ""},    {"nE", ""},     {"perlocus", ""},
    {"dam", ""},     {"sire", ""},  {"estA", ""},  {"nsweep", ""}, {"ntarget", ""},
    {"targets", ""}, {"draws", ""}, {"G", ""},     {"A", ""},      {"reset", ""}};
// dr_test_llp_b takes the largest table here, 33 names, in the order of its parameters.
const NativeArg k_dr_test_llp_b[] = {
    {"noff", ""},   {"nind", ""},      {"offid", ""},  {"dam", ""},    {"sire", ""},
    {"ndam", ""},   {"damid", ""},     {"nsire", ""},  {"sireid", ""}, {"ntdam", ""},
    {"ntsire", ""}, {"npar", ""},      {"DSuu", ""},   {"Dus", ""},    {"Sus", ""},
    {"DSus", ""},   {"Ds", ""},        {"Ss", ""},     {"DSs", ""},    {"beta", ""},
    {"nbeta", ""},  {"us", ""},        {"nus", ""},    {"nusd", ""},   {"usdamcat", ""},
    {"nuss", ""},   {"ussirecat", ""}, {"nmerge", ""}, {"mergeV", ""}, {"mergeUS", ""},
    {"mergeN", ""}, {"ratio", ""},     {"ll", ""}};
const NativeArg k_dr_test_lln_p[] = {
    {"noff", ""},      {"nind", ""}, {"offid", ""}, {"ntdam", ""},    {"ntsire", ""},
    {"dam", ""},       {"sire", ""}, {"nusd", ""},  {"usdamcat", ""}, {"nuss", ""},
    {"ussirecat", ""}, {"us", ""},   {"nus", ""},   {"ratio", ""},    {"ll", ""}};
const NativeArg k_dr_test_lmvnorm[] = {{"beta", ""},       {"nbeta", ""},     {"mu", ""},
                                       {"log_sum_ev", ""}, {"inv_sigma", ""}, {"out", ""}};
const NativeArg k_dr_test_sampp[] = {
    {"noff", ""},      {"offid", ""},  {"st_dam", ""}, {"st_sire", ""},  {"ndam", ""},
    {"damid", ""},     {"nsire", ""},  {"sireid", ""}, {"ntdam", ""},    {"ntsire", ""},
    {"npar", ""},      {"DSuu", ""},   {"Dus", ""},    {"Sus", ""},      {"DSus", ""},
    {"Ds", ""},        {"Ss", ""},     {"DSs", ""},    {"beta", ""},     {"nbeta", ""},
    {"us", ""},        {"nus", ""},    {"nusd", ""},   {"usdamcat", ""}, {"nuss", ""},
    {"ussirecat", ""}, {"nmerge", ""}, {"mergeV", ""}, {"mergeUS", ""},  {"mergeN", ""},
    {"XG", ""},        {"ncalls", ""}, {"dam", ""},    {"sire", ""}};
const NativeArg k_dr_test_rmultinomM[] = {{"prob", ""}, {"n", ""}, {"ndraws", ""}, {"out", ""}};
const NativeArg k_dr_test_pair_scale[] = {
    {"nindP", ""},   {"noffP", ""},   {"ndamP", ""},  {"nsireP", ""}, {"nlociP", ""},
    {"nallP", ""},   {"maxallP", ""}, {"offidP", ""}, {"damidP", ""}, {"sireidP", ""},
    {"AP", ""},      {"E1P", ""},     {"E2P", ""},    {"GP", ""},     {"mtypeP", ""},
    {"cervusP", ""}, {"floorP", ""},  {"X", ""},      {"e", ""}};
}  // namespace

// Every wrapper below has this form: the routine's name, its shim and the table of the same name,
// in that order.
extern "C" SEXP dr_call_test_matrix(SEXP args) {
  return native_call("dr_test_matrix", &dr_test_matrix, k_dr_test_matrix, args);
}

extern "C" SEXP dr_call_test_matrix_capacity(SEXP args) {
  return native_call("dr_test_matrix_capacity", &dr_test_matrix_capacity, k_dr_test_matrix_capacity,
                     args);
}

// read_GA's table leaves every length unchecked, so the wrapper's vectors must already fit the
// widths the shim derives from nsamp, nloci, mtype and maxall.
extern "C" SEXP dr_call_test_read_GA(SEXP args) {
  return native_call("dr_test_read_GA", &dr_test_read_GA, k_dr_test_read_GA, args);
}

extern "C" SEXP dr_call_test_read_st(SEXP args) {
  return native_call("dr_test_read_st", &dr_test_read_st, k_dr_test_read_st, args);
}

// npar must hold six counts, since the shim reads npar[0] to npar[5] for each offspring.
extern "C" SEXP dr_call_test_read_X_beta(SEXP args) {
  return native_call("dr_test_read_X_beta", &dr_test_read_X_beta, k_dr_test_read_X_beta, args);
}

extern "C" SEXP dr_call_test_rmultinom(SEXP args) {
  return native_call("dr_test_rmultinom", &dr_test_rmultinom, k_dr_test_rmultinom, args);
}

extern "C" SEXP dr_call_test_rdirichlet(SEXP args) {
  return native_call("dr_test_rdirichlet", &dr_test_rdirichlet, k_dr_test_rdirichlet, args);
}

extern "C" SEXP dr_call_test_rmvnorm(SEXP args) {
  return native_call("dr_test_rmvnorm", &dr_test_rmvnorm, k_dr_test_rmvnorm, args);
}

// The error-table wrapper is reached only from tests, like every routine in this file.
extern "C" SEXP dr_call_test_error_mat(SEXP args) {
  return native_call("dr_test_error_mat", &dr_test_error_mat, k_dr_test_error_mat, args);
}

extern "C" SEXP dr_call_test_lle_g(SEXP args) {
  return native_call("dr_test_lle_g", &dr_test_lle_g, k_dr_test_lle_g, args);
}

extern "C" SEXP dr_call_test_design(SEXP args) {
  return native_call("dr_test_design", &dr_test_design, k_dr_test_design, args);
}

// The bench wrappers follow the same path as the tests; only their tables check lengths.
extern "C" SEXP dr_call_bench_stream_pass(SEXP args) {
  return native_call("dr_bench_stream_pass", &dr_bench_stream_pass, k_dr_bench_stream_pass, args);
}

extern "C" SEXP dr_call_test_bernoulli(SEXP args) {
  return native_call("dr_test_bernoulli", &dr_test_bernoulli, k_dr_test_bernoulli, args);
}

extern "C" SEXP dr_call_test_categorical(SEXP args) {
  return native_call("dr_test_categorical", &dr_test_categorical, k_dr_test_categorical, args);
}

extern "C" SEXP dr_call_bench_read_pass(SEXP args) {
  return native_call("dr_bench_read_pass", &dr_bench_read_pass, k_dr_bench_read_pass, args);
}

extern "C" SEXP dr_call_bench_uniform_pass(SEXP args) {
  return native_call("dr_bench_uniform_pass", &dr_bench_uniform_pass, k_dr_bench_uniform_pass, args);
}

extern "C" SEXP dr_call_test_sample_genotypes(SEXP args) {
  return native_call("dr_test_sample_genotypes", &dr_test_sample_genotypes,
                     k_dr_test_sample_genotypes, args);
}

extern "C" SEXP dr_call_test_llp_b(SEXP args) {
  return native_call("dr_test_llp_b", &dr_test_llp_b, k_dr_test_llp_b, args);
}

extern "C" SEXP dr_call_test_lln_p(SEXP args) {
  return native_call("dr_test_lln_p", &dr_test_lln_p, k_dr_test_lln_p, args);
}

extern "C" SEXP dr_call_test_lmvnorm(SEXP args) {
  return native_call("dr_test_lmvnorm", &dr_test_lmvnorm, k_dr_test_lmvnorm, args);
}

extern "C" SEXP dr_call_test_sampp(SEXP args) {
  return native_call("dr_test_sampp", &dr_test_sampp, k_dr_test_sampp, args);
}

extern "C" SEXP dr_call_test_rmultinomM(SEXP args) {
  return native_call("dr_test_rmultinomM", &dr_test_rmultinomM, k_dr_test_rmultinomM, args);
}

extern "C" SEXP dr_call_test_pair_scale(SEXP args) {
  return native_call("dr_test_pair_scale", &dr_test_pair_scale, k_dr_test_pair_scale, args);
}
