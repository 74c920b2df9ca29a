# Random data sets, calls into the library and independent references for the
# genetic design matrices and the genotyping-error model.

# ---- random data ---------------------------------------------------------------

# Allele frequencies of nloci loci with nall[l] alleles, concatenated.
random_allele_freqs <- function(nall) {
  unlist(lapply(nall, function(k) {
    f <- stats::rgamma(k, 1) + 0.05
    f / sum(f)
  }))
}

# A data set in fillXG's layout. Candidate lists mix sampled individuals and
# unsampled ones (identifiers >= nind, the last entry always unsampled).
# Codominant (mtype 1): allele codes 0..nall-1, a missing genotype has -999 as
# first code and junk as second. Dominant (mtype 2): `codes` are the values a
# genotype takes (0:1 phenotypes, 0:2 true genotype codes), -999 missing.
design_data <- function(nind = 12, noff = 4, nloci = 3, nall = 4, mtype = 1, max_cand = 4,
                        pmiss = 0, codes = 0:1, extra_width = 0) {
  nall <- rep_len(if (mtype == 2) 2 else nall, nloci)
  if (mtype == 1) {
    G <- matrix(0L, nind, 2 * nloci)
    for (l in seq_len(nloci)) {
      G[, 2 * l - 1] <- sample.int(nall[l], nind, replace = TRUE) - 1L
      G[, 2 * l] <- sample.int(nall[l], nind, replace = TRUE) - 1L
      miss <- stats::runif(nind) < pmiss
      G[miss, 2 * l - 1] <- -999L
      G[miss, 2 * l] <- sample(c(-999L, 0L, 7L), sum(miss), replace = TRUE)
    }
  } else {
    G <- matrix(sample(codes, nind * nloci, replace = TRUE), nind, nloci)
    G[stats::runif(nind * nloci) < pmiss] <- -999L
  }
  ndam <- sample.int(max_cand, noff, replace = TRUE)
  nsire <- sample.int(max_cand, noff, replace = TRUE)
  cand <- function(n) c(sample(c(0:(nind - 1), nind + 0:1), n - 1, replace = TRUE), nind + 5L)
  list(nind = as.integer(nind), noff = as.integer(noff), ndam = as.integer(ndam),
       nsire = as.integer(nsire), nloci = as.integer(nloci), nall = as.integer(nall),
       maxall = as.integer(max(nall) + extra_width),
       offid = as.integer(sample.int(nind, noff) - 1L),
       damid = as.integer(unlist(lapply(ndam, cand))),
       sireid = as.integer(unlist(lapply(nsire, cand))),
       A = random_allele_freqs(nall), G = G, mtype = as.integer(mtype))
}

# Offspring, dam position and sire position (1-based) of every output row.
pair_rows <- function(dat) {
  do.call(rbind, lapply(seq_len(dat$noff), function(i)
    data.frame(off = i, d = rep(seq_len(dat$ndam[i]), each = dat$nsire[i]),
               s = rep(seq_len(dat$nsire[i]), dat$ndam[i]))))
}

# ---- calls into the library ---------------------------------------------------

fill_xg <- function(dat, E1 = 0, E2 = 0) {
  dr_fillXG(dat$nind, dat$noff, dat$ndam, dat$nsire, dat$nloci, dat$nall, dat$maxall,
     0L, dat$offid, dat$damid, dat$sireid,
     X = double(sum(as.numeric(dat$ndam) * dat$nsire)), as.double(dat$A), as.double(E1),
     as.double(E2), as.integer(t(dat$G)), dat$mtype)$X
}

# which = "mendel" (mendelian_pair_rows on dat$G as true genotypes) or "cervus"
# (observed_pair_rows with fillXG's error set-up); plain = the pair-by-pair
# reference. Returns the pair vector (built `reps` times over).
design_matrix <- function(dat, which = c("mendel", "cervus"), plain = FALSE, E1 = 0, E2 = 0,
                          reps = 1L) {
  which <- match.arg(which)
  r <- dr_test_design(as.integer(which == "cervus"), as.integer(plain), as.integer(reps),
          dat$nind, dat$noff, dat$ndam, dat$nsire, dat$nloci, dat$nall, dat$maxall, dat$offid,
          dat$damid, dat$sireid, as.double(dat$A), as.double(E1), as.double(E2),
          as.integer(t(dat$G)), dat$mtype, X = double(sum(as.numeric(dat$ndam) * dat$nsire)))
  r$X
}

