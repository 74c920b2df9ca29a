# The joint model (model = "joint"): the documented sampler's arguments,
# the proposal weights of its pair moves, and one chain from its proposal
# scales and legal starting genotypes through pilot tuning to the run.

# Proposal weights of the joint model's pair moves: every offspring's pair
# likelihoods with the true genotypes summed out, at the starting error rates
# (at least 0.005, so that no pair the error model allows is left out of the
# proposal). The moves change a pair together with the true genotypes it
# touches, which the Gibbs steps of pedigree and genotypes cannot do in one
# step; they need both sampled.
joint_pair_weights <- function(data, st, est, per_locus) {
  if (!est[["pedigree"]] || !est[["genotypes"]]) return(NULL)
  w <- dr_collapsed_pairs(collapsed_native_data(data), pmax(st$E1, 0.005),
                              pmax(st$E2, 0.005), per_locus)
  lapply(w, function(x) if (any(x > 0)) x else rep(1, length(x)))
}

# The sampler's arguments for one run.
mcmc_call_args <- function(data, st, G, est, nitt, burnin, thin, ncatnloci, per_locus, priors,
                           prop, writeG, writeA, verbose) {
  nstore <- count_stored(nitt, burnin, thin)
  nus <- data$nusd + data$nuss
  nbeta <- data$nbeta
  tall <- genotype_slot_count(data$nall)
  rowmaj <- function(m) as.vector(t(m))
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
    prior_E1 = prior_for_sampler(priors$E1, rep(prior_off_code, 2)),
    prior_E2 = prior_for_sampler(priors$E2, rep(prior_off_code, 2)),
    prior_beta_mu = prior_for_sampler(priors$beta$mean),
    prior_beta_invsigma = if (is.null(priors$beta)) 0 else rowmaj(priors$beta$invsigma),
    log_det = if (is.null(priors$beta)) 0 else priors$beta$log_det,
    prior_us_mu = prior_for_sampler(priors$us$meanlog),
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
