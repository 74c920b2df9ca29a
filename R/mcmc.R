# The full analysis: starting values from the data, proposal scales tuned by
# short pilot runs, one or more chains (in parallel, each with its own
# random-number stream), and the posterior collected into a result object.

#' Legal starting genotypes for a pedigree
#'
#' Fills missing genotypes and repairs genotypes that are incompatible with
#' a pedigree, so that every offspring can have inherited its alleles from
#' its parents. Used for the starting state of \code{\link{run_parentage}};
#' also useful on its own to impute a complete, Mendelian-consistent data
#' set.
#'
#' @param data a \code{"deredov_data"} object.
#' @param pedigree a data frame with columns \code{offspring}, \code{dam},
#'   \code{sire} (ids; \code{NA} = unknown or unsampled). Individuals that
#'   are not listed have unknown parents.
#' @param freqs optional allele frequencies (default: the estimates of
#'   \code{data}).
#' @param seed optional random seed (the caller's random state is restored).
#' @return A list with \code{genotypes} (a data frame: id and the legal
#'   genotypes, with the labels of the data), \code{codes} (the integer
#'   codes, one row per individual) and \code{legal} (\code{TRUE} when no
#'   genotype had to be filled in or repaired).
#' @examples
#' sim <- simulate_parentage(n_offspring = 10, n_dams = 5, n_sires = 5,
#'                           n_loci = 4, seed = 2)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' ped <- sim$pedigree[sim$pedigree$dam_sampled & sim$pedigree$sire_sampled, 1:3]
#' lg <- legal_genotypes(dat, ped, seed = 1)
#' lg$legal
#' @export
legal_genotypes <- function(data, pedigree, freqs = NULL, seed = NULL) {
  check_data(data)
  A <- check_freqs(freqs, data)
  pa <- pedigree_index(data, pedigree)
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  res <- native_legal(data, pa$dam, pa$sire, A)
  codes <- res$codes
  list(genotypes = codes_to_table(data, codes), codes = codes, legal = res$legal)
}

# Pedigree table (labels) to parent indices by individual (nind = unknown).
pedigree_index <- function(data, pedigree) {
  if (!is.data.frame(pedigree) || !all(c("offspring", "dam", "sire") %in% names(pedigree)))
    stop_arg("'pedigree' must be a data frame with columns offspring, dam, sire")
  nind <- data$nind
  ids <- data$ind_ids
  chk <- function(x, what) {
    x <- as.character(x)
    bad <- !is.na(x) & !x %in% ids
    if (any(bad)) stop_arg("unknown ids in 'pedigree$%s': %s", what, show_value(unique(x[bad])))
    ifelse(is.na(x), nind, match(x, ids) - 1L)
  }
  o <- chk(pedigree$offspring, "offspring")
  if (any(o == nind)) stop_arg("'pedigree$offspring' has missing ids")
  if (anyDuplicated(o))
    stop_arg("'pedigree$offspring' has duplicated ids: %s",
             show_value(unique(pedigree$offspring[duplicated(o)])))
  d <- chk(pedigree$dam, "dam")
  s <- chk(pedigree$sire, "sire")
  if (any(d == o | s == o))
    stop_arg("'pedigree' makes individuals their own parent: %s",
             show_value(pedigree$offspring[d == o | s == o]))
  dam <- sire <- rep(as.integer(nind), nind)
  dam[o + 1L] <- as.integer(d)
  sire[o + 1L] <- as.integer(s)
  list(dam = dam, sire = sire)
}

native_legal <- function(data, dam, sire, A) {
  G <- consensus_genotypes(data)
  nind <- data$nind
  # legalG knows only one unknown parent code: exactly nind
  dam[dam > nind] <- nind
  sire[sire > nind] <- nind
  out <- with_user_ids(data, .C("legalG", nind = as.integer(nind), dam = as.integer(dam), sire = as.integer(sire),
            nloci = as.integer(data$nloci), nall = as.integer(data$nall),
            maxall = as.integer(data$maxall), A = as.double(A), G = as.integer(t(G)),
            legal = TRUE, mtype = as.integer(data$mtype), PACKAGE = "Deredov"))
  # the genotypes come back locus-major
  if (data$mtype == 1L) {
    arr <- array(out$G, c(2L, nind, data$nloci))
    codes <- matrix(aperm(arr, c(1, 3, 2)), nind, 2L * data$nloci, byrow = TRUE)
  } else {
    codes <- matrix(out$G, nind, data$nloci)
  }
  list(codes = codes, legal = out$legal)
}

codes_to_table <- function(data, codes) {
  g <- data$genotypes
  out <- data.frame(id = data$ind_ids, stringsAsFactors = FALSE)
  for (l in seq_len(data$nloci)) {
    if (data$mtype == 1L) {
      labs <- g$alleles[[l]]
      for (k in 1:2) {
        v <- codes[, 2 * l - 2 + k]
        out[[paste0(g$loci[l], ".", k)]] <- ifelse(v == -999L, NA, labs[pmax(v, 0L) + 1L])
      }
    } else {
      v <- codes[, l]
      out[[g$loci[l]]] <- ifelse(v == -999L, NA, v)
    }
  }
  out
}

