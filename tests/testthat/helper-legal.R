# Fixtures and independent checks for legalG.
#
# Pedigrees are 0-based: dam[i + 1] / sire[i + 1] hold the parents of
# individual i, with nind meaning unknown. Genotypes are matrices with one row
# per individual: codominant 2 columns per locus (allele codes 0-based, -999
# missing), dominant one column per locus (0, 1, 2 or -999).

# Calls legalG and returns the genotypes in the same matrix layout, the flag
# and the raw output vector.
run_legal <- function(dam, sire, G, freqs, mtype = 1L, maxall = max(lengths(freqs))) {
  nind <- nrow(G)
  nloci <- length(freqs)
  res <- dr_legalG(as.integer(nind), as.integer(dam), as.integer(sire),
            as.integer(nloci), as.integer(lengths(freqs)), as.integer(maxall),
            as.double(unlist(freqs)), G = as.integer(t(G)), legal = TRUE,
            as.integer(mtype))
  out <- if (mtype == 1) {
    matrix(aperm(array(res$G, c(2, nind, nloci)), c(2, 1, 3)), nind)
  } else {
    matrix(res$G, nind, nloci)
  }
  list(G = out, legal = res$legal, raw = res$G)
}

# Copies of an allele a parent with dominant code g can pass on; NA = unknown.
dom_transmits <- function(g) {
  if (is.na(g)) return(0:1)
  switch(as.character(g), "0" = 0L, "1" = 0:1, "2" = 1L)
}

# Logical matrix (individual x locus): TRUE where the genotype in G is
# complete and its alleles can come from the individual's known parents,
# whose genotypes are taken from Gpar.
legal_cells <- function(dam, sire, G, nall, mtype = 1L, Gpar = G) {
  nind <- nrow(G)
  nloci <- length(nall)
  ok <- matrix(FALSE, nind, nloci)
  for (i in seq_len(nind)) for (l in seq_len(nloci)) {
    d <- dam[i]; s <- sire[i]
    if (mtype == 1) {
      cols <- c(2 * l - 1, 2 * l)
      a <- G[i, cols]
      if (any(a < 0 | a >= nall[l])) next
      pd <- if (d < nind) Gpar[d + 1, cols] else NULL
      ps <- if (s < nind) Gpar[s + 1, cols] else NULL
      ok[i, l] <- if (is.null(pd) && is.null(ps)) {
        TRUE
      } else if (is.null(pd) || is.null(ps)) {
        any(a %in% c(pd, ps))
      } else {
        (a[1] %in% pd && a[2] %in% ps) || (a[2] %in% pd && a[1] %in% ps)
      }
    } else {
      g <- G[i, l]
      if (!g %in% 0:2) next
      td <- dom_transmits(if (d < nind) Gpar[d + 1, l] else NA)
      ts <- dom_transmits(if (s < nind) Gpar[s + 1, l] else NA)
      ok[i, l] <- g %in% outer(td, ts, "+")
    }
  }
  ok
}

