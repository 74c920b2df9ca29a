# The collapsed analysis against its exact composite posterior, enumerated
# over explicit genotype triples on tiny problems, and chains from starts far
# apart that agree on a data set with errors the model does not know.

# Two offspring (4, 5) sharing candidate dam 0; offspring 4 is also a
# candidate sire of offspring 5; dam 1 has a repeat sample in the second
# error category; individual 3 is nobody's candidate; offspring 5 is not
# typed at locus 2. Three alleles at two loci; 7 = the unsampled parent.
tiny_problem <- function(ncat = 2L, x_dam = NULL) {
  obs <- rbind(c(0, 1, 2, 2),      # 0 dam
               c(0, 0, 1, 2),      # 1 dam, category 1
               c(0, 0, 1, 1),      # 1 dam again, category 2
               c(1, 1, 0, 2),      # 2 sire
               c(2, 2, 0, 0),      # 3 nobody's candidate
               c(0, 1, 2, 2),      # 4 offspring, candidate sire of 5
               c(1, 2, -999, -999))  # 5 offspring
  id <- c(0L, 1L, 1L, 2L, 3L, 4L, 5L)
  cat <- if (ncat == 2L) c(0L, 0L, 1L, 0L, 0L, 0L, 0L) else integer(7)
  dams <- list(c(0L, 1L, 6L), c(0L, 6L))
  sires <- list(c(2L, 6L), c(2L, 4L, 6L))
  npar <- integer(6)
  X <- list(Dus = double(0), Sus = double(0), DSus = double(0), Ds = double(0),
            Ss = double(0), DSs = double(0))
  if (!is.null(x_dam)) {            # one dam covariate with the slot's value given
    npar[2] <- 1L
    X$Ds <- as.double(unlist(x_dam))
  }
  list(nind = 6L, noff = 2L, offid = c(4L, 5L), ndam = lengths(dams), nsire = lengths(sires),
       ntdam = lengths(dams), ntsire = lengths(sires), damid = unlist(dams),
       sireid = unlist(sires), nusd = 1L, nuss = 1L, usdamcat = c(0L, 0L),
       ussirecat = c(0L, 0L), npar = npar, nbeta = as.integer(sum(npar)),
       beta_map = seq_len(sum(npar)) - 1L, X = X, nloci = 2L, nsamp = 7L, mtype = 1L,
       nall = c(3L, 3L), ncat = ncat, id = id, categories = cat,
       Gobs = as.integer(t(obs)), A = c(0.5, 0.3, 0.2, 0.2, 0.3, 0.5),
       cand = list(dams = dams, sires = sires), obs = obs)
}

# Probability of each offspring genotype given each dam and sire genotype:
# trans3[k, a, b] over the unordered genotypes of three alleles.
trans3 <- local({
  gs <- unordered_genotypes(3)
  n <- nrow(gs)
  out <- array(0, c(n, n, n))
  for (a in seq_len(n)) for (b in seq_len(n)) {
    td <- transmission(gs[a, ], numeric(3)); ts <- transmission(gs[b, ], numeric(3))
    for (k in seq_len(n)) {
      go <- gs[k, ]
      out[k, a, b] <- if (go[1] == go[2]) td[go[1] + 1] * ts[go[1] + 1]
                      else td[go[1] + 1] * ts[go[2] + 1] + td[go[2] + 1] * ts[go[1] + 1]
    }
  }
  out
})

# Likelihood of individual j's samples at locus l for every genotype.
brute_sample_lik <- function(p, E1, E2, j, l) {
  gs <- unordered_genotypes(3)
  apply(gs, 1, function(g) {
    r <- 1
    for (k in which(p$id == j)) {
      ob <- p$obs[k, 2 * l - 1:0]
      c <- p$categories[k] + 1
      if (ob[1] != -999) r <- r * codom_error_table(E1[c], E2[c], 3)[relation(ob, g) + 1]
    }
    r
  })
}

brute_hwe <- function(p, l) {
  A <- p$A[3 * l - 2:0]
  apply(unordered_genotypes(3), 1, function(g)
    if (g[1] == g[2]) A[g[1] + 1]^2 else 2 * prod(A[g + 1]))
}

