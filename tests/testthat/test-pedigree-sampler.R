# The pedigree sampler: pair frequencies against exact weights, the draw
# order against an R version of the sampler, and its failure.

# Two offspring: id 10 with dams (1, 2, 90) x sires (3, 4, 91), id 11 with
# dams (5, 90) x sires (6, 91); genetic likelihoods dam-major, zeros included.
g1 <- c(0.20, 0.00, 0.05,  0.10, 0.30, 0.02,  0.01, 0.04, 0.03)
g2 <- c(0.50, 0.10,  0.00, 0.25)
two_offspring <- function(...) {
  ped_problem(offid = c(10L, 11L), dams = list(c(1L, 2L, 90L), c(5L, 90L)),
              sires = list(c(3L, 4L, 91L), c(6L, 91L)), XG = c(g1, g2), ...)
}
pair_index <- function(draw, dams, sires) {
  (match(draw$dam, dams) - 1L) * length(sires) + match(draw$sire, sires) - 1L
}
# Multiplies the unsampled row (last dam) and column (last sire) of dam-major w.
with_slots <- function(w, nd, ns, Ud = 1, Us = 1) {
  m <- matrix(w, nd, ns, byrow = TRUE)
  m[, ns] <- m[, ns] * Us
  m[nd, ] <- m[nd, ] * Ud
  as.vector(t(m))
}

expect_pairs_follow <- function(p, w1, w2, ncalls = 20000L, seed = 1) {
  set.seed(seed)
  r <- sampp(p, ncalls)
  k1 <- pair_index(list(dam = r$dam[, 1], sire = r$sire[, 1]), c(1, 2, 90), c(3, 4, 91))
  k2 <- pair_index(list(dam = r$dam[, 2], sire = r$sire[, 2]), c(5, 90), c(6, 91))
  expect_gt(pair_fit(k1, w1), 1e-7)
  expect_gt(pair_fit(k2, w2), 1e-7)
}

test_that("without covariates pairs are drawn by genetic likelihood and unsampled counts", {
  expect_pairs_follow(two_offspring(), g1, g2)
  # Ud, Us by category: offspring 10 has Ud = 2, Us = 3; offspring 11 Ud = 4, Us = 0.5
  p <- two_offspring(us = c(2, 4, 3, 0.5), nusd = 2L, usdamcat = c(0L, 1L), nuss = 2L,
                     ussirecat = c(0L, 1L))
  expect_pairs_follow(p, with_slots(g1, 3, 3, 2, 3), with_slots(g2, 2, 2, 4, 0.5), seed = 2)
})

test_that("s-block covariates and merge offsets multiply the weights by exp(predictor)", {
  xd <- c(0.5, -1, 0.3, 1, 0); xd2 <- c(1, 1, -2, 0.5, 0.5); xs <- c(1, 0.2, -0.4, 0.7, 0)
  xds <- c(0.1, 0.9, -0.5, 0.3, 0.3, 0, 1, -1, 0.2, 0.4, -0.6, 0.8, 0)
  # covariate rows of offspring 10: 3 dams, 3 sires; offspring 11: 2 and 2.
  # pd: dam predictor over all dam rows; bs: sire coefficient per offspring
  ws <- function(pd, bs, bds, i) {
    rows <- if (i == 1) list(d = 1:3, s = 1:3, ds = 1:9) else list(d = 4:5, s = 4:5, ds = 10:13)
    nd <- length(rows$d); ns <- length(rows$s)
    lp <- outer(pd[rows$d], bs[i] * xs[rows$s], `+`) +
      matrix(bds * xds[rows$ds], nd, ns, byrow = TRUE)
    as.vector(t(exp(lp)))
  }
  # two dam columns: the predictor is the sum over both
  p <- two_offspring(npar = c(0L, 2L, 0L, 1L, 0L, 1L),
                     X = list(Ds = as.vector(rbind(xd, xd2)), Ss = xs, DSs = xds),
                     beta = c(0.8, 0.4, -1.2, 1.5))
  pd <- 0.8 * xd + 0.4 * xd2
  expect_pairs_follow(p, g1 * ws(pd, c(-1.2, -1.2), 1.5, 1), g2 * ws(pd, c(-1.2, -1.2), 1.5, 2),
                      seed = 3)
  # a merge variable on the sire coefficient, the unsampled sires joining population 2
  mN <- rbind(c(4, 2), c(3, 6))
  p <- two_offspring(npar = c(0L, 1L, 0L, 1L, 0L, 0L), X = list(Ds = xd, Ss = xs),
                     beta = c(0.8, -1.2), us = c(3, 0.5), nuss = 2L, ussirecat = c(0L, 1L),
                     mergeV = 1L, mergeUS = 1L, mergeN = list(mN))
  bs <- -1.2 + log((mN[2, ] + c(3, 0.5)) / mN[1, ])
  expect_pairs_follow(p, with_slots(g1 * ws(0.8 * xd, bs, 0, 1), 3, 3, Us = 3),
                      with_slots(g2 * ws(0.8 * xd, bs, 0, 2), 2, 2, Us = 0.5), seed = 4)
})

