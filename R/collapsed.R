# The collapsed analysis: the pedigree, error rates, covariate effects and
# unsampled-parent numbers with every true genotype summed out of the
# likelihood. Chains run in rounds of native chunks (the state is kept in R
# between rounds), which gives progress, convergence checks between rounds
# and runs that can be extended.

# The fields of the data object the native routines read, typed.
collapsed_native_data <- function(data) {
  i <- as.integer
  list(nind = i(data$nind), noff = i(data$noff), offid = i(data$offid), ndam = i(data$ndam),
       nsire = i(data$nsire), ntdam = i(data$ntdam), ntsire = i(data$ntsire),
       damid = i(data$damid), sireid = i(data$sireid), nusd = i(data$nusd),
       nuss = i(data$nuss), usdamcat = i(data$usdamcat), ussirecat = i(data$ussirecat),
       npar = i(data$npar), nbeta = i(data$nbeta), beta_map = i(data$beta_map),
       X = lapply(data$X[c("Dus", "Sus", "DSus", "Ds", "Ss", "DSs")], as.double),
       nloci = i(data$nloci), nsamp = i(data$nsamp), mtype = i(data$mtype), nall = i(data$nall),
       ncat = i(data$ncat), id = i(data$id), categories = i(data$categories),
       Gobs = i(data$Gobs), A = as.double(data$A), merge = merge_native(data),
       ltype = if (identical(i(data$mtype), 3L)) i(data$ltype),
       locus_scale = if (!is.null(data$locus_scale)) as.double(data$locus_scale),
       # the unsampled parent may be a relative of a candidate
       relatives = relatives_weight(data))
}

# Prior probability with which the collapsed model weighs relatives of
# candidates (relative_share.R): as the run set it, else one half.
relatives_weight <- function(data) if (is.null(data$relatives)) 0.5 else as.double(data$relatives)

# Error-rate and unsampled-number updates per iteration of the collapsed
# chain: these parameters are what mixes slowest, and an update costs a small
# fraction of the pedigree step when loci have few alleles (SNPs), somewhat
# more with many (microsatellites). With SNPs, 5 give effective sample sizes
# of about 400 to 700 in 500 iterations of two chains (the least a run
# stores), for about two thirds of the time of 8. With latent parents an
# update reads the offspring counted by pattern and parent genotypes, a
# small fraction of the latent blocks: 25 give effective sample sizes of
# E1 and E2 of about 600 in 500 iterations of two chains on a hatchery
# cross of 600 offspring and 200 SNPs, where 5 gave about 120.
rate_updates <- function(data, latent = FALSE) {
  if (isTRUE(latent)) return(25L)
  if (max(data$nall) <= 3) 5L else 3L
}

# Native settings of a chunk: what is estimated, priors and proposals.
collapsed_native_settings <- function(data, est, priors, prop, per_locus, latent = FALSE) {
  rowmaj <- function(m) as.double(t(m))
  list(pedigree = est[["pedigree"]], E1 = est[["E1"]], E2 = est[["E2"]],
       beta = est[["beta"]], us = est[["us"]], per_locus = per_locus, latent = isTRUE(latent),
       prior_E1 = if (!is.null(priors$E1)) as.double(priors$E1),
       prior_E2 = if (!is.null(priors$E2)) as.double(priors$E2),
       prior_beta_mu = if (!is.null(priors$beta)) as.double(priors$beta$mean),
       prior_beta_invsigma = if (!is.null(priors$beta)) rowmaj(priors$beta$invsigma),
       prior_beta_logdet = if (!is.null(priors$beta)) as.double(priors$beta$log_det),
       prior_us_mu = if (!is.null(priors$us)) as.double(priors$us$meanlog),
       prior_us_sigma = if (!is.null(priors$us)) as.double(priors$us$sdlog),
       prop_E1 = rowmaj(prop$E1), prop_E2 = rowmaj(prop$E2), prop_beta = rowmaj(prop$beta),
       prop_us = as.double(prop$us), rate_updates = rate_updates(data, latent))
}

