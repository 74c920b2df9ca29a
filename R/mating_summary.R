# What plant and animal ecologists compute from a parentage analysis: the
# selfing rate, the share of offspring whose parent was not sampled
# (immigration from outside the sampled stand), and the dispersal kernel
# of a distance covariate with the mean distance to the assigned parent,
# each with a 95% interval from the posterior.

#' Mating and dispersal summary of a parentage analysis
#'
#' Summarises the posterior pedigree as rates:
#' \itemize{
#'   \item \code{selfing}: the share of offspring whose dam and sire are the
#'     same individual (when candidates can be of either role, as in
#'     hermaphrodite plants);
#'   \item \code{unsampled_sire}, \code{unsampled_dam}: the share of
#'     offspring whose sire (dam) is not among the sampled candidates, the
#'     immigration rate when the sampled stand holds every local parent
#'     (unsampled local parents count too);
#'   \item for a distance covariate fitted for a role, \code{kernel_scale}:
#'     the scale \eqn{\delta = -1/\beta} of the exponential kernel
#'     \eqn{\exp(-d/\delta)} by which a candidate's weight falls with its
#'     distance \eqn{d} (in the units of the distance column);
#'   \item \code{mean_distance}: the mean distance between offspring and
#'     their sampled parent of that role.
#' }
#'
#' The rates are those of the population the offspring come from: the
#' number of selfed (or immigrant) offspring is drawn from the posterior
#' pedigree, and the rate given that number from a Beta(k + 1/2, n - k +
#' 1/2) distribution, so that the interval holds both the uncertainty of
#' the assignments and that of a rate seen through \eqn{n} offspring. The
#' pedigrees are those stored by \code{run_parentage(store_pedigrees =
#' TRUE)} when there are some; otherwise each offspring's pair is drawn
#' from its posterior pair probabilities, independently of the other
#' offspring (the print says which). The kernel scale comes from the
#' posterior samples of the coefficient; when its interval reaches 0 or
#' beyond, the data do not show a decline with distance and the upper
#' limit of the scale is infinite.
#'
#' @param fit a \code{"deredov_fit"} from \code{\link{run_parentage}}.
#' @param distance name of the distance column of the candidate table.
#' @param n_draws number of pedigrees drawn when the fit stores none.
#' @param seed random seed of those draws (the caller's random state is
#'   restored); \code{NULL} for none.
#' @return A data frame of class \code{"deredov_mating"} with columns
#'   \code{quantity}, \code{role}, \code{estimate}, \code{lower},
#'   \code{upper} (95\% interval) and \code{unit}; \code{plot()} draws the
#'   fitted kernel against the observed distances.
#' @examples
#' sim <- simulate_parentage(n_offspring = 30, n_dams = 8, n_sires = 8,
#'                           n_unsampled_sires = 3, n_loci = 8,
#'                           beta = c(dam = 0, sire = -0.5), seed = 2)
#' dat <- prepare_data(sim$genotypes, sim$candidates, covariates = "distance")
#' fit <- run_parentage(dat, nitt = 800, burnin = 200, seed = 1)
#' mating_summary(fit)
#' @export
mating_summary <- function(fit, distance = "distance", n_draws = 2000, seed = 1) {
  check_fit(fit)
  if (is.null(fit$pairs)) stop_arg("the pedigree was not estimated in this run")
  check_count(n_draws, "n_draws", min = 10, max = 1e6)
  if (!is.character(distance) || length(distance) != 1 || is.na(distance))
    stop_arg("'distance' must be a column name, got %s", show_value(distance))
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  data <- fit$data
  draws <- pedigree_draws(fit, n_draws)
  rows <- list()
  n <- data$noff
  slot <- data$nind
  if (any(mapply(function(d, s) any(d < slot & d %in% s), split_lists(data)$dam,
                 split_lists(data)$sire)))
    rows$selfing <- rate_row("selfing", "both", rowSums(draws$dam == draws$sire &
                                                          draws$dam < slot), n)
  for (role in c("sire", "dam")) {
    if (data$unsampled[[role]])
      rows[[paste0("us_", role)]] <- rate_row(paste0("unsampled_", role), role,
                                              rowSums(draws[[role]] == slot), n)
  }
  if (distance %in% names(data$candidates)) {
    for (role in c("sire", "dam")) rows <- c(rows, distance_rows(fit, draws, role, distance))
  }
  out <- do.call(rbind, unname(rows))
  rownames(out) <- NULL
  structure(out, class = c("deredov_mating", "data.frame"), method = draws$method,
            n_offspring = n, distance = distance, fit = fit, draws = draws)
}

