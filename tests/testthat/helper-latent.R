# Brute-force posterior of the latent-parent model on tiny data, written
# from the model's definition (R/sibships.R, src/collapsed/latent_parents.h)
# without the package's code: every configuration of dams and sires
# (genotyped candidates, and partitions of the offspring with an unsampled
# parent into latent parents) is enumerated, and every latent parent's
# genotype summed out jointly per locus by enumeration.

# P(observed genotype | true genotype) of the codominant error model.
bf_error_prob <- function(obs, true, e1, e2, K) {
  d <- e1 / (e1 + 1)
  m <- e2 / (K - 1)
  c <- 1 - e2
  tab <- c(c * c, m * c + d * (c - m)^2, m * m, c * c + m * m - 2 * d * (c - m)^2, 2 * m * c,
           m * (m + c), 2 * m * m)
  o1 <- obs[1]; o2 <- obs[2]; a1 <- true[1]; a2 <- true[2]
  k <- if (o1 == o2) {
    if (o1 == a1 && o1 == a2) 0 else if (o1 == a1 || o1 == a2) 1 else 2
  } else {
    k <- if (a1 == a2) 4 else 5
    if (o1 == a1) {
      if (o2 == a2) k <- 3
    } else {
      if (o2 == a1 && o1 == a2) k <- 3
      if (o2 != a1 && o2 != a2 && o1 != a2) k <- 6
    }
    k
  }
  tab[k + 1]
}

bf_genotypes <- function(K) {
  g <- expand.grid(a = 0:(K - 1), b = 0:(K - 1))
  g <- g[g$a <= g$b, ]
  g[order(g$a, g$b), ]
}

# Per individual (1-based index into ind_ids) and locus: P(samples | genotype).
bf_lik <- function(d, who, l, e1, e2) {
  K <- d$nall[l]
  G <- bf_genotypes(K)
  Gobs <- matrix(d$Gobs, nrow = d$nsamp, byrow = TRUE)
  rows <- which(d$id == who - 1)
  vapply(seq_len(nrow(G)), function(g) {
    p <- 1
    for (r in rows) {
      o <- Gobs[r, 2 * l - 1:0]
      if (o[1] == -999) next
      o <- sort(o)
      p <- p * bf_error_prob(o, c(G$a[g], G$b[g]), e1, e2, K)
    }
    p
  }, 0)
}

bf_freqs <- function(d, l) {
  off <- c(0, cumsum(d$nall))[l]
  d$A[off + seq_len(d$nall[l])]
}

bf_hw <- function(A, G) ifelse(G$a == G$b, A[G$a + 1]^2, 2 * A[G$a + 1] * A[G$b + 1])

# Transmission vector of a genotyped individual (its own samples only).
bf_trans <- function(d, who, l, e1, e2) {
  K <- d$nall[l]
  G <- bf_genotypes(K)
  A <- bf_freqs(d, l)
  q <- bf_hw(A, G) * bf_lik(d, who, l, e1, e2)
  t <- numeric(K)
  for (g in seq_len(nrow(G))) {
    t[G$a[g] + 1] <- t[G$a[g] + 1] + q[g] / 2
    t[G$b[g] + 1] <- t[G$b[g] + 1] + q[g] / 2
  }
  t / sum(q)
}

# Set partitions of n items as restricted growth strings.
bf_partitions <- function(n) {
  if (n == 0) return(list(integer(0)))
  out <- list(1L)
  if (n > 1) for (k in 2:n) {
    out <- unlist(lapply(out, function(p) lapply(seq_len(max(p) + 1), function(v) c(p, v))),
                  recursive = FALSE)
  }
  out
}