#' Run the parentage analysis
#'
#' Runs the Markov chain Monte Carlo sampler over the joint posterior of the
#' pedigree, the true genotypes, the allele frequencies, the genotyping-error
#' rates \code{E1} (allelic dropout) and \code{E2} (miscalls), the
#' covariate effects and the numbers of unsampled dams and sires.
#'
#' Starting values come from the data: allele frequencies from counts, the
#' pedigree from the most likely pairs (\code{\link{screen_pairs}}), legal
#' starting genotypes from \code{\link{legal_genotypes}}, error rates of
#' 0.01, unsampled numbers from the share of offspring whose most likely
#' parent is unsampled. With \code{tune = TRUE} short pilot runs before the
#' chain adjust the proposal scales of \code{E1}, \code{E2}, \code{beta}
#' and \code{us} towards acceptance rates of 0.2 to 0.5 and move the
#' starting state closer to the posterior.
#'
#' Several chains run in parallel (\code{parallel::mclapply} with the
#' \code{"parallel"} engine, or \code{future.apply} with the
#' \code{"future"} engine, which follows the user's \code{future::plan}, a
#' cluster included), each with its own L'Ecuyer-CMRG random-number stream
#' and its own dispersed starting values of the rates.
#'
#' @param data a \code{"deredov_data"} object.
#' @param nitt,burnin,thin number of iterations, iterations discarded, and
#'   storage interval: iteration \code{k} is stored when \code{k >= burnin}
#'   and \code{k} is a multiple of \code{thin}.
#' @param estimate what to estimate, any of \code{"pedigree"},
#'   \code{"genotypes"}, \code{"freqs"}, \code{"E1"}, \code{"E2"},
#'   \code{"beta"}, \code{"us"}; by default everything that the data allow.
#'   Without \code{"genotypes"} the pedigree is sampled from pair
#'   likelihoods of the observed genotypes under the error model of
#'   \code{\link{screen_pairs}}, with the starting error rates.
#' @param start optional list of starting values: \code{E1}, \code{E2}
#'   (one per category, or per category and locus with \code{per_locus}),
#'   \code{us}, \code{beta}, \code{freqs}, \code{pedigree} (a data frame
#'   \code{offspring}, \code{dam}, \code{sire}; \code{NA} = unsampled).
#' @param priors optional list: \code{E1}, \code{E2} (beta-prior shapes,
#'   default \code{c(1, 1)}), \code{beta} (a list with \code{mean} and
#'   \code{var} in the units of the covariates, default mean 0 and
#'   variance 100 per standard deviation of the covariate, so that the
#'   default does not depend on its units), \code{us} (a list with
#'   \code{meanlog} and \code{sdlog} of a log-normal prior, default: the
#'   log of the median number of sampled candidates and 2). \code{NA}
#'   switches a prior off.
#' @param per_locus one error rate per category and locus.
#' @param chains number of chains. When some chains fail (an error, or a
#'   worker process that dies), a warning names them and the fit is built
#'   from the others, with the failures in \code{fit$failed_chains}; when
#'   every chain fails, the error names each one.
#' @param engine \code{"parallel"} or \code{"future"}.
#' @param cores number of processes for the \code{"parallel"} engine.
#' @param tune run pilot runs to tune the proposals.
#' @param tune_iter total length of the pilot runs, taken from the burn-in
#'   (default: half of \code{burnin}).
#' @param store_genotypes keep genotype posterior counts.
#' @param store_freqs keep allele-frequency samples.
#' @param verbose print starting values and progress.
#' @param seed optional random seed (the caller's random state is restored).
#' @return An object of class \code{"deredov_fit"}; see
#'   \code{\link{parentage}}, \code{\link{candidate_probs}},
#'   \code{\link{genotype_summary}}, \code{\link{gelman_diag}} and the
#'   \code{print}, \code{summary} and \code{plot} methods.
#' @examples
#' sim <- simulate_parentage(n_offspring = 15, n_dams = 8, n_sires = 8,
#'                           n_unsampled_dams = 2, n_unsampled_sires = 2,
#'                           n_loci = 6, seed = 1)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 600, burnin = 200, thin = 4, seed = 1)
#' fit
#' head(parentage(fit))
#' @export
run_parentage <- function(data, nitt = NULL, burnin = NULL, thin = NULL, estimate = NULL,
                          model = NULL, start = list(), priors = list(), per_locus = FALSE,
                          chains = 2, engine = c("parallel", "future"), cores = chains,
                          tune = TRUE, tune_iter = NULL, store_genotypes = TRUE,
                          store_freqs = TRUE, store_pedigrees = FALSE, max_iter = 50000,
                          criteria = list(), more = NULL, verbose = NULL, seed = NULL) {
  if (inherits(data, "deredov_fit")) return(extend_run(data, more, verbose, seed))
  check_data(data)
  engine <- match.arg(engine)
  model <- check_model(model, estimate)
  collapsed <- model == "collapsed"
  auto <- collapsed && is.null(nitt)
  if (is.null(burnin)) burnin <- if (collapsed) 500L else 5000L
  if (is.null(thin)) thin <- if (collapsed) 2L else 10L
  if (is.null(nitt)) nitt <- if (collapsed) max_iter else 20000L
  check_count(nitt, "nitt", min = 1)
  check_count(burnin, "burnin", min = 0)
  check_count(thin, "thin", min = 1)
  check_count(max_iter, "max_iter", min = 1)
  if (burnin >= nitt)
    stop_arg("'burnin' (%d) must be smaller than 'nitt' (%d)", as.integer(burnin), as.integer(nitt))
  check_count(chains, "chains", min = 1, max = 1000)
  check_count(cores, "cores", min = 1)
  check_flag(per_locus, "per_locus")
  check_flag(tune, "tune")
  check_flag(store_genotypes, "store_genotypes")
  check_flag(store_freqs, "store_freqs")
  check_flag(store_pedigrees, "store_pedigrees")
  if (!is.null(verbose)) check_flag(verbose, "verbose")
  if (!is.null(tune_iter)) check_count(tune_iter, "tune_iter", min = 0)
  if (!is.list(start)) stop_arg("'start' must be a list, got %s", show_value(start))
  if (!is.list(priors)) stop_arg("'priors' must be a list, got %s", show_value(priors))
  est <- check_estimate(estimate, data, model)
  nstore <- count_stored(nitt, burnin, thin)
  if (nstore < 1) stop_arg("no iteration is stored with nitt = %d, burnin = %d, thin = %d",
                           as.integer(nitt), as.integer(burnin), as.integer(thin))
  # the stored samples are R vectors handed to the sampler
  per_store <- max(2 * (if (per_locus) data$ncat * data$nloci else data$ncat) + data$nbeta +
                     data$nusd + data$nuss, if (isTRUE(store_freqs)) sum(data$nall) else 0)
  if (as.double(nstore) * per_store > .Machine$integer.max)
    stop_arg("storing %d iterations of %d values each is too much; raise 'thin' or lower 'nitt'",
             nstore, as.integer(per_store))
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  ncatnloci <- if (per_locus) data$ncat * data$nloci else data$ncat
  pri <- check_priors(priors, data, ncatnloci)
  st <- starting_values(data, start, ncatnloci, est)
  settings <- list(nitt = as.integer(nitt), burnin = as.integer(burnin), thin = as.integer(thin),
                   est = est, per_locus = per_locus, ncatnloci = ncatnloci, priors = pri,
                   store_genotypes = store_genotypes, store_freqs = store_freqs,
                   store_pedigrees = store_pedigrees, verbose = verbose, tune = tune,
                   tune_iter = if (is.null(tune_iter)) as.integer(burnin) %/% 2L
                               else as.integer(tune_iter),
                   model = model, auto = auto, max_iter = as.integer(nitt),
                   criteria = check_criteria(criteria))
  if (collapsed) {
    out <- with_user_ids(data, run_collapsed(data, st, settings, chains, engine, cores))
    return(collapsed_fit(data, out, settings))
  }
  settings$verbose <- isTRUE(verbose)

  # one L'Ecuyer-CMRG stream per chain, from the caller's generator; chains
  # start from pedigrees far apart unless a pedigree is given
  seeds <- chain_streams(chains)
  kinds <- if (is.null(start$pedigree)) start_kinds(chains) else rep("likely", chains)
  one_chain <- function(k) {
    old_kind <- RNGkind()
    on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]), add = TRUE)
    RNGkind("L'Ecuyer-CMRG")
    assign(".Random.seed", seeds[[k]], envir = globalenv())
    s <- st
    if (k > 1) s <- disperse_start(s, est)
    s[c("dam", "sire")] <- start_pedigree(data, kinds[k], st, NULL)
    run_chain(data, s, settings)
  }
  res <- if (chains == 1) {
    list(one_chain(1))
  } else if (engine == "future") {
    if (!requireNamespace("future.apply", quietly = TRUE))
      stop_arg("engine = \"future\" needs the package future.apply")
    future.apply::future_lapply(seq_len(chains),
                                function(k) tryCatch(one_chain(k), error = function(e) e),
                                future.seed = seeds)
  } else {
    parallel::mclapply(seq_len(chains), one_chain, mc.cores = min(cores, chains),
                       mc.preschedule = FALSE, mc.set.seed = FALSE)
  }
  # A chain that fails (an error, or a worker process that died) is reported
  # by number; the fit is built from the chains that finished.
  failed <- vapply(res, function(r) !is.list(r) || inherits(r, "try-error") ||
                     inherits(r, "error") || is.null(r$nstore), TRUE)
  if (any(failed)) {
    why <- vapply(which(failed), function(k) sprintf("chain %d failed: %s", k,
                                                      chain_failure(res[[k]])), "")
    if (all(failed)) {
      stop(if (chains == 1) why
           else paste0("all ", chains, " chains failed:\n  ", paste(why, collapse = "\n  ")),
           call. = FALSE)
    }
    warning(paste(why, collapse = "\n"), "\nthe results use the other ", sum(!failed),
            " chain", if (sum(!failed) > 1) "s", call. = FALSE)
  }
  fit <- build_fit(data, res[!failed], settings)
  if (any(failed)) fit$failed_chains <- stats::setNames(why, which(failed))
  warn_disagreement(fit)
  fit
}

