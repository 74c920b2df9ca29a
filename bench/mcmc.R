# Times full MCMC iterations with everything estimated on the benchmark
# scenario, and the share of each component of an iteration.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/mcmc.R
#
# Components are timed by runs that estimate one block at a time from the
# same starting state (set-up time subtracted, best of 3), the design matrix
# through its test entry; what the full iteration costs beyond their sum is
# the refresh of log-likelihoods after new draws (it can show as 0 when the
# machine is noisy). The reference is a streaming pass in C over as many
# doubles as the pair design matrix holds, timed in the same run.
suppressPackageStartupMessages(library(Deredov))
source(file.path("tests", "testthat", "helper-mcmc.R"))
source(file.path("bench", "timing.R"))

# Benchmark scenario from the package simulator: 60 sampled and 15 unsampled
# dams, the same for sires, 240 offspring, 12 codominant loci of 8 alleles,
# error rates 0.02 / 0.01, 2% missing; every offspring's candidates are all
# sampled dams and sires plus the unsampled slots; the candidates' distance
# to the offspring is a dam and a sire covariate with a known effect. The
# chain starts from the true pedigree and genotypes.
sim <- simulate_parentage(n_offspring = 240, n_dams = 60, n_sires = 60,
                          n_unsampled_dams = 15, n_unsampled_sires = 15, n_loci = 12,
                          n_alleles = 8, E1 = 0.02, E2 = 0.01, beta = c(-1, -1), seed = 1)
nat <- sim$native
w <- 2 * nat$nloci
cands <- function(ids, n) unname(split(ids, rep(seq_along(n), n)))
sc <- list(G = matrix(nat$G, ncol = w, byrow = TRUE), obs = matrix(nat$Gobs, ncol = w, byrow = TRUE),
           id = nat$id, nall = nat$nall, A = nat$A, offid = nat$offid,
           dams = cands(nat$damid, nat$ndam), sires = cands(nat$sireid, nat$nsire),
           st_dam = nat$dam, st_sire = nat$sire, Xd = nat$distD, Xs = nat$distS)

all_est <- c("P", "G", "A", "E1", "E2", "beta", "US")
setup <- function(est, nitt)
  mcmc_setup(sc$G, sc$nall, sc$offid, sc$dams, sc$sires, Gobs = sc$obs, id = sc$id, A = sc$A,
             st_dam = sc$st_dam, st_sire = sc$st_sire, est = est, E1 = 0.02, E2 = 0.02,
             nusd = 1L, nuss = 1L, us = c(5, 5), npar = c(0L, 1L, 0L, 1L, 0L, 0L),
             beta = c(0, 0), X = list(Ds = sc$Xd, Ss = sc$Xs), nitt = nitt,
             int_E1 = 0.003, int_E2 = 0.003, int_beta = diag(0.05, 2), int_us = diag(0.5, 2))

# Seconds per iteration beyond the set-up, best of `reps` runs.
per_iteration <- function(est, nitt, reps = 3) {
  best <- Inf
  for (r in seq_len(reps)) {
    set.seed(2)
    base <- system.time(mcmc_run(setup(est, 0L)))[["elapsed"]]   # set-up alone
    set.seed(2)
    t <- system.time(mcmc_run(setup(est, nitt)))[["elapsed"]]
    best <- min(best, (t - base) / nitt)
  }
  best
}

npairs <- sum(lengths(sc$dams) * lengths(sc$sires))

# Reference: a streaming pass in C over as many doubles as the design matrix.
x_stream <- runif(npairs)
stream <- function(passes = 20L) {
  net_seconds(function(k) Deredov:::dr_bench_stream_pass(as.integer(npairs), k, x_stream),
              as.integer(passes), 1L)
}
# mendelian_pair_rows alone on the same genotypes and candidates (the genotype step
# rebuilds it when the pedigree is estimated too).
design <- function(reps = 20L) {
  net_seconds(function(k)
    Deredov:::dr_test_design(0L, 0L, k, nrow(sc$G), length(sc$offid), lengths(sc$dams),
       lengths(sc$sires), length(sc$nall), as.integer(sc$nall), as.integer(max(sc$nall)),
       as.integer(sc$offid), as.integer(unlist(sc$dams)), as.integer(unlist(sc$sires)),
       as.double(sc$A), 0.02, 0.01, as.integer(t(sc$G)), 1L, X = double(npairs)),
    as.integer(reps), 1L)
}

nitt <- 60L
ref <- min(replicate(3, stream()))
full <- per_iteration(all_est, nitt)
parts <- c(
  "pedigree draw (sample_pairs)"                  = per_iteration("P", nitt),
  "genotypes + frequencies (sweep_codominant_genotypes)"        = per_iteration(c("G", "A"), nitt),
  "design matrix (mendelian_pair_rows)"                = min(replicate(3, design())),
  "error rates (E1, E2: fill_error_tables, error_loglik)" = per_iteration(c("E1", "E2"), nitt),
  "beta (parentage_loglik per proposal)"              = per_iteration("beta", nitt),
  "us (unsampled_loglik per proposal)"                = per_iteration("US", nitt))
parts <- c(parts, "refreshes after new draws (remainder)" = full - sum(parts))
cat(sprintf("scenario (simulate_parentage): %d individuals, %d offspring, %d loci, %d candidate pairs\n",
            nrow(sc$G), length(sc$offid), length(sc$nall), npairs))
cat(sprintf("reference: streaming pass over %d doubles: %.3f ms\n", npairs, 1000 * ref))
cat(sprintf("full iteration (everything estimated): %.2f ms = %.0f x reference\n",
            1000 * full, full / ref))
share <- pmax(parts, 0) / sum(pmax(parts, 0))
for (k in seq_along(parts))
  cat(sprintf("  %-42s %8.2f ms  %5.1f%%\n", names(parts)[k], 1000 * max(parts[k], 0),
              100 * share[k]))
