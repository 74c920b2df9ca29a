# Convergence of the collapsed analysis: the chains' agreement on every
# offspring's parents (and sibships), the criteria a run waits for, and the
# warnings of a run that stopped short of them.

# Per offspring, the largest difference between any two chains in the
# posterior probability of any candidate dam or sire (the unsampled slot
# included), from the chains' pair counts (n stored samples each).
chain_disagreement <- function(data, Ps, ns) {
  if (length(Ps) < 2) return(rep(NA_real_, data$noff))
  # only pairs some chain visited count: a candidate no chain visited has
  # probability 0 in every chain
  nz <- which(Reduce(`|`, lapply(Ps, function(P) P > 0)))
  out <- double(data$noff)
  if (!length(nz)) return(out)
  # the visited pairs' offspring, and their dam and sire as positions in the
  # candidate lists numbered across offspring (pairs are dam-major)
  npair <- data$ndam * data$nsire
  first <- cumsum(npair) - npair
  off <- findInterval(nz - 1, first)
  within <- nz - 1 - first[off]
  keys <- list(dam = cumsum(data$ndam)[off] - data$ndam[off] + within %/% data$nsire[off] + 1,
               sire = cumsum(data$nsire)[off] - data$nsire[off] + within %% data$nsire[off] + 1)
  for (role in c("dam", "sire")) {
    key <- keys[[role]]
    p <- lapply(seq_along(Ps), function(k) as.vector(rowsum(Ps[[k]][nz] / ns[k], key)))
    spread <- do.call(pmax, p) - do.call(pmin, p)
    key_off <- off[match(sort(unique(key)), key)]
    # the largest spread of each offspring: written in increasing order, the
    # last write is the maximum
    o <- order(spread)
    best <- double(data$noff)
    best[key_off[o]] <- spread[o]
    out <- pmax(out, best)
  }
  out
}

# Convergence of a run: enough samples, effective sample sizes and
# potential scale reduction of the parameters, and agreement between chains
# on every offspring's parents. When a criterion fails, the attribute "more"
# says how many further samples per chain it seems to need: those missing
# to min_samples, or the shortfall of the smallest effective sample size at
# the present rate of effective samples per sample (NA when that cannot be
# told); the attribute "disagree" whether the chains disagree (Rhat, parents,
# sibships or unsampled numbers judged by their means).
collapsed_converged <- function(data, chains, criteria, latent = FALSE) {
  not_yet <- function(more = NA_real_, disagree = FALSE)
    structure(FALSE, more = more, disagree = disagree)
  n <- vapply(chains, `[[`, 0, "nstore")
  if (min(n) < criteria$min_samples) return(not_yet(criteria$min_samples - min(n)))
  by_partition <- us_by_partition(data, latent)
  if (by_partition && !us_means_agree(chains)) return(not_yet(disagree = TRUE))
  pars <- lapply(chains, function(ch) cbind(ch$E1, ch$E2, ch$beta, if (!by_partition) ch$us))
  if (ncol(pars[[1]])) {
    m <- varying_samples(coda::mcmc.list(lapply(pars, coda::mcmc)))
    if (!is.null(m)) {
      ess <- coda::effectiveSize(m)
      if (any(ess < criteria$min_ess))
        return(not_yet(min(n) * (criteria$min_ess / max(min(ess), 1) - 1)))
      if (length(chains) > 1) {
        rh <- tryCatch(coda::gelman.diag(m, autoburnin = FALSE,
                                         multivariate = FALSE)$psrf[, 1],
                       error = function(e) Inf)
        if (any(!is.finite(rh)) || any(rh > criteria$max_rhat)) return(not_yet(disagree = TRUE))
      }
    }
  }
  if (length(chains) > 1 && data$noff > 0) {
    dis <- chain_disagreement(data, lapply(chains, `[[`, "P"), n)
    if (!is.null(chains[[1]]$shared))
      dis <- pmax(dis, sibship_disagreement(data, lapply(chains, `[[`, "shared"), n))
    if (mean(dis <= criteria$max_disagreement) < criteria$agree_share)
      return(not_yet(disagree = TRUE))
  }
  TRUE
}

# In a latent-parent run where no offspring has a genotyped candidate, the
# numbers of unsampled parents equal the numbers of latent parents with
# offspring (among hundreds of offspring, an unsampled parent without any is
# all but excluded): they summarise the partition of the offspring, whose
# agreement between the chains the sibship criterion judges. Their effective
# sample size counts changes in the number of groups, which one early
# stretch of one chain (a family held apart until a merge succeeds) keeps
# near 20 however long the run, so they are judged by the chains' agreement
# on their means instead (within half a parent, or 1%).
us_by_partition <- function(data, latent) {
  isTRUE(latent) && data$noff > 0 && all(data$damid >= data$nind) &&
    all(data$sireid >= data$nind)
}

