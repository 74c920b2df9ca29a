# Candidate lists: known parents, excluded pairs, offspring without
# candidates, screening by mismatches, and lists that would make an
# individual its own ancestor.

cand_pop <- function() {
  data.frame(id = c("f1", "f2", "m1", "m2", "o1", "o2", "o3", "o4"),
             sex = c("F", "F", "M", "M", "F", "M", "F", "M"),
             birth = c(1, 1, 1, 1, 3, 3, 3, 3),
             mother = c(NA, NA, NA, NA, "f1", "fX", "m1", NA),
             father = c(NA, NA, NA, NA, "m2", NA, NA, ""),
             stringsAsFactors = FALSE)
}
cand_geno <- function() {
  # f1 shares no allele with o1: a known mother with a mismatch
  data.frame(id = c("f1", "f2", "m1", "m2", "o1", "o2", "o3", "o4"),
             A.1 = c(150, 150, 152, 154, 152, 150, 152, 150),
             A.2 = c(150, 152, 156, 156, 154, 152, 156, 154),
             stringsAsFactors = FALSE)
}
got <- function(cd, o, role) sort(cd$candidate[cd$offspring == o & cd$role == role])

test_that("known mothers and fathers are the only sampled candidates, with warnings where records disagree", {
  w <- character(0)
  cd <- withCallingHandlers(
    build_candidates(cand_pop(), c("o1", "o2", "o3", "o4"),
                     known_parents = data.frame(offspring = "o4", parent = "f2"),
                     exclude = data.frame(offspring = "o2", candidate = "m1"),
                     genotypes = cand_geno(), max_mismatch = 0),
    warning = function(x) { w <<- c(w, conditionMessage(x)); invokeRestart("muffleWarning") })
  expect_equal(got(cd, "o1", "dam"), "f1")
  expect_equal(got(cd, "o1", "sire"), "m2")
  # a known mother absent from the table: no sampled dam, and a warning
  expect_equal(got(cd, "o2", "dam"), character(0))
  expect_true(any(grepl("known mother not in the population table: \"fX\" of offspring \"o2\".*unsampled dam", w)))
  # a known mother recorded as male is kept as the dam, with a warning
  expect_equal(got(cd, "o3", "dam"), "m1")
  expect_true(any(grepl("known mother not recorded as female.*\"m1\" of offspring \"o3\"; kept", w)))
  # the known_parents table (role from the sex); an empty father is no father
  expect_equal(got(cd, "o4", "dam"), "f2")
  # m1 shares no allele with o4 (m2 none with o2): screened out, and
  # counted as sampled sires
  expect_equal(got(cd, "o4", "sire"), "m2")
  expect_equal(attr(cd, "screened"), data.frame(offspring = c("o2", "o4"), dam = 0L, sire = 1L))
  expect_equal(cd$known, paste(cd$offspring, cd$candidate, cd$role) %in%
                 c("o1 f1 dam", "o1 m2 sire", "o3 m1 dam", "o4 f2 dam"))
  # screening never drops a known parent; exclude marks its pairs
  k <- cd$offspring == "o1" & cd$candidate == "f1"
  expect_equal(cd$mismatches[k], 1L)
  expect_false(cd$excluded[k])
  expect_true(cd$excluded[cd$offspring == "o2" & cd$candidate == "m1"])
  # prepare_data keeps the counts and gives o2 the unsampled dam alone
  dat <- suppressWarnings(prepare_data(cand_geno(), cd, population = cand_pop(), max_mismatch = 0))
  expect_equal(dat$candidates$mismatches[match(paste(cd$offspring, cd$candidate, cd$role),
                                               paste(dat$candidates$offspring, dat$candidates$candidate,
                                                     dat$candidates$role))], cd$mismatches)
  expect_equal(dat$ndam[dat$offspring == "o2"], 1L)
  expect_equal(dat$ndam[dat$offspring == "o1"], 2L)
  expect_equal(dat$ntsire[dat$offspring == "o4"], 3L)  # m2, the slot and m1
  # conflicting and impossible records are errors
  expect_error(build_candidates(cand_pop(), "o1", known_parents = data.frame(offspring = "o1", parent = "f2")),
               "two known dams: \"f1\" and \"f2\"")
  expect_error(build_candidates(cand_pop(), "o4", exclude = data.frame(offspring = "o4", candidate = NA)),
               "'exclude' has missing ids")
})

