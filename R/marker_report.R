# Checks of markers and samples before a parentage analysis: locus
# statistics (diversity, Hardy-Weinberg, null alleles, exclusion power),
# call rates of individuals, and likely duplicate samples.

#' Check markers and samples before a parentage analysis
#'
#' Per locus: alleles, typed share, Ho, He, PIC, a Hardy-Weinberg test
#' (exact for two alleles, Monte Carlo exact for more), the null-allele
#' frequency (Brookfield's estimator 1) and the exclusion probabilities
#' (neither parent known, one parent known, the pair); per individual: the
#' share of loci typed; and likely duplicate samples. The formulas and
#' their references are on the help page (man/marker_report.Rd).
#' @export
marker_report <- function(genotypes, min_typed = 0.5, dup_min_loci = NULL,
                          dup_max_mismatch = 1, null_threshold = 0.05, hwe_alpha = 0.05,
                          hwe_perm = 2000, seed = NULL, ...) {
  g <- if (inherits(genotypes, "deredov_data")) genotypes$genotypes
       else read_genotypes(genotypes, ...)
  report_markers(g, min_typed, dup_min_loci, dup_max_mismatch, null_threshold, hwe_alpha,
                 hwe_perm, seed)
}

# The report of a genotype object; `duplicates = FALSE` skips the search for
# duplicate samples, which compares every pair of individuals.
report_markers <- function(g, min_typed = 0.5, dup_min_loci = NULL, dup_max_mismatch = 1,
                           null_threshold = 0.05, hwe_alpha = 0.05, hwe_perm = 2000,
                           seed = NULL, duplicates = TRUE) {
  check_prob(min_typed, "min_typed", len = 1)
  check_count(dup_max_mismatch, "dup_max_mismatch", min = 0)
  check_number(null_threshold, "null_threshold", -1, 1)
  check_prob(hwe_alpha, "hwe_alpha", len = 1)
  check_count(hwe_perm, "hwe_perm", min = 0, max = 1e7)
  nl <- length(g$loci)
  if (is.null(dup_min_loci)) dup_min_loci <- min(nl, max(5L, ceiling(nl / 2)))
  check_count(dup_min_loci, "dup_min_loci", min = 1)
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  dominant <- g$marker == "dominant"
  ind <- individual_genotypes(g)
  loci <- if (dominant) dominant_locus_table(g, ind$G)
          else locus_table(g, ind$G, hwe_perm)
  loci$flag <- locus_flags(loci, null_threshold, hwe_alpha)
  typed <- rowMeans(!is.na(ind$G))
  indiv <- data.frame(id = ind$ids, samples = ind$samples, typed = typed,
                      repeat_mismatch = ind$repeat_mismatch,
                      low_call_rate = typed < min_typed, stringsAsFactors = FALSE)
  dups <- if (duplicates) duplicate_pairs(ind$G, ind$ids, dup_min_loci, dup_max_mismatch)
          else empty_duplicates()
  structure(list(loci = loci, individuals = indiv, duplicates = dups,
                 combined = combined_exclusion(loci), marker = g$marker,
                 settings = list(min_typed = min_typed, dup_min_loci = as.integer(dup_min_loci),
                                 dup_max_mismatch = as.integer(dup_max_mismatch),
                                 null_threshold = null_threshold, hwe_alpha = hwe_alpha,
                                 hwe_perm = as.integer(hwe_perm))),
            class = "deredov_marker_report")
}

# One genotype per individual and locus: the first typed sample, as the
# screening functions use it. Codominant genotypes are coded as one integer
# per unordered pair (NA = untyped). Also the number of loci at which the
# repeat samples of an individual disagree.
individual_genotypes <- function(g) {
  dominant <- g$marker == "dominant"
  nl <- length(g$loci)
  K <- max(g$nall)
  one <- vapply(seq_len(nl), function(l) {
    if (dominant) {
      v <- g$codes[, l]
      return(ifelse(v == -999L, NA_integer_, v))
    }
    a <- g$codes[, 2 * l - 1]
    b <- g$codes[, 2 * l]
    ifelse(a == -999L | b == -999L, NA_integer_, pmin(a, b) * K + pmax(a, b))
  }, integer(length(g$sample_id)))
  one <- matrix(one, ncol = nl)
  idx <- match(g$sample_id, g$ids)
  G <- matrix(NA_integer_, length(g$ids), nl, dimnames = list(g$ids, g$loci))
  disagree <- integer(length(g$ids))
  for (l in seq_len(nl)) {
    ok <- !is.na(one[, l])
    first <- ok & !duplicated(ifelse(ok, idx, -idx))
    G[idx[first], l] <- one[first, l]
    differs <- ok & one[, l] != G[idx, l]
    disagree <- disagree + (tabulate(idx[differs], length(g$ids)) > 0)
  }
  list(G = G, ids = g$ids, K = K, samples = tabulate(idx, length(g$ids)),
       repeat_mismatch = disagree)
}

