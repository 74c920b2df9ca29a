# Error rates scaled locus by locus: a robust answer to a few bad loci.
#
# One pair of error rates serves every locus, but real marker sets carry a
# few loci with errors of their own: heterozygotes often read as homozygotes,
# null alleles, a badly scored locus. At such a locus true parents and their
# offspring share no allele far more often than elsewhere, and a model that
# expects few such mismatches there takes true parents for strangers and
# relatives that happen to match for parents. Before the run, the confidently
# most likely parents of the offspring (at the starting rates) are compared
# with them locus by locus; a locus whose count of parent-offspring pairs
# sharing no allele is far above the other loci' share (one-sided binomial
# test at level 0.001) gets its rates multiplied by the ratio of its count to
# the count that share predicts. Every other locus keeps scale 1, so a marker
# set without bad loci is analysed as before. The analysis then estimates the
# common rates with these scales in place (each scaled rate capped at 1/2).

# Scales of the loci of `data` (numeric, one per locus), from its most
# likely pairs at error rates E1, E2 (one per category); NULL when no locus
# stands out, or for marker sets other than codominant ones.
locus_error_scales <- function(data, E1, E2, min_prob = 0.9, alpha = 0.001) {
  if (!identical(as.integer(data$mtype), 1L) || data$noff == 0) return(NULL)
  nd <- collapsed_native_data(data)
  nd$locus_scale <- NULL
  pairs <- dr_collapsed_pairs(nd, rep_len(E1, data$ncat), rep_len(E2, data$ncat), FALSE)
  po <- likely_parent_pairs(data, pairs, min_prob)
  if (!nrow(po)) return(NULL)
  G <- individual_codes(data)
  go <- G$a1[po$o, , drop = FALSE]
  gb <- G$a2[po$o, , drop = FALSE]
  qa <- G$a1[po$q, , drop = FALSE]
  qb <- G$a2[po$q, , drop = FALSE]
  both <- !is.na(go) & !is.na(qa)
  share <- go == qa | go == qb | gb == qa | gb == qb
  typed <- colSums(both)
  mismatch <- colSums(both & !share, na.rm = TRUE)
  base <- max(sum(mismatch) / max(sum(typed), 1), 1e-4)
  p <- stats::pbinom(mismatch - 1, typed, base, lower.tail = FALSE)
  bad <- typed > 0 & p < alpha
  if (!any(bad)) return(NULL)
  scale <- rep(1, data$nloci)
  scale[bad] <- mismatch[bad] / (typed[bad] * base)
  scale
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

# The two allele codes of every individual (rows, 1-based) and locus from
# its first sample, NA where untyped.
individual_codes <- function(data) {
  width <- 2L * data$nloci
  codes <- matrix(data$Gobs, data$nsamp, width, byrow = TRUE)
  codes[codes < 0] <- NA
  first <- !duplicated(data$id)
  a1 <- a2 <- matrix(NA_integer_, data$nind, data$nloci)
  a1[data$id[first] + 1L, ] <- codes[first, seq(1, width, 2), drop = FALSE]
  a2[data$id[first] + 1L, ] <- codes[first, seq(2, width, 2), drop = FALSE]
  list(a1 = a1, a2 = a2)
}

# The locus scales of a run (run_parentage(locus_scales = )): NULL or TRUE
# estimates them at the starting error rates (the collapsed model), FALSE
# leaves every locus at 1, a vector of one non-negative number per locus
# gives them.
locus_scales_setting <- function(locus_scales, data, collapsed, start) {
  if (is.numeric(locus_scales)) {
    if (length(locus_scales) != data$nloci || any(!is.finite(locus_scales)) ||
        any(locus_scales < 0))
      stop_arg("'locus_scales' must be TRUE, FALSE or %d non-negative numbers (one per locus), got %s",
               as.integer(data$nloci), show_value(locus_scales))
    return(as.double(locus_scales))
  }
  if (!is.null(locus_scales) && !(is.logical(locus_scales) && length(locus_scales) == 1 &&
                                    !is.na(locus_scales)))
    stop_arg("'locus_scales' must be TRUE, FALSE or %d non-negative numbers (one per locus), got %s",
             as.integer(data$nloci), show_value(locus_scales))
  if (isFALSE(locus_scales) || !collapsed) return(NULL)
  locus_error_scales(data, start_rate(start$E1), start_rate(start$E2))
}

# A starting error rate for the estimates made before the run: the mean of
# the rates the start gives, within [0.005, 0.5], else 0.01.
start_rate <- function(x) {
  r <- if (is.numeric(x) && length(x)) mean(x) else NA
  if (is.finite(r)) min(max(r, 0.005), 0.5) else 0.01
}
