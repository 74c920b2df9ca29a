# Error rates scaled locus by locus: a robust answer to a few bad loci.
#
# One pair of error rates serves every locus, but real marker sets carry a
# few loci with errors of their own: heterozygotes often read as homozygotes,
# null alleles, a badly scored locus. At such a locus true parents and their
# offspring share no allele far more often than elsewhere, and a model that
# expects few such mismatches there takes true parents for strangers and
# relatives that happen to match for parents. Before the run, the confidently
# most likely parents of the offspring (at the starting rates) are compared
# with them locus by locus. An error makes a parent and offspring share no
# allele about as often as two random individuals share none, so the
# expected count of such pairs at a locus is proportional to that share
# there (from the allele frequencies: loci differ many-fold in it). A locus
# where far more parents than expected share no allele with one of their
# offspring (one-sided binomial test at level 0.001, the proportionality
# fitted over all loci; parents rather than pairs, since a parent's own error
# shows with all its offspring) gets its rates multiplied by the ratio of its
# count of such pairs to their expectation. Every other locus keeps scale 1, so a
# marker set without bad loci is analysed as before. The analysis then
# estimates the common rates with these scales in place (each scaled rate
# capped at 1/2).

# Scales of the loci of `data` (numeric, one per locus), from its most
# likely pairs at error rates E1, E2 (one per category); NULL when no locus
# stands out, or for marker sets other than codominant ones.
locus_error_scales <- function(data, E1, E2, pairs = NULL, min_prob = 0.9, alpha = 0.001) {
  if (!identical(as.integer(data$mtype), 1L) || data$noff == 0) return(NULL)
  if (is.null(pairs)) pairs <- reference_pairs(data, E1, E2)
  po <- likely_parent_pairs(data, pairs, min_prob)
  if (!nrow(po)) return(NULL)
  counts <- po_mismatch_counts(data, po)
  both <- counts$pairs_typed
  miss <- counts$pairs_mismatch
  parent_typed <- counts$parents_typed
  parent_miss <- counts$parents_mismatch
  u <- no_shared_allele(data)
  ok <- parent_typed > 0 & u > 0
  if (!any(ok)) return(NULL)
  # the test counts parents, not pairs: an error in a parent's genotype shows
  # with every one of its offspring, so pairs of one parent are not
  # independent
  share <- function(x, n) u * max(sum(x[ok]) / sum(n[ok] * u[ok]), 1e-4)
  p <- stats::pbinom(parent_miss - 1, parent_typed,
                     pmin(share(parent_miss, parent_typed), 1), lower.tail = FALSE)
  bad <- ok & p < alpha
  if (!any(bad)) return(NULL)
  # the scale: pairs sharing no allele against their expectation
  expected <- both * share(miss, both)
  scale <- rep(1, data$nloci)
  scale[bad] <- pmax(miss[bad] / expected[bad], 1)
  scale
}

# Per locus, over offspring-parent pairs po (1-based individuals o, q): the
# pairs typed in both and those sharing no allele, and the parents with a
# typed pair and those with a pair sharing no allele. Each individual is read
# from its first sample, one locus at a time (memory by pairs, not pairs x
# loci).
po_mismatch_counts <- function(data, po) {
  width <- 2L * data$nloci
  first <- match(seq_len(data$nind) - 1L, data$id)  # first sample of each individual
  code <- function(ind, l, k) {
    x <- data$Gobs[(first[ind] - 1L) * width + 2L * l - 2L + k]
    x[x < 0] <- NA
    x
  }
  parent <- factor(po$q)
  out <- vapply(seq_len(data$nloci), function(l) {
    o1 <- code(po$o, l, 1L); o2 <- code(po$o, l, 2L)
    q1 <- code(po$q, l, 1L); q2 <- code(po$q, l, 2L)
    typed <- !is.na(o1) & !is.na(q1)
    miss <- typed & !(o1 == q1 | o1 == q2 | o2 == q1 | o2 == q2)
    miss[is.na(miss)] <- FALSE
    c(sum(typed), sum(miss), sum(tapply(typed, parent, any)), sum(tapply(miss, parent, any)))
  }, numeric(4))
  list(pairs_typed = out[1, ], pairs_mismatch = out[2, ], parents_typed = out[3, ],
       parents_mismatch = out[4, ])
}