# The candidate ids of every offspring's dam and sire lists (the unsampled
# slot as nind).
split_lists <- function(data) {
  list(dam = split_ids(data$ndam, data$damid), sire = split_ids(data$nsire, data$sireid))
}

# Pedigrees from the posterior: rows are draws, columns offspring; values
# the individual (0-based, nind = unsampled) and the position in the
# offspring's candidate list.
pedigree_draws <- function(fit, n_draws) {
  data <- fit$data
  lists <- split_lists(data)
  noff <- data$noff
  if (!is.null(fit$pedigrees)) {
    peds <- do.call(rbind, fit$pedigrees)
    if (nrow(peds) > n_draws) peds <- peds[sort(sample.int(nrow(peds), n_draws)), , drop = FALSE]
    dam <- peds[, seq_len(noff), drop = FALSE]
    sire <- peds[, noff + seq_len(noff), drop = FALSE]
    pos <- function(ids, l) vapply(seq_len(noff), function(i) match(ids[, i], l[[i]]),
                                   integer(nrow(ids)))
    return(list(dam = dam, sire = sire, dam_pos = matrix(pos(dam, lists$dam), nrow(dam)),
                sire_pos = matrix(pos(sire, lists$sire), nrow(sire)), method = "stored pedigrees"))
  }
  dp <- sp <- matrix(0L, n_draws, noff)
  for (i in seq_len(noff)) {
    P <- fit$pairs[[i]]
    k <- sample.int(length(P), n_draws, replace = TRUE, prob = pmax(as.vector(P), 0))
    dp[, i] <- (k - 1L) %% nrow(P) + 1L
    sp[, i] <- (k - 1L) %/% nrow(P) + 1L
  }
  ids <- function(pos, l) vapply(seq_len(noff), function(i) l[[i]][pos[, i]], integer(n_draws))
  list(dam = matrix(ids(dp, lists$dam), n_draws), sire = matrix(ids(sp, lists$sire), n_draws),
       dam_pos = dp, sire_pos = sp,
       method = "offspring drawn independently from their posterior pair probabilities")
}

# A rate from the number of offspring k (one per draw) among n.
rate_row <- function(quantity, role, k, n) {
  r <- stats::rbeta(length(k), k + 0.5, n - k + 0.5)
  q <- stats::quantile(r, c(0.025, 0.975), names = FALSE)
  data.frame(quantity = quantity, role = role, estimate = mean(k) / n, lower = q[1],
             upper = q[2], unit = "share of offspring", stringsAsFactors = FALSE)
}

# Distances of every offspring's candidate list of a role, in list order
# (NA for the unsampled slot).
list_distances <- function(data, role, distance) {
  cand <- data$candidates[data$candidates$role == role, , drop = FALSE]
  key <- paste(cand$offspring, cand$candidate, sep = "\r")
  cl <- candidate_labels(data)[[role]]
  lapply(seq_len(data$noff), function(i)
    cand[[distance]][match(paste(data$offspring[i], cl[[i]], sep = "\r"), key)])
}

# The kernel scale (when the role's distance coefficient was sampled) and
# the mean distance to the sampled parent (when the role has a choice).
distance_rows <- function(fit, draws, role, distance) {
  data <- fit$data
  d <- list_distances(data, role, distance)
  if (all(vapply(d, function(x) sum(!is.na(x)) <= 1, TRUE))) return(list())
  out <- list()
  b <- kernel_coefficient(fit, role, distance)
  if (!is.null(b)) {
    scale <- ifelse(b < 0, -1 / b, Inf)
    q <- stats::quantile(scale, c(0.025, 0.975), names = FALSE)
    out$scale <- data.frame(quantity = "kernel_scale", role = role, estimate = stats::median(scale),
                            lower = q[1], upper = q[2], unit = distance,
                            stringsAsFactors = FALSE)
  }
  pos <- draws[[paste0(role, "_pos")]]
  dist <- vapply(seq_len(data$noff), function(i) d[[i]][pos[, i]], double(nrow(pos)))
  dist <- matrix(dist, nrow(pos))
  per_draw <- rowMeans(dist, na.rm = TRUE)
  per_draw <- per_draw[is.finite(per_draw)]
  if (length(per_draw)) {
    q <- stats::quantile(per_draw, c(0.025, 0.975), names = FALSE)
    out$mean <- data.frame(quantity = "mean_distance", role = role, estimate = mean(per_draw),
                           lower = q[1], upper = q[2], unit = distance, stringsAsFactors = FALSE)
  }
  out
}

