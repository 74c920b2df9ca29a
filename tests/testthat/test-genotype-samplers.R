# Genotype samplers: every draw of a target individual must follow its exact
# full conditional (see helper-genotypes.R for the oracle and the fixtures).

A4 <- list(c(0.1, 0.2, 0.3, 0.4))
A5 <- list(c(0.15, 0.25, 0.1, 0.3, 0.2))
kid <- function(g, mate = NULL, as = "dam") list(g = g, mate = mate, as = as)

check_codom <- function(sc, K = 40000, seed = 11) {
  r <- geno_run(sc, K, seed = seed)
  for (l in seq_along(sc$nall))
    expect_exact_draws(codom_labels(r$draws, l), codom_conditional(sc, l))
  invisible(r)
}

test_that("codominant draws without offspring follow the exact full conditional", {
  cases <- list(
    # no sampled parent: unobserved, heterozygote, homozygote
    geno_scenario(4, A4),
    geno_scenario(4, A4, obs = list(c(1, 2), c(1, 2))),
    geno_scenario(4, A4, obs = list(c(3, 3))),
    # inconsistent observations over two alleles (the six classes)
    geno_scenario(4, A4, obs = list(c(1, 2), c(2, 1))),
    geno_scenario(4, A4, obs = list(c(1, 1), c(2, 2))),
    geno_scenario(4, A4, obs = list(c(3, 1), c(1, 1), c(3, 3))),
    geno_scenario(2, list(c(0.3, 0.7)), obs = list(c(0, 1), c(1, 1))),
    # inconsistent observations over three or more alleles (enumeration)
    geno_scenario(4, A4, obs = list(c(0, 0), c(1, 1), c(2, 2))),
    geno_scenario(5, A5, obs = list(c(0, 1), c(2, 3), c(0, 0))),
    geno_scenario(3, list(c(0.5, 0.2, 0.3)), obs = list(c(0, 1), c(2, 2))),
    # one sampled parent, homozygous or heterozygous, any observation
    geno_scenario(4, A4, dam = c(2, 2)),
    geno_scenario(4, A4, sire = c(1, 3)),
    geno_scenario(4, A4, obs = list(c(2, 2)), dam = c(2, 2)),
    geno_scenario(4, A4, obs = list(c(1, 1)), dam = c(2, 2)),
    geno_scenario(4, A4, obs = list(c(2, 3)), sire = c(2, 2)),
    geno_scenario(4, A4, obs = list(c(0, 1)), dam = c(2, 2)),
    geno_scenario(4, A4, obs = list(c(2, 2), c(2, 3)), dam = c(2, 2)),
    geno_scenario(4, A4, obs = list(c(1, 3)), dam = c(1, 3)),
    geno_scenario(4, A4, obs = list(c(1, 1)), sire = c(1, 3)),
    geno_scenario(4, A4, obs = list(c(0, 2)), dam = c(1, 3)),
    geno_scenario(4, A4, obs = list(c(1, 2), c(1, 2)), dam = c(1, 3)),
    geno_scenario(4, A4, obs = list(c(3, 3), c(1, 3), c(0, 3)), dam = c(1, 3)),
    # both parents sampled
    geno_scenario(4, A4, dam = c(1, 3), sire = c(0, 2)),
    geno_scenario(4, A4, obs = list(c(1, 2), c(1, 2)), dam = c(1, 3), sire = c(0, 2)),
    geno_scenario(4, A4, obs = list(c(1, 1)), dam = c(1, 2), sire = c(2, 1))
  )
  for (sc in cases) check_codom(sc)
})

