# Genotype-sampler benchmark: nanoseconds per individual-locus of one sweep
# of sweep_codominant_genotypes (codominant) and sweep_dominant_genotypes (dominant) on a random pedigree, beside
# a plain streaming pass over the genotype arrays as a reference.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/sampg.R
library(Deredov)
set.seed(2024)

nfound <- 400; noff <- 1600; nind <- nfound + noff
nloci <- 10; nall <- 10; nsweep <- 50
A <- lapply(seq_len(nloci), function(l) { a <- rgamma(nall, 2); a / sum(a) })

# Pedigree: founders without parents; each offspring has a sampled dam and
# sire from earlier individuals, or (one time in five each) an unsampled one.
dam <- sire <- rep(nind + 5L, nind)
for (i in (nfound + 1):nind) {
  if (runif(1) > 0.2) dam[i] <- sample.int(i - 1, 1) - 1L
  if (runif(1) > 0.2) sire[i] <- sample.int(i - 1, 1) - 1L
}

simulate <- function(codominant) {
  w <- if (codominant) 2 * nloci else nloci
  G <- matrix(0L, nind, w)
  for (i in seq_len(nind)) for (l in seq_len(nloci)) {
    pick <- function(p) {
      if (p >= nind) return(sample.int(nall, 1, prob = A[[l]]) - 1L)
      G[p + 1, 2 * l - 1 + (runif(1) < 0.5)]
    }
    if (codominant) {
      G[i, 2 * l - 1] <- pick(dam[i]); G[i, 2 * l] <- pick(sire[i])
    } else {
      t1 <- function(p) if (p >= nind) runif(1) < 0.6 else runif(1) < G[p + 1, l] / 2
      G[i, l] <- t1(dam[i]) + t1(sire[i])
    }
  }
  # One sample per individual, a second for one in four; 10% missing loci,
  # 2% of codominant alleles miscalled.
  reps <- 1L + (runif(nind) < 0.25)
  id <- rep(seq_len(nind) - 1L, reps)
  Gobs <- G[id + 1, , drop = FALSE]
  for (l in seq_len(nloci)) {
    miss <- runif(length(id)) < 0.1
    if (codominant) {
      err <- runif(length(id)) < 0.02
      Gobs[err, 2 * l] <- sample.int(nall, sum(err), replace = TRUE) - 1L
      Gobs[miss, 2 * l - 1] <- -999L
    } else {
      Gobs[, l] <- as.integer(Gobs[, l] > 0)
      Gobs[miss, l] <- -999L
    }
  }
  list(G = G, Gobs = Gobs, id = id, w = w)
}

time_sweeps <- function(mtype) {
  d <- simulate(mtype == 1)
  Al <- if (mtype == 1) A else lapply(A, function(a) c(0.4, 0.6))
  na <- if (mtype == 1) rep(nall, nloci) else rep(2L, nloci)
  run <- function() Deredov:::dr_test_sample_genotypes(as.integer(mtype), as.integer(nind),
                       as.integer(length(d$id)), as.integer(nloci), as.integer(na),
                       as.integer(t(d$Gobs)), as.integer(t(d$G)), as.double(unlist(Al)),
                       d$id, integer(length(d$id)), 1L, 0.01, 0.01, 1L, 0L, as.integer(dam),
                       as.integer(sire), 1L, as.integer(nsweep), 0L, integer(1), integer(1),
                       G = integer(nind * d$w), A = double(sum(na)), 0L)
  run()  # warm-up
  t <- min(replicate(3, system.time(run())[["elapsed"]]))
  ns <- 1e9 * t / (nsweep * nind * nloci)
  # Reference: one streaming pass over the same genotype arrays, per
  # individual-locus.
  v <- c(as.integer(d$G), as.integer(d$Gobs))
  reps <- 200
  tr <- min(replicate(3, system.time(for (k in seq_len(reps)) sum(v))[["elapsed"]]))
  ref <- 1e9 * tr / (reps * nind * nloci)
  # Second reference: one Bernoulli draw from R's generator, the unit that
  # every categorical draw of the samplers is made of.
  pr <- runif(1e6)
  tb <- min(replicate(3, system.time(rbinom(1e6, 1, pr))[["elapsed"]]))
  bern <- 1e9 * tb / 1e6
  cat(sprintf(paste("%-9s %7.1f ns per individual-locus | streaming pass %5.2f ns (x%.0f)",
                    "| Bernoulli draw %5.1f ns (x%.1f)\n"),
              if (mtype == 1) "sweep_codominant_genotypes" else "sweep_dominant_genotypes", ns, ref, ns / ref, bern, ns / bern))
}

cat(sprintf("%d individuals (%d offspring), %d loci, %d alleles, %d sweeps, estA on\n",
            nind, noff, nloci, nall, nsweep))
time_sweeps(1)
time_sweeps(2)
