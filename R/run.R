# The run: argument checks, one or more chains (in parallel, each with its
# own random-number stream and dispersed starting values) and the posterior
# collected into a result object. Starting values and priors are in start.R,
# pilot tuning in tune.R.

#' Run the parentage analysis
#'
#' @description
#' Runs the Markov chain Monte Carlo analysis of parentage. By default it
#' samples the pedigree, the genotyping-error rates \code{E1} (allelic
#' dropout) and \code{E2} (miscalls), the covariate effects and the numbers of
#' unsampled dams and sires with every true genotype summed out of the
#' likelihood (the collapsed model), in two chains started far apart, until
#' the chains agree and the parameters are well estimated. The joint model
#' (\code{model = "joint"}) also samples the true genotypes and the allele
#' frequencies.
#'
#' @details
#' \strong{The collapsed model.} The likelihood of an offspring's samples given
#' a candidate dam and sire is summed over the true genotypes of all three at
#' every locus, through the error model of \code{E1} and \code{E2} (repeat
#' samples multiplied, each in its error category); an unsampled parent passes
#' on alleles at the estimated allele frequencies, which are held fixed. A
#' parent's genotype is weighted by its own samples only, separately for each
#' of its offspring, and what siblings share is ignored: the target is a
#' composite posterior, which makes the offspring independent given the error
#' rates, coefficients and unsampled numbers. That is what lets the chain move
#' an offspring between any two pairs in one step, so that chains started from
#' the most likely pairs and from every parent unsampled reach the same
#' answer. Because the composite likelihood counts a parent's evidence once
#' per offspring, the intervals of \code{E1} and \code{E2} are approximate
#' (too narrow when parents have many offspring); repeat samples inform the
#' error rates directly. The joint model has none of these approximations.
#'
#' \strong{The joint model} samples the pedigree, every true genotype, the
#' allele frequencies, the error rates, the coefficients and the unsampled
#' numbers. A Gibbs step of the pedigree given the true genotypes cannot
#' leave a wrong parent: the genotypes (the offspring's or the parent's) have
#' been drawn to agree with it. With both pedigree and genotypes sampled, the
#' pedigree therefore moves by one pair move per offspring and iteration
#' instead: a pair proposed from the collapsed pair
#' likelihoods at the starting error rates, together with fresh genotypes for
#' the offspring and for every sampled parent of its old and new pair (each
#' parent's drawn with this offspring left out), accepted with the exact
#' Metropolis-Hastings ratio. The error rates of the joint model mix much
#' more slowly than those of the collapsed model (the genotypes that disagree
#' with their samples and the rates are drawn one given the other), so its
#' runs are long and offspring whose parentage depends on the rates need
#' longer runs for the chains to agree.
#'
#' Each iteration draws every offspring's pair from its exact conditional
#' weights at reference error rates (pair likelihoods computed once) and
#' accepts it with the Metropolis-Hastings ratio that corrects them to the
#' current rates; the reference rates follow the chains during the burn-in
#' and are then fixed. \code{E1} and \code{E2} are updated by random-walk
#' steps (together, with the covariance seen in the burn-in), then the
#' coefficients and the unsampled numbers. Where an unsampled slot's
#' covariate value is imputed afresh at every iteration (a covariate without
#' a value in \code{slot_values} of \code{\link{prepare_data}}), the
#' pedigree and coefficient steps do not use the same value, and the chain
#' targets its distribution only approximately; give the slot's value where
#' it is known.
#'
#' Two populations merged in \code{\link{prepare_data}} (its arguments
#' \code{merge}, \code{merge_sizes} and \code{merge_unsampled}) enter both
#' models: the marker's coefficient of every offspring is offset by the log
#' ratio of its population sizes, in the pedigree draws and in the pedigree
#' likelihood of the coefficient updates alike. The unsampled numbers enter
#' those offsets at their current values; their own updates do not read the
#' offsets.
#'
#' \strong{Run length.} Chains run in rounds of about two seconds; between
#' rounds the run shows its progress and, when \code{nitt} is not given,
#' stops as soon as every convergence criterion holds. A run that stops at
#' \code{max_iter} warns; any run whose chains disagree by more than 0.1 on
#' an offspring's parents warns and names the offspring. A finished run
#' continues with \code{run_parentage(fit, more = 2000)}.
#'
#' \strong{Starting values} come from the data: allele frequencies from counts,
#' error rates of 0.01 (in the collapsed model, those not given in
#' \code{start} are then set to the values that maximise the likelihood of
#' the starting pedigree), the pedigree from the most likely pairs
#' (\code{\link{screen_pairs}}) in the first chain, every parent unsampled in
#' the second and a random compatible pair in the third (then again), and
#' unsampled numbers from the share of offspring whose most likely parent is
#' unsampled. From the second chain on, the rates, coefficients and unsampled
#' numbers start dispersed. In the joint model, with \code{tune = TRUE}, the
#' first part of the burn-in is spent in three short pilot runs that adjust
#' the random-walk proposals towards acceptance rates of 0.2 to 0.45; the
#' collapsed model tunes in rounds of its burn-in.
#'
#' \strong{Parallel chains and clusters.} Each chain has its own L'Ecuyer-CMRG
#' random-number stream derived from the caller's generator (so
#' \code{set.seed} before the call makes the whole run reproducible). With
#' \code{engine = "parallel"} chains run in forked processes on this machine;
#' with \code{engine = "future"} they run wherever the user's
#' \code{future::plan} sends them, for example
#' \code{future::plan(future::cluster, workers = c("node1", "node2"))}.
#'
#' @param data a \code{"deredov_data"} object from \code{\link{prepare_data}},
#'   or a \code{"deredov_fit"} of the collapsed model to extend by
#'   \code{more} iterations.
#' @param nitt,burnin,thin number of iterations, iterations discarded, and
#'   storage interval. For the collapsed model \code{nitt = NULL} (the
#'   default) runs until the convergence \code{criteria} hold (at most
#'   \code{max_iter} iterations); \code{burnin} defaults to 300 and
#'   \code{thin} to 1. For the joint model the defaults are 20000, 5000 and
#'   10, and iteration \code{k} (counted from 0) is stored when
#'   \code{k >= burnin} and \code{k} is a multiple of \code{thin}.
#' @param estimate what to estimate, any of \code{"pedigree"},
#'   \code{"genotypes"}, \code{"freqs"}, \code{"E1"}, \code{"E2"},
#'   \code{"beta"}, \code{"us"}; by default everything the model and the
#'   data allow. \code{"genotypes"} and \code{"freqs"} belong to the joint
#'   model, where the error rates are estimated from the true genotypes (so
#'   they need \code{"genotypes"}); without \code{"genotypes"} the joint
#'   model samples the pedigree from the pair likelihoods of
#'   \code{\link{screen_pairs}} at the starting error rates.
#' @param model \code{"collapsed"} or \code{"joint"}; by default the joint
#'   model when \code{estimate} includes \code{"genotypes"} or
#'   \code{"freqs"}, else the collapsed model (see Details). A mixed marker
#'   set (\code{\link{combine_genotypes}}) needs the collapsed model, which
#'   reads every locus through the error model of its type; the joint
#'   model reads one marker type.
#' @param start optional list of starting values: \code{E1}, \code{E2} (one
#'   per category, or per category and locus with \code{per_locus}),
#'   \code{us}, \code{beta}, \code{freqs}, \code{pedigree} (a data frame
#'   \code{offspring}, \code{dam}, \code{sire}; \code{NA} = unsampled).
#' @param priors optional list: \code{E1}, \code{E2} (beta-prior shapes,
#'   default \code{c(1, 1)}), \code{beta} (a list with \code{mean} and
#'   \code{var} in the units of the covariates; default mean 0 and variance
#'   100 per standard deviation of the covariate, so that the default does
#'   not depend on its units), \code{us} (a list with
#'   \code{meanlog} and \code{sdlog} of a log-normal prior; default: the log
#'   of the median number of sampled candidates, and 2). \code{NA} switches a
#'   prior off.
#' @param per_locus one error rate per category and locus.
#' @param chains number of chains (default 2, so that the convergence
#'   diagnostics are always there). When some chains fail (an error, or a
#'   worker process that dies), a warning names them and the fit is built
#'   from the others, with the failures in \code{fit$failed_chains}; when
#'   every chain fails, the error names each one. The collapsed model keeps
#'   a table over every candidate dam-sire pair of every offspring for the
#'   run and one per chain; when these would need more memory than the
#'   system reports available (about 40 + 16 x chains bytes per pair), the
#'   run stops before it starts with an error giving the sizes;
#'   \code{options(Deredov.memory = bytes)} sets the limit (\code{Inf}: no
#'   check).
#' @param engine \code{"parallel"} (forked processes) or \code{"future"}
#'   (\code{future.apply}, following the user's \code{future::plan}, a
#'   cluster included).
#' @param cores number of processes for the \code{"parallel"} engine.
#' @param tune tune the proposals during the burn-in.
#' @param tune_iter joint model: total length of the pilot runs, taken from
#'   the burn-in (default: half of \code{burnin}).
#' @param store_genotypes joint model: keep genotype posterior counts.
#' @param store_freqs joint model: keep allele-frequency samples.
#' @param store_pedigrees collapsed model: keep the sampled pedigree of every
#'   stored iteration (\code{fit$pedigrees}, one matrix per chain with the
#'   dams' and then the sires' individual indices), for example for
#'   \code{\link{shared_parents}}.
#' @param max_iter the most iterations a run of the collapsed model makes
#'   while waiting for its convergence criteria.
#' @param criteria convergence criteria of the collapsed model, any of
#'   \code{min_samples} (stored samples per chain, default 500),
#'   \code{min_ess} (effective sample size of every parameter over all
#'   chains, 400), \code{max_rhat} (potential scale reduction of every
#'   parameter, 1.05), \code{max_disagreement} and \code{agree_share} (the
#'   share of offspring, 0.99, on whose parents the chains agree within
#'   0.1; see \code{\link{chain_agreement}}; with latent parents also on
#'   their sibships). Where no offspring has a genotyped candidate, the
#'   unsampled numbers equal the numbers of latent parents and are judged by
#'   the chains' agreement on their means (within half a parent, or 1\%)
#'   instead of their effective sample size and potential scale reduction.
#'   Up to twice, a check at which the chains disagree turns the samples
#'   stored so far into burn-in (a chain may still carry its start), so the
#'   fit's \code{burnin} can exceed the one given.
#' @param more with a fit as \code{data}: the number of iterations to add to
#'   every chain.
#' @param verbose show a progress bar (iterations, elapsed time, time left);
#'   by default only in interactive sessions. For the joint model
#'   \code{TRUE} prints the starting values and a report every 1000
#'   iterations.
#' @param seed optional random seed (the caller's random state is
#'   restored).
#' @param latent unsampled parents as members of the pedigree (the collapsed
#'   model): every offspring whose dam (sire) is unsampled is assigned to one
#'   latent dam (sire) shared with its sibs, whose genotype is inferred from
#'   all of them; \code{\link{sibships}} then reports the sibships. By
#'   default (\code{NULL}) on when no offspring has a genotyped candidate
#'   parent, off otherwise.
#' @param relatives how the collapsed model weighs, within each unsampled
#'   parent, that it is a close relative of a genotyped candidate (a parent,
#'   offspring or sib of the candidate, or the offspring and the candidate
#'   full sibs), so that kin of a never-genotyped parent are not taken for
#'   the parent. The weight is the prior probability that an unsampled parent
#'   is such a relative. By default (\code{NULL}, or \code{TRUE}) it is
#'   estimated before the run from the kin among the candidates themselves
#'   (how often a candidate is a close relative of another), so that it is
#'   near 0 where no kin are candidates (and costs no power there) and high
#'   in a population full of kin; the value used is kept in
#'   \code{fit$data$relatives}. A number in [0, 1] fixes it; \code{FALSE}
#'   leaves the weighing out.
#' @param locus_scales error rates scaled locus by locus, for the few loci
#'   whose errors the common rates do not describe (heterozygotes often read
#'   as homozygotes, null alleles, a badly scored locus). By default
#'   (\code{NULL}, or \code{TRUE}; codominant markers, the collapsed model)
#'   the confidently most likely parents at the starting rates are compared
#'   with their offspring locus by locus before the run, and a locus where
#'   they share no allele far more often than the other loci and its allele
#'   frequencies lead one to expect (one-sided binomial test of the parents
#'   concerned at level 0.001) gets its rates multiplied by the ratio of
#'   observed to expected; every other locus keeps scale 1, and the run estimates
#'   the common rates with the scales in place (each scaled rate at most
#'   1/2). The scales used are kept in \code{fit$data$locus_scale} (absent
#'   when no locus stands out) and named by \code{print(fit)};
#'   \code{\link{marker_report}} with the fit names such loci too.
#'   \code{FALSE} keeps one rate for all loci; a vector of one non-negative
#'   number per locus gives the scales.
#' @return An object of class \code{"deredov_fit"}, a list with \code{samples}
#'   (\code{coda::mcmc}, or \code{coda::mcmc.list} across chains, of \code{E1},
#'   \code{E2}, \code{beta} and \code{us}), \code{freqs} (the same for the
#'   allele frequencies), \code{pairs} (per offspring, the posterior
#'   probabilities of the candidate pairs, dams in rows and sires in columns),
#'   \code{parentage} (see \code{\link{parentage}}), \code{genotype_counts},
#'   \code{data}, \code{settings} and per-chain details (final pedigree, tuned
#'   proposals), \code{chain_pairs} (the pair counts of every chain, read by
#'   \code{\link{chain_agreement}}) and, for the collapsed model,
#'   \code{converged} and the state from which a run continues. Use
#'   \code{\link{parentage}}, \code{\link{candidate_probs}},
#'   \code{\link{genotype_summary}}, \code{\link{gelman_diag}},
#'   \code{summary} and \code{\link[=plot.deredov_fit]{plot}}.
#' @seealso \code{\link{prepare_data}}, \code{\link{parentage}},
#'   \code{\link{plot.deredov_fit}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 15, n_dams = 8, n_sires = 8,
#'                           n_unsampled_dams = 2, n_unsampled_sires = 2,
#'                           n_loci = 6, seed = 1)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' fit <- run_parentage(dat, nitt = 1000, burnin = 200, seed = 1)
#' fit
#' summary(fit)
#' head(chain_agreement(fit))
#' fit <- run_parentage(fit, more = 500)
#' @order 1
#' @export
run_parentage <- function(data, nitt = NULL, burnin = NULL, thin = NULL, estimate = NULL,
                          model = NULL, start = list(), priors = list(), per_locus = FALSE,
                          chains = 2, engine = c("parallel", "future"), cores = chains,
                          tune = TRUE, tune_iter = NULL, store_genotypes = TRUE,
                          store_freqs = TRUE, store_pedigrees = FALSE, max_iter = 50000,
                          criteria = list(), more = NULL, verbose = NULL, seed = NULL,
                          latent = NULL, relatives = NULL, locus_scales = NULL) {
  if (inherits(data, "deredov_fit")) return(extend_run(data, more, verbose, seed))
  check_data(data)
  engine <- match.arg(engine)
  model <- check_model(model, estimate)
  collapsed <- model == "collapsed"
  if (!collapsed) stop_if_mixed(data, "the joint model (model = \"joint\")")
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
  if (collapsed) check_pair_memory(data, chains)
  data$relatives <- relatives_setting(relatives, data, collapsed, start)
  scales <- locus_scales_setting(locus_scales, data, collapsed, start)
  data$locus_scale <- scales$scale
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
    pairs <- reusable_pairs(scales$reference, E1, E2, per_locus)
    if (is.null(pairs)) pairs <- dr_collapsed_pairs(collapsed_native_data(data), E1, E2, per_locus)
    first_reference <<- list(E1 = E1, E2 = E2, pairs = pairs)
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
  first <- first_columns(data$mtype, ncol(G))
  rowSums(G[, first, drop = FALSE] != missing_allele) == 0
}