test_that("codominant draws with offspring and one sampled homozygous parent are exact", {
  P <- c(2, 2)
  cases <- list(
    list(kid(c(2, 2))),                   # offspring homozygous for the row allele
    list(kid(c(1, 1))),                   # offspring forces (2, 1)
    list(kid(c(2, 1))),                   # row allele in offspring, other parent unsampled
    list(kid(c(1, 2), c(2, 1))),          # other parent carries both offspring alleles
    list(kid(c(2, 1), c(1, 3))),          # other parent carries only 1: row allele sent
    list(kid(c(2, 1), c(2, 0))),          # other parent carries only 2: forces (2, 1)
    list(kid(c(0, 1))),                   # row allele not in offspring, unsampled mate
    list(kid(c(0, 1), c(0, 1), "sire")),  # ... mate carries both
    list(kid(c(0, 1), c(0, 3))),          # ... mate carries one: forces (2, 1)
    list(kid(c(2, 1)), kid(c(2, 3), NULL, "sire"), kid(c(3, 0), c(0, 0)))
  )
  for (kids in cases) {
    check_codom(geno_scenario(4, A4, dam = P, kids = kids))
    check_codom(geno_scenario(4, A4, obs = list(c(2, 1)), sire = P, kids = kids))
    check_codom(geno_scenario(4, A4, obs = list(c(0, 0), c(2, 3)), dam = P, kids = kids))
  }
})

test_that("codominant draws with offspring and one sampled heterozygous parent are exact", {
  P <- c(1, 3)
  cases <- list(
    list(kid(c(1, 1))),                   # forced allele is row 1's
    list(kid(c(3, 3), c(3, 0))),          # forced allele is row 2's
    list(kid(c(0, 0))),                   # forced allele in no row: new row
    list(kid(c(0, 2), c(2, 2))),          # ... through a mate carrying one allele
    list(kid(c(1, 3), c(1, 3))),          # mate carries both, both row alleles
    list(kid(c(1, 0), c(1, 0))),          # mate carries both, one row allele
    list(kid(c(0, 2), c(0, 2))),          # mate carries both, no row allele
    list(kid(c(1, 3))),                   # unsampled mate, both row alleles
    list(kid(c(3, 0))),                   # unsampled mate, row 2 allele only
    list(kid(c(1, 0))),                   # unsampled mate, row 1 allele only
    list(kid(c(0, 2))),                   # unsampled mate, no row allele
    list(kid(c(3, 0)), kid(c(0, 0), NULL, "sire"), kid(c(0, 2))),
    list(kid(c(1, 3)), kid(c(3, 0)), kid(c(0, 2), c(2, 1))),
    list(kid(c(1, 2), c(2, 2)), kid(c(1, 1)))
  )
  for (kids in cases) {
    check_codom(geno_scenario(4, A4, dam = P, kids = kids))
    check_codom(geno_scenario(4, A4, obs = list(c(1, 3)), sire = P, kids = kids))
    check_codom(geno_scenario(4, A4, obs = list(c(0, 0), c(0, 1)), dam = P, kids = kids))
  }
})

test_that("codominant draws with offspring and no or two sampled parents are exact", {
  cases <- list(
    list(kid(c(2, 2))),
    list(kid(c(2, 2)), kid(c(2, 1), NULL, "sire"), kid(c(0, 2), c(0, 0))),
    list(kid(c(0, 1))),
    list(kid(c(0, 1)), kid(c(1, 1), c(1, 2))),
    list(kid(c(0, 1), c(0, 1)), kid(c(2, 3))),
    list(kid(c(0, 1), c(1, 3)), kid(c(2, 3), c(2, 2))),
    list(kid(c(0, 1)), kid(c(1, 2)), kid(c(3, 1), c(0, 3)))
  )
  for (kids in cases) {
    check_codom(geno_scenario(4, A4, kids = kids))
    check_codom(geno_scenario(4, A4, obs = list(c(1, 2), c(2, 1)), kids = kids))
    check_codom(geno_scenario(4, A4, obs = list(c(1, 1), c(0, 3)), kids = kids))
  }
  # both parents sampled, offspring with sampled and unsampled mates
  kids <- list(kid(c(1, 1), c(1, 2)), kid(c(3, 0)))
  check_codom(geno_scenario(4, A4, dam = c(1, 3), sire = c(0, 1), kids = kids))
  check_codom(geno_scenario(4, A4, obs = list(c(1, 0)), dam = c(1, 3), sire = c(0, 1),
                            kids = kids))
})

