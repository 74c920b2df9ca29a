# The random variates against R's own generators: same seed, same draws, and
# the stream left at the same position.

rmultinom_c <- function(prob, ndraws, matrix_form = FALSE) {
  draw <- if (matrix_form) dr_test_rmultinomM else dr_test_rmultinom
  draw(as.double(prob), as.integer(length(prob)), as.integer(ndraws), out = integer(ndraws))$out
}

test_that("categorical draws follow R's binomials draw for draw, in both forms", {
  cases <- list(c(3, 1, 0, 2, 4), c(0, 0, 5), c(2, 2), c(1e-3, 5e6, 1e-300, 7),
                c(0.1, 0.2, 0.3, 0))
  for (prob in cases) {
    ref <- with_stream(42, function() vapply(1:300, function(k) rmultinom_ref(prob), 0L))
    expect_identical(with_stream(42, function() rmultinom_c(prob, 300)), ref)
    expect_identical(with_stream(42, function() rmultinom_c(prob, 300, TRUE)), ref)
  }
  # zero weights are never drawn; a sole positive weight always is
  expect_true(all(rmultinom_c(c(0, 0, 5), 50) == 2L))
})

test_that("nothing to draw returns -1 and leaves the stream alone", {
  fresh <- with_stream(7, function() NULL)$next_u
  for (prob in list(c(0, 0, 0), c(1, -1, 2), c(1, NaN), c(1, Inf), c(1, NA), numeric(0),
                    c(.Machine$double.xmax, .Machine$double.xmax))) {
    r <- with_stream(7, function() rmultinom_c(prob, 3))
    expect_identical(r$value, rep(-1L, 3), info = deparse(prob))
    expect_identical(r$next_u, fresh)
  }
})

test_that("Dirichlet draws use K gammas in order", {
  count <- c(0.5, 1, 3, 0.2)
  ref <- with_stream(3, function() rdirichlet_ref(count))
  got <- with_stream(3, function() {
    dr_test_rdirichlet(as.double(count), 4L, freq = double(4))$freq
  })
  expect_equal(got$value, ref$value, tolerance = 1e-15)
  expect_identical(got$next_u, ref$next_u)
  expect_equal(sum(got$value), 1)
})

test_that("multivariate normal draws use K normals, even with a zero factor", {
  rmv <- function(mean, chol) {
    dr_test_rmvnorm(as.double(mean), as.double(t(chol)), as.integer(length(mean)),
       out = double(length(mean)))$out
  }
  L <- matrix(c(1, 0, 0, 0.5, 2, 0, -1, 0.3, 0.7), 3, byrow = TRUE)
  mean <- c(1, -2, 0.5)
  ref <- with_stream(11, function() rmvnorm_ref(mean, L))
  got <- with_stream(11, function() rmv(mean, L))
  expect_equal(got$value, ref$value, tolerance = 1e-14)
  expect_identical(got$next_u, ref$next_u)
  zero <- with_stream(11, function() rmv(mean, matrix(0, 3, 3)))
  expect_identical(zero$value, mean)
  expect_identical(zero$next_u, ref$next_u)
})
