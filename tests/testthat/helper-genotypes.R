# Fixtures and an exact oracle for the genotype samplers.
#
# A scenario is a tiny pedigree around one target individual (individual 1).
# Every other individual is genotyped once in error category 0, whose rates
# are zero; the target is genotyped in category 1 with rates `e`. For
# codominant markers that keeps every other individual at its observed
# genotype; for dominant ones (a phenotype does not fix the genotype) every
# sweep restarts from the given genotypes. Either way the target's draws are
# independent draws from its full conditional, which the oracle gets by
# enumerating every genotype.

# Genotypes are vectors with two allele codes (0-based) per locus for
# codominant markers and one code (0, 1, 2) per locus for dominant ones; an
# observation uses NA for a locus that was not scored. `dam` and `sire` are
# the target's parents (NULL = unsampled); `kids` are its offspring, each
# list(g = genotype, mate = genotype of the other parent or NULL, as = "dam",
# "sire" or "self", the target's role).
geno_scenario <- function(nall, A, obs = list(), dam = NULL, sire = NULL, kids = list(),
                          e = c(0.1, 0.15), mtype = 1, extra = list()) {
  inds <- list(list(g = NULL, dam = NA, sire = NA, obs = obs, cat = 1))
  add <- function(g, dam = NA, sire = NA) {
    o <- if (mtype == 1) g else as.integer(g > 0)
    inds[[length(inds) + 1]] <<- list(g = g, dam = dam, sire = sire, obs = list(o), cat = 0)
    length(inds)
  }
  if (!is.null(dam)) inds[[1]]$dam <- add(dam)
  if (!is.null(sire)) inds[[1]]$sire <- add(sire)
  for (k in kids) {
    mate <- if (is.null(k$mate)) NA else add(k$mate)
    if (k$as == "self") add(k$g, dam = 1, sire = 1)
    else if (k$as == "dam") add(k$g, dam = 1, sire = mate) else add(k$g, dam = mate, sire = 1)
  }
  for (x in extra) add(x$g, x$dam, x$sire)
  w <- if (mtype == 1) 2 * length(nall) else length(nall)
  inds[[1]]$g <- rep(0L, w)
  list(nall = nall, A = A, inds = inds, e = e, mtype = mtype)
}

# Runs nsweep sweeps and returns the target's draws (one row per sweep),
# the final genotypes and frequencies.
geno_run <- function(sc, nsweep, estA = FALSE, targets = 1, seed = 1, A = sc$A,
                     G = NULL, reset = sc$mtype == 2) {
  inds <- sc$inds
  nind <- length(inds)
  L <- length(sc$nall)
  w <- if (sc$mtype == 1) 2 * L else L
  Gobs <- integer(0); id <- integer(0); cat <- integer(0)
  for (i in seq_len(nind)) {
    obs <- inds[[i]]$obs
    if (length(obs) == 0) obs <- list(rep(NA, w))
    for (o in obs) {
      o <- as.integer(o)
      if (sc$mtype == 1) {
        for (l in seq_len(L)) if (is.na(o[2 * l - 1])) o[2 * l - 1] <- -999L
        o[is.na(o)] <- -999L
      } else {
        o[is.na(o)] <- -999L
      }
      Gobs <- c(Gobs, o); id <- c(id, i - 1L); cat <- c(cat, inds[[i]]$cat)
    }
  }
  if (is.null(G)) G <- unlist(lapply(inds, function(x) as.integer(x$g)))
  unsampled <- nind + 3L
  par0 <- function(p) if (is.na(p)) unsampled else as.integer(p - 1L)
  dam <- vapply(inds, function(x) par0(x$dam), 1L)
  sire <- vapply(inds, function(x) par0(x$sire), 1L)
  set.seed(seed)
  res <- dr_test_sample_genotypes(as.integer(sc$mtype), as.integer(nind),
            as.integer(length(id)), as.integer(L), as.integer(sc$nall), as.integer(Gobs),
            as.integer(G), as.double(unlist(A)), as.integer(id), as.integer(cat), 2L,
            as.double(c(0, sc$e[1])), as.double(c(0, sc$e[2])), 2L, 0L, dam, sire,
            as.integer(estA), as.integer(nsweep), as.integer(length(targets)),
            as.integer(targets - 1L), draws = integer(nsweep * length(targets) * w),
            G = integer(nind * w), A = double(sum(sc$nall)), as.integer(reset))
  list(draws = matrix(res$draws, ncol = w * length(targets), byrow = TRUE),
       G = matrix(res$G, ncol = w, byrow = TRUE), A = res$A)
}

# Codominant error tables, one row per category, classes 0..6 in columns.
codom_error_table <- function(e1, e2, nall) {
  d <- e1 / (e1 + 1); m <- e2 / (nall - 1); c <- 1 - e2
  c(c * c, m * c + d * (c - m)^2, m * m, c * c + m * m - 2 * d * (c - m)^2, 2 * m * c,
    m * (m + c), 2 * m * m)
}

# Relation class of an observed genotype to a true one, from allele sets.
relation <- function(o, g) {
  if (o[1] == o[2]) {
    if (all(g == o[1])) return(0)
    if (any(g == o[1])) return(1)
    return(2)
  }
  shared <- length(intersect(o, g))
  if (shared == 2) return(3)
  if (g[1] == g[2]) return(if (shared == 1) 4 else 6)
  if (shared == 1) 5 else 6
}

# Probability that a parent transmits each allele: its genotype, or the
# frequencies when it is unsampled.
transmission <- function(g, freq) {
  if (is.null(g)) return(freq)
  t <- numeric(length(freq))
  t[g[1] + 1] <- t[g[1] + 1] + 0.5
  t[g[2] + 1] <- t[g[2] + 1] + 0.5
  t
}

