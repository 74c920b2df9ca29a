# The error rate of the screening columns of a fit. screen_pairs() scores
# codominant pairs with one error rate (a genotype wrong with probability
# E2(2 - E2), then replaced by a random one), which leaves allelic dropout
# (E1) out: with a fit of E1 = 0.04 and E2 near 0 the columns would score
# every dropout as impossible, and true parents as unlikely, beside a
# posterior that is sure of them. The columns of a fit use instead the rate
# at which the fit's error model (E1 and E2) makes an observed genotype
# differ from the true one, averaged over loci under Hardy-Weinberg
# frequencies.

# Share of genotypes observed wrongly under E1 and E2 (codominant loci).
observed_error_share <- function(data, E1, E2, A) {
  ends <- cumsum(data$nall)
  share <- vapply(seq_len(data$nloci), function(l) {
    n <- data$nall[l]
    p <- A[(ends[l] - n + 1):ends[l]]
    g <- unordered_genotypes(n) + 1L
    hw <- ifelse(g[, 1] == g[, 2], p[g[, 1]]^2, 2 * p[g[, 1]] * p[g[, 2]])
    sum(hw * (1 - diag(codominant_error_table(E1, E2, n))))
  }, 0)
  mean(share)
}

# The E2 that screen_pairs()'s single-rate model needs to score genotypes
# wrong at the fit's share: E2 (2 - E2) = share. Dominant markers are
# scored with the full model and keep the fit's E2.
screening_E2 <- function(data, E1, E2, A) {
  if (data$mtype == 2L) return(E2)
  if (data$mtype == 3L) {
    # the codominant loci get the single rate, the dominant ones keep E2
    p <- marker_part(data, "codominant")
    return(structure(screening_E2(p, E1, E2, A[p$part_alleles]), dominant = E2))
  }
  share <- min(observed_error_share(data, E1, E2, A), 0.99)
  1 - sqrt(1 - share)
}

# Offspring whose most probable pair the screening columns score below a
# pair of unrelated parents or below another pair: said in a warning with
# the reason, rather than left as a silent contradiction.
warn_screen_contradictions <- function(tab, share) {
  bad <- !is.na(tab$pair_dam) & !is.na(tab$pair_sire) & tab$p_pair >= 0.8 &
    (tab$pair_lod < 0 | tab$pair_delta < 0)
  if (!any(bad)) return(invisible())
  warning(sprintf("the screening columns score the most probable pair below unrelated parents or another pair for %d offspring with p_pair >= 0.8: %s; they use the genotypes alone (no covariates, no unsampled-parent numbers, the first sample of each individual) with a fixed error share of %.3g, whereas the posterior weighs all of these",
                  sum(bad), show_value(tab$offspring[bad]), share), call. = FALSE)
}
