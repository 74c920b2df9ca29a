# The result of a parentage analysis: parentage table, candidate
# probabilities, coda samples, convergence diagnostics, genotype summaries,
# and the print / summary / plot methods.

build_fit <- function(data, res, settings) {
  nchain <- length(res)
  first <- ceiling(settings$burnin / settings$thin) * settings$thin
  ncn <- settings$ncatnloci
  rate_names <- function(nm) {
    lev <- data$genotypes$category_levels
    if (!settings$per_locus) {
      if (ncn == 1) return(nm)
      return(sprintf("%s[%s]", nm, lev))
    }
    loci <- data$genotypes$loci
    g <- expand.grid(cat = lev, locus = loci, stringsAsFactors = FALSE)
    if (length(lev) == 1) sprintf("%s[%s]", nm, g$locus) else sprintf("%s[%s,%s]", nm, g$cat, g$locus)
  }
  to_mcmc <- function(r) {
    parts <- list()
    if (!is.null(r$E1)) parts$E1 <- `colnames<-`(r$E1, rate_names("E1"))
    if (!is.null(r$E2)) parts$E2 <- `colnames<-`(r$E2, rate_names("E2"))
    if (!is.null(r$beta))
      parts$beta <- `colnames<-`(beta_to_user(data, r$beta), paste0("beta[", data$beta_names, "]"))
    if (!is.null(r$us)) parts$us <- `colnames<-`(r$us, paste0("us[", data$us_names, "]"))
    if (!length(parts)) return(NULL)
    coda::mcmc(do.call(cbind, parts), start = first, thin = settings$thin)
  }
  freq_mcmc <- function(r) {
    if (is.null(r$A)) return(NULL)
    nm <- unlist(lapply(seq_len(data$nloci), function(l)
      paste0(data$genotypes$loci[l], ":", names(data$genotypes$freqs[[l]]))))
    coda::mcmc(`colnames<-`(r$A, nm), start = first, thin = settings$thin)
  }
  pars <- lapply(res, to_mcmc)
  frq <- lapply(res, freq_mcmc)
  samples <- if (is.null(pars[[1]])) NULL else if (nchain == 1) pars[[1]] else coda::mcmc.list(pars)
  freqs <- if (is.null(frq[[1]])) NULL else if (nchain == 1) frq[[1]] else coda::mcmc.list(frq)
  nstore <- res[[1]]$nstore * nchain
  pairs <- NULL
  if (settings$est[["pedigree"]]) {
    tot <- Reduce(`+`, lapply(res, `[[`, "P"))
    npair <- data$ndam * data$nsire
    ends <- cumsum(npair)
    pairs <- lapply(seq_len(data$noff), function(i)
      matrix(tot[(ends[i] - npair[i] + 1):ends[i]], data$ndam[i], data$nsire[i], byrow = TRUE) /
        nstore)
  }
  gcounts <- if (settings$store_genotypes && settings$est[["genotypes"]])
    Reduce(`+`, lapply(res, `[[`, "G")) else NULL
  fit <- list(data = data, settings = settings, nchain = nchain, nstore = nstore,
              samples = samples, freqs = freqs, pairs = pairs, genotype_counts = gcounts,
              chain_pairs = if (!is.null(pairs)) lapply(res, `[[`, "P"),
              chain_nstore = vapply(res, function(r) as.integer(r$nstore), 0L),
              chains = lapply(res, function(r) r[c("dam", "sire", "proposal", "tuning", "start")]))
  class(fit) <- "deredov_fit"
  fit$parentage <- if (!is.null(pairs)) parentage_table(fit) else NULL
  fit
}

