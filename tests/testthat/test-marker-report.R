# A hand-written panel with a planted duplicate (DUP = A05 but for one
# locus), a planted null allele (L3: nearly everyone looks homozygous), an
# individual typed at 2 of 6 loci (LOW) and a repeat sample of A01 that
# disagrees at one locus.
checks_panel <- function() {
  txt <- "
id   L1      L2      L3      L4      L5      L6
A01  100/102 200/204 300/300 400/402 500/506 600/602
A01  100/102 200/204 300/300 400/402 500/506 600/604
A02  102/104 202/204 302/302 402/404 502/504 604/606
A03  100/104 200/202 304/304 400/404 500/502 600/606
A04  104/106 204/206 300/300 404/406 504/506 602/604
A05  100/106 200/206 306/306 400/406 502/506 600/604
A06  102/106 202/206 302/302 402/406 500/504 602/606
A07  100/104 204/206 304/304 402/404 502/506 604/606
A08  102/104 200/202 300/302 400/406 500/504 600/602
A09  104/106 202/204 306/306 400/402 504/506 602/606
A10  100/106 200/206 304/304 404/406 500/506 600/604
A11  100/102 202/206 302/302 400/404 502/504 600/606
A12  102/106 200/204 300/300 402/406 500/502 602/604
DUP  100/106 200/206 306/306 400/406 502/506 604/606
LOW  100/104 NA      NA      NA      NA      604/606"
  tab <- utils::read.table(text = txt, header = TRUE, colClasses = "character")
  out <- data.frame(id = tab$id)
  for (l in names(tab)[-1]) {
    parts <- strsplit(ifelse(tab[[l]] == "NA", "NA/NA", tab[[l]]), "/")
    out[[paste0(l, ".1")]] <- as.numeric(sapply(parts, `[`, 1))
    out[[paste0(l, ".2")]] <- as.numeric(sapply(parts, `[`, 2))
  }
  out
}

test_that("the checks find the planted duplicate, null allele and low-call-rate individual", {
  r <- marker_report(checks_panel(), seed = 1)
  expect_s3_class(r, "deredov_marker_report")
  lo <- r$loci
  expect_identical(lo$locus, paste0("L", 1:6))
  expect_identical(lo$locus[grepl("null allele", lo$flag)], "L3")
  expect_gt(lo$null_freq[3], 0.3)
  expect_lt(lo$hwe_p[3], 0.01)
  expect_identical(lo$hwe_test[3], "monte carlo")
  expect_identical(lo$alleles, c(4L, 4L, 4L, 4L, 4L, 4L))
  expect_equal(lo$typed, c(1, 13 / 14, 13 / 14, 13 / 14, 13 / 14, 1))
  expect_equal(lo$Ho[3], 1 / 13)

  expect_identical(r$individuals$id[r$individuals$low_call_rate], "LOW")
  expect_equal(r$individuals$typed[r$individuals$id == "LOW"], 2 / 6)
  expect_identical(r$individuals$samples[1], 2L)
  expect_identical(r$individuals$repeat_mismatch, c(1L, rep(0L, 13)))

  expect_identical(r$duplicates[1:4],
                   data.frame(id1 = "A05", id2 = "DUP", loci_compared = 6, mismatches = 1,
                              stringsAsFactors = FALSE))
  expect_identical(r$duplicates$relationship, "duplicate")
  expect_gt(r$duplicates$lod_duplicate, 0)
  # stricter settings: no duplicate; a lower call-rate threshold: no flag
  r2 <- marker_report(checks_panel(), dup_max_mismatch = 0, min_typed = 0.3, hwe_perm = 0)
  expect_identical(nrow(r2$duplicates), 0L)
  expect_false(any(r2$individuals$low_call_rate))
  expect_true(all(is.na(r2$loci$hwe_p)))          # no biallelic locus, no permutations
  expect_identical(r2$loci$null_freq, lo$null_freq)

  out <- capture.output(print(r))
  expect_true(any(grepl("L3 \\(null allele\\?, HWE\\)", out)))
  expect_true(any(grepl("fewer than 50% of loci: LOW \\(33%\\)", out)))
  expect_true(any(grepl("A05 = DUP \\(1/6 loci differ\\)", out)))
  expect_true(any(grepl("Repeat samples disagreeing: A01 \\(1 locus\\)", out)))
})

