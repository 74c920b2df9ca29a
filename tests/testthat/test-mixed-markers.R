# Mixed marker sets: codominant and dominant loci of the same individuals.
# Loci are independent given the pedigree, so every likelihood of a mixed
# set is the sum of those of its codominant and its dominant part, each
# prepared alone.

# One pedigree typed at codominant and at dominant loci: the observed
# genotypes of one simulation, its last n_dom loci read as the presence of
# their most common allele (a band).
mixed_fixture <- function(n_off = 30, n_cod = 4, n_dom = 15, seed = 3) {
  sim <- simulate_parentage(n_offspring = n_off, n_dams = 10, n_sires = 10,
                            n_loci = n_cod + n_dom, seed = seed)
  geno <- sim$genotypes
  cod <- geno[, seq_len(1 + 2 * n_cod)]
  dom <- data.frame(id = geno$id)
  for (l in n_cod + seq_len(n_dom)) {
    a <- geno[, 2 * l + 0:1]
    band <- as.numeric(names(which.max(table(unlist(a)))))
    dom[[sprintf("B%02d", l)]] <- as.integer(a[[1]] == band | a[[2]] == band)
  }
  list(cod = cod, dom = dom, candidates = sim$candidates, pedigree = sim$pedigree)
}

# The three data sets with the same candidate lists (no screening).
mixed_data_sets <- function(fx) {
  g <- suppressWarnings(combine_genotypes(fx$cod, fx$dom))
  list(mixed = prepare_data(g, fx$candidates, max_mismatch = Inf),
       cod = prepare_data(fx$cod, fx$candidates, max_mismatch = Inf),
       dom = prepare_data(fx$dom, fx$candidates, marker = "dominant"))
}

test_that("combine_genotypes joins two sets and says what does not meet", {
  cod <- data.frame(id = c("a", "b", "c"), L1.1 = c(120, 122, 120), L1.2 = c(124, 122, 122),
                    category = c("p1", "p2", "p1"))
  dom <- data.frame(id = c("b", "c ", "d"), B1 = c(1, 0, 1), B2 = c(0, NA, 1))
  expect_warning(g <- combine_genotypes(cod, dom),
                 "only at the codominant loci: \"a\"; only at the dominant loci: \"d\"")
  expect_identical(g$marker, "mixed")
  expect_identical(g$types, c("codominant", "dominant", "dominant"))
  expect_identical(g$ids, c("a", "b", "c", "d"))
  # every sample kept, missing at the other type's loci; a dominant
  # phenotype in both columns of its locus
  expect_identical(g$sample_id, c("a", "b", "c", "b", "c", "d"))
  expect_equal(g$codes[4, ], c(-999L, -999L, 1L, 1L, 0L, 0L))
  expect_true(all(g$codes[1:3, 3:6] == -999L))
  # categories kept apart by type unless shared by name
  expect_identical(g$category_levels[g$category],
                   c("codominant:p1", "codominant:p2", "codominant:p1", rep("dominant", 3)))
  dom$category <- c("p1", "p1", "p2")
  gs <- suppressWarnings(combine_genotypes(cod, dom, share_categories = TRUE))
  expect_identical(gs$category_levels[gs$category], c("p1", "p2", "p1", "p1", "p1", "p2"))
  expect_output(print(g), "Genotypes \\(mixed\\).*3 loci \\(1 codominant, 2 dominant\\)")

  bad <- list(
    list(cod, setNames(dom, c("id", "L1", "B2", "category")), "used in both sets: \"L1\""),
    list(cod, transform(dom, id = c("x", "y", "z")), "share no individual"),
    list(read_genotypes(dom, marker = "dominant"), dom, "'codominant' must hold codominant"),
    list(cod, read_genotypes(cod), "'dominant' must hold dominant"))
  for (b in bad)
    expect_error(suppressWarnings(combine_genotypes(b[[1]], b[[2]])), b[[3]])
})