chain_failure <- function(r) {
  if (is.null(r)) return("the worker process ended without a result")
  cond <- attr(r, "condition")
  if (inherits(cond, "condition")) return(conditionMessage(cond))
  if (inherits(r, "condition")) return(conditionMessage(r))
  trimws(paste(as.character(r), collapse = " "))
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# Iterations 0..nitt-1 at or past the burn-in and on the thinning grid.
count_stored <- function(nitt, burnin, thin) {
  first <- ceiling(burnin / thin) * thin
  if (first > nitt - 1) return(0L)
  as.integer(floor((nitt - 1 - first) / thin) + 1)
}

chain_streams <- function(chains) {
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]), add = TRUE)
  # the first stream is seeded from the caller's generator
  seed <- sample.int(.Machine$integer.max, 1)
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  s <- get(".Random.seed", envir = globalenv())
  out <- vector("list", chains)
  for (k in seq_len(chains)) {
    out[[k]] <- s
    s <- parallel::nextRNGStream(s)
  }
  out
}

check_model <- function(model, estimate) {
  if (is.null(model))
    return(if (any(c("genotypes", "freqs") %in% estimate)) "joint" else "collapsed")
  if (!is.character(model) || length(model) != 1 || !model %in% c("collapsed", "joint"))
    stop_arg("'model' must be \"collapsed\" or \"joint\", got %s", show_value(model))
  model
}

