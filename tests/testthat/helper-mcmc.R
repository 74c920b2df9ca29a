# Builds the 65 arguments of dr_MCMCped(...) from a small description.
#
#   G        true (starting) genotypes, one row per individual: 2 allele codes
#            per locus (mtype 1) or one code per locus (otherwise)
#   nall     alleles per locus
#   offid    individual index of every offspring (0-based)
#   dams, sires  lists of candidate identifiers per offspring (0-based; an
#            identifier >= nind is the unsampled slot, normally the last)
#   est      what to estimate: any of "P", "G", "A", "E1", "E2", "beta", "US"
#   X        named list of flat covariate vectors (Dus, Sus, DSus, Ds, Ss, DSs)
#
# Everything else has a default that keeps the run small. Output vectors are
# filled with a sentinel (-7) so that tests can see what was written.
mcmc_sentinel <- -7

# The package's builder and runner, also when this file is sourced on its own
# (a subprocess, a benchmark).
mcmc_native_args <- Deredov:::mcmc_native_args
dr_MCMCped <- Deredov:::dr_MCMCped
count_stored <- Deredov:::count_stored
genotype_slot_count <- Deredov:::genotype_slot_count

mcmc_setup <- function(G, nall, offid, dams, sires, mtype = 1L,
                       Gobs = G, id = NULL, categories = NULL, ncat = 1L,
                       A = NULL, st_dam = NULL, st_sire = NULL,
                       est = character(), E1 = 0.01, E2 = 0.01, perlocus = FALSE,
                       nitt = 10L, thin = 1L, burnin = 0L, maxrep = NULL,
                       nusd = 0L, nuss = 0L, usdamcat = NULL, ussirecat = NULL,
                       us = numeric(), npar = rep(0L, 6), X = list(),
                       beta = numeric(), beta_map = NULL, ntdam = NULL, ntsire = NULL,
                       mergeN = numeric(), mergeV = integer(), mergeUS = integer(),
                       prior_E1 = 999, prior_E2 = 999, prior_beta_mu = 999,
                       prior_beta_invsigma = NULL, log_det = 0,
                       prior_us_mu = 999, prior_us_sigma = NULL,
                       int_E1 = NULL, int_E2 = NULL, int_beta = NULL, int_us = NULL,
                       writeG = FALSE, writeA = FALSE, writeJP = FALSE, verbose = FALSE) {
  G <- as.matrix(G)
  Gobs <- as.matrix(Gobs)
  nind <- nrow(G)
  noff <- length(offid)
  nloci <- length(nall)
  nsamp <- nrow(Gobs)
  if (is.null(id)) id <- seq_len(nsamp) - 1L
  if (is.null(categories)) categories <- rep(0L, nsamp)
  if (is.null(A)) A <- unlist(lapply(nall, function(n) rep(1 / n, n)))
  # unknown parents are nind; offspring start with their first candidates
  if (is.null(st_dam)) {
    st_dam <- rep(nind, nind)
    st_dam[offid + 1] <- vapply(dams, `[`, 0, 1)
  }
  if (is.null(st_sire)) {
    st_sire <- rep(nind, nind)
    st_sire[offid + 1] <- vapply(sires, `[`, 0, 1)
  }
  if (is.null(maxrep)) maxrep <- max(c(1L, tabulate(id + 1L)))
  ndam <- lengths(dams)
  nsire <- lengths(sires)
  if (is.null(ntdam)) ntdam <- ndam
  if (is.null(ntsire)) ntsire <- nsire
  if (is.null(usdamcat)) usdamcat <- rep(0L, noff)
  if (is.null(ussirecat)) ussirecat <- rep(0L, noff)
  nus <- nusd + nuss
  nbeta <- length(beta)
  tot_par <- sum(npar)
  if (is.null(beta_map)) beta_map <- seq_len(tot_par) - 1L
  ncatnloci <- if (perlocus) ncat * nloci else ncat
  E1 <- rep_len(E1, ncatnloci)
  E2 <- rep_len(E2, ncatnloci)
  sq <- function(m, n, f) if (is.null(m)) diag(f, n) else as.matrix(m)
  int_E1 <- sq(int_E1, ncatnloci, 0.01)
  int_E2 <- sq(int_E2, ncatnloci, 0.01)
  int_beta <- sq(int_beta, nbeta, 0.1)
  int_us <- sq(int_us, nus, 0.5)
  prior2 <- function(p) if (length(p) == 1) rep(p, 2 * ncatnloci) else as.vector(p)
  if (is.null(prior_beta_invsigma)) prior_beta_invsigma <- diag(1, nbeta)
  if (is.null(prior_us_sigma)) prior_us_sigma <- rep(1, nus)
  flags <- c("P", "G", "A", "E1", "E2", "beta", "US")
  estimating <- c(as.integer(flags %in% est), as.integer(perlocus), as.integer(mtype))
  nstore <- count_stored(nitt, burnin, thin)
  nP <- if (writeJP) nstore * 2 * noff else sum(ndam * nsire)
  # outputs: sentinel-filled, with one sentinel when nothing is to be written
  io <- function(n) rep(as.integer(mcmc_sentinel), max(n, 1))
  do <- function(n) rep(mcmc_sentinel, max(n, 1))
  # row-major R matrices for the square proposal factors and inverse covariance
  rm <- function(m) as.vector(t(m))
  mcmc_native_args(
    nindoff = c(nind, noff), ndam = ndam, nsire = nsire,
    ntdam = ntdam, ntsire = ntsire, nsamp = nsamp, nloci = nloci,
    nall = nall, maxall = max(c(nall, 1)), maxrep = maxrep, ncat = ncat,
    nusd = nusd, nuss = nuss, npar = npar, beta_map = beta_map,
    nbeta = nbeta, mergeN = mergeN, mergeV = mergeV, mergeUS = mergeUS,
    nmerge = length(mergeV), nitt = nitt, thin = thin, burnin = burnin,
    id = id, Gobs = t(Gobs), offid = offid, damid = unlist(dams),
    sireid = unlist(sires),
    X_design_betaDus = X$Dus, X_design_betaSus = X$Sus, X_design_betaDSus = X$DSus,
    X_design_betaDs = X$Ds, X_design_betaSs = X$Ss, X_design_betaDSs = X$DSs,
    st_A = A, st_E1 = E1, st_E2 = E2, st_beta = beta, st_us = us,
    st_G = t(G), st_dam = st_dam, st_sire = st_sire,
    post_A = do(nstore * sum(nall)), post_E1 = do(nstore * ncatnloci),
    post_E2 = do(nstore * ncatnloci), post_beta = do(nstore * nbeta),
    post_us = do(nstore * nus), post_G = io(if (writeG) nind * genotype_slot_count(nall) else 0),
    post_P = io(nP),
    prior_E1 = prior2(prior_E1), prior_E2 = prior2(prior_E2),
    prior_beta_mu = rep_len(prior_beta_mu, nbeta),
    prior_beta_invsigma = rm(prior_beta_invsigma), log_det = log_det,
    prior_us_mu = rep_len(prior_us_mu, nus), prior_us_sigma = prior_us_sigma,
    int_E1 = rm(int_E1), int_E2 = rm(int_E2), int_beta = rm(int_beta),
    int_us = rm(int_us),
    categories = categories, usdamcat = usdamcat, ussirecat = ussirecat,
    estimating = estimating,
    store_post = c(writeG, writeA, writeJP, verbose)
  )
}

