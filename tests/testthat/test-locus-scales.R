test_that("a locus' scale multiplies its error rates, capped at one half", {
  sim <- simulate_parentage(n_offspring = 4, n_dams = 3, n_sires = 3, n_loci = 3, n_alleles = 3,
                            E1 = 0.05, E2 = 0.03, missing = 0.1, seed = 3)
  nd <- Deredov:::collapsed_native_data(prepare_data(sim$genotypes, sim$candidates))
  nd$relatives <- 0
  E1 <- 0.04; E2 <- 0.02
  scale <- c(1, 3, 40)
  # per-locus rates of the same values, the third capped
  per_locus <- function(E) pmin(E * scale, 0.5)
  scaled <- modifyList(nd, list(locus_scale = scale))
  expect_equal(Deredov:::dr_collapsed_pairs(scaled, E1, E2, FALSE),
               Deredov:::dr_collapsed_pairs(nd, per_locus(E1), per_locus(E2), TRUE),
               tolerance = 1e-12)
  expect_equal(Deredov:::dr_pair_relationships(scaled, E1, E2, FALSE, 0:3, 4:7),
               Deredov:::dr_pair_relationships(nd, per_locus(E1), per_locus(E2), TRUE, 0:3, 4:7),
               tolerance = 1e-12)
  for (bad in list(c(1, -1, 1), c(1, NA, 1)))
    expect_error(Deredov:::dr_collapsed_pairs(modifyList(nd, list(locus_scale = bad)), E1, E2,
                                              FALSE), "locus_scale\\[2\\]")
})

test_that("loci with heterozygote drop-out get scales; clean loci keep theirs", {
  sim <- simulate_generations(n_years = 5, cohort_size = 60, n_founders = 20, n_loci = 60,
                              error_rate = 0.01, n_dropout_loci = 3, dropout_rate = 0.6, seed = 8)
  dat <- prepare_data(sim$genotypes, build_candidates(sim$population, sim$offspring))
  sc <- Deredov:::locus_error_scales(dat, 0.01, 0.01)
  expect_identical(which(sc != 1), 1:3)
  expect_true(all(sc[1:3] > 3))
  clean <- simulate_generations(n_years = 5, cohort_size = 60, n_founders = 20, n_loci = 60,
                                error_rate = 0.01, seed = 8)
  dat0 <- prepare_data(clean$genotypes, build_candidates(clean$population, clean$offspring))
  expect_null(Deredov:::locus_error_scales(dat0, 0.01, 0.01))
  # run_parentage(locus_scales = ): estimated by default, given, or left out
  used <- function(...) suppressWarnings(run_parentage(dat, nitt = 30, burnin = 10, seed = 1,
                                                       ...))$data$locus_scale
  expect_equal(used(), sc)
  expect_null(used(locus_scales = FALSE))
  expect_identical(used(locus_scales = rep(2, 60)), rep(2, 60))
  for (bad in list(NA, rep(1, 3), c(-1, rep(1, 59))))
    expect_error(run_parentage(dat, locus_scales = bad), "'locus_scales' must be")
})
