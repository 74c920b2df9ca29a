# Fixtures and references for the parentage model: a builder for pedigree
# problems in the library's flat layout, wrappers of the test entry points,
# and independent R versions of the random variates and of the sampler.

dbl_or0 <- function(x) if (length(x)) as.double(x) else 0
int_or0 <- function(x) if (length(x)) as.integer(x) else 0L

# A pedigree problem. Candidate lists are per offspring (lists of ids, the
# last one the unsampled slot); X holds flat covariate vectors named Dus, Ds,
# Sus, Ss, DSus, DSs (offspring after offspring, rows in storage order);
# mergeN is a list of 2 x noff matrices (row 1 n1, row 2 n2).
ped_problem <- function(offid, dams, sires, ntdam = lengths(dams), ntsire = lengths(sires),
                        npar = integer(6), X = list(), beta = numeric(0), DSuu = c(0L, 0L),
                        us = numeric(0), nusd = 0L, usdamcat = 0L, nuss = 0L, ussirecat = 0L,
                        mergeV = integer(0), mergeUS = integer(0), mergeN = list(),
                        dam = NULL, sire = NULL, nind = 100L, XG = NULL) {
  noff <- length(offid)
  if (is.null(dam)) dam <- vapply(dams, `[`, 0, 1)
  if (is.null(sire)) sire <- vapply(sires, `[`, 0, 1)
  damv <- sirev <- integer(nind + 50)
  damv[offid + 1] <- dam
  sirev[offid + 1] <- sire
  list(noff = noff, nind = nind, offid = offid, dam = damv, sire = sirev,
       ndam = lengths(dams), damid = unlist(dams), nsire = lengths(sires),
       sireid = unlist(sires), ntdam = ntdam, ntsire = ntsire, npar = npar, DSuu = DSuu,
       X = X, beta = beta, us = us, nusd = nusd, usdamcat = rep_len(usdamcat, noff),
       nuss = nuss, ussirecat = rep_len(ussirecat, noff), mergeV = mergeV, mergeUS = mergeUS,
       mergeN = unlist(lapply(mergeN, function(m) t(m))), XG = XG)
}

xflat <- function(p, name) dbl_or0(p$X[[name]])

llp_b <- function(p, ratio = rep(-7, 2 * p$noff)) {
  r <- dr_test_llp_b(as.integer(p$noff), as.integer(p$nind), as.integer(p$offid),
          as.integer(p$dam), as.integer(p$sire), as.integer(p$ndam), as.integer(p$damid),
          as.integer(p$nsire), as.integer(p$sireid), as.integer(p$ntdam), as.integer(p$ntsire),
          as.integer(p$npar), as.integer(p$DSuu), xflat(p, "Dus"), xflat(p, "Sus"),
          xflat(p, "DSus"), xflat(p, "Ds"), xflat(p, "Ss"), xflat(p, "DSs"),
          dbl_or0(p$beta), as.integer(length(p$beta)), dbl_or0(p$us), as.integer(length(p$us)),
          as.integer(p$nusd), int_or0(p$usdamcat), as.integer(p$nuss), int_or0(p$ussirecat),
          as.integer(length(p$mergeV)), int_or0(p$mergeV), int_or0(p$mergeUS),
          dbl_or0(p$mergeN), ratio = as.double(ratio), ll = double(1))
  list(ll = r$ll, ratio = matrix(r$ratio, ncol = 2))
}

# unsampled-parent log-likelihood with ratio (dams, then sires)
lln_p <- function(p, ratio) {
  dr_test_lln_p(as.integer(p$noff), as.integer(p$nind), as.integer(p$offid),
     as.integer(p$ntdam), as.integer(p$ntsire), as.integer(p$dam), as.integer(p$sire),
     as.integer(p$nusd), int_or0(p$usdamcat), as.integer(p$nuss), int_or0(p$ussirecat),
     dbl_or0(p$us), as.integer(length(p$us)), as.double(ratio), ll = double(1))$ll
}

