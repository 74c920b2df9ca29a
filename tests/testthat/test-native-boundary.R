# The registered routines: the same results as the documented .C entry
# points, and arguments checked by name, type and length before any native
# code runs.

test_that(".Call routines and the .C entry points give the same results", {
  f <- mcmc_family()
  G <- f$G
  args <- list(6L, 2L, c(3L, 3L), c(3L, 3L), 2L, f$offid, unlist(f$dams), unlist(f$sires),
               mmD = integer(6), mmS = integer(6), as.integer(t(G)))
  expect_identical(do.call(dr_mismatches, args)[c("mmD", "mmS")],
                   do.call(dr_dotC, c("mismatches", args))[c("mmD", "mmS")])
  fx <- list(6L, 2L, c(3L, 3L), c(3L, 3L), 2L, f$nall, 3L, 0L, f$offid, unlist(f$dams),
             unlist(f$sires), X = double(18), rep(1 / 3, 6), 0.01, 0.02, as.integer(t(G)), 1L)
  expect_identical(do.call(dr_fillXG, fx)$X, do.call(dr_dotC, c("fillXG", fx))$X)
  lg <- list(6L, f$st_dam, f$st_sire, 2L, f$nall, 3L, rep(1 / 3, 6),
             as.integer(t(replace(G, c(1, 8), -999L))), legal = TRUE, 1L)
  set.seed(4)
  by_call <- do.call(dr_legalG, lg)
  set.seed(4)
  by_c <- do.call(dr_dotC, c("legalG", lg))
  expect_identical(unname(by_call), unname(by_c))
  run <- mcmc_family_setup(est = c("P", "G", "E1"), nitt = 30L)
  set.seed(5)
  by_call <- dr_MCMCped(run)
  set.seed(5)
  by_c <- do.call(dr_dotC, c("MCMCped", run))
  expect_identical(by_call, by_c)
})

test_that("arguments are checked by name, type and length, and never written", {
  f <- mcmc_family()
  G <- as.integer(t(f$G))
  good <- list(nind = 6L, noff = 2L, ndam = c(3L, 3L), nsire = c(3L, 3L), nloci = 2L,
               offid = f$offid, damid = unlist(f$dams), sireid = unlist(f$sires),
               mmD = integer(6), mmS = integer(6), G = G)
  call <- function(a) do.call(dr_mismatches, a)
  expect_identical(call(good)$mmD, unlist(mismatch_oracle(f$G, f$offid, f$dams, 6L)))
  expect_identical(good$mmD, integer(6))  # the caller's vector is untouched
  cases <- list(
    list(function(a) { a$G <- G[-1]; a },
         "argument 'G' has length 23; it must have at least nind \\* 2 \\* nloci = 24"),
    list(function(a) { a$damid <- a$damid[-1]; a },
         "'damid' has length 5; it must have at least sum\\(ndam\\) = 6"),
    list(function(a) { a$nind <- integer(0); a }, "'nind' has length 0"),
    list(function(a) { a$offid <- c(4.5, 5); a },
         "'offid' must hold whole numbers; element 1 is 4.5"),
    list(function(a) { a$G <- as.character(G); a }, "'G' must be an integer vector, not character"))
  for (cs in cases) expect_error(call(cs[[1]](good)), cs[[2]])
  # a routine that takes the list itself checks its names
  run <- mcmc_family_setup(nitt = 2L)
  expect_error(dr_MCMCped(c(run, extra = 1L)), "unknown argument 'extra'")
  expect_error(dr_MCMCped(run[-65]), "argument 'store_postP' is missing")
  expect_error(dr_MCMCped(unname(run)), "has no names")
  expect_error(dr_MCMCped(modifyList(run, list(st_GP = run$st_GP[-1]))), "'st_GP' has length 23")
  # two merge variables read two blocks of 2 * noff sizes each
  expect_error(dr_MCMCped(modifyList(run, list(nmergeP = 2L, mergeVP = c(0L, 0L),
                                               mergeUSP = c(2L, 2L), mergeNP = rep(1, 4)))),
               "'mergeNP' has length 4; it must have at least 2 \\* nindoffP\\[1\\] \\* nmergeP = 8")
  # whole doubles are accepted as integers
  expect_identical(call(modifyList(good, list(nind = 6, offid = c(4, 5))))$mmD, call(good)$mmD)
})
