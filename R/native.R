# The only calls into the native library. Each wrapper hands its arguments to
# one registered .Call routine as a named list (its own arguments, by name:
# as.list(environment())); the routine checks their names, types and the
# lengths the others imply, works on copies and returns every argument,
# outputs filled in, as a named list in the routine's order (the shape .C
# results have).

# Mismatch counts of every offspring with each of its candidates.
dr_mismatches <- function(nind, noff, ndam, nsire, nloci, offid, damid, sireid, mmD, mmS, G)
  .Call(C_dr_mismatches, as.list(environment()))

# Pair likelihoods of observed genotypes under the Cervus error model.
dr_fillXG <- function(nind, noff, ndam, nsire, nloci, nall, maxall, npar, offid, damid, sireid,
                      X, A, E1, E2, G, mtype)
  .Call(C_dr_fillXG, as.list(environment()))

# Log-likelihoods of every pair of observed genotypes, over panels of any
# size: codominant under the Cervus error model, dominant summed over the
# true genotypes.
dr_pair_loglik <- function(nind, noff, ndam, nsire, nloci, nall, maxall, offid, damid, sireid,
                           A, E1, E2, G, mtype, loglik)
  .Call(C_dr_pair_loglik, as.list(environment()))

# Genotypes made complete and consistent with a pedigree.
dr_legalG <- function(nind, dam, sire, nloci, nall, maxall, A, G, legal, mtype)
  .Call(C_dr_legalG, as.list(environment()))

# The sampler's 65 arguments in the entry point's order, "i" integer and "d"
# double; the names carry the entry point's P suffix in the argument list.
mcmc_arg_types <- c(
  nindoff = "i", ndam = "i", nsire = "i", ntdam = "i", ntsire = "i", nsamp = "i", nloci = "i",
  nall = "i", maxall = "i", maxrep = "i", ncat = "i", nusd = "i", nuss = "i", npar = "i",
  beta_map = "i", nbeta = "i", mergeN = "d", mergeV = "i", mergeUS = "i", nmerge = "i",
  nitt = "i", thin = "i", burnin = "i", id = "i", Gobs = "i", offid = "i", damid = "i",
  sireid = "i", X_design_betaDus = "d", X_design_betaSus = "d", X_design_betaDSus = "d",
  X_design_betaDs = "d", X_design_betaSs = "d", X_design_betaDSs = "d", st_A = "d",
  st_E1 = "d", st_E2 = "d", st_beta = "d", st_us = "d", st_G = "i", st_dam = "i",
  st_sire = "i", post_A = "d", post_E1 = "d", post_E2 = "d", post_beta = "d", post_us = "d",
  post_G = "i", post_P = "i", prior_E1 = "d", prior_E2 = "d", prior_beta_mu = "d",
  prior_beta_invsigma = "d", log_det = "d", prior_us_mu = "d", prior_us_sigma = "d",
  int_E1 = "d", int_E2 = "d", int_beta = "d", int_us = "d", categories = "i",
  usdamcat = "i", ussirecat = "i", estimating = "i", store_post = "i")

# The one builder of the sampler's argument list: every argument by name
# (without the P suffix), coerced to its type; an empty vector becomes one
# zero, since the entry point reads the first element of some.
mcmc_native_args <- function(...) {
  a <- list(...)
  missing <- setdiff(names(mcmc_arg_types), names(a))
  unknown <- setdiff(names(a), names(mcmc_arg_types))
  if (length(missing) || length(unknown) || anyDuplicated(names(a)))
    stop("sampler arguments: missing ", paste(missing, collapse = ", "), "; unknown ",
         paste(unknown, collapse = ", "), call. = FALSE)
  out <- Map(function(x, type) {
    x <- if (type == "i") as.integer(x) else as.double(x)
    if (length(x)) x else if (type == "i") 0L else 0
  }, a[names(mcmc_arg_types)], mcmc_arg_types)
  stats::setNames(out, paste0(names(mcmc_arg_types), "P"))
}

