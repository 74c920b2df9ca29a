# A stand of hermaphrodite trees with known mothers: seeds collected on
# mother trees (no coordinates of their own), a share of them selfed, a
# share pollinated from outside the stand, the rest by stand trees with
# weights falling exponentially with distance. Also used by
# bench/plants.R.
simulate_plants <- function(n_trees = 60, n_mothers = 30, seeds_per_mother = 10, n_loci = 10,
                            n_alleles = 8, selfing = 0.1, immigration = 0.15, scale = 60,
                            side = 500, missing = 0.02, ungenotyped = 0, seed = 1) {
  set.seed(seed)
  freqs <- lapply(seq_len(n_loci), function(l) {
    f <- stats::rgamma(n_alleles, 2)
    f / sum(f)
  })
  gamete <- function(g) vapply(seq_len(n_loci), function(l) g[l, sample.int(2, 1)], 0)
  outside <- function() vapply(freqs, function(f) sample.int(n_alleles, 1, prob = f), 0)
  trees <- lapply(seq_len(n_trees), function(i) cbind(outside(), outside()))
  x <- stats::runif(n_trees, 0, side)
  y <- stats::runif(n_trees, 0, side)
  tree_ids <- sprintf("T%02d", seq_len(n_trees))
  n_seeds <- n_mothers * seeds_per_mother
  mother <- rep(seq_len(n_mothers), each = seeds_per_mother)
  kind <- sample(c("self", "immigrant", "outcross"), n_seeds, replace = TRUE,
                 prob = c(selfing, immigration, 1 - selfing - immigration))
  sire <- rep(NA_integer_, n_seeds)
  seeds <- vector("list", n_seeds)
  for (k in seq_len(n_seeds)) {
    m <- mother[k]
    if (kind[k] == "self") sire[k] <- m
    if (kind[k] == "outcross") {
      w <- exp(-sqrt((x - x[m])^2 + (y - y[m])^2) / scale)
      w[m] <- 0
      sire[k] <- sample.int(n_trees, 1, prob = w)
    }
    pollen <- if (is.na(sire[k])) outside() else gamete(trees[[sire[k]]])
    seeds[[k]] <- cbind(gamete(trees[[m]]), pollen)
  }
  seed_ids <- sprintf("S%03d", seq_len(n_seeds))
  all <- c(trees, seeds)
  geno <- data.frame(id = c(tree_ids, seed_ids))
  for (l in seq_len(n_loci)) {
    a <- t(vapply(all, function(g) 100 + 2 * g[l, ], c(0, 0)))
    a[stats::runif(nrow(a)) < missing, ] <- NA
    geno[[sprintf("L%02d.1", l)]] <- a[, 1]
    geno[[sprintf("L%02d.2", l)]] <- a[, 2]
  }
  untyped <- if (ungenotyped > 0) sample(setdiff(seq_len(n_trees), seq_len(n_mothers)), ungenotyped)
  if (length(untyped)) geno <- geno[-untyped, ]
  population <- data.frame(id = c(tree_ids, seed_ids), x = c(x, rep(NA, n_seeds)),
                           y = c(y, rep(NA, n_seeds)),
                           mother = c(rep(NA, n_trees), tree_ids[mother]),
                           stringsAsFactors = FALSE)
  list(genotypes = geno, population = population, offspring = seed_ids,
       truth = data.frame(offspring = seed_ids, dam = tree_ids[mother], sire = tree_ids[sire],
                          kind = kind, stringsAsFactors = FALSE),
       ungenotyped = tree_ids[untyped])
}
