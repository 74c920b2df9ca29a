# Brute-force likelihood of two individuals' samples under IBD coefficients
# (k0, k1, k2), by enumerating every ordered allele assignment: independent
# alleles (k0), one allele shared (k1), both shared (k2), each observed
# through the error model's table of every observed genotype given the true.
relationship_oracle <- function(nd, E1, E2, a, b, k) {
  width <- if (nd$mtype == 1L) 2L * nd$nloci else nd$nloci
  G <- matrix(nd$Gobs, nd$nsamp, width, byrow = TRUE)
  aoff <- c(0L, cumsum(nd$nall))
  ll <- 0
  for (l in seq_len(nd$nloci)) {
    n <- nd$nall[l]
    f <- nd$A[aoff[l] + seq_len(n)]
    # P(samples of individual i | true ordered alleles x, y)
    obs_lik <- function(i, x, y) {
      p <- 1
      for (s in which(nd$id == i)) {
        cat <- nd$categories[s] + 1L
        if (nd$mtype == 1L) {
          o <- G[s, 2L * l - 1:0]
          if (o[1] == -999L) next
          tab <- Deredov:::codominant_error_table(E1[cat], E2[cat], n)
          g <- Deredov:::unordered_genotypes(n)
          row <- which(g[, 1] == min(x, y) & g[, 2] == max(x, y))
          col <- which(g[, 1] == min(o) & g[, 2] == max(o))
          p <- p * tab[row, col]
        } else {
          o <- G[s, l]
          if (o == -999L) next
          e1 <- E1[cat]
          e2 <- E2[cat]
          p1 <- c(e2 * (2 - e2), e1 * (e2 - 1) + 1, 1 - e1 * e1)[x + y + 1L]
          p <- p * (if (o == 1L) p1 else 1 - p1)
        }
      }
      p
    }
    L <- 0
    al <- seq_len(n) - 1L
    for (x1 in al) for (x2 in al) for (y1 in al) for (y2 in al) {
      pa <- obs_lik(a, x1, x2)
      L <- L + k[1] * f[x1 + 1] * f[x2 + 1] * f[y1 + 1] * f[y2 + 1] * pa * obs_lik(b, y1, y2)
      # one allele shared: b's first allele is a's first
      if (y1 == x1)
        L <- L + k[2] * f[x1 + 1] * f[x2 + 1] * f[y2 + 1] * pa * obs_lik(b, x1, y2)
      if (y1 == x1 && y2 == x2)
        L <- L + k[3] * f[x1 + 1] * f[x2 + 1] * pa * obs_lik(b, x1, x2)
    }
    ll <- ll + log(L)
  }
  ll
}

relationship_ibd <- list(c(0, 1, 0), c(0.25, 0.5, 0.25), c(0.5, 0.5, 0), c(0.75, 0.25, 0),
                         c(1, 0, 0))