# Proposals from the scales of the random walks: Cholesky factors of E1, E2
# and the coefficients; the unsampled numbers are updated one at a time,
# each with its own scale.
collapsed_proposals <- function(sd)
  c(lapply(sd[c("E1", "E2", "beta")], function(v) diag(v, length(v))), list(us = sd$us))

# Starting pedigrees of the chains, far apart: the most likely pairs, every
# parent unsampled (where the slot exists), a random pair with reference
# weight (any pair without reference weights), then the same again.
start_pedigree <- function(data, kind, likely, reference, latent = FALSE, us_fixed = FALSE) {
  dam <- likely$dam
  sire <- likely$sire
  if (latent) return(latent_start(data, kind, dam, sire, reference, likely$us, us_fixed))
  if (kind == "likely") return(list(dam = dam, sire = sire))
  dl <- split_ids(data$ndam, data$damid)
  sl <- split_ids(data$nsire, data$sireid)
  for (i in seq_len(data$noff)) {
    o <- data$offid[i] + 1L
    if (kind == "unsampled") {
      if (data$unsampled[["dam"]]) dam[o] <- data$nind
      if (data$unsampled[["sire"]]) sire[o] <- data$nind
    } else {
      # a pair the reference weights allow, or any candidate pair
      w <- if (is.null(reference)) rep(1, data$ndam[i] * data$nsire[i]) else reference[[i]]
      ok <- which(w >= 1e-6 * max(w))
      b <- if (length(ok) > 1) sample(ok, 1) else ok[1]
      dam[o] <- dl[[i]][(b - 1) %/% data$nsire[i] + 1]
      sire[o] <- sl[[i]][(b - 1) %% data$nsire[i] + 1]
    }
  }
  list(dam = as.integer(dam), sire = as.integer(sire))
}

# Starting error rates of the collapsed chains: the rates that are estimated
# and not given in `start` are set to the values that maximise the composite
# likelihood of the starting pedigree (one value shared by every category
# and locus). The chains then start at the rates' scale, so the burn-in
# does not spend itself on finding it and the reference pair weights seldom
# need to be renewed.
start_rates_at_mode <- function(data, st, start, est, per_locus) {
  fit <- c(est[["E1"]] && is.null(start$E1), est[["E2"]] && is.null(start$E2))
  if (!any(fit) || data$noff == 0) return(st)
  state <- list(dam = st$dam, sire = st$sire, E1 = as.double(st$E1), E2 = as.double(st$E2),
                E_ref1 = as.double(st$E1), E_ref2 = as.double(st$E2),
                beta = as.double(st$beta), us = as.double(st$us))
  # away from 0, where a random-walk proposal would be reflected at once
  mode <- dr_collapsed_rate_mode(collapsed_native_data(data), state, per_locus, fit,
                                     c(1e-4, 0.5))
  if (fit[1]) st$E1[] <- mode[1]
  if (fit[2]) st$E2[] <- mode[2]
  st
}

start_kinds <- function(chains) rep_len(c("likely", "unsampled", "random"), chains)

# Runs one chunk of every chain, in parallel where asked; a chain that fails
# becomes a condition object in the result.
collapsed_round <- function(chains, fn, engine, cores) {
  k <- seq_along(chains)
  wrap <- function(j) tryCatch(fn(chains[[j]]), error = function(e) e)
  if (length(k) == 1 || cores == 1) return(lapply(k, wrap))
  if (engine == "future") {
    if (!requireNamespace("future.apply", quietly = TRUE))
      stop_arg("engine = \"future\" needs the package future.apply")
    return(future.apply::future_lapply(k, wrap, future.seed = NULL))
  }
  parallel::mclapply(k, wrap, mc.cores = min(cores, length(k)), mc.preschedule = FALSE,
                     mc.set.seed = FALSE)
}

# One chunk of one chain, with its own random-number stream.
collapsed_chunk <- function(chain, nd, reference, settings, nitt, thin, store_pedigrees) {
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]), add = TRUE)
  RNGkind("L'Ecuyer-CMRG")
  assign(".Random.seed", chain$seed, envir = globalenv())
  s <- settings
  s$nitt <- as.integer(nitt)
  s$thin <- as.integer(thin)
  s$store_pedigrees <- store_pedigrees
  out <- dr_collapsed_chunk(nd, chain$state, s, reference)
  out$seed <- get(".Random.seed", envir = globalenv())
  out
}

