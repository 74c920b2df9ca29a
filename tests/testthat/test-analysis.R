fit_small <- local({
  fit <- NULL
  function() {
    if (is.null(fit)) {
      sim <- rapi_sim(ungenotyped = 0.1, repeat_rate = 0.2)
      dat <- prepare_data(sim$genotypes, sim$candidates, population = sim$population)
      fit <<- list(sim = sim, dat = dat,
                   fit = run_parentage(dat, nitt = 2500, burnin = 700, thin = 3, model = "joint",
                                         chains = 1, seed = 7))
    }
    fit
  }
})

test_that("the full analysis recovers the pedigree and the parameters", {
  f <- fit_small()
  p <- parentage(f$fit)
  expect_equal(p$offspring, f$sim$offspring)
  # Offspring of ungenotyped parents cannot be told apart reliably; nor can
  # those of an unsampled parent whose lists hold an ungenotyped candidate of
  # that sex: the joint model may give such a candidate a whole sibship of the
  # unsampled parent, since one genotype explains the alleles they share.
  ped <- f$sim$pedigree
  cand <- f$sim$candidates
  typed <- unique(f$sim$genotypes$id)
  untyped <- setdiff(cand$candidate, typed)
  untyped_listed <- function(sex) vapply(ped$offspring, function(o)
    any(cand$candidate[cand$offspring == o] %in% grep(sex, untyped, value = TRUE)), TRUE)
  clear <- (ped$dam %in% typed | (!ped$dam_sampled & !untyped_listed("^F"))) &
    (ped$sire %in% typed | (!ped$sire_sampled & !untyped_listed("^M")))
  expect_gt(sum(clear), 15)
  expect_gt(pair_accuracy(p$dam[clear], p$sire[clear], ped[clear, ]), 0.85)
  pm <- colMeans(as.matrix(f$fit$samples))
  expect_lt(abs(pm[["E1"]] - 0.02), 0.02)
  expect_lt(abs(pm[["E2"]] - 0.01), 0.015)
  expect_true(all(pm[c("us[dam]", "us[sire]")] > 0.5 & pm[c("us[dam]", "us[sire]")] < 15))
  expect_s3_class(f$fit$samples, "mcmc")
  expect_equal(coda::niter(f$fit$samples), 600)
  expect_equal(f$fit$nstore, 600)
})

test_that("result methods run and their probabilities add up", {
  f <- fit_small()
  fit <- f$fit
  cp <- candidate_probs(fit)
  tot <- tapply(cp$prob, paste(cp$offspring, cp$role), sum)
  expect_equal(as.vector(tot), rep(1, length(tot)), tolerance = 1e-12)
  p <- parentage(fit)
  expect_true(all(p$p_pair <= pmin(p$p_dam, p$p_sire) + 1e-12))
  expect_equal(p$p_dam_unsampled, cp$prob[cp$role == "dam" & is.na(cp$candidate)])
  gs <- genotype_summary(fit)
  expect_equal(nrow(gs), f$dat$nind * f$dat$nloci)
  expect_true(all(gs$prob > 0 & gs$prob <= 1))
  # true genotypes of well-typed individuals are mostly the most probable
  tg <- f$sim$true_genotypes
  typed <- unique(f$sim$genotypes$id)
  truth <- sapply(seq_len(nrow(gs)), function(k) {
    if (!gs$id[k] %in% typed) return(NA)
    l <- match(gs$locus[k], f$dat$genotypes$loci)
    a <- sort(tg[gs$id[k], 2 * l - 1:0])
    paste(a, collapse = "/")
  })
  expect_gt(mean(gs$genotype == truth, na.rm = TRUE), 0.9)
  expect_output(print(fit), "Parentage analysis: 40 offspring")
  expect_output(print(summary(fit)), "Offspring assigned to a sampled parent")
  png(tf <- tempfile(fileext = ".png"))
  expect_invisible(plot(fit, type = "assignment"))
  plot(fit, type = "trace")
  plot(fit)
  dev.off()
  expect_gt(file.size(tf), 0)
  expect_error(gelman_diag(fit), "at least 2 chains")
})

