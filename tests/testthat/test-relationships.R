test_that("pair relationship likelihoods match brute-force enumeration", {
  cases <- list(
    list(marker = "codominant", n_alleles = 3, E1 = c(0.05, 0.02), E2 = c(0.03, 0.1)),
    list(marker = "codominant", n_alleles = 2, E1 = 0.01, E2 = 0.2),
    list(marker = "dominant", n_alleles = 2, E1 = c(0.1, 0.02), E2 = c(0.05, 0.15)))
  for (cs in cases) {
    sim <- simulate_parentage(n_offspring = 4, n_dams = 3, n_sires = 3, n_loci = 3,
                              n_alleles = cs$n_alleles, marker = cs$marker, E1 = cs$E1,
                              E2 = cs$E2, missing = 0.15, repeat_rate = 0.5, seed = 3)
    g <- if (cs$marker == "dominant") read_genotypes(sim$genotypes, marker = "dominant") else sim$genotypes
    nd <- Deredov:::collapsed_native_data(prepare_data(g, sim$candidates))
    a <- c(0L, 1L, 6L, 8L, 2L)
    b <- c(6L, 7L, 8L, 9L, 2L)
    got <- Deredov:::native_pair_relationships(nd, cs$E1, cs$E2, FALSE, a, b)
    want <- t(mapply(function(i, j) vapply(relationship_ibd, function(k)
      relationship_oracle(nd, cs$E1, cs$E2, i, j, k), 0), a, b))
    expect_equal(got, want, tolerance = 1e-10, info = cs$marker)
  }
})

test_that("per-locus rates apply locus by locus and bad input is an error", {
  sim <- simulate_parentage(n_offspring = 3, n_dams = 2, n_sires = 2, n_loci = 2,
                            n_alleles = 3, seed = 4)
  nd <- Deredov:::collapsed_native_data(prepare_data(sim$genotypes, sim$candidates))
  E1 <- c(0.01, 0.2)
  E2 <- c(0.05, 0.02)
  got <- Deredov:::native_pair_relationships(nd, E1, E2, TRUE, 0L, 4L)
  one <- function(l) {
    keep <- nd
    keep$nloci <- 1L
    keep$nall <- nd$nall[l]
    keep$A <- nd$A[sum(nd$nall[seq_len(l - 1)]) + seq_len(nd$nall[l])]
    G <- matrix(nd$Gobs, nd$nsamp, 4, byrow = TRUE)
    keep$Gobs <- as.integer(t(G[, 2 * l - 1:0]))
    Deredov:::native_pair_relationships(keep, E1[l], E2[l], FALSE, 0L, 4L)
  }
  expect_equal(got, one(1) + one(2), tolerance = 1e-12)
  expect_error(Deredov:::native_pair_relationships(nd, E1, E2, FALSE, 0L, 999L), "out of range")
  expect_error(Deredov:::native_pair_relationships(nd, 0.01, 2, FALSE, 0L, 1L), "\\[0, 1\\]")
  expect_error(Deredov:::native_pair_relationships(nd, 0.01, 0.01, FALSE, 0L, 1:2), "same length")
})
