# Genetic design matrices: mendelian_pair_rows (through the test shim), observed_pair_rows and
# the fillXG entry point.

# One offspring, one locus; candidates given as genotypes (NULL = unsampled).
# Returns the pair vector (dam-major).
one_locus_case <- function(o, dams, sires, freq, mtype = 1L, which = "mendel", E2 = 0,
                           E1 = 0) {
  parents <- c(dams, sires)
  typed <- !vapply(parents, is.null, logical(1))
  width <- if (mtype == 1) 2 else 1
  G <- rbind(o, do.call(rbind, parents[typed]))
  ids <- integer(length(parents))
  ids[typed] <- seq_len(sum(typed))
  ids[!typed] <- nrow(G) + seq_len(sum(!typed)) - 1L
  dat <- list(nind = nrow(G), noff = 1L, ndam = length(dams), nsire = length(sires),
              nloci = 1L, nall = length(freq), maxall = length(freq), offid = 0L,
              damid = ids[seq_along(dams)], sireid = ids[-seq_along(dams)], A = freq,
              G = matrix(as.integer(G), ncol = width), mtype = as.integer(mtype))
  dat[c("nind", "ndam", "nsire", "nall", "maxall")] <-
    lapply(dat[c("nind", "ndam", "nsire", "nall", "maxall")], as.integer)
  dat$damid <- as.integer(dat$damid)
  dat$sireid <- as.integer(dat$sireid)
  if (which == "fillXG") fill_xg(dat, E1, E2) else design_matrix(dat, which, E1 = E1, E2 = E2)
}

test_that("mendelian_pair_rows gives the Mendelian probabilities of the hand cases", {
  A <- c(0.1, 0.2, 0.3, 0.15, 0.25)
  cases <- list(
    list(o = c(1, 2), dam = c(1, 1), sire = c(2, 3), want = 0.5),
    list(o = c(1, 1), dam = c(1, 2), sire = c(1, 3), want = 0.25),
    list(o = c(1, 2), dam = NULL, sire = c(1, 2), want = (A[3] + A[2]) / 2),
    list(o = c(1, 2), dam = NULL, sire = c(3, 4), want = 0),
    list(o = c(1, 1), dam = NULL, sire = c(1, 1), want = A[2]),
    list(o = c(1, 2), dam = c(2, 4), sire = NULL, want = 0.5 * A[2]),
    list(o = c(0, 2), dam = NULL, sire = NULL, want = 2 * A[1] * A[3]),
    list(o = c(4, 4), dam = NULL, sire = NULL, want = A[5]^2))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    got <- one_locus_case(cs$o, list(cs$dam), list(cs$sire), A)
    expect_equal(got, cs$want, tolerance = 1e-15, info = paste("case", k))
  }
})

test_that("mendelian_pair_rows dominant factors follow Mendelian transmission of allele copies", {
  p <- 0.3
  q <- 0.7
  # (offspring, dam, sire) codes; NA = unsampled
  cases <- rbind(
    c(1, 0, 2, 1.0), c(0, 0, 2, 0), c(2, 0, 2, 0), c(1, 1, 1, 0.5), c(0, 1, 1, 0.25),
    c(2, 1, 1, 0.25), c(0, 0, 0, 1), c(0, 0, 1, 0.5), c(1, 0, 1, 0.5), c(2, 2, 1, 0.5),
    c(1, 2, 2, 0),
    c(1, NA, 2, p), c(1, 0, NA, q), c(1, NA, 1, (p + q) * 0.5), c(0, NA, 0, p),
    c(0, 1, NA, p * 0.5), c(0, NA, 2, 0), c(2, 2, NA, q), c(2, NA, 1, q * 0.5), c(2, 0, NA, 0),
    c(0, NA, NA, p * p), c(1, NA, NA, 2 * p * q), c(2, NA, NA, q * q))
  for (k in seq_len(nrow(cases))) {
    cs <- cases[k, ]
    par <- function(g) if (is.na(g)) list(NULL) else list(g)
    got <- one_locus_case(cs[1], par(cs[2]), par(cs[3]), c(p, q), mtype = 2L)
    expect_equal(got, cs[4], tolerance = 1e-15, info = paste(cs[1:3], collapse = " "))
  }
})

