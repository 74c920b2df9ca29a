test_that("simulate_generations builds a consistent pedigree with kin among the candidates", {
  sim <- simulate_generations(n_years = 5, cohort_size = 40, n_founders = 15, n_loci = 30,
                              p_unsampled = 0.3, seed = 2)
  fp <- sim$full_pedigree
  kids <- fp[!is.na(fp$dam), ]
  dam <- fp[match(kids$dam, fp$id), ]
  sire <- fp[match(kids$sire, fp$id), ]
  expect_true(all(dam$sex == "F" & sire$sex == "M"))
  age_d <- kids$birth - dam$birth
  age_s <- kids$birth - sire$birth
  expect_true(all(age_d >= 2 & age_d <= 5 & age_s >= 2 & age_s <= 5))
  # offspring: the two youngest cohorts, all genotyped; adults partly
  expect_setequal(sim$offspring, fp$id[fp$birth >= max(fp$birth) - 1])
  expect_true(all(fp$genotyped[fp$id %in% sim$offspring]))
  adults <- fp[!fp$id %in% sim$offspring, ]
  expect_gt(mean(!adults$genotyped), 0.15)
  expect_lt(mean(!adults$genotyped), 0.45)
  expect_setequal(sim$genotypes$id, fp$id[fp$genotyped])
  expect_equal(sim$pedigree$dam_sampled, fp$genotyped[match(sim$pedigree$dam, fp$id)])
  # dams breed in several years
  years <- tapply(kids$birth, kids$dam, function(b) length(unique(b)))
  expect_true(any(years > 1))
  # true genotypes follow Mendel: no error, no missing, no opposing homozygote
  clean <- simulate_generations(n_years = 3, cohort_size = 20, n_founders = 10, n_loci = 20,
                                error_rate = 0, missing = 0, p_unsampled = 0, seed = 3)
  g <- clean$genotypes
  p <- clean$pedigree
  for (role in c("dam", "sire")) {
    o <- as.matrix(g[match(p$offspring, g$id), -1])
    q <- as.matrix(g[match(p[[role]], g$id), -1])
    shared <- (o[, c(TRUE, FALSE)] == q[, c(TRUE, FALSE)]) | (o[, c(TRUE, FALSE)] == q[, c(FALSE, TRUE)]) |
      (o[, c(FALSE, TRUE)] == q[, c(TRUE, FALSE)]) | (o[, c(FALSE, TRUE)] == q[, c(FALSE, TRUE)])
    expect_true(all(shared))
  }
})

test_that("heterozygote drop-out and null alleles show in the observed genotypes", {
  sim <- simulate_generations(n_years = 3, cohort_size = 60, n_founders = 20, n_loci = 4,
                              n_alleles = c(2, 2, 6, 6), error_rate = 0, missing = 0,
                              n_dropout_loci = 1, dropout_rate = 1, n_null_loci = 3,
                              null_freq = 0.3, seed = 5)
  g <- sim$genotypes
  het <- function(l) mean(g[[sprintf("L%03d.1", l)]] != g[[sprintf("L%03d.2", l)]], na.rm = TRUE)
  expect_equal(het(1), 0)         # every heterozygote read as a homozygote
  expect_true(anyNA(g$L003.1))    # null homozygotes are missing
  expect_false(anyNA(g$L004.1))   # a locus without a null allele is complete
  expect_error(simulate_generations(n_years = 1), "at least 2")
  expect_error(simulate_generations(n_loci = 3, n_null_loci = 4), "cannot exceed")
})