# Per locus, the probability that two random individuals (Hardy-Weinberg
# genotypes at the data's allele frequencies) share no allele: a homozygote
# aa meets such a genotype with probability (1 - f_a)^2, a heterozygote ab
# with probability (1 - f_a - f_b)^2.
no_shared_allele <- function(data) {
  ends <- cumsum(data$nall)
  vapply(seq_len(data$nloci), function(l) {
    f <- data$A[ends[l] - data$nall[l] + seq_len(data$nall[l])]
    het <- outer(f, f, function(a, b) 2 * a * b * pmax(1 - a - b, 0)^2)
    sum(f^2 * (1 - f)^2) + sum(het[upper.tri(het)])
  }, 0)
}

# Reference pair weights of `data` at error rates E1, E2 (one per category),
# the locus scales left out.
reference_pairs <- function(data, E1, E2) {
  nd <- collapsed_native_data(data)
  nd$locus_scale <- NULL
  dr_collapsed_pairs(nd, rep_len(E1, data$ncat), rep_len(E2, data$ncat), FALSE)
}

# Offspring (o) and genotyped parent (q) pairs, 1-based individuals, of every
# offspring whose most likely pair of candidates has weight share min_prob or
# more among its pairs.
likely_parent_pairs <- function(data, pairs, min_prob) {
  dam_end <- cumsum(data$ndam)
  sire_end <- cumsum(data$nsire)
  out <- lapply(seq_len(data$noff), function(i) {
    w <- pairs[[i]]
    k <- which.max(w)
    if (!length(k) || w[k] / sum(w) < min_prob) return(NULL)
    ns <- data$nsire[i]
    d <- data$damid[dam_end[i] - data$ndam[i] + (k - 1) %/% ns + 1]
    s <- data$sireid[sire_end[i] - ns + (k - 1) %% ns + 1]
    q <- c(d, s)
    q <- q[q < data$nind]
    if (length(q)) cbind(o = data$offid[i] + 1L, q = q + 1L)
  })
  as.data.frame(do.call(rbind, c(list(matrix(integer(0), 0, 2, dimnames = list(NULL, c("o", "q")))),
                                 out)))
}

# The locus scales of a run (run_parentage(locus_scales = )): NULL or TRUE
# estimates them at the starting error rates (the collapsed model), FALSE
# leaves every locus at 1, a vector of one non-negative number per locus
# gives them. Returns list(scale, reference): the scales (NULL for none)
# and, when they were estimated and none stands out, the pair weights of
# the estimate with their rates, which then serve the start unchanged.
locus_scales_setting <- function(locus_scales, data, collapsed, start) {
  bad_arg <- function()
    stop_arg("'locus_scales' must be TRUE, FALSE or %d non-negative numbers (one per locus), got %s",
             as.integer(data$nloci), show_value(locus_scales))
  if (is.numeric(locus_scales)) {
    if (length(locus_scales) != data$nloci || any(!is.finite(locus_scales)) ||
        any(locus_scales < 0))
      bad_arg()
    return(list(scale = as.double(locus_scales)))
  }
  if (!is.null(locus_scales) && !(is.logical(locus_scales) && length(locus_scales) == 1 &&
                                    !is.na(locus_scales)))
    bad_arg()
  if (isFALSE(locus_scales) || !collapsed || !identical(as.integer(data$mtype), 1L)) return(list())
  E1 <- start_rate(start$E1)
  E2 <- start_rate(start$E2)
  pairs <- reference_pairs(data, E1, E2)
  scale <- locus_error_scales(data, E1, E2, pairs)
  list(scale = scale, reference = if (is.null(scale)) list(E1 = E1, E2 = E2, pairs = pairs))
}

# The pair weights of `reference` (locus_scales_setting) when they are those
# of rates E1, E2, else NULL.
reusable_pairs <- function(reference, E1, E2, per_locus) {
  same <- function(a, b) length(a) && all(a == b)
  if (is.null(reference) || per_locus || !same(E1, reference$E1) || !same(E2, reference$E2))
    return(NULL)
  reference$pairs
}

# A starting error rate for the estimates made before the run: the mean of
# the rates the start gives, within [0.005, 0.5], else 0.01.
start_rate <- function(x) {
  r <- if (is.numeric(x) && length(x)) mean(x) else NA
  if (is.finite(r)) min(max(r, 0.005), 0.5) else 0.01
}
