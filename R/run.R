# The run: argument checks, one or more chains (in parallel, each with its
# own random-number stream and dispersed starting values) and the posterior
# collected into a result object. Starting values and priors are in start.R,
# pilot tuning in tune.R.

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
#' 0.01 (the collapsed model: the rates that maximise the likelihood of the
#' starting pedigree, unless given in \code{start}), unsampled numbers from
#' the share of offspring whose most likely parent is unsampled. With \code{tune = TRUE} short pilot runs before the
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
#'   \code{var}, default mean 0 and variance 100), \code{us} (a list with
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
#' @param latent unsampled parents as members of the pedigree (the collapsed
#'   model): every offspring whose dam (sire) is unsampled is assigned to one
#'   latent dam (sire) shared with its sibs, whose genotype is inferred from
#'   all of them; \code{\link{sibships}} then reports the sibships. By
#'   default (\code{NULL}) on when no offspring has a genotyped candidate
#'   parent, off otherwise.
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
                          criteria = list(), more = NULL, verbose = NULL, seed = NULL,
                          latent = NULL) {
  if (inherits(data, "deredov_fit")) return(extend_run(data, more, verbose, seed))
  check_data(data)
  engine <- match.arg(engine)
  model <- check_model(model, estimate)
  collapsed <- model == "collapsed"
  auto <- collapsed && is.null(nitt)
  if (is.null(burnin)) burnin <- if (collapsed) 300L else 5000L
  if (is.null(thin)) thin <- if (collapsed) 1L else 10L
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
  latent <- check_latent(latent, data, model)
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
  # the collapsed model starts from the most likely pairs of its own pair
  # likelihoods, which then serve as its first reference weights
  first_reference <- NULL
  pair_loglik <- if (collapsed) function(E1, E2) {
    first_reference <<- list(E1 = E1, E2 = E2, pairs = native_collapsed_pairs(
      collapsed_native_data(data), E1, E2, per_locus))
    Map(function(w, nd, ns) log(as.vector(matrix(w, nd, ns, byrow = TRUE))),
        first_reference$pairs, data$ndam, data$nsire)
  }
  st <- starting_values(data, start, ncatnloci, est, pair_loglik)
  if (collapsed) st <- start_rates_at_mode(data, st, start, est, per_locus)
  settings <- list(nitt = as.integer(nitt), burnin = as.integer(burnin), thin = as.integer(thin),
                   est = est, per_locus = per_locus, ncatnloci = ncatnloci, priors = pri,
                   store_genotypes = store_genotypes, store_freqs = store_freqs,
                   store_pedigrees = store_pedigrees, verbose = verbose, tune = tune,
                   tune_iter = if (is.null(tune_iter)) as.integer(burnin) %/% 2L
                               else as.integer(tune_iter),
                   model = model, auto = auto, max_iter = as.integer(nitt),
                   criteria = check_criteria(criteria), engine = engine,
                   cores = as.integer(cores), latent = latent)
  if (collapsed) {
    out <- with_user_ids(data, run_collapsed(data, st, settings, chains, engine, cores,
                                             first_reference))
    return(collapsed_fit(data, out, settings))
  }
  settings$verbose <- isTRUE(verbose)
  settings$pair_weights <- joint_pair_weights(data, st, est, per_locus)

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
  warn_few_effective(fit, settings$criteria$min_ess)
  fit
}

# Proposal weights of the joint model's pair moves: every offspring's pair
# likelihoods with the true genotypes summed out, at the starting error rates
# (at least 0.005, so that no pair the error model allows is left out of the
# proposal). The moves change a pair together with the true genotypes it
# touches, which the Gibbs steps of pedigree and genotypes cannot do in one
# step; they need both sampled.
joint_pair_weights <- function(data, st, est, per_locus) {
  if (!est[["pedigree"]] || !est[["genotypes"]]) return(NULL)
  w <- native_collapsed_pairs(collapsed_native_data(data), pmax(st$E1, 0.005),
                              pmax(st$E2, 0.005), per_locus)
  lapply(w, function(x) if (any(x > 0)) x else rep(1, length(x)))
}

chain_failure <- function(r) {
  if (is.null(r)) return("the worker process ended without a result")
  cond <- attr(r, "condition")
  if (inherits(cond, "condition")) return(conditionMessage(cond))
  if (inherits(r, "condition")) return(conditionMessage(r))
  trimws(paste(as.character(r), collapse = " "))
}

# Iterations 0..nitt-1 at or past the burn-in and on the thinning grid.
count_stored <- function(nitt, burnin, thin) {
  nitt <- as.numeric(nitt)
  first <- ceiling(max(burnin, 0) / thin) * thin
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
  rowSums(G[, first, drop = FALSE] != missing_allele) == 0
}

