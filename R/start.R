# Starting values of a chain (from the data or the user) and the priors.

# No prior is NULL in the R layer and for the collapsed engine. The
# documented sampler reads a first element of 999 (truncated) as "no prior":
# prior_for_sampler() makes that code in the one place it is needed, and a
# user's prior whose first value would read as the code is refused.
prior_off_code <- 999
is_prior_off_code <- function(x) trunc(x) == prior_off_code
prior_for_sampler <- function(p, off = prior_off_code) if (is.null(p)) off else as.vector(p)

check_priors <- function(priors, data, ncatnloci) {
  known <- c("E1", "E2", "beta", "us")
  bad <- setdiff(names(priors), known)
  if (length(priors) && (is.null(names(priors)) || length(bad)))
    stop_arg("'priors' may only have elements %s, got %s", paste(known, collapse = ", "),
             show_value(if (is.null(names(priors))) "unnamed" else bad))
  off <- function(x) length(x) == 1 && is.na(x)
  ecat <- function(p, nm) {
    if (is.null(p)) p <- c(1, 1)
    if (off(p)) return(NULL)
    if (is.numeric(p) && length(p) == 2) p <- matrix(p, ncatnloci, 2, byrow = TRUE)
    if (!is.numeric(p) || length(p) != 2 * ncatnloci || any(!is.finite(p)) || any(p <= 0))
      stop_arg("'priors$%s' must be two positive beta shapes (or a %d x 2 matrix), got %s", nm,
               ncatnloci, show_value(p))
    p <- matrix(as.numeric(p), ncatnloci, 2)
    if (is_prior_off_code(p[1, 1]))
      stop_arg("'priors$%s' first shape %g is reserved; use NA to switch the prior off", nm, p[1, 1])
    p
  }
  out <- list(E1 = ecat(priors$E1, "E1"), E2 = ecat(priors$E2, "E2"))
  nb <- data$nbeta
  b <- priors$beta
  if (nb > 0 && !off(b)) {
    if (is.null(b)) b <- list()
    if (!is.list(b)) stop_arg("'priors$beta' must be a list(mean = , var = ) or NA")
    mu <- if (is.null(b$mean)) rep(0, nb) else rep(b$mean, length.out = nb)
    # default: variance 100 for a covariate in standard deviations, whatever its units
    v <- if (is.null(b$var)) 100 / beta_scale_of(data)^2 else b$var
    V <- if (length(v) == 1) diag(v, nb) else if (is.null(dim(v)) && length(v) == nb) diag(v, nb) else v
    if (!is.numeric(mu) || any(!is.finite(mu)))
      stop_arg("'priors$beta$mean' must be finite numbers, got %s", show_value(b$mean))
    if (!is.matrix(V) || any(dim(V) != nb) || any(!is.finite(V)) || !isSymmetric(unname(V)))
      stop_arg("'priors$beta$var' must be a number, %d variances or a symmetric %d x %d matrix", nb, nb, nb)
    ev <- eigen(V, symmetric = TRUE, only.values = TRUE)$values
    if (any(ev <= 0)) stop_arg("'priors$beta$var' must be positive definite")
    if (is_prior_off_code(mu[1]))
      stop_arg("'priors$beta$mean' first value %g is reserved; use NA to switch the prior off", mu[1])
    # the prior is stated in the covariates' units, the model's are sd units
    sc <- beta_scale_of(data)
    mu <- beta_to_model(data, mu)
    V <- V * outer(sc, sc)
    if (is_prior_off_code(mu[1]))
      stop_arg("'priors$beta$mean' is reserved in the model's units (%g); shift it slightly", mu[1])
    out$beta <- list(mean = mu, invsigma = solve(V), log_det = sum(log(ev)) + 2 * sum(log(sc)))
  }
  nus <- data$nusd + data$nuss
  u <- priors$us
  if (nus > 0 && !off(u)) {
    if (is.null(u)) u <- list()
    if (!is.list(u)) stop_arg("'priors$us' must be a list(meanlog = , sdlog = ) or NA")
    ml <- u$meanlog %||% log(max(1, stats::median(c(data$ntdam, data$ntsire) - 1)))
    sl <- u$sdlog %||% 2
    ml <- rep(ml, length.out = nus)
    sl <- rep(sl, length.out = nus)
    if (!is.numeric(ml) || any(!is.finite(ml)))
      stop_arg("'priors$us$meanlog' must be finite numbers, got %s", show_value(u$meanlog))
    if (!is.numeric(sl) || any(!is.finite(sl)) || any(sl <= 0))
      stop_arg("'priors$us$sdlog' must be positive numbers, got %s", show_value(u$sdlog))
    if (is_prior_off_code(ml[1]))
      stop_arg("'priors$us$meanlog' first value %g is reserved; use NA to switch the prior off", ml[1])
    out$us <- list(meanlog = ml, sdlog = sl)
  }
  out
}

