# Population merging: from prepare_data() to the native model of both engines.

# Three dams and two sires, marked 0/1 by 'pop', for two offspring that are
# not genotyped: their pair weights then come from the parentage model alone.
merge_fixture <- function() {
  geno <- data.frame(id = c("F1", "F2", "F3", "M1", "M2", "O1", "O2"),
                     L1.1 = c(1, 2, 1, 3, 2, NA, NA), L1.2 = c(2, 3, 3, 3, 1, NA, NA),
                     L2.1 = c(1, 1, 2, 2, 1, NA, NA), L2.2 = c(2, 1, 2, 3, 3, NA, NA))
  cand <- data.frame(offspring = rep(c("O1", "O2"), each = 5),
                     candidate = rep(c("F1", "F2", "F3", "M1", "M2"), 2),
                     role = rep(c("dam", "dam", "dam", "sire", "sire"), 2),
                     pop = rep(c(0, 1, 1, 0, 1), 2), dist = c(3, 8, 1, 4, 6, 2, 9, 5, 7, 1))
  list(geno = geno, cand = cand)
}

merge_data <- function(..., covariates = "pop") {
  f <- merge_fixture()
  withCallingHandlers(
    prepare_data(f$geno, f$cand, covariates = covariates, max_mismatch = Inf, ...),
    deredov_report = function(w) invokeRestart("muffleWarning"))
}

# Exact pair probabilities of offspring i: the marker's coefficient b of each
# role offset by log(n1 / n0), the unsampled parents (U of them, in
# population `us_pop`) weighing U times the slot.
merge_pair_probs <- function(b, n0, n1, U, us_pop, slot) {
  role <- function(x, b, n0, n1) {
    if (!slot) return(exp((b + log(n1 / n0)) * x) / sum(exp((b + log(n1 / n0)) * x)))
    n0 <- n0 + U * (us_pop == 0)
    n1 <- n1 + U * (us_pop == 1)
    w <- exp((b + log(n1 / n0)) * c(x, us_pop))
    w[length(w)] <- U * w[length(w)]
    w / sum(w)
  }
  list(dam = function(i) role(c(0, 1, 1), b[1], n0$dam[i], n1$dam[i]),
       sire = function(i) role(c(0, 1), b[2], n0$sire[i], n1$sire[i]))
}

test_that("merge offsets reach the pedigree draws of both engines exactly", {
  sizes <- data.frame(offspring = c("O2", "O1"), n0 = c(50, 10), n1 = c(5, 30))
  cases <- list(
    list(args = list(merge_sizes = sizes, merge_unsampled = 1), slot = TRUE,
         n0 = list(dam = c(10, 50), sire = c(10, 50)), n1 = list(dam = c(30, 5), sire = c(30, 5))),
    list(args = list(merge_sizes = list(dam = c(n0 = 4, n1 = 1), sire = cbind(c(2, 9), c(6, 3))),
                     unsampled = FALSE),
         slot = FALSE, n0 = list(dam = c(4, 4), sire = c(2, 9)),
         n1 = list(dam = c(1, 1), sire = c(6, 3))))
  b <- c(0.5, -0.7)
  U <- 4
  for (case in cases) {
    dat <- do.call(merge_data, c(list(merge = "pop"), case$args))
    exact <- merge_pair_probs(b, case$n0, case$n1, U, 1, case$slot)
    for (model in c("joint", "collapsed")) {
      start <- list(beta = b)
      if (case$slot) start$us <- c(U, U)
      fit <- run_parentage(dat, nitt = 3000, burnin = 1, thin = 1, estimate = "pedigree",
                           model = model, start = start, chains = 1, tune = FALSE, seed = 7)
      n <- fit$nstore
      for (i in 1:2) {
        p <- outer(exact$dam(i), exact$sire(i))
        counts <- round(fit$pairs[[i]] * n)
        expect_equal(sum(counts), n)
        expect_exact_draws(rep(seq_along(counts), counts),
                           stats::setNames(as.vector(p), seq_along(p)))
      }
    }
  }
})