# One run of the sampler on a list from mcmc_native_args().
dr_MCMCped <- function(args) .Call(C_dr_MCMCped, args)

# The collapsed analysis: reference pair weights of every offspring, one
# chunk of a chain, and the composite log-likelihood of a state. These take
# the data, state and settings as named lists (see R/collapsed.R).
dr_collapsed_pairs <- function(nd, E1, E2, per_locus)
  .Call(C_dr_collapsed_pairs, nd, as.double(E1), as.double(E2), per_locus)

dr_collapsed_chunk <- function(nd, state, settings, reference)
  .Call(C_dr_collapsed_chunk, nd, state, settings, reference)

dr_collapsed_loglik <- function(nd, state, per_locus)
  .Call(C_dr_collapsed_loglik, nd, state, per_locus)

# Error rates (one E1, one E2) that maximise the composite likelihood of the
# state's pedigree, searched in `range` for the rates `fit` marks.
dr_collapsed_rate_mode <- function(nd, state, per_locus, fit, range)
  .Call(C_dr_collapsed_rate_mode, nd, state, per_locus, as.logical(fit), as.double(range))

# Log-likelihoods of the samples of pairs of individuals (0-based a[k], b[k])
# under parent-offspring, full sib, second degree, third degree and no
# relationship (columns), at error rates E1, E2; nd as for the collapsed
# analysis (its marker fields are read).
dr_pair_relationships <- function(nd, E1, E2, per_locus, a, b)
  .Call(C_dr_pair_relationships, nd, as.double(E1), as.double(E2), as.logical(per_locus),
        as.integer(a), as.integer(b))

# The documented entry points through .C, exactly as outside callers reach
# them (their own tests use this; nothing else in the package does).
dr_dotC <- function(name = c("MCMCped", "fillXG", "mismatches", "legalG"), ...)
  .C(match.arg(name), ..., PACKAGE = "Deredov")

# ---- test-only routines (src/testing) ----------------------------------------
#
# Reached by the tests, the benchmarks and the tools only; each returns its
# arguments after the call, outputs filled in.

dr_test_matrix <- function(op, dims_a, a, dims_b, b, shape, out)
  .Call(C_dr_test_matrix, as.list(environment()))

dr_test_matrix_capacity <- function(n0, sizes, nsizes, capacities)
  .Call(C_dr_test_matrix_capacity, as.list(environment()))

dr_test_read_GA <- function(GP, nsamp, nloci, mtype, G, AP, nall, maxall, A)
  .Call(C_dr_test_read_GA, as.list(environment()))

dr_test_read_st <- function(noff, ndam, damid, vec, map)
  .Call(C_dr_test_read_st, as.list(environment()))

dr_test_read_X_beta <- function(noff, nd, ns, npar, Dus, Sus, DSus, Ds, Ss, DSs, out)
  .Call(C_dr_test_read_X_beta, as.list(environment()))

dr_test_rmultinom <- function(prob, n, ndraws, out)
  .Call(C_dr_test_rmultinom, as.list(environment()))

dr_test_rdirichlet <- function(count, K, freq)
  .Call(C_dr_test_rdirichlet, as.list(environment()))

dr_test_rmvnorm <- function(mean, chol, K, out)
  .Call(C_dr_test_rmvnorm, as.list(environment()))

dr_test_error_mat <- function(E1, E2, nE, ncat, nall, nloci, LogL, perlocus, mtype, out)
  .Call(C_dr_test_error_mat, as.list(environment()))

dr_test_lle_g <- function(GobsP, GP, nsamp, nind, nloci, id, categories, LEP, ncat, mtype, out)
  .Call(C_dr_test_lle_g, as.list(environment()))