test_that("a parent of a selfed offspring is drawn from its exact full conditional", {
  cases <- list(
    geno_scenario(4, A4, kids = list(kid(c(1, 2), as = "self"))),
    geno_scenario(4, A4, obs = list(c(1, 2)), kids = list(kid(c(1, 1), as = "self"))),
    geno_scenario(4, A4, obs = list(c(3, 3)), dam = c(1, 3),
                  kids = list(kid(c(3, 1), as = "self"), kid(c(0, 3)))),
    geno_scenario(4, A4, dam = c(1, 3), sire = c(0, 1), kids = list(kid(c(1, 1), as = "self")))
  )
  for (sc in cases) check_codom(sc)
  # P's selfed child C must be (0, 1) (its offspring need a 0 and a 1 from
  # it), so P must carry both alleles; weighting C by P's current genotype
  # as the other parent would let P leave (0, 1) and strand C.
  ind <- function(g, obs, dam = NA, sire = NA, cat = 0) list(g = g, obs = obs, dam = dam,
                                                            sire = sire, cat = cat)
  sc <- list(nall = 4, A = A4, e = c(0.1, 0.1), mtype = 1,
             inds = list(ind(c(0, 1), list(), cat = 1), ind(c(0, 1), list(c(0, 1)), 1, 1),
                         ind(c(0, 0), list(c(0, 0)), 2), ind(c(1, 1), list(c(1, 1)), NA, 2)))
  r <- geno_run(sc, 500)
  expect_true(all(codom_labels(r$draws) == "0/1"))
  expect_exact_draws(codom_labels(geno_run(sc, 5000)$draws), codom_conditional(sc))
})

test_that("both-parent draws take the dam's allele first and the sire's second", {
  r <- geno_run(geno_scenario(4, A4, dam = c(1, 3), sire = c(0, 2)), 2000)
  expect_true(all(r$draws[, 1] %in% c(1, 3)))
  expect_true(all(r$draws[, 2] %in% c(0, 2)))
})

test_that("zero error rates give exact weights, never NaN", {
  # e2 = 0: classes 2, 4, 5 and 6 have probability 0, so the ratio form
  # would divide by zero; e1 > 0 keeps several genotypes possible.
  e <- c(0.2, 0)
  cases <- list(
    geno_scenario(4, A4, obs = list(c(1, 1)), dam = c(1, 3), e = e),
    geno_scenario(4, A4, obs = list(c(2, 2)), dam = c(1, 3), e = e),
    geno_scenario(4, A4, obs = list(c(3, 3)), dam = c(2, 2), e = e),
    geno_scenario(4, A4, obs = list(c(1, 1)), kids = list(kid(c(0, 1))), e = e),
    geno_scenario(4, A4, obs = list(c(1, 1), c(1, 1)), dam = c(1, 3),
                  kids = list(kid(c(0, 1)), kid(c(0, 1))), e = e),
    geno_scenario(4, A4, obs = list(c(0, 0), c(1, 1)), e = e),
    geno_scenario(4, A4, obs = list(c(1, 2)), dam = c(1, 3), e = c(0, 0)),
    geno_scenario(4, A4, obs = list(c(3, 3)), kids = list(kid(c(3, 1))), e = c(0, 0))
  )
  for (sc in cases) check_codom(sc, K = 20000)
  # observations that no genotype allowed by the pedigree can produce
  expect_error(geno_run(geno_scenario(4, A4, obs = list(c(0, 0)), dam = c(2, 2), e = c(0, 0)), 1),
               "no genotype is compatible with the data of individual 1 at locus 1", fixed = TRUE)
  expect_error(geno_run(geno_scenario(4, A4, obs = list(c(0, 0), c(1, 1), c(2, 2)), e = e), 1),
               "individual 1 at locus 1", fixed = TRUE)
  two <- geno_scenario(c(4, 4), c(A4, A4), obs = list(c(1, 2, 0, 0)), dam = c(1, 3, 2, 2),
                       e = c(0, 0))
  expect_error(geno_run(two, 1), "individual 1 at locus 2", fixed = TRUE)
  expect_error(geno_run(geno_scenario(4, A4, kids = list(kid(c(0, 1), c(2, 3)))), 1),
               "individual 1 at locus 1", fixed = TRUE)
})

