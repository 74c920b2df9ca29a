# The joint analysis's pair moves against the exact joint posterior of a tiny
# problem, enumerated over every pedigree and every true genotype: two
# offspring sharing a candidate dam, one offspring a candidate sire of the
# other, a repeat sample in a second error category, a locus with three
# alleles and one with two; the same family with dominant markers.

joint_problem <- function() {
  list(
    nind = 6L, offid = c(4L, 5L),
    dams = list(c(0L, 1L, 6L), c(0L, 6L)), sires = list(c(2L, 3L, 6L), c(4L, 3L, 6L)),
    nall = c(3L, 2L), A = list(c(0.5, 0.3, 0.2), c(0.6, 0.4)),
    # samples: individual, category, then two codes per locus
    samples = rbind(c(0, 0, 0, 1, 0, 0), c(0, 1, 0, 0, 0, 1), c(1, 0, -999, -999, 1, 1),
                    c(2, 0, 1, 2, 0, 1), c(3, 0, 0, 2, 1, 1), c(4, 0, 1, 1, 0, 1),
                    c(5, 1, 1, 2, 1, 1)),
    E1 = c(0.05, 0.15), E2 = c(0.1, 0.2), us = c(2, 3),
    # a dam covariate with its coefficient, one value per candidate position
    # (the unsampled slot's value given), or NULL
    dam_cov = NULL, beta = 0.8)
}

# The same family with dominant markers: one phenotype per locus (1 = the
# dominant allele scored), true genotypes 0, 1, 2 copies of the dominant
# allele, whose frequency is the second of each locus.
dominant_problem <- function() {
  p <- joint_problem()
  p$mtype <- 2L
  p$nall <- c(2L, 2L)
  p$A <- list(c(0.6, 0.4), c(0.7, 0.3))
  p$samples <- rbind(c(0, 0, 1, 0), c(0, 1, 1, 1), c(1, 0, -999, 1), c(2, 0, 0, 1),
                     c(3, 0, 1, 1), c(4, 0, 1, 0), c(5, 1, 0, 1))
  p
}

genotype_rows <- function(n) {
  g <- which(upper.tri(diag(n), diag = TRUE), arr.ind = TRUE) - 1L
  unname(g[order(g[, 1], g[, 2]), , drop = FALSE])
}

# Exact posterior of each offspring's pair (dam-major over its candidate
# positions) and of every individual's genotype at every locus.
exact_joint <- function(p) {
  peds <- as.matrix(expand.grid(lapply(seq_along(p$offid), function(i)
    seq_len(length(p$dams[[i]]) * length(p$sires[[i]])))))
  logw <- numeric(nrow(peds))
  geno <- vector("list", length(p$nall))
  per_ped <- vector("list", nrow(peds))
  for (r in seq_len(nrow(peds))) {
    dam <- sire <- rep(p$nind, p$nind)
    prior <- 1
    for (i in seq_along(p$offid)) {
      k <- peds[r, i] - 1
      ns <- length(p$sires[[i]])
      dam[p$offid[i] + 1] <- p$dams[[i]][k %/% ns + 1]
      sire[p$offid[i] + 1] <- p$sires[[i]][k %% ns + 1]
      prior <- prior * (if (dam[p$offid[i] + 1] >= p$nind) p$us[1] else 1) *
        (if (sire[p$offid[i] + 1] >= p$nind) p$us[2] else 1)
      if (!is.null(p$dam_cov)) prior <- prior * exp(p$beta * p$dam_cov[[i]][k %/% ns + 1])
    }
    per_ped[[r]] <- lapply(seq_along(p$nall), function(l) locus_weights(p, l, dam, sire))
    logw[r] <- log(prior) + sum(vapply(per_ped[[r]], function(x) log(x$z), 0))
  }
  post <- exp(logw - max(logw))
  logz <- max(logw) + log(sum(post))
  post <- post / sum(post)
  pair <- lapply(seq_along(p$offid), function(i)
    vapply(seq_len(length(p$dams[[i]]) * length(p$sires[[i]])),
           function(k) sum(post[peds[, i] == k]), 0))
  geno <- lapply(seq_along(p$nall), function(l)
    Reduce(`+`, Map(function(w, x) w * x[[l]]$marg / x[[l]]$z, post, per_ped)))
  list(pair = pair, geno = do.call(cbind, geno), logz = logz)
}