# Composite likelihood of offspring o's samples given dam d and sire s,
# summed over the genotype triples of offspring, dam and sire at each locus;
# a parent's genotype is weighted by its own samples only.
brute_pair_lik <- function(p, E1, E2, o, d, s)
  prod(vapply(1:2, function(l) brute_locus_pair_lik(p, E1, E2, o, d, s, l), 0))

brute_locus_pair_lik <- function(p, E1, E2, o, d, s, l) {
  hwe <- brute_hwe(p, l)
  post <- function(j) if (j >= p$nind) hwe else {
    q <- hwe * brute_sample_lik(p, E1, E2, j, l); q / sum(q)
  }
  lo <- brute_sample_lik(p, E1, E2, o, l)
  sum(trans3 * outer(lo, outer(post(d), post(s))))
}

# The marginal likelihood of individual j's samples.
brute_marginal <- function(p, E1, E2, j) {
  prod(vapply(1:2, function(l) sum(brute_hwe(p, l) * brute_sample_lik(p, E1, E2, j, l)), 0))
}

# Pair weights of offspring i (dam-major) for fixed rates: prior times
# likelihood, normalised to probabilities unless asked not to.
exact_pairs <- function(p, E1, E2, i, us, beta = 0, normalise = TRUE) {
  d <- p$cand$dams[[i]]; s <- p$cand$sires[[i]]
  w <- outer(seq_along(d), seq_along(s), Vectorize(function(a, b) {
    lik <- brute_pair_lik(p, E1, E2, p$offid[i], d[a], s[b])
    x <- if (p$nbeta) exp(beta * p$X$Ds[sum(p$ndam[seq_len(i - 1)]) + a]) else 1
    lik * x * (if (d[a] >= p$nind) us[1] else 1) * (if (s[b] >= p$nind) us[2] else 1)
  }))
  w <- as.vector(t(w))
  if (normalise) w / sum(w) else w
}

collapsed_settings <- function(p, est, prop_E1 = 0.1, prior_E1 = NULL) {
  ncn <- p$ncat
  list(pedigree = "pedigree" %in% est, E1 = "E1" %in% est, E2 = FALSE, beta = FALSE,
       us = FALSE, per_locus = FALSE, prior_E1 = prior_E1, prior_E2 = NULL,
       prior_beta_mu = NULL, prior_beta_invsigma = NULL, prior_beta_logdet = NULL,
       prior_us_mu = NULL, prior_us_sigma = NULL,
       prop_E1 = as.double(diag(prop_E1, ncn)), prop_E2 = as.double(diag(0.01, ncn)),
       prop_beta = as.double(diag(0.1, p$nbeta)), prop_us = c(1, 1))
}

collapsed_state <- function(p, E1, E2, E_ref1 = E1, E_ref2 = E2, beta = numeric(0)) {
  dam <- sire <- rep(p$nind, p$nind)
  list(dam = as.integer(dam), sire = as.integer(sire), E1 = E1, E2 = E2, E_ref1 = E_ref1,
       E_ref2 = E_ref2, beta = beta, us = c(2, 3))
}

run_tiny <- function(p, st, settings, nitt, seed) {
  settings$nitt <- as.integer(nitt); settings$thin <- 1L; settings$store_pedigrees <- FALSE
  set.seed(seed)
  ref <- dr_collapsed_pairs(p, st$E_ref1, st$E_ref2, FALSE)
  dr_collapsed_chunk(p, st, settings, ref)
}

pair_frequencies <- function(p, counts, n) {
  ends <- cumsum(p$ndam * p$nsire)
  lapply(1:2, function(i) counts[(ends[i] - p$ndam[i] * p$nsire[i] + 1):ends[i]] / n)
}