parentage_table <- function(fit) {
  data <- fit$data
  cl <- candidate_labels(data)
  # per offspring: best dam, its probability, best sire, its probability,
  # the best pair's dam and sire, its probability, the unsampled slots'
  # probabilities (positions in the candidate lists)
  m <- vapply(seq_len(data$noff), function(i) {
    P <- fit$pairs[[i]]
    pd <- rowSums(P)
    ps <- colSums(P)
    bd <- which.max(pd)
    bs <- which.max(ps)
    bp <- which.max(P)
    c(bd, pd[bd], bs, ps[bs], (bp - 1) %% nrow(P) + 1, (bp - 1) %/% nrow(P) + 1, P[bp],
      if (data$unsampled[["dam"]]) pd[length(pd)] else 0,
      if (data$unsampled[["sire"]]) ps[length(ps)] else 0)
  }, double(9))
  m <- matrix(m, nrow = 9)
  label <- function(lists, k) vapply(seq_len(data$noff), function(i) lists[[i]][k[i]], "")
  out <- data.frame(offspring = data$offspring,
                    dam = label(cl$dam, m[1, ]), p_dam = m[2, ],
                    sire = label(cl$sire, m[3, ]), p_sire = m[4, ],
                    pair_dam = label(cl$dam, m[5, ]), pair_sire = label(cl$sire, m[6, ]),
                    p_pair = m[7, ], p_dam_unsampled = m[8, ], p_sire_unsampled = m[9, ],
                    stringsAsFactors = FALSE)
  add_parent_status(out, data)
}

# dam_status and sire_status beside the dam and sire columns: what the
# reported parent is, so that an exported table does not read the
# unsampled parent's NA as a missing value.
add_parent_status <- function(tab, data) {
  G <- matrix(data$Gobs, nrow = data$nsamp, byrow = TRUE)
  first <- if (data$mtype == 1L) seq(1, ncol(G), 2) else seq_len(ncol(G))
  typed <- data$ind_ids[unique(data$id[rowSums(G[, first, drop = FALSE] != -999L) > 0] + 1L)]
  cand <- data$candidates
  known <- if ("known" %in% names(cand)) cand[!is.na(cand$known) & cand$known, , drop = FALSE]
  status <- function(parent, role) {
    rec <- if (is.null(known)) rep(FALSE, nrow(tab))
           else paste(tab$offspring, parent) %in%
             paste(known$offspring, known$candidate)[known$role == role]
    ifelse(is.na(parent), "unsampled",
           ifelse(rec, "known parent",
                  ifelse(parent %in% typed, "genotyped candidate", "ungenotyped candidate")))
  }
  at <- match(c("dam", "sire"), names(tab))
  tab$dam_status <- status(tab$dam, "dam")
  tab$sire_status <- status(tab$sire, "sire")
  n <- ncol(tab)
  ord <- append(append(seq_len(n - 2), n - 1, after = at[1]), n, after = at[2] + 1)
  tab[, ord]
}

#' Results of a parentage analysis
#'
#' \code{parentage} gives the parentage table: for every offspring the most
#' probable dam and sire with their marginal posterior probabilities, the
#' most probable pair and its probability, and the posterior probabilities
#' that the dam and the sire were not sampled. A parent of \code{NA} is the
#' unsampled parent; the columns \code{dam_status} and \code{sire_status}
#' say what the reported parent is: \code{"genotyped candidate"},
#' \code{"ungenotyped candidate"}, \code{"known parent"} (recorded in the
#' population table) or \code{"unsampled"}, so that an exported table
#' does not read the unsampled parent as a missing value.
#'
#' \code{candidate_probs} gives the marginal posterior probability of every
#' candidate (the unsampled parent as \code{NA}).
#'
#' \code{genotype_summary} gives, for every individual and locus, the most
#' probable true genotype and its posterior probability.
#'
#' \code{gelman_diag} gives the Gelman-Rubin diagnostics of \code{E1},
#' \code{E2}, \code{beta} and \code{us} across chains
#' (\code{coda::gelman.diag}); the chains' agreement on every offspring's
#' parents (\code{\link{chain_agreement}}) is attached as the attribute
#' \code{"pedigree"}, with a warning naming the offspring on which they
#' disagree by more than 0.1.
#'
#' @param fit a \code{"deredov_fit"} object from \code{\link{run_parentage}}.
#' @param offspring optional ids of offspring to report.
#' @param min_prob report only candidates with at least this probability.
#' @param screen append the screening columns of the most probable dam, sire
#'   and pair (loci compared, mismatching loci, LOD, delta, simulated
#'   confidence) from \code{screen_pairs()}: \code{TRUE} (under the fit's
#'   error rates and frequencies), \code{FALSE}, or a \code{screen_pairs()}
#'   result on the same data.
#' @param n_sim,seed size and seed of the confidence simulation. When the run
#'   used the \code{"parallel"} engine with 2 or more cores, the simulation
#'   runs in a second process beside the computation of the other columns (same
#'   result).
#' @return Data frames (\code{gelman_diag}: the \code{coda} object).
#' @examples
#' sim <- simulate_parentage(n_offspring = 10, n_dams = 6, n_sires = 6,
#'                           n_loci = 6, seed = 3)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 400, burnin = 100, thin = 3, seed = 1)
#' head(parentage(fit))
#' head(candidate_probs(fit, min_prob = 0.05))
#' head(genotype_summary(fit))
#' @name parentage
#' @export
parentage <- function(fit, screen = TRUE, n_sim = 1000, seed = 1) {
  check_fit(fit)
  if (is.null(fit$parentage)) stop_arg("the pedigree was not estimated in this run")
  if (isFALSE(screen)) return(fit$parentage)
  add_screen_columns(fit, fit$parentage, screen, n_sim, seed)
}

