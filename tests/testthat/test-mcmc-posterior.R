# The whole chain against the exact joint posterior of a tiny problem: one
# offspring with two candidate dams, two candidate sires and the unsampled
# slots, one locus, every true genotype sampled along with the pedigree. The
# posterior is enumerated over the pair and the five true genotypes.

# unordered codominant genotypes of n alleles, in genotype-slot order
genotypes_in_slot_order <- function(n) {
  g <- which(upper.tri(diag(n), diag = TRUE), arr.ind = TRUE) - 1L
  unname(g[order(g[, 1], g[, 2]), , drop = FALSE])
}

class_probabilities <- function(e1, e2, n) {
  d <- e1 / (e1 + 1); m <- e2 / (n - 1); c <- 1 - e2
  c(c * c, m * c + d * (c - m)^2, m * m, c * c + m * m - 2 * d * (c - m)^2, 2 * m * c,
    m * (m + c), 2 * m * m)
}

relation <- function(o, g) {
  shared <- sum(o %in% g)
  if (o[1] == o[2]) return(if (all(g == o[1])) 0 else if (any(g == o[1])) 1 else 2)
  if (setequal(o, g) && g[1] != g[2]) return(3)
  if (g[1] == g[2] && g[1] %in% o) return(4)
  if (shared >= 1) return(5)
  6
}

# Posterior of the pair (3 x 3, unsampled last) and of each individual's
# genotype (rows: individuals 1..4 as candidates, 5 the offspring).
exact_joint_posterior <- function(gs, prior, lik, trans, us) {
  ng <- nrow(gs)
  pair <- matrix(0, 3, 3)
  geno <- matrix(0, 5, ng)
  idx <- as.matrix(expand.grid(1:ng, 1:ng, 1:ng, 1:ng))
  for (r in seq_len(nrow(idx))) {
    k <- idx[r, ]
    base <- prod(prior[k]) * prod(lik[cbind(k, 1:4)])
    for (d in 1:3) for (s in 1:3) {
      w <- base * (if (d == 3) us[1] else 1) * (if (s == 3) us[2] else 1)
      po <- trans(if (d == 3) NULL else k[d], if (s == 3) NULL else k[s + 2]) * lik[, 5]
      pair[d, s] <- pair[d, s] + w * sum(po)
      geno[cbind(1:4, k)] <- geno[cbind(1:4, k)] + w * sum(po)
      geno[5, ] <- geno[5, ] + w * po
    }
  }
  z <- sum(pair)
  list(pair = pair / z, geno = geno / z)
}

# Stored pair and genotype frequencies of a chain on the tiny problem.
chain_frequencies <- function(args, seed) {
  set.seed(seed)
  res <- mcmc_run(args)
  n <- attr(res, "nstore")
  list(pair = matrix(res$post_PP, 3, 3, byrow = TRUE) / n,
       geno = matrix(res$post_GP, nrow = 5) / n)
}

# Monte Carlo error of these runs is about 0.002; the bound is several times that.
expect_close_to_exact <- function(chain, exact) {
  expect_lt(max(abs(chain$pair - exact$pair)), 0.015)
  expect_lt(max(abs(chain$geno - exact$geno)), 0.015)
}

test_that("pedigree and genotype sampling together reach the exact joint posterior", {
  A <- c(0.5, 0.3, 0.2); E1 <- 0.05; E2 <- 0.1; us <- c(2, 3)
  gs <- genotypes_in_slot_order(3)
  ng <- nrow(gs)
  prior <- apply(gs, 1, function(g) if (g[1] == g[2]) A[g[1] + 1]^2 else 2 * prod(A[g + 1]))
  tab <- class_probabilities(E1, E2, 3)
  # individuals 0, 1 candidate dams (1 not genotyped), 2, 3 candidate sires, 4 the offspring
  obs <- rbind(c(0, 1), c(-999, -999), c(1, 1), c(0, 2), c(1, 1))
  lik <- sapply(1:5, function(i) apply(gs, 1, function(g)
    if (obs[i, 1] == -999) 1 else tab[relation(obs[i, ], g) + 1]))
  gamete <- function(k, a) if (is.null(k)) A[a + 1] else sum(gs[k, ] == a) / 2
  trans <- function(kd, ks) apply(gs, 1, function(o) {
    if (o[1] == o[2]) return(gamete(kd, o[1]) * gamete(ks, o[1]))
    gamete(kd, o[1]) * gamete(ks, o[2]) + gamete(kd, o[2]) * gamete(ks, o[1])
  })
  exact <- exact_joint_posterior(gs, prior, lik, trans, us)

  start <- rbind(c(0, 1), c(0, 0), c(1, 1), c(0, 2), c(0, 1))
  args <- mcmc_setup(start, nall = 3L, offid = 4L, dams = list(c(0L, 1L, 5L)),
                     sires = list(c(2L, 3L, 5L)), Gobs = obs, A = A, est = c("P", "G"),
                     E1 = E1, E2 = E2, nusd = 1L, nuss = 1L, us = us, nitt = 600000L,
                     thin = 3L, burnin = 1000L, writeG = TRUE)
  expect_close_to_exact(chain_frequencies(args, 5), exact)
})

test_that("the same holds for dominant markers", {
  q <- 0.3; p <- 1 - q; E1 <- 0.08; E2 <- 0.05; us <- c(1.5, 2)
  gs <- matrix(0:2, ncol = 1)   # copies of the allele with frequency q
  prior <- c(p * p, 2 * p * q, q * q)
  err <- rbind(c((1 - E2)^2, E1 * (1 - E2), E1 * E1),        # phenotype 0
               c(E2 * (2 - E2), E1 * (E2 - 1) + 1, 1 - E1 * E1))  # phenotype 1
  obs <- c(1, -999, 0, 1, 1)
  lik <- sapply(obs, function(o) if (o == -999) rep(1, 3) else err[o + 1, ])
  gamete <- function(k) if (is.null(k)) q else (k - 1) / 2   # P(transmits the q allele)
  trans <- function(kd, ks) {
    a <- gamete(kd); b <- gamete(ks)
    c((1 - a) * (1 - b), a * (1 - b) + (1 - a) * b, a * b)
  }
  exact <- exact_joint_posterior(gs, prior, lik, trans, us)

  start <- matrix(c(1, 0, 0, 1, 1), ncol = 1)
  args <- mcmc_setup(start, nall = 2L, offid = 4L, dams = list(c(0L, 1L, 5L)),
                     sires = list(c(2L, 3L, 5L)), mtype = 2L, Gobs = matrix(obs, ncol = 1),
                     A = c(p, q), est = c("P", "G"), E1 = E1, E2 = E2, nusd = 1L, nuss = 1L,
                     us = us, nitt = 600000L, thin = 3L, burnin = 1000L, writeG = TRUE)
  expect_close_to_exact(chain_frequencies(args, 6), exact)
})
