# Tables as field studies hand them over that used to be read into a wrong
# analysis without a word: each ends in a correct reading or a message that
# names the rows and the fix.

outcome_of <- function(expr) {
  warns <- character(0); msgs <- character(0)
  value <- tryCatch(withCallingHandlers(expr,
    warning = function(w) { warns <<- c(warns, conditionMessage(w)); invokeRestart("muffleWarning") },
    message = function(m) { msgs <<- c(msgs, conditionMessage(m)); invokeRestart("muffleMessage") }),
    error = function(e) structure(conditionMessage(e), class = "failed"))
  list(value = value, error = if (inherits(value, "failed")) unclass(value),
       warnings = warns, messages = msgs)
}

test_that("genotype tables that would build wrong loci are refused or corrected", {
  aflp <- data.frame(id = paste0("i", 1:6), M1 = c(0, 1, 1, 0, 1, 1), M2 = c(1, 1, 0, 0, 1, 0),
                     M3 = c(0, 0, 1, 1, 1, 0), M4 = c(1, 0, 1, 0, 0, 1))
  snp <- matrix(c(0, 1, 2, 1, 0, 2,  1, 1, 0, 2, 0, 1,  2, 0, 1, 1, 1, 0), 6,
                dimnames = list(paste0("i", 1:6), c("s1", "s2", "s3")))
  cases <- list(
    list("0/1 columns paired by position", quote(read_genotypes(aflp, pairing = "position")),
         error = "presence/absence.*marker = \"dominant\""),
    list("0/1 columns paired by name",
         quote(read_genotypes(setNames(aflp, c("id", "A.1", "A.2", "B.1", "B.2")))),
         error = "only 0 and 1.*marker = \"dominant\""),
    list("0/1 columns as dominant loci", quote(read_genotypes(aflp, marker = "dominant")),
         loci = 4),
    list("dosages with ids as row names", quote(read_genotypes(as.data.frame(snp))),
         error = "ids as row names: read it with read_dosage\\(\\)"),
    list("dosages with an id column", quote(read_genotypes(data.frame(id = 1:6, snp))),
         error = "dosages.*read_dosage\\(\\)"))
  for (cs in cases) {
    r <- outcome_of(eval(cs[[2]]))
    if (!is.null(cs$error)) {
      expect(!is.null(r$error) && grepl(cs$error, r$error),
             sprintf("%s: expected error %s, got %s", cs[[1]], cs$error, format(r$error)))
    } else {
      expect(is.null(r$error), sprintf("%s: unexpected error %s", cs[[1]], r$error))
      expect_equal(length(r$value$loci), cs$loci, info = cs[[1]])
    }
  }
})

test_that("monomorphic loci are dropped with one warning naming them all", {
  g <- data.frame(id = c("a", "b", "c"), A.1 = c(1, 1, 1), A.2 = c(1, 1, 1),
                  B.1 = c(150, 152, 150), B.2 = c(152, 152, 154),
                  C = c("7/7", "7/7", NA))
  r <- outcome_of(read_genotypes(g))
  expect_null(r$error)
  expect_length(r$warnings, 1)
  expect_match(r$warnings, "2 loci with fewer than two alleles observed dropped.*\"A\", \"C\"")
  expect_equal(r$value$loci, "B")
  expect_equal(r$value$dropped_loci, c("A", "C"))
  expect_equal(ncol(r$value$codes), 2)
  expect_equal(r$value$layout$locus, "B")
})

