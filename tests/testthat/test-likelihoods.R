# Pedigree likelihood (parentage_loglik), unsampled-parent likelihood (unsampled_loglik), the
# multivariate-normal prior density and the genetic log-likelihood.

# One offspring (id 10) with candidate dams 1, 2 and the unsampled slot 90,
# four dam design rows (the fourth a sampled non-candidate), and sires 3, 91.
xd <- c(0.5, -1, 0.2, 1.3)
wd <- exp(0.7 * xd)

test_that("separate dam model: slot counts Ud times and ratio is the sampled mean over the slot", {
  cases <- list(
    list(dam = 1, nusd = 0L, us = numeric(0)),
    list(dam = 2, nusd = 1L, us = 3),
    list(dam = 90, nusd = 1L, us = 3)
  )
  for (cs in cases) {
    p <- ped_problem(offid = 10L, dams = list(c(1L, 2L, 90L)), sires = list(c(3L, 91L)),
                     ntdam = 4L, npar = c(0L, 1L, 0L, 0L, 0L, 0L), X = list(Ds = xd),
                     beta = 0.7, us = cs$us, nusd = cs$nusd, dam = cs$dam)
    r <- llp_b(p)
    pos <- match(cs$dam, c(1, 2, 90))
    U <- if (cs$nusd > 0) cs$us else 1
    expect_equal(r$ll, log(wd[pos]) - log(sum(wd) + (U - 1) * wd[3]), tolerance = 1e-12)
    want_ratio <- if (cs$nusd > 0) mean(wd[-3]) / wd[3] else 1
    expect_equal(r$ratio[1, 1], want_ratio, tolerance = 1e-12)
    expect_identical(r$ratio[1, 2], -7)  # no sire model: sire ratio untouched
  }
})

test_that("separate sire model with us-block covariates leaves the slot out", {
  xs <- c(1, -0.5, 2)  # sires 3, 4, slot 91
  ws <- exp(-0.4 * xs)
  for (s in c(3L, 4L, 91L)) {
    p <- ped_problem(offid = 10L, dams = list(c(1L, 90L)), sires = list(c(3L, 4L, 91L)),
                     npar = c(0L, 0L, 1L, 0L, 0L, 0L), X = list(Sus = xs), beta = -0.4,
                     us = c(2, 5), nusd = 1L, nuss = 1L, sire = s)
    r <- llp_b(p)
    pos <- match(s, c(3, 4, 91))
    want <- if (pos == 3) 0 else log(ws[pos]) - log(sum(ws[1:2]))
    expect_equal(r$ll, want, tolerance = 1e-12)
    expect_identical(r$ratio[1, ], c(-7, 1))
  }
})

test_that("dam and sire models add up over offspring, each with its own predictors", {
  # offspring 10: dams (1, 90), sires (3, 4, 91); offspring 11: dams (1, 2, 90), sires (3, 91)
  xd1 <- c(0.3, 1.1); xd2 <- c(-2, 0.4, 0.9)
  xs1 <- c(0.1, 0.2, 0.3); xs2 <- c(5, -5)
  p <- ped_problem(offid = c(10L, 11L), dams = list(c(1L, 90L), c(1L, 2L, 90L)),
                   sires = list(c(3L, 4L, 91L), c(3L, 91L)),
                   npar = c(0L, 1L, 0L, 1L, 0L, 0L),
                   X = list(Ds = c(xd1, xd2), Ss = c(xs1, xs2)), beta = c(0.8, -1.5),
                   dam = c(90L, 2L), sire = c(4L, 3L))
  term <- function(x, b, k) { w <- exp(b * x); log(w[k]) - log(sum(w)) }
  want <- term(xd1, 0.8, 2) + term(xs1, -1.5, 2) + term(xd2, 0.8, 2) + term(xs2, -1.5, 1)
  expect_equal(llp_b(p)$ll, want, tolerance = 1e-12)
})

# Joint model on one offspring: dams (1, 2, 90), sires (3, 91); pair covariate
# (dam-major, sire fastest) plus a dam and a sire covariate.
xds <- c(0.2, -0.3, 1.0, 0.4, -1.2, 0.6)
joint_W <- function() {
  W <- matrix(exp(0.9 * xds), 3, 2, byrow = TRUE)
  W * outer(exp(-0.5 * c(1, 2, 3)), exp(0.25 * c(-1, 1)))
}