#' @rdname parentage
#' @export
candidate_probs <- function(fit, offspring = NULL, min_prob = 0) {
  check_fit(fit)
  if (is.null(fit$pairs)) stop_arg("the pedigree was not estimated in this run")
  check_prob(min_prob, "min_prob", len = 1)
  data <- fit$data
  idx <- seq_len(data$noff)
  if (!is.null(offspring)) {
    if (!is.atomic(offspring))
      stop_arg("'offspring' must be a vector of offspring ids, got %s", show_value(class(offspring)))
    idx <- match(as.character(offspring), data$offspring)
    if (anyNA(idx)) stop_arg("'offspring' has ids that were not analysed: %s",
                             show_value(offspring[is.na(idx)]))
  }
  cl <- candidate_labels(data)
  out <- do.call(rbind, lapply(idx, function(i) {
    P <- fit$pairs[[i]]
    rbind(data.frame(offspring = data$offspring[i], candidate = cl$dam[[i]], role = "dam",
                     prob = rowSums(P), stringsAsFactors = FALSE),
          data.frame(offspring = data$offspring[i], candidate = cl$sire[[i]], role = "sire",
                     prob = colSums(P), stringsAsFactors = FALSE))
  }))
  out <- out[out$prob >= min_prob, , drop = FALSE]
  rownames(out) <- NULL
  out
}

