# The MCMC run through its registered routine.

sentinel <- mcmc_sentinel

test_that("stored iterations follow itt >= burnin and itt %% thin == 0", {
  full_args <- mcmc_family_setup(est = "E1", nitt = 12L, int_E1 = 0.05)
  set.seed(11)
  full <- mcmc_run(full_args)$post_E1P
  cases <- list(list(burnin = 5L, thin = 3L, itt = c(6, 9)),
                list(burnin = 3L, thin = 2L, itt = c(4, 6, 8, 10)),
                list(burnin = 0L, thin = 5L, itt = c(0, 5, 10)),
                list(burnin = 12L, thin = 1L, itt = numeric()))
  for (cs in cases) {
    args <- mcmc_family_setup(est = "E1", nitt = 12L, int_E1 = 0.05,
                              burnin = cs$burnin, thin = cs$thin)
    expect_equal(count_stored(12L, cs$burnin, cs$thin), length(cs$itt))
    set.seed(11)
    out <- mcmc_run(args)$post_E1P
    if (length(cs$itt)) expect_identical(out, full[cs$itt + 1]) else expect_identical(out, sentinel)
  }
})

test_that("post_E1P holds ncatnloci values per stored sample and post_E2P stays untouched", {
  args <- mcmc_family_setup(est = "E1", perlocus = TRUE, E1 = c(0.02, 0.03), nitt = 6L,
                            burnin = 2L, int_E1 = diag(0.01, 2))
  set.seed(3)
  res <- mcmc_run(args)
  expect_length(res$post_E1P, 2 * 4)
  expect_true(all(res$post_E1P >= 0))
  expect_true(all(res$post_E2P == sentinel))
  expect_true(all(res$post_betaP == sentinel) && all(res$post_usP == sentinel))
  # with a zero proposal factor every stored sample is the starting value
  args$int_E1P[] <- 0
  res <- mcmc_run(args)
  expect_identical(res$post_E1P, rep(c(0.02, 0.03), 4))
})

test_that("post_PP in both modes: sampled parents per stored sample, or pair counts", {
  f <- mcmc_family()
  dams <- list(c(0L, 6L), c(0L, 1L, 6L))
  sires <- list(c(2L, 6L), 6L)
  setup <- function(writeJP)
    mcmc_setup(f$G, f$nall, f$offid, dams, sires, est = "P", nitt = 400L, burnin = 10L,
               thin = 3L, nusd = 1L, nuss = 1L, us = c(2, 3), E2 = 0.05, writeJP = writeJP)
  set.seed(5)
  jp <- mcmc_run(setup(TRUE))
  set.seed(5)
  cnt <- mcmc_run(setup(FALSE))
  nstore <- attr(jp, "nstore")
  expect_equal(nstore, length(seq(12, 399, by = 3)))
  # (dam0, dam1, sire0, sire1) per stored sample
  pp <- matrix(jp$post_PP, nrow = 4)
  expect_equal(ncol(pp), nstore)
  expect_true(all(pp[1, ] %in% dams[[1]]) && all(pp[2, ] %in% dams[[2]]))
  expect_true(all(pp[3, ] %in% sires[[1]]) && all(pp[4, ] %in% sires[[2]]))
  # counts: 2*2 + 3*1 cells, each offspring block sums to nstore, and they
  # tabulate exactly the pairs that the same chain wrote in the other mode
  expect_length(cnt$post_PP, 4 + 3)
  expect_equal(sum(cnt$post_PP[1:4]), nstore)
  expect_equal(sum(cnt$post_PP[5:7]), nstore)
  cell1 <- (match(pp[1, ], dams[[1]]) - 1) * 2 + match(pp[3, ], sires[[1]])
  cell2 <- (match(pp[2, ], dams[[2]]) - 1) * 1 + match(pp[4, ], sires[[2]])
  expect_equal(cnt$post_PP, c(tabulate(cell1, 4), tabulate(cell2, 3)))
  # the last sampled pedigree is left in st_damP / st_sireP
  expect_equal(jp$st_damP[f$offid + 1], pp[1:2, nstore])
  expect_equal(jp$st_sireP[f$offid + 1], pp[3:4, nstore])
})