test_that("pair likelihoods and the composite likelihood match enumeration", {
  p <- tiny_problem()
  E1 <- c(0.05, 0.2); E2 <- c(0.03, 0.1)
  ref <- dr_collapsed_pairs(p, E1, E2, FALSE)
  for (i in 1:2) {
    d <- p$cand$dams[[i]]; s <- p$cand$sires[[i]]
    brute <- as.vector(t(outer(seq_along(d), seq_along(s), Vectorize(function(a, b)
      brute_pair_lik(p, E1, E2, p$offid[i], d[a], s[b])))))
    expect_equal(ref[[i]], brute / max(brute), tolerance = 1e-12)
  }
  st <- collapsed_state(p, E1, E2)
  st$dam[5:6] <- c(1L, 0L); st$sire[5:6] <- c(2L, 4L)
  brute_ll <- sum(log(vapply(0:3, function(j) brute_marginal(p, E1, E2, j), 0))) +
    log(brute_pair_lik(p, E1, E2, 4, 1, 2)) + log(brute_pair_lik(p, E1, E2, 5, 0, 4))
  expect_equal(dr_collapsed_loglik(p, st, FALSE), brute_ll, tolerance = 1e-12)
})

test_that("the pedigree step reaches the exact pair posterior, corrected from other reference rates", {
  # reference rates far from the current ones, so that the Metropolis-
  # Hastings correction works; without covariates (pairs drawn from
  # cumulative weights) and with a dam covariate whose slot value is given
  # (pairs drawn by the pedigree sampler)
  for (x_dam in list(NULL, list(c(0.5, -1, 0.2), c(1, 0.2)))) {
    p <- tiny_problem(x_dam = x_dam)
    E1 <- c(0.05, 0.2); E2 <- c(0.03, 0.1); beta <- if (is.null(x_dam)) numeric(0) else 0.7
    st <- collapsed_state(p, E1, E2, E_ref1 = c(0.2, 0.01), E_ref2 = c(0.15, 0.3), beta = beta)
    n <- 200000
    out <- run_tiny(p, st, collapsed_settings(p, "pedigree"), n, seed = 3)
    got <- pair_frequencies(p, out$pairs, n)
    for (i in 1:2)
      expect_lt(max(abs(got[[i]] - exact_pairs(p, E1, E2, i, c(2, 3), if (length(beta)) beta else 0))),
                0.01)
    expect_lt(out$accepted[2], out$accepted[1])  # some proposals were corrected away
  }
})

test_that("pedigree and error rate together reach the exact composite posterior", {
  p <- tiny_problem(ncat = 1L)
  E2 <- 0.05
  # the joint weight of (pair of offspring 1, pair of offspring 2, E1) on a
  # grid of E1 under a uniform prior, summed over the pairs
  grid <- (seq_len(200) - 0.5) / 200
  marg <- vapply(grid, function(e)
    sum(log(vapply(0:3, function(j) brute_marginal(p, e, E2, j), 0))), 0)
  u <- lapply(1:2, function(i) sapply(grid, function(e)
    exact_pairs(p, e, E2, i, c(2, 3), normalise = FALSE)))
  Z <- lapply(u, colSums)
  post_e <- exp(marg - max(marg)) * Z[[1]] * Z[[2]]
  post_e <- post_e / sum(post_e)
  exact <- lapply(1:2, function(i) as.vector(sweep(u[[i]], 2, Z[[i]], "/") %*% post_e))
  st <- collapsed_state(p, 0.3, E2)
  n <- 200000
  out <- run_tiny(p, st, collapsed_settings(p, c("pedigree", "E1"), prop_E1 = 0.25,
                                            prior_E1 = c(1, 1)), n, seed = 4)
  got <- pair_frequencies(p, out$pairs, n)
  for (i in 1:2) expect_lt(max(abs(got[[i]] - exact[[i]])), 0.012)
  expect_lt(abs(mean(out$E1) - sum(grid * post_e)), 0.01)
})