test_that("two chains run in parallel with independent streams, reproducibly", {
  sim <- rapi_sim(seed = 12)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  set.seed(99)
  kind <- RNGkind()
  a <- run_parentage(dat, nitt = 600, burnin = 200, thin = 2, chains = 2)
  expect_identical(RNGkind(), kind)
  set.seed(99)
  b <- run_parentage(dat, nitt = 600, burnin = 200, thin = 2, chains = 2)
  expect_s3_class(a$samples, "mcmc.list")
  expect_identical(as.matrix(a$samples), as.matrix(b$samples))
  s1 <- as.matrix(a$samples[[1]])
  s2 <- as.matrix(a$samples[[2]])
  expect_false(any(s1[, "E1"] == s2[, "E1"]))
  expect_lt(abs(cor(s1[, "E1"], s2[, "E1"])), 0.5)
  expect_s3_class(gelman_diag(a), "gelman.diag")
  expect_equal(a$nstore, 2 * 200)
  expect_true("rhat" %in% names(summary(a)$parameters))
  # the future engine gives the very same chains
  skip_if_not_installed("future.apply")
  set.seed(99)
  f <- run_parentage(dat, nitt = 600, burnin = 200, thin = 2, chains = 2, engine = "future")
  expect_identical(as.matrix(f$samples), as.matrix(a$samples))
})

test_that("a run that stops on the criteria is the same however its rounds fall", {
  # rounds of at least 50 iterations or of any length (as a fast or a slow
  # machine would size them): the same stopping point and the same samples
  sim <- rapi_sim(seed = 12)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  run <- function(min_round) {
    old <- options(Deredov.min_round = min_round)
    on.exit(options(old))
    run_parentage(dat, seed = 5, burnin = 100, criteria = list(min_samples = 100, min_ess = 150))
  }
  a <- run(50)
  b <- run(1)
  expect_identical(a$settings$nitt, b$settings$nitt)
  expect_identical(as.matrix(a$samples), as.matrix(b$samples))
  expect_identical(a$pairs, b$pairs)
})

test_that("the weighing of relatives travels with the fit and changes the pairs", {
  sim <- simulate_parentage(n_offspring = 20, n_dams = 6, n_sires = 6, n_unsampled_dams = 2,
                            n_unsampled_sires = 2, n_loci = 12, n_alleles = 8,
                            E1 = 0.02, E2 = 0.01, seed = 12)
  few <- prepare_data(sim$genotypes, sim$candidates)
  native <- function(d) Deredov:::collapsed_native_data(d)$relatives
  expect_identical(native(few), 0.5)
  # the choice travels with the fit, so that an extension keeps it
  fit <- run_parentage(few, nitt = 60, burnin = 20, relatives = FALSE, seed = 1)
  expect_identical(native(fit$data), 0)
  expect_false(identical(fit$pairs, run_parentage(few, nitt = 60, burnin = 20, relatives = 0.9,
                                                  seed = 1)$pairs))
})

test_that("covariates, a starting pedigree with unsampled slots and fixed parts run", {
  sim <- simulate_parentage(n_offspring = 30, n_dams = 10, n_sires = 10, n_unsampled_dams = 3,
                            n_unsampled_sires = 3, n_loci = 10, beta = -3, seed = 31)
  cand <- sim$candidates
  cand$excluded <- FALSE
  cand$excluded[sample(which(!paste(cand$offspring, cand$candidate) %in%
                               c(paste(sim$pedigree$offspring, sim$pedigree$dam),
                                 paste(sim$pedigree$offspring, sim$pedigree$sire))), 50)] <- TRUE
  dat <- prepare_data(sim$genotypes, cand, covariates = "distance")
  ped <- sim$pedigree
  start <- data.frame(offspring = ped$offspring, dam = NA, sire = NA)
  fit <- run_parentage(dat, nitt = 1500, burnin = 500, thin = 2, seed = 3,
                       start = list(pedigree = start, us = c(2, 2)))
  pm <- colMeans(as.matrix(fit$samples))
  expect_true(all(c("beta[dam:distance]", "beta[sire:distance]") %in% names(pm)))
  expect_true(all(pm[c("beta[dam:distance]", "beta[sire:distance]")] < 0))
  expect_gt(pair_accuracy(fit$parentage$dam, fit$parentage$sire, ped), 0.75)
  # only the pedigree, with the error rates held at their starting values
  f2 <- run_parentage(dat, nitt = 300, burnin = 100, thin = 1, seed = 3,
                      estimate = c("pedigree", "genotypes"), store_genotypes = FALSE)
  expect_null(f2$samples)
  expect_error(genotype_summary(f2), "not stored")
  expect_equal(nrow(parentage(f2)), 30)
  # genotypes held at the observed ones (missing included): Cervus-model pairs
  f3 <- run_parentage(dat, nitt = 300, burnin = 100, thin = 1, seed = 3, estimate = "pedigree")
  expect_gt(pair_accuracy(f3$parentage$dam, f3$parentage$sire, ped), 0.75)
  expect_error(genotype_summary(f3), "not stored")
})