test_that("joint model without us-block covariates weights the slots by Ud and Us", {
  W <- joint_W()
  for (cs in list(list(us = c(1, 1), d = 1L, s = 3L), list(us = c(2, 3), d = 2L, s = 91L),
                  list(us = c(2, 3), d = 90L, s = 91L))) {
    p <- ped_problem(offid = 10L, dams = list(c(1L, 2L, 90L)), sires = list(c(3L, 91L)),
                     npar = c(0L, 1L, 0L, 1L, 0L, 1L),
                     X = list(Ds = c(1, 2, 3), Ss = c(-1, 1), DSs = xds),
                     beta = c(-0.5, 0.25, 0.9), us = cs$us, nusd = 1L, nuss = 1L,
                     dam = cs$d, sire = cs$s)
    den <- sum(W) + (cs$us[1] - 1) * sum(W[3, ]) + (cs$us[2] - 1) * sum(W[, 2])
    k <- cbind(match(cs$d, c(1, 2, 90)), match(cs$s, c(3, 91)))
    r <- llp_b(p)
    expect_equal(r$ll, log(W[k]) - log(den), tolerance = 1e-12)
    expect_identical(r$ratio, matrix(-7, 1, 2))  # the joint model leaves ratio alone
  }
})

test_that("joint model with us-block covariates excludes the slots DSuu names", {
  W <- matrix(exp(0.9 * xds), 3, 2, byrow = TRUE)
  cases <- expand.grid(d = c(1L, 90L), s = c(3L, 91L), DSuu = c("11", "10", "01"),
                       stringsAsFactors = FALSE)
  for (j in seq_len(nrow(cases))) {
    cs <- cases[j, ]
    DSuu <- as.integer(strsplit(cs$DSuu, "")[[1]])
    p <- ped_problem(offid = 10L, dams = list(c(1L, 2L, 90L)), sires = list(c(3L, 91L)),
                     npar = c(0L, 0L, 0L, 0L, 1L, 0L), X = list(DSus = xds), beta = 0.9,
                     DSuu = DSuu, us = c(4, 6), nusd = 1L, nuss = 1L, dam = cs$d, sire = cs$s)
    rows <- if (DSuu[1] == 1) 1:2 else 1:3
    cols <- if (DSuu[1] == 1 && DSuu[2] != 1) 1:2 else 1
    k <- cbind(match(cs$d, c(1, 2, 90)), match(cs$s, c(3, 91)))
    excluded <- !(k[1] %in% rows && k[2] %in% cols)
    want <- if (excluded) 0 else log(W[k]) - log(sum(W[rows, cols]))
    expect_equal(llp_b(p)$ll, want, tolerance = 1e-12, info = paste(cs, collapse = " "))
  }
})

test_that("merge offsets are added per offspring and reset for the next", {
  # two merge variables on the dam s coefficient and one on the sire s one
  mN1 <- rbind(c(3, 7), c(5, 2))
  mN2 <- rbind(c(4, 1), c(2, 1))
  mN3 <- rbind(c(1, 2), c(6, 2))
  p <- ped_problem(offid = c(10L, 11L), dams = list(c(1L, 90L), c(1L, 2L, 90L)),
                   sires = list(c(3L, 91L), c(3L, 4L, 91L)),
                   npar = c(0L, 1L, 0L, 1L, 0L, 0L),
                   X = list(Ds = c(1, 0, 0.5, 1, 0), Ss = c(1, 0, 2, 1, 0)),
                   beta = c(0.3, -0.2), us = c(2, 10, 4), nusd = 2L, usdamcat = c(1L, 0L),
                   nuss = 1L, mergeV = c(0L, 0L, 1L), mergeUS = c(0L, 1L, 0L),
                   mergeN = list(mN1, mN2, mN3), dam = c(1L, 2L), sire = c(91L, 4L))
  Ud <- c(10, 2); Us <- 4
  # the slot (last row) counts U times
  term <- function(x, b, k, U) {
    w <- exp(b * x)
    log(w[k]) - log(sum(w) + (U - 1) * w[length(w)])
  }
  want <- 0
  xd <- list(c(1, 0), c(0.5, 1, 0)); xs <- list(c(1, 0), c(2, 1, 0))
  for (i in 1:2) {
    bd <- 0.3 + log(mN1[2, i] / (mN1[1, i] + Ud[i])) + log((mN2[2, i] + Ud[i]) / mN2[1, i])
    bs <- -0.2 + log(mN3[2, i] / (mN3[1, i] + Us))
    want <- want + term(xd[[i]], bd, c(1, 2)[i], Ud[i]) + term(xs[[i]], bs, 2, Us)
  }
  expect_equal(llp_b(p)$ll, want, tolerance = 1e-12)
})

test_that("no offspring or no covariates give 0 and leave ratio alone", {
  p <- ped_problem(offid = 10L, dams = list(c(1L, 90L)), sires = list(c(3L, 91L)),
                   npar = c(0L, 1L, 0L, 1L, 0L, 0L), X = list(Ds = c(1, 2), Ss = c(1, 2)),
                   beta = c(1, 1))
  p0 <- p; p0$noff <- 0L
  expect_identical(llp_b(p0, ratio = c(5, 6)), list(ll = 0, ratio = matrix(c(5, 6), 1)))
  p0 <- p; p0$npar <- integer(6)
  expect_identical(llp_b(p0, ratio = c(5, 6)), list(ll = 0, ratio = matrix(c(5, 6), 1)))
})

