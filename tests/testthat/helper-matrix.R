# Runs one matrix-library operation through the test shim and returns the
# result as an R matrix with its capacity attached.
matlib_ops <- c("+=" = 1, "-=" = 2, "*=" = 3, "/=" = 4, "+" = 5, "-" = 6, "*" = 7, t = 8,
                ones = 14, ones_int = 15, fabs = 18, neg = 19, scalar_plus = 20,
                minus_scalar = 21, div_scalar = 22, assign = 23, ones_int_minus_1 = 24)

matlib <- function(op, a, b = matrix(0, 1, 1)) {
  a <- as.matrix(a); b <- as.matrix(b)
  out <- dr_test_matrix(as.integer(matlib_ops[[op]]), as.integer(dim(a)),
            as.double(t(a)), as.integer(dim(b)), as.double(t(b)),
            shape = integer(3), out = double(max(64L, 4L * (length(a) + length(b)))))
  r <- matrix(out$out[seq_len(out$shape[1] * out$shape[2])], out$shape[1], out$shape[2],
              byrow = TRUE)
  attr(r, "capacity") <- out$shape[3]
  r
}

same_matrix <- function(x, y) {
  expect_equal(dim(x), dim(y))
  expect_equal(as.vector(x), as.vector(y))
}
