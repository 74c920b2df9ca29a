# Simulated data sets shared by several test files.

# Offspring whose observed genotypes carry random genotypes at three loci: the
# joint model's Gibbs steps alone, started from the most likely pairs and from
# every parent unsampled, lock and disagree on some of these offspring.
replaced_errors_data <- function() {
  set.seed(11)
  sim <- simulate_parentage(n_offspring = 60, n_dams = 20, n_sires = 20, n_unsampled_dams = 8,
                            n_unsampled_sires = 8, n_loci = 12, n_alleles = 6, E1 = 0.01,
                            E2 = 0.01, seed = 11)
  g <- sim$genotypes
  loci <- sub("\\.1$", "", grep("\\.1$", names(g), value = TRUE))
  for (o in sample(sim$pedigree$offspring, 12)) for (l in sample(loci, 3)) {
    al <- unique(stats::na.omit(c(g[[paste0(l, ".1")]], g[[paste0(l, ".2")]])))
    g[g$id == o, paste0(l, c(".1", ".2"))] <- sample(al, 2, replace = TRUE)
  }
  prepare_data(g, sim$candidates)
}
