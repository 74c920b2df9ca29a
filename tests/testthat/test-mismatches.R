test_that("hand cases: shared alleles, missing genotypes and unsampled candidates", {
  # individuals: 0 offspring (1,2 | 1,1 | 4,4), 1 (3,4 | 2,2 | 5,6), 2 (2,5 | -999,0 | 4,7),
  # 3 (3,3 | 3,3 | 3,3)
  G <- rbind(c(1, 2, 1, 1, 4, 4), c(3, 4, 2, 2, 5, 6), c(2, 5, -999, 0, 4, 7),
             c(3, 3, 3, 3, 3, 3))
  r <- call_mismatches(G, 0L, dams = list(c(1L, 2L, 3L, 9L)), sires = list(c(3L, 1L)))
  expect_equal(r$mmD, c(3L, 0L, 3L, 0L))
  expect_equal(r$mmS, c(3L, 3L))
  # a missing offspring locus adds nothing for any candidate
  G[1, 1] <- -999
  expect_equal(call_mismatches(G, 0L, list(1L), list(3L))$mmD, 2L)
})

test_that("counts agree with an independent count on random data", {
  set.seed(11)
  for (rep in 1:20) {
    nind <- sample(5:12, 1); nloci <- sample(1:4, 1)
    G <- matrix(sample(0:3, nind * 2 * nloci, replace = TRUE), nind)
    miss <- matrix(runif(nind * nloci) < 0.2, nind)
    for (l in seq_len(nloci)) G[miss[, l], 2 * l - 1] <- -999L
    noff <- sample(1:4, 1); offid <- sample(0:(nind - 1), noff, replace = TRUE)
    # candidates include unsampled ids (>= nind) and duplicates
    pick <- function() sample(c(0:(nind - 1), nind, nind + 3), sample(1:5, 1), replace = TRUE)
    dams <- replicate(noff, pick(), simplify = FALSE)
    sires <- replicate(noff, pick(), simplify = FALSE)
    r <- call_mismatches(G, offid, dams, sires)
    expect_equal(r$mmD, unlist(mismatch_oracle(G, offid, dams, nind)))
    expect_equal(r$mmS, unlist(mismatch_oracle(G, offid, sires, nind)))
  }
})

test_that("errors become R errors with their full text and R carries on", {
  G <- rbind(c(1, 2), c(1, 3))
  expect_error(call_mismatches(G, 0L, dams = list(integer(0)), sires = list(1L)),
               "^MATLIB DIMENSION ERROR in .*, .*, [0-9]+: Improper row \\(0\\) or column \\(1\\) dimension!$")
  # an impossible allocation is refused with the array's name (through .C,
  # where no length check comes first)
  expect_error(dr_dotC("mismatches", .Machine$integer.max, 0L, integer(0), integer(0),
                  .Machine$integer.max, integer(0), integer(0), integer(0), integer(0),
                  integer(0), integer(0)),
               "^NO MEMORY for G$")
  # identifiers that would index outside the genotype table are refused
  expect_error(call_mismatches(G, 5L, list(1L), list(1L)), "invalid offid: value 5 at position 1")
  expect_error(call_mismatches(G, 0L, list(-1L), list(1L)), "invalid damid: value -1")
  # later calls still work and give correct results
  expect_equal(call_mismatches(G, 0L, list(1L), list(1L))$mmD, 0L)
})