test_that("genotype counts land in the slot of each unordered genotype", {
  # one codominant locus with 3 alleles and one with 2 alleles
  G <- rbind(c(2, 0, 1, 0), c(1, 2, 0, 0), c(2, 2, 1, 1))
  args <- mcmc_setup(G, c(3L, 2L), integer(), list(), list(), nitt = 7L, burnin = 1L,
                     thin = 2L, writeG = TRUE)
  res <- mcmc_run(args)
  nstore <- attr(res, "nstore")
  expect_equal(nstore, 3)
  counts <- matrix(res$post_GP, nrow = 3)      # nind x tall, column-major
  expect_equal(dim(counts), c(3, 6 + 3))
  expected <- matrix(0L, 3, 9)
  expected[1, c(2, 7) + 1] <- nstore   # (2,0) -> slot 2; (1,0) -> 6 + 1
  expected[2, c(4, 6) + 1] <- nstore   # (1,2) -> slot 4; (0,0) -> 6 + 0
  expected[3, c(5, 8) + 1] <- nstore   # (2,2) -> slot 5; (1,1) -> 6 + 2
  expect_identical(counts, expected)

  # dominant: three slots per locus, indexed by the genotype code
  Gd <- rbind(c(0, 2), c(1, 1))
  res <- mcmc_run(mcmc_setup(Gd, c(2L, 2L), integer(), list(), list(), mtype = 2L,
                             nitt = 4L, writeG = TRUE))
  expected <- matrix(0L, 2, 6)
  expected[1, c(0, 5) + 1] <- 4L
  expected[2, c(1, 4) + 1] <- 4L
  expect_identical(matrix(res$post_GP, nrow = 2), expected)
})

test_that("nitt = 0 writes no sample but copies zero counts out and draws nothing", {
  args <- mcmc_family_setup(est = c("P", "G", "A", "E1", "E2", "US"), nusd = 1L, nuss = 1L,
                            us = c(2, 3), nitt = 0L, writeG = TRUE, writeA = TRUE)
  set.seed(9)
  seed <- .Random.seed
  res <- mcmc_run(args)
  expect_identical(.Random.seed, seed)
  expect_true(all(res$post_GP == 0L))
  expect_true(all(res$post_PP == 0L))
  expect_length(res$post_PP, 9 + 9)
  for (v in c("post_AP", "post_E1P", "post_E2P", "post_betaP", "post_usP"))
    expect_true(all(res[[v]] == sentinel))
  expect_identical(res$st_damP, args$st_damP)
  expect_identical(res$st_sireP, args$st_sireP)
})

everything_setup <- function(nitt = 60L, ...) {
  # dam s-block covariate (one per candidate row) with one free coefficient
  mcmc_family_setup(est = c("P", "G", "A", "E1", "E2", "beta", "US"), nusd = 1L, nuss = 1L,
                    us = c(2, 3), npar = c(0L, 1L, 0L, 0L, 0L, 0L), beta = 0.3,
                    X = list(Ds = c(0.5, -0.2, 0, 1.0, 0.1, 0)), nitt = nitt,
                    writeG = TRUE, writeA = TRUE, ...)
}

test_that("a run is reproducible from the seed, byte for byte", {
  args <- everything_setup()
  set.seed(21)
  r1 <- mcmc_run(args)
  after1 <- runif(1)
  set.seed(21)
  r2 <- mcmc_run(args)
  after2 <- runif(1)
  expect_identical(r1, r2)
  expect_identical(after1, after2)
  set.seed(22)
  r3 <- mcmc_run(args)
  expect_false(identical(r1$post_E1P, r3$post_E1P))
})

test_that("verbose prints the starting values and a report every 1000 iterations", {
  zero <- function(n) matrix(0, n, n)
  args <- everything_setup(nitt = 2500L, verbose = TRUE, E1 = 0.02, E2 = 0.04,
                           int_E1 = zero(1), int_E2 = zero(1), int_beta = zero(1),
                           int_us = zero(2))
  args$estimatingP[1:3] <- 0L   # keep pedigree and genotypes fixed: a quick run
  set.seed(1)
  out <- capture.output(res <- mcmc_run(args))
  val <- function(x) sprintf("                            %10.5f", x)
  block <- function(head, x) c("", head, val(x))
  heads <- c(beta = "                      beta = ", us = "      unsampled population = ",
             E1 = "                        E1 = ", E2 = "                        E2 = ")
  rate <- c("", "Metropolis acceptance rate =   1.00000")
  start <- c("", " Starting parameterisation",
             block(heads["beta"], 0.3), block(heads["us"], c(2, 3)),
             block(heads["E1"], 0.02), block(heads["E2"], 0.04))
  report <- function(itt)
    c("", "", sprintf("MCMC iteration %d of 2500 ", itt),
      block(heads["beta"], 0.3), rate, block(heads["us"], c(2, 3)), rate,
      block(heads["E1"], 0.02), rate, block(heads["E2"], 0.04), rate)
  expect_identical(out, unname(c(start, report(1001), report(2001))))
  # every move of a zero proposal factor is accepted: values never change
  expect_true(all(res$post_E1P == 0.02) && all(res$post_betaP == 0.3))

  # verbose off: silent
  args$store_postP[4] <- 0L
  expect_identical(capture.output(invisible(mcmc_run(args))), character())
})

