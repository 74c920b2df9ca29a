# Knowing more must not cost more: the default analysis of one population
# with and without the mothers recorded as known parents (every genotyped
# true mother given, as a field study records social mothers), beside the
# same analysis with nothing known, in the same run.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/known_parents.R [--seed=S]
#       [--loci=N] [--alleles=K]
#
# Scenario: simulate_generations() (8 cohorts of 100, 30% of adults never
# genotyped; the two youngest cohorts are the offspring, every genotyped
# older individual of the right sex a candidate by age), 200 SNPs with 0.5%
# of genotypes replaced by random ones (--loci, --alleles change the
# markers). Printed per run: time, iterations, whether the convergence
# criteria were met, the effective sample sizes of the unsampled numbers,
# and the share of genotyped true sires assigned at p >= 0.95 with the
# false sires at p >= 0.95.

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[length(hit)]) else default
}
seed <- as.integer(opt("seed", "1"))
n_loci <- as.integer(opt("loci", "200"))
n_alleles <- as.integer(opt("alleles", "2"))
suppressPackageStartupMessages(library(Deredov))

sim <- simulate_generations(n_loci = n_loci, n_alleles = n_alleles, error_rate = 0.005,
                            seed = seed)
truth <- sim$pedigree
pop <- sim$population
typed <- sim$genotypes$id
known <- truth$dam[match(pop$id, truth$offspring)]
pop$mother <- ifelse(pop$id %in% sim$offspring & known %in% typed, known, NA)
cat(sprintf("population: %d individuals, %d offspring, %d with a known (genotyped) mother\n",
            nrow(pop), length(sim$offspring), sum(!is.na(pop$mother))))

one_run <- function(label, population) {
  t0 <- proc.time()[["elapsed"]]
  cand <- build_candidates(population, sim$offspring)
  dat <- prepare_data(sim$genotypes, cand, population = population)
  fit <- run_parentage(dat, seed = 1)
  p <- parentage(fit, screen = FALSE)
  el <- proc.time()[["elapsed"]] - t0
  pt <- Deredov:::param_table(fit)
  us <- pt[grepl("^us", rownames(pt)), , drop = FALSE]
  tr <- truth[match(p$offspring, truth$offspring), ]
  sampled <- tr$sire %in% typed
  sure <- !is.na(p$p_sire) & p$p_sire >= 0.95 & !is.na(p$sire)
  found <- mean(sure[sampled] & p$sire[sampled] == tr$sire[sampled])
  false <- sum(sure & (is.na(tr$sire) | p$sire != tr$sire)) / nrow(p) * 100
  cat(sprintf("%-26s %7.1f s %6d iterations  converged %-5s  ESS %s  sires found %.3f  false sires /100 %.2f\n",
              label, el, fit$settings$nitt, isTRUE(fit$converged),
              paste(sprintf("%s %.0f", rownames(us), us$ess), collapse = ", "), found, false))
}
one_run("nothing known", pop[setdiff(names(pop), "mother")])
one_run("mothers known", pop)