# Sum over every genotype configuration at locus l of the joint density, and
# each individual's genotype marginal (unnormalised), for one pedigree.
locus_weights <- function(p, l, dam, sire) {
  if (identical(p$mtype, 2L)) return(dominant_locus_weights(p, l, dam, sire))
  gs <- genotype_rows(p$nall[l])
  ng <- nrow(gs)
  A <- p$A[[l]]
  cls <- rbind(codom_error_table(p$E1[1], p$E2[1], p$nall[l]),
               codom_error_table(p$E1[2], p$E2[2], p$nall[l]))
  lik <- matrix(1, ng, p$nind)
  for (s in seq_len(nrow(p$samples))) {
    o <- p$samples[s, 2 + 2 * l - 1:0]
    if (o[1] == -999) next
    i <- p$samples[s, 1] + 1
    lik[, i] <- lik[, i] * apply(gs, 1, function(g) cls[p$samples[s, 2] + 1, relation(o, g) + 1])
  }
  gam <- rbind(t(apply(gs, 1, function(g) transmission(g, A))), A)  # row ng + 1: unsampled
  trans <- array(0, c(ng + 1, ng + 1, ng))
  for (d in seq_len(ng + 1)) for (s in seq_len(ng + 1)) for (k in seq_len(ng)) {
    a <- gs[k, 1] + 1; b <- gs[k, 2] + 1
    trans[d, s, k] <- if (a == b) gam[d, a] * gam[s, a]
                      else gam[d, a] * gam[s, b] + gam[d, b] * gam[s, a]
  }
  K <- as.matrix(expand.grid(rep(list(seq_len(ng)), p$nind)))
  w <- rep(1, nrow(K))
  for (i in seq_len(p$nind)) {
    pd <- if (dam[i] < p$nind) K[, dam[i] + 1] else ng + 1
    ps <- if (sire[i] < p$nind) K[, sire[i] + 1] else ng + 1
    w <- w * trans[cbind(pd, ps, K[, i])] * lik[K[, i], i]
  }
  marg <- t(vapply(seq_len(p$nind), function(i) vapply(seq_len(ng), function(k)
    sum(w[K[, i] == k]), 0), numeric(ng)))
  list(z = sum(w), marg = marg)
}

# The dominant version: phenotype 0 given 0, 1, 2 copies has probability
# (1 - E2)^2, E1 (1 - E2), E1^2; an unsampled parent passes on the dominant
# allele with its frequency, a sampled one with copies / 2.
dominant_locus_weights <- function(p, l, dam, sire) {
  q <- p$A[[l]][2]
  table <- function(e1, e2) {
    absent <- c((1 - e2)^2, e1 * (1 - e2), e1^2)
    rbind(absent, 1 - absent)
  }
  tabs <- list(table(p$E1[1], p$E2[1]), table(p$E1[2], p$E2[2]))
  lik <- matrix(1, 3, p$nind)
  for (s in seq_len(nrow(p$samples))) {
    o <- p$samples[s, 2 + l]
    if (o == -999) next
    i <- p$samples[s, 1] + 1
    lik[, i] <- lik[, i] * tabs[[p$samples[s, 2] + 1]][o + 1, ]
  }
  K <- as.matrix(expand.grid(rep(list(1:3), p$nind)))
  passes <- function(parent) if (parent < p$nind) (K[, parent + 1] - 1) / 2 else q
  w <- rep(1, nrow(K))
  for (i in seq_len(p$nind)) {
    hd <- passes(dam[i])
    hs <- passes(sire[i])
    g <- K[, i] - 1
    w <- w * ifelse(g == 0, (1 - hd) * (1 - hs),
                    ifelse(g == 1, hd * (1 - hs) + (1 - hd) * hs, hd * hs)) * lik[K[, i], i]
  }
  marg <- t(vapply(seq_len(p$nind), function(i) vapply(1:3, function(k) sum(w[K[, i] == k]), 0),
                   numeric(3)))
  list(z = sum(w), marg = marg)
}

joint_chain <- function(p, weights, gibbs, nitt, seed, est = c("P", "G")) {
  mtype <- if (is.null(p$mtype)) 1L else p$mtype
  G <- matrix(0L, p$nind, (if (mtype == 2L) 1 else 2) * length(p$nall))
  obs <- p$samples[, -(1:2), drop = FALSE]
  cov <- if (is.null(p$dam_cov)) list(npar = rep(0L, 6), X = list(), beta = numeric())
         else list(npar = c(0L, 1L, 0L, 0L, 0L, 0L), X = list(Ds = unlist(p$dam_cov)),
                   beta = p$beta)
  args <- mcmc_setup(G, nall = p$nall, mtype = mtype, offid = p$offid, dams = p$dams, sires = p$sires,
                     Gobs = obs, id = p$samples[, 1], categories = p$samples[, 2], ncat = 2L,
                     A = unlist(p$A), est = est, E1 = p$E1, E2 = p$E2, int_E1 = diag(0.1, 2),
                     nusd = 1L, nuss = 1L, us = p$us, npar = cov$npar, X = cov$X,
                     beta = cov$beta, nitt = nitt, thin = 2L, burnin = 1000L, writeG = TRUE)
  set.seed(seed)
  res <- Deredov:::dr_joint(args, weights, gibbs)
  n <- count_stored(nitt, 1000L, 2L)
  sizes <- lengths(p$dams) * lengths(p$sires)
  list(pair = split(res$post_PP / n, rep(seq_along(sizes), sizes)),
       geno = matrix(res$post_GP, nrow = p$nind) / n,
       E1 = matrix(res$post_E1P[seq_len(2 * n)], n, 2, byrow = TRUE))
}