test_that("the prepared merge variables give the hand-computed pedigree likelihood", {
  # the marker enters as it is (not centred or scaled), other covariates are
  # centred as usual; the likelihood of a pedigree under the prepared data
  dat <- merge_data(merge = "pop", covariates = c("dist", "pop"),
                    merge_sizes = cbind(c(10, 50), c(30, 5)), merge_unsampled = 0,
                    slot_values = list(dist = 5))
  sc <- dat$covariate_scaling
  expect_identical(unlist(sc[sc$covariate == "pop", c("centre", "scale")]),
                   c(centre = 0, scale = 1))
  expect_false(sc$centre[sc$covariate == "dist"] == 0)
  expect_identical(dat$merge$V, c(1L, 3L))   # dam:pop, sire:pop after dist
  expect_identical(dat$merge$US, c(0L, 0L))
  beta <- c(0.3, 0.5, -0.2, -0.7)             # dam dist, dam pop, sire dist, sire pop
  U <- c(3, 6)
  dpos <- c(2, 3)                              # O1: F3, O2: the unsampled dam
  spos <- c(0, 1)                              # O1: M1, O2: M2
  damv <- sirev <- rep(0L, dat$nind + 1)
  dl <- split(dat$damid, rep(1:2, dat$ndam))
  sl <- split(dat$sireid, rep(1:2, dat$nsire))
  damv[dat$offid + 1] <- c(dl[[1]][dpos[1] + 1], dl[[2]][dpos[2] + 1])
  sirev[dat$offid + 1] <- c(sl[[1]][spos[1] + 1], sl[[2]][spos[2] + 1])
  p <- list(noff = 2L, nind = dat$nind, offid = dat$offid, dam = damv, sire = sirev,
            ndam = dat$ndam, damid = dat$damid, nsire = dat$nsire, sireid = dat$sireid,
            ntdam = dat$ntdam, ntsire = dat$ntsire, npar = dat$npar, DSuu = c(0L, 0L),
            X = dat$X, beta = beta, us = U, nusd = 1L, usdamcat = c(0L, 0L), nuss = 1L,
            ussirecat = c(0L, 0L), mergeV = dat$merge$V, mergeUS = dat$merge$US, mergeN = dat$merge$N)
  # by hand: the slot holds population 0 and the centred slot distance
  ctr <- sc$centre[1]; s <- sc$scale[1]
  term <- function(dist, pop, k, bd, bp, n0, n1, Uk) {
    bp <- bp + log(n1 / (n0 + Uk))
    eta <- bd * (c(dist, 5) - ctr) / s + bp * c(pop, 0)
    w <- exp(eta)
    log(w[k]) - log(sum(w) + (Uk - 1) * w[length(w)])
  }
  n0 <- c(10, 50); n1 <- c(30, 5)
  d_dist <- list(c(3, 8, 1), c(2, 9, 5)); s_dist <- list(c(4, 6), c(7, 1))
  want <- 0
  for (i in 1:2) {
    want <- want +
      term(d_dist[[i]], c(0, 1, 1), dpos[i] + 1, beta[1], beta[2], n0[i], n1[i], U[1]) +
      term(s_dist[[i]], c(0, 1), spos[i] + 1, beta[3], beta[4], n0[i], n1[i], U[2])
  }
  expect_equal(llp_b(p)$ll, want, tolerance = 1e-12)
})

test_that("merge arguments that cannot be read stop with a clear message", {
  sz <- c(n0 = 10, n1 = 20)
  cases <- list(
    list(list(merge_sizes = sz), "'merge_sizes' given without 'merge'"),
    list(list(merge = "dist", merge_sizes = sz), "must name one of the 'covariates'"),
    list(list(merge = "pop"), "needs 'merge_sizes'"),
    list(list(merge = "pop", merge_sizes = sz, merge_unsampled = 2), "'merge_unsampled' must be 0, 1 or NA"),
    list(list(merge = "pop", merge_sizes = cbind(1:3, 1:3)), "one row per offspring \\(2\\), got 3"),
    list(list(merge = "pop", merge_sizes = data.frame(offspring = "O1", n0 = 1, n1 = 2)),
         "no sizes for offspring \"O2\""),
    list(list(merge = "pop", merge_sizes = c(0, 5)), "population 0 of the dams is empty"),
    list(list(merge = "pop", merge_sizes = list(dam = sz)), "no sizes for the sire"),
    list(list(merge = "pop", merge_sizes = c(1, NA)), "finite sizes of at least 0"),
    list(list(merge = "pop", merge_sizes = sz, merge_unsampled = 1, slot_values = list(pop = 0)),
         "contradicts merge_unsampled = 1"))
  for (case in cases)
    expect_error(do.call(merge_data, case[[1]]), case[[2]], info = case[[2]])
  f <- merge_fixture()
  f$cand$pop[2] <- 2
  expect_error(suppressWarnings(prepare_data(f$geno, f$cand, covariates = "pop", merge = "pop",
                                             merge_sizes = sz)),
               "merge covariate 'pop' must be 0 \\(first population\\) or 1")
  # the unsampled parents may be all of a population
  expect_silent(dat <- merge_data(merge = "pop", merge_sizes = c(0, 5), merge_unsampled = 0))
  expect_output(print(dat), "two populations merged by 'pop' \\(dam, sire\\); unsampled parents in population 0")
  bad <- dat
  bad$merge$V <- 7L
  expect_error(run_parentage(bad, nitt = 10, burnin = 1), "merge\\$V")
})
