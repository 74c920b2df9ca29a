cod <- function(...) matrix(c(...), ncol = 2, byrow = TRUE)
f6 <- list(rep(1 / 6, 6))

test_that("codominant offspring are repaired from their parents only when incompatible", {
  # dam 0 = (3, 4), sire 1 = (2, 5), offspring 2 = (1, 2): allele 2 fits the
  # sire, so allele 1 is replaced by a coin-chosen dam allele.
  G <- cod(3, 4, 2, 5, 1, 2)
  for (seed in 1:6) {
    set.seed(seed)
    coin <- rbinom(1, 1, 0.5)
    set.seed(seed)
    r <- run_legal(c(3, 3, 0), c(3, 3, 1), G, f6)
    expect_equal(r$G[3, ], c(if (coin == 1) 3 else 4, 2))
    expect_equal(r$G[1:2, ], G[1:2, ])
    expect_false(r$legal)
  }
  # (1, 2) of dam (1, 3) and sire (2, 2) is compatible: untouched, no draw.
  set.seed(3)
  before <- .Random.seed
  r <- run_legal(c(3, 3, 0), c(3, 3, 1), cod(1, 3, 2, 2, 1, 2), f6)
  expect_equal(r$G, cod(1, 3, 2, 2, 1, 2))
  expect_true(r$legal)
  expect_identical(.Random.seed, before)
  # A missing offspring gets one allele of each parent.
  for (seed in 1:10) {
    set.seed(seed)
    r <- run_legal(c(3, 3, 0), c(3, 3, 1), cod(3, 4, 2, 5, -999, -999), f6)
    expect_true(r$G[3, 1] %in% 3:4 && r$G[3, 2] %in% c(2, 5))
    expect_false(r$legal)
  }
})

test_that("a missing founder takes the alleles its children cannot get elsewhere", {
  # Founder 0 is dam of 2 = (0, 3) with sire 1 = (0, 1), and sire of 4 = (5, 1)
  # with dam 3 = (1, 2): it must carry 3 and 5, and no draw is needed.
  G <- cod(-999, -999, 0, 1, 0, 3, 1, 2, 5, 1)
  set.seed(11)
  before <- .Random.seed
  r <- run_legal(c(5, 5, 0, 5, 3), c(5, 5, 1, 5, 0), G, f6)
  expect_equal(r$G[1, ], c(3, 5))
  expect_true(r$legal)
  expect_identical(.Random.seed, before)

  # One unexplained allele (3 of child (3, 1), whose dam is (1, 2)) is kept;
  # only the second allele is drawn.
  G <- cod(-999, -999, 1, 2, 3, 1)
  seen <- integer(0)
  for (seed in 1:40) {
    set.seed(seed)
    r <- run_legal(c(3, 3, 1), c(3, 3, 0), G, f6)
    expect_equal(r$G[1, 1], 3)
    expect_equal(r$G[3, ], c(3, 1))
    expect_true(r$legal)
    seen <- c(seen, r$G[1, 2])
  }
  expect_true(all(seen %in% 0:5))
})

test_that("dominant codes follow the parents' codes", {
  A <- list(c(0.7, 0.3))
  cases <- list(
    # dam, sire, child -> allowed outputs, flag cleared
    list(c(0, 0, 2), 0, FALSE),
    list(c(0, 0, 0), 0, TRUE),
    list(c(0, 2, 2), 1, FALSE),
    list(c(2, 2, -999), 2, FALSE),
    list(c(0, 1, 2), 0:1, FALSE),
    list(c(1, 2, 0), 1:2, FALSE),
    list(c(1, 1, -999), 0:2, TRUE),
    list(c(1, 1, 2), 2, TRUE)
  )
  for (cs in cases) {
    for (seed in 1:5) {
      set.seed(seed)
      r <- run_legal(c(3, 3, 0), c(3, 3, 1), matrix(cs[[1]]), A, mtype = 2)
      expect_true(r$G[3, 1] %in% cs[[2]], info = paste(cs[[1]], collapse = " "))
      expect_identical(r$legal, cs[[3]], info = paste(cs[[1]], collapse = " "))
    }
  }
  # One known parent, including a frequency of 0 that makes the draw's
  # probability 0/0: the output is still a code the parent can explain.
  for (fr in list(c(0.7, 0.3), c(0, 1), c(1, 0))) for (pg in 0:2) for (g in c(0:2, -999)) {
    r <- run_legal(c(2, 0), c(2, 2), matrix(c(pg, g)), list(fr), mtype = 2)
    expect_true(legal_cells(c(2, 0), c(2, 2), r$G, 2, 2)[2, 1], info = paste(fr, pg, g))
    expect_true(r$legal)
  }
})