# A correct chain of this length misses by more than 0.02 with probability
# far below one in a million (its Monte Carlo error is under 0.003).
expect_exact_joint <- function(chain, exact) {
  for (i in seq_along(exact$pair))
    expect_lt(max(abs(chain$pair[[i]] - exact$pair[[i]])), 0.02)
  expect_lt(max(abs(chain$geno - exact$geno)), 0.02)
}

test_that("pair moves alone, and beside the Gibbs step, reach the exact joint posterior", {
  p <- joint_problem()
  # any positive weights make a valid proposal; these are unrelated to the data
  set.seed(3)
  weights <- lapply(lengths(p$dams) * lengths(p$sires), function(n) runif(n, 0.05, 1))
  exact <- exact_joint(p)
  expect_exact_joint(joint_chain(p, weights, gibbs = FALSE, nitt = 300000L, seed = 11), exact)
  expect_exact_joint(joint_chain(p, weights, gibbs = TRUE, nitt = 200000L, seed = 12), exact)
  # a dam covariate (the unsampled slot's value given) enters the proposal
  # and the target alike
  p$dam_cov <- list(c(0.5, -1, 0.3), c(0.5, 0.3))
  exact <- exact_joint(p)
  expect_exact_joint(joint_chain(p, weights, gibbs = FALSE, nitt = 300000L, seed = 13), exact)
})

test_that("pair moves with dominant markers reach the exact joint posterior", {
  p <- dominant_problem()
  set.seed(4)
  weights <- lapply(lengths(p$dams) * lengths(p$sires), function(n) runif(n, 0.05, 1))
  expect_exact_joint(joint_chain(p, weights, gibbs = FALSE, nitt = 300000L, seed = 15),
                     exact_joint(p))
})

test_that("with E1 estimated, the rate, the pedigree and the genotypes reach the exact joint posterior", {
  # one biallelic locus with every sample in the first category: E1 of that
  # category has a posterior, summed over a grid under its uniform prior
  # (the second category's E1 has no data and stays at its prior)
  p <- joint_problem()
  p$nall <- 2L
  p$A <- p$A[2]
  p$samples <- cbind(p$samples[, 1:2], p$samples[, 5:6])
  p$samples[, 2] <- 0
  grid <- (seq_len(100) - 0.5) / 100
  at <- lapply(grid, function(e) {
    p$E1[1] <- e
    exact_joint(p)
  })
  logz <- vapply(at, `[[`, 0, "logz")
  w <- exp(logz - max(logz))
  w <- w / sum(w)
  exact <- list(pair = lapply(seq_along(p$offid), function(i)
                  Reduce(`+`, Map(function(x, wk) wk * x$pair[[i]], at, w))),
                geno = Reduce(`+`, Map(function(x, wk) wk * x$geno, at, w)))
  set.seed(5)
  weights <- lapply(lengths(p$dams) * lengths(p$sires), function(n) runif(n, 0.05, 1))
  chain <- joint_chain(p, weights, gibbs = FALSE, nitt = 300000L, seed = 14,
                       est = c("P", "G", "E1"))
  expect_exact_joint(chain, exact)
  # the posterior sd of E1 is about 0.2 and the chain's Monte Carlo error
  # under 0.004
  expect_lt(abs(mean(chain$E1[, 1]) - sum(grid * w)), 0.025)
})

test_that("the joint model's chains from the most likely pairs and from every parent unsampled agree", {
  # replaced_errors_data (helper-simulated.R): without the pair moves, chains
  # of this length lock and disagree by 1 on some offspring
  dat <- replaced_errors_data()
  fit <- run_parentage(dat, model = "joint", nitt = 4000, burnin = 1000, thin = 5, seed = 1)
  expect_lt(max(chain_agreement(fit)$max_difference), 0.4)
})
