# The default screening of candidates: the largest number of mismatching
# loci (loci at which a candidate and the offspring share no allele) that a
# true parent reaches with probability of at least `alpha`, when both are
# genotyped with errors at rates up to `error_bound`.
#
# The bound is a share of genotypes observed wrongly. At every locus the
# probability that a true parent and its offspring mismatch is computed
# exactly from the allele frequencies, for two error processes, and the
# larger is used: the model's own (allelic dropout and miscalls per allele at
# half the bound, which make about that share of genotypes wrong) and random
# replacement (a genotype replaced, with probability the bound, by a random
# genotype at population frequencies). The number of mismatching loci is then a sum of independent
# Bernoulli variables over the loci (Poisson-binomial); missing loci only
# lower it, so the threshold from all loci holds for every pair.

# What parent_mismatch_prob needs of K alleles beyond the frequencies: the
# genotypes, for every (parent genotype, transmitted copy, population allele)
# the offspring genotype, and which genotype pairs share an allele.
mismatch_layout <- function(K) {
  g <- unname(unordered_genotypes(K))
  P <- nrow(g)
  grid <- expand.grid(p = seq_len(P), copy = 1:2, b = 0:(K - 1))
  a <- ifelse(grid$copy == 1, g[grid$p, 1], g[grid$p, 2])
  lo <- pmin(a, grid$b)
  o <- lo * K - lo * (lo - 1) / 2 + abs(a - grid$b) + 1
  share <- outer(seq_len(P), seq_len(P), function(i, j)
    g[i, 1] == g[j, 1] | g[i, 1] == g[j, 2] | g[i, 2] == g[j, 1] | g[i, 2] == g[j, 2])
  list(g = g, P = P, grid = grid, cell = (o - 1) * P + grid$p, share = share)
}

# Probability that a true parent and its offspring observed through the error
# matrix M (true genotypes in rows, observed in columns) share no allele.
parent_mismatch_prob <- function(freqs, M, layout = mismatch_layout(length(freqs))) {
  g <- layout$g
  P <- layout$P
  grid <- layout$grid
  hwe <- ifelse(g[, 1] == g[, 2], freqs[g[, 1] + 1]^2, 2 * freqs[g[, 1] + 1] * freqs[g[, 2] + 1])
  # offspring genotype given the parent's: one of its two alleles, and one
  # from the population
  w <- rowsum(hwe[grid$p] * 0.5 * freqs[grid$b + 1], layout$cell)
  J <- matrix(0, P, P)
  J[as.integer(rownames(w))] <- w
  obs <- t(M) %*% J %*% M
  sum(obs[!layout$share])
}

locus_mismatch_bound <- function(freqs, error_bound, layout = mismatch_layout(length(freqs))) {
  K <- length(freqs)
  freqs <- pmax(freqs, 0)
  freqs <- freqs / sum(freqs)
  g <- layout$g
  hwe <- ifelse(g[, 1] == g[, 2], freqs[g[, 1] + 1]^2, 2 * freqs[g[, 1] + 1] * freqs[g[, 2] + 1])
  model <- codominant_error_table(error_bound / 2, error_bound / 2, K)
  replace <- (1 - error_bound) * diag(nrow(g)) + error_bound * matrix(hwe, nrow(g), nrow(g),
                                                                      byrow = TRUE)
  max(parent_mismatch_prob(freqs, model, layout), parent_mismatch_prob(freqs, replace, layout))
}

# Smallest k with P(X > k) < alpha for X the number of mismatching loci of a
# true parent.
mismatch_threshold <- function(freqs, error_bound = 0.05, alpha = 1e-4) {
  # one layout per number of alleles (every locus of a SNP panel has 2)
  K <- lengths(freqs)
  layouts <- lapply(stats::setNames(nm = unique(K)), function(k) mismatch_layout(k))
  p <- vapply(seq_along(freqs), function(l)
    locus_mismatch_bound(freqs[[l]], error_bound, layouts[[as.character(K[l])]]), 0)
  dist <- 1
  for (q in p) dist <- c(dist * (1 - q), 0) + c(0, dist * q)
  tail_above <- rev(cumsum(rev(dist)))  # P(X >= k) for k = 0..n
  k <- which(c(tail_above[-1], 0) < alpha)[1] - 1L
  as.integer(k)
}
