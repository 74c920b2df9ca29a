# How often an unsampled parent is a close relative of a genotyped candidate.
#
# The collapsed model weighs, within every unsampled slot, that the
# unsampled parent is a close relative (parent, offspring, sib, second
# degree) of one of the candidates, with prior probability rho. Unsampled
# parents come from the same population as the candidates, so rho is
# estimated from the candidates themselves: each candidate c is, with
# probability rho, a close relative of another candidate (each equally
# likely), else unrelated to all of them. Its likelihood ratio to "unrelated
# to all" is then
#   (1 - rho) + rho * A_c,   A_c = mean over the other candidates d of LR(c, d),
# LR being the pairwise likelihood ratio of a close relationship (first
# degree, parent-offspring and full sib alike, or second degree, each kind
# equally likely) to none. rho is the posterior mean under a uniform prior
# of the product of these ratios over candidates (a composite likelihood:
# every pair enters twice). Without kin among the candidates (founders of a
# hatchery, a random sample of a large population) it comes out near 0 and
# the weighing costs no power; in a population full of kin it comes out high.

# Locus-pair evaluations the estimate may spend: above that, the candidates
# whose ratios are averaged are an evenly spread subset (at least
# kin_min_focal) of all of them, each against all. Close kin stand out from
# unrelated pairs at 100 SNPs already: larger marker sets are read at
# kin_max_loci evenly spread loci.
kin_budget <- 2e7
kin_min_focal <- 30L
kin_max_loci <- 100L

# Prior probability rho of the relatives' weighing, estimated from the
# candidates of `data` at error rates E1, E2 (one per category).
relative_share <- function(data, E1, E2) {
  cand <- candidate_individuals(data)
  n <- length(cand)
  if (n < 2) return(0.5)  # no pair to learn from: the prior mean
  nd <- loci_subset(collapsed_native_data(data), kin_max_loci)
  n_focal <- min(n, max(kin_min_focal, floor(kin_budget / (n * nd$nloci))))
  focal <- cand[unique(round(seq(1, n, length.out = n_focal)))]
  E1 <- rep_len(as.double(E1), data$ncat)
  E2 <- rep_len(as.double(E2), data$ncat)
  share_posterior_mean(kin_log_means(nd, E1, E2, focal, cand))
}

# The native data nd read at no more than m evenly spread loci.
loci_subset <- function(nd, m) {
  L <- nd$nloci
  if (L <= m) return(nd)
  keep <- unique(round(seq(1, L, length.out = m)))
  per <- if (nd$mtype == 2L) 1L else 2L  # codes per locus in a sample's row
  cols <- as.vector(t(outer((keep - 1L) * per, seq_len(per), "+")))
  G <- matrix(nd$Gobs, nd$nsamp, per * L, byrow = TRUE)
  ends <- cumsum(nd$nall)
  nd$Gobs <- as.integer(t(G[, cols, drop = FALSE]))
  nd$A <- nd$A[unlist(lapply(keep, function(l) ends[l] - nd$nall[l] + seq_len(nd$nall[l])))]
  nd$nall <- nd$nall[keep]
  if (!is.null(nd$ltype)) nd$ltype <- nd$ltype[keep]
  if (!is.null(nd$locus_scale)) nd$locus_scale <- nd$locus_scale[keep]
  nd$nloci <- length(keep)
  nd
}

# Genotyped individuals (1-based) that are a candidate of some offspring.
candidate_individuals <- function(data) {
  ids <- unique(c(data$damid, data$sireid))
  sort(as.integer(ids[ids < data$nind]) + 1L)
}

# For each individual of `focal`, the log of the mean over the other
# individuals of `cand` of the likelihood ratio of a close relationship to
# none (nd: the native data); pairs go to the native code in blocks of about
# 2e5, or of kin_min_focal individuals of `focal` against all.
kin_log_means <- function(nd, E1, E2, focal, cand) {
  # (each call summarises every individual: few calls, even if long ones)
  per_call <- max(kin_min_focal, floor(2e5 / length(cand)))
  blocks <- split(focal, ceiling(seq_along(focal) / per_call))
  w <- log(c(0.25, 0.25, 0.5))  # parent-offspring, full sib, second degree
  unlist(lapply(blocks, function(g) {
    a <- rep(g, each = length(cand))
    b <- rep(cand, length(g))
    keep <- a != b
    ll <- dr_pair_relationships(nd, E1, E2, FALSE, a[keep] - 1L, b[keep] - 1L)
    log_kin <- log_sum_exp_rows(sweep(ll[, 1:3, drop = FALSE] - ll[, 5], 2, w, "+"))
    vapply(split(log_kin, factor(a[keep], levels = g)),
           function(v) log_sum_exp(v) - log(length(v)), 0)
  }), use.names = FALSE)
}

# Posterior mean of rho under a uniform prior, given the candidates' log A_c,
# by the midpoint rule on a fine grid.
share_posterior_mean <- function(log_a) {
  rho <- (seq_len(1000) - 0.5) / 1000
  ll <- vapply(rho, function(r) sum(log_sum_exp_pairs(log1p(-r), log(r) + log_a)), 0)
  w <- exp(ll - max(ll))
  sum(rho * w) / sum(w)
}

log_sum_exp <- function(x) {
  m <- max(x)
  if (!is.finite(m)) return(m)
  m + log(sum(exp(x - m)))
}

log_sum_exp_rows <- function(x) {
  m <- apply(x, 1, max)
  m[!is.finite(m)] <- 0
  m + log(rowSums(exp(x - m)))
}

log_sum_exp_pairs <- function(a, b) {
  m <- pmax(a, b)
  m + log(exp(a - m) + exp(b - m))
}

# The relatives' weighing of a run (run_parentage(relatives = )): NULL or
# TRUE estimates rho from the candidates at the starting error rates (the
# collapsed model; the joint model only proposes pairs with the weights and
# keeps one half), FALSE leaves the weighing out, a number in [0, 1] fixes
# rho.
relatives_setting <- function(relatives, data, collapsed, start) {
  ok <- is.null(relatives) || (is.logical(relatives) && length(relatives) == 1 &&
                                 !is.na(relatives)) ||
    (is.numeric(relatives) && length(relatives) == 1 && is.finite(relatives) &&
       relatives >= 0 && relatives <= 1)
  if (!ok)
    stop_arg("'relatives' must be TRUE, FALSE or a probability in [0, 1], got %s",
             show_value(relatives))
  if (is.numeric(relatives)) return(as.double(relatives))
  if (isFALSE(relatives)) return(0)
  if (!collapsed) return(NULL)
  relative_share(data, start_rate(start$E1), start_rate(start$E2))
}