dr_test_design <- function(which, plain, reps, nindP, noffP, ndamP, nsireP, nlociP, nallP, maxallP,
                            offidP, damidP, sireidP, AP, E1P, E2P, GP, mtypeP, X)
  .Call(C_dr_test_design, as.list(environment()))

dr_bench_stream_pass <- function(n, passes, x)
  .Call(C_dr_bench_stream_pass, as.list(environment()))

dr_test_bernoulli <- function(method, prob, n, out, next_u)
  .Call(C_dr_test_bernoulli, as.list(environment()))

dr_test_categorical <- function(method, w, n, ndraws, out, next_u)
  .Call(C_dr_test_categorical, as.list(environment()))

dr_bench_read_pass <- function(n, passes, x, sum)
  .Call(C_dr_bench_read_pass, as.list(environment()))

dr_bench_uniform_pass <- function(n, sum)
  .Call(C_dr_bench_uniform_pass, as.list(environment()))

dr_test_sample_genotypes <- function(mtype, nind, nsamp, nloci, nall, GobsP, GP, AP, id,
                                      categories, ncat, E1, E2, nE, perlocus, dam, sire, estA,
                                      nsweep, ntarget, targets, draws, G, A, reset)
  .Call(C_dr_test_sample_genotypes, as.list(environment()))

dr_test_llp_b <- function(noff, nind, offid, dam, sire, ndam, damid, nsire, sireid, ntdam, ntsire,
                           npar, DSuu, Dus, Sus, DSus, Ds, Ss, DSs, beta, nbeta, us, nus, nusd,
                           usdamcat, nuss, ussirecat, nmerge, mergeV, mergeUS, mergeN, ratio, ll)
  .Call(C_dr_test_llp_b, as.list(environment()))

dr_test_lln_p <- function(noff, nind, offid, ntdam, ntsire, dam, sire, nusd, usdamcat, nuss,
                           ussirecat, us, nus, ratio, ll)
  .Call(C_dr_test_lln_p, as.list(environment()))

dr_test_lmvnorm <- function(beta, nbeta, mu, log_sum_ev, inv_sigma, out)
  .Call(C_dr_test_lmvnorm, as.list(environment()))

dr_test_sampp <- function(noff, offid, st_dam, st_sire, ndam, damid, nsire, sireid, ntdam, ntsire,
                           npar, DSuu, Dus, Sus, DSus, Ds, Ss, DSs, beta, nbeta, us, nus, nusd,
                           usdamcat, nuss, ussirecat, nmerge, mergeV, mergeUS, mergeN, XG, ncalls,
                           dam, sire)
  .Call(C_dr_test_sampp, as.list(environment()))

dr_test_rmultinomM <- function(prob, n, ndraws, out)
  .Call(C_dr_test_rmultinomM, as.list(environment()))

dr_test_pair_scale <- function(nindP, noffP, ndamP, nsireP, nlociP, nallP, maxallP, offidP, damidP,
                                sireidP, AP, E1P, E2P, GP, mtypeP, cervusP, floorP, X, e)
  .Call(C_dr_test_pair_scale, as.list(environment()))

# The joint analysis: MCMCped's run (arguments from mcmc_native_args) with
# pair moves proposed from `weights` (one vector per offspring, dam-major);
# `gibbs` keeps the pedigree Gibbs step beside them (the tests compare both).
dr_joint <- function(args, weights, gibbs = TRUE) .Call(C_dr_joint, args, weights, gibbs)

# The screening of candidate parents in one streaming pass, and mismatches
# of explicit pairs (see R/candidate_screening.R).
dr_screen_candidates <- function(args) .Call(C_dr_screen_candidates, args)

dr_pair_mismatches <- function(args) .Call(C_dr_pair_mismatches, args)

# Copies of the second allele of every call of a PLINK .bed file's bytes.
dr_read_bed <- function(bytes, n_ind, n_snp)
  .Call(C_dr_read_bed, bytes, as.integer(n_ind), as.integer(n_snp))
