# The only calls into the native library. Each wrapper hands its arguments to
# one registered .Call routine as a named list; the routine checks their
# types and the lengths the others imply, works on copies and returns every
# argument, outputs filled in, as a named list (the shape .C results have).

# Mismatch counts of every offspring with each of its candidates.
dr_mismatches <- function(nind, noff, ndam, nsire, nloci, offid, damid, sireid, mmD, mmS, G)
  .Call(C_dr_call_mismatches, list(nind = nind, noff = noff, ndam = ndam, nsire = nsire,
                                   nloci = nloci, offid = offid, damid = damid,
                                   sireid = sireid, mmD = mmD, mmS = mmS, G = G))

# Pair likelihoods of observed genotypes under the Cervus error model.
dr_fillXG <- function(nind, noff, ndam, nsire, nloci, nall, maxall, npar, offid, damid, sireid,
                      X, A, E1, E2, G, mtype)
  .Call(C_dr_call_fillXG, list(nind = nind, noff = noff, ndam = ndam, nsire = nsire,
                               nloci = nloci, nall = nall, maxall = maxall, npar = npar,
                               offid = offid, damid = damid, sireid = sireid, X = X, A = A,
                               E1 = E1, E2 = E2, G = G, mtype = mtype))

# Genotypes made complete and consistent with a pedigree.
dr_legalG <- function(nind, dam, sire, nloci, nall, maxall, A, G, legal, mtype)
  .Call(C_dr_call_legalG, list(nind = nind, dam = dam, sire = sire, nloci = nloci, nall = nall,
                               maxall = maxall, A = A, G = G, legal = legal, mtype = mtype))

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
dr_MCMCped <- function(args) .Call(C_dr_call_MCMCped, args)

# The documented entry points through .C, exactly as outside callers reach
# them (their own tests use this; nothing else in the package does).
dr_dotC <- function(name = c("MCMCped", "fillXG", "mismatches", "legalG"), ...)
  .C(match.arg(name), ..., PACKAGE = "Deredov")

# ---- test-only routines (src/testing) ----------------------------------------
#
# Reached by the tests, the benchmarks and the tools only; each returns its
# arguments after the call, outputs filled in.

dr_test_matrix <- function(op, dims_a, a, dims_b, b, shape, out)
  .Call(C_call_dr_test_matrix, list(op = op, dims_a = dims_a, a = a, dims_b = dims_b, b = b,
                                    shape = shape, out = out))

dr_test_matrix_capacity <- function(n0, sizes, nsizes, capacities)
  .Call(C_call_dr_test_matrix_capacity, list(n0 = n0, sizes = sizes, nsizes = nsizes,
                                             capacities = capacities))

dr_test_read_GA <- function(GP, nsamp, nloci, mtype, G, AP, nall, maxall, A)
  .Call(C_call_dr_test_read_GA, list(GP = GP, nsamp = nsamp, nloci = nloci, mtype = mtype, G = G,
                                     AP = AP, nall = nall, maxall = maxall, A = A))

dr_test_read_st <- function(noff, ndam, damid, vec, map)
  .Call(C_call_dr_test_read_st, list(noff = noff, ndam = ndam, damid = damid, vec = vec,
                                     map = map))

dr_test_read_X_beta <- function(noff, nd, ns, npar, Dus, Sus, DSus, Ds, Ss, DSs, out)
  .Call(C_call_dr_test_read_X_beta, list(noff = noff, nd = nd, ns = ns, npar = npar, Dus = Dus,
                                         Sus = Sus, DSus = DSus, Ds = Ds, Ss = Ss, DSs = DSs,
                                         out = out))

dr_test_rmultinom <- function(prob, n, ndraws, out)
  .Call(C_call_dr_test_rmultinom, list(prob = prob, n = n, ndraws = ndraws, out = out))

dr_test_rdirichlet <- function(count, K, freq)
  .Call(C_call_dr_test_rdirichlet, list(count = count, K = K, freq = freq))