# Merges a chunk's output into its chain.
absorb_chunk <- function(chain, out, keep) {
  chain$state$dam <- out$dam
  chain$state$sire <- out$sire
  chain$state$E1 <- out$E1_state
  chain$state$E2 <- out$E2_state
  chain$state$beta <- out$beta_state
  chain$state$us <- out$us_state
  chain$seed <- out$seed
  chain$accepted <- chain$accepted + out$accepted
  if (!is.null(out$latent_dam_ids)) {
    for (nm in c("latent_dam_ids", "latent_dam_g", "latent_sire_ids", "latent_sire_g"))
      chain$state[[nm]] <- out[[nm]]
    if (keep) chain$shared <- merge_shared(chain$shared, out$shared_key, out$shared_counts)
  }
  if (keep) {
    # parameters without values (no covariates, no unsampled slot) stay NULL
    for (nm in c("E1", "E2", "beta", "us"))
      if (nrow(out[[nm]])) chain[[nm]] <- rbind(chain[[nm]], t(out[[nm]]))
    chain$P <- chain$P + out$pairs
    if (ncol(out$pedigrees)) chain$pedigrees <- rbind(chain$pedigrees, t(out$pedigrees))
    chain$nstore <- chain$nstore + ncol(out$E1)
  }
  chain
}

# A chain without its stored samples (they become burn-in).
drop_samples <- function(chain) {
  chain$nstore <- 0L
  chain$P[] <- 0L
  for (nm in c("E1", "E2", "beta", "us", "pedigrees", "shared")) chain[nm] <- list(NULL)
  chain
}

# Whether error rates have moved by more than a fifth.
rates_moved <- function(a, b) any(abs(a - b) > 0.2 * pmax(a, b) + 1e-6)

# Proposal scale from the acceptance rate of the last round.
retune <- function(sd, rate) {
  f <- if (is.na(rate)) 1 else if (rate < 0.1) 0.3 else if (rate < 0.2) 0.6 else
    if (rate > 0.6) 3 else if (rate > 0.45) 1.6 else 1
  sd * f
}

