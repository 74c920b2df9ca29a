# Two families written by hand, 14 loci: O1 = D1 x S1 with O1 untyped at
# L2, S1 untyped at L3, a sire mismatch at L4 (O1 carries allele 19) and a
# mismatch of the trio only at L5 (each parent shares allele 11 with O1,
# but O1 = 11/20 cannot come from D1 = 11/12 and S1 = 11/16); O2 = D2 x S2
# without fault.
scores_data <- function() {
  nl <- 14
  g <- list(D1 = rep("11/12", nl), D2 = rep("13/14", nl), S1 = rep("15/16", nl),
            S2 = rep("17/18", nl), O1 = rep("11/15", nl), O2 = rep("13/17", nl))
  g$O1[2] <- NA
  g$S1[3] <- NA
  g$O1[4] <- "11/19"
  g$S1[5] <- "11/16"
  g$O1[5] <- "11/20"
  geno <- data.frame(id = names(g))
  for (l in seq_len(nl)) {
    cell <- vapply(g, `[`, "", l)
    geno[[sprintf("L%d.1", l)]] <- as.numeric(sub("/.*", "", cell))
    geno[[sprintf("L%d.2", l)]] <- as.numeric(sub(".*/", "", cell))
  }
  cand <- expand.grid(candidate = c("D1", "D2", "S1", "S2"), offspring = c("O1", "O2"),
                      stringsAsFactors = FALSE)
  cand$role <- ifelse(startsWith(cand$candidate, "D"), "dam", "sire")
  prepare_data(geno, cand[, c("offspring", "candidate", "role")])
}

test_that("parentage() appends loci compared, mismatches, LOD, delta and confidence", {
  dat <- scores_data()
  fit <- run_parentage(dat, nitt = 1500, burnin = 500, thin = 5, estimate = "pedigree",
                       start = list(E1 = 0.01, E2 = 0.01), seed = 2)
  base <- parentage(fit, screen = FALSE)
  p <- parentage(fit, n_sim = 300)
  expect_identical(p[, names(base)], base)
  new <- c("dam_loci", "dam_mismatch", "dam_lod", "dam_delta", "sire_loci", "sire_mismatch",
           "sire_lod", "sire_delta", "pair_loci", "pair_mismatch", "pair_lod", "pair_delta",
           "pair_confidence", "dam_alt_rel", "dam_llr_parent", "sire_alt_rel",
           "sire_llr_parent")
  expect_identical(names(p), c(names(base), new))
  expect_true(all(c(p$dam_alt_rel, p$sire_alt_rel) %in% Deredov:::relationship_names[-1]))
  expect_true(all(is.finite(c(p$dam_llr_parent, p$sire_llr_parent))))
  expect_identical(p[, c("dam", "sire", "pair_dam", "pair_sire")],
                   data.frame(dam = c("D1", "D2"), sire = c("S1", "S2"),
                              pair_dam = c("D1", "D2"), pair_sire = c("S1", "S2")))
  expect_identical(p$dam_loci, c(13L, 14L))
  expect_identical(p$dam_mismatch, c(0L, 0L))
  expect_identical(p$sire_loci, c(12L, 14L))
  expect_identical(p$sire_mismatch, c(1L, 0L))
  expect_identical(p$pair_loci, c(12L, 14L))
  expect_identical(p$pair_mismatch, c(2L, 0L))
  expect_equal(attr(p, "E"), c(E1 = 0.01, E2 = 0.01))
  expect_identical(parentage(fit, n_sim = 300), p)          # the same table at every call

  # the LOD scores, deltas and confidence are those of screen_pairs()
  scr <- screen_pairs(dat, E1 = 0.01, E2 = 0.01, n_sim = 300, seed = 5)
  ps <- parentage(fit, screen = scr)
  ll <- attr(scr, "log_likelihoods")
  expect_equal(ps$pair_lod, scr$lod)
  expect_equal(ps$pair_delta, scr$delta)
  expect_identical(ps$pair_confidence, scr$confidence)
  expect_identical(attr(ps, "thresholds"), attr(scr, "thresholds"))
  for (i in 1:2) {
    m <- ll[[i]]
    null <- m["unsampled", "unsampled"]
    expect_equal(ps$dam_lod[i], m[ps$dam[i], "unsampled"] - null)
    expect_equal(ps$sire_lod[i], m["unsampled", ps$sire[i]] - null)
    others <- setdiff(rownames(m), ps$dam[i])
    expect_equal(ps$dam_delta[i], ps$dam_lod[i] - max(m[others, "unsampled"] - null))
  }
  expect_error(parentage(fit, screen = "yes"), "'screen' must be TRUE, FALSE or a result")
  other <- screen_pairs(prepare_data(scores_data()$genotypes,
                                     data.frame(offspring = "O1", candidate = "D1", role = "dam")),
                        n_sim = 0)
  expect_error(parentage(fit, screen = other), "computed on other data")
})

test_that("the screening columns of a fit score dropouts under the fit's error model", {
  # dropout only (E1 = 0.06, E2 = 0): screen_pairs()'s single rate E2(2 - E2)
  # would call every dropout an exclusion and give true dams negative LODs
  sim <- simulate_parentage(n_offspring = 40, n_dams = 15, n_sires = 15, n_loci = 25,
                            E1 = 0.06, E2 = 0, seed = 5)
  dat <- prepare_data(sim$genotypes, sim$candidates, max_mismatch = Inf)
  fit <- run_parentage(dat, nitt = 600, burnin = 100, estimate = "pedigree",
                       start = list(E1 = 0.06, E2 = 1e-4), seed = 1)
  p <- parentage(fit, n_sim = 0)
  e2_only <- parentage(fit, screen = screen_pairs(dat, E1 = 0.06, E2 = 1e-4, n_sim = 0))
  true_dam <- !is.na(p$dam) & p$dam == sim$pedigree$dam[match(p$offspring, sim$pedigree$offspring)]
  expect_gt(sum(true_dam), 15)
  expect_gt(sum(e2_only$dam_lod[true_dam] < 0), 3)
  expect_true(all(p$dam_lod[true_dam] > 0))
  # dropout turns a heterozygote into a homozygote: with He near 0.8 at
  # E1 = 0.06 about one genotype in ten is observed wrongly
  expect_gt(attr(p, "error_share"), 0.05)
  expect_lt(attr(p, "error_share"), 0.15)
  expect_equal(attr(p, "E"), c(E1 = 0.06, E2 = 1e-4))
})