test_that("a missing dominant founder suits its typed children", {
  # Founder 0 with mate 1 (code 0) and child 2 (code 1): the founder must be
  # 1 or 2; with a rare allele it is usually drawn 0 and then set to 1, so
  # the child needs no repair.
  G <- matrix(c(-999, 0, 1))
  for (seed in 1:30) {
    set.seed(seed)
    r <- run_legal(c(3, 3, 0), c(3, 3, 1), G, list(c(0.9, 0.1)), mtype = 2)
    expect_true(r$G[1, 1] %in% 1:2)
    expect_equal(r$G[3, 1], 1)
    expect_true(r$legal)
  }
})

test_that("output is written locus-major", {
  r <- run_legal(c(2, 2), c(2, 2), matrix(c(0, 1, 2, 3, 4, 5, 6, 7), 2, byrow = TRUE),
                 list(rep(1 / 8, 8), rep(1 / 8, 8)))
  expect_equal(r$raw, c(0, 1, 4, 5, 2, 3, 6, 7))
  r <- run_legal(c(2, 2), c(2, 2), matrix(c(0, 1, 2, 0), 2, byrow = TRUE),
                 list(c(0.5, 0.5), c(0.5, 0.5)), mtype = 2)
  expect_equal(r$raw, c(0, 2, 1, 0))
  # Any other marker type is only rearranged, missing values included.
  r <- run_legal(c(2, 2), c(2, 2), matrix(c(-999, 1, 2, 0), 2, byrow = TRUE),
                 list(c(0.5, 0.5), c(0.5, 0.5)), mtype = 3)
  expect_equal(r$raw, c(-999, 2, 1, 0))
})

test_that("parents with higher indices than their children are handled first", {
  # Child 0 of sire 1 (missing founder) and nothing else; and child 0 of dam 2
  # and sire 1, both missing: every genotype ends complete and legal.
  for (seed in 1:10) {
    set.seed(seed)
    r <- run_legal(c(2, 2), c(1, 2), cod(-999, -999, -999, -999), f6)
    expect_true(all(legal_cells(c(2, 2), c(1, 2), r$G, 6)))
    r <- run_legal(c(2, 3, 3), c(1, 3, 3), cod(1, 2, -999, -999, 4, 4), f6)
    expect_true(all(legal_cells(c(2, 3, 3), c(1, 3, 3), r$G, 6)))
    r <- run_legal(c(2, 3, 3), c(1, 3, 3), matrix(c(2, -999, 0)), list(c(0.5, 0.5)), 2)
    expect_true(all(legal_cells(c(2, 3, 3), c(1, 3, 3), r$G, 2, 2)))
  }
})

test_that("individuals may have any number of children", {
  n <- 121  # sire 0 and dam 1 with 119 children, a third of them untyped
  G <- rbind(cod(-999, -999, 2, 3), matrix(c(0, 2), n - 2, 2, byrow = TRUE))
  G[seq(3, n, by = 3), ] <- -999
  dam <- c(n, n, rep(1, n - 2)); sire <- c(n, n, rep(0, n - 2))
  set.seed(5)
  r <- run_legal(dam, sire, G, list(rep(0.25, 4)))
  expect_true(all(legal_cells(dam, sire, r$G, 4)))
  expect_true(0 %in% r$G[1, ])
})