test_that("mendelian_pair_rows equals brute-force Mendelian transmission on random data", {
  set.seed(11)
  for (mtype in 1:2) for (rep in 1:3) {
    dat <- design_data(nind = 15, noff = 5, nloci = 4, nall = c(2, 3, 5, 4), mtype = mtype,
                       codes = 0:2, max_cand = 5)
    expect_equal(as.numeric(design_matrix(dat, "mendel")), mendel_reference(dat),
                 tolerance = 1e-13, info = paste("mtype", mtype))
  }
})

test_that("a pair incompatible at one locus gets exactly 0 whatever the other loci give", {
  dat <- list(nind = 3L, noff = 1L, ndam = 2L, nsire = 1L, nloci = 2L, nall = c(3L, 3L),
              maxall = 3L, offid = 0L, damid = c(1L, 2L), sireid = 9L,
              A = c(0.2, 0.3, 0.5, 0.6, 0.3, 0.1),
              G = rbind(c(0, 1, 2, 2), c(0, 0, 2, 1), c(0, 0, 1, 1)), mtype = 1L)
  dat$G <- matrix(as.integer(dat$G), 3)
  x <- design_matrix(dat, "mendel")
  expect_identical(x[2], 0)  # the second dam has no allele 2 at locus 2
  expect_equal(x[1], (1 * 0.3) * (0.5 * 0.1))  # dam (0, 0) at locus 1, (2, 1) at locus 2
})

test_that("a marker type other than 1 or 2 leaves every row at 1", {
  dat <- design_data(mtype = 2, codes = 0:2)
  dat$mtype <- 3L
  expect_identical(as.numeric(design_matrix(dat, "mendel")), rep(1, nrow(pair_rows(dat))))
  expect_identical(fill_xg(dat, 0.1, 0.1), rep(1, nrow(pair_rows(dat))))
})

test_that("fillXG with zero error rates equals the brute-force Mendelian likelihood", {
  set.seed(12)
  for (rep in 1:4) {
    dat <- design_data(nind = 14, noff = 5, nloci = 4, nall = c(2, 3, 6, 4), pmiss = 0.2,
                       max_cand = 5)
    expect_equal(fill_xg(dat, 0, 0), cervus_reference(dat, 0), tolerance = 1e-13)
  }
})

test_that("fillXG follows the Cervus mixture of Mendelian probabilities for E2 > 0", {
  set.seed(13)
  dat <- design_data(nind = 14, noff = 5, nloci = 4, nall = c(2, 3, 6, 4), pmiss = 0.2,
                     max_cand = 5)
  E2 <- 0.07
  expect_equal(fill_xg(dat, 0.3, E2), cervus_reference(dat, E2 * (2 - E2)), tolerance = 1e-13)
  # an error rate of 1 makes every typed genotype a random draw: all pairs
  # get the population genotype frequencies of the non-missing offspring
  pG <- cervus_reference(dat, 1)
  hw <- pair_locus_product(dat, function(dat, l, off, dam, sire) {
    o <- locus_genotype(dat, off, l)
    if (is.null(o)) NA else mendel_pair_prob(o, NULL, NULL, locus_freqs(dat, l))
  })
  expect_equal(fill_xg(dat, 0, 1), hw, tolerance = 1e-14)
})

test_that("fillXG hand cases: E2 = 0.01, missing offspring, missing candidates", {
  A <- c(0.5, 0.3, 0.2)
  # typed dam (0, 0), unsampled sire, homozygous offspring (0, 0):
  # dslfl = 0.5 * 2 * A[1] = 0.5, pG = 0.25, E_cervus = 0.0199
  got <- one_locus_case(c(0, 0), list(c(0, 0)), list(NULL), A, which = "fillXG", E2 = 0.01)
  expect_equal(got, 0.5 * 0.9801^2 + 0.25 * 0.0199 * 1.9801, tolerance = 1e-15)
  # both parents typed and compatible
  got <- one_locus_case(c(0, 1), list(c(0, 2)), list(c(1, 1)), A, which = "fillXG", E2 = 0.01)
  pG <- 2 * 0.5 * 0.3
  E <- 0.0199
  expect_equal(got, pG * E^2 * (4 - 3 * E) + 0.5 * (1 - E)^3 +
                 E * (1 - E)^2 * (pG + 0.5 * 0.3 + 1 * 0.5), tolerance = 1e-15)

  # a sampled candidate whose genotype is missing is treated like an
  # unsampled one (individual 3 is missing at both loci)
  dat <- list(nind = 3L, noff = 1L, ndam = 3L, nsire = 2L, nloci = 2L, nall = c(3L, 3L),
              maxall = 3L, offid = 0L, damid = c(1L, 2L, 7L), sireid = c(2L, 8L),
              A = c(0.5, 0.3, 0.2, 0.1, 0.6, 0.3),
              G = matrix(c(0L, 1L, 2L, 1L, 0L, 0L, 2L, 2L, -999L, 5L, -999L, 0L), 3,
                         byrow = TRUE),
              mtype = 1L)
  x <- matrix(fill_xg(dat, 0.05, 0.02), 3, byrow = TRUE)  # [dam, sire]
  expect_identical(x[2, ], x[3, ])
  expect_identical(x[, 1], x[, 2])
  expect_false(identical(x[1, ], x[3, ]))

  # an offspring missing at a locus contributes factor 1 there for every pair
  dat2 <- dat
  dat2$G[1, 1] <- -999L
  only2 <- dat
  only2$nloci <- 1L
  only2$nall <- 3L
  only2$A <- dat$A[4:6]
  only2$G <- dat$G[, 3:4]
  expect_identical(fill_xg(dat2, 0.05, 0.02), fill_xg(only2, 0.05, 0.02))
  dat2$G[1, 3] <- -999L
  expect_identical(fill_xg(dat2, 0.05, 0.02), rep(1, 6))
})

