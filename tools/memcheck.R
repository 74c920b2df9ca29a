# Exercises the main paths and the error paths of every entry point on small
# data; run under valgrind (see README) to check memory safety:
#   R_LIBS=$PWD/.lib R -d "valgrind --tool=memcheck --leak-check=full" --vanilla -f tools/memcheck.R
library(Deredov)
set.seed(3)
quiet_error <- function(expr) {
  r <- tryCatch(expr, error = function(e) e)
  if (!inherits(r, "error")) stop("an error was expected")
  invisible(r)
}

# ---- mismatches, legalG, fillXG through their routines -------------------------
nind <- 12L; nloci <- 3L
G <- matrix(sample(0:3, nind * 2 * nloci, replace = TRUE), nind)
G[cbind(c(2, 5), c(1, 3))] <- -999L
dams <- list(c(1L, 2L, 12L), c(3L, 12L)); sires <- list(c(4L, 5L, 12L), c(6L, 12L))
invisible(Deredov:::dr_mismatches(nind, 2L, lengths(dams), lengths(sires), nloci, c(0L, 7L),
             unlist(dams), unlist(sires), mmD = integer(5), mmS = integer(4),
             as.integer(t(G))))
# zero candidates (matrix dimension error), an offspring id out of range
quiet_error(Deredov:::dr_mismatches(nind, 1L, 0L, 1L, nloci, 0L, integer(0), 1L, integer(1),
               integer(1), as.integer(t(G))))
quiet_error(Deredov:::dr_mismatches(nind, 1L, 1L, 1L, nloci, 99L, 1L, 1L, integer(1), integer(1),
               as.integer(t(G))))

dam <- c(rep(nind, 4), 0L, 0L, 1L, 1L, 2L, 2L, 3L, 3L)
sire <- c(rep(nind, 4), 2L, 3L, 2L, 3L, 0L, 1L, 0L, 1L)
for (mt in 1:2) {
  g <- if (mt == 1) G else matrix(sample(c(0:2, -999L), nind * nloci, TRUE), nind)
  invisible(Deredov:::dr_legalG(nind, dam, sire, nloci, rep(4L, nloci), 4L, rep(0.25, 4 * nloci),
               as.integer(t(g)), legal = TRUE, mt))
}
# a parent index out of range, an allele code out of range
quiet_error(Deredov:::dr_legalG(nind, replace(dam, 5, 40L), sire, nloci, rep(4L, nloci), 4L,
               rep(0.25, 4 * nloci), as.integer(t(G)), legal = TRUE, 1L))
quiet_error(Deredov:::dr_legalG(nind, dam, sire, nloci, rep(4L, nloci), 4L, rep(0.25, 4 * nloci),
               as.integer(t(replace(G, 1, 9L))), legal = TRUE, 1L))

fill <- function(mt, g, nsire = lengths(sires), offid = c(0L, 7L)) {
  Deredov:::dr_fillXG(nind, 2L, lengths(dams), as.integer(nsire), nloci, rep(4L, nloci), 4L,
     integer(6), offid, unlist(dams), unlist(sires), X = double(sum(lengths(dams) * nsire)),
     rep(0.25, 4 * nloci), 0.02, 0.01, as.integer(t(g)), mt)
}
invisible(fill(1L, G))
invisible(fill(2L, matrix(sample(c(0:1, -999L), nind * nloci, TRUE), nind)))
invisible(fill(3L, G))
quiet_error(fill(1L, G, nsire = c(0L, 2L)))
quiet_error(fill(1L, G, offid = c(0L, -1L)))
quiet_error(fill(1L, replace(G, 3, 7L)))

# ---- the R interface: reading, screening, starting genotypes ------------------
sim <- simulate_parentage(n_offspring = 12, n_dams = 6, n_sires = 6, n_unsampled_dams = 2,
                          n_unsampled_sires = 2, n_loci = 5, n_alleles = 4, beta = -2,
                          missing = 0.05, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates, covariates = "distance")