check_estimate <- function(estimate, data, model = "joint") {
  all <- c("pedigree", "genotypes", "freqs", "E1", "E2", "beta", "us")
  collapsed <- model == "collapsed"
  if (is.null(estimate)) {
    estimate <- c("pedigree", if (!collapsed) c("genotypes", "freqs"), "E1", "E2",
                  if (data$nbeta > 0) "beta", if (data$nusd + data$nuss > 0) "us")
  }
  if (!is.character(estimate) || anyNA(estimate) || any(!estimate %in% all))
    stop_arg("'estimate' must be a subset of %s, got %s", paste(all, collapse = ", "),
             show_value(estimate))
  est <- stats::setNames(all %in% estimate, all)
  if (est[["beta"]] && data$nbeta == 0)
    stop_arg("'estimate' includes \"beta\" but the data have no covariates (see prepare_data(covariates = ))")
  if (est[["us"]] && data$nusd + data$nuss == 0)
    stop_arg("'estimate' includes \"us\" but the data have no unsampled slot (unsampled = FALSE)")
  if (collapsed) {
    if (est[["genotypes"]] || est[["freqs"]])
      stop_arg("the collapsed model sums the true genotypes out and keeps the allele frequencies at their estimates; use model = \"joint\" to sample \"genotypes\" or \"freqs\"")
    return(est)
  }
  if ((est[["E1"]] || est[["E2"]]) && !est[["genotypes"]])
    stop_arg("estimating \"E1\" or \"E2\" needs \"genotypes\" in 'estimate': the error rates are estimated from the true genotypes")
  if (est[["freqs"]] && !est[["genotypes"]])
    stop_arg("estimating \"freqs\" needs \"genotypes\" in 'estimate'")
  if (data$mtype == 2L && !est[["genotypes"]] && est[["pedigree"]] &&
      (data$nusd + data$nuss > 0 || any(consensus_all_missing(data))))
    warning("with dominant markers and fixed genotypes the pair weights of typed and ",
            "untyped (or unsampled) parents are not on the same scale; include \"genotypes\" ",
            "in 'estimate' to compare them", call. = FALSE)
  est
}

consensus_all_missing <- function(data) {
  G <- consensus_genotypes(data)
  first <- if (data$mtype == 1L) seq(1, ncol(G), 2) else seq_len(ncol(G))
  rowSums(G[, first, drop = FALSE] != -999L) == 0
}

