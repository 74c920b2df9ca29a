# Loci at which confidently assigned parents and their offspring share no
# allele more often than the other loci: the mark of heterozygotes read as
# homozygotes, null alleles or a locus scored wrongly, errors the
# genotyping-error model (one rate for all loci) does not expect.

# Per locus: pairs of offspring and parent (assigned at probability
# min_prob or more in the fit) typed in both, the pairs sharing no allele,
# and a one-sided binomial test of that count against the median share of
# all loci (at least 1e-4). G: one genotype code per individual and locus
# (pmin * K + pmax, NA untyped), rows named by id.
parent_offspring_mismatch <- function(G, K, fit, min_prob) {
  p <- parentage(fit, screen = FALSE)
  pairs <- do.call(rbind, lapply(c("dam", "sire"), function(role) {
    ok <- !is.na(p[[role]]) & p[[paste0("p_", role)]] >= min_prob
    data.frame(o = match(p$offspring[ok], rownames(G)), q = match(p[[role]][ok], rownames(G)))
  }))
  pairs <- pairs[!is.na(pairs$o) & !is.na(pairs$q), , drop = FALSE]
  nl <- ncol(G)
  typed <- mismatch <- integer(nl)
  if (nrow(pairs)) {
    go <- G[pairs$o, , drop = FALSE]
    gq <- G[pairs$q, , drop = FALSE]
    both <- !is.na(go) & !is.na(gq)
    share <- (go %/% K == gq %/% K) | (go %/% K == gq %% K) | (go %% K == gq %/% K) |
      (go %% K == gq %% K)
    typed <- colSums(both)
    mismatch <- colSums(both & !share)
  }
  rate <- ifelse(typed > 0, mismatch / typed, NA_real_)
  base <- max(stats::median(rate, na.rm = TRUE), 1e-4)
  if (!is.finite(base)) base <- 1e-4
  p_value <- vapply(seq_len(nl), function(l)
    if (typed[l] == 0) NA_real_
    else stats::pbinom(mismatch[l] - 1, typed[l], base, lower.tail = FALSE), 0)
  data.frame(po_pairs = as.integer(typed), po_mismatch = as.integer(mismatch),
             po_mismatch_p = p_value)
}
