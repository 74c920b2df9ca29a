# Memory footprint of a long run: a 100,000-iteration chain with every part
# estimated, watched from a second process that samples the resident set
# size of this one. Run from the package root:
#   R_LIBS=$PWD/.lib Rscript tools/long-run-memory.R [iterations]
# Prints the resident size before, during (min / max over the samples) and
# after the run.
library(Deredov)
nitt <- as.integer(commandArgs(TRUE)[1])
if (is.na(nitt)) nitt <- 100000L

rss_mb <- function(pid = Sys.getpid()) {
  s <- readLines(sprintf("/proc/%d/status", pid))
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS", s, value = TRUE))) / 1024
}

sim <- simulate_parentage(n_offspring = 40, n_dams = 12, n_sires = 12, n_unsampled_dams = 3,
                          n_unsampled_sires = 3, n_loci = 12, beta = -2, seed = 11)
dat <- prepare_data(sim$genotypes, sim$candidates, covariates = "distance")
# a short run first, so that everything the package loads is loaded
invisible(run_parentage(dat, nitt = 200, burnin = 50, thin = 10, seed = 1, tune = FALSE))
invisible(gc())
before <- rss_mb()

# the watcher: samples this process's resident size every second
log <- tempfile()
watch <- sprintf("while kill -0 %d 2>/dev/null; do grep VmRSS /proc/%d/status >> %s; sleep 1; done",
                 Sys.getpid(), Sys.getpid(), log)
system2("sh", c("-c", shQuote(watch)), wait = FALSE)
t0 <- Sys.time()
fit <- run_parentage(dat, nitt = nitt, burnin = 1000, thin = 100, seed = 2, tune = FALSE,
                     store_freqs = FALSE)
secs <- as.numeric(Sys.time() - t0, units = "secs")
invisible(gc())
after <- rss_mb()
during <- as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", readLines(log))) / 1024
cat(sprintf("iterations %d in %.0f s; stored %d samples\n", nitt, secs, fit$nstore))
cat(sprintf("resident MB: before %.1f, during min %.1f max %.1f (%d samples, first third max %.1f, last third max %.1f), after %.1f\n",
            before, min(during), max(during), length(during),
            max(during[seq_len(max(1, length(during) %/% 3))]),
            max(utils::tail(during, max(1, length(during) %/% 3))), after))