# Runs the chain; the result is the list of the arguments after the run
# (named as they are) with the number of stored samples attached.
mcmc_run <- function(args) {
  res <- dr_MCMCped(args)
  attr(res, "nstore") <- count_stored(args$nittP, args$burninP, args$thinP)
  res
}

# A small codominant family: dams 0, 1; sires 2, 3; offspring 4, 5; two loci
# with 3 alleles; each offspring's lists end with an unsampled slot (id 6).
mcmc_family <- function() {
  G <- rbind(c(0, 1, 2, 2),   # dam 0
             c(1, 1, 0, 1),   # dam 1
             c(2, 2, 0, 0),   # sire 2
             c(0, 2, 1, 2),   # sire 3
             c(0, 2, 2, 0),   # offspring 4: dam 0 x sire 2
             c(1, 0, 0, 2))   # offspring 5: dam 1 x sire 3
  list(G = G, nall = c(3L, 3L), offid = c(4L, 5L),
       dams = list(c(0L, 1L, 6L), c(0L, 1L, 6L)),
       sires = list(c(2L, 3L, 6L), c(2L, 3L, 6L)),
       st_dam = c(6L, 6L, 6L, 6L, 0L, 1L), st_sire = c(6L, 6L, 6L, 6L, 2L, 3L))
}