test_that("a prior is switched off by 999 in its first element, truncated toward zero", {
  # no genotype samples: the likelihood is flat, so without a prior every
  # proposal is accepted and no stored value repeats its predecessor
  f <- mcmc_family()
  repeats <- function(first) {
    args <- mcmc_setup(f$G, f$nall, f$offid, f$dams, f$sires, Gobs = f$G[0, ], est = "E1",
                       E1 = 0.3, int_E1 = 0.01, nitt = 300L, prior_E1 = c(first, 1))
    set.seed(4)
    e <- mcmc_run(args)$post_E1P
    sum(diff(e) == 0)
  }
  expect_equal(repeats(999.0), 0)
  expect_equal(repeats(999.7), 0)
  # Beta(998.9, 1) pushes toward 1: downhill proposals are often rejected
  expect_gt(repeats(998.9), 30)
})

# Dominant error likelihood written independently in R, and the random-walk
# updates of E1 then E2 replayed draw by draw from the same seed.
dominant_table <- function(e1, e2)
  c((1 - e2)^2, e1 * (1 - e2), e1 * e1, e2 * (2 - e2), e1 * (e2 - 1) + 1, 1 - e1 * e1)

replay_error_rates <- function(Gobs, G, id, E1, E2, f1, f2, nitt, prior_E2 = NULL,
                               bounded = TRUE) {
  target <- function(e1, e2) {
    tab <- suppressWarnings(log(dominant_table(e1, e2)))
    ll <- 0
    for (s in seq_len(nrow(Gobs))) for (l in seq_len(ncol(Gobs))) {
      o <- Gobs[s, l]
      if (o != -999) ll <- ll + tab[o * 3 + G[id[s] + 1, l] + 1]
    }
    if (!is.null(prior_E2)) ll <- ll + dbeta(e2, prior_E2[1], prior_E2[2], log = TRUE)
    ll
  }
  # rates above 1 have no defined target: rejected like a NaN
  step <- function(prop, ll0, ll1) {
    d <- ll1 - ll0
    r <- if (!is.na(d) && d < 1) d else 1
    u <- runif(1)
    !is.nan(ll1) && (!bounded || prop <= 1) && r >= log(u)
  }
  ll0 <- target(E1, E2)
  out <- matrix(NA, nitt, 2)
  for (itt in seq_len(nitt)) {
    p <- abs(E1 + rnorm(1) * f1)
    ll1 <- target(p, E2)
    if (step(p, ll0, ll1)) { E1 <- p; ll0 <- ll1 }
    p <- abs(E2 + rnorm(1) * f2)
    ll1 <- target(E1, p)
    if (step(p, ll0, ll1)) { E2 <- p; ll0 <- ll1 }
    out[itt, ] <- c(E1, E2)
  }
  out
}