check_priors <- function(priors, data, ncatnloci) {
  known <- c("E1", "E2", "beta", "us")
  bad <- setdiff(names(priors), known)
  if (length(priors) && (is.null(names(priors)) || length(bad)))
    stop_arg("'priors' may only have elements %s, got %s", paste(known, collapse = ", "),
             show_value(if (is.null(names(priors))) "unnamed" else bad))
  off <- function(x) length(x) == 1 && is.na(x)
  ecat <- function(p, nm) {
    if (is.null(p)) p <- c(1, 1)
    if (off(p)) return(NULL)
    if (is.numeric(p) && length(p) == 2) p <- matrix(p, ncatnloci, 2, byrow = TRUE)
    if (!is.numeric(p) || length(p) != 2 * ncatnloci || any(!is.finite(p)) || any(p <= 0))
      stop_arg("'priors$%s' must be two positive beta shapes (or a %d x 2 matrix), got %s", nm,
               ncatnloci, show_value(p))
    p <- matrix(as.numeric(p), ncatnloci, 2)
    if (p[1, 1] >= 999 && p[1, 1] < 1000)
      stop_arg("'priors$%s' first shape %g is reserved; use NA to switch the prior off", nm, p[1, 1])
    p
  }
  out <- list(E1 = ecat(priors$E1, "E1"), E2 = ecat(priors$E2, "E2"))
  nb <- data$nbeta
  b <- priors$beta
  if (nb > 0 && !off(b)) {
    if (is.null(b)) b <- list()
    if (!is.list(b)) stop_arg("'priors$beta' must be a list(mean = , var = ) or NA")
    mu <- if (is.null(b$mean)) rep(0, nb) else rep(b$mean, length.out = nb)
    # default: variance 100 for a covariate in standard deviations, whatever its units
    v <- if (is.null(b$var)) 100 / beta_scale_of(data)^2 else b$var
    V <- if (length(v) == 1) diag(v, nb) else if (is.null(dim(v)) && length(v) == nb) diag(v, nb) else v
    if (!is.numeric(mu) || any(!is.finite(mu)))
      stop_arg("'priors$beta$mean' must be finite numbers, got %s", show_value(b$mean))
    if (!is.matrix(V) || any(dim(V) != nb) || any(!is.finite(V)) || !isSymmetric(unname(V)))
      stop_arg("'priors$beta$var' must be a number, %d variances or a symmetric %d x %d matrix", nb, nb, nb)
    ev <- eigen(V, symmetric = TRUE, only.values = TRUE)$values
    if (any(ev <= 0)) stop_arg("'priors$beta$var' must be positive definite")
    if (mu[1] >= 999 && mu[1] < 1000)
      stop_arg("'priors$beta$mean' first value %g is reserved; use NA to switch the prior off", mu[1])
    # the prior is stated in the covariates' units, the model's are sd units
    sc <- beta_scale_of(data)
    mu <- beta_to_model(data, mu)
    V <- V * outer(sc, sc)
    if (mu[1] >= 999 && mu[1] < 1000)
      stop_arg("'priors$beta$mean' is reserved in the model's units (%g); shift it slightly", mu[1])
    out$beta <- list(mean = mu, invsigma = solve(V), log_det = sum(log(ev)) + 2 * sum(log(sc)))
  }
  nus <- data$nusd + data$nuss
  u <- priors$us
  if (nus > 0 && !off(u)) {
    if (is.null(u)) u <- list()
    if (!is.list(u)) stop_arg("'priors$us' must be a list(meanlog = , sdlog = ) or NA")
    ml <- u$meanlog %||% log(max(1, stats::median(c(data$ntdam, data$ntsire) - 1)))
    sl <- u$sdlog %||% 2
    ml <- rep(ml, length.out = nus)
    sl <- rep(sl, length.out = nus)
    if (!is.numeric(ml) || any(!is.finite(ml)))
      stop_arg("'priors$us$meanlog' must be finite numbers, got %s", show_value(u$meanlog))
    if (!is.numeric(sl) || any(!is.finite(sl)) || any(sl <= 0))
      stop_arg("'priors$us$sdlog' must be positive numbers, got %s", show_value(u$sdlog))
    if (ml[1] >= 999 && ml[1] < 1000)
      stop_arg("'priors$us$meanlog' first value %g is reserved; use NA to switch the prior off", ml[1])
    out$us <- list(meanlog = ml, sdlog = sl)
  }
  out
}