us_means_agree <- function(chains) {
  if (length(chains) < 2 || is.null(chains[[1]]$us)) return(TRUE)
  m <- do.call(rbind, lapply(chains, function(ch) colMeans(ch$us)))
  spread <- apply(m, 2, max) - apply(m, 2, min)
  all(spread <= pmax(0.5, 0.01 * colMeans(m)))
}

# Convergence criteria of a run whose length is not given.
check_criteria <- function(criteria) {
  def <- list(min_samples = 500, min_ess = 400, max_rhat = 1.05, max_disagreement = 0.1,
              agree_share = 0.99)
  if (!is.list(criteria)) stop_arg("'criteria' must be a list, got %s", show_value(criteria))
  bad <- setdiff(names(criteria), names(def))
  if (length(criteria) && (is.null(names(criteria)) || length(bad)))
    stop_arg("'criteria' may only have elements %s, got %s", paste(names(def), collapse = ", "),
             show_value(if (is.null(names(criteria))) "unnamed" else bad))
  out <- utils::modifyList(def, criteria)
  for (nm in names(out)) check_number(out[[nm]], sprintf("criteria$%s", nm), lower = 0)
  out
}

# Per offspring, whether the chains agree on its parents: the largest
# difference between chains in the probability of any candidate dam or sire
# (the unsampled slots included).
#' Agreement between chains on every offspring's parents
#'
#' @description
#' For every offspring, the largest difference between any two chains in the
#' posterior probability of any candidate dam or sire (the unsampled parents
#' included).
#'
#' @details
#' The chains of \code{\link{run_parentage}} start from pedigrees far apart
#' (the most likely pairs, every parent unsampled, a random pair), so a large
#' difference means that the run has not explored that offspring's
#' parentage: extend it with \code{run_parentage(fit, more = )}. With samples
#' of a few thousand iterations, differences of a few hundredths are Monte
#' Carlo error.
#'
#' @param fit a \code{"deredov_fit"} with at least two chains.
#' @param threshold differences above this are flagged.
#' @return A data frame with \code{offspring}, \code{max_difference} and \code{agree}
#'   (the difference is at most \code{threshold}).
#' @seealso \code{\link{run_parentage}}, \code{\link{gelman_diag}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 15, n_dams = 8, n_sires = 8,
#'                           n_loci = 8, seed = 1)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 1000, burnin = 200, seed = 1)
#' summary(chain_agreement(fit)$max_difference)
#' @export
chain_agreement <- function(fit, threshold = 0.1) {
  check_fit(fit)
  check_number(threshold, "threshold", lower = 0, upper = 1)
  if (is.null(fit$chain_pairs) || length(fit$chain_pairs) < 2)
    stop_arg("chain agreement needs at least 2 chains with stored pedigrees")
  dis <- chain_disagreement(fit$data, fit$chain_pairs, fit$chain_nstore)
  data.frame(offspring = fit$data$offspring, max_difference = dis, agree = dis <= threshold,
             stringsAsFactors = FALSE)
}

warn_disagreement <- function(fit, threshold = 0.1) {
  if (length(fit$chain_pairs) < 2) return(invisible(NULL))
  ag <- chain_agreement(fit, threshold)
  n <- sum(!ag$agree)
  if (n > 0)
    warning(sprintf("the chains disagree by more than %g on the parents of %d of %d offspring (%s); see chain_agreement(fit) and %s",
                    threshold, n, nrow(ag), show_value(ag$offspring[!ag$agree]), longer_run_hint(fit)),
            call. = FALSE)
  invisible(ag)
}

# How to get a longer run: a collapsed run is extended, a joint one run again.
longer_run_hint <- function(fit) {
  if (is.null(fit$engine_state)) "run the joint model again with a larger 'nitt'"
  else "extend the run with run_parentage(fit, more = ...)"
}

# Warns when a run of the joint model (whose length is fixed) leaves
# parameters with fewer effective samples than the convergence criteria ask.
warn_few_effective <- function(fit, min_ess) {
  if (is.null(fit$samples)) return(invisible(NULL))
  ess <- tryCatch(coda::effectiveSize(varying_samples(fit$samples)), error = function(e) NULL)
  low <- ess[is.finite(ess) & ess < min_ess]
  if (length(low))
    warning(sprintf("effective sample sizes below %g: %s; the estimates of these parameters are rough: %s",
                    min_ess, paste(sprintf("%s %.0f", names(low), low), collapse = ", "),
                    longer_run_hint(fit)), call. = FALSE)
  invisible(ess)
}
