# Selfing, immigration and dispersal from the posterior pedigree of a stand
# of hermaphrodite trees with known mothers (helper-plants.R), and the
# parentage columns that group candidates: non-genotyped candidates, and
# the unordered pair of parents of either role.

plant_fit <- local({
  fit <- NULL
  function() {
    if (is.null(fit)) {
      sim <- simulate_plants(n_trees = 20, n_mothers = 10, seeds_per_mother = 4, n_loci = 8,
                             ungenotyped = 2, seed = 3)
      cand <- suppressWarnings(build_candidates(sim$population, sim$offspring, sex = NULL,
                                                coords = c("x", "y"), offspring_coords = "mother"))
      dat <- suppressMessages(prepare_data(sim$genotypes, cand, population = sim$population,
                                           covariates = "distance"))
      fit <<- list(sim = sim, fit = run_parentage(dat, nitt = 1500, burnin = 300,
                                                 store_pedigrees = TRUE, seed = 1))
    }
    fit
  }
})

test_that("parentage() groups non-genotyped candidates and reports the unordered pair", {
  pf <- plant_fit()
  fit <- pf$fit
  p <- parentage(fit, screen = FALSE)
  cp <- candidate_probs(fit)
  sires <- cp[cp$role == "sire", ]
  untyped <- sires[sires$candidate %in% pf$sim$ungenotyped, ]
  expect_equal(p$p_sire_ungenotyped,
               as.numeric(tapply(untyped$prob, factor(untyped$offspring, p$offspring), sum)))
  best <- vapply(split(untyped, factor(untyped$offspring, p$offspring)),
                 function(d) d$candidate[which.max(d$prob)], "")
  expect_equal(p$sire_ungenotyped, unname(best))
  expect_false("p_dam_ungenotyped" %in% names(p))     # every mother is typed
  # the unordered pair adds the two orders of the same two trees
  cl <- Deredov:::candidate_labels(fit$data)
  for (i in seq_len(nrow(p))) {
    P <- fit$pairs[[i]]
    key <- outer(cl$dam[[i]], cl$sire[[i]], function(a, b)
      ifelse(is.na(a) | is.na(b), NA, paste(pmin(a, b), pmax(a, b), sep = " + ")))
    expect_equal(p$p_parents[i], sum(P[which(key == p$parents[i])]))
    expect_gte(p$p_parents[i] + 1e-12, max(P[!is.na(key)]))
  }
  # print() and summary() count the same pairs
  s <- summary(fit)
  a <- s$assignments
  expect_equal(a$parents_unordered, vapply(a$threshold, function(t) sum(p$p_parents >= t), 0L))
  out <- capture.output(print(fit))
  expect_match(out, sprintf("sampled parents with probability >= 0.95: %d of 40", a$pair[3]),
               all = FALSE)
})

test_that("mating_summary() gives selfing, immigration and the kernel with intervals", {
  pf <- plant_fit()
  fit <- pf$fit
  p <- parentage(fit, screen = FALSE)
  ms <- mating_summary(fit)
  expect_s3_class(ms, "deredov_mating")
  expect_equal(ms$quantity, c("selfing", "unsampled_sire", "unsampled_dam", "kernel_scale",
                              "mean_distance"))
  expect_true(all(ms$lower <= ms$estimate & ms$estimate <= ms$upper))
  # oracle: the posterior probability of each seed being selfed, summed
  cl <- Deredov:::candidate_labels(fit$data)
  selfed <- vapply(seq_len(nrow(p)), function(i)
    sum(fit$pairs[[i]][outer(cl$dam[[i]], cl$sire[[i]], `==`) %in% TRUE]), 0)
  expect_equal(ms$estimate[1], mean(selfed), tolerance = 0.02)
  expect_equal(ms$estimate[2], mean(p$p_sire_unsampled), tolerance = 0.02)
  truth <- pf$sim$truth
  expect_true(ms$lower[1] <= mean(truth$kind == "self") && mean(truth$kind == "self") <= ms$upper[1])
  expect_true(ms$lower[2] <= mean(truth$kind == "immigrant") &&
                mean(truth$kind == "immigrant") <= ms$upper[2])
  # the kernel scale is -1/beta of the sampled coefficient
  b <- as.matrix(fit$samples)[, "beta[sire:distance]"]
  expect_equal(ms$estimate[4], stats::median(-1 / b))
  expect_equal(ms$role[4:5], c("sire", "sire"))
  # stored pedigrees and independent draws from the pair probabilities agree
  no_peds <- fit
  no_peds$pedigrees <- NULL
  ms2 <- mating_summary(no_peds)
  expect_match(attr(ms, "method"), "stored")
  expect_match(attr(ms2, "method"), "independently")
  expect_equal(ms2$estimate, ms$estimate, tolerance = 0.05)
  expect_match(capture.output(print(ms)), "selfing rate", all = FALSE)
  expect_match(capture.output(print(summary(fit))), "dispersal kernel scale \\(sire\\)", all = FALSE)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(ms), ms)
  expect_error(mating_summary(fit, distance = 3), "'distance' must be a column name")
})