test_that("an allele of frequency zero gives the incompatibility error, not NaN", {
  # The unsampled mate of the second offspring cannot transmit allele 1 and
  # the target, without sampled parents, cannot carry it: every weight is 0.
  # The usual ratio for that offspring would divide by freq[1] = 0.
  A0 <- list(c(0.3, 0, 0.3, 0.4))
  expect_error(geno_run(geno_scenario(4, A0, kids = list(kid(c(0, 3)), kid(c(3, 1)))), 1),
               "no genotype is compatible with the data of individual 1 at locus 1", fixed = TRUE)
})

test_that("lists are sized from the data: many offspring, samples and alleles", {
  set.seed(3)
  # 60 offspring with sampled and unsampled mates, 60 observations
  kids <- lapply(1:60, function(k) {
    if (k %% 3 == 0) kid(c(1, sample(0:5, 1))) else
      kid(c(sample(c(1, 4), 1), 2), mate = c(2, sample(0:5, 1)), as = if (k %% 2) "dam" else "sire")
  })
  A6 <- list(c(0.1, 0.25, 0.15, 0.2, 0.1, 0.2))
  obs <- rep(list(c(1, 4)), 60)
  obs[[7]] <- c(1, 1)
  check_codom(geno_scenario(6, A6, obs = obs, kids = kids), K = 20000)
  check_codom(geno_scenario(6, A6, obs = obs, dam = c(4, 0), kids = kids), K = 20000)
  # enumeration over 4 observed alleles x 30 alleles + 1 entries
  A30 <- list(rep(1 / 30, 30))
  check_codom(geno_scenario(30, A30, obs = list(c(0, 1), c(5, 5), c(29, 1), c(12, 0)),
                            e = c(0.3, 0.4)), K = 20000)
})

test_that("two loci are swept independently", {
  sc <- geno_scenario(c(4, 5), c(A4, A5), obs = list(c(1, 2, 0, 4), c(1, 1, 0, 4)),
                      dam = c(1, 3, 4, 4), kids = list(kid(c(3, 3, 4, 2))))
  check_codom(sc)
})

test_that("allele counts feed the Dirichlet draw (+1, +2, +0.5)", {
  # All individuals are forced by error-free observations, so the sweep uses
  # no random numbers and the frequencies are one Dirichlet draw from the
  # counts: prior 1 each; (0,0) +2 to 0; (1,2) +1 each (twice); offspring
  # (1,2) of a (1,2) parent +0.5 each; (0,3) of a (0,0) parent +1 to 3;
  # (3,2) without parents +1 each; (3,3) of a (2,3) parent +0.5 twice to 3.
  ind <- function(g, obs = list(g), dam = NA, sire = NA) list(g = g, obs = obs, dam = dam,
                                                               sire = sire, cat = 0)
  inds <- list(ind(c(0, 0)), ind(c(1, 2)), ind(c(1, 2), list(c(1, 2), c(2, 1))),
               ind(c(1, 2), dam = 2), ind(c(0, 3), dam = 1), ind(c(3, 2)),
               ind(c(3, 3), dam = 6))
  sc <- list(nall = 4, A = A4, inds = inds, e = c(0, 0), mtype = 1)
  r <- geno_run(sc, 1, estA = TRUE, seed = 42)
  counts <- c(3, 3.5, 4.5, 4)
  set.seed(42)
  g <- vapply(counts, function(k) rgamma(1, shape = k), 0)
  expect_equal(r$A, g / sum(g), tolerance = 1e-14)
  expect_equal(r$G, matrix(c(0, 0, 1, 2, 1, 2, 1, 2, 0, 3, 3, 2, 3, 3), ncol = 2, byrow = TRUE),
               ignore_attr = TRUE)
  # without estA the frequencies are left alone
  expect_identical(geno_run(sc, 3, estA = FALSE)$A, unlist(A4))
})

