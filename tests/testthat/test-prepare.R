test_that("allele labels of any type map to codes and back", {
  geno <- rapi_genotypes()
  geno$A.1 <- factor(geno$A.1)
  g <- read_genotypes(geno)
  expect_equal(g$loci, c("A", "B"))
  expect_equal(g$alleles$A, c("x", "y", "z"))
  expect_equal(g$alleles$B, c(101, 103, 105))
  expect_equal(g$nall, c(3L, 3L))
  back <- codes_to_labels(g)
  orig <- geno[-1]
  orig[] <- lapply(orig, as.character)
  # a genotype with one missing allele is missing as a whole
  orig[is.na(orig$B.2), c("B.1", "B.2")] <- NA
  expect_equal(unname(as.matrix(back)), unname(as.matrix(orig)))
  # a matrix, other missing codes and a category column
  m <- as.matrix(data.frame(id = c("a", "b", "c"), cat = c("run1", "run2", "run1"),
                            L1a = c("1", "0", "2"), L1b = c("2", "2", "0")))
  g2 <- read_genotypes(m, category = "cat", na_codes = "0")
  expect_equal(g2$loci, "L1")
  expect_equal(g2$category, c(1L, 2L, 1L))
  expect_equal(g2$codes[, 1], c(0L, -999L, -999L))
  # starting frequencies weight every individual once, plus 0.5 per allele
  g3 <- read_genotypes(data.frame(id = c("a", "a", "b"), L.1 = c(1, 1, 2), L.2 = c(1, 1, 2)))
  expect_equal(unname(g3$freqs$L), c(2.5, 2.5) / 5)
})

test_that("prepared data meet the library's preconditions", {
  geno <- rapi_genotypes()
  dat <- prepare_data(geno, rapi_candidates(), population = rapi_population())
  # offspring come last, every individual has a sample, samples sorted
  expect_equal(dat$ind_ids[dat$offid + 1], c("o1", "o2", "o3"))
  expect_equal(tail(dat$ind_ids, 3), c("o1", "o2", "o3"))
  expect_false(is.unsorted(dat$id))
  expect_setequal(unique(dat$id), seq_len(dat$nind) - 1)
  expect_equal(dat$nsamp, nrow(geno) + 1)   # s2 has no genotype: one empty row
  Gobs <- matrix(dat$Gobs, ncol = 4, byrow = TRUE)
  s2 <- match("s2", dat$ind_ids) - 1
  expect_true(all(Gobs[dat$id == s2, ] == -999L))
  expect_equal(dat$maxrep, 2L)              # d1 was sampled twice
  # the rows of d1, in their original order
  d1 <- Gobs[dat$id == match("d1", dat$ind_ids) - 1, ]
  expect_equal(d1[, 1:2], rbind(c(0L, 2L), c(0L, 2L)))
  expect_equal(d1[, 3], c(1L, -999L))
  # allele codes in range, unsampled parents coded nind at the end of each list
  ok <- Gobs[, c(1, 3)] == -999L | (Gobs[, c(1, 3)] >= 0 & Gobs[, c(1, 3)] < 3)
  expect_true(all(ok))
  expect_equal(dat$ndam, c(3L, 3L, 3L))
  expect_equal(dat$damid[c(3, 6, 9)], rep(dat$nind, 3))
  expect_equal(dat$nusd, 1L)
  expect_equal(dat$usdamcat, c(0L, 0L, 0L))
  expect_equal(dat$A[1:3], unname(dat$genotypes$freqs$A))
})