test_that("an offspring without candidates stays in the analysis with the unsampled parents", {
  pop <- transform(cand_pop()[-7, ], birth = c(1, 1, 1, 1, 3, 3, 0), mother = NA, father = NA)
  expect_warning(cd <- build_candidates(pop, c("o1", "o2", "o4")),
                 "offspring with no candidate parent: \"o4\"; they keep the unsampled")
  expect_false("o4" %in% cd$offspring)
  expect_warning(dat <- prepare_data(cand_geno()[-7, ], cd, population = pop),
                 "no candidate parent in the candidate table: \"o4\"; kept")
  expect_equal(dat$offspring, c("o1", "o2", "o4"))
  expect_equal(c(dat$ndam[3], dat$nsire[3]), c(1L, 1L))
  fit <- run_parentage(dat, nitt = 60, burnin = 10, thin = 1, tune = FALSE, seed = 1)
  p <- parentage(fit)
  expect_equal(p$offspring, c("o1", "o2", "o4"))
  expect_equal(p[3, c("dam", "sire", "p_dam_unsampled", "p_sire_unsampled")],
               data.frame(dam = NA_character_, sire = NA_character_, p_dam_unsampled = 1,
                          p_sire_unsampled = 1, row.names = 3L))
  # with a covariate whose slot value is imputed from the sampled candidates
  cdx <- suppressWarnings(build_candidates(transform(pop, x = seq_along(id), y = 0), c("o1", "o2", "o4"),
                                           coords = c("x", "y")))
  datx <- suppressWarnings(prepare_data(cand_geno()[-7, ], cdx, population = pop, covariates = "distance"))
  fx <- run_parentage(datx, nitt = 60, burnin = 10, thin = 1, tune = FALSE, seed = 1)
  expect_equal(parentage(fx)$p_dam_unsampled[3], 1)
  # the status columns say what each reported parent is
  expect_equal(names(p)[1:5], c("offspring", "dam", "dam_status", "p_dam", "sire"))
  expect_equal(p$dam_status[3], "unsampled")
  expect_equal(p$sire_status[3], "unsampled")
  ok <- !is.na(p$dam)
  expect_true(all(p$dam_status[ok] == "genotyped candidate"))
  # an ungenotyped parent and a known parent are named as such
  cd2 <- build_candidates(transform(cand_pop(), mother = NA, father = NA), c("o1", "o2"),
                          known_parents = data.frame(offspring = "o1", parent = c("f2", "m1")))
  g2 <- cand_geno()[cand_geno()$id != "m2", ]
  dat2 <- suppressWarnings(prepare_data(g2, cd2, population = cand_pop(), unsampled = FALSE))
  p2 <- parentage(run_parentage(dat2, nitt = 40, burnin = 10, thin = 1, tune = FALSE, seed = 2))
  expect_equal(p2$dam_status[1], "known parent")
  expect_equal(p2$sire_status[p2$sire %in% "m2"], rep("ungenotyped candidate", sum(p2$sire %in% "m2")))
})

test_that("dominant genotypes are not screened one candidate at a time", {
  pop <- transform(cand_pop(), mother = NA, father = NA)
  dom <- data.frame(id = pop$id, L01 = c(1, 0, 1, 1, 1, 0, 1, 0), L02 = c(0, 1, 1, 0, 1, 1, 0, 0),
                    L03 = c(1, 1, 0, 0, 1, 0, 1, 1))
  expect_error(build_candidates(pop, "o1", genotypes = dom, max_mismatch = 0, marker = "dominant"),
               "codominant markers only.*one parent alone never excludes")
  # read as codominant, the 0/1 columns are refused, not paired into loci
  expect_error(build_candidates(pop, "o1", genotypes = dom, max_mismatch = 0),
               "only 0 and 1.*marker = \"dominant\"")
})

test_that("no candidate list makes an individual its own ancestor", {
  g <- rapi_genotypes()
  pop <- rapi_population()
  cand <- rapi_candidates()
  two <- rbind(cand, data.frame(offspring = c("o1", "o2"), candidate = c("o2", "o1"),
                                role = c("sire", "dam"), dist = 1))
  expect_error(prepare_data(g, two, population = pop), "candidate parents of each other.*\"o1\", \"o2\"")
  three <- rbind(cand, data.frame(offspring = c("o1", "o2", "o3"), candidate = c("o3", "o1", "o2"),
                                  role = c("sire", "dam", "sire"), dist = 1))
  expect_error(prepare_data(g, three, population = pop), "own ancestor")
  # a chain without a cycle is allowed
  chain <- rbind(cand, data.frame(offspring = c("o2", "o3"), candidate = c("o1", "o2"),
                                  role = c("dam", "sire"), dist = 1))
  expect_s3_class(prepare_data(g, chain, population = pop), "deredov_data")
})
