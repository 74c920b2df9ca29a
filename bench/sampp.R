# Pedigree sampler benchmark: microseconds per offspring for 1,000 offspring
# with 40 sampled candidate dams and 40 sampled candidate sires each, plus
# the unsampled slots (41 x 41 pairs), without covariates, with one dam and
# one sire covariate, and with one dam and one sire covariate in the
# unsampled-parent (us) block, whose slot is imputed every draw.
# Run from the package root after `make install`:
#   R_LIBS=$PWD/.lib Rscript bench/sampp.R
suppressPackageStartupMessages(library(Deredov))
source(file.path("bench", "timing.R"))

set.seed(2024)
noff <- 1000L
nc <- 41L                    # candidates per sex, the last one the unsampled slot
nind <- 5000L
npairs <- nc * nc
offid <- seq_len(noff) - 1L
damid <- as.vector(sapply(offid, function(i) c(sample(nind, nc - 1L) - 1L, nind + 1L)))
sireid <- as.vector(sapply(offid, function(i) c(sample(nind, nc - 1L) - 1L, nind + 2L)))
XG <- runif(noff * npairs)   # genetic likelihoods: any positive numbers
xdam <- rnorm(noff * nc)
xsire <- rnorm(noff * nc)
ncalls <- 20L

# microseconds per offspring draw
run <- function(npar, X, beta, us = c(3, 4)) {
  one <- function(x) if (length(x)) as.double(x) else 0
  seconds <- net_seconds(function(k)
    Deredov:::dr_test_sampp(noff, offid, integer(nind + 10L), integer(nind + 10L),
          rep(nc, noff), as.integer(damid), rep(nc, noff), as.integer(sireid),
          rep(nc, noff), rep(nc, noff), as.integer(npar), c(0L, 0L),
          one(X$Dus), one(X$Sus), 0, one(X$Ds), one(X$Ss), 0, one(beta),
          as.integer(length(beta)), as.double(us), 2L, 1L, integer(noff), 1L, integer(noff),
          0L, 0L, 0L, 0, XG, k, dam = integer(k * noff), sire = integer(k * noff)),
    ncalls, 1L)
  1e6 * seconds / noff
}

best_of <- function(k, f) min(vapply(seq_len(k), function(j) f(), 0))
# Reference: R walking the same design values, once summing them (a plain
# streaming pass) and once taking log and exp of each (the per-pair math).
ref_time <- function(f) {
  best_of(3, function() {
    t0 <- proc.time()[["elapsed"]]
    for (j in seq_len(5)) f()
    1e6 * (proc.time()[["elapsed"]] - t0) / (5 * noff)
  })
}
stream <- ref_time(function() sum(XG))
logexp <- ref_time(function() sum(exp(log(XG))))

scenarios <- list(
  "no covariates" = list(integer(6), list(), numeric(0)),
  "dam + sire covariate (s block)" =
    list(c(0L, 1L, 0L, 1L, 0L, 0L), list(Ds = xdam, Ss = xsire), c(0.5, -0.3)),
  "dam + sire covariate (us block)" =
    list(c(1L, 0L, 1L, 0L, 0L, 0L), list(Dus = xdam, Sus = xsire), c(0.5, -0.3))
)
invisible(do.call(run, scenarios[[1]]))  # warm-up
timing <- vapply(scenarios, function(a) best_of(3, function() do.call(run, a)), 0)

cat(sprintf("pedigree sampler, %d offspring x %d x %d pairs, %d draws per scenario\n",
            noff, nc, nc, ncalls))
cat(sprintf("  reference: streaming sum over the pairs      %8.2f us/offspring\n", stream))
cat(sprintf("  reference: R log + exp over the pairs        %8.2f us/offspring\n", logexp))
for (n in names(timing))
  cat(sprintf("  sample_pairs, %-36s %8.2f us/offspring (%.1fx log+exp)\n", n, timing[[n]],
              timing[[n]] / logexp))
