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
  out <- add_ungenotyped_columns(out, fit)
  add_unordered_pair(add_parent_status(out, data), fit)
}

# dam_status and sire_status beside the dam and sire columns: what the
# reported parent is, so that an exported table does not read the
# unsampled parent's NA as a missing value.
add_parent_status <- function(tab, data) {
  typed <- typed_ids(data)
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
#' @description
#' \code{parentage} gives the parentage table: for every offspring the most
#' probable dam and sire with their marginal posterior probabilities, the most
#' probable pair and its probability, and the posterior probabilities that the
#' dam and the sire were not sampled. A parent of \code{NA} is the unsampled
#' parent; the columns \code{dam_status} and \code{sire_status} say what the
#' reported parent is: \code{"genotyped candidate"}, \code{"ungenotyped
#' candidate"}, \code{"known parent"} (recorded in the population table) or
#' \code{"unsampled"}, so that an exported table does not read the unsampled
#' parent as a missing value.
#'
#' When some candidates have no genotype (individuals known from a herd
#' book or a population table), \code{p_dam_ungenotyped} and
#' \code{dam_ungenotyped} (and the same for sires) stand beside the
#' unsampled probability: the probability that the parent is one of the
#' non-genotyped candidates, and the most probable of them. When
#' candidates can be of either role (hermaphrodites, unknown sexes),
#' \code{parents} and \code{p_parents} give the most probable unordered
#' pair of sampled parents (\code{"A + B"}, a selfed offspring's
#' \code{"A + A"}) and its probability, which the ordered \code{p_dam},
#' \code{p_sire} and \code{p_pair} split between the two orders;
#' \code{summary()} counts it.
#'
#' \code{candidate_probs} gives the marginal posterior probability of every
#' candidate (the unsampled parent as \code{NA}).
#'
#' \code{genotype_summary} gives, for every individual and locus, the most
#' probable true genotype and its posterior probability.
#'
#' \code{gelman_diag} gives the Gelman-Rubin diagnostics of \code{E1},
#' \code{E2}, \code{beta} and \code{us} across chains
#' (\code{coda::gelman.diag}; parameters held fixed, which have none, are
#' left out). The pedigree has no single parameter to diagnose: the chains'
#' agreement on every offspring's parents (\code{\link{chain_agreement}}) is
#' attached as the attribute \code{"pedigree"}, with a warning naming the
#' offspring on which they disagree by more than 0.1.
#'
#' @section Screening columns:
#' With \code{screen} other than \code{FALSE}, \code{parentage} appends, for
#' the most probable dam, sire and pair of the table (\code{NA} for an
#' unsampled parent):
#' \code{dam_loci}, \code{sire_loci}: loci typed in both the offspring and
#' the parent; \code{dam_mismatch}, \code{sire_mismatch}: loci among them at
#' which they share no allele (codominant markers);
#' \code{dam_lod}, \code{sire_lod}: natural-log LOD score of the parent with
#' the other parent unknown, against an unrelated individual;
#' \code{dam_delta}, \code{sire_delta}: its LOD minus the largest LOD of the
#' offspring's other candidates (the unsampled parent counting as LOD 0);
#' \code{pair_loci}: loci typed in the offspring and both parents of the pair;
#' \code{pair_mismatch}: loci among them that the pair cannot have passed on
#' (one allele from each parent);
#' \code{pair_lod}, \code{pair_delta}: the pair's LOD against two unrelated
#' parents and its margin over every other pair, as in
#' \code{\link{screen_pairs}} (the same computation; a posterior pair that is
#' not the most likely one has a negative delta);
#' \code{pair_confidence}: the confidence level whose simulated delta
#' threshold \code{pair_delta} reaches (\code{"80\%"}, \code{"95\%"} or
#' \code{""}). The thresholds and error rates used are attributes
#' \code{thresholds} and \code{E} of the table.
#'
#' @param fit a \code{"deredov_fit"} object from \code{\link{run_parentage}}.
#' @param offspring optional ids of offspring to report.
#' @param min_prob report only candidates with at least this probability.
#' @param screen add the screening columns (see below): \code{TRUE} computes
#'   them with \code{\link{screen_pairs}} under the error rates and allele
#'   frequencies estimated by the fit (posterior means; the values held
#'   fixed otherwise) and the share of sampled parents it found;
#'   \code{FALSE} gives the posterior columns only (fast); a result of
#'   \code{screen_pairs} on the same data uses its error rates and delta
#'   thresholds, with the data's allele frequencies.
#'   With codominant markers \code{screen_pairs()}
#'   scores genotypes with a single error rate; under \code{TRUE} that rate
#'   is the share of genotypes the fit's \code{E1} (dropout) and \code{E2}
#'   make wrong (attribute \code{"error_share"}), so that dropouts do not
#'   count as exclusions. The columns use the genotypes alone: a warning
#'   names the offspring whose most probable pair (\code{p_pair >= 0.8})
#'   they score below unrelated parents or another pair, and says why.
#'   With them come, for the most probable dam and
#'   sire, the likeliest relationship other than parenthood that their
#'   genotypes and the offspring's could have (\code{dam_alt_rel},
#'   \code{sire_alt_rel}: \code{"full sib"}, \code{"second degree"} (half
#'   sib, grandparent, aunt or uncle), \code{"third degree"} or
#'   \code{"unrelated"}) and the log-likelihood ratio of parenthood over it
#'   (\code{dam_llr_parent}, \code{sire_llr_parent}; a small or negative
#'   value says a relative would explain the genotypes as well), under the
#'   fit's error rates and frequencies; \code{NA} for an unsampled or
#'   ungenotyped parent.
#' @param n_sim number of simulated offspring calibrating the confidence of
#'   \code{pair_delta} (\code{screen = TRUE}); 0 to skip. When the run used
#'   the \code{"parallel"} engine with 2 or more cores, the simulation runs
#'   in a second process beside the computation of the other columns (same
#'   result).
#' @param seed random seed of that simulation, so that the table is the same
#'   at every call (the caller's random state is restored); \code{NULL} uses
#'   the current random state.
#' @return \code{parentage}: a data frame with columns \code{offspring}, \code{dam},
#'   \code{dam_status}, \code{p_dam}, \code{sire}, \code{sire_status},
#'   \code{p_sire}, \code{pair_dam}, \code{pair_sire},
#'   \code{p_pair}, \code{p_dam_unsampled}, \code{p_sire_unsampled}.
#'   \code{candidate_probs}: a data frame \code{offspring}, \code{candidate},
#'   \code{role}, \code{prob}. \code{genotype_summary}: a data frame \code{id},
#'   \code{locus}, \code{genotype} (allele labels, or the number of copies of
#'   the dominant allele), \code{prob}. \code{gelman_diag}: the
#'   \code{coda::gelman.diag} object, with the attribute \code{"pedigree"}.
#' @examples
#' sim <- simulate_parentage(n_offspring = 10, n_dams = 6, n_sires = 6,
#'                           n_loci = 6, seed = 3)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 400, burnin = 100, thin = 3, seed = 1)
#' head(parentage(fit))
#' head(candidate_probs(fit, min_prob = 0.05))
#' # true genotypes are sampled by the joint model
#' fitj <- run_parentage(dat, model = "joint", nitt = 400, burnin = 100, thin = 3, seed = 1)
#' head(genotype_summary(fitj))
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

#' @rdname run_parentage
#' @order 2
#' @param x,object a \code{"deredov_fit"} object.
#' @param ... unused.
#' @export
print.deredov_fit <- function(x, ...) {
  s <- x$settings
  cat(sprintf("Parentage analysis: %d offspring, %d chain%s, %d stored samples (nitt = %d, burnin = %d, thin = %d)\n",
              x$data$noff, x$nchain, if (x$nchain > 1) "s" else "", x$nstore, s$nitt, s$burnin,
              s$thin))
  cat("Estimated:", paste(names(s$est)[s$est], collapse = ", "), "\n")
  if (!is.null(x$data$relatives) && identical(s$model, "collapsed"))
    cat(sprintf("An unsampled parent is a close relative of a candidate with prior probability %.2f\n",
                x$data$relatives))
  sc <- x$data$locus_scale
  if (!is.null(sc) && any(sc != 1)) {
    up <- which(sc != 1)
    cat(sprintf("Error rates scaled at %d %s with excess parent-offspring mismatches: %s\n",
                length(up), if (length(up) == 1) "locus" else "loci",
                show_value(sprintf("%s (x%.1f)", x$data$genotypes$loci[up], sc[up]), 10)))
  }
  if (!is.null(x$parentage)) {
    a <- assignment_counts(x$parentage, c(0.8, 0.95))
    cat(sprintf("Most probable pair of sampled parents with probability >= 0.95: %d of %d offspring; >= 0.80: %d\n",
                a$pair[2], nrow(x$parentage), a$pair[1]))
    if (any(a$pair_with_unsampled > 0))
      cat(sprintf("  pairs with an unsampled parent: %d at >= 0.95, %d at >= 0.80\n",
                  a$pair_with_unsampled[2], a$pair_with_unsampled[1]))
    if (!is.null(a$parents_unordered))
      cat(sprintf("  parents as an unordered pair (either role): %d at >= 0.95, %d at >= 0.80\n",
                  a$parents_unordered[2], a$parents_unordered[1]))
  }
  pt <- param_table(x)
  if (!is.null(pt)) {
    cat("\nParameters (posterior mean, sd, 95% interval):\n")
    print(round(pt[, c("mean", "sd", "lower", "upper")], 4))
  }
  invisible(x)
}

#' @rdname run_parentage
#' @order 3
#' @export
summary.deredov_fit <- function(object, ...) {
  p <- object$parentage
  assign <- NULL
  if (!is.null(p)) {
    assign <- assignment_counts(p)
  }
  agree <- if (length(object$chain_pairs) > 1) chain_agreement(object)
  structure(list(parameters = param_table(object), assignments = assign,
                 unsampled = if (!is.null(p)) c(dam = mean(p$p_dam_unsampled),
                                                sire = mean(p$p_sire_unsampled)),
                 parentage = p, nstore = object$nstore, nchain = object$nchain,
                 noff = object$data$noff, agreement = agree,
                 mating = if (!is.null(p)) mating_summary(object)),
            class = "summary.deredov_fit")
}

#' @rdname run_parentage
#' @order 4
#' @method print summary.deredov_fit
#' @export
print.summary.deredov_fit <- function(x, ...) {
  cat(sprintf("Parentage analysis of %d offspring: %d chain%s, %d stored samples\n", x$noff,
              x$nchain, if (x$nchain > 1) "s" else "", x$nstore))
  if (!is.null(x$assignments)) {
    cat("\nOffspring assigned to a sampled parent (posterior probability >= threshold; pair: both parents sampled):\n")
    print(x$assignments, row.names = FALSE)
    cat(sprintf("\nMean probability that the parent was not sampled: dam %.3f, sire %.3f\n",
                x$unsampled[1], x$unsampled[2]))
  }
  if (!is.null(x$mating) && nrow(x$mating)) {
    cat("\n")
    print(x$mating)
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
#' @description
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
#' or every page but the last is overwritten (\code{pdf()} keeps all pages in
#' one file).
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
#' plot(fit, type = "trace")
#' # every page of the trace and density plots in its own file
#' png(file.path(tempdir(), "fit-%d.png"))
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