# A random pedigree of several generations with true genotypes drawn by
# Mendelian transmission, then missing values and genotyping errors; with
# shuffle = TRUE the individuals are relabelled at random, so parents often
# have higher indices than their children.
random_pedigree <- function(mtype, nind = 30, nloci = 3, p_unknown = 0.25,
                            p_missing = 0.2, p_error = 0.1, shuffle = TRUE,
                            selfing = FALSE) {
  nall <- if (mtype == 1) sample(2:6, nloci, replace = TRUE) else rep(2L, nloci)
  freqs <- lapply(nall, function(k) { f <- rgamma(k, 1) + 0.05; f / sum(f) })
  nf <- sample(3:6, 1)
  dam <- sire <- rep(nind, nind)
  for (i in seq(nf + 1, nind)) {
    pick <- function() if (runif(1) < p_unknown) nind else sample.int(i - 1, 1) - 1L
    dam[i] <- pick()
    sire[i] <- if (selfing && runif(1) < 0.2) dam[i] else pick()
  }
  w <- if (mtype == 1) 2 * nloci else nloci
  G <- matrix(0L, nind, w)
  for (i in seq_len(nind)) for (l in seq_len(nloci)) {
    draw_from <- function(p) {
      if (p < nind) {
        if (mtype == 1) G[p + 1, 2 * l - 2 + sample.int(2, 1)]
        else rbinom(1, 1, G[p + 1, l] / 2)
      } else if (mtype == 1) sample.int(nall[l], 1, prob = freqs[[l]]) - 1L
      else rbinom(1, 1, freqs[[l]][2])
    }
    a <- c(draw_from(dam[i]), draw_from(sire[i]))
    if (mtype == 1) G[i, c(2 * l - 1, 2 * l)] <- a else G[i, l] <- sum(a)
  }
  truth <- G
  for (i in seq_len(nind)) for (l in seq_len(nloci)) {
    if (mtype == 1) {
      cols <- c(2 * l - 1, 2 * l)
      if (runif(1) < p_error) G[i, cols[sample.int(2, 1)]] <- sample.int(nall[l], 1) - 1L
      if (runif(1) < p_missing) G[i, cols] <- -999L
    } else {
      if (runif(1) < p_error) G[i, l] <- sample(setdiff(0:2, G[i, l]), 1)
      if (runif(1) < p_missing) G[i, l] <- -999L
    }
  }
  if (shuffle) {
    perm <- sample.int(nind)          # new label of old individual k is perm[k]
    inv <- order(perm)                # old individual at new position
    relabel <- function(p) ifelse(p < nind, perm[p + 1] - 1L, nind)
    dam <- relabel(dam)[inv]
    sire <- relabel(sire)[inv]
    G <- G[inv, , drop = FALSE]
    truth <- truth[inv, , drop = FALSE]
  }
  list(dam = as.integer(dam), sire = as.integer(sire), G = G, truth = truth,
       freqs = freqs, nall = nall, mtype = mtype)
}

# Straight transcription of the repair rules for pedigrees whose parents come
# before their children, drawing from R's generator in the same order; used to
# pin down the exact stream of draws.
ref_multinom1 <- function(w) {
  p_tot <- 0
  for (x in w) p_tot <- p_tot + x
  for (k in seq_along(w)) {
    pp <- min(w[k] / p_tot, 1)
    if (rbinom(1, 1, pp) == 1) return(k - 1L)
    p_tot <- p_tot - w[k]
  }
  stop("no category drawn")
}

