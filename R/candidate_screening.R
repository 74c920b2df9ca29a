# The native screening of candidate parents, seen from R: the population's
# rules and genotypes as flat vectors, one streaming pass over the
# offspring in the native library (on several threads), and only the pairs
# it keeps coming back as rows.

# Number of threads of the native screening: the option Deredov.threads,
# else every core (two under R CMD check's core limit).
screening_threads <- function() {
  n <- getOption("Deredov.threads")
  if (is.null(n)) {
    n <- tryCatch(parallel::detectCores(), error = function(e) 1L)
    if (is.na(n)) n <- 1L
    if (nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) n <- min(n, 2L)
  }
  if (!is.numeric(n) || length(n) != 1 || is.na(n) || n < 1)
    stop_arg("option 'Deredov.threads' must be a positive number, got %s", show_value(n))
  as.integer(min(n, 256))
}

# Genotype rows of the individuals `ids` for the native screening: the
# codes of each genotyped individual (repeat samples merged as
# consensus_genotypes() merges them: the first typed sample at each locus)
# and, per id, its row (0-based; -1 when it has no genotype).
screening_genotypes <- function(g, ids) {
  codes <- g$codes
  sid <- g$sample_id
  rows_of <- g$ids
  if (anyDuplicated(sid)) {
    ind <- match(sid, rows_of)
    merged <- matrix(missing_allele, length(rows_of), ncol(codes))
    for (l in seq_along(g$loci)) {
      cols <- c(2L * l - 1L, 2L * l)
      ok <- which(codes[, cols[1]] != missing_allele)
      first <- ok[!duplicated(ind[ok])]
      merged[ind[first], cols] <- codes[first, cols]
    }
    codes <- merged
  }
  row <- match(ids, rows_of) - 1L
  row[is.na(row)] <- -1L
  storage.mode(codes) <- "integer"
  list(genotyped = TRUE, codes = codes, nloci = length(g$loci),
       biallelic = all(g$nall == 2L), geno_row = row)
}

# Mismatches of offspring `a` and candidates `b` (ids of `ids`); 0 where
# either has no genotype, as the screening counts them.
pair_mismatch_counts <- function(geno, ids, a, b) {
  if (!length(a)) return(integer(0))
  mm <- dr_pair_mismatches(c(geno, list(nind = length(ids), a = match(a, ids),
                                             b = match(b, ids))))
  mm[is.na(mm)] <- 0L
  mm
}

# The native pass: candidate pairs of the offspring at population rows `oi`
# by sex (role_of), birth and death years b and d, min_age and, with
# `geno`, mismatches above max_mismatch (NULL: none screened); roles whose
# known parent is recorded are skipped. Returns the kept rows (1-based
# offspring position, population row, role, mismatches, dropped) and the
# per-offspring counts of the pairs screening dropped.
native_candidate_pairs <- function(ids, role_of, b, d, offspring, oi, known, min_age,
                                   geno = NULL, max_mismatch = NULL, keep_dropped = FALSE,
                                   engine = "local") {
  args <- list(nind = length(ids), can_dam = as.integer(role_of$dam),
               can_sire = as.integer(role_of$sire),
               is_offspring = as.integer(ids %in% offspring), birth = as.double(b),
               death = as.double(d), off_ind = as.integer(oi - 1L),
               skip_dam = as.integer(!is.na(known$dam)), skip_sire = as.integer(!is.na(known$sire)),
               min_age = as.double(min_age),
               max_mismatch = if (is.null(max_mismatch)) -1L else as.integer(max_mismatch),
               keep_dropped = isTRUE(keep_dropped), threads = screening_threads(),
               genotyped = FALSE)
  if (!is.null(geno)) args <- utils::modifyList(args, geno)
  if (engine == "future") return(future_candidate_pairs(args))
  dr_screen_candidates(args)
}

# The pass split over the workers of the user's future plan: the offspring
# in chunks (four per worker), each chunk screened by the native library on
# a worker with that worker's threads, the chunks' pairs joined in
# offspring order. Every worker receives the population and the genotypes.
future_candidate_pairs <- function(args) {
  if (!requireNamespace("future.apply", quietly = TRUE))
    stop_arg("engine = \"future\" needs the package future.apply")
  n <- length(args$off_ind)
  k <- max(1L, min(n, 4L * future::nbrOfWorkers()))
  parts <- split(seq_len(n), ceiling(seq_len(n) * k / n))
  res <- future.apply::future_lapply(parts, function(p) {
    a <- args
    a$off_ind <- a$off_ind[p]
    a$skip_dam <- a$skip_dam[p]
    a$skip_sire <- a$skip_sire[p]
    a$threads <- screening_threads()
    r <- dr_screen_candidates(a)
    r$offspring <- p[r$offspring]
    r
  }, future.seed = NULL)
  join <- function(name) unlist(lapply(res, `[[`, name), use.names = FALSE)
  out <- lapply(stats::setNames(nm = setdiff(names(res[[1]]), "left_out")), join)
  out$left_out <- Reduce(`|`, lapply(res, `[[`, "left_out"))
  out[names(res[[1]])]
}