test_that("unsampled numbers on far-apart scales reach their exact posterior", {
  # pedigree fixed: offspring 1 with a sampled dam, every other parent
  # unsampled; log-normal priors a thousand-fold apart, as when one role's
  # parents are nearly all known; each number has its own proposal scale
  p <- tiny_problem(ncat = 1L)
  st <- collapsed_state(p, 0.05, 0.05)
  st$dam[5] <- 0L
  st$us <- c(0.05, 50)
  settings <- modifyList(collapsed_settings(p, character(0)),
                         list(us = TRUE, prior_us_mu = log(c(0.05, 50)),
                              prior_us_sigma = c(0.5, 0.5), prop_us = c(0.05, 40)))
  n <- 100000
  out <- run_tiny(p, st, settings, n, seed = 5)
  # exact conditional of each number: no covariates, so an offspring with
  # N sampled candidates contributes 1 / (N + U) for a sampled parent and
  # U / (N + U) for an unsampled one
  N <- list(dam = p$ntdam - 1, sire = p$ntsire - 1)
  unsampled <- list(dam = c(FALSE, TRUE), sire = c(TRUE, TRUE))
  for (k in 1:2) {
    dens <- function(u) vapply(u, function(x)
      prod(ifelse(unsampled[[k]], x, 1) / (N[[k]] + x)) *
        stats::dlnorm(x, settings$prior_us_mu[k], 0.5), 0)
    Z <- stats::integrate(dens, 0, Inf)$value
    m <- stats::integrate(function(u) u * dens(u), 0, Inf)$value / Z
    expect_lt(abs(mean(out$us[k, ]) / m - 1), 0.03)
  }
  expect_gt(min(out$accepted[6:7]) / n, 0.2)  # neither scale stalls the other
})

test_that("starting error rates maximise the composite likelihood of the starting pedigree", {
  p <- tiny_problem()
  st <- collapsed_state(p, c(0.05, 0.2), c(0.03, 0.1))
  st$dam[5:6] <- c(1L, 0L); st$sire[5:6] <- c(2L, 4L)
  ll <- function(e) dr_collapsed_loglik(p, modifyList(st, list(E1 = rep(e[1], 2),
                                                                   E2 = rep(e[2], 2))), FALSE)
  range <- c(1e-4, 0.5)
  mode <- dr_collapsed_rate_mode(p, st, FALSE, c(TRUE, TRUE), range)
  expect_true(all(mode >= range[1] & mode <= range[2]))
  # no better point next to it, within the search range
  for (k in 1:2) for (f in c(0.95, 1.05)) {
    e <- mode
    e[k] <- min(max(e[k] * f, range[1]), range[2])
    expect_gte(ll(mode), ll(e) - 1e-9)
  }
  # a rate not searched keeps its value
  expect_equal(dr_collapsed_rate_mode(p, st, FALSE, c(FALSE, TRUE), range)[1], 0.05)
})

test_that("chains from the most likely pairs and from every parent unsampled agree", {
  dat <- replaced_errors_data()
  fit <- run_parentage(dat, nitt = 3000, burnin = 500, store_pedigrees = TRUE, seed = 1)
  expect_equal(vapply(fit$chains, `[[`, "", "start"), c("likely", "unsampled"))
  ag <- chain_agreement(fit)
  expect_lt(max(ag$max_difference), 0.15)
  # stored pedigrees give the same parent probabilities as the pair counts
  peds <- do.call(rbind, fit$pedigrees)
  expect_equal(nrow(peds), fit$nstore)
  p <- parentage(fit)
  unsampled_dam <- colMeans(peds[, seq_len(dat$noff)] == dat$nind)
  expect_equal(unname(unsampled_dam), p$p_dam_unsampled, tolerance = 1e-12)
  # a finished run continues from where it stopped
  more <- run_parentage(fit, more = 400, seed = 2)
  expect_equal(more$nstore, fit$nstore + 2 * 400 %/% fit$settings$thin)
  expect_equal(more$settings$nitt, fit$settings$nitt + 400)
  # and on the run's own engine
  fit$settings$engine <- "future"
  if (requireNamespace("future.apply", quietly = TRUE)) {
    future::plan("sequential")
    expect_equal(run_parentage(fit, more = 100, seed = 2)$nstore, fit$nstore + 200)
  } else {
    expect_error(run_parentage(fit, more = 100), "future.apply")
  }
})

test_that("the collapsed model refuses what it does not sample", {
  dat <- replaced_errors_data()
  expect_error(run_parentage(dat, model = "collapsed", estimate = c("pedigree", "genotypes")),
               "use model = \"joint\"")
  expect_error(run_parentage(dat, model = "other"), "'model' must be")
  expect_error(run_parentage(dat, criteria = list(min_ess = -1)), "criteria\\$min_ess")
  expect_error(run_parentage(dat, criteria = list(speed = 1)), "'criteria' may only have")
})