ref_legal <- function(dam, sire, G, freqs, mtype) {
  nind <- nrow(G)
  legal <- TRUE
  coin <- function() rbinom(1, 1, 0.5) == 1
  bern <- function(x) rbinom(1, 1, if (is.nan(x)) 0 else x)
  kids <- lapply(seq_len(nind) - 1L, function(x) which(dam == x | sire == x) - 1L)
  for (i in seq_len(nind) - 1L) for (l in seq_along(freqs)) {
    A <- freqs[[l]]
    d <- dam[i + 1]; s <- sire[i + 1]
    if (mtype == 1) {
      cols <- c(2 * l - 1, 2 * l)
      g <- G[i + 1, cols]
      if (d == nind && s == nind) {
        if (g[1] != -999) next
        if (!length(kids[[i + 1]])) {
          g[1] <- ref_multinom1(A); g[2] <- ref_multinom1(A)
        } else {
          w <- rep(0.001, length(A)); n <- 0
          for (ch in kids[[i + 1]]) {
            cg <- G[ch + 1, cols]
            if (cg[1] == -999) next
            op <- if (sire[ch + 1] == i) dam[ch + 1] else sire[ch + 1]
            og <- if (op == i) g else if (op < nind) G[op + 1, cols] else c(-999, -999)
            for (a in cg) {
              if (n == 2 || a %in% og || a == g[1]) w[a + 1] <- w[a + 1] + 1
              else { n <- n + 1; g[n] <- a }
            }
          }
          if (n < 2) {
            if (n == 0) g[1] <- ref_multinom1(w)
            if (w[g[1] + 1] > 1) w[g[1] + 1] <- w[g[1] + 1] - 1
            g[2] <- ref_multinom1(w)
          }
        }
      } else if (d == nind || s == nind) {
        p <- G[min(d, s) + 1, cols]
        if (!any(g %in% p)) { legal <- FALSE; g[2] <- if (coin()) p[1] else p[2] }
        if (g[1] == -999) g[1] <- ref_multinom1(A)
      } else {
        pd <- G[d + 1, cols]; ps <- G[s + 1, cols]
        if (!((g[1] %in% pd && g[2] %in% ps) || (g[2] %in% pd && g[1] %in% ps))) {
          legal <- FALSE
          if (g[1] %in% pd) g[2] <- if (coin()) ps[1] else ps[2]
          else if (g[2] %in% pd) g[1] <- if (coin()) ps[1] else ps[2]
          else if (g[1] %in% ps) g[2] <- if (coin()) pd[1] else pd[2]
          else if (g[2] %in% ps) g[1] <- if (coin()) pd[1] else pd[2]
          else { g[1] <- if (coin()) pd[1] else pd[2]; g[2] <- if (coin()) ps[1] else ps[2] }
        }
      }
      G[i + 1, cols] <- g
    } else {
      g <- G[i + 1, l]
      phom <- A[1]^2; qhom <- A[2]^2; pqhet <- 2 * A[1] * A[2]
      if (d == nind && s == nind) {
        if (g == -999) {
          g <- bern(sqrt(qhom)) + bern(sqrt(qhom))
          for (ch in kids[[i + 1]]) {
            cg <- G[ch + 1, l]
            if (cg == -999) next
            selfed <- dam[ch + 1] == i && sire[ch + 1] == i
            op <- if (sire[ch + 1] == i) dam[ch + 1] else sire[ch + 1]
            og <- if (op < nind && G[op + 1, l] != -999) G[op + 1, l] else NA
            suits <- function(f) {
              cg %in% outer(dom_transmits(f), dom_transmits(if (selfed) f else og), "+")
            }
            if (any(sapply(0:2, suits)) && !suits(g)) { g <- 1; break }
          }
        }
      } else if (d == nind || s == nind) {
        pg <- G[min(d, s) + 1, l]
        if (pg == 0 && g %in% c(2, -999)) g <- if (bern(phom / (0.5 * pqhet + phom))) 0 else 1
        else if (pg == 1 && g == -999) {
          g <- if (coin()) 1 else 2 * bern(sqrt(qhom) / (sqrt(phom) + sqrt(qhom)))
        } else if (pg == 2 && g %in% c(0, -999)) g <- if (bern(qhom / (0.5 * pqhet + qhom))) 2 else 1
      } else {
        pc <- sort(c(G[d + 1, l], G[s + 1, l]))
        key <- paste(pc, collapse = "")
        if (key == "00" && g != 0) { g <- 0; legal <- FALSE }
        else if (key == "01" && g %in% c(2, -999)) {
          g <- if (bern(qhom / (qhom + pqhet))) 0 else 1; legal <- FALSE
        } else if (key == "02" && g != 1) { g <- 1; legal <- FALSE }
        else if (key == "12" && g %in% c(0, -999)) {
          g <- if (bern(phom / (phom + pqhet))) 2 else 1; legal <- FALSE
        } else if (key == "22" && g != 2) { g <- 2; legal <- FALSE }
        else if (key == "11" && g == -999) g <- coin() + coin()
      }
      G[i + 1, l] <- g
    }
  }
  list(G = G, legal = legal)
}
