# Pair likelihoods under the genotyping-error model, most likely pairs, LOD
# scores and their confidence, calibrated by simulation.

# Log-likelihood of every candidate pair of every offspring: a list of
# ndam x nsire matrices (rows dams, columns sires, in candidate order). A
# pair likelihood is a product over loci, which underflows to 0 with a
# thousand SNPs or more; the native routine sums logarithms of partial
# products instead, so that every pair keeps a finite value.
native_pair_loglik <- function(dat, E1, E2, freqs = dat$A, G = consensus_genotypes(dat),
                               nind = dat$nind, offid = dat$offid, ndam = dat$ndam,
                               nsire = dat$nsire, damid = dat$damid, sireid = dat$sireid) {
  noff <- length(offid)
  npair <- ndam * nsire
  if (identical(as.integer(dat$mtype), 3L)) {
    # loci are independent given the parents: a mixed set's pair
    # log-likelihoods are the sums of those of its two parts, each scored
    # with its own error model (the dominant part with attr(E2, "dominant")
    # where the caller gives one)
    part_ll <- lapply(marker_parts(dat), function(p) {
      e2 <- if (p$mtype == 2L) attr(E2, "dominant") %||% E2 else E2
      native_pair_loglik(p, E1, as.numeric(e2), freqs[p$part_alleles],
                         G[, p$part_columns, drop = FALSE], nind, offid, ndam, nsire, damid,
                         sireid)
    })
    return(Reduce(function(x, y) Map(`+`, x, y), part_ll))
  }
  nall <- as.integer(dat$nall)
  out <- dr_pair_loglik(nind = as.integer(nind), noff = as.integer(noff),
           ndam = as.integer(ndam), nsire = as.integer(nsire), nloci = as.integer(dat$nloci),
           nall = nall, maxall = max(nall), offid = as.integer(offid),
           damid = as.integer(damid), sireid = as.integer(sireid), A = as.double(freqs),
           E1 = as.double(E1), E2 = as.double(E2), G = as.integer(t(G)),
           mtype = as.integer(dat$mtype), loglik = double(sum(npair)))$loglik
  pe <- cumsum(npair)
  lapply(seq_len(noff), function(i)
    matrix(out[(pe[i] - npair[i] + 1):pe[i]], ndam[i], nsire[i], byrow = TRUE))
}

# The likelihoods themselves (0 where they underflow).
native_pair_lik <- function(...) lapply(native_pair_loglik(...), exp)

# Log-likelihood of each offspring's genotype with both parents unknown.
null_loglik <- function(dat, E1, E2, freqs, G, nind, offid) {
  n <- length(offid)
  unlist(native_pair_loglik(dat, E1, E2, freqs, G, nind, offid, rep(1L, n), rep(1L, n),
                            rep(nind, n), rep(nind, n)))
}

# Best and second-best pair of each offspring, with natural-log LOD scores
# against unrelated parents.
# Ties (an ungenotyped candidate scores exactly like the unsampled parent)
# go to the pair with fewer ungenotyped sampled candidates.
# Takes log-likelihoods.
best_pairs <- function(loglik, lnull, untyped = NULL) {
  res <- lapply(seq_along(loglik), function(i) {
    m <- loglik[[i]]
    top <- if (anyNA(m)) NA else max(m)
    if (is.na(top)) {
      o <- if (is.null(untyped)) order(m, decreasing = TRUE) else order(-m, untyped[[i]])
      b <- o[1]
      second <- if (length(o) > 1) m[o[2]] else -Inf
    } else {
      # the best pair without sorting: the first of the tied best with the
      # fewest ungenotyped candidates, then the best of the others
      tied <- which(m == top)
      b <- if (is.null(untyped) || length(tied) == 1) tied[1]
           else tied[which.min(untyped[[i]][tied])]
      second <- if (length(tied) > 1) top else if (length(m) > 1) max(m[-b]) else -Inf
    }
    lod1 <- m[b] - lnull[i]
    lod2 <- second - lnull[i]
    # no compatible pair (error rates of 0): lod -Inf and no margin
    delta <- if (lod1 == -Inf) 0 else lod1 - lod2
    c(d = (b - 1) %% nrow(m) + 1, s = (b - 1) %/% nrow(m) + 1, loglik = m[b], lod = lod1,
      delta = delta)
  })
  as.data.frame(do.call(rbind, res))
}

