# The latent-parent model (src/collapsed/latent_parents.h): its posterior
# over partitions of a few offspring against brute-force enumeration
# (helper-latent.R), and the sibship results.

# MCMC frequencies of the joint configurations against the exact posterior:
# total variation, and every configuration of some weight within five
# standard errors (the sample counted as a third of its size, for the
# chain's autocorrelation).
expect_matches_enumeration <- function(exact, keys) {
  emp <- table(keys) / length(keys)
  all <- union(names(exact), names(emp))
  e <- exact[all]
  e[is.na(e)] <- 0
  m <- as.numeric(emp[all])
  m[is.na(m)] <- 0
  expect_true(all(names(emp) %in% names(exact)))  # no configuration outside the model
  expect_lt(0.5 * sum(abs(e - m)), 0.08)
  n_eff <- length(keys) / 3
  big <- e > 0.005
  z <- abs(m[big] - e[big]) / sqrt(e[big] * (1 - e[big]) / n_eff)
  expect_lt(max(z), 5)
}

test_that("latent dams beside genotyped candidates: the posterior over partitions is exact", {
  sim <- simulate_parentage(n_offspring = 5, n_dams = 2, n_sires = 1, n_unsampled_dams = 2,
                            n_unsampled_sires = 0, n_loci = 3, n_alleles = 3, seed = 11,
                            missing = 0)
  d <- suppressWarnings(prepare_data(sim$genotypes, sim$candidates,
                                     unsampled = c(dam = TRUE, sire = FALSE), max_mismatch = Inf))
  exact <- bf_posterior(d, 0.05, 0.05, 3)
  fit <- suppressWarnings(run_parentage(
    d, latent = TRUE, estimate = "pedigree", start = list(E1 = 0.05, E2 = 0.05, us = 3),
    nitt = 15000, burnin = 500, chains = 2, store_pedigrees = TRUE, seed = 3))
  expect_matches_enumeration(exact, unlist(lapply(fit$pedigrees, bf_keys, d = d)))
})

test_that("latent dams and sires together (no candidates): the posterior is exact", {
  sim <- simulate_parentage(n_offspring = 4, n_dams = 2, n_sires = 2, n_unsampled_dams = 0,
                            n_unsampled_sires = 0, n_loci = 3, n_alleles = 3, seed = 5,
                            missing = 0)
  g <- sim$genotypes[sim$genotypes$id %in% sim$offspring, ]
  d <- prepare_data(g, NULL, offspring = sim$offspring, max_mismatch = Inf)
  expect_true(all(d$ndam == 1) && all(d$nsire == 1))
  exact <- bf_posterior(d, 0.05, 0.05, c(2, 3))
  fit <- run_parentage(d, estimate = "pedigree", start = list(E1 = 0.05, E2 = 0.05, us = c(2, 3)),
                       nitt = 15000, burnin = 500, chains = 2, store_pedigrees = TRUE, seed = 3)
  expect_false(is.null(fit$shared))  # latent parents are the default without candidates
  expect_matches_enumeration(exact, unlist(lapply(fit$pedigrees, bf_keys, d = d)))
})

test_that("an older sib of an offspring whose mother was never genotyped is a sib, not the mother", {
  set.seed(7)
  L <- 150
  geno_of <- function() matrix(sample(1:2, 2 * L, TRUE), 1)
  child <- function(m, f) {
    g <- matrix(0L, 1, 2 * L)
    for (l in seq_len(L)) {
      g[2 * l - 1] <- m[2 * l - sample(0:1, 1)]
      g[2 * l] <- f[2 * l - sample(0:1, 1)]
    }
    g
  }
  U <- geno_of()   # the unsampled mother
  M <- geno_of()   # the genotyped father
  Fm <- geno_of()  # an unrelated genotyped female
  A <- child(U, M) # older daughter, a candidate mother of B
  B <- child(U, M)
  C <- child(U, M)
  # 40 unrelated individuals, so that the allele frequencies are not those
  # of one family
  others <- do.call(rbind, lapply(1:40, function(k) geno_of()))
  G <- rbind(M, Fm, A, B, C, others)
  geno <- data.frame(id = c("M", "F", "A", "B", "C", sprintf("X%02d", 1:40)))
  for (l in seq_len(L)) {
    geno[[sprintf("L%03d.1", l)]] <- c("a", "b")[G[, 2 * l - 1]]
    geno[[sprintf("L%03d.2", l)]] <- c("a", "b")[G[, 2 * l]]
  }
  poly <- vapply(seq_len(L), function(l) length(unique(c(G[, 2 * l - 1], G[, 2 * l]))) > 1, TRUE)
  geno <- geno[, c(TRUE, rep(poly, each = 2))]
  cand <- data.frame(offspring = c("A", "A", "B", "B", "B", "C", "C", "C"),
                     candidate = c("F", "M", "F", "A", "M", "F", "A", "M"),
                     role = c("dam", "sire", "dam", "dam", "sire", "dam", "dam", "sire"))
  d <- prepare_data(geno, cand, max_mismatch = Inf)
  fit <- suppressWarnings(run_parentage(d, latent = TRUE, nitt = 1500, burnin = 300, seed = 2))
  cp <- candidate_probs(fit)
  expect_lt(sum(cp$prob[cp$offspring %in% c("B", "C") & cp$candidate %in% "A"]), 0.1)
  sb <- sibships(fit, 0)
  same <- sb$p_same_dam[paste(sb$offspring1, sb$offspring2) %in% c("A B", "A C", "B C")]
  expect_length(same, 3)
  expect_true(all(same > 0.9))
})