error_tables <- function(E1, E2, nall, ncat = 1L, perlocus = FALSE, log = FALSE, mtype = 1L) {
  width <- c(7L, 6L)[mtype]
  if (is.na(width)) width <- 4L
  nloci <- length(nall)
  r <- dr_test_error_mat(as.double(E1), as.double(E2), length(E1), as.integer(ncat),
          as.integer(nall), as.integer(nloci), as.integer(log), as.integer(perlocus),
          as.integer(mtype), out = double(nloci * ncat * width))$out
  # [locus, category, entry]
  aperm(array(r, c(width, ncat, nloci)), c(3, 2, 1))
}

# LE: array [locus, category, entry] as error_tables() returns it.
lle_g <- function(Gobs, G, id, categories, LE, mtype = 1L) {
  dr_test_lle_g(as.integer(t(Gobs)), as.integer(t(G)), nrow(Gobs), nrow(G),
     as.integer(dim(LE)[1]), as.integer(id), as.integer(categories),
     as.double(aperm(LE, c(3, 2, 1))), as.integer(dim(LE)[2]), as.integer(mtype),
     out = double(1) )$out
}

# ---- Mendelian references ---------------------------------------------------------

# Distribution of the allele a parent transmits: half to each of its two
# alleles, or the population frequencies when it has no genotype.
transmitted_allele <- function(g, freq) {
  if (is.null(g)) return(freq)
  p <- numeric(length(freq))
  p[g[1] + 1] <- p[g[1] + 1] + 0.5
  p[g[2] + 1] <- p[g[2] + 1] + 0.5
  p
}

# P(offspring genotype o | dam, sire), summing over the gametes of both parents.
mendel_pair_prob <- function(o, dam, sire, freq) {
  pd <- transmitted_allele(dam, freq)
  ps <- transmitted_allele(sire, freq)
  if (o[1] == o[2]) return(pd[o[1] + 1] * ps[o[1] + 1])
  pd[o[1] + 1] * ps[o[2] + 1] + pd[o[2] + 1] * ps[o[1] + 1]
}

# Dominant genotype codes count copies of the allele of frequency q. A parent
# of code g passes that allele with probability g/2; an unsampled parent
# passes it with probability q and the other allele with probability p.
mendel_pair_prob_dominant <- function(o, dg, sg, p, q) {
  pass <- function(g) if (is.null(g)) c(p, q) else c(1 - g / 2, g / 2)
  d <- pass(dg)
  s <- pass(sg)
  switch(o + 1, d[1] * s[1], d[1] * s[2] + d[2] * s[1], d[2] * s[2])
}

locus_genotype <- function(dat, id, l) {
  if (id >= dat$nind) return(NULL)
  g <- dat$G[id + 1, c(2 * l - 1, 2 * l)]
  if (g[1] == -999) NULL else g
}

locus_freqs <- function(dat, l) {
  off <- c(0, cumsum(dat$nall))
  dat$A[off[l] + seq_len(dat$nall[l])]
}

# The pair vector of a whole data set from a per-locus factor
# f(dat, l, offspring id, dam id, sire id); NA factors (missing offspring)
# count as 1.
pair_locus_product <- function(dat, f) {
  rows <- pair_rows(dat)
  dstart <- c(0, cumsum(dat$ndam))
  sstart <- c(0, cumsum(dat$nsire))
  vapply(seq_len(nrow(rows)), function(k) {
    i <- rows$off[k]
    dam <- dat$damid[dstart[i] + rows$d[k]]
    sire <- dat$sireid[sstart[i] + rows$s[k]]
    v <- 1
    for (l in seq_len(dat$nloci)) {
      x <- f(dat, l, dat$offid[i], dam, sire)
      if (!is.na(x)) v <- v * x
    }
    v
  }, numeric(1))
}

# Transmission probabilities of true genotypes (codominant or dominant).
mendel_reference <- function(dat) {
  pair_locus_product(dat, function(dat, l, off, dam, sire) {
    if (dat$mtype == 2) {
      geno <- function(id) if (id >= dat$nind) NULL else dat$G[id + 1, l]
      fr <- locus_freqs(dat, l)
      return(mendel_pair_prob_dominant(dat$G[off + 1, l], geno(dam), geno(sire), fr[1], fr[2]))
    }
    mendel_pair_prob(locus_genotype(dat, off, l), locus_genotype(dat, dam, l),
                     locus_genotype(dat, sire, l), locus_freqs(dat, l))
  })
}