run_collapsed <- function(data, st, settings, chains, engine, cores, first_reference = NULL) {
  est <- settings$est
  ncn <- settings$ncatnloci
  nd <- collapsed_native_data(data)
  sd <- list(E1 = rep(0.005, ncn), E2 = rep(0.005, ncn), beta = rep(0.1, data$nbeta),
             us = pmax(0.2 * st$us, 0.5))
  # the pair weights that gave the starting pedigree serve as the first
  # reference unless the starting rates are a fifth away from theirs
  E_ref <- list(E1 = st$E1, E2 = st$E2)
  reuse <- !is.null(first_reference) && !rates_moved(st$E1, first_reference$E1) &&
    !rates_moved(st$E2, first_reference$E2)
  if (reuse) E_ref <- first_reference[c("E1", "E2")]
  reference <- if (reuse) first_reference$pairs
               else dr_collapsed_pairs(nd, E_ref$E1, E_ref$E2, settings$per_locus)

  # latent parents: whole numbers of unsampled parents
  if (isTRUE(settings$latent) && length(st$us)) st$us <- pmax(1, ceiling(st$us - 1e-9))
  seeds <- chain_streams(chains)
  kinds <- start_kinds(chains)
  runs <- lapply(seq_len(chains), function(k) {
    s <- st
    if (k > 1) s <- disperse_start(s, est)
    ped <- start_pedigree(data, kinds[k], st, reference, isTRUE(settings$latent),
                          !est[["us"]])
    list(seed = seeds[[k]], start_kind = kinds[k],
         state = list(dam = ped$dam, sire = ped$sire, E1 = as.double(s$E1),
                      E2 = as.double(s$E2), E_ref1 = as.double(E_ref$E1),
                      E_ref2 = as.double(E_ref$E2), beta = as.double(s$beta),
                      us = as.double(s$us)),
         accepted = 0L, nstore = 0L, P = integer(sum(data$ndam * data$nsire)),
         E1 = NULL, E2 = NULL, beta = NULL, us = NULL, pedigrees = NULL)
  })
  progress <- run_progress(settings, chains)
  on.exit(progress$done(), add = TRUE)

  # E1 and E2 are proposed together once the burn-in has shown their
  # posterior covariance; until then one at a time
  joint <- est[["E1"]] && est[["E2"]]
  chol_E <- NULL
  scale_E <- 1
  burn_E <- NULL

  one_round <- function(nitt, thin, keep, tune) {
    ns <- collapsed_native_settings(data, est, settings$priors, collapsed_proposals(sd), settings$per_locus,
                                    settings$latent)
    if (!is.null(chol_E)) ns$prop_E <- as.double(t(chol_E * scale_E))
    for (k in seq_along(runs)) {
      runs[[k]]$state$E_ref1 <<- as.double(E_ref$E1)
      runs[[k]]$state$E_ref2 <<- as.double(E_ref$E2)
      runs[[k]]$accepted <<- 0L  # the chunks' counts are added to it
    }
    out <- collapsed_round(runs, function(ch)
      collapsed_chunk(ch, nd, reference, ns, nitt, thin, keep && settings$store_pedigrees),
      engine, cores)
    failed <- vapply(out, function(o) inherits(o, "condition") || !is.list(o), TRUE)
    if (all(failed))
      stop(paste(sprintf("chain %d failed: %s", seq_along(out),
                         vapply(out, chain_failure, "")), collapse = "\n"), call. = FALSE)
    if (any(failed)) {
      warning(paste(sprintf("chain %d failed: %s", which(failed),
                            vapply(out[failed], chain_failure, "")), collapse = "\n"),
              "\nthe results use the other chains", call. = FALSE)
      runs <<- runs[!failed]
      out <- out[!failed]
    }
    runs <<- Map(absorb_chunk, runs, out, MoreArgs = list(keep = keep))
    if (tune) tune_round(out, nitt)
    progress$update(nitt)
  }

  # Proposal scales from the acceptance rates of a burn-in round; the
  # reference rates follow the chains, so that the pedigree proposals are
  # accepted nearly always.
  tune_round <- function(out, nitt) {
    acc <- Reduce(`+`, lapply(runs, `[[`, "accepted"))
    n <- nitt * length(runs)
    nE <- n * rate_updates(data, settings$latent)
    if (joint && !is.null(chol_E)) {
      scale_E <<- retune(scale_E, acc[3] / nE)
    } else {
      if (est[["E1"]]) sd$E1 <<- retune(sd$E1, acc[3] / nE)
      if (est[["E2"]]) sd$E2 <<- retune(sd$E2, acc[4] / nE)
    }
    if (est[["beta"]]) sd$beta <<- retune(sd$beta, acc[5] / n)
    if (est[["us"]])
      sd$us <<- mapply(retune, sd$us, acc[5L + seq_along(sd$us)] / nE, USE.NAMES = FALSE)
    if (joint) {
      # covariance of the rates within chains over this round
      s <- do.call(rbind, lapply(out, function(o) scale(t(rbind(o$E1, o$E2)), scale = FALSE)))
      burn_E <<- rbind(burn_E, s)
      V <- stats::cov(burn_E)
      if (nrow(burn_E) >= 50 && all(diag(V) > 0)) {
        ch <- tryCatch(chol(V * 2.38^2 / ncol(V)), error = function(e) NULL)
        if (!is.null(ch)) {
          if (is.null(chol_E)) scale_E <<- 1
          chol_E <<- ch
        }
      }
    }
    if (est[["E1"]] || est[["E2"]]) {
      # the rates' mean over the round in every chain: the current states
      # alone scatter by the posterior spread
      E1 <- rowMeans(do.call(cbind, lapply(out, `[[`, "E1")))
      E2 <- rowMeans(do.call(cbind, lapply(out, `[[`, "E2")))
      # new pair weights only when the rates have moved by a fifth (they
      # cost a pass over every pair and locus; smaller differences are the
      # chains' own spread, which the pedigree step's correction absorbs)
      if (rates_moved(E1, E_ref$E1) || rates_moved(E2, E_ref$E2)) {
        E_ref <<- list(E1 = E1, E2 = E2)
        reference <<- dr_collapsed_pairs(nd, E1, E2, settings$per_locus)
      }
    }
  }

  # burn-in in tuning rounds
  burnin <- settings$burnin
  rounds <- max(1L, min(5L, burnin %/% 100L))
  done <- 0L
  for (r in seq_len(rounds)) {
    len <- if (r < rounds) burnin %/% rounds else burnin - done
    if (len > 0) one_round(len, 1L, keep = FALSE, tune = settings$tune)
    done <- done + len
  }
  # sampling rounds: a fixed length, or until the convergence criteria hold
  thin <- settings$thin
  auto <- settings$auto
  target <- if (auto) settings$max_iter - burnin else settings$nitt - burnin
  # The criteria are checked at iteration counts that depend on the samples
  # alone (the first where they could hold: min_samples stored samples per
  # chain; then as far as they seem to need, a tenth more), so that a run is
  # reproducible from its seed. Rounds between checks are sized for progress
  # (about two seconds each); a chain continues across rounds as if it ran
  # in one piece.
  to_thin <- function(n) as.integer(max(thin, n %/% thin * thin))
  next_check <- if (auto) to_thin(min(target, settings$criteria$min_samples * thin)) else target
  chunk <- to_thin(min(next_check, 250L))
  sampled <- 0L
  converged <- FALSE
  resets <- 0L
  while (sampled < target) {
    len <- to_thin(min(chunk, next_check - sampled, target - sampled))
    t0 <- proc.time()[["elapsed"]]
    one_round(len, thin, keep = TRUE, tune = FALSE)
    sampled <- sampled + len
    el <- proc.time()[["elapsed"]] - t0
    # never fewer than 50 iterations a round: in large data sets a round's
    # own cost (the chains' processes, merging their output) can alone pass
    # two seconds (the option Deredov.min_round lowers the floor, for tests)
    chunk <- to_thin(min(20000, max(getOption("Deredov.min_round", 50),
                                    len * 2 / max(el, 0.05))))
    if (auto && sampled >= next_check) {
      converged <- collapsed_converged(data, runs, settings$criteria, settings$latent)
      if (converged) break
      # chains that disagree at a check may still carry their start (a chain
      # that has not yet left a state the other never visits): up to twice,
      # the samples stored so far become burn-in, and the criteria are
      # checked again once min_samples new ones are stored
      if (isTRUE(attr(converged, "disagree")) && resets < 2L) {
        resets <- resets + 1L
        runs <- lapply(runs, drop_samples)
        burnin <- burnin + sampled
        target <- target - sampled
        sampled <- 0L
        next_check <- to_thin(min(target, settings$criteria$min_samples * thin))
        next
      }
      more <- attr(converged, "more")
      step <- if (is.finite(more)) max(ceiling(1.1 * more) * thin, 50L)
              else max(50L, sampled %/% 4L)
      next_check <- to_thin(min(target, sampled + min(step, 20000L)))
    }
  }
  list(runs = runs, sd = sd, chol_E = if (!is.null(chol_E)) chol_E * scale_E,
       E_ref = E_ref, reference = reference, iterations = burnin + sampled, burnin = burnin,
       converged = !auto || converged)
}