# Posterior samples of a role's distance coefficient (per unit of distance),
# NULL when the run did not sample it.
kernel_coefficient <- function(fit, role, distance) {
  if (is.null(fit$samples)) return(NULL)
  m <- as.matrix(fit$samples)
  col <- intersect(sprintf("beta[%s]", c(paste0(role, ":", distance), distance)), colnames(m))
  if (!length(col) || stats::var(m[, col[1]]) == 0) return(NULL)
  m[, col[1]]
}

#' @export
print.deredov_mating <- function(x, digits = 3, ...) {
  cat(sprintf("Mating and dispersal summary of %d offspring (95%% intervals; %s)\n",
              attr(x, "n_offspring"), attr(x, "method")))
  if (!nrow(x)) {
    cat("  nothing to summarise: no selfing possible, no unsampled parent, no distance\n")
    return(invisible(x))
  }
  lab <- c(selfing = "selfing rate", unsampled_sire = "sire not sampled (immigration)",
           unsampled_dam = "dam not sampled (immigration)",
           kernel_scale = "dispersal kernel scale", mean_distance = "mean distance to parent")
  for (i in seq_len(nrow(x))) {
    r <- x[i, ]
    what <- lab[[r$quantity]]
    if (r$quantity %in% c("kernel_scale", "mean_distance")) what <- sprintf("%s (%s)", what, r$role)
    unit <- if (r$unit == "share of offspring") "" else sprintf(" (units of '%s')", r$unit)
    cat(sprintf("  %-42s %s [%s, %s]%s\n", what, format(signif(r$estimate, digits)),
                format(signif(r$lower, digits)), format(signif(r$upper, digits)), unit))
  }
  invisible(x)
}

#' @export
plot.deredov_mating <- function(x, role = NULL, breaks = 20, ...) {
  roles <- unique(x$role[x$quantity == "mean_distance"])
  if (!length(roles)) stop_arg("the summary has no distances to plot")
  role <- if (is.null(role)) roles[1] else match.arg(role, roles)
  fit <- attr(x, "fit")
  data <- fit$data
  d <- list_distances(data, role, attr(x, "distance"))
  draws <- attr(x, "draws")
  pos <- draws[[paste0(role, "_pos")]]
  assigned <- unlist(lapply(seq_len(data$noff), function(i) d[[i]][pos[, i]]))
  assigned <- assigned[!is.na(assigned)]
  b <- kernel_coefficient(fit, role, attr(x, "distance"))
  beta <- if (is.null(b)) 0 else stats::median(b)
  # distances to the sampled candidates, weighted by the fitted kernel and
  # with equal weights, every offspring counting once
  expected <- function(beta) {
    parts <- lapply(d, function(v) {
      v <- v[!is.na(v)]
      if (!length(v)) return(NULL)
      w <- exp(beta * (v - min(v)))
      cbind(v, w / sum(w))
    })
    do.call(rbind, parts)
  }
  br <- pretty(c(0, max(unlist(d), na.rm = TRUE)), breaks)
  dens <- function(m) {
    h <- tapply(m[, 2], cut(m[, 1], br, include.lowest = TRUE), sum)
    h[is.na(h)] <- 0
    h / sum(h) / diff(br)
  }
  mids <- (br[-1] + br[-length(br)]) / 2
  fitted <- dens(expected(beta))
  flat <- dens(expected(0))
  graphics::hist(assigned, breaks = br, freq = FALSE, col = "grey85", border = "white",
                 ylim = c(0, max(c(fitted, flat, graphics::hist(assigned, br, plot = FALSE)$density))),
                 xlab = sprintf("distance to the %s ('%s')", role, attr(x, "distance")),
                 main = sprintf("Dispersal: assigned %ss and the fitted kernel", role), ...)
  graphics::lines(mids, fitted, type = "o", pch = 16, cex = 0.6, lwd = 2, col = "firebrick")
  graphics::lines(mids, flat, lty = 2, col = "grey40")
  graphics::legend("topright", c("assigned (posterior)", "fitted kernel", "no distance effect"),
                   fill = c("grey85", NA, NA), border = c("white", NA, NA),
                   lty = c(NA, 1, 2), lwd = c(NA, 2, 1), col = c(NA, "firebrick", "grey40"),
                   bty = "n")
  invisible(x)
}