test_that("random pedigrees come out complete and legal, with the flag set by the rules", {
  set.seed(20240611)
  for (rep in 1:160) {
    mtype <- if (rep %% 2) 1L else 2L
    p <- random_pedigree(mtype, nind = sample(10:40, 1), shuffle = rep %% 4 < 2,
                         selfing = rep %% 8 == 0, p_error = if (rep %% 5 == 0) 0 else 0.1,
                         p_missing = if (rep %% 5 == 0) 0 else 0.2)
    info <- sprintf("pedigree %d", rep)
    r <- run_legal(p$dam, p$sire, p$G, p$freqs, mtype)
    ok <- legal_cells(p$dam, p$sire, r$G, p$nall, mtype)
    expect_true(all(ok), info = info)

    # Complete input cells that fit the final parents are kept.
    k <- if (mtype == 1) 2 else 1
    cell <- function(M) matrix(apply(M, 1, function(x) tapply(x, rep(seq_along(p$nall), each = k),
                                                                paste, collapse = ",")),
                               ncol = length(p$nall), byrow = TRUE)
    before <- cell(p$G); after <- cell(r$G)
    nind <- nrow(p$G)
    keep <- legal_cells(p$dam, p$sire, p$G, p$nall, mtype, Gpar = r$G)
    expect_equal(after[keep], before[keep], info = info)
    # The flag is cleared exactly when a repair changed an individual with
    # known parents (dominant: both known and not both heterozygous).
    changed <- before != after
    nd <- p$dam < nind; ns <- p$sire < nind
    counts <- if (mtype == 1) {
      changed & (nd | ns)
    } else {
      het <- sapply(seq_along(p$nall), function(l) {
        nd & ns & r$G[pmin(p$dam, nind - 1) + 1, l] == 1 & r$G[pmin(p$sire, nind - 1) + 1, l] == 1
      })
      changed & matrix(nd & ns, nind, length(p$nall)) & !het
    }
    expect_identical(r$legal, !any(counts), info = info)
    if (all(p$G == p$truth)) expect_equal(r$G, p$G, info = info)

    # Same seed, same output.
    set.seed(rep)
    a <- run_legal(p$dam, p$sire, p$G, p$freqs, mtype)
    set.seed(rep)
    b <- run_legal(p$dam, p$sire, p$G, p$freqs, mtype)
    expect_identical(a, b)
  }
})

test_that("when parents precede their children the draws follow the rules' order", {
  set.seed(77)
  for (rep in 1:40) {
    mtype <- if (rep %% 2) 1L else 2L
    p <- random_pedigree(mtype, nind = 25, shuffle = FALSE, selfing = rep %% 6 == 0)
    seed <- sample.int(1e6, 1)
    set.seed(seed)
    r <- run_legal(p$dam, p$sire, p$G, p$freqs, mtype)
    after_c <- .Random.seed
    set.seed(seed)
    ref <- ref_legal(p$dam, p$sire, p$G, p$freqs, mtype)
    expect_equal(r$G, ref$G, info = sprintf("pedigree %d", rep))
    expect_identical(r$legal, ref$legal)
    expect_identical(after_c, .Random.seed)
  }
})

test_that("broken input raises an R error", {
  G <- cod(0, 1, 1, 1)
  expect_error(run_legal(c(1, 0), c(2, 2), G, f6), "cycle")
  expect_error(run_legal(c(2, 2), c(0, 2), G, f6), "cycle: individual 1")
  expect_error(run_legal(c(2, 2), c(3, 2), G, f6), "sire of individual 1")
  expect_error(run_legal(c(-1, 2), c(2, 2), G, f6), "dam of individual 1")
  expect_error(run_legal(c(2, 0), c(2, 2), cod(0, 1, 1, 6), f6), "allele code 6 of individual 2")
  expect_error(run_legal(c(2, 0), c(2, 2), matrix(c(0, 3)), list(c(0.5, 0.5)), 2),
               "genotype code 3")
  expect_error(run_legal(c(2, 2), c(2, 2), cod(-999, -999, 1, 1), list(rep(0, 6))),
               "no genotype is compatible with the data of individual 1 at locus 1")
  expect_error(run_legal(c(2, 0), c(2, 2), matrix(c(0, 1)), list(c(1.5, -0.5)), 2),
               "not a probability")
  # A maxall smaller than the loci's allele counts is not trusted.
  r <- run_legal(c(2, 0), c(2, 2), cod(5, 4, -999, -999), f6, maxall = 1)
  expect_true(all(legal_cells(c(2, 0), c(2, 2), r$G, 6)))
})
