# Genotyping-error model: the error tables (fill_error_tables) and the log-likelihood
# of observed given true genotypes (error_loglik), through the test shims.

test_that("codominant tables are distributions over observed genotypes", {
  for (n in c(2, 3, 5, 9)) {
    for (rates in list(c(0, 0), c(0.1, 0.05), c(1, 0.3), c(0.4, 1))) {
      tab <- error_tables(rates[1], rates[2], nall = n)[1, 1, ]
      obs <- unordered_genotypes(n)
      used <- integer(0)
      for (tr in seq_len(nrow(obs))) {
        a <- obs[tr, ]
        k <- apply(obs, 1, relation_class_of, a = a)
        used <- union(used, k)
        expect_equal(sum(tab[k + 1]), 1, tolerance = 1e-14,
                     info = sprintf("nall %d, true (%d, %d), rates %s", n, a[1], a[2],
                                    paste(rates, collapse = ", ")))
      }
      # classes that cannot occur with few alleles are never read
      expect_true(all(tab[used + 1] >= 0 & tab[used + 1] <= 1))
    }
  }
})

test_that("codominant table entries, hand-computed", {
  # e1 = 0.25, e2 = 0.12, nall = 4: d = 0.2, m = 0.04, c = 0.88
  tab <- error_tables(0.25, 0.12, nall = 4)[1, 1, ]
  d <- 0.2
  m <- 0.04
  c <- 0.88
  expect_equal(tab, c(0.7744, m * c + d * 0.84^2, 0.0016, 0.7744 + 0.0016 - 2 * d * 0.84^2,
                      2 * m * c, m * 0.92, 2 * 0.0016), tolerance = 1e-14)
  # no error: only classes 0 and 3 are possible; the log table has -Inf
  expect_identical(error_tables(0, 0, nall = 3)[1, 1, ], c(1, 0, 0, 1, 0, 0, 0))
  expect_identical(error_tables(0, 0, nall = 3, log = TRUE)[1, 1, ],
                   c(0, -Inf, -Inf, 0, -Inf, -Inf, -Inf))
})

test_that("dominant tables: phenotype probabilities given the true genotype", {
  for (rates in list(c(0, 0), c(0.1, 0.05), c(0.7, 0.9), c(1, 1))) {
    e1 <- rates[1]
    e2 <- rates[2]
    tab <- error_tables(e1, e2, nall = 2, mtype = 2L)[1, 1, ]
    expect_equal(tab[1:3] + tab[4:6], rep(1, 3), tolerance = 1e-15)
    # phenotype 1 (dominant scored) given 0, 1, 2 copies: each copy of the
    # dominant allele fails with e1, each other copy is miscalled with e2
    expect_equal(tab[4:6], c(1 - (1 - e2)^2, 1 - e1 * (1 - e2), 1 - e1^2), tolerance = 1e-15)
  }
})

test_that("tables by category, by locus, and as logarithms", {
  E1 <- c(0.01, 0.2, 0.05)
  E2 <- c(0.02, 0.1, 0.3)
  for (mtype in 1:2) {
    nall <- if (mtype == 1) c(3, 6) else c(2, 2)
    all <- error_tables(E1, E2, nall = nall, ncat = 3, mtype = mtype)
    for (cat in 1:3) for (l in 1:2)
      expect_identical(all[l, cat, ],
                       error_tables(E1[cat], E2[cat], nall[l], mtype = mtype)[1, 1, ])
    # per locus: element cat + l*ncat (category fastest)
    E1l <- c(0.01, 0.2, 0.03, 0.4)
    E2l <- c(0.02, 0.1, 0.05, 0.06)
    pl <- error_tables(E1l, E2l, nall = nall, ncat = 2, perlocus = TRUE, mtype = mtype)
    for (cat in 1:2) for (l in 1:2) {
      k <- cat + (l - 1) * 2
      expect_identical(pl[l, cat, ], error_tables(E1l[k], E2l[k], nall[l], mtype = mtype)[1, 1, ])
    }
    expect_identical(error_tables(E1, E2, nall, ncat = 3, log = TRUE, mtype = mtype), log(all))
  }
  # other marker types write nothing (the shim's table stays zero-filled)
  expect_identical(as.numeric(error_tables(0.1, 0.1, nall = 3, mtype = 3L)), rep(0, 4))
})