starting_values <- function(data, start, ncatnloci, est) {
  known <- c("E1", "E2", "us", "beta", "freqs", "pedigree")
  bad <- setdiff(names(start), known)
  if (length(start) && (is.null(names(start)) || length(bad)))
    stop_arg("'start' may only have elements %s, got %s", paste(known, collapse = ", "),
             show_value(if (is.null(names(start))) "unnamed" else bad))
  rate <- function(x, nm) {
    if (is.null(x)) return(rep(0.01, ncatnloci))
    if (!is.numeric(x) || !length(x) %in% c(1, ncatnloci) || any(!is.finite(x)) ||
        any(x < 0 | x > 1))
      stop_arg("'start$%s' must be 1 or %d rates in [0, 1], got %s", nm, ncatnloci, show_value(x))
    rep(as.numeric(x), length.out = ncatnloci)
  }
  E1 <- rate(start$E1, "E1")
  E2 <- rate(start$E2, "E2")
  A <- check_freqs(start$freqs, data)
  nus <- data$nusd + data$nuss
  if (!is.null(start$us) && (!is.numeric(start$us) || !length(start$us) %in% c(1, nus) ||
                             any(!is.finite(start$us)) || any(start$us <= 0)))
    stop_arg("'start$us' must be %d positive number%s, got %s", nus, if (nus > 1) "s" else "",
             show_value(start$us))
  beta <- start$beta
  if (is.null(beta)) beta <- rep(0, data$nbeta)
  if (!is.numeric(beta) || length(beta) != data$nbeta || any(!is.finite(beta)))
    stop_arg("'start$beta' must be %d finite numbers (%s), got %s", data$nbeta,
             paste(data$beta_names, collapse = ", "), show_value(beta))
  beta <- beta_to_model(data, beta)
  # starting pedigree: given, or the most likely pairs
  if (!is.null(start$pedigree)) {
    pa <- pedigree_index(data, start$pedigree)
    cand_ok <- check_start_pedigree(data, pa)
    dam <- pa$dam
    sire <- pa$sire
  } else {
    lik <- native_pair_loglik(data, max(E1[1], 0.005), max(E2[1], 0.005), A)
    dl <- split_ids(data$ndam, data$damid)
    sl <- split_ids(data$nsire, data$sireid)
    unt <- untyped_pairs(data)
    dam <- sire <- rep(as.integer(data$nind), data$nind)
    for (i in seq_len(data$noff)) {
      b <- order(-lik[[i]], unt[[i]])[1]
      d <- (b - 1) %% data$ndam[i] + 1
      s <- (b - 1) %/% data$ndam[i] + 1
      dam[data$offid[i] + 1] <- dl[[i]][d]
      sire[data$offid[i] + 1] <- sl[[i]][s]
    }
  }
  us <- start$us
  if (is.null(us)) {
    us <- numeric(0)
    if (nus > 0) {
      off_d <- dam[data$offid + 1] >= data$nind
      off_s <- sire[data$offid + 1] >= data$nind
      guess <- function(unsamp, N) {
        f <- min(max(mean(unsamp), 0.05), 0.9)
        max(1, f / (1 - f) * stats::median(N))
      }
      us <- c(rep(guess(off_d, data$ntdam - 1), data$nusd),
              rep(guess(off_s, data$ntsire - 1), data$nuss))
    }
  }
  us <- rep(as.numeric(us), length.out = nus)
  list(E1 = E1, E2 = E2, A = A, dam = as.integer(dam), sire = as.integer(sire), us = us,
       beta = as.numeric(beta))
}

# A starting pedigree must give every offspring a pair from its candidates.
check_start_pedigree <- function(data, pa) {
  dl <- split_ids(data$ndam, data$damid)
  sl <- split_ids(data$nsire, data$sireid)
  for (i in seq_len(data$noff)) {
    o <- data$offid[i] + 1
    d <- pa$dam[o]
    s <- pa$sire[o]
    if (!d %in% dl[[i]])
      stop_arg("the starting dam of offspring %s is not among its candidates%s",
               data$offspring[i], if (d >= data$nind) " (it has no unsampled slot)" else "")
    if (!s %in% sl[[i]])
      stop_arg("the starting sire of offspring %s is not among its candidates%s",
               data$offspring[i], if (s >= data$nind) " (it has no unsampled slot)" else "")
  }
  invisible(TRUE)
}

disperse_start <- function(s, est) {
  if (est[["E1"]]) s$E1 <- pmin(s$E1 * exp(stats::runif(length(s$E1), -1, 1)), 0.5)
  if (est[["E2"]]) s$E2 <- pmin(s$E2 * exp(stats::runif(length(s$E2), -1, 1)), 0.5)
  if (est[["us"]]) s$us <- s$us * exp(stats::runif(length(s$us), -0.7, 0.7))
  if (est[["beta"]]) s$beta <- s$beta + stats::rnorm(length(s$beta), 0, 0.5)
  s
}

