# Checks of markers and samples before a parentage analysis: locus
# statistics (diversity, Hardy-Weinberg, null alleles, exclusion power),
# call rates of individuals, and likely duplicate samples.

#' Check markers and samples before a parentage analysis
#'
#' @description
#' Statistics of every locus (diversity, Hardy-Weinberg test, null-allele
#' frequency, exclusion probabilities), the share of loci typed in every
#' individual, and pairs of individuals whose genotypes are so alike that they
#' are likely duplicate samples (or identical twins). The print method
#' summarises what needs attention; \code{print} of a prepared data set
#' (\code{\link{prepare_data}}) shows a one-line version.
#'
#' @details
#' Each individual is represented by one genotype per locus: the first typed
#' of its samples, as in the screening functions. Repeat samples of an
#' individual that disagree are counted in \code{repeat_mismatch}.
#'
#' Per locus (codominant markers), with \eqn{p_i} the allele frequencies among
#' the \eqn{n} typed individuals and \eqn{a_k = \sum_i p_i^k}:
#' \itemize{
#'   \item \code{Ho}: share of heterozygotes; \code{He}: expected
#'     heterozygosity, \eqn{\frac{2n}{2n-1}(1 - a_2)} (Nei 1978);
#'     \code{Fis} = \eqn{1 - H_o/H_e}.
#'   \item \code{PIC}: polymorphic information content,
#'     \eqn{1 - a_2 - \sum_{i<j} 2p_i^2p_j^2} (Botstein et al. 1980).
#'   \item \code{hwe_p}: Hardy-Weinberg test. Loci with two alleles: the exact
#'     test of Wigginton, Cutler and Abecasis (2005), summing the
#'     probabilities of heterozygote counts no more probable than the observed
#'     one. Loci with more alleles: a Monte Carlo exact test (Guo and Thompson
#'     1992): the alleles are shuffled among individuals \code{hwe_perm}
#'     times, and the p-value is the share of shuffles whose genotype table is
#'     no more probable than the observed one (\code{hwe_test} says which).
#'   \item \code{null_freq}: null-allele frequency, estimator 1 of Brookfield
#'     (1996), \eqn{(H_e - H_o)/(1 + H_e)}; negative values mean an excess of
#'     heterozygotes. A null allele shows as an excess of apparent
#'     homozygotes.
#'   \item Exclusion probabilities (Jamieson and Taylor 1997), the chance that
#'     a random unrelated candidate is excluded by its mismatching genotype:
#'     \code{excl_neither}, a candidate parent when neither parent is known,
#'     \eqn{1 - 4a_2 + 2a_2^2 + 4a_3 - 3a_4}; \code{excl_known}, a candidate
#'     for the second parent when the first is known,
#'     \eqn{1 - 2a_2 + a_3 + 2a_4 - 3a_5 - 2a_2^2 + 3a_2a_3}; \code{excl_pair},
#'     a candidate pair, \eqn{1 + 4a_4 - 4a_5 - 3a_6 - 8a_2^2 + 8a_2a_3 +
#'     2a_3^2}. Over loci they combine as \eqn{1 - \prod_l (1 - P_l)}
#'     (\code{combined}).
#' }
#' Dominant markers get the share typed and the share carrying the band; the
#' codominant statistics are \code{NA}.
#'
#' With \code{fit} (a \code{\link{run_parentage}} result on the same
#' individuals), also per codominant locus: the offspring-parent pairs
#' assigned at probability \code{po_min_prob} or more that are typed at the
#' locus (\code{po_pairs}), those sharing no allele (\code{po_mismatch}:
#' opposing homozygotes at a SNP), and the one-sided binomial p-value of that
#' count against the median share over loci (\code{po_mismatch_p}); a locus
#' below \code{po_alpha} is flagged \code{"parent-offspring mismatches"}.
#' Heterozygotes read as homozygotes, null alleles and badly scored loci
#' show there, and as a heterozygote deficit (\code{null_freq}, flagged
#' \code{"null allele?"}).
#'
#' Samples identical at nearly every locus are not all duplicates: a
#' parent and its offspring share an allele at every locus, and a selfed
#' seed repeats its mother's genotype wherever she is homozygous and at
#' half her other loci. With codominant markers each near-identical pair
#' is weighed as the same individual, parent and offspring, a selfed
#' offspring of either, or unrelated (log10 likelihood ratios under
#' Hardy-Weinberg frequencies, with 1\% of genotypes replaced by random
#' ones); \code{duplicates} keeps the pairs most likely the same
#' individual (\code{lod_duplicate}: how much more likely than the best
#' other relationship), and \code{relatives} the pairs more likely parent
#' and offspring, which must not be merged.
#'
#' @param genotypes a genotype table (see \code{\link{read_genotypes}}), a
#'   \code{"deredov_genotypes"} object (from \code{read_genotypes} or the
#'   readers of \code{\link{genotype_formats}}) or a \code{"deredov_data"}
#'   object.
#' @param fit optional \code{"deredov_fit"} whose confident parents are
#'   compared with their offspring locus by locus.
#' @param po_min_prob,po_alpha the least posterior probability of the
#'   parents compared, and the p-value below which a locus is flagged.
#' @param min_typed individuals typed at a smaller share of loci are
#'   flagged.
#' @param dup_min_loci pairs need at least this many loci typed in both to
#'   be compared as possible duplicates (default: half the loci, at least 5,
#'   at most all).
#' @param dup_max_mismatch pairs differing at this many loci or fewer (of
#'   those typed in both) are reported as likely duplicates.
#' @param null_threshold loci whose estimated null-allele frequency exceeds
#'   this are flagged.
#' @param hwe_alpha loci whose Hardy-Weinberg p-value is below this are
#'   flagged.
#' @param hwe_perm number of shuffles of the Monte Carlo Hardy-Weinberg test
#'   of loci with more than two alleles (0: no test for them).
#' @param seed optional random seed for the Monte Carlo test (the caller's
#'   random state is restored).
#' @param ... passed to \code{\link{read_genotypes}} when \code{genotypes}
#'   is a table (\code{id}, \code{marker}, \code{na_codes}, \ldots);
#'   unused by the print method.
#' @return An object of class \code{"deredov_marker_report"}: a list with
#'   \item{loci}{one row per locus: \code{locus}, \code{alleles} (number
#'     observed), \code{typed} (share of individuals), \code{n}, \code{Ho},
#'     \code{He}, \code{PIC}, \code{Fis}, \code{hwe_p}, \code{hwe_test},
#'     \code{null_freq}, \code{excl_neither}, \code{excl_known},
#'     \code{excl_pair}, \code{flag} (\code{"null allele?"}, \code{"HWE"});
#'     dominant loci give the share carrying the band (\code{present}) in
#'     place of these statistics, and a mixed set
#'     (\code{\link{combine_genotypes}}) the \code{type} of every locus.}
#'   \item{individuals}{one row per individual: \code{id}, \code{samples},
#'     \code{typed} (share of loci), \code{repeat_mismatch},
#'     \code{low_call_rate}.}
#'   \item{duplicates}{one row per likely duplicate pair: \code{id1},
#'     \code{id2}, \code{loci_compared}, \code{mismatches} and, with
#'     codominant markers, the relationship weighing.}
#'   \item{relatives}{near-identical pairs more likely parent and offspring
#'     (a selfed offspring included) than the same individual.}
#'   \item{combined}{combined exclusion probabilities.}
#'   \item{marker, settings}{the marker type and the thresholds used.}
#' @references Botstein D, White RL, Skolnick M, Davis RW (1980) Am J Hum Genet 32:314-331.
#'   Brookfield JFY (1996) Mol Ecol 5:453-455.
#'   Guo SW, Thompson EA (1992) Biometrics 48:361-372.
#'   Jamieson A, Taylor SCS (1997) Anim Genet 28:397-400.
#'   Nei M (1978) Genetics 89:583-590.
#'   Wigginton JE, Cutler DJ, Abecasis GR (2005) Am J Hum Genet 76:887-893.
#' @seealso \code{\link{genotype_formats}}, \code{\link{prepare_data}},
#'   \code{\link{assignment_power}}
#' @examples
#' geno <- read.csv(system.file("extdata", "genotypes.csv", package = "Deredov"))
#' rep <- marker_report(geno, hwe_perm = 200, seed = 1)
#' rep
#' head(rep$individuals)
#' @export
marker_report <- function(genotypes, min_typed = 0.5, dup_min_loci = NULL,
                          dup_max_mismatch = 1, null_threshold = 0.05, hwe_alpha = 0.05,
                          hwe_perm = 2000, seed = NULL, ..., fit = NULL, po_min_prob = 0.95,
                          po_alpha = 0.001) {
  g <- if (inherits(genotypes, "deredov_data")) genotypes$genotypes
       else read_genotypes(genotypes, ...)
  report_markers(g, min_typed, dup_min_loci, dup_max_mismatch, null_threshold, hwe_alpha,
                 hwe_perm, seed, fit = fit, po_min_prob = po_min_prob, po_alpha = po_alpha)
}