dr_test_rmvnorm <- function(mean, chol, K, out)
  .Call(C_call_dr_test_rmvnorm, list(mean = mean, chol = chol, K = K, out = out))

dr_test_error_mat <- function(E1, E2, nE, ncat, nall, nloci, LogL, perlocus, mtype, out)
  .Call(C_call_dr_test_error_mat, list(E1 = E1, E2 = E2, nE = nE, ncat = ncat, nall = nall,
                                       nloci = nloci, LogL = LogL, perlocus = perlocus,
                                       mtype = mtype, out = out))

dr_test_lle_g <- function(GobsP, GP, nsamp, nind, nloci, id, categories, LEP, ncat, mtype, out)
  .Call(C_call_dr_test_lle_g, list(GobsP = GobsP, GP = GP, nsamp = nsamp, nind = nind,
                                   nloci = nloci, id = id, categories = categories, LEP = LEP,
                                   ncat = ncat, mtype = mtype, out = out))

dr_test_design <- function(which, plain, reps, nindP, noffP, ndamP, nsireP, nlociP, nallP, maxallP,
                            offidP, damidP, sireidP, AP, E1P, E2P, GP, mtypeP, X, seconds)
  .Call(C_call_dr_test_design, list(which = which, plain = plain, reps = reps, nindP = nindP,
                                    noffP = noffP, ndamP = ndamP, nsireP = nsireP, nlociP = nlociP,
                                    nallP = nallP, maxallP = maxallP, offidP = offidP,
                                    damidP = damidP, sireidP = sireidP, AP = AP, E1P = E1P,
                                    E2P = E2P, GP = GP, mtypeP = mtypeP, X = X, seconds = seconds))

dr_bench_stream_pass <- function(n, passes, x, seconds)
  .Call(C_call_dr_bench_stream_pass, list(n = n, passes = passes, x = x, seconds = seconds))

dr_test_bernoulli <- function(method, prob, n, out, next_u)
  .Call(C_call_dr_test_bernoulli, list(method = method, prob = prob, n = n, out = out,
                                       next_u = next_u))

dr_test_categorical <- function(method, w, n, ndraws, out, next_u)
  .Call(C_call_dr_test_categorical, list(method = method, w = w, n = n, ndraws = ndraws, out = out,
                                         next_u = next_u))

dr_bench_read_pass <- function(n, passes, x, seconds, sum)
  .Call(C_call_dr_bench_read_pass, list(n = n, passes = passes, x = x, seconds = seconds,
                                       sum = sum))

dr_bench_uniform_pass <- function(n, seconds, sum)
  .Call(C_call_dr_bench_uniform_pass, list(n = n, seconds = seconds, sum = sum))

dr_test_sample_genotypes <- function(mtype, nind, nsamp, nloci, nall, GobsP, GP, AP, id,
                                      categories, ncat, E1, E2, nE, perlocus, dam, sire, estA,
                                      nsweep, ntarget, targets, draws, G, A, reset)
  .Call(C_call_dr_test_sample_genotypes, list(mtype = mtype, nind = nind, nsamp = nsamp,
                                              nloci = nloci, nall = nall, GobsP = GobsP, GP = GP,
                                              AP = AP, id = id, categories = categories,
                                              ncat = ncat, E1 = E1, E2 = E2, nE = nE,
                                              perlocus = perlocus, dam = dam, sire = sire,
                                              estA = estA, nsweep = nsweep, ntarget = ntarget,
                                              targets = targets, draws = draws, G = G, A = A,
                                              reset = reset))

dr_test_llp_b <- function(noff, nind, offid, dam, sire, ndam, damid, nsire, sireid, ntdam, ntsire,
                           npar, DSuu, Dus, Sus, DSus, Ds, Ss, DSs, beta, nbeta, us, nus, nusd,
                           usdamcat, nuss, ussirecat, nmerge, mergeV, mergeUS, mergeN, ratio, ll)
  .Call(C_call_dr_test_llp_b, list(noff = noff, nind = nind, offid = offid, dam = dam, sire = sire,
                                   ndam = ndam, damid = damid, nsire = nsire, sireid = sireid,
                                   ntdam = ntdam, ntsire = ntsire, npar = npar, DSuu = DSuu,
                                   Dus = Dus, Sus = Sus, DSus = DSus, Ds = Ds, Ss = Ss, DSs = DSs,
                                   beta = beta, nbeta = nbeta, us = us, nus = nus, nusd = nusd,
                                   usdamcat = usdamcat, nuss = nuss, ussirecat = ussirecat,
                                   nmerge = nmerge, mergeV = mergeV, mergeUS = mergeUS,
                                   mergeN = mergeN, ratio = ratio, ll = ll))

