# Small helpers shared across the package.

`%||%` <- function(a, b) if (is.null(a)) b else a

# The native code's code for a missing genotype: the first allele code of a
# codominant pair, or a dominant phenotype.
missing_allele <- -999L

# Saves the caller's random-number state and returns a function restoring it.
save_seed <- function() {
  old <- if (exists(".Random.seed", envir = globalenv())) get(".Random.seed", envir = globalenv())
  function() {
    if (is.null(old)) {
      if (exists(".Random.seed", envir = globalenv())) rm(".Random.seed", envir = globalenv())
    } else {
      assign(".Random.seed", old, envir = globalenv())
    }
  }
}

split_ids <- function(n, ids) {
  ends <- cumsum(n)
  lapply(seq_along(n), function(i) ids[(ends[i] - n[i] + 1):ends[i]])
}

# One genotype row per individual for the screening entry points: the first
# non-missing sample at each locus.
consensus_genotypes <- function(dat) {
  w <- if (dat$mtype == 2L) dat$nloci else 2L * dat$nloci
  obs <- matrix(dat$Gobs, ncol = w, byrow = TRUE)
  out <- matrix(missing_allele, dat$nind, w)
  ind <- dat$id + 1L
  for (l in seq_len(dat$nloci)) {
    cols <- if (dat$mtype == 2L) l else c(2L * l - 1L, 2L * l)
    ok <- obs[, cols[1]] != missing_allele
    first <- !duplicated(ind[ok])
    rows <- which(ok)[first]
    out[ind[rows], cols] <- obs[rows, cols]
  }
  out
}