locus_table <- function(g, G, hwe_perm) {
  K <- max(g$nall)
  rows <- lapply(seq_along(g$loci), function(l) {
    v <- G[, l]
    v <- v[!is.na(v)]
    n <- length(v)
    a1 <- v %/% K
    a2 <- v %% K
    cnt <- tabulate(c(a1, a2) + 1L, g$nall[l])
    p <- cnt / max(1, 2 * n)
    k <- sum(cnt > 0)
    s2 <- sum(p^2)
    he <- if (n > 1) 2 * n / (2 * n - 1) * (1 - s2) else NA_real_
    ho <- if (n > 0) mean(a1 != a2) else NA_real_
    hw <- hwe_test(a1, a2, g$nall[l], hwe_perm)
    ex <- exclusion_probs(p)
    data.frame(locus = g$loci[l], alleles = k, typed = n / nrow(G), n = n, Ho = ho, He = he,
               PIC = 1 - s2 - (s2^2 - sum(p^4)),
               Fis = if (!is.na(he) && he > 0) 1 - ho / he else NA_real_,
               hwe_p = hw$p, hwe_test = hw$test,
               null_freq = if (!is.na(he)) (he - ho) / (1 + he) else NA_real_,
               excl_neither = ex[1], excl_known = ex[2], excl_pair = ex[3],
               stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

# Dominant markers: the share typed and the share carrying the band; the
# statistics of codominant loci do not apply.
dominant_locus_table <- function(g, G) {
  na <- rep(NA_real_, ncol(G))
  data.frame(locus = g$loci, alleles = 2L, typed = colMeans(!is.na(G)),
             n = colSums(!is.na(G)), present = colMeans(G == 1L, na.rm = TRUE),
             Ho = na, He = na, PIC = na, Fis = na, hwe_p = na, hwe_test = "none",
             null_freq = na, excl_neither = na, excl_known = na, excl_pair = na,
             stringsAsFactors = FALSE)
}

# Exclusion probabilities of a locus from its allele frequencies p: of a
# random candidate parent when neither parent is known, of a random
# candidate for the second parent when the first is known, and of a random
# candidate pair (power sums a_k = sum p^k).
exclusion_probs <- function(p) {
  a <- vapply(2:6, function(k) sum(p^k), 0)
  a2 <- a[1]; a3 <- a[2]; a4 <- a[3]; a5 <- a[4]; a6 <- a[5]
  c(neither = 1 - 4 * a2 + 2 * a2^2 + 4 * a3 - 3 * a4,
    known = 1 - 2 * a2 + a3 + 2 * a4 - 3 * a5 - 2 * a2^2 + 3 * a2 * a3,
    pair = 1 + 4 * a4 - 4 * a5 - 3 * a6 - 8 * a2^2 + 8 * a2 * a3 + 2 * a3^2)
}

combined_exclusion <- function(loci) {
  comb <- function(x) if (all(is.na(x))) NA_real_ else 1 - prod(1 - x, na.rm = TRUE)
  c(neither = comb(loci$excl_neither), known = comb(loci$excl_known),
    pair = comb(loci$excl_pair))
}

# Hardy-Weinberg test of one locus (allele codes a1, a2 of the typed
# individuals): the exact test for two alleles, a Monte Carlo exact test
# for more (the alleles shuffled among individuals; the statistic is the
# probability of the genotype counts given the allele counts).
hwe_test <- function(a1, a2, nall, nperm) {
  n <- length(a1)
  cnt <- tabulate(c(a1, a2) + 1L, nall)
  k <- sum(cnt > 0)
  if (n < 2 || k < 2) return(list(p = NA_real_, test = "none"))
  if (k == 2) {
    minor <- min(cnt[cnt > 0])
    return(list(p = hwe_exact_biallelic(sum(a1 != a2), minor, n), test = "exact"))
  }
  if (nperm == 0) return(list(p = NA_real_, test = "none"))
  # log probability of the genotype counts up to a constant, for the
  # observed table and nperm shuffles at once (one column each)
  logp <- function(x, y) {
    x <- matrix(x, n)
    y <- matrix(y, n)
    cell <- pmin(x, y) * nall + pmax(x, y) + 1L + (col(x) - 1L) * nall * nall
    cnt <- matrix(tabulate(cell, nall * nall * ncol(x)), nall * nall)
    colSums(x != y) * log(2) - colSums(lfactorial(cnt))
  }
  obs <- logp(a1, a2)
  pool <- c(a1, a2)
  shuffled <- matrix(pool[vapply(seq_len(nperm), function(b) sample.int(2L * n),
                                 integer(2L * n))], 2L * n)
  sims <- logp(shuffled[seq_len(n), ], shuffled[n + seq_len(n), ])
  list(p = (1 + sum(sims <= obs + 1e-9)) / (nperm + 1), test = "monte carlo")
}

# Exact Hardy-Weinberg test of a biallelic locus: the probabilities of
# every heterozygote count given the allele counts, by their recurrence;
# the p-value sums those no more probable than the observed count.
hwe_exact_biallelic <- function(het, minor, n) {
  if (minor == 0) return(1)
  probs <- double(minor + 1)
  mid <- minor * (2 * n - minor) %/% (2 * n)
  if ((minor - mid) %% 2) mid <- mid + 1
  probs[mid + 1] <- 1
  hom_minor <- (minor - mid) / 2
  hom_major <- n - mid - hom_minor
  h <- mid
  while (h >= 2) {
    probs[h - 1] <- probs[h + 1] * h * (h - 1) / (4 * (hom_minor + 1) * (hom_major + 1))
    h <- h - 2
    hom_minor <- hom_minor + 1
    hom_major <- hom_major + 1
  }
  hom_minor <- (minor - mid) / 2
  hom_major <- n - mid - hom_minor
  h <- mid
  while (h <= minor - 2) {
    probs[h + 3] <- probs[h + 1] * 4 * hom_minor * hom_major / ((h + 2) * (h + 1))
    h <- h + 2
    hom_minor <- hom_minor - 1
    hom_major <- hom_major - 1
  }
  probs <- probs / sum(probs)
  min(1, sum(probs[probs <= probs[het + 1] * (1 + 1e-7)]))
}

locus_flags <- function(loci, null_threshold, hwe_alpha) {
  vapply(seq_len(nrow(loci)), function(l) {
    f <- character(0)
    if (!is.na(loci$null_freq[l]) && loci$null_freq[l] > null_threshold)
      f <- c(f, "null allele?")
    if (!is.na(loci$hwe_p[l]) && loci$hwe_p[l] < hwe_alpha) f <- c(f, "HWE")
    if (loci$alleles[l] < 2) f <- c(f, "monomorphic")
    paste(f, collapse = ", ")
  }, "")
}

# Pairs of individuals typed at min_loci or more loci in common and
# differing at max_mismatch or fewer. Each individual is compared with
# the later ones on a first block of loci, and only the pairs still
# within the limit are compared at every locus.
duplicate_pairs <- function(G, ids, min_loci, max_mismatch) {
  n <- nrow(G)
  out <- list()
  if (n < 2) return(empty_duplicates())
  Gt <- t(G)
  block <- seq_len(min(nrow(Gt), 32L))
  for (i in seq_len(n - 1L)) {
    j <- (i + 1L):n
    gi <- Gt[block, i]
    if (any(!is.na(gi))) {
      mm <- colSums(Gt[block, j, drop = FALSE] != gi, na.rm = TRUE)
      j <- j[mm <= max_mismatch]
      if (!length(j)) next
    }
    sub <- Gt[, j, drop = FALSE]
    both <- !is.na(sub) & !is.na(Gt[, i])
    common <- colSums(both)
    mm <- colSums(sub != Gt[, i] & both, na.rm = TRUE)
    hit <- common >= min_loci & mm <= max_mismatch
    if (any(hit)) out[[length(out) + 1L]] <-
      data.frame(id1 = ids[i], id2 = ids[j[hit]], loci_compared = common[hit],
                 mismatches = mm[hit], stringsAsFactors = FALSE)
  }
  if (!length(out)) return(empty_duplicates())
  res <- do.call(rbind, out)
  rownames(res) <- NULL
  res
}

empty_duplicates <- function()
  data.frame(id1 = character(0), id2 = character(0), loci_compared = integer(0),
             mismatches = integer(0), stringsAsFactors = FALSE)

#' @export
print.deredov_marker_report <- function(x, ...) {
  lo <- x$loci
  ind <- x$individuals
  s <- x$settings
  cat(sprintf("Marker report: %d %s loci, %d individuals (%d samples)\n", nrow(lo), x$marker,
              nrow(ind), sum(ind$samples)))
  cat(sprintf("  typed: %.1f%% of genotypes; alleles per locus: %s\n",
              100 * mean(ind$typed), paste(range(lo$alleles), collapse = "-")))
  if (x$marker == "codominant") {
    cat(sprintf("  mean Ho %.3f, mean He %.3f, mean PIC %.3f\n", mean(lo$Ho, na.rm = TRUE),
                mean(lo$He, na.rm = TRUE), mean(lo$PIC, na.rm = TRUE)))
    cat(sprintf("  combined exclusion probability: neither parent known %.4f, one parent known %.4f, parent pair %.6f\n",
                x$combined[["neither"]], x$combined[["known"]], x$combined[["pair"]]))
    cols <- c("locus", "alleles", "typed", "Ho", "He", "PIC", "hwe_p", "null_freq",
              "excl_neither", "excl_known", "excl_pair", "flag")
    tab <- lo[, cols]
    num <- vapply(tab, is.double, TRUE)
    tab[num] <- lapply(tab[num], round, 3)
    cat("\n")
    print(tab, row.names = FALSE)
  }
  flagged <- lo$locus[nzchar(lo$flag)]
  cat(sprintf("\nLoci flagged: %s\n", if (length(flagged))
    paste(sprintf("%s (%s)", flagged, lo$flag[nzchar(lo$flag)]), collapse = "; ") else "none"))
  low <- ind[ind$low_call_rate, , drop = FALSE]
  cat(sprintf("Individuals typed at fewer than %.0f%% of loci: %s\n", 100 * s$min_typed,
              if (nrow(low)) paste(sprintf("%s (%.0f%%)", utils::head(low$id, 20),
                                           100 * utils::head(low$typed, 20)), collapse = ", ")
              else "none"))
  if (nrow(low) > 20) cat(sprintf("  ... %d more\n", nrow(low) - 20))
  rep_bad <- ind[ind$repeat_mismatch > 0, , drop = FALSE]
  if (nrow(rep_bad))
    cat(sprintf("Repeat samples disagreeing: %s%s\n",
                paste(sprintf("%s (%d loc%s)", utils::head(rep_bad$id, 20),
                              utils::head(rep_bad$repeat_mismatch, 20),
                              ifelse(utils::head(rep_bad$repeat_mismatch, 20) == 1, "us", "i")),
                      collapse = ", "),
                if (nrow(rep_bad) > 20) sprintf(", ... %d more", nrow(rep_bad) - 20) else ""))
  d <- x$duplicates
  cat(sprintf("Likely duplicate samples (>= %d loci compared, <= %d mismatching): %s\n",
              s$dup_min_loci, s$dup_max_mismatch,
              if (nrow(d)) paste(sprintf("%s = %s (%d/%d loci differ)", d$id1, d$id2,
                                         d$mismatches, d$loci_compared), collapse = "; ")
              else "none"))
  invisible(x)
}

# The few lines a prepared data set prints about its markers and samples.
marker_report_brief <- function(g) {
  # the search for duplicates compares every pair of individuals: in large
  # sets it is left to marker_report()
  search <- length(g$ids) <= 5000
  r <- report_markers(g, hwe_perm = 0, duplicates = search)
  lo <- r$loci
  null <- lo$locus[grepl("null", lo$flag)]
  low <- r$individuals$id[r$individuals$low_call_rate]
  d <- r$duplicates
  sprintf("  checks (see marker_report()): %s; %s; %s",
          if (length(null)) sprintf("possible null alleles at %s", show_value(null))
          else "no locus with a likely null allele",
          sprintf("%d individual%s typed at < %.0f%% of loci", length(low),
                  if (length(low) == 1) "" else "s", 100 * r$settings$min_typed),
          if (!search) sprintf("duplicates not searched among %d individuals", length(g$ids))
          else sprintf("%d likely duplicate pair%s", nrow(d), if (nrow(d) == 1) "" else "s"))
}