test_that("us-block imputation follows the R sampler draw for draw", {
  # one offspring: dams (1, 2, 90) with a fourth sampled design row, sires
  # (3, 91) with a third; us-block covariates in all three predictors
  set.seed(99)
  ntd <- 4L; nts <- 3L
  Dus <- matrix(rnorm(ntd * 2), ntd); Sus <- matrix(rnorm(nts), nts)
  DSus <- matrix(rnorm(ntd * nts), ntd * nts); Ds <- matrix(rnorm(ntd), ntd)
  g <- matrix(c(0.3, 0.1, 0.2, 0.05, 0.4, 0.6), 3, byrow = TRUE)
  bDus <- c(0.7, -0.4); bSus <- 1.1; bDSus <- 0.6; bDs <- -0.3
  for (cs in list(list(DSuu = c(1L, 1L), us = c(2.5, 4)), list(DSuu = c(1L, 0L), us = c(0.7, 2)),
                  list(DSuu = c(0L, 1L), us = c(3, 1)))) {
    p <- ped_problem(offid = 10L, dams = list(c(1L, 2L, 90L)), sires = list(c(3L, 91L)),
                     ntdam = ntd, ntsire = nts, npar = c(2L, 1L, 1L, 0L, 1L, 0L),
                     X = list(Dus = t(Dus), Ds = Ds, Sus = Sus, DSus = DSus),
                     beta = c(bDus, bDs, bSus, bDSus), DSuu = cs$DSuu, us = cs$us,
                     nusd = 1L, nuss = 1L, XG = as.vector(t(g)))
    ref <- with_stream(5, function() {
      vapply(1:200, function(k) {
        sampp_ref_one(g, ntd, nts, Dus = Dus, Ds = Ds, Sus = Sus, DSus = DSus, bDus = bDus,
                      bDs = bDs, bSus = bSus, bDSus = bDSus, DSuu = cs$DSuu, Ud = cs$us[1],
                      Us = cs$us[2])
      }, 0L)
    })
    got <- with_stream(5, function() {
      r <- sampp(p, 200)
      pair_index(list(dam = r$dam[, 1], sire = r$sire[, 1]), c(1, 2, 90), c(3, 91))
    })
    expect_identical(got, ref)
  }
})

test_that("equal sampled weights impute the common weight without a normal draw", {
  # dam us covariate equal for the sampled dams: variance 0, slot = their
  # weight (values chosen so that this holds exactly in floating point)
  p <- two_offspring(npar = c(1L, 0L, 0L, 0L, 0L, 0L), X = list(Dus = c(2, 2, -98, 1, 1)),
                     beta = 0.5)
  set.seed(8)
  r <- sampp(p, 1)
  u_after <- runif(1)
  set.seed(8)
  r0 <- sampp(two_offspring(), 1)  # no covariates: only the categorical draws
  expect_identical(r[c("dam", "sire")], r0[c("dam", "sire")])
  expect_identical(runif(1), u_after)
  expect_pairs_follow(p, g1, g2, seed = 9)
})

test_that("degenerate unsampled slots give finite weights", {
  # only the slot as dam design row (nothing to impute from), an unsampled
  # count of 0 (the slot is never drawn) and no unsampled-sire category
  p <- ped_problem(offid = c(10L, 11L), dams = list(90L, c(1L, 2L, 90L)),
                   sires = list(c(3L, 91L), c(3L, 91L)), npar = c(1L, 0L, 1L, 0L, 0L, 0L),
                   X = list(Dus = c(0.3, 1, 2, 3), Sus = c(1, 2, 0.5, 0.5)), beta = c(1, 1),
                   us = c(2, 0), nusd = 2L, usdamcat = c(0L, 1L), XG = rep(0.25, 2 + 6))
  set.seed(12)
  r <- sampp(p, 3000)
  expect_true(all(r$dam[, 1] == 90L))
  expect_false(any(r$dam[, 2] == 90L))
  expect_true(all(c(1L, 2L) %in% r$dam[, 2]))
  expect_true(all(c(3L, 91L) %in% r$sire[, 1]))
})

