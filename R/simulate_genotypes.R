# The genotypes of simulate_parentage(): allele frequencies, true genotypes,
# error tables and relation classes, and the observed genotypes drawn through
# an error model (the package's own or random replacement).

sim_frequencies <- function(freqs, n_loci, n_alleles, dominant, shape = 2) {
  if (is.null(freqs)) {
    if (dominant) {
      q <- stats::runif(n_loci, 0.1, 0.4)
      return(lapply(q, function(x) c(1 - x, x)))
    }
    if (is.infinite(shape)) return(lapply(n_alleles, function(n) rep(1 / n, n)))
    # a Dirichlet draw (normalised gammas)
    return(lapply(n_alleles, function(n) {
      g <- stats::rgamma(n, shape)
      g / sum(g)
    }))
  }
  if (dominant) {
    if (is.list(freqs)) freqs <- unlist(freqs)
    if (!is.numeric(freqs) || length(freqs) != n_loci || any(!is.finite(freqs)) ||
        any(freqs < 0 | freqs > 1))
      stop(sprintf("'freqs' must give one dominant-allele frequency in [0, 1] per locus (%d), got %s",
                   n_loci, show_value(freqs)), call. = FALSE)
    return(lapply(freqs, function(x) c(1 - x, x)))
  }
  if (!is.list(freqs) || length(freqs) != n_loci)
    stop(sprintf("'freqs' must be a list of %d frequency vectors (one per locus)", n_loci),
         call. = FALSE)
  for (l in seq_len(n_loci)) {
    f <- freqs[[l]]
    if (!is.numeric(f) || length(f) < 2 || any(!is.finite(f)) || any(f < 0) ||
        abs(sum(f) - 1) > 1e-8)
      stop(sprintf("'freqs[[%d]]' must hold at least 2 non-negative frequencies summing to 1, got %s",
                   l, show_value(f)), call. = FALSE)
  }
  lapply(freqs, as.numeric)
}

# Probability of each observed unordered codominant genotype (columns, in the
# order (0,0), (0,1), ..., (n-1,n-1)) given each true one (rows), for rates
# e1, e2 and n alleles.
#
# The same seven relation-class probabilities as the native error tables
# (error_tables.cpp), which the simulator keeps in R: it draws observed
# genotypes from whole rows of the n(n+1)/2 x n(n+1)/2 table, built at once
# from vectorised relation classes, whereas the native code only ever needs
# the class of one observed-true pair at a time. The tests compare the two.
codominant_error_table <- function(e1, e2, n) {
  p <- relation_class_probs(e1, e2, n)
  g <- unordered_genotypes(n)
  k <- relation_class(g[, 1], g[, 2], rep(g[, 1], each = nrow(g)), rep(g[, 2], each = nrow(g)))
  matrix(p[k + 1L], nrow(g), nrow(g), byrow = TRUE)
}

unordered_genotypes <- function(n) {
  a <- sequence(n:1, from = 0:(n - 1))
  cbind(rep(0:(n - 1), n:1), a)
}

# Probability of observing a genotype of each relation class 0..6 (below)
# given the true one, for rates e1, e2 and n alleles.
relation_class_probs <- function(e1, e2, n) {
  d <- e1 / (e1 + 1)
  m <- e2 / (n - 1)
  c <- 1 - e2
  c(c * c, m * c + d * (c - m)^2, m * m, c * c + m * m - 2 * d * (c - m)^2,
    2 * m * c, m * (m + c), 2 * m * m)
}

# Relation class 0..6 of observed (o1, o2) against true (a1, a2), vectorised.
relation_class <- function(o1, o2, a1, a2) {
  n_true <- length(a1)
  o1 <- rep(o1, length.out = n_true)
  o2 <- rep(o2, length.out = n_true)
  shared <- (o1 == a1 | o1 == a2) + (o2 == a1 | o2 == a2)
  hom_obs <- o1 == o2
  hom_true <- a1 == a2
  same <- (o1 == a1 & o2 == a2) | (o1 == a2 & o2 == a1)
  out <- integer(n_true)
  # observed homozygote
  inA <- (o1 == a1) + (o1 == a2)
  out[hom_obs] <- ifelse(inA[hom_obs] == 2, 0L, ifelse(inA[hom_obs] == 1, 1L, 2L))
  # observed heterozygote
  het <- !hom_obs
  k <- ifelse(same, 3L, ifelse(hom_true & shared > 0, 4L, ifelse(!hom_true & shared == 1, 5L, 6L)))
  out[het] <- k[het]
  out
}

observe_genotypes <- function(G, cat, E1, E2, n_alleles, dominant, missing) {
  out <- G
  n <- nrow(G)
  nloci <- length(n_alleles)
  for (l in seq_len(nloci)) {
    for (k in unique(cat)) {
      rows <- which(cat == k)
      e1 <- E1[k + 1L]
      e2 <- E2[k + 1L]
      if (dominant) {
        t <- G[rows, l]
        p1 <- c(e2 * (2 - e2), e1 * (e2 - 1) + 1, 1 - e1 * e1)[t + 1L]
        out[rows, l] <- as.integer(stats::runif(length(rows)) < p1)
      } else {
        tab <- codominant_error_table(e1, e2, n_alleles[l])
        g <- unordered_genotypes(n_alleles[l])
        a1 <- pmin(G[rows, 2 * l - 1], G[rows, 2 * l])
        a2 <- pmax(G[rows, 2 * l - 1], G[rows, 2 * l])
        ti <- a1 * n_alleles[l] - (a1 * (a1 + 1L)) %/% 2L + a2 + 1L
        # one uniform per genotype against the cumulative row of its true one
        cum <- t(apply(tab, 1, cumsum))
        u <- stats::runif(length(ti))
        oi <- pmin(1L + rowSums(u > cum[ti, , drop = FALSE]), nrow(g))
        # allele order within an observed heterozygote is random
        flip <- stats::runif(length(rows)) < 0.5
        out[rows, 2 * l - 1] <- ifelse(flip, g[oi, 2], g[oi, 1])
        out[rows, 2 * l] <- ifelse(flip, g[oi, 1], g[oi, 2])
      }
    }
    if (missing > 0) {
      miss <- stats::runif(n) < missing
      if (dominant) out[miss, l] <- missing_allele
      else out[miss, c(2 * l - 1, 2 * l)] <- missing_allele
    }
  }
  out
}

# Random replacement errors: each genotype of each sample (row) is replaced,
# with probability rate[row], by a genotype drawn from the allele
# frequencies under Hardy-Weinberg proportions; then genotypes go missing
# with probability 'missing'. Dominant rows hold copies of the dominant
# allele (the second of each locus' frequencies) and leave as phenotypes.
replace_genotypes <- function(G, rate, freqs, dominant, missing) {
  out <- G
  n <- nrow(G)
  for (l in seq_along(freqs)) {
    hit <- which(stats::runif(n) < rate)
    m <- length(hit)
    a1 <- sample.int(length(freqs[[l]]), m, TRUE, freqs[[l]]) - 1L
    a2 <- sample.int(length(freqs[[l]]), m, TRUE, freqs[[l]]) - 1L
    if (dominant) {
      out[hit, l] <- a1 + a2
    } else {
      out[hit, 2 * l - 1] <- a1
      out[hit, 2 * l] <- a2
    }
    if (missing > 0) {
      miss <- stats::runif(n) < missing
      if (dominant) out[miss, l] <- -999L
      else out[miss, c(2 * l - 1, 2 * l)] <- -999L
    }
  }
  if (dominant) out[out != -999L] <- as.integer(out[out != -999L] > 0)
  out
}