# The arguments of one .C call of the sampler, in the entry point's order.
mcmc_call_args <- function(data, st, G, est, nitt, burnin, thin, ncatnloci, per_locus, priors,
                           prop, writeG, writeA, verbose) {
  nstore <- count_stored(nitt, burnin, thin)
  nus <- data$nusd + data$nuss
  nbeta <- data$nbeta
  tall <- genotype_slot_count(data$nall)
  i1 <- function(x) { x <- as.integer(x); if (length(x)) x else 0L }
  d1 <- function(x) { x <- as.double(x); if (length(x)) x else 0 }
  rowmaj <- function(m) as.vector(t(m))
  pE <- function(p) if (is.null(p)) c(999, 999) else as.vector(p)
  flags <- c(est[["pedigree"]], est[["genotypes"]], est[["freqs"]], est[["E1"]], est[["E2"]],
             est[["beta"]], est[["us"]], per_locus)
  nP <- sum(data$ndam * data$nsire)
  X <- data$X
  list("MCMCped",
    nindoff = i1(c(data$nind, data$noff)), ndam = i1(data$ndam), nsire = i1(data$nsire),
    ntdam = i1(data$ntdam), ntsire = i1(data$ntsire), nsamp = i1(data$nsamp),
    nloci = i1(data$nloci), nall = i1(data$nall), maxall = i1(data$maxall),
    maxrep = i1(data$maxrep), ncat = i1(data$ncat), nusd = i1(data$nusd), nuss = i1(data$nuss),
    npar = i1(data$npar), beta_map = i1(data$beta_map), nbeta = i1(nbeta),
    mergeN = d1(numeric(0)), mergeV = i1(integer(0)), mergeUS = i1(integer(0)), nmerge = 0L,
    nitt = i1(nitt), thin = i1(thin), burnin = i1(burnin),
    id = i1(data$id), Gobs = i1(data$Gobs), offid = i1(data$offid), damid = i1(data$damid),
    sireid = i1(data$sireid),
    XDus = d1(X$Dus), XSus = d1(X$Sus), XDSus = d1(X$DSus), XDs = d1(X$Ds), XSs = d1(X$Ss),
    XDSs = d1(X$DSs),
    st_A = d1(st$A), st_E1 = d1(st$E1), st_E2 = d1(st$E2), st_beta = d1(st$beta),
    st_us = d1(st$us), st_G = i1(t(G)), st_dam = i1(st$dam), st_sire = i1(st$sire),
    post_A = double(max(1, if (writeA) nstore * sum(data$nall) else 0)),
    post_E1 = double(max(1, nstore * ncatnloci)), post_E2 = double(max(1, nstore * ncatnloci)),
    post_beta = double(max(1, nstore * nbeta)), post_us = double(max(1, nstore * nus)),
    post_G = integer(max(1, if (writeG) data$nind * tall else 0)),
    post_P = integer(max(1, nP)),
    prior_E1 = d1(pE(priors$E1)), prior_E2 = d1(pE(priors$E2)),
    prior_beta_mu = d1(if (is.null(priors$beta)) 999 else priors$beta$mean),
    prior_beta_invsigma = d1(if (is.null(priors$beta)) 0 else rowmaj(priors$beta$invsigma)),
    log_det = d1(if (is.null(priors$beta)) 0 else priors$beta$log_det),
    prior_us_mu = d1(if (is.null(priors$us)) 999 else priors$us$meanlog),
    prior_us_sigma = d1(if (is.null(priors$us)) 1 else priors$us$sdlog),
    int_E1 = d1(rowmaj(prop$E1)), int_E2 = d1(rowmaj(prop$E2)), int_beta = d1(rowmaj(prop$beta)),
    int_us = d1(rowmaj(prop$us)),
    categories = i1(data$categories), usdamcat = i1(data$usdamcat),
    ussirecat = i1(data$ussirecat),
    estimating = i1(c(flags, data$mtype)),
    store_post = i1(c(writeG, writeA, FALSE, verbose)),
    PACKAGE = "Deredov")
}

# Number of unordered genotypes over all loci (the genotype-count slots).
genotype_slot_count <- function(nall) sum(as.integer(nall * 0.5 * nall + nall * 0.5))

# One .C call of the sampler, its outputs cut to the stored samples.
native_mcmc <- function(data, st, G, est, nitt, burnin, thin, ncatnloci, per_locus, priors,
                        prop, writeG, writeA, verbose) {
  out <- with_user_ids(data, do.call(.C, mcmc_call_args(data, st, G, est, nitt, burnin, thin,
                                                         ncatnloci, per_locus, priors, prop,
                                                         writeG, writeA, verbose)))
  nstore <- count_stored(nitt, burnin, thin)
  nus <- data$nusd + data$nuss
  nbeta <- data$nbeta
  tall <- genotype_slot_count(data$nall)
  nP <- sum(data$ndam * data$nsire)
  take <- function(v, k) if (k > 0 && nstore > 0) matrix(v[seq_len(nstore * k)], nstore, k, byrow = TRUE)
                         else matrix(numeric(0), nstore, 0)
  list(nstore = nstore,
       E1 = if (est[["E1"]]) take(out$post_E1, ncatnloci) else NULL,
       E2 = if (est[["E2"]]) take(out$post_E2, ncatnloci) else NULL,
       beta = if (est[["beta"]]) take(out$post_beta, nbeta) else NULL,
       us = if (est[["us"]]) take(out$post_us, nus) else NULL,
       A = if (writeA) take(out$post_A, sum(data$nall)) else NULL,
       G = if (writeG) matrix(out$post_G[seq_len(data$nind * tall)], data$nind, tall) else NULL,
       P = if (est[["pedigree"]]) out$post_P[seq_len(nP)] else NULL,
       dam = out$st_dam, sire = out$st_sire)
}