test_that("locus statistics match hand computations and brute-force enumeration", {
  # one biallelic locus: 1/1 1/2 2/2 1/2, p = (1/2, 1/2)
  g <- data.frame(id = c("a", "b", "c", "d"), L.1 = c(1, 1, 2, 1), L.2 = c(1, 2, 2, 2),
                  M.1 = c(1, 1, 1, 2), M.2 = c(2, 2, 2, 3))
  lo <- marker_report(g, hwe_perm = 0)$loci
  expect_equal(lo$Ho[1], 0.5)
  expect_equal(lo$He[1], 8 / 7 * 0.5)
  expect_equal(lo$PIC[1], 0.375)
  expect_equal(lo$null_freq[1], (4 / 7 - 0.5) / (1 + 4 / 7))
  expect_equal(lo$excl_neither[1], 0.125)

  # exclusion probabilities by enumeration of parents, offspring and candidates
  brute <- function(p) {
    k <- length(p)
    G <- which(upper.tri(diag(k), diag = TRUE), arr.ind = TRUE)
    pg <- ifelse(G[, 1] == G[, 2], p[G[, 1]]^2, 2 * p[G[, 1]] * p[G[, 2]])
    compat <- function(o, d, s) (o[1] %in% d && o[2] %in% s) || (o[2] %in% d && o[1] %in% s)
    e <- c(0, 0, 0)
    for (m in seq_len(nrow(G))) for (f in seq_len(nrow(G))) for (x in 1:2) for (y in 1:2) {
      o <- c(G[m, x], G[f, y])
      w <- pg[m] * pg[f] / 4
      for (c1 in seq_len(nrow(G))) {
        e[1] <- e[1] + w * pg[c1] * !any(o %in% G[c1, ])
        e[2] <- e[2] + w * pg[c1] * !compat(o, G[m, ], G[c1, ])
        for (c2 in seq_len(nrow(G))) e[3] <- e[3] + w * pg[c1] * pg[c2] * !compat(o, G[c1, ], G[c2, ])
      }
    }
    e
  }
  for (p in list(c(0.5, 0.3, 0.2), c(0.1, 0.2, 0.3, 0.4)))
    expect_equal(unname(exclusion_probs(p)), brute(p), tolerance = 1e-12)

  # the exact Hardy-Weinberg test against the distribution of heterozygote
  # counts written out: P(h) = n! nA! na! 2^h / ((2n)! hAA! h! haa!)
  for (case in list(c(n = 20, minor = 9, het = 1), c(n = 20, minor = 9, het = 9),
                    c(n = 7, minor = 6, het = 4), c(n = 50, minor = 1, het = 1))) {
    n <- case[["n"]]; m <- case[["minor"]]
    h <- seq(m %% 2, m, 2)
    lp <- lfactorial(n) + lfactorial(m) + lfactorial(2 * n - m) + h * log(2) -
      lfactorial(2 * n) - lfactorial((m - h) / 2) - lfactorial(h) -
      lfactorial(n - h - (m - h) / 2)
    pr <- exp(lp)
    obs <- pr[h == case[["het"]]]
    expect_equal(hwe_exact_biallelic(case[["het"]], m, n), min(1, sum(pr[pr <= obs * (1 + 1e-7)])))
  }
})

test_that("prepared data print a short check report; bad settings are refused", {
  geno <- checks_panel()
  cand <- data.frame(offspring = "A12", candidate = c("A01", "A02"), role = c("dam", "sire"))
  dat <- prepare_data(geno, cand)
  out <- capture.output(print(dat))
  expect_true(any(grepl("possible null alleles at \"L3\"; 1 individual typed at < 50% of loci; 1 likely duplicate pair", out)))
  expect_identical(marker_report(dat, hwe_perm = 0)$duplicates$id2, "DUP")
  expect_error(marker_report(geno, min_typed = 2), "'min_typed' must lie in \\[0, 1\\]")
  expect_error(marker_report(geno, dup_max_mismatch = -1), "'dup_max_mismatch'")
})

test_that("a selfed seed identical to its mother but at one locus is not called a duplicate", {
  # ten loci of eight alleles; the mother T05 heterozygous everywhere, her
  # selfed seed S039 equal to her but homozygous at the last locus; DUP a
  # copy of A03 with one genotype replaced
  set.seed(7)
  nl <- 10
  pop <- lapply(1:30, function(i) matrix(sample(1:8, 2 * nl, replace = TRUE), nl))
  mother <- cbind(1:nl %% 8 + 1, (1:nl + 3) %% 8 + 1)
  seed <- mother
  seed[nl, 2] <- seed[nl, 1]
  dup <- pop[[3]]
  dup[1, ] <- c(9, 9)
  all <- c(pop, list(mother, seed, dup))
  ids <- c(sprintf("A%02d", 1:30), "T05", "S039", "DUP")
  ids[3] <- "A03"
  geno <- data.frame(id = ids)
  for (l in seq_len(nl)) {
    geno[[sprintf("L%d.1", l)]] <- 100 + vapply(all, function(g) g[l, 1], 0)
    geno[[sprintf("L%d.2", l)]] <- 100 + vapply(all, function(g) g[l, 2], 0)
  }
  r <- marker_report(geno, hwe_perm = 0)
  expect_identical(r$duplicates[, c("id1", "id2", "relationship")],
                   data.frame(id1 = "A03", id2 = "DUP", relationship = "duplicate"))
  expect_identical(r$relatives[, c("id1", "id2", "mismatches", "relationship")],
                   data.frame(id1 = "T05", id2 = "S039", mismatches = 1,
                              relationship = "selfed offspring of T05"))
  expect_lt(r$relatives$lod_duplicate, 0)
  out <- capture.output(print(r))
  expect_match(out, "more likely related than duplicates.*T05 and S039 \\(selfed offspring of T05",
               all = FALSE)
})

test_that("marker_report() names loci where confident parents and offspring share no allele", {
  sim <- simulate_generations(n_years = 3, cohort_size = 60, n_founders = 20, n_loci = 40,
                              error_rate = 0.002, n_dropout_loci = 2, dropout_rate = 0.6,
                              p_unsampled = 0, seed = 11)
  dat <- prepare_data(sim$genotypes, build_candidates(sim$population, sim$offspring))
  fit <- run_parentage(dat, nitt = 600, burnin = 100, thin = 5, seed = 1)
  rep <- marker_report(dat, fit = fit, hwe_perm = 0)
  flagged <- rep$loci$locus[grepl("parent-offspring", rep$loci$flag)]
  expect_setequal(flagged, c("L001", "L002"))
  expect_true(all(rep$loci$po_pairs[1:2] > 50))
  expect_output(print(rep), "po_mismatch")
  expect_false("po_mismatch" %in% names(marker_report(dat, hwe_perm = 0)$loci))
})
