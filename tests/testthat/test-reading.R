# Tables written the way labs keep them: each case ends in the right reading
# or a clear message, never a silent wrong result.

# Genotypes of every sample as "a/b" strings (smaller label first, NA when
# missing), one vector per locus.
genotype_strings <- function(g) {
  out <- lapply(seq_along(g$loci), function(l) {
    a <- g$codes[, 2 * l - 1]; b <- g$codes[, 2 * l]
    lab <- g$alleles[[l]]
    lo <- pmin(a, b); hi <- pmax(a, b)
    ifelse(a == -999L, NA, paste(lab[pmax(lo, 0) + 1], lab[pmax(hi, 0) + 1], sep = "/"))
  })
  names(out) <- g$loci
  out
}

# Runs f; returns its value, its warnings and its error message.
outcome <- function(f) {
  warns <- character(0)
  val <- withCallingHandlers(
    tryCatch(f(), error = function(e) structure(conditionMessage(e), class = "failed")),
    warning = function(w) { warns <<- c(warns, conditionMessage(w)); invokeRestart("muffleWarning") })
  list(value = val, error = if (inherits(val, "failed")) unclass(val), warnings = warns)
}

test_that("genotype tables and population tables are read as written (cases 2, 6-9)", {
  base <- data.frame(id = c("f1", "m1", "o1"), A.1 = c(150, 152, 150), A.2 = c(152, 154, 154),
                     stringsAsFactors = FALSE)
  A <- list(A = c("150/152", "152/154", "150/154"))
  pop <- data.frame(id = c("f1", "f2", "m1", "m2", "o1"), sex = c("F", "F", "M", "M", "F"),
                    birth = c(1, 1, 1, 1, 3), stringsAsFactors = FALSE)
  cands <- function(...) function() {
    cd <- build_candidates(...)
    split(cd$candidate, paste(cd$offspring, cd$role))
  }
  rg <- function(data, ...) function() read_genotypes(data, ...)
  cases <- list(
    ## 6: column layouts
    list("pairs A.1/A.2", rg(base), geno = A),
    list("pairs A_a/A_b", rg(setNames(base, c("id", "A_a", "A_b"))), geno = A),
    list("pairs A/A.1 as read.csv names a repeated header", rg(setNames(base, c("id", "A", "A.1"))),
         geno = A),
    list("one column of 152/154 cells", rg(data.frame(id = base$id, A = c("150/152", "154/152", "150 / 154"))),
         geno = A),
    list("one column of '152 154' cells", rg(data.frame(id = base$id, A = c("150 152", "152 154", "154 150"))),
         geno = A),
    list("pairs and a/b cells mixed, labels sorted as numbers",
         rg(data.frame(base, B = c("8/10", "10/10", NA))),
         geno = c(A, list(B = c("8/10", "10/10", NA)))),
    list("plate and well columns", rg(data.frame(base, plate = 1, well = c("A1", "B1", "C1"))),
         error = "\"plate\", \"well\" pair with no neighbour"),
    list("0/1/2 SNP dosages", rg(data.frame(id = base$id, rs1 = c(0, 1, 2), rs2 = c(2, 2, 1),
                                            rs3 = c(1, 0, 0))), error = "SNP dosages"),
    list("unnamed pairs read in order on request", rg(setNames(base, c("id", "x", "y")), pairing = "position"),
         geno = list(x = A$A)),
    list("a/b cells with a stray code", rg(data.frame(id = base$id, A = c("150/152", "bad", "150/154"))),
         error = "\"bad\": give missing-value codes in 'na_codes'"),
    ## 7: 0 as the missing code
    list("0 among allele sizes", rg(transform(base, A.1 = c(150, 0, 150), A.2 = c(152, 0, 154))),
         geno = list(A = c("150/152", "0/0", "150/154")), warning = "locus A \\(0\\).*na_codes"),
    list("0 given as missing", rg(transform(base, A.1 = c(150, 0, 150), A.2 = c(152, 0, 154)), na_codes = 0),
         geno = list(A = c("150/152", NA, "150/154"))),
    ## 2: empty strings
    list("empty allele cells", rg(data.frame(id = base$id, A.1 = c("150", "", "150"), A.2 = c("152", " ", "154"))),
         geno = list(A = c("150/152", NA, "150/154"))),
    list("empty id", rg(transform(base, id = c("f1", " ", "o1"))), error = "missing ids \\(rows 2\\)"),
    list("empty mother: no known mother",
         cands(transform(pop, mother = c("", "", "", "", "")), "o1"),
         cands = list("o1 dam" = c("f1", "f2"), "o1 sire" = c("m1", "m2"))),
    list("empty candidate id", function() prepare_data(base, data.frame(offspring = "o1", candidate = "", role = "dam")),
         error = "'candidates\\$candidate' has missing values \\(rows 1\\)"),
    ## 8: ids with surrounding spaces
    list("ids with spaces", function() read_genotypes(transform(base, id = c("f1 ", " m1", "o1")))$ids,
         value = c("f1", "m1", "o1")),
    list("spaced ids meet across tables",
         function() prepare_data(base, build_candidates(transform(pop, id = c(" f1", "f2", "m1 ", "m2", "o1")), "o1 "),
                                 population = pop)$ind_ids,
         value = c("f1", "m1", "f2", "m2", "o1")),
    list("genotyped ids missing from the population table",
         function() prepare_data(transform(base, id = c("f1", "m9", "o1")), build_candidates(pop, "o1"),
                                 population = pop),
         warning = "genotyped ids not in the population table: \"m9\""),
    list("offspring without genotype",
         function() prepare_data(base[1:2, ], build_candidates(pop, "o1"), population = pop),
         warning = "offspring without any genotype: \"o1\""),
    ## 9: sex codes
    list("sex codes in other case", cands(transform(pop, sex = c("f", "F", "m", "M", "f")), "o1"),
         cands = list("o1 dam" = c("f1", "f2"), "o1 sire" = c("m1", "m2"))),
    list("sex as words", cands(transform(pop, sex = c("female", "Female", "male", "MALE", "female")), "o1"),
         cands = list("o1 dam" = c("f1", "f2"), "o1 sire" = c("m1", "m2"))),
    list("unknown sex code", cands(transform(pop, sex = c("F", "F", "M", "x", "F")), "o1"),
         cands = list("o1 dam" = c("f1", "f2"), "o1 sire" = "m1"),
         warning = "sex codes not recognised: \"x\" \\(1 individual\\).*female = c\\(\"F\", \"female\"\\)"),
    list("sex coded 1/2", cands(transform(pop, sex = c(2, 2, 1, 1, 2)), "o1"),
         error = "holds \"1\" \\(2\\), \"2\" \\(3\\).*'female' and 'male'"),
    list("sex coded 1/2, codes given", cands(transform(pop, sex = c(2, 2, 1, 1, 2)), "o1", female = 2, male = 1),
         cands = list("o1 dam" = c("f1", "f2"), "o1 sire" = c("m1", "m2"))),
    list("missing sex: either role", cands(transform(pop, sex = c("F", NA, "M", " ", "F")), "o1"),
         cands = list("o1 dam" = c("f1", "f2", "m2"), "o1 sire" = c("f2", "m1", "m2"))),
    list("missing sex excluded", cands(transform(pop, sex = c("F", NA, "M", "", "F")), "o1",
                                       unknown_sex = "exclude"),
         cands = list("o1 dam" = "f1", "o1 sire" = "m1")),
    list("no sex known at all", cands(transform(pop, sex = NA), "o1"),
         cands = list("o1 dam" = c("f1", "f2", "m1", "m2"), "o1 sire" = c("f1", "f2", "m1", "m2"))))
  for (cs in cases) {
    what <- cs[[1]]
    r <- outcome(cs[[2]])
    if (!is.null(cs$error)) {
      expect(!is.null(r$error) && grepl(cs$error, r$error),
             sprintf("%s: expected an error matching %s, got %s", what, cs$error,
                     if (is.null(r$error)) "none" else r$error))
      next
    }
    expect(is.null(r$error), sprintf("%s: unexpected error %s", what, r$error))
    if (!is.null(r$error)) next
    if (!is.null(cs$warning))
      expect(any(grepl(cs$warning, r$warnings)),
             sprintf("%s: expected a warning matching %s, got %s", what, cs$warning,
                     paste(r$warnings, collapse = " | ")))
    else
      expect(!length(r$warnings), sprintf("%s: unexpected warning %s", what, paste(r$warnings, collapse = " | ")))
    if (!is.null(cs$geno)) expect_identical(genotype_strings(r$value), cs$geno, info = what)
    if (!is.null(cs$cands)) expect_identical(lapply(r$value, sort), cs$cands, info = what)
    if (!is.null(cs$value)) expect_identical(r$value, cs$value, info = what)
  }
})