# The chains of a collapsed run in the form the result builder reads.
collapsed_results <- function(out, settings) {
  lapply(out$runs, function(r) {
    est <- settings$est
    list(nstore = r$nstore, E1 = if (est[["E1"]]) r$E1, E2 = if (est[["E2"]]) r$E2,
         beta = if (est[["beta"]]) r$beta, us = if (est[["us"]]) r$us, A = NULL, G = NULL,
         shared = r$shared,
         P = r$P, dam = r$state$dam, sire = r$state$sire,
         proposal = lapply(out$sd, function(v) diag(v, length(v))), tuning = NULL,
         start = r$start_kind, pedigrees = r$pedigrees, state = r$state, seed = r$seed)
  })
}

# Progress display of a run: a cli progress bar when asked for (or in an
# interactive session), silent otherwise.
run_progress <- function(settings, chains) {
  show <- isTRUE(settings$verbose) || (is.null(settings$verbose) && interactive())
  total <- if (settings$auto) settings$max_iter else settings$nitt
  noop <- list(update = function(n) NULL, done = function() NULL)
  if (!show) return(noop)
  if (!requireNamespace("cli", quietly = TRUE)) {
    count <- 0
    return(list(update = function(n) {
      count <<- count + n
      message(sprintf("%d chain%s: iteration %d (at most %d)", chains,
                      if (chains > 1) "s" else "", count, total))
    }, done = function() NULL))
  }
  id <- cli::cli_progress_bar(
    sprintf("%d chain%s", chains, if (chains > 1) "s in parallel" else ""), total = total,
    format = "{cli::pb_name} {cli::pb_bar} iteration {cli::pb_current}/{cli::pb_total} | {cli::pb_elapsed} | ETA {cli::pb_eta}",
    .envir = parent.frame(), clear = FALSE)
  list(update = function(n) cli::cli_progress_update(inc = n, id = id),
       done = function() cli::cli_progress_done(id = id))
}