# ncalls draws of every offspring's pair in one stream: list of dam and sire
# matrices (one row per call, one column per offspring).
sampp <- function(p, ncalls = 1L) {
  r <- dr_test_sampp(as.integer(p$noff), as.integer(p$offid), as.integer(p$dam),
          as.integer(p$sire), as.integer(p$ndam), as.integer(p$damid), as.integer(p$nsire),
          as.integer(p$sireid), as.integer(p$ntdam), as.integer(p$ntsire), as.integer(p$npar),
          as.integer(p$DSuu), xflat(p, "Dus"), xflat(p, "Sus"), xflat(p, "DSus"),
          xflat(p, "Ds"), xflat(p, "Ss"), xflat(p, "DSs"), dbl_or0(p$beta),
          as.integer(length(p$beta)), dbl_or0(p$us), as.integer(length(p$us)),
          as.integer(p$nusd), int_or0(p$usdamcat), as.integer(p$nuss), int_or0(p$ussirecat),
          as.integer(length(p$mergeV)), int_or0(p$mergeV), int_or0(p$mergeUS),
          dbl_or0(p$mergeN), as.double(p$XG), as.integer(ncalls),
          dam = integer(ncalls * p$noff), sire = integer(ncalls * p$noff))
  list(dam = matrix(r$dam, ncalls, byrow = TRUE), sire = matrix(r$sire, ncalls, byrow = TRUE))
}

# Chi-square p-value of observed pair indices (0-based) against weights w.
pair_fit <- function(idx, w) {
  pos <- w > 0
  obs <- tabulate(idx + 1, nbins = length(w))
  if (any(obs[!pos] > 0)) return(0)
  e <- sum(obs) * w[pos] / sum(w)
  if (sum(pos) == 1) return(1)
  pchisq(sum((obs[pos] - e)^2 / e), df = sum(pos) - 1, lower.tail = FALSE)
}

# Runs f after set.seed(seed) and returns its value and the next uniform.
with_stream <- function(seed, f) {
  set.seed(seed)
  v <- f()
  list(value = v, next_u = runif(1))
}

# ---- random variates in R, in the library's draw order ----------------------

rmultinom_ref <- function(prob) {
  n <- length(prob)
  if (n == 0 || any(!is.finite(prob)) || any(prob < 0)) return(-1L)
  p_tot <- 0
  for (x in prob) p_tot <- p_tot + x
  if (!(p_tot > 0)) return(-1L)
  for (k in seq_len(n)) {
    pp <- min(prob[k] / p_tot, 1)
    if (rbinom(1, 1, pp) == 1) return(k - 1L)
    p_tot <- p_tot - prob[k]
  }
  max(which(prob > 0)) - 1L
}

rdirichlet_ref <- function(count) {
  g <- vapply(count, function(a) rgamma(1, shape = a, scale = 1), 0)
  g / sum(g)
}

rmvnorm_ref <- function(mean, chol) {
  x <- matrix(rnorm(length(mean)), nrow = 1)
  mean + as.vector(x %*% chol)
}