# Every configuration of one role: per offspring a token, "c<id>" for a
# genotyped candidate (0-based id) or "L<k>" for latent parent k.
bf_role_configs <- function(d, role) {
  n <- d$noff
  ids <- split(if (role == "dam") d$damid else d$sireid,
               rep(seq_len(n), if (role == "dam") d$ndam else d$nsire))
  opts <- lapply(ids, function(x) {
    x <- x[x < d$nind]
    c(if (length(x)) paste0("c", x), if (d$unsampled[[role]]) "L")
  })
  grid <- expand.grid(opts, stringsAsFactors = FALSE)
  out <- list()
  for (r in seq_len(nrow(grid))) {
    tok <- unlist(grid[r, ])
    lat <- which(tok == "L")
    for (p in bf_partitions(length(lat))) {
      t2 <- tok
      t2[lat] <- paste0("L", p)
      out[[length(out) + 1]] <- unname(t2)
    }
  }
  out
}

# Log prior of one role's configuration (no covariates): 1 / (N + U) for
# each offspring's parent and U! / (U - K)! labellings of K latent parents.
bf_role_prior <- function(d, role, tok, U) {
  nt <- if (role == "dam") d$ntdam else d$ntsire
  if (!d$unsampled[[role]]) return(sum(-log(nt)))
  K <- length(unique(tok[grepl("^L", tok)]))
  sum(-log(nt - 1 + U)) + lgamma(U + 1) - lgamma(U - K + 1)
}

# Per locus: the genotype table, HW frequencies, every individual's
# P(samples | genotype) and genotype posterior, and per offspring the
# matrix Q[gd, gs] = P(offspring samples | dam genotype gd, sire genotype gs).
bf_locus_tables <- function(d, e1, e2) {
  lapply(seq_len(d$nloci), function(l) {
    K <- d$nall[l]
    G <- bf_genotypes(K)
    ng <- nrow(G)
    hw <- bf_hw(bf_freqs(d, l), G)
    lik <- lapply(seq_len(d$nind), function(w) bf_lik(d, w, l, e1, e2))
    post <- lapply(lik, function(x) hw * x / sum(hw * x))
    # P(child genotype c | parents gd, gs)
    trans <- function(g) {
      t <- numeric(K)
      t[G$a[g] + 1] <- t[G$a[g] + 1] + 0.5
      t[G$b[g] + 1] <- t[G$b[g] + 1] + 0.5
      t
    }
    Q <- lapply(d$offid + 1, function(o) {
      q <- matrix(0, ng, ng)
      for (gd in seq_len(ng)) for (gs in seq_len(ng)) {
        td <- trans(gd)
        ts <- trans(gs)
        pc <- ifelse(G$a == G$b, td[G$a + 1] * ts[G$a + 1],
                     td[G$a + 1] * ts[G$b + 1] + td[G$b + 1] * ts[G$a + 1])
        q[gd, gs] <- sum(lik[[o]] * pc)
      }
      q
    })
    list(ng = ng, hw = hw, post = post, Q = Q)
  })
}

# Log-likelihood of the offspring given both roles' configurations, latent
# genotypes summed out jointly at every locus (a genotyped parent enters
# through its own genotype posterior, i.e. its transmission vector).
bf_loglik <- function(d, dtok, stok, tables) {
  ll <- 0
  Ld <- sort(unique(dtok[grepl("^L", dtok)]))
  Ls <- sort(unique(stok[grepl("^L", stok)]))
  nl <- length(Ld) + length(Ls)
  for (tb in tables) {
    ng <- tb$ng
    combos <- as.matrix(expand.grid(rep(list(seq_len(ng)), max(nl, 1))))
    if (nl == 0) combos <- combos[1, , drop = FALSE]
    p <- if (nl > 0) apply(matrix(tb$hw[combos[, seq_len(nl)]], nrow(combos)), 1, prod)
         else 1
    side <- function(tok, Lset, offset) {
      if (grepl("^c", tok))
        return(matrix(tb$post[[as.integer(sub("c", "", tok)) + 1]], nrow(combos), ng,
                      byrow = TRUE))
      g <- combos[, offset + match(tok, Lset)]
      m <- matrix(0, nrow(combos), ng)
      m[cbind(seq_len(nrow(combos)), g)] <- 1
      m
    }
    for (i in seq_along(dtok)) {
      D <- side(dtok[i], Ld, 0)
      S <- side(stok[i], Ls, length(Ld))
      p <- p * rowSums((D %*% tb$Q[[i]]) * S)
    }
    ll <- ll + log(sum(p))
  }
  ll
}

