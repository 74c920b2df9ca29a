test_that("screening finds the true pairs and calibrates its confidence", {
  sim <- simulate_parentage(n_offspring = 40, n_dams = 10, n_sires = 10, n_unsampled_dams = 2,
                            n_unsampled_sires = 2, n_loci = 15, E1 = 0.01, E2 = 0.01, seed = 21)
  dat <- prepare_data(sim$genotypes, sim$candidates, max_mismatch = Inf)
  scr <- screen_pairs(dat, E1 = 0.01, E2 = 0.01, n_sim = 300, seed = 2)
  expect_s3_class(scr, "deredov_screen")
  expect_gt(pair_accuracy(scr$dam, scr$sire, sim$pedigree), 0.9)
  expect_true(all(scr$delta >= 0))
  thr <- attr(scr, "thresholds")
  expect_true(thr[["95%"]] >= thr[["80%"]])
  sims <- attr(scr, "simulation")
  expect_equal(nrow(sims), 300)
  expect_gt(mean(sims$correct[sims$delta >= thr[["95%"]]]), 0.95)
  # same seed, same answer; the caller's random state untouched
  set.seed(3)
  before <- .Random.seed
  expect_identical(screen_pairs(dat, n_sim = 50, seed = 2)$confidence,
                   screen_pairs(dat, n_sim = 50, seed = 2)$confidence)
  expect_identical(.Random.seed, before)
  # the calibration in a second process: the same result, and the caller's
  # stream continues as if it had run in place
  one <- function(cores) {
    set.seed(4)
    list(screen_pairs(dat, n_sim = 50, cores = cores), runif(1))
  }
  expect_identical(one(2), one(1))
  expect_output(print(scr), "Most likely parents of 40 offspring")
  lik <- attr(scr, "likelihoods")[["O001"]]
  expect_equal(dim(lik), c(11L, 11L))
  expect_equal(max(lik), lik[ifelse(is.na(scr$dam[1]), "unsampled", scr$dam[1]),
                             ifelse(is.na(scr$sire[1]), "unsampled", scr$sire[1])])
})

test_that("the delta threshold is the smallest value above which the level holds", {
  thr <- Deredov:::delta_threshold
  delta <- c(5, 4, 3, 2, 1, 0.5)
  expect_equal(thr(delta, c(TRUE, TRUE, TRUE, FALSE, TRUE, FALSE), 0.75), 1)
  # a share that dips below the level and recovers: the threshold stays above the dip
  expect_equal(thr(delta, c(TRUE, TRUE, FALSE, TRUE, TRUE, FALSE), 0.8), 4)
  expect_equal(thr(delta, rep(TRUE, 6), 0.95), 0.5)
  expect_equal(thr(delta, c(FALSE, TRUE, TRUE, TRUE, TRUE, TRUE), 0.95), Inf)
  expect_equal(Deredov:::confidence_label(c(3, 1, 0), c("80%" = 0.5, "95%" = 2)), c("95%", "80%", ""))
})

test_that("native dominant pair likelihoods sum over true genotypes correctly", {
  # one locus: brute-force sum over parents' and offspring's true genotypes
  q <- 0.3
  E1 <- 0.1
  E2 <- 0.05
  p1 <- c(E2 * (2 - E2), E1 * (E2 - 1) + 1, 1 - E1^2)
  prior <- c((1 - q)^2, 2 * q * (1 - q), q^2)
  pobs <- function(ph, g) if (ph == 1) p1[g + 1] else 1 - p1[g + 1]
  post <- function(ph) { w <- prior * sapply(0:2, function(g) pobs(ph, g)); w / sum(w) }
  trans <- function(gd, gs, go) {
    a <- c(1 - gd / 2, gd / 2)
    b <- c(1 - gs / 2, gs / 2)
    sum((outer(0:1, 0:1, "+") == go) * outer(a, b))
  }
  brute <- function(o, d, s) {
    pd <- if (is.na(d)) prior else post(d)
    ps <- if (is.na(s)) prior else post(s)
    tot <- 0
    for (gd in 0:2) for (gs in 0:2) for (go in 0:2)
      tot <- tot + pd[gd + 1] * ps[gs + 1] * trans(gd, gs, go) * pobs(o, go)
    tot
  }
  dat <- list(nall = 2L, nloci = 1L, mtype = 2L)
  G <- matrix(c(1L, 0L, 1L, 0L), ncol = 1)          # individuals 0..3
  for (o in 0:1) {
    G[4, 1] <- o
    lik <- Deredov:::native_pair_lik(dat, E1, E2, c(1 - q, q), G, 4L, 3L, 3L, 3L,
                                       c(0L, 1L, 4L), c(2L, 1L, 4L))[[1]]
    ref <- outer(c(1, 0, NA), c(1, 0, NA), Vectorize(function(d, s) brute(o, d, s)))
    expect_equal(lik, ref, tolerance = 1e-12)
  }
})

test_that("legal genotypes are complete and follow the pedigree", {
  sim <- simulate_parentage(n_offspring = 30, n_dams = 6, n_sires = 6, n_loci = 5,
                            E1 = 0.05, E2 = 0.05, missing = 0.2, ungenotyped = 0.3, seed = 8)
  dat <- prepare_data(sim$genotypes, sim$candidates, population = sim$population)
  ped <- sim$pedigree
  start <- data.frame(offspring = ped$offspring, dam = ifelse(ped$dam_sampled, ped$dam, NA),
                      sire = ifelse(ped$sire_sampled, ped$sire, NA))
  lg <- legal_genotypes(dat, start, seed = 1)
  expect_false(lg$legal)
  expect_false(anyNA(lg$genotypes))
  g <- lg$genotypes
  rownames(g) <- g$id
  ok <- outer(seq_len(nrow(start)), 1:5, Vectorize(function(i, l) {
    cols <- 2 * l + 0:1
    o <- unlist(g[start$offspring[i], cols])
    d <- if (!is.na(start$dam[i])) unlist(g[start$dam[i], cols])
    s <- if (!is.na(start$sire[i])) unlist(g[start$sire[i], cols])
    mendel_ok(o, d, s)
  }))
  expect_true(all(ok))
  # labels are those of the data
  expect_true(all(unlist(g[-1]) %in% seq(100, 114, 2)))
})

test_that("an ungenotyped candidate ties with the unsampled parent, which wins", {
  dat <- prepare_data(rapi_genotypes(), rapi_candidates(), population = rapi_population())
  scr <- screen_pairs(dat, n_sim = 0)
  lik <- attr(scr, "likelihoods")[["o2"]]
  # s2 has no genotype: its column equals the unsampled sire's
  expect_equal(lik[, "s2"], lik[, "unsampled"])
  o2 <- scr$offspring == "o2"
  expect_true(is.na(scr$sire[o2]))
})
