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
    got <- Deredov:::dr_pair_relationships(nd, cs$E1, cs$E2, FALSE, a, b)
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
  got <- Deredov:::dr_pair_relationships(nd, E1, E2, TRUE, 0L, 4L)
  one <- function(l) {
    keep <- nd
    keep$nloci <- 1L
    keep$nall <- nd$nall[l]
    keep$A <- nd$A[sum(nd$nall[seq_len(l - 1)]) + seq_len(nd$nall[l])]
    G <- matrix(nd$Gobs, nd$nsamp, 4, byrow = TRUE)
    keep$Gobs <- as.integer(t(G[, 2 * l - 1:0]))
    Deredov:::dr_pair_relationships(keep, E1[l], E2[l], FALSE, 0L, 4L)
  }
  expect_equal(got, one(1) + one(2), tolerance = 1e-12)
  expect_error(Deredov:::dr_pair_relationships(nd, E1, E2, FALSE, 0L, 999L), "out of range")
  expect_error(Deredov:::dr_pair_relationships(nd, 0.01, 2, FALSE, 0L, 1L), "\\[0, 1\\]")
  expect_error(Deredov:::dr_pair_relationships(nd, 0.01, 0.01, FALSE, 0L, 1:2), "same length")
})

test_that("the likeliest relationship of simulated kin is the true one", {
  sim <- simulate_generations(n_years = 4, cohort_size = 40, n_founders = 12, n_loci = 400,
                              error_rate = 0.005, p_unsampled = 0, seed = 7)
  g <- sim$genotypes
  poly <- vapply(seq(2, ncol(g), 2), function(j) length(unique(stats::na.omit(c(g[[j]], g[[j + 1]])))) > 1,
                 TRUE)
  g <- g[, c(1, rbind(2 * which(poly), 2 * which(poly) + 1))]
  dat <- prepare_data(g, build_candidates(sim$population, sim$offspring))
  fp <- sim$full_pedigree
  kids <- fp[!is.na(fp$dam), ]
  pick <- function(x) x[seq_len(min(6, nrow(x))), ]
  same <- merge(kids, kids, by = c("dam", "sire"))
  fs <- pick(same[same$id.x < same$id.y, c("id.x", "id.y")])
  half <- merge(kids, kids, by = "dam")
  hs <- pick(half[half$sire.x != half$sire.y & half$id.x < half$id.y, c("id.x", "id.y")])
  founders <- fp$id[is.na(fp$dam)]
  pairs <- rbind(data.frame(a = kids$id[1:6], b = kids$dam[1:6], want = "parent-offspring"),
                 data.frame(a = fs$id.x, b = fs$id.y, want = "full sib"),
                 data.frame(a = hs$id.x, b = hs$id.y, want = "second degree"),
                 data.frame(a = founders[1:6], b = founders[7:12], want = "unrelated"))
  ll <- Deredov:::pair_relationship_loglik(dat, 0.0025, 0.0025, dat$A,
                                           match(pairs$a, dat$ind_ids), match(pairs$b, dat$ind_ids))
  got <- colnames(ll)[max.col(ll, ties.method = "first")]
  # close kin exactly; unrelated founders, with frequencies estimated from
  # their descendants, may look as distant kin
  close <- pairs$want != "unrelated"
  expect_identical(got[close], pairs$want[close])
  expect_true(all(got[!close] %in% c("third degree", "unrelated")))
})