test_that("error-rate updates: one normal and one uniform each, undefined targets rejected", {
  G <- rbind(c(2, 0, 1), c(1, 2, 0), c(0, 1, 2), c(2, 2, 1))
  Gobs <- rbind(c(1, 0, 1), c(1, -999, 0), c(1, 1, 1), c(0, 1, 1), c(1, 1, -999))
  # no phenotype 0 of a heterozygote: E2 above 1 leaves every term it reads finite
  Gobs2 <- rbind(c(1, 0, 1), c(1, -999, 1), c(1, 1, 1), c(0, 1, 1), c(1, 1, -999))
  cases <- list(
    # without a prior, E1 above 1 makes 1 - E1^2 negative: a NaN target
    list(obs = Gobs, E1 = 0.97, E2 = 0.05, f1 = 0.3, f2 = 0.02, prior = NULL, over = 1),
    # E2 above 1 gives a finite but meaningless target, rejected all the same
    list(obs = Gobs2, E1 = 0.05, E2 = 0.97, f1 = 0.02, f2 = 0.3, prior = NULL, over = 2),
    list(obs = Gobs, E1 = 0.1, E2 = 0.1, f1 = 0.05, f2 = 0.05, prior = c(2, 30), over = 0))
  id <- c(0L, 0L, 1L, 2L, 3L)
  for (cs in cases) {
    args <- mcmc_setup(G, rep(2L, 3), integer(), list(), list(), mtype = 2L, Gobs = cs$obs,
                       id = id, est = c("E1", "E2"), E1 = cs$E1, E2 = cs$E2,
                       int_E1 = cs$f1, int_E2 = cs$f2, nitt = 400L,
                       prior_E2 = if (is.null(cs$prior)) 999 else cs$prior)
    set.seed(8)
    res <- mcmc_run(args)
    after <- runif(1)
    set.seed(8)
    ref <- replay_error_rates(cs$obs, G, id, cs$E1, cs$E2, cs$f1, cs$f2, 400L, cs$prior)
    expect_identical(runif(1), after)   # the run made exactly the replayed draws
    expect_equal(res$post_E1P, ref[, 1], tolerance = 1e-12)
    expect_equal(res$post_E2P, ref[, 2], tolerance = 1e-12)
    expect_true(all(c(res$post_E1P, res$post_E2P) <= 1))
    if (cs$over > 0) {
      # the walk stayed close to 1, where unbounded moves would have gone over
      expect_gt(max(ref[, cs$over]), 0.9)
      set.seed(8)
      loose <- replay_error_rates(cs$obs, G, id, cs$E1, cs$E2, cs$f1, cs$f2, 400L, cs$prior,
                                  bounded = FALSE)
      if (cs$over == 2) expect_gt(max(loose[, 2]), 1)
    }
  }
})

test_that("bad indices are refused with an error naming the argument, before any draw", {
  base <- function() mcmc_family_setup(est = c("P", "G", "E1", "beta"), beta = 0.2,
                                       npar = c(0L, 1L, 0L, 0L, 0L, 0L),
                                       X = list(Ds = rep(0.1, 6)), nitt = 5L)
  cases <- list(
    list(function(a) { a$offidP[2] <- 9L; a }, "offid\\[2\\] = 9"),
    list(function(a) { a$offidP[1] <- -1L; a }, "offid\\[1\\] = -1"),
    list(function(a) { a$categoriesP[3] <- 1L; a }, "categories\\[3\\] = 1"),
    list(function(a) { a$nbetaP <- 0L; a$beta_mapP <- 0L; a }, "nbeta"),
    list(function(a) { a$beta_mapP <- 1L; a }, "beta_map\\[1\\] = 1"),
    list(function(a) { a$idP <- c(0L, 2L, 1L, 3L, 4L, 5L); a }, "id\\[2\\] = 2"),
    list(function(a) { a$idP[6] <- 4L; a$maxrepP <- 2L; a }, "id covers"),
    list(function(a) { a$GobsP[3] <- 3L; a }, "Gobs: row 1, locus 2"),
    list(function(a) { a$st_GP[8] <- 5L; a }, "st_G: row 2, locus 2"),
    list(function(a) { a$st_GP[1] <- -999L; a }, "st_G: row 1, locus 1"),
    list(function(a) { a$thinP <- 0L; a }, "thin"),
    list(function(a) { a$ndamP[2] <- 0L; a }, "ndam\\[2\\]"),
    list(function(a) { a$ntdamP[1] <- 2L; a }, "ntdam\\[1\\]"),
    list(function(a) { a$damidP[2] <- -3L; a }, "damid\\[2\\] = -3"),
    list(function(a) { a$maxrepP <- 0L; a }, "maxrep"),
    list(function(a) { a$nallP[1] <- 5L; a }, "maxall"),
    list(function(a) { a$nussP <- 1L; a$ussirecatP[2] <- 1L; a }, "ussirecat\\[2\\] = 1"),
    list(function(a) { a$nmergeP <- 1L; a$mergeVP <- 1L; a$mergeNP <- rep(1, 4); a }, "mergeV"),
    list(function(a) { a$st_damP[1] <- -2L; a }, "st_dam"),
    # a start outside the candidate lists is refused, never replaced by the first candidate
    list(function(a) { a$st_damP[5] <- 2L; a },
         "offspring 1 \\(individual 5\\) starts with dam 2, which is not among its candidate dams"),
    list(function(a) { a$st_sireP[6] <- 0L; a },
         "offspring 2 \\(individual 6\\) starts with sire 0, which is not among its candidate sires"),
    list(function(a) { a$st_E2P <- 1.5; a }, "st_E2\\[1\\] = 1.5"))
  # estbeta with no coefficient is a caller error, not a run on an undefined value
  nobeta <- mcmc_family_setup(est = c("P", "beta"), nitt = 5L)
  set.seed(2)
  seed <- .Random.seed
  expect_error(mcmc_run(nobeta), "estbeta is set but nbeta is 0")
  expect_identical(.Random.seed, seed)
  expect_silent(mcmc_run(base()))
  for (cs in cases) {
    set.seed(2)
    expect_error(mcmc_run(cs[[1]](base())), cs[[2]])
    expect_identical(.Random.seed, seed)
  }
  # with only the pedigree sampled, starting genotypes are observations and
  # may be missing
  a <- mcmc_family_setup(est = "P", nitt = 5L)
  a$st_GP[1] <- -999L
  expect_silent(mcmc_run(a))
})

