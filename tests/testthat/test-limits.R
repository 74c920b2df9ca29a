# Numerical limits (panels of thousands of SNPs, zero error rates, extreme
# frequencies, minimal data), interrupts and failing chains.

# Design-matrix rows through the rescaling entry: plain when floor = 0,
# rescaled at every locus when the floor is above every row.
pair_rows <- function(n, G, mtype, cervus, floor, E = 0.01) {
  r <- dr_test_pair_scale(as.integer(n$nind), as.integer(n$noff), as.integer(n$ndam),
          as.integer(n$nsire), as.integer(n$nloci), as.integer(n$nall), as.integer(max(n$nall)),
          as.integer(n$offid), as.integer(n$damid), as.integer(n$sireid), as.double(n$A), E, E,
          as.integer(t(G)), as.integer(mtype), as.integer(cervus), as.double(floor),
          X = double(sum(n$ndam * n$nsire)), e = integer(n$noff))
  list(X = r$X, e = r$e, row_exp = rep(r$e, n$ndam * n$nsire))
}

snp_data <- function(n_loci, seed, n_offspring = 20) {
  snp <- lapply(seq(0.2, 0.5, length.out = n_loci), function(p) c(p, 1 - p))
  simulate_parentage(n_offspring = n_offspring, n_dams = 8, n_sires = 8, n_unsampled_dams = 2,
                     n_unsampled_sires = 2, n_loci = n_loci, n_alleles = 2, freqs = snp,
                     E1 = 0.01, E2 = 0.01, missing = 0.02, seed = seed)
}

test_that("rescaled pair rows are the plain rows times an exact power of two", {
  for (mtype in 1:2) for (cervus in 0:1) {
    marker <- if (mtype == 1) "codominant" else "dominant"
    sim <- simulate_parentage(n_offspring = 6, n_dams = 4, n_sires = 4, n_loci = 12,
                              marker = marker, missing = if (cervus == 1) 0.1 else 0, seed = 3)
    dat <- prepare_data(sim$genotypes, sim$candidates, marker = marker)
    # complete genotypes for the transmission model, observations for the Cervus one
    G <- Deredov:::consensus_genotypes(dat)
    plain <- pair_rows(dat, G, mtype, cervus, floor = 0)
    scaled <- pair_rows(dat, G, mtype, cervus, floor = 2^40)
    expect_true(all(plain$e == 0))
    expect_true(any(scaled$e != 0), info = paste(mtype, cervus))
    expect_identical(scaled$X, plain$X * 2^scaled$row_exp, info = paste(mtype, cervus))
    if (cervus == 0) {
      # repeated builds as in a run: once every offspring needed rescaling,
      # the next build goes locus by locus directly, with the same rows
      for (fl in c(0, 2^40)) {
        again <- pair_rows(dat, G, mtype, -3L, floor = fl)
        expect_identical(again$X, if (fl == 0) plain$X else scaled$X)
        expect_identical(again$e, if (fl == 0) plain$e else scaled$e)
      }
    }
  }
})

test_that("2,000 SNPs: pair log-likelihoods do not underflow and the parents are found", {
  sim <- snp_data(2000, seed = 7)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  G <- Deredov:::consensus_genotypes(dat)
  # the plain product over all loci underflows for every pair
  plain <- dr_fillXG(dat$nind, dat$noff, dat$ndam, dat$nsire, dat$nloci, dat$nall,
              dat$maxall, integer(6), dat$offid, dat$damid, dat$sireid,
              X = double(sum(dat$ndam * dat$nsire)), dat$A, 0.01, 0.01, as.integer(t(G)), 1L)$X
  expect_lt(max(plain), 1e-300)
  scr <- screen_pairs(dat, n_sim = 0)
  ll <- attr(scr, "log_likelihoods")
  expect_true(all(is.finite(unlist(ll))))
  expect_true(all(is.finite(scr$lod) & scr$lod > 50))
  expect_equal(pair_accuracy(scr$dam, scr$sire, sim$pedigree), 1)
  # the sampler's rescaled rows carry the same log-likelihoods
  sc <- pair_rows(dat, G, 1L, 1L, floor = 2^-600)
  expect_true(all(sc$e > 1000))
  lx <- log(sc$X) - sc$row_exp * log(2)
  ls <- unlist(lapply(ll, function(m) as.vector(t(m))))
  # rows within 200 nats of their offspring's best pair (further down they
  # are below the smallest normal double relative to it and carry no weight)
  off <- rep(seq_len(dat$noff), dat$ndam * dat$nsire)
  best <- is.finite(lx) & lx > ave(lx, off, FUN = max) - 200
  expect_gt(sum(best), dat$noff)
  expect_equal(lx[best], unname(ls[best]), tolerance = 1e-10)
  # full analysis: everything estimated, and the pedigree alone (Cervus rows)
  fit <- run_parentage(dat, nitt = 60, burnin = 20, thin = 1, tune = FALSE, seed = 1)
  expect_false(anyNA(as.matrix(fit$samples)))
  expect_equal(pair_accuracy(fit$parentage$dam, fit$parentage$sire, sim$pedigree), 1)
  fit2 <- run_parentage(dat, nitt = 60, burnin = 20, thin = 1, tune = FALSE, seed = 1,
                        estimate = "pedigree")
  expect_equal(pair_accuracy(fit2$parentage$dam, fit2$parentage$sire, sim$pedigree), 1)
})