# Exact full conditional of the target's codominant genotype at locus l:
# named by "a/b" with a <= b.
codom_conditional <- function(sc, l = 1) {
  n <- sc$nall[l]; freq <- sc$A[[l]]
  inds <- sc$inds
  gl <- function(i) if (is.na(i)) NULL else inds[[i]]$g[2 * l - 1:0]
  Td <- transmission(gl(inds[[1]]$dam), freq)
  Ts <- transmission(gl(inds[[1]]$sire), freq)
  Etab <- codom_error_table(sc$e[1], sc$e[2], n)
  p <- c(); nm <- c()
  for (a in 0:(n - 1)) for (b in a:(n - 1)) {
    g <- c(a, b)
    w <- if (a == b) Td[a + 1] * Ts[a + 1] else Td[a + 1] * Ts[b + 1] + Td[b + 1] * Ts[a + 1]
    Tg <- transmission(g, freq)
    for (i in seq_along(inds)[-1]) {
      x <- inds[[i]]
      role <- if (identical(x$dam, 1)) "dam" else if (identical(x$sire, 1)) "sire" else ""
      if (role == "") next
      mate <- if (role == "dam") x$sire else x$dam
      Tm <- if (identical(mate, 1)) Tg else transmission(gl(mate), freq)
      o <- x$g[2 * l - 1:0]
      w <- w * if (o[1] == o[2]) Tg[o[1] + 1] * Tm[o[1] + 1] else
        Tg[o[1] + 1] * Tm[o[2] + 1] + Tg[o[2] + 1] * Tm[o[1] + 1]
    }
    for (o in inds[[1]]$obs) {
      o <- o[2 * l - 1:0]
      if (!is.na(o[1])) w <- w * Etab[relation(o, g) + 1]
    }
    p <- c(p, w); nm <- c(nm, paste0(a, "/", b))
  }
  names(p) <- nm
  p / sum(p)
}

# Exact full conditional of the target's dominant genotype (0, 1, 2) at l.
dom_conditional <- function(sc, l = 1) {
  q <- sc$A[[l]][2]
  inds <- sc$inds
  t1 <- function(i) if (is.na(i)) q else inds[[i]]$g[l] / 2  # P(transmit allele 1)
  geno_prob <- function(h1, h2) c((1 - h1) * (1 - h2), h1 * (1 - h2) + (1 - h1) * h2, h1 * h2)
  p <- geno_prob(t1(inds[[1]]$dam), t1(inds[[1]]$sire))
  e1 <- sc$e[1]; e2 <- sc$e[2]
  obs0 <- c((1 - e2)^2, e1 * (1 - e2), e1 * e1)
  for (t in 0:2) {
    for (i in seq_along(inds)[-1]) {
      x <- inds[[i]]
      role <- if (identical(x$dam, 1)) "dam" else if (identical(x$sire, 1)) "sire" else ""
      if (role == "") next
      mate <- if (role == "dam") x$sire else x$dam
      hm <- if (identical(mate, 1)) t / 2 else t1(mate)
      p[t + 1] <- p[t + 1] * geno_prob(t / 2, hm)[x$g[l] + 1]
    }
    for (o in inds[[1]]$obs) {
      if (is.na(o[l])) next
      p[t + 1] <- p[t + 1] * if (o[l] == 0) obs0[t + 1] else 1 - obs0[t + 1]
    }
  }
  names(p) <- 0:2
  p / sum(p)
}

# Labels of codominant draws at locus l (columns 2l-1, 2l of draws).
codom_labels <- function(draws, l = 1) {
  a <- draws[, 2 * l - 1]; b <- draws[, 2 * l]
  paste0(pmin(a, b), "/", pmax(a, b))
}

# Chi-square goodness of fit of draws (labels) to the exact probabilities p;
# a correct sampler fails with probability below alpha. Cells of small
# expectation are pooled; a draw of a zero-probability genotype fails.
expect_exact_draws <- function(labels, p, alpha = 1e-8) {
  bad <- setdiff(unique(labels), names(p)[p > 0])
  expect(length(bad) == 0,
         sprintf("drawn genotypes of probability 0: %s", paste(bad, collapse = ", ")))
  if (length(bad) > 0) return(invisible())
  N <- length(labels)
  obs <- as.numeric(table(factor(labels, levels = names(p))))
  ex <- N * p
  keep <- ex >= 5
  if (sum(!keep) > 0) {
    obs <- c(obs[keep], sum(obs[!keep])); ex <- c(ex[keep], sum(ex[!keep]))
    if (ex[length(ex)] < 5) {  # fold a small pooled cell into the largest one
      j <- which.max(ex[-length(ex)])
      obs[j] <- obs[j] + obs[length(obs)]; ex[j] <- ex[j] + ex[length(ex)]
      obs <- obs[-length(obs)]; ex <- ex[-length(ex)]
    }
  }
  pos <- ex > 0; ex <- ex[pos]; obs <- obs[pos]
  if (length(ex) < 2) return(expect(TRUE, ""))
  stat <- sum((obs - ex)^2 / ex)
  lim <- qchisq(1 - alpha, df = length(ex) - 1)
  expect(stat <= lim, sprintf("chi-square %.1f above %.1f (df %d)", stat, lim, length(ex) - 1))
}

# The categorical draw of the library, replayed on R's generator: sequential
# Bernoulli draws with the running total summed in index order.
replay_categorical <- function(p) {
  tot <- Reduce(`+`, p, 0)
  for (k in seq_along(p)) {
    pp <- min(p[k] / tot, 1)
    if (rbinom(1, 1, pp) == 1) return(k - 1L)
    tot <- tot - p[k]
  }
  NA_integer_
}
