# Every bad input is refused before any native call, with a message naming
# the argument and showing the value.

test_that("bad inputs are refused with clear messages", {
  geno <- rapi_genotypes()
  cand <- rapi_candidates()
  pop <- rapi_population()
  dat <- prepare_data(geno, cand, population = pop)
  dom <- data.frame(id = c("a", "b"), L1 = c(0, 2))
  mono <- data.frame(id = c("a", "b"), L.1 = c(4, 4), L.2 = c(4, 4))
  cases <- list(
    # genotype tables
    list(quote(read_genotypes(geno[, 1:4])), "two columns per locus, got 3 locus columns"),
    list(quote(read_genotypes(mono)), "no locus of the genotype table has two or more alleles observed \\(\"L\"\\)"),
    list(quote(read_genotypes(dom, marker = "dominant")), "dominant locus 'L1' must hold 0, 1 or NA, got 2"),
    list(quote(read_genotypes(transform(geno, id = replace(id, 2, NA)))), "missing ids \\(rows 2\\)"),
    list(quote(read_genotypes(geno, category = "nope")), "'category' must name a column.*\"nope\""),
    # candidate tables
    list(quote(prepare_data(geno, rbind(cand, data.frame(offspring = "o1", candidate = "zz", role = "dam", dist = 1)),
                            population = pop)), "unknown ids in the candidate table.*\"zz\""),
    list(quote(prepare_data(geno, cand, offspring = c("o1", "o9"), population = pop)),
         "offspring with no candidate in the candidate table: \"o9\""),
    list(quote(prepare_data(geno, transform(cand, role = replace(role, 1, "parent")), population = pop)),
         "'candidates\\$role' must be \"dam\" or \"sire\", got \"parent\""),
    list(quote(prepare_data(geno, rbind(cand, cand[1, ]), population = pop)), "duplicated rows"),
    list(quote(prepare_data(geno, transform(cand, candidate = replace(candidate, 1, "o1")), population = pop)),
         "own candidate parent: \"o1\""),
    list(quote(prepare_data(geno, cand[cand$role == "dam" | cand$offspring != "o2", ], population = pop,
                            unsampled = FALSE)), "no candidate sire \\(and no unsampled sire\\): \"o2\""),
    list(quote(prepare_data(geno, cand)), "unknown ids.*\"s2\""),
    list(quote(prepare_data(geno, cand[, 1:2])), "lacks the column \"role\""),
    list(quote(prepare_data(geno, cand, population = pop, unsampled = NA)), "'unsampled' must be TRUE, FALSE"),
    list(quote(prepare_data(geno, cand, population = pop, us_category = c("a", "b"))),
         "'us_category' must have one category per offspring \\(3\\), got 2 values"),
    list(quote(prepare_data(geno, cand, population = pop, covariates = "size")),
         "'covariates' names columns that are not in the candidate table: \"size\""),
    list(quote(prepare_data(geno, transform(cand, dist = as.character(dist)), population = pop, covariates = "dist")),
         "covariate 'dist' must be a numeric column"),
    list(quote(prepare_data(geno, transform(cand, dist = replace(dist, 2, NA)), population = pop, covariates = "dist")),
         "covariate 'dist' is missing for 1 dam candidate \\(offspring \"o1\"\\)"),
    list(quote(prepare_data(geno, cand, population = pop, covariates = "dist", unsampled = FALSE)),
         "covariate 'dist' has no value for the unsampled dam"),
    list(quote(prepare_data(geno, cand, population = pop, max_mismatch = -1)),
         "'max_mismatch' must be a whole number of at least 0, got -1"),
    list(quote(prepare_data(transform(dom, L1 = c(0, 1)), data.frame(offspring = "b", candidate = "a", role = "dam"), marker = "dominant",
                            max_mismatch = 1)), "codominant markers only"),
    # screening and analysis arguments
    list(quote(screen_pairs(dat, E1 = 1.5)), "'E1' must lie in \\[0, 1\\], got 1.5"),
    list(quote(screen_pairs(dat, E2 = c(0.1, 0.2))), "'E2' must be a number in \\[0, 1\\], got 0.1, 0.2"),
    list(quote(screen_pairs(dat, freqs = list(c(0.5, 0.5, 0.5), c(0.2, 0.3, 0.5)))),
         "'freqs' of locus 1 must sum to 1, sum to 1.5"),
    list(quote(screen_pairs(dat, freqs = list(c(0.5, 0.5), c(0.2, 0.3, 0.5)))),
         "'freqs' of locus 1 must be 3 non-negative numbers"),
    list(quote(screen_pairs(list())), "'data' must be prepared by prepare_data\\(\\)"),
    list(quote(run_parentage(dat, thin = 0)), "'thin' must be a whole number of at least 1, got 0"),
    list(quote(run_parentage(dat, nitt = 100, burnin = 100)), "'burnin' \\(100\\) must be smaller than 'nitt' \\(100\\)"),
    list(quote(run_parentage(dat, nitt = 10.5)), "'nitt' must be a whole number of at least 1, got 10.5"),
    list(quote(run_parentage(dat, estimate = "beta")), "includes \"beta\" but the data have no covariates"),
    list(quote(run_parentage(dat, estimate = c("pedigree", "E1"), model = "joint")), "needs \"genotypes\""),
    list(quote(run_parentage(dat, estimate = "everything")), "'estimate' must be a subset of"),
    list(quote(run_parentage(dat, start = list(E1 = c(0.1, 0.2, 0.3)))),
         "'start\\$E1' must be 1 or 1 rates in \\[0, 1\\], got 0.1, 0.2, 0.3"),
    list(quote(run_parentage(dat, start = list(E2 = -0.1))), "'start\\$E2' must be 1 or 1 rates in \\[0, 1\\], got -0.1"),
    list(quote(run_parentage(dat, start = list(us = 0))), "'start\\$us' must be 2 positive numbers, got 0"),
    list(quote(run_parentage(dat, start = list(pedigree = data.frame(offspring = "o1", dam = "s1", sire = "s1")))),
         "starting dam of offspring o1 is not among its candidates"),
    list(quote(run_parentage(dat, start = list(freqs = list(c(1, 0, 0), c(0.5, 0.6, -0.1))))),
         "'freqs' of locus 2 must be 3 non-negative numbers"),
    list(quote(run_parentage(dat, priors = list(E1 = c(-1, 2)))), "'priors\\$E1' must be two positive beta shapes"),
    list(quote(run_parentage(dat, priors = list(us = list(sdlog = 0)))), "'priors\\$us\\$sdlog' must be positive"),
    list(quote(run_parentage(dat, priors = list(E3 = 1))), "'priors' may only have elements"),
    list(quote(run_parentage(dat, chains = 0)), "'chains' must be a whole number of at least 1, got 0"),
    list(quote(legal_genotypes(dat, data.frame(offspring = "o1", dam = "q", sire = NA))),
         "unknown ids in 'pedigree\\$dam': \"q\""),
    # simulator
    list(quote(simulate_parentage(E1 = -0.1)), "'E1' must lie in \\[0, 1\\], got -0.1"),
    list(quote(simulate_parentage(n_alleles = 1)), "'n_alleles' must be whole numbers of at least 2, got 1"),
    list(quote(simulate_parentage(E1 = c(0.1, 0.1), E2 = 0.1)), "one rate per error category: lengths 2 and 1 differ"),
    list(quote(simulate_parentage(n_dams = 0, n_unsampled_dams = 0)), "at least one dam")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]])[1])
  }
})
