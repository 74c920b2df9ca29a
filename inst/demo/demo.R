# Parentage analysis of the bundled simulated data set, from the user's
# tables to a parentage table, compared with the known pedigree.
#   Rscript inst/demo/demo.R [plot file]   (default: deredov-demo.png)
library(Deredov)

dir <- system.file("extdata", package = "Deredov")
if (!nzchar(dir)) dir <- "inst/extdata"
geno <- read.csv(file.path(dir, "genotypes.csv"))
pop <- read.csv(file.path(dir, "population.csv"))
truth_ped <- read.csv(file.path(dir, "pedigree.csv"))
truth <- read.csv(file.path(dir, "truth.csv"))
args <- commandArgs(trailingOnly = TRUE)
plot_file <- if (length(args)) args[1] else "deredov-demo.png"

## 1. candidates: born before the offspring, of the right sex, with the
##    distance to the offspring as a covariate; candidates with more than
##    3 mismatching loci are dropped from the lists
offspring <- pop$id[pop$birth == max(pop$birth)]
cand <- build_candidates(pop, offspring, coords = c("x", "y"),
                         genotypes = geno, max_mismatch = 3)
dat <- prepare_data(geno, cand, population = pop, covariates = "distance")
print(dat)

## 2. the default analysis: pedigree, error rates, distance effects and
##    numbers of unsampled parents, with the true genotypes summed out, in two
##    chains run until they agree
fit <- run_parentage(dat, seed = 1)
print(summary(fit))

## 3. parentage against the known pedigree
p <- parentage(fit)
tr <- truth_ped[match(p$offspring, truth_ped$offspring), ]
true_dam <- ifelse(tr$dam_sampled, tr$dam, NA)
true_sire <- ifelse(tr$sire_sampled, tr$sire, NA)
same <- function(a, b) (is.na(a) & is.na(b)) | (!is.na(a) & !is.na(b) & a == b)
ok_dam <- same(p$dam, true_dam)
ok_sire <- same(p$sire, true_sire)
cat("\nParentage summary (first offspring; NA = unsampled parent):\n")
print(head(p[, c("offspring", "dam", "p_dam", "sire", "p_sire", "p_pair",
                 "p_dam_unsampled", "p_sire_unsampled")], 10), digits = 3, row.names = FALSE)
cat(sprintf("\nAccuracy against the known pedigree (%d offspring):\n", nrow(p)))
cat(sprintf("  most probable dam correct:  %5.1f%%\n", 100 * mean(ok_dam)))
cat(sprintf("  most probable sire correct: %5.1f%%\n", 100 * mean(ok_sire)))
cat(sprintf("  both correct:               %5.1f%%\n", 100 * mean(ok_dam & ok_sire)))
sampled_both <- tr$dam_sampled & tr$sire_sampled
cat(sprintf("  sampled parents found (offspring whose true parents were both sampled): %5.1f%%\n",
            100 * mean((ok_dam & ok_sire)[sampled_both])))
# a sampled parent without genotypes is told from an unsampled one by its
# covariates alone
typed_both <- sampled_both & tr$dam %in% geno$id & tr$sire %in% geno$id
cat(sprintf("  of those whose true parents were both genotyped:                        %5.1f%%\n",
            100 * mean((ok_dam & ok_sire)[typed_both])))

## 4. parameters beside their true values
pm <- colMeans(as.matrix(fit$samples))
est <- data.frame(parameter = names(pm), posterior_mean = round(pm, 4),
                  truth = truth$value[match(names(pm), truth$parameter)])
cat("\nPosterior means and true values:\n")
print(est, row.names = FALSE)

grDevices::png(plot_file, width = 900, height = 600)
plot(fit, type = "assignment")
invisible(grDevices::dev.off())
cat(sprintf("\nAssignment plot written to %s\n", plot_file))