test_that("a long run can be interrupted: R error, generator state saved, R carries on", {
  skip_if_not_installed("callr")
  helper <- normalizePath(test_path("helper-mcmc.R"))
  p <- callr::r_bg(function(helper) {
    library(Deredov)
    source(helper)
    args <- mcmc_family_setup(est = c("G", "E1", "E2"), nitt = .Machine$integer.max,
                              burnin = .Machine$integer.max)
    set.seed(1)
    seed <- .Random.seed
    cat("running\n")
    t0 <- Sys.time()
    msg <- tryCatch({ mcmc_run(args); "finished" }, error = function(e) conditionMessage(e))
    list(msg = msg, stopped = Sys.time(), seed_saved = !identical(seed, .Random.seed),
         goes_on = sum(1:10))
  }, args = list(helper = helper), libpath = .libPaths())
  on.exit(p$kill(), add = TRUE)
  waited <- 0
  while (!any(grepl("running", p$read_output_lines())) && waited < 30) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  Sys.sleep(0.5)
  sent <- Sys.time()
  p$interrupt()
  p$wait(15000)
  res <- p$get_result()
  expect_equal(res$msg, "the MCMC run was interrupted")
  expect_lt(as.numeric(difftime(res$stopped, sent, units = "secs")), 2)
  expect_true(res$seed_saved)
  expect_equal(res$goes_on, 55)
})

test_that("with only the pedigree sampled, pair frequencies match the normalised weights", {
  f <- mcmc_family()
  Gdom <- rbind(c(0, 2, 1, 1), c(2, 0, 0, 1), c(1, 1, 2, 0), c(0, 0, 1, 2),
                c(1, 2, 1, 0), c(2, 0, 1, 1))
  cases <- list(
    list(G = f$G, nall = f$nall, mtype = 1L, A = c(0.5, 0.3, 0.2, 0.2, 0.3, 0.5)),
    # dominant true genotypes: code 2 shows phenotype 1 to the Cervus model
    list(G = Gdom, nall = rep(2L, 4), mtype = 2L, A = rep(c(0.6, 0.4), 4)))
  us <- c(2, 3)
  for (cs in cases) {
    args <- mcmc_setup(cs$G, cs$nall, f$offid, f$dams, f$sires, mtype = cs$mtype, A = cs$A,
                       est = "P", E1 = 0.05, E2 = 0.08, nusd = 1L, nuss = 1L, us = us,
                       nitt = 20000L)
    set.seed(17)
    res <- mcmc_run(args)
    pheno <- cs$G
    if (cs$mtype == 2L) pheno[pheno == 2] <- 1
    x <- mcmc_fillXG(pheno, cs$nall, cs$A, f$offid, f$dams, f$sires, 0.05, 0.08, cs$mtype)
    for (i in 1:2) {
      cells <- (i - 1) * 9 + 1:9
      p <- mcmc_pair_probs(x[cells], 3, 3, us[1], us[2])
      expect_gt(mcmc_gof(res$post_PP[cells], p), 1e-7)
    }
  }
})