test_that("fillXG dominant factors equal the sum over true phenotype classes", {
  set.seed(14)
  for (rep in 1:3) {
    dat <- design_data(nind = 14, noff = 5, nloci = 5, mtype = 2, pmiss = 0.15, max_cand = 5)
    off <- c(0, cumsum(dat$nall))
    dat$A[off[1] + 1:2] <- c(0, 1)  # locus 1: the code-0 allele is absent
    dat$A[off[2] + 1:2] <- c(1, 0)  # locus 2: it is fixed
    dat$A[off[3] + 1:2] <- c(1e-200, 1)  # locus 3: its square underflows
    E1 <- c(0.1, 0, 0.3)[rep]
    E2 <- c(0.05, 0, 0.2)[rep]
    x <- fill_xg(dat, E1, E2)
    expect_false(anyNA(x))
    expect_equal(x, cervus_dominant_reference(dat, E1, E2), tolerance = 1e-12)
  }
})

test_that("dominant hand case", {
  # p = 0.4, E1 = 0.1, E2 = 0.2; offspring phenotype 1, dam phenotype 0,
  # unsampled sire
  p <- 0.4
  e <- c(0.64, 0.08, 0.01, 0.36, 0.92, 0.99)
  P0 <- c(0.64, 0.36)
  S <- 0.36 * 0.01 + 0.48 * 0.08 + 0.36 * 0.99 + 0.48 * 0.92
  P1 <- c(0.36 * 0.01 + 0.48 * 0.08, 0.36 * 0.99 + 0.48 * 0.92) / S
  r <- p / 1.4
  want <- P1[1] * P1[2] * ((p * 0.6 + 1) / 1.4) + 0.6 * P0[1] * P1[2] + p * P0[2] * P0[1] +
    r * p * P0[2] * P1[1]
  got <- one_locus_case(1, list(0), list(NULL), c(p, 1 - p), mtype = 2L, which = "fillXG",
                        E1 = 0.1, E2 = 0.2)
  expect_equal(got, want, tolerance = 1e-14)
})

test_that("the table-driven matrices are bit-identical to the pair-by-pair reference", {
  set.seed(15)
  for (rep in 1:3) {
    cod <- design_data(nind = 40, noff = 12, nloci = 6, nall = c(2, 3, 7, 10, 4, 5),
                       max_cand = 9)
    dom <- design_data(nind = 40, noff = 12, nloci = 6, mtype = 2, codes = 0:2, max_cand = 9)
    expect_identical(design_matrix(cod, "mendel"), design_matrix(cod, "mendel", plain = TRUE))
    expect_identical(design_matrix(dom, "mendel"), design_matrix(dom, "mendel", plain = TRUE))

    cod <- design_data(nind = 40, noff = 12, nloci = 6, nall = c(2, 3, 7, 10, 4, 5),
                       max_cand = 9, pmiss = 0.2)
    dom <- design_data(nind = 40, noff = 12, nloci = 6, mtype = 2, max_cand = 9, pmiss = 0.2)
    off <- c(0, cumsum(dom$nall))
    dom$A[off[1] + 1:2] <- c(0, 1)
    dom$A[off[2] + 1:2] <- c(1, 0)
    E1 <- stats::runif(1, 0, 0.3)
    E2 <- stats::runif(1, 0, 0.3)
    for (dat in list(cod, dom)) {
      fast <- design_matrix(dat, "cervus", E1 = E1, E2 = E2)
      expect_identical(fast, design_matrix(dat, "cervus", plain = TRUE, E1 = E1, E2 = E2))
      expect_identical(fill_xg(dat, E1, E2), as.numeric(fast))
    }
  }
  # loci are taken a few at a time: many loci, missing data, rebuilt in place
  many <- design_data(nind = 30, noff = 6, nloci = 37, nall = 2:6, max_cand = 7, pmiss = 0.1)
  expect_identical(design_matrix(many, "cervus", E1 = 0.1, E2 = 0.05, reps = 2L),
                   design_matrix(many, "cervus", plain = TRUE, E1 = 0.1, E2 = 0.05))
  many <- design_data(nind = 30, noff = 6, nloci = 37, nall = 2:6, max_cand = 7)
  expect_identical(design_matrix(many, "mendel", reps = 3L),
                   design_matrix(many, "mendel", plain = TRUE))
})

