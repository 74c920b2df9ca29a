# Reduced S1 (200 offspring, 60 + 1 candidates of each sex, 15 loci x 12
# alleles, distance covariates in the us blocks, everything estimated) for a
# profile of the MCMC iteration:
#
#   make install
#   R_LIBS=$PWD/.lib R -d "valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out \
#     --toggle-collect=MCMCped" --vanilla -f bench/profile.R
#   callgrind_annotate /tmp/cg.out | head -40
suppressPackageStartupMessages(library(Deredov))
ns <- asNamespace("Deredov")
sim <- simulate_parentage(n_offspring = 200, n_dams = 100, n_sires = 100,
                          n_unsampled_dams = 20, n_unsampled_sires = 20, n_loci = 15,
                          n_alleles = 12, repeat_rate = 0.1, beta = c(-3, -3),
                          n_candidates = 60, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates, covariates = "distance")
set.seed(1)
est <- ns$check_estimate(NULL, dat)
pri <- ns$check_priors(list(), dat, dat$ncat)
st <- ns$starting_values(dat, list(), dat$ncat, est)
G <- ns$native_legal(dat, st$dam, st$sire, st$A)$codes
prop <- list(E1 = diag(0.005, 1), E2 = diag(0.005, 1), beta = diag(0.1, 2), us = diag(5, 2))
nitt <- as.integer(Sys.getenv("PROFILE_NITT", "10"))
res <- ns$native_mcmc(dat, st, G, est, nitt, 0L, 1L, dat$ncat, FALSE, pri, prop, TRUE, TRUE,
                      FALSE)
cat("stored", res$nstore, "iterations\n")