dr_test_lln_p <- function(noff, nind, offid, ntdam, ntsire, dam, sire, nusd, usdamcat, nuss,
                           ussirecat, us, nus, ratio, ll)
  .Call(C_call_dr_test_lln_p, list(noff = noff, nind = nind, offid = offid, ntdam = ntdam,
                                   ntsire = ntsire, dam = dam, sire = sire, nusd = nusd,
                                   usdamcat = usdamcat, nuss = nuss, ussirecat = ussirecat,
                                   us = us, nus = nus, ratio = ratio, ll = ll))

dr_test_lmvnorm <- function(beta, nbeta, mu, log_sum_ev, inv_sigma, out)
  .Call(C_call_dr_test_lmvnorm, list(beta = beta, nbeta = nbeta, mu = mu, log_sum_ev = log_sum_ev,
                                     inv_sigma = inv_sigma, out = out))

dr_test_llg_p <- function(noff, offid, ndam, damid, nsire, sireid, XG, dam, sire, out)
  .Call(C_call_dr_test_llg_p, list(noff = noff, offid = offid, ndam = ndam, damid = damid,
                                   nsire = nsire, sireid = sireid, XG = XG, dam = dam, sire = sire,
                                   out = out))

dr_test_sampp <- function(noff, offid, st_dam, st_sire, ndam, damid, nsire, sireid, ntdam, ntsire,
                           npar, DSuu, Dus, Sus, DSus, Ds, Ss, DSs, beta, nbeta, us, nus, nusd,
                           usdamcat, nuss, ussirecat, nmerge, mergeV, mergeUS, mergeN, XG, ncalls,
                           dam, sire, seconds)
  .Call(C_call_dr_test_sampp, list(noff = noff, offid = offid, st_dam = st_dam, st_sire = st_sire,
                                   ndam = ndam, damid = damid, nsire = nsire, sireid = sireid,
                                   ntdam = ntdam, ntsire = ntsire, npar = npar, DSuu = DSuu,
                                   Dus = Dus, Sus = Sus, DSus = DSus, Ds = Ds, Ss = Ss, DSs = DSs,
                                   beta = beta, nbeta = nbeta, us = us, nus = nus, nusd = nusd,
                                   usdamcat = usdamcat, nuss = nuss, ussirecat = ussirecat,
                                   nmerge = nmerge, mergeV = mergeV, mergeUS = mergeUS,
                                   mergeN = mergeN, XG = XG, ncalls = ncalls, dam = dam,
                                   sire = sire, seconds = seconds))

dr_test_rmultinomM <- function(prob, n, ndraws, out)
  .Call(C_call_dr_test_rmultinomM, list(prob = prob, n = n, ndraws = ndraws, out = out))

dr_test_pair_scale <- function(nindP, noffP, ndamP, nsireP, nlociP, nallP, maxallP, offidP, damidP,
                                sireidP, AP, E1P, E2P, GP, mtypeP, cervusP, floorP, X, e)
  .Call(C_call_dr_test_pair_scale, list(nindP = nindP, noffP = noffP, ndamP = ndamP,
                                        nsireP = nsireP, nlociP = nlociP, nallP = nallP,
                                        maxallP = maxallP, offidP = offidP, damidP = damidP,
                                        sireidP = sireidP, AP = AP, E1P = E1P, E2P = E2P, GP = GP,
                                        mtypeP = mtypeP, cervusP = cervusP, floorP = floorP, X = X,
                                        e = e))