# The sampler's arguments for one run.
mcmc_call_args <- function(data, st, G, est, nitt, burnin, thin, ncatnloci, per_locus, priors,
                           prop, writeG, writeA, verbose) {
  nstore <- count_stored(nitt, burnin, thin)
  nus <- data$nusd + data$nuss
  nbeta <- data$nbeta
  tall <- genotype_slot_count(data$nall)
  rowmaj <- function(m) as.vector(t(m))
  pE <- function(p) if (is.null(p)) c(999, 999) else as.vector(p)
  flags <- c(est[["pedigree"]], est[["genotypes"]], est[["freqs"]], est[["E1"]], est[["E2"]],
             est[["beta"]], est[["us"]], per_locus)
  nP <- sum(data$ndam * data$nsire)
  X <- data$X
  mg <- merge_native(data)
  mcmc_native_args(
    nindoff = c(data$nind, data$noff), ndam = data$ndam, nsire = data$nsire,
    ntdam = data$ntdam, ntsire = data$ntsire, nsamp = data$nsamp,
    nloci = data$nloci, nall = data$nall, maxall = data$maxall,
    maxrep = data$maxrep, ncat = data$ncat, nusd = data$nusd, nuss = data$nuss,
    npar = data$npar, beta_map = data$beta_map, nbeta = nbeta,
    mergeN = mg$mergeN, mergeV = mg$mergeV, mergeUS = mg$mergeUS, nmerge = mg$nmerge,
    nitt = nitt, thin = thin, burnin = burnin,
    id = data$id, Gobs = data$Gobs, offid = data$offid, damid = data$damid,
    sireid = data$sireid,
    X_design_betaDus = X$Dus, X_design_betaSus = X$Sus, X_design_betaDSus = X$DSus,
    X_design_betaDs = X$Ds, X_design_betaSs = X$Ss, X_design_betaDSs = X$DSs,
    st_A = st$A, st_E1 = st$E1, st_E2 = st$E2, st_beta = st$beta,
    st_us = st$us, st_G = t(G), st_dam = st$dam, st_sire = st$sire,
    post_A = double(max(1, if (writeA) nstore * sum(data$nall) else 0)),
    post_E1 = double(max(1, nstore * ncatnloci)), post_E2 = double(max(1, nstore * ncatnloci)),
    post_beta = double(max(1, nstore * nbeta)), post_us = double(max(1, nstore * nus)),
    post_G = integer(max(1, if (writeG) data$nind * tall else 0)),
    post_P = integer(max(1, nP)),
    prior_E1 = pE(priors$E1), prior_E2 = pE(priors$E2),
    prior_beta_mu = if (is.null(priors$beta)) 999 else priors$beta$mean,
    prior_beta_invsigma = if (is.null(priors$beta)) 0 else rowmaj(priors$beta$invsigma),
    log_det = if (is.null(priors$beta)) 0 else priors$beta$log_det,
    prior_us_mu = if (is.null(priors$us)) 999 else priors$us$meanlog,
    prior_us_sigma = if (is.null(priors$us)) 1 else priors$us$sdlog,
    int_E1 = rowmaj(prop$E1), int_E2 = rowmaj(prop$E2), int_beta = rowmaj(prop$beta),
    int_us = rowmaj(prop$us),
    categories = data$categories, usdamcat = data$usdamcat, ussirecat = data$ussirecat,
    estimating = c(flags, data$mtype),
    store_post = c(writeG, writeA, FALSE, verbose))
}

# Number of unordered genotypes over all loci (the genotype-count slots).
genotype_slot_count <- function(nall) sum(as.integer(nall * 0.5 * nall + nall * 0.5))

# One run of the sampler, its outputs cut to the stored samples.
# With pair weights the pedigree moves by the pair moves alone (dr_joint):
# the Gibbs step given the true genotypes cannot leave a pair the genotypes
# were drawn to fit, and costs a pair likelihood per candidate pair.
native_mcmc <- function(data, st, G, est, nitt, burnin, thin, ncatnloci, per_locus, priors,
                        prop, writeG, writeA, verbose, pair_weights = NULL) {
  args <- mcmc_call_args(data, st, G, est, nitt, burnin, thin, ncatnloci, per_locus, priors,
                         prop, writeG, writeA, verbose)
  out <- with_user_ids(data, if (is.null(pair_weights)) dr_MCMCped(args)
                             else dr_joint(args, pair_weights, gibbs = FALSE))
  nstore <- count_stored(nitt, burnin, thin)
  nus <- data$nusd + data$nuss
  nbeta <- data$nbeta
  tall <- genotype_slot_count(data$nall)
  nP <- sum(data$ndam * data$nsire)
  take <- function(v, k) if (k > 0 && nstore > 0) matrix(v[seq_len(nstore * k)], nstore, k, byrow = TRUE)
                         else matrix(numeric(0), nstore, 0)
  list(nstore = nstore,
       E1 = if (est[["E1"]]) take(out$post_E1P, ncatnloci) else NULL,
       E2 = if (est[["E2"]]) take(out$post_E2P, ncatnloci) else NULL,
       beta = if (est[["beta"]]) take(out$post_betaP, nbeta) else NULL,
       us = if (est[["us"]]) take(out$post_usP, nus) else NULL,
       A = if (writeA) take(out$post_AP, sum(data$nall)) else NULL,
       G = if (writeG) matrix(out$post_GP[seq_len(data$nind * tall)], data$nind, tall) else NULL,
       P = if (est[["pedigree"]]) out$post_PP[seq_len(nP)] else NULL,
       dam = out$st_damP, sire = out$st_sireP)
}

# One chain: proposal scales, legal starting genotypes, pilot tuning (tune.R),
# then the run itself.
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
  thin <- settings$thin
  tuned <- tune_proposals(data, st, G, prop, settings, legal)
  st <- tuned$st
  G <- tuned$G
  prop <- tuned$prop
  tuning <- tuned$tuning
  pilot_total <- tuned$pilot_total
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
                     settings$store_freqs && est[["freqs"]], settings$verbose,
                     settings$pair_weights)
  res$proposal <- prop
  res$tuning <- tuning
  res$start <- st
  res
}