test_that("malformed data, state and settings objects are refused by name", {
  p <- tiny_problem()
  st <- collapsed_state(p, c(0.05, 0.2), c(0.03, 0.1))
  settings <- collapsed_settings(p, c("pedigree", "E1"))
  settings$nitt <- 10L; settings$thin <- 1L; settings$store_pedigrees <- FALSE
  ref <- dr_collapsed_pairs(p, st$E_ref1, st$E_ref2, FALSE)
  chunk <- function(data = p, state = st, cfg = settings) dr_collapsed_chunk(data, state, cfg, ref)
  bad <- list(
    list(quote(chunk(data = within(p, rm(A)))), "field 'data\\$A' is missing"),
    list(quote(chunk(data = modifyList(p, list(nall = p$nall[-1])))),
         "'data\\$nall' has length 1; it must have length nloci = 2"),
    list(quote(chunk(data = modifyList(p, list(offid = p$offid + 100L)))),
         "invalid data\\$offid: value 10[0-9] at position 1 exceeds nind - 1"),
    list(quote(chunk(data = modifyList(p, list(ndam = c(0L, p$ndam[2]))))),
         "invalid data\\$ndam: value 0 at position 1 is below 1"),
    list(quote(chunk(data = within(p, X$Sus <- NULL))),
         "field 'data\\$X\\$Sus' is missing"),
    list(quote(chunk(data = modifyList(p, list(relatives = c(0.1, 0.2))))),
         "'data\\$relatives' has length 2; it must have length 1"),
    list(quote(chunk(data = modifyList(p, list(relatives = 1.5)))),
         "field 'relatives' must lie in \\[0, 1\\]"),
    list(quote(chunk(state = modifyList(st, list(E1 = 0.1)))),
         "'state\\$E1' has length 1; it must have length ncn = 2"),
    list(quote(chunk(state = modifyList(st, list(dam = st$dam + 0.5)))),
         "'state\\$dam' must hold whole numbers"),
    list(quote(chunk(cfg = modifyList(settings, list(thin = 0L)))),
         "invalid settings\\$thin: value 0 at position 1 is below 1"),
    list(quote(chunk(cfg = modifyList(settings, list(prop_E1 = 1)))),
         "'settings\\$prop_E1' has length 1; it must have length ncn \\* ncn = 4"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]])
})

test_that("the default screening keeps true parents at the error bound and drops others", {
  # the threshold's exclusion probability, checked by simulation: true
  # parents observed through random replacement at the bound
  set.seed(5)
  fr <- replicate(12, { x <- rgamma(6, 2); x / sum(x) }, simplify = FALSE)
  k <- mismatch_threshold(fr, error_bound = 0.05)
  mm <- replicate(20000, sum(vapply(fr, function(p) {
    dam <- sample(0:5, 2, TRUE, p)
    kid <- c(sample(dam, 1), sample(0:5, 1, prob = p))
    obs <- function(g) if (runif(1) < 0.05) sample(0:5, 2, TRUE, p) else g
    !any(obs(dam) %in% obs(kid))
  }, TRUE)))
  expect_lte(mean(mm > k), 1e-3)
  sim <- simulate_parentage(n_offspring = 30, n_dams = 15, n_sires = 15, n_loci = 12, seed = 2)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  expect_true(dat$screening$auto)
  expect_output(print(dat), sprintf("more than %d mismatching loci", dat$screening$max_mismatch))
  expect_gt(sum(dat$candidates$excluded), 0)
  expect_equal(sum(prepare_data(sim$genotypes, sim$candidates, max_mismatch = Inf)$candidates$excluded), 0)
})