test_that("error_loglik relation classes of the hand cases", {
  # LE entries 10^k reveal the class a single sample-locus is given
  LE <- array(10^(0:6), c(1, 1, 7))
  cl <- function(o, a) log10(lle_g(matrix(o, 1), matrix(a, 1), 0L, 0L, LE))
  cases <- list(
    list(c(5, 5), c(5, 5), 0), list(c(5, 5), c(5, 7), 1), list(c(5, 5), c(7, 5), 1),
    list(c(5, 5), c(7, 9), 2), list(c(5, 7), c(5, 7), 3), list(c(5, 7), c(7, 5), 3),
    list(c(5, 7), c(5, 5), 4), list(c(5, 7), c(7, 7), 4), list(c(5, 7), c(5, 9), 5),
    list(c(5, 7), c(9, 5), 5), list(c(5, 7), c(9, 7), 5), list(c(5, 7), c(7, 9), 5),
    list(c(5, 7), c(9, 9), 6), list(c(5, 7), c(9, 11), 6))
  for (cs in cases) {
    expect_equal(cl(cs[[1]], cs[[2]]), cs[[3]], info = paste(c(cs[[1]], cs[[2]]), collapse = " "))
    # allele order within the observed genotype never matters
    expect_equal(cl(rev(cs[[1]]), cs[[2]]), cs[[3]])
  }
  # every ordered pair over four alleles agrees with the meaning of the classes
  g <- as.matrix(expand.grid(0:3, 0:3))
  for (i in seq_len(nrow(g))) for (j in seq_len(nrow(g)))
    expect_equal(cl(g[i, ], g[j, ]), relation_class_of(g[i, ], g[j, ]))
})

test_that("error_loglik sums over samples, loci and categories and skips missing data", {
  set.seed(21)
  nind <- 6
  nsamp <- 10
  nloci <- 3
  for (mtype in 1:2) {
    if (mtype == 1) {
      G <- matrix(sample(0:3, nind * 2 * nloci, TRUE), nind)
      Gobs <- matrix(sample(0:3, nsamp * 2 * nloci, TRUE), nsamp)
      Gobs[c(2, 7), 1] <- -999L
      Gobs[3, 3:4] <- c(-999L, 2L)  # the second code does not matter
      LE <- error_tables(c(0.1, 0.3), c(0.05, 0.2), nall = c(4, 4, 4), ncat = 2, log = TRUE)
    } else {
      G <- matrix(sample(0:2, nind * nloci, TRUE), nind)
      Gobs <- matrix(sample(0:1, nsamp * nloci, TRUE), nsamp)
      Gobs[c(2, 7), 1] <- -999L
      LE <- error_tables(c(0.1, 0.3), c(0.05, 0.2), nall = c(2, 2, 2), ncat = 2, log = TRUE,
                         mtype = 2L)
    }
    id <- sample(0:(nind - 1), nsamp, TRUE)
    cat <- sample(0:1, nsamp, TRUE)
    want <- 0
    for (s in seq_len(nsamp)) for (l in seq_len(nloci)) {
      if (mtype == 1) {
        o <- Gobs[s, 2 * l - 1:0]
        if (o[1] == -999) next
        want <- want + LE[l, cat[s] + 1, relation_class_of(o, G[id[s] + 1, 2 * l - 1:0]) + 1]
      } else {
        o <- Gobs[s, l]
        if (o == -999) next
        want <- want + LE[l, cat[s] + 1, o * 3 + G[id[s] + 1, l] + 1]
      }
    }
    expect_equal(lle_g(Gobs, G, id, cat, LE, mtype), want, tolerance = 1e-13)
  }
  # no error: a single disagreeing sample makes the likelihood impossible
  LE0 <- error_tables(0, 0, nall = 4, log = TRUE)
  expect_identical(lle_g(matrix(c(1, 2), 1), matrix(c(2, 1), 1), 0L, 0L, LE0), 0)
  expect_identical(lle_g(matrix(c(1, 2, 1, 1), 2, byrow = TRUE), matrix(c(2, 1), 1),
                         c(0L, 0L), c(0L, 0L), LE0), -Inf)
  # other marker types contribute nothing
  expect_identical(lle_g(matrix(c(1, 2), 1), matrix(c(0, 3), 1), 0L, 0L, LE0, mtype = 3L), 0)
})