#' Screen candidate pairs by their likelihood
#'
#' @description
#' Computes, for every offspring, the likelihood of its observed genotype given
#' every candidate dam-sire pair under a genotyping-error model, and reports
#' the most likely pair, its LOD score and the LOD difference to the next best
#' pair, with confidence levels calibrated by simulation.
#'
#' @details
#' Codominant markers use the Cervus error model: a genotype is wrong with
#' probability \eqn{E2(2-E2)} and is then replaced by a random genotype from
#' the population. Dominant markers use the full error model (\code{E1}: a
#' dominant allele is not scored, \code{E2}: an absent one is scored), summing
#' over the true genotypes of offspring and parents. An unsampled (or
#' untyped) parent contributes alleles with their population frequencies. The
#' LOD score is the natural logarithm of the pair's likelihood over the
#' likelihood with two unrelated parents.
#'
#' The confidence of \code{delta} is calibrated by simulation: offspring are
#' simulated from parents drawn among the real candidates (an unsampled parent
#' with probability \code{1 - sampled}); the parents' true genotypes are their
#' observed genotypes passed once more through the error model, and the
#' offspring's genotype is observed through it with the real offspring's
#' missing loci. The same screening is applied, and the threshold of a level is
#' the smallest \code{delta} above which at least that share of the simulated
#' pairs were assigned correctly.
#'
#' @param data a \code{"deredov_data"} object.
#' @param E1,E2 error rates assumed.
#' @param freqs optional allele frequencies (a list of vectors, one per
#'   locus, or their concatenation); default: the estimates from the data.
#' @param n_sim number of simulated offspring for the calibration (0 to skip
#'   it).
#' @param sampled assumed share of true parents that were sampled, for dams
#'   and sires (one number or two).
#' @param levels confidence levels.
#' @param seed optional random seed (the caller's random state is
#'   restored).
#' @param cores with 2 or more (and where processes can be forked, so not
#'   on Windows), the calibration runs in a second process beside the
#'   likelihoods of the real pairs; the results are the same as with 1.
#' @return An object of class \code{"deredov_screen"}: a data frame with one row per
#'   offspring (\code{offspring}, \code{dam}, \code{sire} (\code{NA} =
#'   unsampled), \code{lod}, \code{delta}, \code{confidence}) and attributes
#'   \code{thresholds} (delta threshold per level), \code{simulation} (the
#'   simulated deltas and whether they were right), \code{likelihoods} (per
#'   offspring, the likelihood of every candidate pair: dams in rows, sires in
#'   columns) and \code{log_likelihoods} (their natural logarithms, computed
#'   without underflow: with many loci the likelihoods themselves can be 0).
#' @seealso \code{\link{run_parentage}}, \code{\link{assignment_power}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 20, n_dams = 10, n_sires = 10,
#'                           n_loci = 8, seed = 1)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' scr <- screen_pairs(dat, n_sim = 200, seed = 1)
#' scr
#' @export
screen_pairs <- function(data, E1 = 0.01, E2 = 0.01, freqs = NULL, n_sim = 1000,
                         sampled = 0.8, levels = c(0.8, 0.95), seed = NULL, cores = 1) {
  check_data(data)
  check_prob(E1, "E1", len = 1)
  check_prob(E2, "E2", len = 1)
  A <- check_freqs(freqs, data)
  check_count(n_sim, "n_sim", min = 0, max = 1e6)
  check_prob(sampled, "sampled")
  if (!length(sampled) %in% 1:2) stop_arg("'sampled' must be one or two numbers, got %s",
                                          show_value(sampled))
  sampled <- rep(sampled, length.out = 2)
  check_prob(levels, "levels")
  check_count(cores, "cores", min = 1)
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }

  pending <- begin_screen(data, E1, E2, A, n_sim, sampled, levels, cores > 1)
  on.exit(pending$cancel(), add = TRUE)
  pending$finish()
}

# The work of screen_pairs() after its checks, in two steps: the
# simulation is started (beside, in a second process, when `fork` is set)
# and the real pairs are screened; the result's `screen` holds everything
# but the confidence (for work that can go on while the simulation runs),
# finish() waits for the simulation and gives the complete screen, cancel()
# ends a simulation whose result is not wanted.
begin_screen <- function(data, E1, E2, A, n_sim, sampled, levels, fork, score_E2 = E2) {
  G <- consensus_genotypes(data)
  sim <- list(value = function() NULL, cancel = function() NULL)
  if (n_sim > 0) {
    sim <- run_beside(function() simulate_screen(data, G, A, E1, E2, n_sim, sampled, score_E2),
                      fork)
    started <- FALSE
    on.exit(if (!started) sim$cancel(), add = TRUE)
  }
  llik <- native_pair_loglik(data, E1, score_E2, A, G)
  ln <- null_loglik(data, E1, score_E2, A, G, data$nind, data$offid)
  bp <- best_pairs(llik, ln, untyped_pairs(data, G))
  if (any(bp$lod == -Inf))
    warning(sprintf("no candidate pair is compatible with the genotypes of offspring %s under the error rates given (E1 = %g, E2 = %g)",
                    show_value(data$offspring[bp$lod == -Inf]), E1, E2), call. = FALSE)
  cl <- candidate_labels(data)
  res <- data.frame(offspring = data$offspring,
                    dam = vapply(seq_len(data$noff), function(i) cl$dam[[i]][bp$d[i]], ""),
                    sire = vapply(seq_len(data$noff), function(i) cl$sire[[i]][bp$s[i]], ""),
                    lod = bp$lod, delta = bp$delta, stringsAsFactors = FALSE)
  for (i in seq_len(data$noff))
    dimnames(llik[[i]]) <- list(dam = ifelse(is.na(cl$dam[[i]]), "unsampled", cl$dam[[i]]),
                                sire = ifelse(is.na(cl$sire[[i]]), "unsampled", cl$sire[[i]]))
  names(llik) <- data$offspring
  screen <- function(res, thr, simres)
    structure(res, class = c("deredov_screen", "data.frame"), thresholds = thr,
              simulation = simres, likelihoods = lapply(llik, exp), log_likelihoods = llik,
              E = c(E1 = E1, E2 = E2), score_E2 = score_E2)
  thr <- stats::setNames(rep(NA_real_, length(levels)), paste0(100 * levels, "%"))
  finish <- function() {
    simres <- NULL
    if (n_sim > 0) {
      simres <- sim$value()
      thr[] <- vapply(levels, function(lv) delta_threshold(simres$delta, simres$correct, lv), 0)
    }
    res$confidence <- confidence_label(res$delta, thr)
    screen(res, thr, simres)
  }
  started <- TRUE
  list(screen = screen(res, thr, NULL), finish = finish, cancel = sim$cancel)
}