# Exact posterior over joint configurations: a named vector of
# probabilities, names "dam tokens | sire tokens".
bf_posterior <- function(d, e1, e2, us, us_prior = NULL) {
  if (!is.null(us_prior)) return(bf_posterior_us(d, e1, e2, us_prior))
  lp <- bf_config_logpost(d, e1, e2, us)
  p <- exp(lp - max(lp))
  p / sum(p)
}

# log of the unnormalised posterior of every joint configuration at error
# rates e1, e2 and unsampled numbers us (named by configuration); the log of
# their sum is the log marginal likelihood of the rates.
bf_config_logpost <- function(d, e1, e2, us) {
  Ud <- us[1]
  Us <- us[length(us)]
  dc <- bf_role_configs(d, "dam")
  sc <- bf_role_configs(d, "sire")
  tables <- bf_locus_tables(d, e1, e2)
  keys <- character(0)
  lp <- numeric(0)
  for (a in dc) for (b in sc) {
    Kd <- length(unique(a[grepl("^L", a)]))
    Ks <- length(unique(b[grepl("^L", b)]))
    # the prior's support: K latent parents need U > K - 1
    if ((d$unsampled[["dam"]] && Kd >= Ud + 1) || (d$unsampled[["sire"]] && Ks >= Us + 1)) next
    keys <- c(keys, paste(paste(a, collapse = ","), paste(b, collapse = ","), sep = " | "))
    lp <- c(lp, bf_role_prior(d, "dam", a, Ud) + bf_role_prior(d, "sire", b, Us) +
              bf_loglik(d, a, b, tables))
  }
  stats::setNames(lp, keys)
}

# The same keys from stored pedigrees (rows: dams then sires, 0-based ids).
bf_keys <- function(d, peds) {
  n <- d$noff
  tok <- function(x) {
    lat <- x >= d$nind
    out <- paste0("c", x)
    out[lat] <- paste0("L", match(x[lat], unique(x[lat])))
    paste(out, collapse = ",")
  }
  apply(peds, 1, function(r) paste(tok(r[seq_len(n)]), tok(r[n + seq_len(n)]), sep = " | "))
}

# The same with the unsampled numbers summed out under a log-normal prior
# (meanlog, sdlog; the same for dams and sires) on the whole numbers 1 ..
# top, top = min(1e5, max(2 n + 50, exp(meanlog + 5 sdlog))), n offspring.
bf_posterior_us <- function(d, e1, e2, us_prior) {
  top <- floor(min(1e5, max(2 * d$noff + 50, exp(us_prior[1] + 5 * us_prior[2]))))
  U <- seq_len(top)
  lprior <- stats::dlnorm(U, us_prior[1], us_prior[2], log = TRUE)
  dc <- bf_role_configs(d, "dam")
  sc <- bf_role_configs(d, "sire")
  tables <- bf_locus_tables(d, e1, e2)
  # log sum over U of prior(U) * P(role configuration | U)
  role_marginal <- function(role, tok) {
    if (!d$unsampled[[role]]) return(bf_role_prior(d, role, tok, 0))
    K <- length(unique(tok[grepl("^L", tok)]))
    ok <- U >= K
    v <- vapply(U[ok], function(u) bf_role_prior(d, role, tok, u), 0) + lprior[ok]
    max(v) + log(sum(exp(v - max(v))))
  }
  keys <- character(0)
  lp <- numeric(0)
  for (a in dc) for (b in sc) {
    keys <- c(keys, paste(paste(a, collapse = ","), paste(b, collapse = ","), sep = " | "))
    lp <- c(lp, role_marginal("dam", a) + role_marginal("sire", b) + bf_loglik(d, a, b, tables))
  }
  p <- exp(lp - max(lp))
  stats::setNames(p / sum(p), keys)
}