collapsed_fit <- function(data, out, settings) {
  settings$nitt <- as.integer(out$iterations)
  if (!is.null(out$burnin)) settings$burnin <- as.integer(out$burnin)
  res <- collapsed_results(out, settings)
  fit <- build_fit(data, res, settings)
  if (settings$store_pedigrees) fit$pedigrees <- lapply(res, `[[`, "pedigrees")
  if (isTRUE(settings$latent)) {
    fit$shared <- align_shared(fit$data, lapply(res, `[[`, "shared"), fit$chain_nstore)
    fit$parentage <- add_group_columns(fit)
  }
  fit$engine_state <- list(runs = out$runs, sd = out$sd, chol_E = out$chol_E, E_ref = out$E_ref,
                           reference = out$reference)
  fit$converged <- out$converged
  if (settings$auto && !out$converged)
    warning(sprintf("the convergence criteria were not met in %d iterations (max_iter); extend the run with run_parentage(fit, more = ...)",
                    out$iterations), call. = FALSE)
  warn_disagreement(fit)
  fit
}

# Continues every chain of a collapsed run for `more` stored iterations, on
# the engine and cores the run used.
extend_run <- function(fit, more, verbose, seed) {
  if (is.null(fit$engine_state))
    stop_arg("only a run of the collapsed model can be extended; run the joint model again with a larger 'nitt'")
  check_count(more, "more", min = 1)
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  data <- fit$data
  settings <- fit$settings
  if (!is.null(verbose)) settings$verbose <- verbose
  es <- fit$engine_state
  nd <- collapsed_native_data(data)
  ns <- collapsed_native_settings(data, settings$est, settings$priors,
                                  collapsed_proposals(es$sd),
                                  settings$per_locus, settings$latent)
  if (!is.null(es$chol_E)) ns$prop_E <- as.double(t(es$chol_E))
  thin <- settings$thin
  len <- max(thin, as.integer(more) %/% thin * thin)
  progress <- run_progress(utils::modifyList(settings, list(auto = FALSE, nitt = len)), length(es$runs))
  on.exit(progress$done(), add = TRUE)
  runs <- es$runs
  done <- 0L
  while (done < len) {
    step <- min(len - done, max(thin, 2000L %/% thin * thin))
    out <- collapsed_round(runs, function(ch)
      collapsed_chunk(ch, nd, es$reference, ns, step, thin, settings$store_pedigrees),
      settings$engine %||% "parallel", settings$cores %||% length(runs))
    bad <- vapply(out, function(o) inherits(o, "condition"), TRUE)
    if (any(bad)) stop(paste(vapply(out[bad], chain_failure, ""), collapse = "\n"), call. = FALSE)
    runs <- Map(absorb_chunk, runs, out, MoreArgs = list(keep = TRUE))
    done <- done + step
    progress$update(step)
  }
  es$runs <- runs
  settings$auto <- FALSE
  collapsed_fit(data, list(runs = runs, sd = es$sd, chol_E = es$chol_E, E_ref = es$E_ref,
                           reference = es$reference,
                           iterations = settings$nitt + len, converged = TRUE), settings)
}