test_that("only the unsampled slot: ratio is 1 and the unsampled term is 0, not NaN", {
  p <- ped_problem(offid = 10L, dams = list(90L), sires = list(c(3L, 91L)),
                   npar = c(0L, 1L, 0L, 0L, 0L, 0L), X = list(Ds = 2), beta = 1,
                   us = 3, nusd = 1L, dam = 90L, nind = 50L)
  r <- llp_b(p)
  expect_equal(r$ll, log(1 / 3))
  expect_identical(r$ratio[1, 1], 1)
  expect_identical(lln_p(p, r$ratio), 0)
})

test_that("broken model input is an R error, not a crash", {
  base <- list(offid = 10L, dams = list(c(1L, 90L)), sires = list(c(3L, 91L)),
               npar = c(0L, 2L, 0L, 0L, 0L, 0L), X = list(Ds = 1:4), beta = c(1, 1))
  p <- do.call(ped_problem, base)
  expect_no_error(llp_b(p))
  p2 <- p; p2$beta <- 1
  expect_error(llp_b(p2), "beta has 1 elements")
  p2 <- p; p2$ntdam <- 1L
  expect_error(llp_b(p2), "at least as many design rows as candidates")
  p2 <- do.call(ped_problem, modifyList(base, list(mergeV = 0L, mergeUS = -1L,
                                                    mergeN = list(rbind(1, 2)))))
  p2$mergeV <- 5L
  expect_error(llp_b(p2), "merge variable 1 names coefficient 6")
  p2 <- do.call(ped_problem, modifyList(base, list(us = 2, nusd = 1L, usdamcat = 3L)))
  expect_error(llp_b(p2), "unsampled-dam category 4 of offspring 1 is out of range")
})

# ---- unsampled_loglik -------------------------------------------------------------------

test_that("unsampled_loglik: sampled parents share N + U, unsampled ones weigh ratio * log(U / (N + U))", {
  # offspring 10: 4 sampled dam rows + slot, Ud = 2; offspring 11: dam unsampled (id 100 >= nind)
  p <- ped_problem(offid = c(10L, 11L), dams = list(c(1L, 2L, 90L), c(1L, 100L)),
                   sires = list(c(3L, 91L), c(3L, 4L, 101L)), ntdam = c(5L, 2L),
                   ntsire = c(2L, 3L), us = c(2, 7, 4, 1.5), nusd = 2L, usdamcat = c(0L, 1L),
                   nuss = 2L, ussirecat = c(1L, 0L), dam = c(1L, 100L), sire = c(91L, 3L),
                   nind = 100L)
  ratio <- c(0.5, 0.8, 0.25, 3)
  want <- -log(4 + 2) + 0.8 * (log(7) - log(1 + 7)) +  # dams
    -log(1 + 1.5) + 0                                       # sires: 91 < nind is sampled
  want <- want - log(2 + 4)
  expect_equal(lln_p(p, ratio), want, tolerance = 1e-12)
  p$sire[11] <- 150L  # offspring 10's sire unsampled now, ratio 0.25
  want2 <- -log(6) + 0.8 * log(7 / 8) + 0.25 * (log(1.5) - log(2.5)) - log(6)
  expect_equal(lln_p(p, ratio), want2, tolerance = 1e-12)
  p$nusd <- 0L; p$nuss <- 0L
  expect_identical(lln_p(p, ratio), 0)
})

# ---- mvnorm_log_density ----------------------------------------------------------------

lmvnorm <- function(beta, mu, Sigma) {
  dr_test_lmvnorm(as.double(beta), as.integer(length(beta)), as.double(mu),
     as.double(determinant(Sigma)$modulus), as.double(t(solve(Sigma))), out = double(1))$out
}

test_that("mvnorm_log_density is the multivariate-normal log density", {
  expect_equal(lmvnorm(0.3, 0.3, matrix(1)), -0.9189385332046727, tolerance = 1e-15)
  expect_equal(lmvnorm(c(1, 2), c(0, -1), diag(c(2, 0.5))),
               sum(dnorm(c(1, 2), c(0, -1), sqrt(c(2, 0.5)), log = TRUE)), tolerance = 1e-12)
  S <- matrix(c(2, 0.6, -0.3, 0.6, 1, 0.2, -0.3, 0.2, 0.7), 3)
  x <- c(0.5, -1, 2); m <- c(0, 0.5, 1)
  want <- -0.5 * (3 * log(2 * pi) + log(det(S)) + drop(t(x - m) %*% solve(S) %*% (x - m)))
  expect_equal(lmvnorm(x, m, S), want, tolerance = 1e-12)
})