test_that("screened candidates leave the lists but stay in the row counts", {
  cand <- rapi_candidates()
  cand$excluded <- c(TRUE, FALSE, FALSE, FALSE, FALSE, FALSE,
                     FALSE, FALSE, FALSE, TRUE, FALSE, FALSE)
  dat <- prepare_data(rapi_genotypes(), cand, population = rapi_population(),
                      covariates = "dist")
  ids <- function(x) ifelse(x >= dat$nind, NA, dat$ind_ids[pmin(x, dat$nind - 1) + 1])
  expect_equal(dat$ndam, c(2L, 3L, 3L))
  expect_equal(dat$ntdam, c(3L, 3L, 3L))
  expect_equal(dat$nsire, c(3L, 2L, 3L))
  expect_equal(dat$ntsire, c(3L, 3L, 3L))
  expect_equal(ids(dat$damid[1:2]), c("d2", NA))
  # covariate rows: kept candidates, the unsampled slot (imputed: 0), dropped;
  # values centred and in standard deviations over all rows
  z <- function(x) (x - 6.5) / sd(1:12)
  expect_equal(dat$npar, c(1L, 0L, 1L, 0L, 0L, 0L))
  expect_equal(dat$X$Dus, c(z(2), 0, z(1), z(3), z(4), 0, z(5), z(6), 0))
  expect_equal(dat$X$Sus, c(z(7), z(8), 0, z(9), 0, z(10), z(11), z(12), 0))
  expect_equal(dat$beta_scale, rep(sd(1:12), 2))
  expect_equal(dat$beta_names, c("dam:dist", "sire:dist"))
  expect_equal(dat$beta_map, 0:1)
  # a known slot value puts the covariate in the s block; shared coefficient
  dat2 <- prepare_data(rapi_genotypes(), rapi_candidates(), population = rapi_population(),
                       covariates = "dist", slot_values = list(dist = c(dam = -1, sire = -2)),
                       share_beta = TRUE)
  expect_equal(dat2$npar, c(0L, 1L, 0L, 1L, 0L, 0L))
  expect_equal(dat2$X$Ds[1:3], z(c(1, 2, -1)))
  expect_equal(dat2$X$Ss[1:3], z(c(7, 8, -2)))
  expect_equal(dat2$beta_map, c(0L, 0L))
  expect_equal(dat2$nbeta, 1L)
  # screening by mismatches marks, and keeps counting, the dropped
  dat3 <- prepare_data(rapi_genotypes(), rapi_candidates(), population = rapi_population(),
                       max_mismatch = 0)
  expect_equal(dat3$ntdam - dat3$ndam, tapply(dat3$candidates$excluded[dat3$candidates$role == "dam"],
                                              dat3$candidates$offspring[dat3$candidates$role == "dam"],
                                              sum), ignore_attr = TRUE)
})

test_that("mismatch counts agree with a direct count", {
  dat <- prepare_data(rapi_genotypes(), rapi_candidates(), population = rapi_population())
  mm <- count_mismatches(dat)
  first <- rapi_genotypes()[!duplicated(rapi_genotypes()$id), ]
  geno <- function(id, l) {
    r <- first[first$id == id, ]
    if (!nrow(r)) return(NULL)
    v <- unlist(r[c(2 * l, 2 * l + 1)])
    if (anyNA(v)) NULL else v
  }
  direct <- vapply(seq_len(nrow(mm)), function(k) {
    sum(vapply(1:2, function(l) {
      o <- geno(mm$offspring[k], l)
      p <- geno(mm$candidate[k], l)
      !is.null(o) && !is.null(p) && !any(o %in% p)
    }, TRUE))
  }, 0)
  expect_equal(mm$mismatches, direct)
  expect_equal(sum(direct), 3)
})

