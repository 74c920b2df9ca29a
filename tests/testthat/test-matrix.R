m32 <- matrix(1:6, 3, 2)

test_that("a 1 x 1 operand broadcasts from either side of every in-place operator", {
  s <- matrix(2, 1, 1)
  cases <- list(
    list("+=", s, m32, 2 + m32), list("-=", s, m32, 2 - m32),
    list("*=", s, m32, 2 * m32), list("/=", s, m32, 2 / m32),
    list("+=", m32, s, m32 + 2), list("-=", m32, s, m32 - 2),
    list("*=", m32, s, m32 * 2), list("/=", m32, s, m32 / 2))
  for (cs in cases) same_matrix(matlib(cs[[1]], cs[[2]], cs[[3]]), cs[[4]])
})

test_that("free operators broadcast scalars and keep shapes", {
  s <- matrix(10, 1, 1)
  same_matrix(matlib("+", s, m32), m32 + 10)
  same_matrix(matlib("+", m32, s), m32 + 10)
  same_matrix(matlib("+", m32, m32), 2 * m32)
  same_matrix(matlib("-", m32, s), m32 - 10)
  same_matrix(matlib("scalar_plus", m32, s), m32 + 10)
  same_matrix(matlib("minus_scalar", m32, s), m32 - 10)
  same_matrix(matlib("div_scalar", m32, s), m32 / 10)
  same_matrix(matlib("neg", m32), -m32)
  same_matrix(matlib("ones_int_minus_1", matrix(0, 3, 1)), matrix(0, 3, 1))
})

test_that("`*` is the matrix product and `/` is elementwise", {
  b24 <- matrix(c(1, -2, 0.5, 3, 7, 1, -1, 2), 2, 4)
  same_matrix(matlib("*=", m32, b24), m32 %*% b24)
  same_matrix(matlib("*", m32, b24), m32 %*% b24)
  same_matrix(matlib("*", t(m32), m32), t(m32) %*% m32)
  same_matrix(matlib("/=", m32, m32 + 1), m32 / (m32 + 1))
})

test_that("non-conformable operands raise the library's errors with their texts", {
  err <- function(op, a, b, msg)
    expect_error(matlib(op, a, b),
                 paste0("^MATLIB CONFORMATION ERROR in .*: ", msg, "!$"))
  err("*=", m32, m32, "Matrices are not multiplication conformable")
  err("+=", m32, t(m32), "Matrices are not addition conformable")
  err("-=", m32, t(m32), "Matrices are not subtraction conformable")
  err("/=", m32, t(m32), "Matrices are not division conformable")
})

test_that("ones() refuses a zero or negative dimension with the exact text", {
  expect_error(matlib("ones_int", matrix(0, 0, 1)),
               "^MATLIB DIMENSION ERROR in .*, .*, [0-9]+: Improper row \\(0\\) or column \\(1\\) dimension!$")
  expect_error(matlib("ones", matrix(0, 2, 0)), "Improper row \\(2\\) or column \\(0\\) dimension!")
  same_matrix(matlib("ones", matrix(0, 2, 3)), matrix(1, 2, 3))
})

test_that("transpose and absolute values", {
  x <- matrix(c(1, 4, 2, 8, -3, 5), 3, 2)
  same_matrix(matlib("t", x), t(x))
  same_matrix(matlib("fabs", x), abs(x))
})

test_that("raw arrays are read row by row", {
  r <- matlib("assign", matrix(0, 1, 1), matrix(1:6, 2, 3, byrow = TRUE))
  expect_equal(r[1, 3], 3)
  expect_equal(r[2, 1], 4)
})

test_that("capacity is a power of two, grows by doubling and halves once per assignment", {
  cap <- function(n0, sizes)
    dr_test_matrix_capacity(as.integer(n0), as.integer(sizes), length(sizes),
       capacities = integer(length(sizes) + 1L))$capacities
  expect_equal(cap(64, c(1, 1, 1)), c(64, 32, 16, 8))
  expect_equal(cap(3, c(5, 17, 16)), c(4, 8, 32, 32))
  expect_equal(cap(1, c(0, 3)), c(1, 0, 4))
  expect_equal(attr(matlib("*=", matrix(1, 3, 2), matrix(1, 2, 4)), "capacity"), 16)
})
