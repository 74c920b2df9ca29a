#' Posterior probabilities that offspring share a parent
#'
#' @description
#' From the pedigrees stored by \code{run_parentage(store_pedigrees = TRUE)},
#' the posterior probability that two offspring have the same sampled dam,
#' the same sampled sire, and both (full siblings through sampled parents).
#'
#' @details
#' Two offspring whose parent is the unsampled slot are not counted as
#' sharing it, since the slot stands for any of many unsampled parents.
#'
#' @param fit a \code{"deredov_fit"} run with \code{store_pedigrees = TRUE}.
#' @param min_prob report pairs whose probability of sharing a dam or a sire
#'   is at least this.
#' @return A data frame with \code{offspring1}, \code{offspring2}, \code{p_same_dam},
#'   \code{p_same_sire} and \code{p_full_sibs}, in decreasing order of the
#'   larger of the first two probabilities.
#' @seealso \code{\link{run_parentage}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 20, n_dams = 5, n_sires = 5,
#'                           n_loci = 8, seed = 4)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 600, burnin = 100, store_pedigrees = TRUE,
#'                      seed = 1)
#' head(shared_parents(fit))
#' @export
shared_parents <- function(fit, min_prob = 0.05) {
  check_fit(fit)
  check_number(min_prob, "min_prob", lower = 0, upper = 1)
  if (is.null(fit$pedigrees))
    stop_arg("the fit holds no sampled pedigrees; run run_parentage(..., store_pedigrees = TRUE)")
  data <- fit$data
  noff <- data$noff
  peds <- do.call(rbind, fit$pedigrees)
  count <- function(cols) {
    n <- matrix(0L, noff, noff)
    for (t in seq_len(nrow(peds))) {
      p <- peds[t, cols]
      groups <- split(seq_len(noff)[p < data$nind], p[p < data$nind])
      for (g in groups[lengths(groups) > 1]) n[g, g] <- n[g, g] + 1L
    }
    n
  }
  dam <- count(seq_len(noff))
  sire <- count(noff + seq_len(noff))
  # full siblings: the same sampled dam and the same sampled sire
  full <- matrix(0L, noff, noff)
  for (t in seq_len(nrow(peds))) {
    d <- peds[t, seq_len(noff)]
    s <- peds[t, noff + seq_len(noff)]
    ok <- d < data$nind & s < data$nind
    groups <- split(which(ok), paste(d[ok], s[ok]))
    for (g in groups[lengths(groups) > 1]) full[g, g] <- full[g, g] + 1L
  }
  n <- nrow(peds)
  idx <- which(upper.tri(dam) & (dam >= min_prob * n | sire >= min_prob * n), arr.ind = TRUE)
  out <- data.frame(offspring1 = data$offspring[idx[, 1]], offspring2 = data$offspring[idx[, 2]],
                    p_same_dam = dam[idx] / n, p_same_sire = sire[idx] / n,
                    p_full_sibs = full[idx] / n, stringsAsFactors = FALSE)
  out <- out[order(-pmax(out$p_same_dam, out$p_same_sire)), , drop = FALSE]
  rownames(out) <- NULL
  out
}
