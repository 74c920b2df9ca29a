test_that("the simulated pedigree, genotypes and candidate lists are consistent", {
  sim <- simulate_parentage(n_offspring = 60, n_dams = 10, n_sires = 8, n_unsampled_dams = 4,
                            n_unsampled_sires = 3, n_loci = 6, n_alleles = c(2, 5, 9),
                            repeat_rate = 0.3, ungenotyped = 0.2, beta = -1, seed = 3)
  ped <- sim$pedigree
  expect_equal(nrow(ped), 60)
  expect_equal(ped$dam_sampled, !startsWith(ped$dam, "u"))
  # the true genotypes follow Mendel at every locus
  tg <- sim$true_genotypes
  ok <- outer(seq_len(nrow(ped)), 1:6, Vectorize(function(i, l) {
    o <- tg[ped$offspring[i], 2 * l - 1:0]
    d <- if (ped$dam_sampled[i]) tg[ped$dam[i], 2 * l - 1:0]
    s <- if (ped$sire_sampled[i]) tg[ped$sire[i], 2 * l - 1:0]
    mendel_ok(o, d, s)
  }))
  expect_true(all(ok))
  # every sampled true parent is among the offspring's candidates
  key <- paste(sim$candidates$offspring, sim$candidates$candidate)
  expect_true(all(paste(ped$offspring, ped$dam)[ped$dam_sampled] %in% key))
  expect_true(all(paste(ped$offspring, ped$sire)[ped$sire_sampled] %in% key))
  expect_true(all(is.finite(sim$candidates$distance)))
  # library layout: samples sorted by individual, every individual present,
  # candidate lists ending with the unsampled id nind
  n <- sim$native
  expect_false(is.unsorted(n$id))
  expect_setequal(unique(n$id), 0:(n$nind - 1))
  expect_equal(length(n$Gobs), n$nsamp * 2 * n$nloci)
  ends <- cumsum(n$ndam)
  expect_true(all(n$damid[ends] == n$nind))
  expect_equal(sum(n$dam[n$offid + 1] < n$nind), sum(ped$dam_sampled))
  expect_equal(n$ids[n$dam[n$offid + 1][ped$dam_sampled] + 1], ped$dam[ped$dam_sampled])
  # repeat samples and ungenotyped adults
  expect_gt(nrow(sim$genotypes), anyDuplicated(sim$genotypes$id))
  expect_lt(length(unique(sim$genotypes$id)), nrow(sim$population))
  expect_equal(lengths(sim$truth$freqs), rep(c(2, 5, 9), 2), ignore_attr = TRUE)
})

test_that("the codominant error table is a distribution with the relation classes", {
  # relation classes of hand cases: observed (o1, o2) against true (a1, a2)
  cases <- rbind(c(5, 5, 5, 5, 0), c(5, 5, 5, 7, 1), c(5, 5, 7, 5, 1), c(5, 5, 7, 9, 2),
                 c(5, 7, 7, 5, 3), c(5, 7, 5, 5, 4), c(5, 7, 7, 7, 4), c(5, 7, 5, 9, 5),
                 c(5, 7, 9, 7, 5), c(5, 7, 9, 9, 6), c(5, 7, 9, 11, 6))
  expect_equal(Deredov:::relation_class(cases[, 1], cases[, 2], cases[, 3], cases[, 4]),
               cases[, 5])
  for (n in c(2, 3, 7)) {
    tab <- Deredov:::codominant_error_table(0.1, 0.05, n)
    expect_equal(rowSums(tab), rep(1, nrow(tab)))
  }
  expect_equal(Deredov:::codominant_error_table(0, 0, 4), diag(10))
})

test_that("the simulator's error table holds the native relation-class probabilities", {
  for (n in c(2L, 3L, 7L)) {
    native <- error_tables(0.1, 0.05, n)[1, 1, ]
    g <- Deredov:::unordered_genotypes(n)
    k <- Deredov:::relation_class(g[, 1], g[, 2], rep(g[, 1], each = nrow(g)),
                                  rep(g[, 2], each = nrow(g)))
    expect_equal(Deredov:::codominant_error_table(0.1, 0.05, n),
                 matrix(native[k + 1L], nrow(g), nrow(g), byrow = TRUE), tolerance = 1e-14)
  }
})

test_that("observed genotypes follow the error model", {
  set.seed(1)
  n <- 20000
  # true heterozygote (0, 1) at a locus with 3 alleles, E1 = 0.2, E2 = 0.1
  G <- matrix(c(0L, 1L), n, 2, byrow = TRUE)
  obs <- Deredov:::observe_genotypes(G, integer(n), 0.2, 0.1, 3L, FALSE, 0)
  ug <- Deredov:::unordered_genotypes(3)
  key <- paste(pmin(obs[, 1], obs[, 2]), pmax(obs[, 1], obs[, 2]))
  counts <- table(factor(key, levels = paste(ug[, 1], ug[, 2])))
  p <- Deredov:::codominant_error_table(0.2, 0.1, 3)[2, ]
  expect_gt(suppressWarnings(chisq.test(counts, p = p))$p.value, 1e-6)
  # dominant: phenotype 1 with probability E2(2 - E2), 1 - E1(1 - E2), 1 - E1^2
  t <- rep(0:2, each = n)
  ph <- Deredov:::observe_genotypes(matrix(t), integer(3 * n), 0.2, 0.1, 2L, TRUE, 0.1)
  seen <- ph[ph != -999L]
  tt <- t[ph != -999L]
  expected <- c(0.1 * 1.9, 1 - 0.2 * 0.9, 1 - 0.04)
  for (k in 0:2) {
    x <- sum(seen[tt == k])
    m <- sum(tt == k)
    expect_gt(binom.test(x, m, expected[k + 1])$p.value, 1e-6)
  }
  expect_equal(mean(ph == -999L), 0.1, tolerance = 0.05)
})