# The report of a genotype object; `duplicates = FALSE` skips the search for
# duplicate samples, which compares every pair of individuals.
report_markers <- function(g, min_typed = 0.5, dup_min_loci = NULL, dup_max_mismatch = 1,
                           null_threshold = 0.05, hwe_alpha = 0.05, hwe_perm = 2000,
                           seed = NULL, duplicates = TRUE, fit = NULL, po_min_prob = 0.95,
                           po_alpha = 0.001) {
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
  # the codominant loci (of a mixed set too) carry the statistics that
  # need alleles: diversity, Hardy-Weinberg, null alleles, identity
  cod <- locus_types(g) == "codominant"
  gc <- genotype_part(g, "codominant")
  loci <- if (dominant) dominant_locus_table(g, ind$G)
          else if (g$marker == "mixed") mixed_locus_table(g, ind$G, hwe_perm)
          else locus_table(g, ind$G, hwe_perm)
  if (!is.null(fit) && !dominant) {
    check_fit(fit)
    check_prob(po_min_prob, "po_min_prob", len = 1)
    check_prob(po_alpha, "po_alpha", len = 1)
    po <- parent_offspring_mismatch(ind$G[, cod, drop = FALSE], ind$K, fit, po_min_prob)
    loci[c("po_pairs", "po_mismatch")] <- NA
    loci[cod, names(po)] <- po
  }
  loci$flag <- locus_flags(loci, null_threshold, hwe_alpha, po_alpha)
  typed <- rowMeans(!is.na(ind$G))
  indiv <- data.frame(id = ind$ids, samples = ind$samples, typed = typed,
                      repeat_mismatch = ind$repeat_mismatch,
                      low_call_rate = typed < min_typed, stringsAsFactors = FALSE)
  dups <- if (duplicates) duplicate_pairs(ind$G, ind$ids, dup_min_loci, dup_max_mismatch)
          else empty_duplicates()
  relatives <- NULL
  if (!dominant) {
    # near-identical pairs that are parent and offspring (a selfed seed and
    # its mother) are not duplicates
    dups <- classify_identical_pairs(dups, ind$G[, cod, drop = FALSE], ind$K, gc$freqs, ind$ids)
    relatives <- dups[dups$relationship != "duplicate", , drop = FALSE]
    dups <- dups[dups$relationship == "duplicate", , drop = FALSE]
    rownames(relatives) <- rownames(dups) <- NULL
  }
  structure(list(loci = loci, individuals = indiv, duplicates = dups, relatives = relatives,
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
  dominant <- locus_types(g) == "dominant"
  nl <- length(g$loci)
  K <- max(g$nall)
  one <- vapply(seq_len(nl), function(l) {
    if (dominant[l]) {
      v <- g$codes[, if (g$marker == "dominant") l else 2 * l - 1]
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

locus_flags <- function(loci, null_threshold, hwe_alpha, po_alpha = 0) {
  vapply(seq_len(nrow(loci)), function(l) {
    f <- character(0)
    if (!is.na(loci$null_freq[l]) && loci$null_freq[l] > null_threshold)
      f <- c(f, "null allele?")
    if (!is.na(loci$hwe_p[l]) && loci$hwe_p[l] < hwe_alpha) f <- c(f, "HWE")
    if (loci$alleles[l] < 2) f <- c(f, "monomorphic")
    if (!is.null(loci$po_mismatch_p) && !is.na(loci$po_mismatch_p[l]) &&
        loci$po_mismatch_p[l] < po_alpha)
      f <- c(f, "parent-offspring mismatches")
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

#' @rdname marker_report
#' @param x a \code{"deredov_marker_report"} object.
#' @export
print.deredov_marker_report <- function(x, ...) {
  lo <- x$loci
  ind <- x$individuals
  s <- x$settings
  cat(sprintf("Marker report: %s, %d individuals (%d samples)\n",
              loci_description(list(loci = lo$locus, marker = x$marker, types = lo$type)),
              nrow(ind), sum(ind$samples)))
  cat(sprintf("  typed: %.1f%% of genotypes; alleles per locus: %s\n",
              100 * mean(ind$typed), paste(range(lo$alleles), collapse = "-")))
  if (x$marker != "dominant") {
    if (x$marker == "mixed") lo <- lo[lo$type == "codominant", , drop = FALSE]
    cat(sprintf("  mean Ho %.3f, mean He %.3f, mean PIC %.3f\n", mean(lo$Ho, na.rm = TRUE),
                mean(lo$He, na.rm = TRUE), mean(lo$PIC, na.rm = TRUE)))
    cat(sprintf("  combined exclusion probability: neither parent known %.4f, one parent known %.4f, parent pair %.6f\n",
                x$combined[["neither"]], x$combined[["known"]], x$combined[["pair"]]))
    cols <- c("locus", "alleles", "typed", "Ho", "He", "PIC", "hwe_p", "null_freq",
              "excl_neither", "excl_known", "excl_pair",
              if (!is.null(lo$po_mismatch)) c("po_pairs", "po_mismatch"), "flag")
    tab <- lo[, cols]
    num <- vapply(tab, is.double, TRUE)
    tab[num] <- lapply(tab[num], round, 3)
    cat("\n")
    print(tab, row.names = FALSE)
  }
  lo <- x$loci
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
  rel <- x$relatives
  if (!is.null(rel) && nrow(rel))
    cat(sprintf("Near-identical pairs more likely related than duplicates (keep both samples): %s\n",
                show_list(sprintf("%s and %s (%s, %d/%d loci differ)", rel$id1, rel$id2,
                                  rel$relationship, rel$mismatches, rel$loci_compared))))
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
