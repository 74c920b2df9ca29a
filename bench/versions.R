# Two installed versions of the package on the same data, in the same run:
# the README path (build_candidates(), prepare_data(), run_parentage(),
# parentage(), every default) timed in fresh R processes that alternate
# between the versions, so that both see the same machine.
#
#   R_LIBS=$PWD/.lib Rscript bench/versions.R --lib-a=DIR --lib-b=DIR
#       [--scenario=msat|snp] [--reps=N] [--seed=S]
#
# Install a reference version into its own library first, e.g.
#   git archive <commit> | tar -x -C /tmp/ref && R CMD INSTALL --library=/tmp/reflib /tmp/ref
# Scenarios (simulate_parentage() of the version under --lib-b):
#   msat  the microsatellite peer data of bench/peers.R: 600 offspring,
#         120 dams and 120 sires (25% unsampled), 15 loci x 12 alleles,
#         2% errors, 3% missing
#   snp   the SNP peer data: 700 offspring, 150 dams and 150 sires (20%
#         unsampled), 200 SNPs, 1% errors, 2% missing
# Printed per version: median wall and CPU time (the chains' processes
# included), iterations, and the share of genotyped true parents assigned;
# then the ratios b / a.

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[length(hit)]) else default
}
libs <- c(a = opt("lib-a", ""), b = opt("lib-b", ""))
if (!all(nzchar(libs))) stop("give --lib-a and --lib-b")
scenario <- opt("scenario", "msat")
reps <- as.integer(opt("reps", "3"))
seed <- as.integer(opt("seed", "1"))

make_data <- function(lib) {
  callr::r(function(scenario, seed) {
    suppressPackageStartupMessages(library(Deredov))
    sim <- if (scenario == "msat")
      simulate_parentage(n_offspring = 600, n_dams = 120, n_sires = 120, p_unsampled = 0.25,
                         n_loci = 15, n_alleles = 12, freq_shape = 2, error_model = "replace",
                         replace_rate = 0.02, missing = 0.03, seed = seed)
    else
      simulate_parentage(n_offspring = 700, n_dams = 150, n_sires = 150, p_unsampled = 0.2,
                         n_loci = 200, n_alleles = 2, error_model = "replace",
                         replace_rate = 0.01, missing = 0.02, seed = seed)
    ids <- unique(sim$genotypes$id)
    list(genotypes = sim$genotypes,
         population = sim$population[sim$population$id %in% ids, c("id", "sex", "birth")],
         offspring = sim$offspring, truth = sim$pedigree, typed = ids)
  }, list(scenario, seed), libpath = c(lib, .libPaths()))
}

one_run <- function(lib, inp) {
  callr::r(function(inp) {
    suppressPackageStartupMessages(library(Deredov))
    t0 <- proc.time()
    cand <- build_candidates(inp$population, inp$offspring)
    dat <- prepare_data(inp$genotypes, cand)
    fit <- suppressWarnings(run_parentage(dat))
    p <- parentage(fit)
    t <- proc.time() - t0
    list(wall = t[["elapsed"]], cpu = sum(t[c("user.self", "sys.self", "user.child", "sys.child")],
                                          na.rm = TRUE),
         nitt = fit$settings$nitt, p = p[c("offspring", "dam", "sire")])
  }, list(inp), libpath = c(lib, .libPaths()))
}

found <- function(p, inp) {
  tr <- inp$truth[match(p$offspring, inp$truth$offspring), ]
  ok <- function(role) {
    sampled <- tr[[paste0(role, "_sampled")]]
    got <- p[[role]][sampled]
    mean(!is.na(got) & got == tr[[role]][sampled])
  }
  c(dam = ok("dam"), sire = ok("sire"))
}

inp <- make_data(libs[["b"]])
runs <- list(a = list(), b = list())
for (k in seq_len(reps)) for (v in c("a", "b")) {
  r <- one_run(libs[[v]], inp)
  cat(sprintf("  %s run %d: wall %.1f s, CPU %.1f s, %d iterations\n", v, k, r$wall, r$cpu, r$nitt))
  runs[[v]][[k]] <- r
}
load <- strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3]
cat(sprintf("\n%s scenario, %d offspring; %d run(s) per version, medians; load %s\n", scenario,
            length(inp$offspring), reps, paste(load, collapse = " ")))
tab <- do.call(rbind, lapply(c("a", "b"), function(v) {
  r <- runs[[v]]
  f <- found(r[[1]]$p, inp)
  data.frame(version = v, lib = libs[[v]], wall_s = median(sapply(r, `[[`, "wall")),
             cpu_s = median(sapply(r, `[[`, "cpu")), iterations = median(sapply(r, `[[`, "nitt")),
             found_dam = round(f[["dam"]], 4), found_sire = round(f[["sire"]], 4))
}))
print(tab, row.names = FALSE)
cat(sprintf("ratio b / a: wall %.2f, CPU %.2f\n", tab$wall_s[2] / tab$wall_s[1],
            tab$cpu_s[2] / tab$cpu_s[1]))
