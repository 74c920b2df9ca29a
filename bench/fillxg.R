# Times the genetic design matrices on the standard screening scenario:
# 1000 offspring x (40 candidate dams + 1 unsampled) x (40 candidate sires +
# 1 unsampled) x 15 loci x 10 alleles, codominant, 5% missing genotypes.
#
#   make install && R_LIBS=$PWD/.lib Rscript bench/fillxg.R
#
# Every figure is in nanoseconds per pair-locus and is printed beside
# references measured in the same run: the pair-by-pair reference versions
# of the same matrices and a plain streaming multiply over the same memory.
suppressPackageStartupMessages(library(Deredov))
source(file.path("bench", "timing.R"))
set.seed(2024)

noff <- 1000L; nfem <- 200L; nmal <- 200L; ncand <- 40L; nloci <- 15L; nall <- 10L
nind <- noff + nfem + nmal
freqs <- unlist(lapply(seq_len(nloci), function(l) { f <- rgamma(nall, 2); f / sum(f) }))
draw <- function(n, l) sample.int(nall, n, TRUE, freqs[(l - 1) * nall + 1:nall]) - 1L
G <- matrix(0L, nind, 2 * nloci)
for (l in seq_len(nloci)) {
  G[, 2 * l - 1] <- draw(nind, l)
  G[, 2 * l] <- draw(nind, l)
}
Gobs <- G
miss <- matrix(runif(nind * nloci) < 0.05, nind)
for (l in seq_len(nloci)) Gobs[miss[, l], 2 * l - 1] <- -999L
fem <- noff + seq_len(nfem) - 1L
mal <- noff + nfem + seq_len(nmal) - 1L
damid <- unlist(lapply(seq_len(noff), function(i) c(sample(fem, ncand), nind)))
sireid <- unlist(lapply(seq_len(noff), function(i) c(sample(mal, ncand), nind + 1L)))
nd <- rep(ncand + 1L, noff)
npairs <- sum(as.numeric(nd) * nd)
pair_loci <- npairs * nloci
E1 <- 0.01; E2 <- 0.01

fill <- function() {
  Deredov:::dr_fillXG(nind, noff, nd, nd, nloci, rep(nall, nloci), nall, 0L, 0:(noff - 1L),
     as.integer(damid), as.integer(sireid), X = double(npairs), freqs, E1, E2,
     as.integer(t(Gobs)), 1L)$X
}
# one build of the design matrix by the shim: seconds
shim <- function(which, plain, reps, geno) {
  net_seconds(function(k)
    Deredov:::dr_test_design(as.integer(which), as.integer(plain), k, nind, noff, nd,
       nd, nloci, rep(nall, nloci), nall, 0:(noff - 1L), as.integer(damid), as.integer(sireid),
       freqs, E1, E2, as.integer(t(geno)), 1L, X = double(npairs)), as.integer(reps), 1L)
}
ns <- function(seconds) seconds * 1e9 / pair_loci
best <- function(n, f) min(vapply(seq_len(n), function(i) f(), numeric(1)))

x_stream <- rep(1, npairs)
stream <- best(7, function() {
  net_seconds(function(k) Deredov:::dr_bench_stream_pass(as.integer(npairs), k, x_stream),
              as.integer(nloci), 1L) * nloci
})
fill_xg <- best(7, function() system.time(fill())[["elapsed"]])
cervus <- best(7, function() shim(1, FALSE, 5L, Gobs))
cervus_plain <- best(3, function() shim(1, TRUE, 1L, Gobs))
mendel <- best(7, function() shim(0, FALSE, 5L, G))
mendel_plain <- best(3, function() shim(0, TRUE, 1L, G))

cat(sprintf("%d offspring x %d x %d pairs x %d loci = %.3g pair-loci (best of several runs)\n",
            noff, ncand + 1L, ncand + 1L, nloci, pair_loci))
row <- function(what, s) cat(sprintf("  %-44s %8.2f ns/pair-locus  %8.1f ms\n", what, ns(s), s * 1e3))
row("fillXG entry point (unpack + build + copy)", fill_xg)
row("observed_pair_rows", cervus)
row("observed_pair_rows, pair-by-pair reference", cervus_plain)
row("mendelian_pair_rows", mendel)
row("mendelian_pair_rows, pair-by-pair reference", mendel_plain)
row("streaming multiply over the same memory", stream)
cat(sprintf("  speed-up over the reference: observed_pair_rows %.1fx, mendelian_pair_rows %.1fx\n",
            cervus_plain / cervus, mendel_plain / mendel))