test_that("sibship results: pairs, groups, unsampled parents, parentage columns, plot", {
  sim <- simulate_parentage(n_offspring = 30, n_dams = 4, n_sires = 4, n_unsampled_dams = 4,
                            n_unsampled_sires = 4, n_loci = 10, seed = 2)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  fit <- suppressWarnings(run_parentage(dat, latent = TRUE, nitt = 800, burnin = 200, seed = 1))
  sb <- sibships(fit, min_prob = 0)
  expect_named(sb, c("offspring1", "offspring2", "p_same_dam", "p_same_sire", "p_full_sib"))
  expect_true(all(sb$p_full_sib <= pmin(sb$p_same_dam, sb$p_same_sire) + 1e-12))
  expect_true(all(sb$offspring1 != sb$offspring2))
  expect_true(all(apply(sibships(fit, 0.5)[, 3:5], 1, max) >= 0.5))
  g <- sibship_groups(fit)
  expect_equal(nrow(g), 2 * dat$noff)
  expect_true(all(is.na(g$support) | (g$support >= 0 & g$support <= 1)))
  pa <- parentage(fit, screen = FALSE)
  expect_true(all(c("dam_group", "sire_group") %in% names(pa)))
  expect_true(all(is.na(pa$dam_group) == (pa$dam_status != "unsampled")))
  up <- unsampled_parents(fit)
  expect_true(all(up$probability[, -1] > 0 & up$probability[, -1] <= 1))
  expect_true(all(up$offspring$parent %in% up$genotypes$id))
  if (nrow(up$genotypes)) {
    rg <- read_genotypes(up$genotypes)
    expect_equal(length(rg$loci), dat$nloci)
  }
  pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_silent(plot(fit, type = "sibships"))
  expect_error(sibships(suppressWarnings(run_parentage(dat, nitt = 300, burnin = 100, seed = 1))),
               "latent")
})

test_that("the unsampled numbers summed out of the reassignments: the posterior is exact", {
  sim <- simulate_parentage(n_offspring = 4, n_dams = 2, n_sires = 1, n_unsampled_dams = 2,
                            n_unsampled_sires = 0, n_loci = 3, n_alleles = 3, seed = 4,
                            missing = 0)
  d <- suppressWarnings(prepare_data(sim$genotypes, sim$candidates,
                                     unsampled = c(dam = TRUE, sire = FALSE), max_mismatch = Inf))
  exact <- bf_posterior(d, 0.05, 0.05, us_prior = c(log(2), 0.5))
  fit <- suppressWarnings(run_parentage(
    d, latent = TRUE, estimate = c("pedigree", "us"), start = list(E1 = 0.05, E2 = 0.05),
    priors = list(us = list(meanlog = log(2), sdlog = 0.5)),
    nitt = 15000, burnin = 500, chains = 2, store_pedigrees = TRUE, seed = 3))
  expect_matches_enumeration(exact, unlist(lapply(fit$pedigrees, bf_keys, d = d)))
})

# SNPs, both parents latent: the family moves (a dam's sibship split or
# merged with its sires' genotypes summed out, and the reverse) and the role
# swaps of whole groups act here at every iteration; with the unsampled
# numbers summed out the swaps' prior ratio is the one of the summed-out
# numbers.
test_that("family moves and role swaps (SNPs, no candidates): the posterior is exact", {
  sim <- simulate_parentage(n_offspring = 4, n_dams = 2, n_sires = 2, n_unsampled_dams = 0,
                            n_unsampled_sires = 0, n_loci = 6, n_alleles = 2, seed = 8,
                            missing = 0)
  g <- sim$genotypes[sim$genotypes$id %in% sim$offspring, ]
  d <- suppressWarnings(prepare_data(g, NULL, offspring = sim$offspring, max_mismatch = Inf))
  exact <- bf_posterior(d, 0.05, 0.05, us_prior = c(log(3), 0.5))
  fit <- suppressWarnings(run_parentage(
    d, estimate = c("pedigree", "us"), start = list(E1 = 0.05, E2 = 0.05),
    priors = list(us = list(meanlog = log(3), sdlog = 0.5)),
    nitt = 15000, burnin = 500, chains = 2, store_pedigrees = TRUE, seed = 7))
  expect_matches_enumeration(exact, unlist(lapply(fit$pedigrees, bf_keys, d = d)))
})

