test_that("genotype rows and frequency rows are unpacked in their flat layouts", {
  r <- dr_test_read_GA(c(0L, 1L, 1L, 1L, 2L, 0L, 0L, 0L), 2L, 2L, 1L, G = integer(8),
          c(0.1, 0.9, 0.2, 0.3, 0.5), c(2L, 3L), 3L, A = double(6))
  expect_equal(matrix(r$G, 2, byrow = TRUE), rbind(c(0, 1, 1, 1), c(2, 0, 0, 0)))
  expect_equal(r$A, c(0.1, 0.9, 0, 0.2, 0.3, 0.5))
  dom <- dr_test_read_GA(c(0L, 2L, 1L, -999L), 2L, 2L, 2L, G = integer(4),
            c(0.5, 0.5, 0.5, 0.5), c(2L, 2L), 2L, A = double(4))
  expect_equal(dom$G, c(0L, 2L, 1L, -999L))
})

test_that("candidate lists give vectors in list order and maps to the last position", {
  r <- dr_test_read_st(3L, c(2L, 1L, 2L), c(7L, 9L, 7L, 5L, 5L),
          vec = integer(5), map = integer(5))
  expect_equal(r$vec, c(7L, 9L, 7L, 5L, 5L))
  expect_equal(r$map, c(0L, 1L, 0L, 1L, 1L))
})

test_that("covariate blocks read consecutive stretches with their own row counts", {
  nd <- c(2L, 3L); ns <- c(1L, 2L)
  npar <- c(2L, 0L, 0L, 1L, 1L, 0L)
  dus <- as.double(1:10)                      # (2 + 3) rows x 2
  ss <- c(101, 102, 103)                      # (1 + 2) rows x 1
  dsus <- as.double(201:208)                  # (2*1 + 3*2) rows x 1
  r <- dr_test_read_X_beta(2L, nd, ns, npar, dus, 0, dsus, 0, ss, 0,
          out = double(21))$out
  expect_equal(r, c(1:4, 101, 201:202, 5:10, 102:103, 203:208))
})

test_that("a zero candidate count raises the matrix dimension error", {
  expect_error(dr_test_read_st(1L, 0L, integer(0), vec = integer(1), map = integer(1)),
               "MATLIB DIMENSION ERROR in .*: Improper row \\(0\\) or column \\(1\\) dimension!")
})