# Acceptance rate of a stored block: the share of consecutive samples that
# differ.
acceptance <- function(m) {
  if (is.null(m) || nrow(m) < 2) return(NA_real_)
  mean(rowSums(abs(diff(m))) > 0)
}

run_chain <- function(data, st, settings) {
  est <- settings$est
  ncn <- settings$ncatnloci
  nus <- data$nusd + data$nuss
  prop <- list(E1 = diag(0.005, ncn), E2 = diag(0.005, ncn),
               beta = diag(0.1, max(data$nbeta, 1))[seq_len(data$nbeta), seq_len(data$nbeta),
                                                    drop = FALSE],
               us = diag(pmax(0.2 * st$us, 0.5), nus))
  if (nus == 1) prop$us <- matrix(max(0.2 * st$us, 0.5), 1, 1)
  # true genotypes start legal for the pedigree; when they are held fixed
  # the pair likelihoods read the observed genotypes, missing ones included
  observed <- if (!est[["genotypes"]]) consensus_genotypes(data)
  legal <- function(dam, sire) {
    if (is.null(observed)) native_legal(data, dam, sire, st$A)$codes else observed
  }
  G <- legal(st$dam, st$sire)
  tuning <- NULL
  # the pilot runs are the first part of the burn-in: a multiple of thin, so
  # that the rest of the run stores exactly the iterations it would have
  thin <- settings$thin
  pilot_total <- min(settings$tune_iter, settings$burnin) %/% thin * thin
  rounds <- 3L
  if (settings$tune && pilot_total >= 30L &&
      (est[["E1"]] || est[["E2"]] || est[["beta"]] || est[["us"]])) {
    lens <- rep(pilot_total %/% rounds, rounds)
    lens[rounds] <- pilot_total - sum(lens[-rounds])
    tuning <- list()
    for (r in seq_len(rounds)) {
      pilot <- native_mcmc(data, st, G, est, lens[r], 0L, 1L, ncn, settings$per_locus,
                           settings$priors, prop, FALSE, FALSE, FALSE)
      acc <- c(E1 = acceptance(pilot$E1), E2 = acceptance(pilot$E2),
               beta = acceptance(pilot$beta), us = acceptance(pilot$us))
      tuning[[r]] <- acc
      for (nm in names(acc)) {
        a <- acc[[nm]]
        if (is.na(a)) next
        f <- if (a < 0.1) 0.3 else if (a < 0.2) 0.6 else if (a > 0.6) 3 else if (a > 0.45) 1.6 else 1
        samp <- pilot[[nm]]
        # proposals follow the pilot's posterior spread when it is informative
        sdv <- apply(samp[(nrow(samp) %/% 2 + 1):nrow(samp), , drop = FALSE], 2, stats::sd)
        cur <- sqrt(diag(t(prop[[nm]]) %*% prop[[nm]]))
        new <- if (a >= 0.1 && all(sdv > 0)) 0.5 * (cur * f) + 0.5 * (2.4 / sqrt(length(sdv))) * sdv
               else cur * f
        prop[[nm]] <- diag(new, length(new))
      }
      # carry the pilot's last state forward, with legal genotypes for it
      n <- pilot$nstore
      if (est[["E1"]]) st$E1 <- pilot$E1[n, ]
      if (est[["E2"]]) st$E2 <- pilot$E2[n, ]
      if (est[["beta"]]) st$beta <- pilot$beta[n, ]
      if (est[["us"]]) st$us <- pilot$us[n, ]
      if (est[["pedigree"]]) {
        st$dam <- pilot$dam
        st$sire <- pilot$sire
        G <- legal(st$dam, st$sire)
      }
    }
  } else {
    pilot_total <- 0L
  }
  if (settings$verbose && pilot_total > 0) {
    acc <- tuning[[length(tuning)]]
    acc <- acc[!is.na(acc)]
    cat(sprintf("\nProposals tuned in %d pilot iterations of the burn-in (last acceptance rates: %s);\nthe chain continues for the remaining %d iterations.\n",
                pilot_total, paste(sprintf("%s %.2f", names(acc), acc), collapse = ", "),
                settings$nitt - pilot_total))
  }
  if (settings$verbose && data$nbeta > 0)
    cat("beta below is per standard deviation of each covariate; the results give it per unit\n")
  res <- native_mcmc(data, st, G, est, settings$nitt - pilot_total,
                     settings$burnin - pilot_total, thin, ncn,
                     settings$per_locus, settings$priors, prop,
                     settings$store_genotypes && est[["genotypes"]],
                     settings$store_freqs && est[["freqs"]], settings$verbose)
  res$proposal <- prop
  res$tuning <- tuning
  res$start <- st
  res
}
