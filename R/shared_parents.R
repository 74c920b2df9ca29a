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
  n <- nrow(peds)
  # counts of offspring pairs, held sparsely by pair key: nothing here is
  # sized offspring x offspring
  count <- function(group_of) {
    keys <- unlist(lapply(seq_len(n), function(t) sibling_pair_keys(group_of(peds[t, ]), noff)))
    r <- rle(sort(keys))
    list(key = r$values, n = r$lengths)
  }
  sampled <- function(p) ifelse(p < data$nind, p, NA)
  dam <- count(function(p) sampled(p[seq_len(noff)]))
  sire <- count(function(p) sampled(p[noff + seq_len(noff)]))
  # full siblings: the same sampled dam and the same sampled sire
  full <- count(function(p) sampled(p[seq_len(noff)]) * (data$nind + 1) +
                  sampled(p[noff + seq_len(noff)]))
  keys <- if (min_prob > 0)
            sort(unique(c(dam$key[dam$n >= min_prob * n], sire$key[sire$n >= min_prob * n])))
          else sort(sibling_pair_keys(rep(1, noff), noff))  # every pair, as asked
  share <- function(cnt) {
    v <- cnt$n[match(keys, cnt$key)]
    ifelse(is.na(v), 0, v) / n
  }
  # keys sort as the pairs (offspring1 < offspring2) in column-major order
  o1 <- (keys - 1) %% noff + 1
  o2 <- (keys - 1) %/% noff + 1
  out <- data.frame(offspring1 = data$offspring[o1], offspring2 = data$offspring[o2],
                    p_same_dam = share(dam), p_same_sire = share(sire),
                    p_full_sibs = share(full), stringsAsFactors = FALSE)
  out <- out[order(-pmax(out$p_same_dam, out$p_same_sire)), , drop = FALSE]
  rownames(out) <- NULL
  out
}

# Keys (o2 - 1) * noff + o1 of every pair o1 < o2 of offspring in the same
# group (NA: in none).
sibling_pair_keys <- function(group, noff) {
  idx <- which(!is.na(group))
  if (length(idx) < 2) return(numeric(0))
  o <- idx[order(group[idx], idx)]
  g <- group[o]
  size <- tabulate(match(g, unique(g)))
  pos <- sequence(size)                      # position within its group
  later <- rep(size, size) - pos             # members after it in the group
  first <- rep(seq_along(o), later)
  second <- first + sequence(later)
  (as.double(o[second]) - 1) * noff + o[first]
}