# ---- the pedigree sampler for one offspring, written from the model --------
#
# g: genetic likelihoods (ndam x nsire, dam-major as in the library), nt*:
# design rows; covariates as matrices: Dus (ntd x k), Ds (ntd x k), Sus, Ss
# (nts x k), DSus, DSs (ntd*nts x k, dam-major); b* the coefficient blocks;
# Ud, Us the unsampled counts (NULL: no category). Returns the drawn pair
# index (0-based).
sampp_ref_one <- function(g, ntd, nts, Dus = NULL, Ds = NULL, Sus = NULL, Ss = NULL,
                          DSus = NULL, DSs = NULL, bDus = NULL, bDs = NULL, bSus = NULL,
                          bSs = NULL, bDSus = NULL, bDSs = NULL, DSuu = c(0, 0),
                          Ud = NULL, Us = NULL) {
  # Sums and products in the library's order, so that weights agree to the
  # last bit: whether the categorical draw spends a uniform on its last
  # category (probability exactly 1 or just below) depends on that rounding.
  # (R's mean and var accumulate in extended precision, %*% goes to BLAS.)
  psum <- function(x) { s <- 0; for (v in x) s <- s + v; s }
  prod_ref <- function(X, b) { acc <- 0; for (j in seq_along(b)) acc <- acc + X[, j] * b[j]; acc }
  nd <- nrow(g); ns <- ncol(g)
  ud <- nd; usl <- ns
  cnt <- function(U) if (is.null(U)) 1 else U
  draw_slot <- function(m, v, N, U) {
    if (!(U > 0)) return(m)
    n <- N + U
    x <- rnorm(1, m, sqrt(v * n / (N * (n - N))))
    if (x < 0) 1e-300 else x
  }
  # The largest sampled row (not the slot's placeholder) sets the shift;
  # mean and variance are over the sampled rows.
  impute_one <- function(X, b, slot, U) {
    lp <- prod_ref(X, b)
    N <- length(lp) - 1
    if (N == 0) return(lp - (lp - 100))
    lp <- lp - (max(lp[-slot]) - 100)
    w <- exp(lp[-slot])
    tot_mean <- psum(w) / N
    lp[slot] <- log(draw_slot(tot_mean, psum((tot_mean - w)^2 / N), N, cnt(U)))
    lp
  }
  Dp <- if (!is.null(Dus)) impute_one(Dus, bDus, ud, Ud)
  Sp <- if (!is.null(Sus)) impute_one(Sus, bSus, usl, Us)
  DSp <- NULL
  if (!is.null(DSus)) {
    lp <- prod_ref(DSus, bDSus)
    lp <- matrix(lp - (max(lp) - 100), ntd, nts, byrow = TRUE)
    # each line on the linear scale with its own largest sampled entry at
    # exp(100), the draw shifted back
    line_draw <- function(x, slot, U) {
      o <- x[-slot]; N <- length(o)
      shift <- max(o) - 100
      e <- exp(o - shift)
      m <- psum(e) / N
      log(draw_slot(m, max(psum(e^2) / N - m^2, 0), N, cnt(U))) + shift
    }
    if (DSuu[1] == 1 && ntd > 1)
      for (s in seq_len(nts)) lp[ud, s] <- line_draw(lp[, s], ud, Ud)
    if (DSuu[2] == 1 && nts > 1)
      for (d in seq_len(ntd)) lp[d, usl] <- line_draw(lp[d, ], usl, Us)
    DSp <- lp
  }
  D <- 0; S <- 0; DS <- 0
  if (!is.null(Dus) || !is.null(Ds)) {
    D <- 0
    if (!is.null(Ds)) D <- prod_ref(Ds, bDs)[seq_len(nd)]
    if (!is.null(Dp)) D <- D + Dp[seq_len(nd)]
  }
  if (!is.null(Sus) || !is.null(Ss)) {
    if (!is.null(Ss)) S <- prod_ref(Ss, bSs)[seq_len(ns)]
    if (!is.null(Sp)) S <- S + Sp[seq_len(ns)]
  }
  if (!is.null(DSus) || !is.null(DSs)) {
    full <- matrix(0, ntd, nts)
    if (!is.null(DSs)) full <- matrix(prod_ref(DSs, bDSs), ntd, nts, byrow = TRUE)
    if (!is.null(DSp)) full <- full + DSp
    DS <- full[seq_len(nd), seq_len(ns)]
  }
  lw <- DS + matrix(D, nd, ns) + matrix(S, nd, ns, byrow = TRUE) + log(g)
  w <- exp(lw - (max(lw) - 650))
  if (!is.null(Us)) w[, usl] <- w[, usl] * Us
  if (!is.null(Ud)) w[ud, ] <- w[ud, ] * Ud
  rmultinom_ref(as.vector(t(w)))
}
