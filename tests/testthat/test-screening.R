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

test_that("malformed screening lists are refused by routine and field", {
  # four individuals, one biallelic locus; the offspring (4) is homozygous
  # for allele 0, so only individual 3 (homozygous 1) mismatches it
  args <- list(nind = 4L, can_dam = c(1L, 0L, 1L, 0L), can_sire = c(0L, 1L, 0L, 1L),
               is_offspring = c(0L, 0L, 0L, 1L), birth = c(1, 1, 2, 5),
               death = rep(NA_real_, 4), off_ind = 3L, skip_dam = 0L, skip_sire = 0L,
               min_age = 1, max_mismatch = 0L, keep_dropped = TRUE, threads = 1L,
               genotyped = TRUE, codes = matrix(c(0L, 0L, 1L, 0L, 0L, 0L, 1L, 0L), 4),
               nloci = 1L, biallelic = TRUE, geno_row = 0:3)
  ok <- dr_screen_candidates(args)
  expect_equal(ok$candidate, c(1L, 3L, 2L))
  expect_equal(ok$dropped, c(FALSE, TRUE, FALSE))
  untyped <- modifyList(args, list(genotyped = FALSE, geno_row = NULL, codes = NULL))
  expect_equal(dr_screen_candidates(untyped)$dropped, c(FALSE, FALSE, FALSE))
  pairs <- c(args[c("nind", "codes", "nloci", "biallelic", "geno_row")],
             list(a = c(4L, 4L), b = c(3L, 1L)))
  expect_equal(dr_pair_mismatches(pairs), c(1L, 0L))
  scr <- function(...) dr_screen_candidates(modifyList(args, list(...)))
  bad <- list(
    list(quote(scr(geno_row = NULL)), "dr_screen_candidates: field 'args\\$geno_row' is missing"),
    list(quote(scr(birth = letters[1:4])),
         "'args\\$birth' must be a numeric vector, not character"),
    list(quote(scr(keep_dropped = NA)), "'args\\$keep_dropped' must be TRUE or FALSE"),
    list(quote(scr(can_sire = 1:3)),
         "'args\\$can_sire' has length 3; it must have length nind = 4"),
    list(quote(scr(skip_dam = c(0L, 0L))), "it must have length len\\(off_ind\\) = 1"),
    list(quote(scr(off_ind = 4L)),
         "invalid args\\$off_ind: value 4 at position 1 exceeds nind - 1 = 3"),
    list(quote(scr(off_ind = -1L)), "invalid args\\$off_ind: value -1 at position 1 is below 0"),
    list(quote(scr(geno_row = c(0L, 1L, 2L, 4L))), "value 4 at position 4 exceeds nrows - 1 = 3"),
    list(quote(scr(geno_row = c(0L, NA, 2L, 3L))), "invalid args\\$geno_row: NA at position 2"),
    list(quote(scr(nloci = 3L)), "'args\\$codes' has length 8; it must hold two columns per locus"),
    list(quote(scr(threads = 0L)), "invalid args\\$threads: value 0 at position 1 is below 1"),
    list(quote(dr_pair_mismatches(modifyList(pairs, list(b = c(1L, 5L))))),
         "dr_pair_mismatches: invalid args\\$b: value 5 at position 2 exceeds nind = 4"),
    list(quote(dr_pair_mismatches(modifyList(pairs, list(a = c(NA, 4L))))),
         "invalid args\\$a: NA at position 1"))
  for (b in bad) expect_error(eval(b[[1]]), b[[2]])
})