test_that("zero error rates, extreme frequencies and minimal data give errors or clean results", {
  g <- rapi_genotypes(); cand <- rapi_candidates(); pop <- rapi_population()
  dat <- prepare_data(g, cand, population = pop)
  no_nan <- function(x) expect_true(hostile_no_nan(unclass(x)))
  # every candidate typed, none can explain o1's allele "w"
  g2 <- g
  g2[g2$id == "o1", "A.1"] <- "w"
  g2[g2$id == "d2", c("A.1", "A.2")] <- c("x", "y")
  d2 <- prepare_data(g2, cand[cand$candidate != "s2", ], population = pop, unsampled = FALSE)
  expect_warning(scr <- screen_pairs(d2, E1 = 0, E2 = 0, n_sim = 20, seed = 1),
                 "no candidate pair is compatible with the genotypes of offspring \"o1\"")
  no_nan(scr)
  expect_equal(scr$lod[1], -Inf)
  expect_equal(scr$delta[1], 0)
  expect_error(run_parentage(d2, nitt = 20, burnin = 5, thin = 1, tune = FALSE,
                             start = list(E1 = 0, E2 = 0), estimate = "pedigree"),
               "no candidate pair is compatible with the data of offspring \"o1\"")
  expect_error(run_parentage(d2, nitt = 20, burnin = 5, thin = 1, tune = FALSE,
                             start = list(E1 = 0, E2 = 0), estimate = c("pedigree", "genotypes")),
               "no genotype is compatible with the data of individual")
  # frequencies of 0 or 1 for observed alleles
  fr <- dat$genotypes$freqs
  for (f1 in list(c(0, 0.5, 0.5), c(1, 0, 0))) {
    fr[[1]] <- f1
    expect_error(screen_pairs(dat, freqs = fr, n_sim = 0), "frequencies must be positive")
    expect_error(run_parentage(dat, nitt = 20, burnin = 5, thin = 1, start = list(freqs = fr)),
                 "frequencies must be positive")
    expect_error(legal_genotypes(dat, data.frame(offspring = "o1", dam = "d1", sire = "s1"),
                                 freqs = fr), "frequencies must be positive")
  }
  # a single candidate of each sex, a single locus
  d1 <- prepare_data(g, cand[cand$candidate %in% c("d1", "s1"), ], population = pop,
                     unsampled = FALSE)
  scr1 <- screen_pairs(d1, n_sim = 10, seed = 1)
  no_nan(scr1)
  expect_true(all(scr1$dam == "d1" & scr1$sire == "s1"))
  fit1 <- run_parentage(d1, nitt = 20, burnin = 5, thin = 1, tune = FALSE, seed = 1)
  no_nan(fit1$samples)
  expect_true(all(parentage(fit1)$dam == "d1"))
  dl <- prepare_data(g[, 1:3], cand, population = pop)
  no_nan(screen_pairs(dl, n_sim = 10, seed = 1))
  fitl <- run_parentage(dl, nitt = 30, burnin = 10, thin = 1, tune = FALSE, seed = 1)
  no_nan(fitl$samples)
  no_nan(fitl$pairs)
})

test_that("an interrupted run ends in an R error and leaves the session usable", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "suppressMessages(library(Deredov))",
    "sim <- simulate_parentage(n_offspring = 30, n_dams = 10, n_sires = 10, n_loci = 10, seed = 1)",
    "dat <- prepare_data(sim$genotypes, sim$candidates)",
    "cat('STARTED\\n')",
    "r <- tryCatch(run_parentage(dat, nitt = 1e8, burnin = 10, thin = 1e6, tune = FALSE),",
    "              error = function(e) conditionMessage(e), interrupt = function(i) 'interrupt')",
    "cat('RESULT:', r, '\\n')",
    "fit <- run_parentage(dat, nitt = 50, burnin = 10, thin = 1, tune = FALSE, seed = 1)",
    "cat('USABLE', nrow(parentage(fit)), '\\n')"), script)
  p <- processx::process$new(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                             stdout = "|", stderr = "2>&1",
                             env = c("current", R_LIBS = paste(.libPaths(), collapse = ":")))
  on.exit(p$kill(), add = TRUE)
  out <- ""
  t0 <- Sys.time()
  while (!grepl("STARTED", out) && p$is_alive() && Sys.time() - t0 < 30) {
    p$poll_io(500)
    out <- paste0(out, p$read_output())
  }
  Sys.sleep(2)  # inside the sampler by now (the set-up takes a fraction of a second)
  p$interrupt()
  p$wait(30000)
  out <- paste0(out, p$read_all_output())
  # the sampler unwinds and reports the interrupt as an error; on a machine
  # slow enough to still be in the set-up, R's own interrupt ends the call
  expect_match(out, "RESULT: (the MCMC run was interrupted|interrupt)")
  expect_match(out, "USABLE 30")
  expect_equal(p$get_exit_status(), 0)
})