test_that("pair log-likelihoods sum the per-locus fillXG logarithms, far below the double range", {
  pair_loglik <- function(dat, E1, E2)
    dr_pair_loglik(dat$nind, dat$noff, dat$ndam, dat$nsire, dat$nloci, dat$nall, dat$maxall,
                   dat$offid, dat$damid, dat$sireid, as.double(dat$A), E1, E2,
                   as.integer(t(dat$G)), mtype = 1L, loglik = double(sum(dat$ndam * dat$nsire)))$loglik
  one_locus <- function(dat, l) {
    ends <- cumsum(dat$nall)
    d <- dat
    d$nloci <- 1L
    d$nall <- dat$nall[l]
    d$A <- dat$A[(ends[l] - dat$nall[l] + 1):ends[l]]
    d$G <- dat$G[, 2 * l - 1:0, drop = FALSE]
    d
  }
  set.seed(16)
  few <- design_data(nind = 20, noff = 5, nloci = 10, nall = 2:6, max_cand = 6, pmiss = 0.1)
  expect_identical(pair_loglik(few, 0.1, 0.05), log(fill_xg(few, 0.1, 0.05)))
  # 40 loci in blocks; with error rates of 1e-200 a mismatching locus gives a
  # factor near 1e-200, so block products underflow and are redone per locus
  many <- design_data(nind = 30, noff = 6, nloci = 40, nall = 2:6, max_cand = 7, pmiss = 0.1)
  for (E in c(0.05, 1e-200)) {
    want <- Reduce(`+`, lapply(seq_len(many$nloci),
                               function(l) log(fill_xg(one_locus(many, l), E, E))))
    got <- pair_loglik(many, E, E)
    expect_equal(got, want, tolerance = 1e-12)
    expect_true(all(is.finite(got)))
  }
  expect_lt(min(got), -5000)
  # zero error rates: a pair that one locus excludes, and only such a pair, gets -Inf
  excluded <- Reduce(`|`, lapply(seq_len(many$nloci),
                                 function(l) fill_xg(one_locus(many, l), 0, 0) == 0))
  expect_true(any(excluded) && !all(excluded))
  expect_identical(pair_loglik(many, 0, 0) == -Inf, excluded)
})

test_that("fillXG rejects input it cannot use safely", {
  dat <- design_data()
  expect_silent(fill_xg(dat))
  bad <- function(field, value, pattern) {
    d <- dat
    d[[field]] <- value
    expect_error(fill_xg(d), pattern)
  }
  bad("offid", replace(dat$offid, 2, dat$nind), "invalid offid: value 12 at position 2")
  bad("damid", replace(dat$damid, 1, -1L), "invalid damid")
  bad("sireid", replace(dat$sireid, 1, -3L), "invalid sireid")
  bad("maxall", dat$maxall - 1L, "invalid nall")
  G <- dat$G
  G[2, 1] <- 4L
  bad("G", G, "individual 2 has genotype \\(4, ")
  G <- dat$G
  G[3, 2] <- -999L
  bad("G", G, "individual 3 has genotype")
  dd <- design_data(mtype = 2)
  dd$G[1, 1] <- 2L
  expect_error(fill_xg(dd), "phenotype 2")
  # no candidate at all: the matrix library's dimension error
  d0 <- dat
  d0$ndam[1] <- 0L
  d0$damid <- d0$damid[-1]
  expect_error(fill_xg(d0), "DIMENSION")
})