test_that("common missing codes are read as missing, 0 stays an allele with a warning", {
  codes <- c("-/-", "?", "NA", "-9", "N", "./.")
  g <- data.frame(id = paste0("i", 1:8),
                  L = c("150/152", "152/152", codes),
                  S = c("A/G", "G/G", "A/A", "N/N", "?/?", "A/G", "-/-", "G/G"))
  r <- outcome_of(read_genotypes(g))
  expect_null(r$error)
  expect_equal(r$value$alleles$L, c(150, 152))
  expect_equal(r$value$alleles$S, c("A", "G"))
  miss <- r$value$codes[, c(1, 3)] == -999L
  expect_equal(which(miss[, 1]), 3:8)
  expect_equal(which(miss[, 2]), c(4, 5, 7))
  two <- data.frame(id = c("a", "b", "c"), L.1 = c(150, -9, 0), L.2 = c(152, -9, 0))
  r0 <- outcome_of(read_genotypes(two))
  expect_match(r0$warnings, "allele 0.*na_codes")
  expect_equal(r0$value$alleles$L, c(0, 150, 152))
})

test_that("a dosage table coded otherwise than as allele counts stops with the diagnosis", {
  set.seed(11)
  n <- 80; m <- 30
  q <- runif(m, 0.1, 0.5)   # frequency of the rare allele
  d <- sapply(q, function(f) rbinom(n, 2, f))
  dimnames(d) <- list(sprintf("i%02d", 1:n), sprintf("snp%02d", 1:m))
  expect_silent(read_dosage(d))
  # as some labs write it: 0 = common homozygote, 1 = rare homozygote,
  # 2 = heterozygote
  swapped <- d
  swapped[d == 1] <- 2
  swapped[d == 2] <- 1
  expect_error(read_dosage(swapped),
               "of 30 SNPs depart from Hardy-Weinberg.*too few heterozygotes.*check_coding = FALSE")
  expect_s3_class(read_dosage(swapped, check_coding = FALSE), "deredov_genotypes")
})

pop_fixture <- function() {
  data.frame(id = c("T1", "T2", "T3", "T4", "S1", "S2", "S3"),
             x = c(0, 100, 0, 100, NA, NA, 3),
             y = c(0, 0, 100, 100, NA, NA, 4),
             mother = c(NA, NA, NA, NA, "T1", "T2", "T1"),
             stringsAsFactors = FALSE)
}

test_that("hermaphrodites need no sex column; a missing one says how to declare them", {
  pop <- pop_fixture()
  seeds <- c("S1", "S2", "S3")
  expect_error(build_candidates(pop, seeds), "lacks the column \"sex\".*give sex = NULL")
  cand <- suppressWarnings(build_candidates(pop, seeds, sex = NULL))
  sires <- cand$candidate[cand$offspring == "S1" & cand$role == "sire"]
  # the other seeds are no candidates: without birth years their order is unknown
  expect_setequal(sires, c("T1", "T2", "T3", "T4"))
  expect_equal(cand$candidate[cand$offspring == "S1" & cand$role == "dam"], "T1")
})

test_that("seeds without coordinates are named, or take their mother's on request", {
  pop <- pop_fixture()
  seeds <- c("S1", "S2", "S3")
  r <- outcome_of(build_candidates(pop, seeds, sex = NULL, coords = c("x", "y")))
  expect_match(r$warnings, "offspring without coordinates.*\"S1\", \"S2\".*offspring_coords = \"mother\"",
               all = FALSE)
  cand <- suppressWarnings(build_candidates(pop, seeds, sex = NULL, coords = c("x", "y"),
                                            offspring_coords = "mother"))
  s1 <- cand[cand$offspring == "S1", ]
  expect_equal(s1$distance[s1$candidate == "T2"], 100)
  expect_equal(s1$distance[s1$candidate == "T4"], sqrt(2) * 100)
  # a seed with its own coordinates keeps them
  s3 <- cand[cand$offspring == "S3" & cand$candidate == "T2", ]
  expect_equal(s3$distance, sqrt(97^2 + 16))
  # every distance NA: prepare_data() refuses to fit nothing in silence
  nocoord <- pop
  nocoord$x[5:7] <- NA
  bad <- suppressWarnings(build_candidates(nocoord, seeds, sex = NULL, coords = c("x", "y")))
  bad$distance[] <- NA
  g <- data.frame(id = pop$id, L.1 = c(1, 2, 1, 2, 1, 2, 1), L.2 = c(2, 2, 1, 1, 1, 2, 2))
  expect_error(prepare_data(g, bad, covariates = "distance"),
               "covariate 'distance' is missing \\(NA\\) in every row.*offspring_coords = \"mother\"")
})