# The shared-parent counts read each stored pedigree in one orientation of
# dams and sires per group of latent parents joined through offspring (the
# group's first offspring with a half-sib, and that half-sib, maternal):
# recomputed here from the stored pedigrees.
test_that("exchangeable roles: shared-parent counts follow each group's orientation", {
  sim <- simulate_parentage(n_offspring = 12, n_dams = 3, n_sires = 3, n_unsampled_dams = 0,
                            n_unsampled_sires = 0, n_loci = 8, n_alleles = 2, seed = 2,
                            missing = 0)
  g <- sim$genotypes[sim$genotypes$id %in% sim$offspring, ]
  d <- suppressWarnings(prepare_data(g, NULL, offspring = sim$offspring, max_mismatch = Inf))
  fit <- suppressWarnings(run_parentage(d, nitt = 400, burnin = 200, chains = 1,
                                        store_pedigrees = TRUE, seed = 5))
  n <- d$noff
  counts <- matrix(0, n * n, 2)
  for (r in seq_len(nrow(fit$pedigrees[[1]]))) {
    dm <- fit$pedigrees[[1]][r, seq_len(n)]
    sr <- fit$pedigrees[[1]][r, n + seq_len(n)]
    # groups: offspring joined through a shared dam or sire
    grp <- seq_len(n)
    repeat {
      old <- grp
      for (i in seq_len(n)) grp[i] <- min(grp[dm == dm[i] | sr == sr[i]])
      grp <- grp[grp]
      if (identical(grp, old)) break
    }
    for (k in unique(grp)) {
      m <- which(grp == k)
      flip <- NA
      for (o in m) {
        x <- m[m != o & ((dm[m] == dm[o]) != (sr[m] == sr[o]))]
        if (length(x)) {
          flip <- sr[min(x)] == sr[o]
          break
        }
      }
      for (i in m) for (j in m) if (i < j) {
        key <- (i - 1) * n + j
        col <- c(dm[i] == dm[j], sr[i] == sr[j])
        if (isTRUE(flip)) col <- rev(col)
        counts[key, ] <- counts[key, ] + col
      }
    }
  }
  keep <- which(rowSums(counts) > 0)
  expect_gt(length(keep), 0)
  expect_equal(sort(fit$shared$key + 1), sort(keep))
  got <- fit$shared$p[match(keep - 1, fit$shared$key), 1:2]
  expect_equal(got, counts[keep, ] / nrow(fit$pedigrees[[1]]), ignore_attr = TRUE)
})

# The error rate with latent parents: its marginal posterior, the pedigree
# and the latent genotypes summed out by enumeration on a grid of rates,
# against the chain's samples (the rate updates read the offspring
# likelihood counted by pattern and parent genotypes). Mean and quartiles,
# each within 5.5 standard errors of the effective sample size (a correct
# sampler fails with probability about 1e-7).
test_that("latent parents: the error rate's posterior is exact", {
  sim <- simulate_parentage(n_offspring = 3, n_dams = 2, n_sires = 2, n_unsampled_dams = 0,
                            n_unsampled_sires = 0, n_loci = 6, n_alleles = 2, seed = 5,
                            missing = 0)
  g <- sim$genotypes[sim$genotypes$id %in% sim$offspring, ]
  d <- suppressWarnings(prepare_data(g, NULL, offspring = sim$offspring, max_mismatch = Inf))
  knots <- seq(0.005, 0.995, length.out = 30)
  lz <- vapply(knots, function(e) {
    v <- bf_config_logpost(d, e, 0.05, c(2, 3))
    max(v) + log(sum(exp(v - max(v))))
  }, 0)
  # flat prior on E1: the density on a fine grid from the log evidence
  grid <- seq(0.0005, 0.9995, by = 0.001)
  dens <- exp(stats::spline(knots, lz, xout = grid)$y)
  cdf <- cumsum(dens) / sum(dens)
  fit <- run_parentage(d, estimate = c("pedigree", "E1"),
                       start = list(E1 = 0.2, E2 = 0.05, us = c(2, 3)),
                       nitt = 12000, burnin = 1000, chains = 2, seed = 2)
  e1 <- as.vector(as.matrix(fit$samples)[, "E1"])
  n_eff <- sum(coda::effectiveSize(fit$samples[, "E1"]))
  exact_mean <- sum(grid * dens) / sum(dens)
  exact_sd <- sqrt(sum((grid - exact_mean)^2 * dens) / sum(dens))
  expect_lt(abs(mean(e1) - exact_mean), 5.5 * exact_sd / sqrt(n_eff))
  for (q in c(0.25, 0.5, 0.75)) {
    x <- grid[which(cdf >= q)[1]]
    expect_lt(abs(mean(e1 <= x) - q), 5.5 * sqrt(q * (1 - q) / n_eff))
  }
})
