# Makes the bundled demo data set with the package's own simulator:
#   Rscript inst/extdata/make-data.R   (from the package root)
library(Deredov)
sim <- simulate_parentage(n_offspring = 100, n_dams = 100, n_sires = 100,
                          n_unsampled_dams = 25, n_unsampled_sires = 25,
                          n_loci = 10, n_alleles = 12, E1 = 0.02, E2 = 0.01,
                          missing = 0.03, repeat_rate = 0.1, ungenotyped = 0.02,
                          beta = -2, seed = 20261212)
out <- "inst/extdata"
write.csv(sim$genotypes, file.path(out, "genotypes.csv"), row.names = FALSE)
write.csv(sim$population, file.path(out, "population.csv"), row.names = FALSE)
write.csv(sim$pedigree, file.path(out, "pedigree.csv"), row.names = FALSE)
truth <- data.frame(parameter = c("E1", "E2", "us[dam]", "us[sire]",
                                  "beta[dam:distance]", "beta[sire:distance]"),
                    value = c(sim$truth$E1, sim$truth$E2, sim$truth$us, sim$truth$beta))
write.csv(truth, file.path(out, "truth.csv"), row.names = FALSE)