invisible(count_mismatches(dat))
invisible(screen_pairs(dat, n_sim = 20, seed = 1))
ped <- sim$pedigree
ped$dam[!ped$dam_sampled] <- NA
ped$sire[!ped$sire_sampled] <- NA
invisible(legal_genotypes(dat, ped[, c("offspring", "dam", "sire")], seed = 1))

# ---- MCMCped: everything estimated, per-locus rates, fixed genotypes ----------
fit <- run_parentage(dat, nitt = 60, burnin = 20, thin = 2, tune = FALSE, seed = 1,
                     verbose = TRUE)
stopifnot(!is.null(fit$samples))
invisible(run_parentage(dat, nitt = 40, burnin = 10, thin = 1, tune = FALSE, seed = 2,
                        per_locus = TRUE, estimate = c("pedigree", "genotypes", "E1", "E2")))
invisible(run_parentage(dat, nitt = 40, burnin = 10, thin = 1, tune = FALSE, seed = 3,
                        estimate = "pedigree"))
simd <- simulate_parentage(n_offspring = 10, n_dams = 5, n_sires = 5, n_loci = 8,
                           marker = "dominant", seed = 2)
datd <- prepare_data(simd$genotypes, simd$candidates, marker = "dominant")
invisible(run_parentage(datd, nitt = 40, burnin = 10, thin = 1, tune = FALSE, seed = 4))

# a many-locus panel: the pair rows are kept on a power-of-two scale
snp <- lapply(seq(0.3, 0.5, length.out = 1200), function(p) c(p, 1 - p))
simb <- simulate_parentage(n_offspring = 6, n_dams = 4, n_sires = 4, n_unsampled_dams = 1,
                           n_unsampled_sires = 1, n_loci = 1200, n_alleles = 2, freqs = snp,
                           missing = 0, seed = 5)
datb <- prepare_data(simb$genotypes, simb$candidates)
invisible(run_parentage(datb, nitt = 4, burnin = 1, thin = 1, tune = FALSE, seed = 5,
                        estimate = c("pedigree", "genotypes", "E1", "E2")))
invisible(run_parentage(datb, nitt = 4, burnin = 1, thin = 1, tune = FALSE, seed = 5,
                        estimate = "pedigree"))

# error path inside the run: with no unsampled parent and error rates held
# at 0, no candidate pair explains an offspring carrying a new allele; the
# sampler raises an error after freeing everything
bad <- sim$genotypes
bad[bad$id == sim$offspring[1], c("L01.1", "L01.2")] <- 999
datx <- prepare_data(bad, sim$candidates, unsampled = FALSE)
print(quiet_error(run_parentage(datx, nitt = 10, burnin = 2, thin = 1, tune = FALSE, seed = 1,
                                start = list(E1 = 0, E2 = 0), estimate = "pedigree")))

# an interrupted run: an elapsed-time limit, set just before the sampler is
# called, is seen where it looks for a user interrupt; it unwinds and frees
# everything before the R error
real_native <- Deredov:::native_mcmc
utils::assignInNamespace("native_mcmc", function(...) {
  setTimeLimit(elapsed = 5, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  real_native(...)
}, "Deredov")
print(quiet_error(run_parentage(dat, nitt = 1e8, burnin = 10, thin = 1e6, tune = FALSE,
                                seed = 1)))
utils::assignInNamespace("native_mcmc", real_native, "Deredov")

# pair rows on a power-of-two scale, rebuilt locus by locus
G <- Deredov:::consensus_genotypes(datb)
invisible(Deredov:::dr_test_pair_scale(datb$nind, datb$noff, datb$ndam, datb$nsire, datb$nloci,
             datb$nall, datb$maxall, datb$offid, datb$damid, datb$sireid, datb$A, 0.01, 0.01,
             as.integer(t(G)), 1L, 1L, 2^-600, X = double(sum(datb$ndam * datb$nsire)),
             e = integer(datb$noff)))
invisible(screen_pairs(datb, n_sim = 5, seed = 1))

cat("memcheck script done\n")