# Starts fn() in a forked process when `fork` is set and the platform can
# fork, else defers it. Returns value(), which gives fn()'s value, and
# cancel(), which ends a child whose value was not asked for (after an error
# or an interrupt). The child draws from the caller's random stream, and the
# caller's stream continues from where the child left it, so the result and
# every later draw are those of calling fn() in place.
run_beside <- function(fn, fork) {
  if (!fork || .Platform$OS.type == "windows")
    return(list(value = function() fn(), cancel = function() NULL))
  job <- parallel::mcparallel({
    value <- fn()
    list(value = value, seed = get0(".Random.seed", envir = globalenv(), inherits = FALSE))
  }, mc.set.seed = FALSE, silent = TRUE)
  done <- FALSE
  value <- function() {
    res <- parallel::mccollect(job)[[1]]
    done <<- TRUE
    if (inherits(res, "try-error")) stop(attr(res, "condition"))
    if (!is.list(res)) stop("the process of the simulation ended without a result", call. = FALSE)
    if (!is.null(res$seed)) assign(".Random.seed", res$seed, envir = globalenv())
    res$value
  }
  cancel <- function() {
    if (done) return(invisible(NULL))
    done <<- TRUE
    tools::pskill(job$pid)
    parallel::mccollect(job)
    invisible(NULL)
  }
  list(value = value, cancel = cancel)
}

#' @rdname screen_pairs
#' @param x a \code{"deredov_screen"} object.
#' @param n number of rows to print.
#' @param ... unused.
#' @export
print.deredov_screen <- function(x, n = 10, ...) {
  thr <- attr(x, "thresholds")
  cat(sprintf("Most likely parents of %d offspring (E1 = %g, E2 = %g)\n", nrow(x),
              attr(x, "E")[1], attr(x, "E")[2]))
  if (!all(is.na(thr))) {
    for (k in seq_along(thr))
      cat(sprintf("  %s confidence: delta >= %.2f, %d offspring\n", names(thr)[k], thr[k],
                  sum(x$delta >= thr[k], na.rm = TRUE)))
  }
  df <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  print(utils::head(df, n), row.names = FALSE, digits = 3)
  if (nrow(x) > n) cat(sprintf("  ... %d more rows\n", nrow(x) - n))
  invisible(x)
}

delta_threshold <- function(delta, correct, level) {
  ok <- is.finite(delta) | delta == Inf
  delta <- delta[ok]
  correct <- correct[ok]
  if (!length(delta)) return(NA_real_)
  o <- order(delta, decreasing = TRUE)
  prop <- cumsum(correct[o]) / seq_along(o)
  d <- delta[o]
  # the share among all pairs at or above each distinct delta
  last <- !duplicated(d, fromLast = TRUE)
  good <- which(last & prop >= level)
  if (!length(good)) return(Inf)
  # smallest delta such that every larger threshold also meets the level
  bad <- which(last & prop < level)
  if (length(bad)) good <- good[good < min(bad)]
  if (!length(good)) return(Inf)
  d[max(good)]
}

confidence_label <- function(delta, thr) {
  out <- rep("", length(delta))
  for (k in order(thr)) if (!is.na(thr[k])) out[!is.na(delta) & delta >= thr[k]] <- names(thr)[k]
  out
}

candidate_labels <- function(data) {
  lab <- function(n, ids) {
    x <- data$ind_ids[pmin(ids, data$nind - 1L) + 1L]
    x[ids >= data$nind] <- NA_character_
    unname(split(x, factor(rep(seq_along(n), n), levels = seq_along(n))))
  }
  list(dam = lab(data$ndam, data$damid), sire = lab(data$nsire, data$sireid))
}

# Per offspring, the number of ungenotyped sampled candidates in each pair.
untyped_pairs <- function(data, G = consensus_genotypes(data)) {
  first <- first_columns(data$mtype, ncol(G))
  none <- c(rowSums(G[, first, drop = FALSE] != missing_allele) == 0, FALSE)
  flag <- function(ids) none[pmin(ids, data$nind) + 1L]
  dl <- split_ids(data$ndam, data$damid)
  sl <- split_ids(data$nsire, data$sireid)
  lapply(seq_len(data$noff), function(i) outer(flag(dl[[i]]), flag(sl[[i]]), "+"))
}