# Codominant Cervus model: with probability E a typed genotype is a random
# draw from the population, mixing the Mendelian probabilities computed above.
cervus_reference <- function(dat, E) {
  pair_locus_product(dat, function(dat, l, off, dam, sire) {
    o <- locus_genotype(dat, off, l)
    if (is.null(o)) return(NA)
    fr <- locus_freqs(dat, l)
    dg <- locus_genotype(dat, dam, l)
    sg <- locus_genotype(dat, sire, l)
    pG <- mendel_pair_prob(o, NULL, NULL, fr)
    if (is.null(dg) && is.null(sg)) return(pG)
    if (is.null(sg)) return(mendel_pair_prob(o, dg, NULL, fr) * (1 - E)^2 + pG * E * (2 - E))
    if (is.null(dg)) return(mendel_pair_prob(o, NULL, sg, fr) * (1 - E)^2 + pG * E * (2 - E))
    pG * E^2 * (4 - 3 * E) + mendel_pair_prob(o, dg, sg, fr) * (1 - E)^3 +
      E * (1 - E)^2 * (pG + mendel_pair_prob(o, dg, NULL, fr) + mendel_pair_prob(o, NULL, sg, fr))
  })
}

# Dominant phenotypes: P(observed phenotype | true class), class 0 = code 0,
# class 1 = codes 1 and 2 in their Hardy-Weinberg proportions (relative
# weights 2p : 1-p after cancelling 1-p, which also covers p = 1); e is the
# phenotype-by-code table, e[obs*3 + code + 1].
phenotype_given_class <- function(p, e) {
  P <- matrix(0, 2, 2)  # [class + 1, obs + 1]
  P[1, ] <- c(e[1], e[4]) / (e[1] + e[4])
  num <- c(2 * p * e[2] + (1 - p) * e[3], 2 * p * e[5] + (1 - p) * e[6])
  P[2, ] <- num / sum(num)
  P
}

# Sum over the true classes of the typed parents and of the offspring of
# error probabilities times transmission: a class-1 parent passes the code-0
# allele with probability p/(1+p), an untyped parent with probability p. With
# no typed parent the model takes the offspring term P(o | 0) + P(o | 1).
cervus_dominant_reference <- function(dat, E1, E2) {
  e <- c((1 - E2)^2, E1 * (1 - E2), E1^2, E2 * (2 - E2), E1 * (E2 - 1) + 1, 1 - E1^2)
  pair_locus_product(dat, function(dat, l, off, dam, sire) {
    o <- dat$G[off + 1, l]
    if (o == -999) return(NA)
    p <- locus_freqs(dat, l)[1]
    P <- phenotype_given_class(p, e)
    typed <- function(id) id < dat$nind && dat$G[id + 1, l] != -999
    parent <- function(id) {
      if (!typed(id)) return(list(w = 1, pass0 = p))
      list(w = P[, dat$G[id + 1, l] + 1], pass0 = c(1, p / (1 + p)))
    }
    if (!typed(dam) && !typed(sire)) return(P[1, o + 1] + P[2, o + 1])
    D <- parent(dam)
    S <- parent(sire)
    tot <- 0
    for (a in seq_along(D$w)) for (b in seq_along(S$w)) {
      both0 <- D$pass0[a] * S$pass0[b]
      tot <- tot + D$w[a] * S$w[b] * (both0 * P[1, o + 1] + (1 - both0) * P[2, o + 1])
    }
    tot
  })
}

# ---- genotyping-error model -------------------------------------------------------

# Relation class of observed {o1, o2} to true {a1, a2}, from the meaning of
# the classes.
relation_class_of <- function(o, a) {
  if (o[1] == o[2]) {
    if (all(a == o[1])) return(0L)
    if (any(a == o[1])) return(1L)
    return(2L)
  }
  if (setequal(o, a)) return(3L)
  if (a[1] == a[2]) return(if (a[1] %in% o) 4L else 6L)
  if (length(intersect(o, a)) == 1) 5L else 6L
}

# All unordered genotypes over alleles 0..n-1, one per row.
unordered_genotypes <- function(n) {
  g <- expand.grid(a = 0:(n - 1), b = 0:(n - 1))
  as.matrix(g[g$a <= g$b, ])
}
