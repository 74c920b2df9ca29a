# The native screening of candidates against the rules applied pair by
# pair: SNPs packed two bits per call (more than one 64-locus word) and
# microsatellites, missing genotypes, repeat samples, ungenotyped
# individuals, sex codes, birth and death years, offspring as parents.

screen_key <- function(x) paste(x$offspring, x$candidate, x$role)

test_that("the native screening keeps exactly the pairs the rules allow, with their mismatches", {
  cases <- list(snp = list(n_alleles = 2, min_age = 1, threads = 2),
                microsatellite = list(n_alleles = 5, min_age = 0, threads = 1))
  for (nm in names(cases)) {
    cs <- cases[[nm]]
    fx <- screen_fixture(n_loci = if (cs$n_alleles == 2) 130 else 12, n_alleles = cs$n_alleles)
    ref <- brute_force_candidates(fx, cs$min_age)
    thr <- 3L
    withr_threads <- options(Deredov.threads = cs$threads)
    build <- function(keep) suppressWarnings(build_candidates(
      fx$pop, fx$offspring, female = "F", male = "M", hermaphrodite = "H",
      min_age = cs$min_age, genotypes = fx$geno, max_mismatch = thr, keep_dropped = keep))
    all_rows <- build(TRUE)
    kept <- build(FALSE)
    options(withr_threads)
    m <- match(screen_key(ref), screen_key(all_rows))
    expect_false(anyNA(m), label = nm)
    expect_equal(nrow(all_rows), nrow(ref), label = nm)
    expect_equal(all_rows$mismatches[m], ref$mismatches, label = nm)
    expect_equal(all_rows$excluded[m], ref$mismatches > thr, label = nm)
    # without keep_dropped: the same kept rows, and the dropped ones counted
    expect_setequal(screen_key(kept), screen_key(ref[ref$mismatches <= thr, ]))
    scr <- attr(kept, "screened")
    gone <- table(factor(ref$offspring[ref$mismatches > thr], levels = fx$offspring),
                  ref$role[ref$mismatches > thr])
    for (r in c("dam", "sire"))
      expect_equal(scr[[r]], as.vector(gone[scr$offspring, r]), label = paste(nm, r))
    expect_equal(sum(scr$dam) + sum(scr$sire), sum(ref$mismatches > thr), label = nm)
    expect_true(any(ref$mismatches > thr) && any(ref$mismatches <= thr), label = nm)
    # prepare_data() counts the same mismatches
    dat <- suppressWarnings(prepare_data(fx$geno, all_rows, population = fx$pop,
                                         max_mismatch = Inf))
    cm <- count_mismatches(dat)
    expect_equal(cm$mismatches[match(screen_key(ref), screen_key(cm))], ref$mismatches,
                 label = nm)
  }
})

test_that("the screening is the same on one thread and on several", {
  fx <- screen_fixture(n = 60, n_loci = 70, seed = 3)
  run <- function(threads) {
    old <- options(Deredov.threads = threads)
    on.exit(options(old))
    suppressWarnings(build_candidates(fx$pop, fx$offspring, hermaphrodite = "H",
                                      genotypes = fx$geno, max_mismatch = 5))
  }
  expect_identical(run(1), run(3))
  expect_error(run(0), "option 'Deredov.threads' must be a positive number")
})

test_that("the screening on the workers of a future plan gives the same table", {
  skip_if_not_installed("future.apply")
  fx <- screen_fixture(n = 50, n_loci = 20, seed = 8)
  old <- future::plan(future::sequential)
  on.exit(future::plan(old))
  run <- function(engine) suppressWarnings(build_candidates(
    fx$pop, fx$offspring, hermaphrodite = "H", genotypes = fx$geno, max_mismatch = 2,
    engine = engine))
  expect_identical(run("future"), run("local"))
})