test_that("coefficients the data cannot inform are left out with the reason", {
  pop <- pop_fixture()
  seeds <- c("S1", "S2", "S3")
  cand <- suppressWarnings(build_candidates(pop, seeds, sex = NULL, coords = c("x", "y"),
                                            offspring_coords = "mother"))
  cand$constant <- 5
  g <- data.frame(id = pop$id, L.1 = c(1, 2, 1, 2, 1, 2, 1), L.2 = c(2, 2, 1, 1, 1, 2, 2))
  r <- outcome_of(prepare_data(g, cand, covariates = c("distance", "constant")))
  expect_null(r$error)
  expect_match(r$messages, "dam:distance \\(every offspring has a single candidate")
  expect_match(r$messages, "dam:constant \\(the same value for every candidate\\)")
  expect_equal(r$value$beta_names, "sire:distance")
})

test_that("birth dates as Date or ISO text, counted in years or days", {
  pop <- data.frame(id = c("a", "b", "c", "o"), sex = c("F", "M", "M", "F"),
                    stringsAsFactors = FALSE)
  births <- c("2018-03-01", "2019-06-01", "2021-01-15", "2021-02-12")
  years <- build_candidates(transform(pop, birth = c(2018.16, 2019.41, 2021.04, 2021.12)), "o")
  iso <- build_candidates(transform(pop, birth = births), "o")
  dates <- build_candidates(transform(pop, birth = as.Date(births)), "o")
  expect_equal(iso$candidate, c("a", "b"))
  expect_equal(dates, iso)
  expect_equal(years$candidate, iso$candidate)
  days <- build_candidates(transform(pop, birth = births), "o", min_age = 20, time_unit = "days")
  expect_equal(days$candidate, c("a", "b", "c"))
  expect_error(build_candidates(transform(pop, birth = c("2018", "spring", NA, "2021")), "o"),
               "numbers \\(years\\) or dates.*\"spring\"")
  expect_error(build_candidates(transform(pop, birth = births), "o", min_age = 10),
               "min_age = 10 years")
})

test_that("a presence table limits candidates to adults present in the birth season", {
  pop <- data.frame(id = c("f1", "f2", "m1", "m2", "o1", "o2"),
                    sex = c("F", "F", "M", "M", "F", "M"),
                    birth = c(NA, NA, NA, NA, 2020, 2021))
  presence <- data.frame(id = c("f1", "f1", "f2", "m1", "m2", "m2"),
                         season = c(2020, 2021, 2021, 2020, 2020, "2021"))
  cand <- build_candidates(pop, c("o1", "o2"), presence = presence)
  got <- split(cand$candidate, paste(cand$offspring, cand$role))
  expect_equal(got, list("o1 dam" = "f1", "o1 sire" = c("m1", "m2"),
                         "o2 dam" = c("f1", "f2"), "o2 sire" = "m2"))
  expect_error(build_candidates(pop, "o1", presence = data.frame(id = "f1")),
               "'presence' must be a data frame with columns id and season")
})

test_that("long id lists in messages are cut to a few with a count", {
  pop <- data.frame(id = c("T1", "T2", sprintf("S%03d", 1:300)), x = c(0, 1, rep(NA, 300)),
                    y = 0, mother = c(NA, NA, rep("T1", 300)))
  r <- outcome_of(build_candidates(pop, sprintf("S%03d", 1:300), sex = NULL, coords = c("x", "y")))
  hit <- grep("offspring without coordinates", r$warnings, value = TRUE)
  expect_length(hit, 1)
  expect_match(hit, "\"S006\", \\.\\.\\. \\(300 values\\)")
  expect_false(grepl("S007", hit))
})