test_that("random numbers are drawn in the documented order", {
  # Individual 1: no relatives, unobserved: two allele draws. Individual 2:
  # error-free (0, 2) with an offspring (2, 2), forced to (2, 0) without a
  # draw. Individual 3: offspring of 2, unobserved: one of 2's alleles (a
  # Bernoulli draw), then one allele drawn. Then the Dirichlet draw: one
  # gamma per allele.
  ind <- function(g, obs, dam = NA, cat = 0) list(g = g, obs = obs, dam = dam, sire = NA,
                                                  cat = cat)
  sc <- list(nall = 4, A = A4, e = c(0, 0), mtype = 1,
             inds = list(ind(c(0, 0), list()), ind(c(0, 2), list(c(0, 2))),
                         ind(c(2, 2), list(), dam = 2)))
  for (seed in 1:5) {
    r <- geno_run(sc, 1, estA = TRUE, seed = seed)
    set.seed(seed)
    f <- unlist(A4)
    g1 <- c(replay_categorical(f), replay_categorical(f))
    g3 <- c(c(2, 0)[rbinom(1, 1, 0.5) + 1], replay_categorical(f))
    counts <- rep(1, 4)
    for (a in c(g1, 0, 2, g3[2])) counts[a + 1] <- counts[a + 1] + 1
    gam <- vapply(counts, function(k) rgamma(1, shape = k), 0)
    expect_identical(as.vector(t(r$G)), as.integer(c(g1, 2, 0, g3)))
    expect_equal(r$A, gam / sum(gam), tolerance = 1e-14)
  }
  # dominant: one three-class draw, then the Beta draw
  p <- 0.35; q <- 0.65
  sc <- geno_scenario(2, list(c(p, q)), mtype = 2)
  for (seed in 1:5) {
    r <- geno_run(sc, 1, estA = TRUE, seed = seed)
    set.seed(seed)
    t <- replay_categorical(c(p * p, 2 * q * p, q * q))
    expect_identical(as.vector(r$G), t)
    expect_identical(r$A[1], rbeta(1, 1 + 2 - t, 1 + t))
  }
})

test_that("a run is reproducible from the seed", {
  sc <- geno_scenario(4, A4, obs = list(c(1, 2)), dam = c(1, 3),
                      kids = list(kid(c(3, 0)), kid(c(1, 2), c(2, 2))))
  a <- geno_run(sc, 200, estA = TRUE, seed = 5)
  b <- geno_run(sc, 200, estA = TRUE, seed = 5)
  expect_identical(a, b)
  expect_false(identical(a$draws, geno_run(sc, 200, estA = TRUE, seed = 6)$draws))
})

# ---- dominant markers --------------------------------------------------------

check_dom <- function(sc, K = 40000) {
  r <- geno_run(sc, K, seed = 17)
  for (l in seq_along(sc$nall))
    expect_exact_draws(as.character(r$draws[, l]), dom_conditional(sc, l))
}