test_that("the simulator is reproducible and leaves the caller's random state alone", {
  set.seed(42)
  before <- .Random.seed
  a <- simulate_parentage(n_offspring = 5, n_dams = 3, n_sires = 3, n_loci = 3, seed = 9)
  expect_identical(.Random.seed, before)
  b <- simulate_parentage(n_offspring = 5, n_dams = 3, n_sires = 3, n_loci = 3, seed = 9)
  expect_identical(a, b)
  d <- simulate_parentage(n_offspring = 5, n_dams = 3, n_sires = 3, n_loci = 3,
                          marker = "dominant", seed = 9)
  expect_true(all(unlist(d$genotypes[-1]) %in% c(0, 1, NA)))
  expect_equal(d$native$mtype, 2L)
  expect_output(print(a), "Simulated parentage data")
})

test_that("random replacement errors hit the asked share, at frequencies drawn from the panel", {
  # SNP panel with skewed frequencies, no missing data: an observed genotype
  # differs from the true one only where it was replaced by a different one
  rate <- 0.1
  sim <- simulate_parentage(n_offspring = 2000, n_dams = 50, n_sires = 50, n_loci = 40,
                            n_alleles = 2, error_model = "replace", replace_rate = rate,
                            missing = 0, seed = 5)
  expect_identical(sim$truth$error_model, "replace")
  expect_true(all(is.na(sim$truth$E1)))
  expect_output(print(sim), "random replacement of 0.1")
  obs <- as.matrix(sim$genotypes[, -1])
  tru <- sim$true_genotypes[sim$genotypes$id, ]
  n_l <- ncol(obs) / 2
  key <- function(g, l) paste(pmin(g[, 2 * l - 1], g[, 2 * l]), pmax(g[, 2 * l - 1], g[, 2 * l]))
  changed <- sapply(seq_len(n_l), function(l) key(obs, l) != key(tru, l))
  # a replaced genotype equals the true one with probability sum over genotypes
  # of HWE(g)^2; the expected share changed is rate * (1 - that)
  same <- vapply(sim$truth$freqs, function(p) {
    hw <- c(p[1]^2, 2 * p[1] * p[2], p[2]^2)
    sum(hw^2)
  }, 0)
  expected <- sum(rate * (1 - same)) * nrow(obs)
  expect_lt(abs(sum(changed) - expected) / sqrt(expected), 5)
  # skewed frequencies: a Dirichlet(2) draw is not 0.5 everywhere
  expect_gt(sd(vapply(sim$truth$freqs, `[`, 0, 1)), 0.05)
  # dominant markers: a replaced phenotype scores the dominant allele with
  # probability 1 - (1 - q)^2
  d <- simulate_parentage(n_offspring = 3000, n_dams = 5, n_sires = 5, n_loci = 3,
                          marker = "dominant", freqs = c(0.2, 0.2, 0.2),
                          error_model = "replace", replace_rate = 1, missing = 0, seed = 2)
  ph <- unlist(d$genotypes[-1])
  expect_gt(binom.test(sum(ph), length(ph), 1 - 0.8^2)$p.value, 1e-6)
})

test_that("shares of unsampled parents, frequency shapes and life-history data", {
  sim <- simulate_parentage(n_offspring = 400, n_dams = 40, n_sires = 20,
                            p_unsampled = c(0.25, 0.5), n_loci = 4, n_alleles = 12,
                            freq_shape = Inf, seed = 4)
  expect_equal(sim$truth$us, c(dam = 10, sire = 10))
  expect_equal(sum(startsWith(sim$population$id, "F")), 30)
  expect_equal(sum(startsWith(sim$population$id, "M")), 10)
  # parents are drawn uniformly over all dams / sires, sampled or not
  expect_gt(binom.test(sum(!sim$pedigree$sire_sampled), 400, 0.5)$p.value, 1e-6)
  expect_equal(unname(unlist(sim$truth$freqs)), rep(1 / 12, 48))
  expect_error(simulate_parentage(p_unsampled = 0.2, n_unsampled_dams = 3), "not both")
  expect_error(simulate_parentage(freq_shape = 0), "'freq_shape' must be a positive")
  expect_error(simulate_parentage(E1 = c(0.01, 0.01), E2 = c(0.01, 0.01),
                                  replace_rate = c(0.1, 0.1, 0.1)), "'replace_rate'")
  # every individual has a sex and a birth year, adults born before offspring,
  # so build_candidates lists exactly the sampled adults of each sex
  pop <- sim$population
  expect_false(anyNA(pop$sex) || anyNA(pop$birth))
  adult <- !pop$id %in% sim$offspring
  expect_lt(max(pop$birth[adult]), min(pop$birth[!adult]))
  bc <- build_candidates(pop, sim$offspring[1:3])
  ref <- sim$candidates[sim$candidates$offspring %in% sim$offspring[1:3], ]
  expect_setequal(paste(bc$offspring, bc$candidate, bc$role),
                  paste(ref$offspring, ref$candidate, ref$role))
})
