// Test-only routines over flat vectors (reached from R through r_testing.cpp).
#ifndef DEREDOV_TEST_SHIMS_H
#define DEREDOV_TEST_SHIMS_H

extern "C" {
// Every parameter is a pointer, including scalars, which the shown definitions read as element 0
// of a length-one vector.
void dr_test_matrix(int*, int*, double*, int*, double*, int*, double*);
void dr_test_matrix_capacity(int*, int*, int*, int*);
void dr_test_read_GA(int*, int*, int*, int*, int*, double*, int*, int*, double*);
void dr_test_read_st(int*, int*, int*, int*, int*);
void dr_test_read_X_beta(int*, int*, int*, int*, double*, double*, double*, double*, double*,
                         double*, double*);
void dr_test_rmultinom(double*, int*, int*, int*);
void dr_test_rdirichlet(double*, int*, double*);
void dr_test_rmvnorm(double*, double*, int*, double*);
void dr_test_error_mat(double*, double*, int*, int*, int*, int*, int*, int*, int*, double*);
void dr_test_lle_g(int*, int*, int*, int*, int*, int*, int*, double*, int*, int*, double*);
// which 0 builds mendelian_pair_rows and any other value observed_pair_rows; plain nonzero picks
// the pair-by-pair reference; reps counts rebuilds; out needs the sum of ndam[i]*nsire[i] doubles.
void dr_test_design(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*,
                    double*, double*, double*, int*, int*, double*);
// Scales x in place, passes times over.
void dr_bench_stream_pass(int*, int*, double*);
// out and next_u each take n values.
void dr_test_bernoulli(int*, double*, int*, int*, double*);
void dr_test_categorical(int*, double*, int*, int*, int*, double*);
void dr_bench_read_pass(int*, int*, double*, double*);
void dr_bench_uniform_pass(int*, double*);
// draws needs nsweep*ntarget*w ints, with w = 2*nloci for mtype 1 and nloci otherwise; Gout needs
// nind*w ints.
void dr_test_sample_genotypes(int*, int*, int*, int*, int*, int*, int*, double*, int*, int*, int*,
                              double*, double*, int*, int*, int*, int*, int*, int*, int*, int*,
                              int*, int*, double*, int*);
// ratio holds 2*noff doubles, dams first, and is written back.
void dr_test_llp_b(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*,
                   double*, double*, double*, double*, double*, double*, double*, int*, double*,
                   int*, int*, int*, int*, int*, int*, int*, int*, double*, double*, double*);
void dr_test_lln_p(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, double*, int*,
                   double*, double*);
void dr_test_lmvnorm(double*, int*, double*, double*, double*, double*);
// dam and sire are indexed by individual and overwritten by each draw; dam_out and sire_out need
// ncalls*noff ints.
void dr_test_sampp(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, double*,
                   double*, double*, double*, double*, double*, double*, int*, double*, int*, int*,
                   int*, int*, int*, int*, int*, int*, double*, double*, int*, int*, int*);
// out takes ndraws category indices.
void dr_test_rmultinomM(double*, int*, int*, int*);
void dr_test_pair_scale(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, double*,
                        double*, double*, int*, int*, int*, double*, double*, int*);
}

#endif