# The family starting from its true pedigree, which its genotypes fit.
mcmc_family_setup <- function(..., st_dam = NULL, st_sire = NULL) {
  f <- mcmc_family()
  mcmc_setup(f$G, f$nall, f$offid, f$dams, f$sires, ...,
             st_dam = if (is.null(st_dam)) f$st_dam else st_dam,
             st_sire = if (is.null(st_sire)) f$st_sire else st_sire)
}

# Pair likelihoods of every offspring under the Cervus error model, from the
# fillXG entry point (dam-major per offspring, offspring concatenated).
mcmc_fillXG <- function(G, nall, A, offid, dams, sires, E1, E2, mtype = 1L) {
  ndam <- lengths(dams)
  nsire <- lengths(sires)
  dr_fillXG(nind = nrow(G), noff = length(offid), ndam = as.integer(ndam),
            nsire = as.integer(nsire), nloci = length(nall), nall = as.integer(nall),
            maxall = as.integer(max(nall)), npar = 0L, offid = as.integer(offid),
            damid = as.integer(unlist(dams)), sireid = as.integer(unlist(sires)),
            X = double(sum(ndam * nsire)), A = as.double(A), E1 = as.double(E1),
            E2 = as.double(E2), G = as.integer(t(G)), mtype = as.integer(mtype))$X
}

# Normalised pair probabilities of one offspring without covariates: genetic
# weights, the unsampled-dam row times Ud and the unsampled-sire column times Us.
mcmc_pair_probs <- function(x, ndam, nsire, Ud, Us) {
  w <- matrix(x, nrow = ndam, byrow = TRUE)
  w[, nsire] <- w[, nsire] * Us
  w[ndam, ] <- w[ndam, ] * Ud
  p <- as.vector(t(w))
  p / sum(p)
}

# Chi-square p-value of observed counts against probabilities; cells of
# probability 0 must be empty.
mcmc_gof <- function(counts, p) {
  if (any(counts[p == 0] > 0)) return(0)
  keep <- p > 0
  e <- sum(counts) * p[keep]
  stat <- sum((counts[keep] - e)^2 / e)
  pchisq(stat, df = sum(keep) - 1, lower.tail = FALSE)
}

# MCMC arguments for a data set from the package's simulator: every block
# estimated, the chain started with every parent unsampled and the true
# genotypes replaced by the first observation (missing alleles drawn at
# random), so nothing starts at the truth.
mcmc_from_sim <- function(sim, ...) {
  nat <- sim$native
  w <- if (nat$mtype == 1) 2 * nat$nloci else nat$nloci
  Gobs <- matrix(nat$Gobs, ncol = w, byrow = TRUE)
  G <- matrix(0L, nat$nind, w)
  first <- !duplicated(nat$id)
  G[nat$id[first] + 1, ] <- Gobs[first, ]
  for (l in seq_len(nat$nloci)) {
    cols <- if (nat$mtype == 1) 2 * l - 1:0 else l
    miss <- G[, cols[1]] < 0
    G[miss, cols] <- sample.int(nat$nall[l], sum(miss) * length(cols), TRUE) - 1L
  }
  offs <- split(seq_along(nat$damid), rep(seq_len(nat$noff), nat$ndam))
  dams <- lapply(offs, function(k) nat$damid[k])
  offs <- split(seq_along(nat$sireid), rep(seq_len(nat$noff), nat$nsire))
  sires <- lapply(offs, function(k) nat$sireid[k])
  mcmc_setup(G, nat$nall, nat$offid, unname(dams), unname(sires), mtype = nat$mtype,
             Gobs = Gobs, id = nat$id, categories = nat$categories, A = nat$A,
             st_dam = rep(nat$nind, nat$nind), st_sire = rep(nat$nind, nat$nind), ...)
}
