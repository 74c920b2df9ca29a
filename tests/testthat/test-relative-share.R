test_that("the kin evidence of a candidate is the mean of its pairs' likelihood ratios", {
  sim <- simulate_parentage(n_offspring = 4, n_dams = 3, n_sires = 3, n_loci = 3, n_alleles = 3,
                            E1 = 0.05, E2 = 0.03, missing = 0.15, seed = 3)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  nd <- Deredov:::collapsed_native_data(dat)
  cand <- Deredov:::candidate_individuals(dat)
  focal <- cand[c(1, 4)]
  got <- Deredov:::kin_log_means(nd, 0.05, 0.03, focal, cand)
  want <- vapply(focal, function(c) {
    lr <- vapply(setdiff(cand, c), function(d) {
      ll <- vapply(relationship_ibd, function(k) relationship_oracle(nd, 0.05, 0.03, c - 1L, d - 1L, k), 0)
      sum(c(0.25, 0.25, 0.5) * exp(ll[1:3] - ll[5]))
    }, 0)
    log(mean(lr))
  }, 0)
  expect_equal(got, want, tolerance = 1e-10)
  # large marker sets are read at evenly spread loci: the same as a table of
  # those loci alone
  two <- prepare_data(sim$genotypes[, c(1, 2:3, 6:7)], sim$candidates)
  expect_equal(Deredov:::dr_pair_relationships(Deredov:::loci_subset(nd, 2), 0.05, 0.03, FALSE,
                                               0:3, 4:7),
               Deredov:::dr_pair_relationships(Deredov:::collapsed_native_data(two), 0.05, 0.03,
                                               FALSE, 0:3, 4:7), tolerance = 1e-12)
  # the share's posterior mean under a uniform prior, by numerical integration
  post_mean <- function(log_a) {
    lik <- Vectorize(function(r) prod((1 - r) + r * exp(log_a)))
    integrate(function(r) r * lik(r), 0, 1)$value / integrate(lik, 0, 1)$value
  }
  for (log_a in list(c(0, 0, 0), c(2, -1, 0.5), c(-3, -2, -4, -1), c(4, 3, 5)))
    expect_equal(Deredov:::share_posterior_mean(log_a), post_mean(log_a), tolerance = 1e-5)
})

test_that("the share is low without kin among the candidates and high with them", {
  unrelated <- simulate_parentage(n_offspring = 60, n_dams = 40, n_sires = 40, n_loci = 12,
                                  n_alleles = 10, seed = 5)
  dat <- prepare_data(unrelated$genotypes, unrelated$candidates)
  expect_lt(Deredov:::relative_share(dat, 0.01, 0.01), 0.15)
  kin <- simulate_generations(n_years = 5, cohort_size = 40, n_founders = 15, n_loci = 12,
                              n_alleles = 10, error_rate = 0.01, seed = 5)
  dat <- prepare_data(kin$genotypes, build_candidates(kin$population, kin$offspring))
  expect_gt(Deredov:::relative_share(dat, 0.01, 0.01), 0.7)
  # run_parentage(relatives = ): estimated by default, fixed, or left out
  few <- prepare_data(unrelated$genotypes[, 1:9], unrelated$candidates)
  used <- function(...)
    suppressWarnings(run_parentage(few, nitt = 30, burnin = 10, seed = 1, ...))$data$relatives
  expect_equal(used(), Deredov:::relative_share(few, 0.01, 0.01))
  expect_identical(used(relatives = 0.3), 0.3)
  expect_identical(used(relatives = FALSE), 0)
  for (bad in list(NA, 2, "yes", c(0.1, 0.2)))
    expect_error(run_parentage(few, relatives = bad), "'relatives' must be TRUE, FALSE or a probability")
})