test_that("dominant markers run end to end", {
  sim <- simulate_parentage(n_offspring = 20, n_dams = 6, n_sires = 6, n_unsampled_dams = 2,
                            n_unsampled_sires = 2, n_loci = 40, marker = "dominant",
                            E1 = 0.02, E2 = 0.02, seed = 5)
  dat <- prepare_data(sim$genotypes, sim$candidates, marker = "dominant")
  # long enough that the most probable pairs are the posterior's rather than
  # a short chain's (at 800 iterations they ranged over 0.60-0.70 by seed)
  fit <- suppressWarnings(run_parentage(dat, nitt = 3000, burnin = 1000, thin = 4,
                                        model = "joint", chains = 1, seed = 1))
  expect_gt(pair_accuracy(fit$parentage$dam, fit$parentage$sire, sim$pedigree), 0.6)
  gs <- genotype_summary(fit)
  expect_true(all(gs$genotype %in% c("0", "1", "2")))
})

test_that("a parent of many offspring and an offspring without sampled candidates run", {
  sim <- simulate_parentage(n_offspring = 70, n_dams = 3, n_sires = 1, n_unsampled_dams = 1,
                            n_unsampled_sires = 0, n_loci = 6, seed = 17)
  cand <- sim$candidates
  # the first offspring has no sampled candidate dam at all
  cand <- cand[!(cand$offspring == "O001" & cand$role == "dam"), ]
  dat <- prepare_data(sim$genotypes, cand)
  expect_equal(dat$ndam[dat$offspring == "O001"], 1L)
  fit <- run_parentage(dat, nitt = 300, burnin = 100, thin = 2, seed = 2)
  p <- parentage(fit)
  o1 <- p$offspring == "O001"
  expect_true(is.na(p$dam[o1]) && p$p_dam_unsampled[o1] == 1)
  expect_gt(mean(p$sire == "M001", na.rm = TRUE), 0.9)
})

test_that("covariates in any units give the same analysis, coefficients in those units", {
  # distances in kilometres and in metres (the run used to stop with "no
  # candidate pair is compatible" in metres)
  sim <- simulate_parentage(n_offspring = 40, n_dams = 20, n_sires = 20, n_loci = 8,
                            beta = -10, seed = 1)
  km <- sim$candidates
  m <- transform(km, distance = distance * 1000)
  # (the relatives' weighing fixed: its estimate is not what is compared)
  run <- function(cd, ...) run_parentage(prepare_data(sim$genotypes, cd, covariates = "distance"),
                                         nitt = 500, burnin = 100, seed = 1, relatives = 0.5, ...)
  f_km <- run(km)
  f_m <- run(m)
  b <- c("beta[dam:distance]", "beta[sire:distance]")
  # the model sees the same standardised covariate; the coefficients come
  # back in each table's units (the chains differ only by rounding, which
  # can change the number of uniforms a categorical draw takes)
  expect_equal(f_m$data$X, f_km$data$X, tolerance = 1e-12)
  expect_equal(f_m$data$beta_scale, 1000 * f_km$data$beta_scale)
  expect_equal(colMeans(as.matrix(f_m$samples)[, b]) * 1000,
               colMeans(as.matrix(f_km$samples)[, b]), tolerance = 0.25)
  expect_true(all(colMeans(as.matrix(f_km$samples)[, b]) < -5))
  # the most probable pair is the same wherever it is clearly so (with 8
  # loci and relatives among the candidates, many pairs are near ties)
  p_m <- parentage(f_m, screen = FALSE)
  p_km <- parentage(f_km, screen = FALSE)
  same <- paste(p_m$pair_dam, p_m$pair_sire) == paste(p_km$pair_dam, p_km$pair_sire)
  clear <- p_km$p_pair >= 0.6
  expect_gt(sum(clear), 20)
  expect_gt(mean(same[clear]), 0.9)
  # starting values and priors are read in the covariate's units
  f_p <- run(m, start = list(beta = c(-0.01, -0.01)),
             priors = list(beta = list(mean = -0.002, var = 1e-10)))
  expect_equal(unname(colMeans(as.matrix(f_p$samples)[, b])), c(-0.002, -0.002),
               tolerance = 0.05)
})

test_that("a joint run too short for its parameters says so, and how to run longer", {
  sim <- simulate_parentage(n_offspring = 15, n_dams = 8, n_sires = 8, n_unsampled_dams = 2,
                            n_unsampled_sires = 2, n_loci = 6, seed = 1)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  expect_warning(fit <- run_parentage(dat, model = "joint", nitt = 600, burnin = 200, thin = 4,
                                      chains = 1, seed = 1),
                 "effective sample sizes below 400: E1 [0-9]+, E2 .*run the joint model again with a larger 'nitt'")
  # a joint run cannot be extended: the hint is not run_parentage(fit, more = )
  expect_error(run_parentage(fit, more = 100), "larger 'nitt'")
})