# The most likely pairs come from pair_loglik(E1, E2) when given (one vector
# of log-likelihoods per offspring, dams varying fastest), else from the
# pair likelihoods of screen_pairs().
starting_values <- function(data, start, ncatnloci, est, pair_loglik = NULL) {
  known <- c("E1", "E2", "us", "beta", "freqs", "pedigree")
  bad <- setdiff(names(start), known)
  if (length(start) && (is.null(names(start)) || length(bad)))
    stop_arg("'start' may only have elements %s, got %s", paste(known, collapse = ", "),
             show_value(if (is.null(names(start))) "unnamed" else bad))
  rate <- function(x, nm) {
    if (is.null(x)) return(rep(0.01, ncatnloci))
    if (!is.numeric(x) || !length(x) %in% c(1, ncatnloci) || any(!is.finite(x)) ||
        any(x < 0 | x > 1))
      stop_arg("'start$%s' must be 1 or %d rates in [0, 1], got %s", nm, ncatnloci, show_value(x))
    rep(as.numeric(x), length.out = ncatnloci)
  }
  E1 <- rate(start$E1, "E1")
  E2 <- rate(start$E2, "E2")
  A <- check_freqs(start$freqs, data)
  nus <- data$nusd + data$nuss
  if (!is.null(start$us) && (!is.numeric(start$us) || !length(start$us) %in% c(1, nus) ||
                             any(!is.finite(start$us)) || any(start$us <= 0)))
    stop_arg("'start$us' must be %d positive number%s, got %s", nus, if (nus > 1) "s" else "",
             show_value(start$us))
  beta <- start$beta
  if (is.null(beta)) beta <- rep(0, data$nbeta)
  if (!is.numeric(beta) || length(beta) != data$nbeta || any(!is.finite(beta)))
    stop_arg("'start$beta' must be %d finite numbers (%s), got %s", data$nbeta,
             paste(data$beta_names, collapse = ", "), show_value(beta))
  beta <- beta_to_model(data, beta)
  # starting pedigree: given, or the most likely pairs
  if (!is.null(start$pedigree)) {
    pa <- pedigree_index(data, start$pedigree)
    cand_ok <- check_start_pedigree(data, pa)
    dam <- pa$dam
    sire <- pa$sire
  } else {
    lik <- if (is.null(pair_loglik)) native_pair_loglik(data, max(E1[1], 0.005), max(E2[1], 0.005), A)
           else pair_loglik(E1, E2)
    dl <- split_ids(data$ndam, data$damid)
    sl <- split_ids(data$nsire, data$sireid)
    unt <- untyped_pairs(data)
    dam <- sire <- rep(as.integer(data$nind), data$nind)
    for (i in seq_len(data$noff)) {
      b <- order(-lik[[i]], unt[[i]])[1]
      d <- (b - 1) %% data$ndam[i] + 1
      s <- (b - 1) %/% data$ndam[i] + 1
      dam[data$offid[i] + 1] <- dl[[i]][d]
      sire[data$offid[i] + 1] <- sl[[i]][s]
    }
  }
  us <- start$us
  if (is.null(us)) {
    us <- numeric(0)
    if (nus > 0) {
      off_d <- dam[data$offid + 1] >= data$nind
      off_s <- sire[data$offid + 1] >= data$nind
      guess <- function(unsamp, N) {
        f <- min(max(mean(unsamp), 0.05), 0.9)
        max(1, f / (1 - f) * stats::median(N))
      }
      us <- c(rep(guess(off_d, data$ntdam - 1), data$nusd),
              rep(guess(off_s, data$ntsire - 1), data$nuss))
    }
  }
  us <- rep(as.numeric(us), length.out = nus)
  list(E1 = E1, E2 = E2, A = A, dam = as.integer(dam), sire = as.integer(sire), us = us,
       beta = as.numeric(beta))
}

# A starting pedigree must give every offspring a pair from its candidates.
check_start_pedigree <- function(data, pa) {
  dl <- split_ids(data$ndam, data$damid)
  sl <- split_ids(data$nsire, data$sireid)
  for (i in seq_len(data$noff)) {
    o <- data$offid[i] + 1
    d <- pa$dam[o]
    s <- pa$sire[o]
    if (!d %in% dl[[i]])
      stop_arg("the starting dam of offspring %s is not among its candidates%s",
               data$offspring[i], if (d >= data$nind) " (it has no unsampled slot)" else "")
    if (!s %in% sl[[i]])
      stop_arg("the starting sire of offspring %s is not among its candidates%s",
               data$offspring[i], if (s >= data$nind) " (it has no unsampled slot)" else "")
  }
  invisible(TRUE)
}

disperse_start <- function(s, est) {
  if (est[["E1"]]) s$E1 <- pmin(s$E1 * exp(stats::runif(length(s$E1), -1, 1)), 0.5)
  if (est[["E2"]]) s$E2 <- pmin(s$E2 * exp(stats::runif(length(s$E2), -1, 1)), 0.5)
  if (est[["us"]]) s$us <- s$us * exp(stats::runif(length(s$us), -0.7, 0.7))
  if (est[["beta"]]) s$beta <- s$beta + stats::rnorm(length(s$beta), 0, 0.5)
  s
}