test_that("dominant draws follow the exact full conditional", {
  A <- list(c(0.35, 0.65))
  dom <- function(...) geno_scenario(2, A, mtype = 2, ...)
  cases <- list(
    dom(), dom(obs = list(1, 1)), dom(obs = list(0)), dom(obs = list(1, 0, 1)),
    dom(dam = 0, obs = list(1)), dom(sire = 1), dom(sire = 1, obs = list(0)), dom(dam = 2),
    dom(dam = 1, sire = 1, obs = list(1)), dom(dam = 0, sire = 1), dom(dam = 2, sire = 0),
    dom(kids = list(kid(0), kid(1, NULL, "sire"), kid(2))),
    dom(obs = list(1), kids = list(kid(1, 0), kid(1, 2, "sire"), kid(1, 1))),
    dom(dam = 1, kids = list(kid(0, 1), kid(2, 1))),
    dom(sire = 1, obs = list(0, 1), kids = list(kid(1, 0)), e = c(0.3, 0.2)),
    dom(obs = list(1), kids = list(kid(1, as = "self"), kid(2, 1))),
    dom(dam = 1, kids = list(kid(0, as = "self")))
  )
  for (sc in cases) check_dom(sc)
  # 70 offspring and 60 phenotypes
  set.seed(4)
  many <- lapply(1:70, function(k) {
    g <- sample(0:1, 1)
    kid(g, if (k %% 2) sample(0:(1 + g), 1) else NULL)  # a mate that can send allele 0
  })
  check_dom(dom(obs = as.list(rep(c(1, 1, 0), 20)), kids = many, e = c(0.3, 0.3)))
  # two loci
  check_dom(geno_scenario(c(2, 2), c(A, list(c(0.8, 0.2))), mtype = 2, obs = list(c(1, 0)),
                          dam = c(1, 2), kids = list(kid(c(2, 0)))))
})

test_that("dominant sampler: forced genotypes, counts, Beta draw and impossible data", {
  # P has offspring Y (1) and Q (0); Y has offspring O (0). With error-free
  # phenotypes every genotype is forced (P = 1, Y = 1, Q = 0, O = 0), so the
  # counts are c0 = 1 + 1 (P) + 0.5 (Y) + 1 (Q) + 1 (O), c1 = 1 + 1 + 0.5.
  ind <- function(g, obs, dam = NA) list(g = g, obs = list(obs), dam = dam, sire = NA, cat = 0)
  sc <- list(nall = 2, A = list(c(0.4, 0.6)), mtype = 2, e = c(0, 0),
             inds = list(ind(1, 1), ind(1, 1, 1), ind(0, 0, 1), ind(0, 0, 2)))
  r <- geno_run(sc, 1, estA = TRUE, seed = 8)
  expect_equal(as.vector(r$G), c(1, 1, 0, 0))
  set.seed(8)
  expect_equal(r$A[1], rbeta(1, 4.5, 2.5), tolerance = 1e-14)
  expect_identical(r$A[1] + r$A[2], 1)
  expect_identical(geno_run(sc, 2)$A, c(0.4, 0.6))
  # both parents homozygous for the same allele force the genotype
  A <- list(c(0.35, 0.65))
  expect_true(all(geno_run(geno_scenario(2, A, mtype = 2, dam = 2, sire = 2, obs = list(0)),
                           200)$draws == 2))
  # error-free recessive phenotype of a child of two homozygous dominants
  expect_error(geno_run(geno_scenario(2, A, mtype = 2, dam = 2, sire = 2, obs = list(0),
                                      e = c(0, 0)), 1),
               "no genotype is compatible with the data of individual 1 at locus 1", fixed = TRUE)
  # an offspring the other parent cannot have produced
  for (k in list(kid(0, 2), kid(2, 0)))
    expect_error(geno_run(geno_scenario(2, A, mtype = 2, kids = list(k)), 1),
                 "individual 1 at locus 1", fixed = TRUE)
  # frequencies drawn over many loci sum to exactly 1
  A20 <- rep(list(c(0.3, 0.7)), 20)
  r <- geno_run(geno_scenario(rep(2, 20), A20, mtype = 2, obs = list(rep(1, 20))), 5,
                estA = TRUE)
  expect_true(all(r$A[c(TRUE, FALSE)] + r$A[c(FALSE, TRUE)] == 1))
})