test_that("shared parents are read from the stored pedigrees", {
  fit <- list(data = list(noff = 3L, nind = 5L, offspring = c("a", "b", "c")),
              pedigrees = list(rbind(c(0, 0, 5, 1, 1, 2),     # a, b share dam and sire
                                     c(5, 5, 5, 1, 2, 2)),    # the slot is not shared
                                rbind(c(0, 0, 0, 1, 3, 1))))  # all share dam 0
  class(fit) <- "deredov_fit"
  sp <- shared_parents(fit, min_prob = 0)
  row <- function(x, y) sp[sp$offspring1 == x & sp$offspring2 == y, ]
  expect_equal(unlist(row("a", "b")[, 3:5]), c(p_same_dam = 2, p_same_sire = 1, p_full_sibs = 1) / 3)
  expect_equal(unlist(row("a", "c")[, 3:5]), c(p_same_dam = 1, p_same_sire = 1, p_full_sibs = 1) / 3)
  expect_equal(unlist(row("b", "c")[, 3:5]), c(p_same_dam = 1, p_same_sire = 1, p_full_sibs = 0) / 3)
  expect_error(shared_parents(structure(list(), class = "deredov_fit")), "store_pedigrees = TRUE")
})

test_that("dominant markers: pair likelihoods match enumeration over copies of the dominant allele", {
  # individuals 0, 1 dams (1 with a repeat sample), 2 sire, 3 offspring; two
  # loci; phenotype 1 = dominant allele scored; 4 = the unsampled parent
  obs <- rbind(c(1, 0), c(0, 0), c(1, 0), c(1, 1), c(1, -999))
  id <- c(0L, 1L, 1L, 2L, 3L)
  q <- c(0.3, 0.6)  # frequency of the dominant allele at each locus
  p <- list(nind = 4L, noff = 1L, offid = 3L, ndam = 3L, nsire = 2L, ntdam = 3L, ntsire = 2L,
            damid = c(0L, 1L, 4L), sireid = c(2L, 4L), nusd = 1L, nuss = 1L, usdamcat = 0L,
            ussirecat = 0L, npar = integer(6), nbeta = 0L, beta_map = integer(0),
            X = list(Dus = double(0), Sus = double(0), DSus = double(0), Ds = double(0),
                     Ss = double(0), DSs = double(0)),
            nloci = 2L, nsamp = 5L, mtype = 2L, nall = c(2L, 2L), ncat = 1L, id = id,
            categories = integer(5), Gobs = as.integer(t(obs)), A = c(1 - q[1], q[1], 1 - q[2], q[2]))
  E1 <- 0.1; E2 <- 0.05
  err <- rbind(c((1 - E2)^2, E1 * (1 - E2), E1 * E1),          # phenotype 0 given 0, 1, 2 copies
               c(E2 * (2 - E2), E1 * (E2 - 1) + 1, 1 - E1 * E1))  # phenotype 1
  lik <- function(j, l) {
    r <- rep(1, 3)
    for (k in which(id == j)) if (obs[k, l] != -999) r <- r * err[obs[k, l] + 1, ]
    r
  }
  hwe <- function(l) c((1 - q[l])^2, 2 * q[l] * (1 - q[l]), q[l]^2)
  brute <- function(d, s) prod(vapply(1:2, function(l) {
    post <- function(j) if (j >= 4) hwe(l) else { w <- hwe(l) * lik(j, l); w / sum(w) }
    pd <- post(d); ps <- post(s); lo <- lik(3, l)
    tot <- 0
    for (a in 0:2) for (b in 0:2) {
      h1 <- a / 2; h2 <- b / 2  # chance of passing on the dominant allele
      tr <- c((1 - h1) * (1 - h2), h1 * (1 - h2) + (1 - h1) * h2, h1 * h2)
      tot <- tot + pd[a + 1] * ps[b + 1] * sum(tr * lo)
    }
    tot
  }, 0))
  w <- as.vector(t(outer(c(0, 1, 4), c(2, 4), Vectorize(brute))))
  expect_equal(dr_collapsed_pairs(p, E1, E2, FALSE)[[1]], w / max(w), tolerance = 1e-12)
})