test_that("a failing chain is named and the other chains' samples are kept", {
  skip_on_os("windows")
  skip_if_not_installed("callr")
  # the second and third chains start from dispersed error rates: they fail
  # with an error, or their worker process dies (in a separate R process, so
  # that no dead worker is left behind in this one)
  run_with_fault <- function(fault) {
    sim <- rapi_sim(seed = 12)
    dat <- prepare_data(sim$genotypes, sim$candidates)
    real <- Deredov:::run_chain
    utils::assignInNamespace("run_chain", function(data, st, settings) {
      if (!identical(st$E1, 0.02)) {
        if (fault == "error") stop("injected fault") else tools::pskill(Sys.getpid(), tools::SIGKILL)
      }
      real(data, st, settings)
    }, "Deredov")
    warn <- character(0)
    fit <- withCallingHandlers(
      run_parentage(dat, nitt = 200, burnin = 50, thin = 2, chains = 3, model = "joint",
                    start = list(E1 = 0.02), tune = FALSE, seed = 4),
      warning = function(w) {
        warn <<- c(warn, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    all_fail <- tryCatch({
      utils::assignInNamespace("run_chain", function(...) stop("injected fault"), "Deredov")
      suppressWarnings(run_parentage(dat, nitt = 200, burnin = 50, thin = 2, chains = 2, model = "joint",
                                     tune = FALSE))
      "no error"
    }, error = function(e) conditionMessage(e))
    list(warn = warn, nchain = fit$nchain, failed = fit$failed_chains,
         rows = nrow(as.matrix(fit$samples)), parents = nrow(parentage(fit)), noff = dat$noff,
         all_fail = all_fail)
  }
  helper <- normalizePath(test_path("helper-rapi.R"))
  for (fault in c("error", "crash")) {
    r <- callr::r(function(fault, helper, f) {
      suppressMessages(library(Deredov))
      source(helper)
      f(fault)
    }, list(fault, helper, run_with_fault), libpath = .libPaths())
    expect_true(any(grepl("chain 2 failed", r$warn)), info = fault)
    expect_equal(r$nchain, 1)
    expect_equal(names(r$failed), c("2", "3"))
    expect_match(r$failed[["2"]], if (fault == "error") "injected fault" else "ended without a result")
    expect_equal(r$rows, 75)
    expect_equal(r$parents, r$noff)
    expect_match(r$all_fail, "all 2 chains failed:\n  chain 1 failed: injected fault")
  }
})

test_that("pair tables beyond the memory stop the run before it starts, with the remedies", {
  sim <- snp_data(8, seed = 5, n_offspring = 6)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  need1 <- sum(dat$ndam * dat$nsire) *
    (Deredov:::PAIR_BYTES_FIXED + Deredov:::PAIR_BYTES_PER_CHAIN * 1)
  old <- options(Deredov.memory = need1 - 1)
  on.exit(options(old))
  expect_error(run_parentage(dat, nitt = 60, burnin = 20, chains = 1),
               "too many for this machine's memory: 6 offspring.*1 chains.*max_mismatch")
  # two chains need more than one; the check is exact at its bound
  options(Deredov.memory = need1)
  expect_error(run_parentage(dat, nitt = 60, burnin = 20, chains = 2), "with 2 chains")
  fit <- run_parentage(dat, nitt = 60, burnin = 20, chains = 1, seed = 1)
  expect_equal(nrow(parentage(fit)), 6)
  for (bad in list(-1, "1e9", NA_real_, c(1, 2))) {
    options(Deredov.memory = bad)
    expect_error(run_parentage(dat, nitt = 60, burnin = 20, chains = 1),
                 "option 'Deredov.memory' must be a positive number")
  }
  # without the option the limit is what the system reports, or none
  options(Deredov.memory = NULL)
  avail <- Deredov:::available_memory()
  expect_true(is.na(avail) || avail > 0)
})
