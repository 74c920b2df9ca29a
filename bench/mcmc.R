# Times full MCMC iterations with everything estimated on the benchmark
# scenario, and the share of each component of an iteration.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/mcmc.R
#
# Components are timed by runs that estimate one block at a time from the
# same starting state (genotypes + design matrix, pedigree, error rates,
# beta, us); their per-iteration costs are printed as shares of their sum
# beside the cost of the full iteration. The reference is a plain streaming
# pass (a sum) over as many doubles as the pair design matrix holds, timed in
# the same run.
suppressPackageStartupMessages(library(Deredov))
source(file.path("tests", "testthat", "helper-mcmc.R"))

# Benchmark scenario: 60 sampled dams, 60 sampled sires, 240 offspring, 12
# codominant loci of 8 alleles; every offspring's candidates are all dams and
# all sires plus an unsampled slot; a fifth of the offspring have an
# unsampled dam or sire; observations with errors and 5% missing; one dam and
# one sire covariate.
bench_scenario <- function(ndams = 60, nsires = 60, noff = 240, nloci = 12, nall = 8,
                           err = 0.02, miss = 0.05, seed = 1) {
  set.seed(seed)
  A <- lapply(seq_len(nloci), function(l) { p <- rgamma(nall, 2); p / sum(p) })
  draw <- function(n) {
    g <- matrix(0L, n, 2 * nloci)
    for (l in seq_len(nloci)) g[, 2 * l - 1:0] <- sample.int(nall, 2 * n, TRUE, A[[l]]) - 1L
    g
  }
  nind <- ndams + nsires + noff
  Gp <- draw(ndams + nsires)
  unsampled <- draw(2)   # genotypes of the parents that were not sampled
  tdam <- sample.int(ndams, noff, TRUE) - 1L
  tsire <- ndams + sample.int(nsires, noff, TRUE) - 1L
  ud <- runif(noff) < 0.1
  us <- runif(noff) < 0.1
  Go <- matrix(0L, noff, 2 * nloci)
  for (i in seq_len(noff)) {
    dg <- if (ud[i]) unsampled[1, ] else Gp[tdam[i] + 1, ]
    sg <- if (us[i]) unsampled[2, ] else Gp[tsire[i] + 1, ]
    for (l in seq_len(nloci))
      Go[i, 2 * l - 1:0] <- c(dg[2 * l - sample(0:1, 1)], sg[2 * l - sample(0:1, 1)])
  }
  G <- rbind(Gp, Go)
  obs <- G
  flip <- matrix(runif(length(obs)) < err, nrow(obs))
  obs[flip] <- sample.int(nall, sum(flip), TRUE) - 1L
  for (l in seq_len(nloci)) obs[runif(nind) < miss, 2 * l - 1] <- -999L
  tdam[ud] <- nind
  tsire[us] <- nind
  dams <- rep(list(c(seq_len(ndams) - 1L, nind)), noff)
  sires <- rep(list(c(ndams + seq_len(nsires) - 1L, nind)), noff)
  st_dam <- rep(nind, nind); st_sire <- rep(nind, nind)
  offid <- ndams + nsires + seq_len(noff) - 1L
  st_dam[offid + 1] <- tdam
  st_sire[offid + 1] <- tsire
  list(G = G, obs = obs, nall = rep(nall, nloci), A = unlist(A), offid = offid, dams = dams,
       sires = sires, st_dam = st_dam, st_sire = st_sire,
       Xd = rep(c(rnorm(ndams), 0), noff), Xs = rep(c(rnorm(nsires), 0), noff))
}

sc <- bench_scenario()
all_est <- c("P", "G", "A", "E1", "E2", "beta", "US")
setup <- function(est, nitt)
  mcmc_setup(sc$G, sc$nall, sc$offid, sc$dams, sc$sires, Gobs = sc$obs, A = sc$A,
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
stream <- runif(npairs)
ref <- min(replicate(3, system.time(for (k in 1:50) sum(stream))[["elapsed"]])) / 50

nitt <- 60L
full <- per_iteration(all_est, nitt)
parts <- c(
  "pedigree (sampP, LLP_B, LLN_P)"          = per_iteration("P", nitt),
  "genotypes + A (sampG, calcX_G*, LLE_G*)" = per_iteration(c("P", "G", "A"), nitt) -
                                              per_iteration("P", nitt),
  "error rates (E1, E2)"                    = per_iteration(c("E1", "E2"), nitt),
  "beta"                                    = per_iteration("beta", nitt),
  "us"                                      = per_iteration("US", nitt))
cat(sprintf("scenario: %d individuals, %d offspring, %d loci, %d candidate pairs\n",
            nrow(sc$G), length(sc$offid), length(sc$nall), npairs))
cat(sprintf("reference: streaming sum over %d doubles: %.3f ms\n", npairs, 1000 * ref))
cat(sprintf("full iteration (everything estimated): %.2f ms = %.0f x reference\n",
            1000 * full, full / ref))
share <- pmax(parts, 0) / sum(pmax(parts, 0))
for (k in seq_along(parts))
  cat(sprintf("  %-42s %8.2f ms  %5.1f%%\n", names(parts)[k], 1000 * max(parts[k], 0),
              100 * share[k]))
cat("  (* calcX_G and LLE_G run inside the genotype step when P and E are estimated)\n")