test_that("the unsampled slots weigh relatives of the candidates as the parent", {
  p <- tiny_problem()
  p$relatives <- 0.3
  E1 <- c(0.05, 0.2); E2 <- c(0.03, 0.1)
  ref <- dr_collapsed_pairs(p, E1, E2, FALSE)
  U <- p$nind
  rho <- 0.3
  # the unsampled parent, mate q, is a first- or second-degree relative of
  # candidate c: its allele comes from c with probability 1/2 or 1/4
  lr <- function(o, c, q, k) prod(vapply(1:2, function(l) {
    base <- brute_locus_pair_lik(p, E1, E2, o, U, q, l)
    (k * brute_locus_pair_lik(p, E1, E2, o, c, q, l) + (1 - k) * base) / base
  }, 0))
  factor <- function(o, cands, q)
    (1 - rho) + rho * mean(vapply(cands, function(c) (lr(o, c, q, 0.5) + lr(o, c, q, 0.25)) / 2, 0))
  for (i in 1:2) {
    o <- p$offid[i]
    d <- p$cand$dams[[i]]; s <- p$cand$sires[[i]]
    cands <- setdiff(unique(c(d, s)), c(U, o))
    fs <- (1 - rho) + rho * mean(vapply(cands, function(c) {
      ll <- vapply(relationship_ibd[c(2, 5)], function(k)
        relationship_oracle(p, E1, E2, o, c, k), 0)
      exp(ll[1] - ll[2])
    }, 0))
    w <- outer(seq_along(d), seq_along(s), Vectorize(function(a, b) {
      f <- if (d[a] == U && s[b] == U) 2 / 3 * factor(o, cands, U) + 1 / 3 * fs
           else if (d[a] == U) factor(o, cands, s[b])
           else if (s[b] == U) factor(o, cands, d[a]) else 1
      f * brute_pair_lik(p, E1, E2, o, d[a], s[b])
    }))
    w <- as.vector(t(w))
    expect_equal(ref[[i]], w / max(w), tolerance = 1e-10)
  }
})

test_that("latent runs without genotyped candidates judge the unsampled numbers by the chains' means", {
  # the numbers equal the latent parents with offspring: one chain that holds
  # a family apart early gives them an effective sample size near 20, which
  # more samples barely raise; the chains' means show the agreement
  early <- c(rep(31, 120), rep(30, 380))
  chain <- function(us) list(nstore = 500L, E1 = matrix(rnorm(500, 0.01, 1e-3)),
                             E2 = matrix(rnorm(500, 0.01, 1e-3)), us = cbind(us, 30),
                             P = integer(0))
  set.seed(1)
  chains <- list(chain(early), chain(rep(30, 500)))
  hatchery <- list(noff = 1L, nind = 4L, ndam = 1L, nsire = 1L, damid = 4L, sireid = 4L)
  crit <- Deredov:::check_criteria(list(agree_share = 0))
  expect_true(Deredov:::collapsed_converged(hatchery, chains, crit, latent = TRUE))
  expect_false(Deredov:::collapsed_converged(hatchery, chains, crit, latent = FALSE))
  # with a genotyped candidate the numbers are parameters like the others
  expect_false(Deredov:::collapsed_converged(modifyList(hatchery, list(damid = 0L)), chains,
                                             crit, latent = TRUE))
  # chains whose means differ by more than half a parent have not converged
  apart <- list(chain(rep(31, 500)), chain(rep(30, 500)))
  expect_false(Deredov:::collapsed_converged(hatchery, apart, crit, latent = TRUE))
})

test_that("chains that disagree at a check turn their stored samples into burn-in, twice at most", {
  sim <- simulate_parentage(n_offspring = 12, n_dams = 5, n_sires = 5, n_loci = 6, seed = 4)
  dat <- prepare_data(sim$genotypes, sim$candidates)
  # no two chains agree exactly: every check fails on agreement
  fit <- suppressWarnings(run_parentage(dat, burnin = 20, max_iter = 200, seed = 1,
                                        criteria = list(min_samples = 20, min_ess = 1, max_disagreement = 0,
                                                        agree_share = 1)))
  expect_false(fit$converged)
  expect_identical(fit$settings$burnin, 60L)
  expect_identical(fit$settings$nitt, 200L)
  expect_identical(as.integer(fit$chain_nstore), c(140L, 140L))
  expect_identical(nrow(as.matrix(fit$samples[[1]])), 140L)
  # the pair counts hold the kept samples only
  for (P in fit$chain_pairs) expect_identical(sum(P), 140L * dat$noff)
})
