# The inline Bernoulli and categorical draws against R's: same results and
# the same uniforms consumed, draw for draw.

bern <- function(method, p, seed) {
  set.seed(seed)
  dr_test_bernoulli(as.integer(method), as.double(p), length(p), out = integer(length(p)),
     next_u = double(length(p)) )[c("out", "next_u")]
}
categ <- function(method, w, ndraws, seed) {
  set.seed(seed)
  dr_test_categorical(as.integer(method), as.double(w), length(w), as.integer(ndraws),
     out = integer(ndraws), next_u = double(ndraws) )[c("out", "next_u")]
}

test_that("the inline Bernoulli draw is R's rbinom(1, p) draw for draw", {
  set.seed(3)
  p <- c(0, 1, 0.5, 0.25, 0.75, 1e-300, 1 - 1e-16, 1e-17, 0.5 + 1e-16, 0.5 - 1e-16,
         runif(4000), runif(2000)^8, 1 - runif(2000)^8, -0.1, 1.2, NaN, Inf)
  for (kind in c("Mersenne-Twister", "L'Ecuyer-CMRG")) {
    old <- RNGkind(kind)
    ref <- suppressWarnings(bern(0, p, 11))
    got <- bern(1, p, 11)
    RNGkind(old[1])
    expect_identical(got, ref)
  }
})

test_that("the inline categorical draw is rbinom per category draw for draw", {
  set.seed(4)
  cases <- list(c(0, 0, 5), c(2, 2), c(1, 0, 0), c(0.3, 0, 1e-200, 0.7), runif(50),
                c(rexp(300)^6, 0, 0), c(1e300, 1e300, 1), c(0, 0), c(1, -1), c(1, NaN))
  for (w in cases) expect_identical(categ(1, w, 400, 5), categ(0, w, 400, 5))
})