#' @rdname parentage
#' @export
genotype_summary <- function(fit) {
  check_fit(fit)
  if (is.null(fit$genotype_counts))
    stop_arg("genotype counts were not stored (store_genotypes = FALSE, or genotypes not estimated)")
  data <- fit$data
  cnt <- fit$genotype_counts
  nall <- data$nall
  width <- if (data$mtype == 1L) as.integer(nall * 0.5 * nall + nall * 0.5) else rep(3L, data$nloci)
  off <- c(0L, cumsum(width))
  out <- lapply(seq_len(data$nloci), function(l) {
    block <- cnt[, off[l] + seq_len(width[l]), drop = FALSE]
    best <- max.col(block, ties.method = "first")
    tot <- rowSums(block)
    lab <- if (data$mtype == 1L) {
      ug <- unordered_genotypes(nall[l])
      al <- data$genotypes$alleles[[l]]
      paste(al[ug[best, 1] + 1], al[ug[best, 2] + 1], sep = "/")
    } else {
      as.character(best - 1L)
    }
    data.frame(id = data$ind_ids, locus = data$genotypes$loci[l], genotype = lab,
               prob = block[cbind(seq_len(nrow(block)), best)] / tot, stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, out)
  out <- out[order(match(out$id, data$ind_ids)), , drop = FALSE]
  rownames(out) <- NULL
  out
}

# The parameters of posterior samples (coda::mcmc or mcmc.list) that vary,
# NULL when none does: a fixed one has no effective sample size or scale
# reduction.
varying_samples <- function(s) {
  keep <- apply(as.matrix(s), 2, stats::var) > 0
  if (any(keep)) s[, keep, drop = FALSE] else NULL
}

#' @rdname parentage
#' @export
gelman_diag <- function(fit) {
  check_fit(fit)
  if (fit$nchain < 2) stop_arg("Gelman-Rubin diagnostics need at least 2 chains; this run has 1")
  if (is.null(fit$samples)) stop_arg("no parameter was estimated in this run")
  out <- coda::gelman.diag(varying_samples(fit$samples), autoburnin = FALSE, multivariate = FALSE)
  # the pedigree has no scalar to diagnose: the chains' agreement on every
  # offspring's parents stands beside the parameters
  if (length(fit$chain_pairs) > 1) attr(out, "pedigree") <- warn_disagreement(fit)
  out
}

check_fit <- function(fit) {
  if (!inherits(fit, "deredov_fit"))
    stop_arg("'fit' must come from run_parentage(), got an object of class %s",
             show_value(class(fit)))
  invisible(fit)
}

param_table <- function(fit) {
  if (is.null(fit$samples)) return(NULL)
  m <- as.matrix(fit$samples)
  q <- apply(m, 2, stats::quantile, c(0.025, 0.975), names = FALSE)
  ess <- tryCatch(coda::effectiveSize(fit$samples), error = function(e) rep(NA, ncol(m)))
  out <- data.frame(mean = colMeans(m), sd = apply(m, 2, stats::sd), lower = q[1, ],
                    upper = q[2, ], ess = as.numeric(ess))
  if (fit$nchain > 1) {
    rh <- rep(NA_real_, ncol(m))
    names(rh) <- colnames(m)
    g <- tryCatch(gelman_diag(fit)$psrf[, 1], error = function(e) NULL)
    if (!is.null(g)) rh[names(g)] <- g
    out$rhat <- rh
  }
  rownames(out) <- colnames(m)
  out
}

#' @export
print.deredov_fit <- function(x, ...) {
  s <- x$settings
  cat(sprintf("Parentage analysis: %d offspring, %d chain%s, %d stored samples (nitt = %d, burnin = %d, thin = %d)\n",
              x$data$noff, x$nchain, if (x$nchain > 1) "s" else "", x$nstore, s$nitt, s$burnin,
              s$thin))
  cat("Estimated:", paste(names(s$est)[s$est], collapse = ", "), "\n")
  if (!is.null(x$parentage)) {
    p <- x$parentage
    cat(sprintf("Most probable pair with probability >= 0.95: %d of %d offspring; >= 0.80: %d\n",
                sum(p$p_pair >= 0.95), nrow(p), sum(p$p_pair >= 0.8)))
  }
  pt <- param_table(x)
  if (!is.null(pt)) {
    cat("\nParameters (posterior mean, sd, 95% interval):\n")
    print(round(pt[, c("mean", "sd", "lower", "upper")], 4))
  }
  invisible(x)
}

#' @export
summary.deredov_fit <- function(object, ...) {
  p <- object$parentage
  assign <- NULL
  if (!is.null(p)) {
    assign <- data.frame(
      threshold = c(0.5, 0.8, 0.95),
      dam = sapply(c(0.5, 0.8, 0.95), function(t) sum(!is.na(p$dam) & p$p_dam >= t)),
      sire = sapply(c(0.5, 0.8, 0.95), function(t) sum(!is.na(p$sire) & p$p_sire >= t)),
      pair = sapply(c(0.5, 0.8, 0.95), function(t) sum(!is.na(p$pair_dam) &
                                                         !is.na(p$pair_sire) & p$p_pair >= t)))
  }
  agree <- if (length(object$chain_pairs) > 1) chain_agreement(object)
  structure(list(parameters = param_table(object), assignments = assign,
                 unsampled = if (!is.null(p)) c(dam = mean(p$p_dam_unsampled),
                                                sire = mean(p$p_sire_unsampled)),
                 parentage = p, nstore = object$nstore, nchain = object$nchain,
                 noff = object$data$noff, agreement = agree),
            class = "summary.deredov_fit")
}

#' @export
print.summary.deredov_fit <- function(x, ...) {
  cat(sprintf("Parentage analysis of %d offspring: %d chain%s, %d stored samples\n", x$noff,
              x$nchain, if (x$nchain > 1) "s" else "", x$nstore))
  if (!is.null(x$assignments)) {
    cat("\nOffspring assigned to a sampled parent (posterior probability >= threshold):\n")
    print(x$assignments, row.names = FALSE)
    cat(sprintf("\nMean probability that the parent was not sampled: dam %.3f, sire %.3f\n",
                x$unsampled[1], x$unsampled[2]))
  }
  if (!is.null(x$agreement)) {
    bad <- !x$agreement$agree
    cat(sprintf("\nChains started apart agree within 0.1 on the parents of %d of %d offspring (largest difference %.3f)\n",
                sum(!bad), length(bad), max(x$agreement$max_difference)))
    if (any(bad))
      cat("  offspring on which they disagree:", show_value(x$agreement$offspring[bad], 20), "\n")
  }
  if (!is.null(x$parameters)) {
    cat("\nParameters:\n")
    print(round(x$parameters, 4))
  }
  invisible(x)
}

#' Plot a parentage analysis
#'
#' \code{type = "trace"} and \code{"density"} show the traces and posterior
#' densities of \code{E1}, \code{E2}, \code{beta} and \code{us}
#' (\code{coda}); \code{type = "assignment"} shows, for every offspring in
#' order of decreasing confidence, the posterior probability of its most
#' probable dam, sire and pair; \code{type = "sibships"} (a run with latent
#' parents, \code{\link{sibships}}) shows the offspring ordered by consensus
#' maternal and paternal group, with the probability of a shared dam above
#' the diagonal and of a shared sire below it.
#'
#' The trace and density plots of several parameters fill several pages. On
#' the screen R asks before each new page; on a file device that writes one
#' file, give the file name a page number, as in \code{png("fit-\%d.png")},
#' or every page but the last is overwritten (\code{pdf()} keeps all pages
#' in one file).
#'
#' @param x a \code{"deredov_fit"} object.
#' @param type \code{"trace"}, \code{"density"}, \code{"both"},
#'   \code{"assignment"} or \code{"sibships"}.
#' @param ... passed to the underlying plot functions.
#' @return \code{x}, invisibly.
#' @examples
#' sim <- simulate_parentage(n_offspring = 10, n_dams = 6, n_sires = 6,
#'                           n_loci = 6, seed = 3)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 400, burnin = 100, thin = 3, seed = 1)
#' plot(fit, type = "assignment")
#' # every page of the trace and density plots in its own file
#' png(file.path(tempdir(), "fit-\%d.png"))
#' plot(fit)
#' dev.off()
#' @export
plot.deredov_fit <- function(x, type = c("both", "trace", "density", "assignment", "sibships"),
                             ...) {
  type <- match.arg(type)
  if (type == "sibships") return(plot_sibships(x, ...))
  if (type == "assignment") {
    p <- parentage(x, screen = FALSE)
    o <- order(p$p_pair, decreasing = TRUE)
    n <- nrow(p)
    graphics::plot(seq_len(n), p$p_pair[o], type = "s", ylim = c(0, 1), lwd = 2,
                   xlab = "offspring (ordered by pair probability)",
                   ylab = "posterior probability", main = "Parentage assignments", ...)
    cols <- grDevices::adjustcolor(c("firebrick", "steelblue"), alpha.f = 0.8)
    graphics::points(seq_len(n), p$p_dam[o], pch = 16, cex = 0.6, col = cols[1])
    graphics::points(seq_len(n), p$p_sire[o], pch = 17, cex = 0.6, col = cols[2])
    graphics::abline(h = c(0.8, 0.95), lty = 3, col = "grey50")
    graphics::legend("bottomleft", c("pair", "dam", "sire"), lty = c(1, NA, NA),
                     lwd = c(2, NA, NA), pch = c(NA, 16, 17),
                     col = c("black", cols), bty = "n")
    return(invisible(x))
  }
  if (is.null(x$samples)) stop_arg("no parameter was estimated in this run: nothing to plot")
  if (type == "both") graphics::plot(x$samples, ...)
  else if (type == "trace") coda::traceplot(x$samples, ...)
  else coda::densplot(x$samples, ...)
  invisible(x)
}