test_that("a mixed set's collapsed likelihoods are the sums of its parts'", {
  d <- mixed_data_sets(mixed_fixture())
  expect_identical(d$mixed$mtype, 3L)
  expect_identical(d$mixed$ndam, d$dom$ndam)
  # the unsampled slot's weighing of relatives is not a product over loci
  nd <- function(x) replace(Deredov:::collapsed_native_data(x), "relatives", list(0))
  state <- function(x, E1, E2)
    list(dam = rep(x$nind, x$nind), sire = rep(x$nind, x$nind), E1 = E1, E2 = E2,
         E_ref1 = E1, E_ref2 = E2, beta = numeric(0), us = c(10, 10))
  ll <- function(x, E1, E2) Deredov:::dr_collapsed_loglik(nd(x), state(x, E1, E2), FALSE)
  # categories "codominant" and "dominant" of the mixed set, each its own rates
  expect_equal(ll(d$mixed, c(0.03, 0.05), c(0.01, 0.02)),
               ll(d$cod, 0.03, 0.01) + ll(d$dom, 0.05, 0.02), tolerance = 1e-12)
  pairs <- function(x, E1, E2) lapply(Deredov:::dr_collapsed_pairs(nd(x), E1, E2, FALSE), log)
  both <- Map(function(a, b) (a + b) - max(a + b), pairs(d$cod, 0.03, 0.01),
              pairs(d$dom, 0.05, 0.02))
  expect_equal(pairs(d$mixed, c(0.03, 0.05), c(0.01, 0.02)), both, tolerance = 1e-10)
  # the screening pair likelihoods add up in the same way
  scr <- function(x) attr(screen_pairs(x, n_sim = 0), "log_likelihoods")
  expect_equal(scr(d$mixed), Map(`+`, scr(d$cod), scr(d$dom)), tolerance = 1e-10)
})

test_that("mixed sets are screened at their codominant loci", {
  fx <- mixed_fixture()
  g <- suppressWarnings(combine_genotypes(fx$cod, fx$dom))
  dm <- prepare_data(g, fx$candidates)
  dc <- prepare_data(fx$cod, fx$candidates)
  expect_identical(dm$screening$max_mismatch, dc$screening$max_mismatch)
  expect_identical(dm$candidates[c("candidate", "excluded", "mismatches")],
                   dc$candidates[c("candidate", "excluded", "mismatches")])
  expect_identical(count_mismatches(dm)$mismatches, count_mismatches(dc)$mismatches)
  expect_output(print(dm), "19 loci \\(4 codominant, 15 dominant\\)")
  rep <- marker_report(g, hwe_perm = 0)
  expect_identical(rep$loci$type, g$types)
  expect_identical(rep$loci$He[1:4], marker_report(fx$cod, hwe_perm = 0)$loci$He)
  expect_true(all(is.na(rep$loci$He[5:19])))
})

test_that("the joint model and legal genotypes refuse a mixed set", {
  d <- mixed_data_sets(mixed_fixture(n_off = 10))$mixed
  expect_error(run_parentage(d, model = "joint"), "use the default model")
  ped <- data.frame(offspring = d$offspring[1], dam = NA, sire = NA)
  expect_error(legal_genotypes(d, ped), "legalG\\(\\) reads one marker type")
  # the pair log-likelihood routine scores one type; other types filled no
  # error table and gave numbers from empty tables
  G <- Deredov:::consensus_genotypes(d)
  expect_error(Deredov:::dr_pair_loglik(
    nind = d$nind, noff = d$noff, ndam = d$ndam, nsire = d$nsire, nloci = d$nloci,
    nall = d$nall, maxall = d$maxall, offid = d$offid, damid = d$damid, sireid = d$sireid,
    A = d$A, E1 = 0.01, E2 = 0.01, G = as.integer(t(G)), mtype = 3L,
    loglik = double(sum(d$ndam * d$nsire))), "mtype must be 1")
  # the latent parents read the same evidence as the collapsed model
  fit <- suppressWarnings(run_parentage(d, nitt = 300, burnin = 100, latent = TRUE, chains = 1,
                                        seed = 1, verbose = FALSE))
  expect_true(all(is.finite(as.matrix(fit$samples))))
})

test_that("both marker types together assign at least as many parents as either", {
  # 30, 17 and 6 of the 40 sampled parents assigned at the time of writing
  fx <- mixed_fixture(n_off = 40, n_cod = 6, n_dom = 40, seed = 5)
  d <- mixed_data_sets(fx)
  truth <- fx$pedigree[match(d$mixed$offspring, fx$pedigree$offspring), ]
  right <- function(x) {
    p <- parentage(run_parentage(x, nitt = 1500, seed = 1, cores = 1, verbose = FALSE),
                   n_sim = 100)
    sum(p$p_dam >= 0.8 & !is.na(p$dam) & p$dam == truth$dam) +
      sum(p$p_sire >= 0.8 & !is.na(p$sire) & p$sire == truth$sire)
  }
  n <- suppressWarnings(vapply(d, right, 0))
  expect_gte(n[["mixed"]], max(n[["cod"]], n[["dom"]]))
})