test_that("the candidate builder applies sex, birth, death and mother rules", {
  pop <- data.frame(id = c("f_old", "f_young", "f_dead", "f_nobirth", "m1", "m_nosex", "h1", "o1", "o2"),
                    sex = c("F", "F", "F", "F", "M", NA, "H", "F", "M"),
                    birth = c(1, 5, 1, NA, 2, 1, 1, 5, 5),
                    death = c(NA, NA, 4, NA, NA, NA, NA, NA, NA),
                    mother = c(NA, NA, NA, NA, NA, NA, NA, "f_nobirth", NA),
                    x = c(0, 0, 0, 0, 3, 0, 0, 0, 4), y = 0)
  cand <- build_candidates(pop, c("o1", "o2"), hermaphrodite = "H", coords = c("x", "y"))
  got <- function(o, role) sort(cand$candidate[cand$offspring == o & cand$role == role])
  # o1's known mother is its only dam; o2 takes every female born before it
  # and alive at its birth; an individual without sex can be either parent
  expect_equal(got("o1", "dam"), "f_nobirth")
  expect_equal(got("o2", "dam"), sort(c("f_old", "f_nobirth", "h1", "m_nosex")))
  expect_equal(got("o2", "sire"), sort(c("h1", "m1", "m_nosex")))
  expect_equal(cand$distance[cand$offspring == "o2" & cand$candidate == "m1"], 1)
  # min_age = 0 lets same-age individuals in, but never the offspring itself,
  # nor another offspring of the same year (each would be the other's parent)
  expect_warning(cand0 <- build_candidates(pop, c("o1", "o2"), min_age = 0, mother = NULL,
                                           hermaphrodite = "H"),
                 "not candidate parents of other offspring.*\"o1\"")
  expect_true("f_young" %in% cand0$candidate[cand0$offspring == "o2"])
  expect_false(any(cand0$candidate %in% c("o1", "o2")))
})

test_that("the candidate builder screens by mismatches", {
  sim <- simulate_parentage(n_offspring = 20, n_dams = 8, n_sires = 8, n_loci = 8,
                            E1 = 0, E2 = 0, missing = 0, seed = 5)
  build <- function(keep) suppressWarnings(
    build_candidates(sim$population, sim$offspring, genotypes = sim$genotypes,
                     max_mismatch = 0, keep_dropped = keep))
  all_rows <- build(TRUE)
  kept <- build(FALSE)
  ped <- sim$pedigree
  key <- paste(all_rows$offspring, all_rows$candidate)
  true_rows <- key %in% c(paste(ped$offspring, ped$dam), paste(ped$offspring, ped$sire))
  # without errors the true parents never mismatch
  expect_true(all(all_rows$mismatches[true_rows] == 0))
  expect_equal(all_rows$excluded, all_rows$mismatches > 0)
  # without keep_dropped the dropped rows are counted instead of listed
  expect_equal(kept, all_rows[!all_rows$excluded, ], ignore_attr = TRUE)
  scr <- attr(kept, "screened")
  expect_equal(sum(scr$dam) + sum(scr$sire), sum(all_rows$excluded))
  for (cand in list(all_rows, kept)) {
    dat <- suppressWarnings(prepare_data(sim$genotypes, cand, population = sim$population))
    expect_equal(sum(dat$ntdam - dat$ndam) + sum(dat$ntsire - dat$nsire), sum(all_rows$excluded))
    expect_equal(dat$ntdam, prepare_data(sim$genotypes, all_rows, population = sim$population)$ntdam)
  }
  expect_error(prepare_data(sim$genotypes, kept, covariates = "mismatches"),
               "keep_dropped = TRUE")
})

test_that("unsampled slots and their categories are set per offspring", {
  dat <- prepare_data(rapi_genotypes(), rapi_candidates(), population = rapi_population(),
                      unsampled = c(dam = FALSE, sire = TRUE),
                      us_category = list(sire = c(o3 = "b", o1 = "a", o2 = "b")))
  expect_equal(dat$ndam, c(2L, 2L, 2L))
  expect_equal(dat$nsire, c(3L, 3L, 3L))
  expect_equal(c(dat$nusd, dat$nuss), c(0L, 2L))
  expect_equal(dat$ussirecat, c(0L, 1L, 1L))
  expect_equal(dat$us_names, c("sire:a", "sire:b"))
  expect_output(print(dat), "3 offspring")
})
