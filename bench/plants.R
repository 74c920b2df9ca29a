# A stand of hermaphrodite trees as a plant ecologist samples it: 300 seeds
# collected on 30 known mother trees, about 10% of them selfed, 15% of the
# pollen from outside the stand, the rest from stand trees with weights
# falling exponentially with distance (scale 60 m), 10 microsatellites,
# coordinates in metres; seeds take their mother's position. Runs the
# default analysis and prints the selfing and immigration estimates with
# their 95% intervals beside the truth, the kernel scale, the assignments
# and the run time. Run from the package root after `make install`:
#   R_LIBS=$PWD/.lib Rscript bench/plants.R [--markers=msat|aflp]
# --markers=aflp types the same kind of stand at 150 dominant markers
# (presence or absence of a band) instead of 10 microsatellites.
suppressPackageStartupMessages(library(Deredov))
source("tests/testthat/helper-plants.R")
args <- commandArgs(trailingOnly = TRUE)
aflp <- any(args == "--markers=aflp")

truth <- list(selfing = 0.10, immigration = 0.15, scale = 60)
sim <- simulate_plants(n_trees = 120, n_mothers = 30, seeds_per_mother = 10,
                       n_loci = if (aflp) 150 else 10, n_alleles = if (aflp) 2 else 10,
                       selfing = truth$selfing,
                       immigration = truth$immigration, scale = truth$scale, side = 500,
                       seed = 2026)
cat(sprintf("stand: 120 trees, 300 seeds of 30 mothers; realised: %d selfed, %d immigrant pollen\n",
            sum(sim$truth$kind == "self"), sum(sim$truth$kind == "immigrant")))
cand <- build_candidates(sim$population, sim$offspring, sex = NULL, coords = c("x", "y"),
                         offspring_coords = "mother")
geno <- sim$genotypes
if (aflp) {
  # a band where either allele is the first one (coded 102)
  first <- seq(2, ncol(geno), 2)
  geno <- data.frame(id = geno$id, lapply(stats::setNames(first, sprintf("B%03d", seq_along(first))),
                                          function(j) as.integer(geno[[j]] == 102 | geno[[j + 1]] == 102)))
}
dat <- prepare_data(geno, cand, population = sim$population, covariates = "distance",
                    marker = if (aflp) "dominant" else "codominant")
t0 <- proc.time()[["elapsed"]]
fit <- run_parentage(dat, seed = 1)
run_time <- proc.time()[["elapsed"]] - t0
ms <- mating_summary(fit)
p <- parentage(fit, screen = FALSE)

cat(sprintf("\nrun: %.1f s, %d iterations, converged: %s\n", run_time, fit$settings$nitt,
            isTRUE(fit$converged)))
print(round(Deredov:::param_table(fit), 3))
cat("\n")
print(ms)
row <- function(q) ms[ms$quantity == q & ms$role %in% c("both", "sire"), ][1, ]
show <- function(label, q, true, real) {
  r <- row(q)
  cat(sprintf("%-24s estimate %.3f [%.3f, %.3f]  truth %.3f (realised %s)  covered: %s\n", label,
              r$estimate, r$lower, r$upper, true, real,
              if (r$lower <= true && true <= r$upper) "yes" else "NO"))
}
cat("\n")
show("selfing rate", "selfing", truth$selfing, format(mean(sim$truth$kind == "self"), digits = 3))
show("pollen immigration", "unsampled_sire", truth$immigration,
     format(mean(sim$truth$kind == "immigrant"), digits = 3))
show("kernel scale (m)", "kernel_scale", truth$scale, "-")
sure <- p$p_sire >= 0.95
right <- ifelse(is.na(p$sire), is.na(sim$truth$sire), p$sire %in% sim$truth$sire &
                  p$sire == sim$truth$sire)
right[is.na(right)] <- FALSE
cat(sprintf("pollen donors (sampled or unsampled) at p >= 0.95: %d of 300, %d of them wrong\n",
            sum(sure), sum(sure & !right)))