test_that("each merge variable reads its own block of mergeNP", {
  base <- function(mergeN, mergeV) {
    mcmc_family_setup(est = "P", npar = c(0L, 1L, 0L, 0L, 0L, 0L), beta = 0.2,
                      X = list(Ds = c(1, 0, 0, 0, 1, 0)), mergeN = mergeN, mergeV = mergeV,
                      mergeUS = rep(2L, length(mergeV)), nitt = 300L, writeJP = TRUE)
  }
  run <- function(a) { set.seed(31); mcmc_run(a)$post_PP }
  neutral <- c(1, 1, 1, 1)        # n1 = n2: offset log(1) = 0
  skewed <- c(1, 1, 40, 0.02)     # n1 = (1, 1), n2 = (40, 0.02)
  one <- run(base(skewed, 0L))
  expect_identical(run(base(c(neutral, skewed), c(0L, 0L))), one)
  expect_identical(run(base(c(skewed, neutral), c(0L, 0L))), one)
  expect_false(identical(run(base(neutral, 0L)), one))
})

test_that("on simulated data the chain recovers error rates, unsampled numbers and parents", {
  skip_if_not(exists("simulate_parentage"), "the simulator is not built")
  sim <- simulate_parentage(n_offspring = 60, n_dams = 12, n_sires = 12,
                            n_unsampled_dams = 3, n_unsampled_sires = 3, n_loci = 15,
                            n_alleles = 8, E1 = 0.03, E2 = 0.015, missing = 0.02, seed = 1)
  set.seed(1)
  args <- mcmc_from_sim(sim, est = c("P", "G", "A", "E1", "E2", "US"), E1 = 0.01, E2 = 0.01,
                        nusd = 1L, nuss = 1L, us = c(1, 1), int_E1 = 0.01, int_E2 = 0.005,
                        int_us = diag(2, 2), nitt = 4000L, burnin = 1000L, thin = 5L)
  res <- mcmc_run(args)
  expect_equal(mean(res$post_E1P), 0.03, tolerance = 0.4)
  expect_equal(mean(res$post_E2P), 0.015, tolerance = 0.4)
  # the 95% posterior intervals of the unsampled numbers cover the value the
  # true pedigree implies: k of n offspring with an unsampled parent among N
  # sampled candidates give U = k N / (n - k)
  us <- matrix(res$post_usP, ncol = 2, byrow = TRUE)
  nat0 <- sim$native
  implied <- vapply(list(nat0$dam, nat0$sire), function(par) {
    k <- sum(par[nat0$offid + 1] >= nat0$nind)
    k * (nat0$ndam[1] - 1) / (nat0$noff - k)
  }, numeric(1))
  lim <- apply(us, 2, quantile, c(0.025, 0.975))
  expect_true(all(lim[1, ] < implied & implied < lim[2, ]))
  # most frequent dam and sire of every offspring against the truth
  nat <- sim$native
  cells <- split(res$post_PP, rep(seq_len(nat$noff), nat$ndam * nat$nsire))
  dstart <- cumsum(c(0, nat$ndam))
  sstart <- cumsum(c(0, nat$nsire))
  hit <- vapply(seq_len(nat$noff), function(i) {
    m <- matrix(cells[[i]], nrow = nat$ndam[i], byrow = TRUE)
    d <- nat$damid[dstart[i] + which.max(rowSums(m))]
    s <- nat$sireid[sstart[i] + which.max(colSums(m))]
    o <- nat$offid[i] + 1
    d == nat$dam[o] && s == nat$sire[o]
  }, logical(1))
  expect_gt(mean(hit), 0.8)
})

test_that("beta_map lets several model positions share one free coefficient", {
  # two dam covariates sharing beta[0] act as one covariate holding their sum;
  # entries are powers of two so both forms round identically
  x1 <- c(1, 0, 0, 0.5, 2, 0)
  x2 <- c(0.25, 1, 0, 0, 0.5, 0)
  run <- function(npar, X, beta_map) {
    args <- mcmc_family_setup(est = c("P", "beta"), npar = npar, beta = 0.4, X = X,
                              beta_map = beta_map, nitt = 200L, int_beta = 0.5,
                              writeJP = TRUE)
    set.seed(13)
    mcmc_run(args)[c("post_betaP", "post_PP")]
  }
  shared <- run(c(0L, 2L, 0L, 0L, 0L, 0L), list(Ds = as.vector(rbind(x1, x2))), c(0L, 0L))
  summed <- run(c(0L, 1L, 0L, 0L, 0L, 0L), list(Ds = x1 + x2), 0L)
  expect_identical(shared, summed)
  expect_gt(length(unique(shared$post_betaP)), 1)
})