test_that("a single pair is always drawn; an offspring with no compatible pair is an error", {
  p <- ped_problem(offid = c(10L, 11L), dams = list(90L, c(1L, 90L)),
                   sires = list(91L, c(3L, 91L)), XG = c(0.3, 0, 0.1, 0, 0.2))
  set.seed(1)
  r <- sampp(p, 100)
  expect_true(all(r$dam[, 1] == 90L & r$sire[, 1] == 91L))
  expect_true(all(r$dam[, 2] != 1L | r$sire[, 2] != 3L))
  p$XG <- c(0.3, 0, 0, 0, 0)
  expect_error(sampp(p, 1),
               "no candidate pair is compatible with the data of offspring 2 \\(individual 12\\)")
})

test_that("no offspring draws and writes nothing", {
  p <- two_offspring()
  p$noff <- 0L
  set.seed(4)
  r <- sampp(p, 1)
  u <- runif(1)
  set.seed(4)
  expect_identical(u, runif(1))
})

test_that("long candidate lists (product weights) draw by weight and reject bad likelihoods", {
  # one offspring, 8 + 1 dams x 8 + 1 sires: most rows hold only zeros
  dams <- c(1:8, 90L); sires <- c(11:18, 91L)
  g <- numeric(81)
  g[c(3, 7, 9, 30, 36, 77, 81)] <- c(0.2, 0.05, 0.1, 0.3, 1e-6, 0.15, 0.02)
  p <- ped_problem(offid = 10L, dams = list(dams), sires = list(sires), XG = g,
                   us = c(3, 2), nusd = 1L, usdamcat = 0L, nuss = 1L, ussirecat = 0L)
  set.seed(21)
  r <- sampp(p, 20000)
  k <- pair_index(list(dam = r$dam[, 1], sire = r$sire[, 1]), dams, sires)
  expect_gt(pair_fit(k, with_slots(g, 9, 9, 3, 2)), 1e-7)
  # a negative likelihood anywhere is an error: a tiny one, one in a row of
  # zeros, one in the slot corner
  for (bad in list(c(2, -1e-300), c(45, -0.5), c(81, -2))) {
    p$XG <- replace(g, bad[1], bad[2])
    expect_error(sampp(p, 1), "no candidate pair is compatible", info = bad[1])
  }
  # a huge likelihood in the slot column of 0 unsampled sires is never drawn
  p$us <- c(3, 0)
  p$XG <- replace(g, 18, 1e305)
  set.seed(22)
  r <- sampp(p, 2000)
  expect_false(any(r$sire[, 1] == 91L))
})

test_that("a slot placeholder far above the sampled predictors still gets the sampled weights", {
  # us-block covariate in large units: predictors of the sampled dams near
  # -1000 to -1300, the slot's placeholder row 0. Only the slot dam (and any
  # sire) is compatible with the offspring, so its imputed weight must stay
  # positive: the draw around the sampled mean, on their scale.
  xd <- c(1000, 1300, 0, 1)            # dams 1, 2, slot 90; then offspring 11's
  g_slot <- c(0, 0, 0, 0, 0, 0, 0.2, 0.1, 0.3)
  p <- ped_problem(offid = c(10L, 11L), dams = list(c(1L, 2L, 90L), c(5L, 90L)),
                   sires = list(c(3L, 4L, 91L), c(6L, 91L)), XG = c(g_slot, g2),
                   npar = c(1L, 0L, 0L, 0L, 0L, 0L),
                   X = list(Dus = c(xd[1:3], 4, 0)), beta = -1, us = c(2, 3), nusd = 1L,
                   nuss = 1L)
  set.seed(3)
  r <- sampp(p, 2000)
  expect_true(all(r$dam[, 1] == 90L))
  # the sire among the slot row follows g times the sire count
  k <- match(r$sire[, 1], c(3, 4, 91))
  expect_gt(pair_fit(k - 1L, c(0.2, 0.1, 0.3 * 3)), 1e-7)
  # the likelihood of the same model when the far-below dam 2 is current:
  # log(exp(-1300) / (exp(-1000) + exp(-1300))), not log(0)
  p$dam[11] <- 2L
  expect_equal(llp_b(p)$ll, -300 - log1p(exp(-300)), tolerance = 1e-12)
})
