# Genotype tables: from the user's data frame (an id column, two columns per
# codominant locus or one per dominant locus, labels of any type, NA for
# missing) to integer allele codes, allele counts and starting frequencies.

#' Read a genotype table
#'
#' Maps allele labels of any type (numbers, strings, factors) to integer
#' codes locus by locus, counts the alleles of every locus and estimates
#' starting allele frequencies. Rows with the same id are repeat samples of
#' one individual.
#'
#' @param data a data frame or matrix: an id column, an optional
#'   error-category column, then two columns per codominant locus or one
#'   column per dominant locus (0 = absent, 1 = present).
#' @param id name or position of the id column (default: a column called
#'   \code{"id"}, else the first column).
#' @param category optional name or position of an error-category column;
#'   by default a column called \code{"category"} is used when present.
#'   Samples in different categories get their own error rates.
#' @param loci optional names or positions of the locus columns; by default
#'   every other column.
#' @param marker \code{"codominant"} or \code{"dominant"}.
#' @param na_codes values that mean "missing" besides \code{NA} (for example
#'   \code{0} or \code{"?"}).
#' @return An object of class \code{"deredov_genotypes"}: a list with
#'   \code{sample_id} (id of every sample), \code{ids} (distinct ids in order
#'   of appearance), \code{codes} (integer matrix, one row per sample, -999 =
#'   missing), \code{category} (1-based category of every sample),
#'   \code{category_levels}, \code{marker}, \code{loci}, \code{alleles}
#'   (labels of every locus, in code order), \code{nall} and \code{freqs}
#'   (starting frequencies, one vector per locus).
#' @examples
#' geno <- data.frame(id = c("a", "b", "c", "a"),
#'                    L1.1 = c(120, 122, NA, 120), L1.2 = c(124, 122, NA, 120),
#'                    L2.1 = c("A", "B", "B", "A"), L2.2 = c("B", "B", "C", "B"))
#' g <- read_genotypes(geno)
#' g$alleles
#' g$freqs
#' @export
read_genotypes <- function(data, id = NULL, category = NULL, loci = NULL,
                           marker = c("codominant", "dominant"), na_codes = NULL) {
  marker <- match.arg(marker)
  if (inherits(data, "deredov_genotypes")) return(data)
  if (!is.null(na_codes) && !is.atomic(na_codes))
    stop_arg("'na_codes' must be a vector of values, got %s", show_value(class(na_codes)))
  if (is.matrix(data)) data <- as.data.frame(data, stringsAsFactors = FALSE)
  if (!is.data.frame(data))
    stop_arg("'genotypes' must be a data frame or a matrix, got an object of class %s",
             show_value(class(data)))
  if (nrow(data) == 0) stop_arg("'genotypes' has no rows")
  cols <- names(data)
  if (is.null(cols) || anyNA(cols)) cols <- names(data) <- paste0("V", seq_len(ncol(data)))
  pick_col <- function(x, what) {
    if (is.numeric(x) && length(x) == 1 && !is.na(x) && x >= 1 && x <= ncol(data) &&
        x == round(x)) return(cols[x])
    if (is.character(x) && length(x) == 1 && !is.na(x) && x %in% cols) return(x)
    stop_arg("'%s' must name a column of the genotype table, got %s", what, show_value(x))
  }
  id_col <- if (is.null(id)) (if ("id" %in% cols) "id" else cols[1]) else pick_col(id, "id")
  cat_col <- if (is.null(category)) (if ("category" %in% cols && id_col != "category")
                                       "category" else NULL)
             else pick_col(category, "category")
  if (is.null(loci)) {
    loci_cols <- cols[!cols %in% c(id_col, cat_col)]
  } else {
    if (!(is.numeric(loci) || is.character(loci)) || !length(loci) || anyNA(loci) ||
        (is.numeric(loci) && any(loci < 1 | loci > ncol(data) | loci != round(loci))))
      stop_arg("'loci' must be names or positions of columns of the genotype table, got %s",
               show_value(loci))
    loci_cols <- if (is.numeric(loci)) cols[loci] else loci
    bad <- setdiff(loci_cols, cols)
    if (anyNA(loci_cols) || length(bad))
      stop_arg("'loci' names columns that are not in the genotype table: %s", show_value(bad))
  }
  if (!length(loci_cols)) stop_arg("the genotype table has no locus columns")
  # a repeated column name would read the first such column every time
  if (anyDuplicated(loci_cols))
    stop_arg("the genotype table has repeated locus column names: %s",
             show_value(unique(loci_cols[duplicated(loci_cols)])))
  if (anyDuplicated(c(id_col, cat_col, loci_cols)) || anyDuplicated(cols[cols %in% c(id_col, cat_col)]))
    stop_arg("the genotype table has repeated column names: %s",
             show_value(unique(cols[duplicated(cols)])))
  for (v in c(id_col, cat_col, loci_cols)) {
    if (!is.atomic(data[[v]]))
      stop_arg("column '%s' of the genotype table must hold plain values, got %s", v,
               show_value(class(data[[v]])))
  }
  dominant <- marker == "dominant"
  if (!dominant && length(loci_cols) %% 2 != 0)
    stop_arg("codominant genotypes need two columns per locus, got %d locus columns (%s)",
             length(loci_cols), show_value(loci_cols))

  ids <- data[[id_col]]
  if (is.factor(ids)) ids <- as.character(ids)
  if (anyNA(ids) || any(ids == ""))
    stop_arg("the id column '%s' of the genotype table has missing ids (rows %s)", id_col,
             show_value(which(is.na(ids) | ids == "")))
  ids <- as.character(ids)

  if (is.null(cat_col)) {
    cat_code <- rep(1L, nrow(data))
    cat_levels <- "1"
  } else {
    cv <- data[[cat_col]]
    if (anyNA(cv)) stop_arg("the category column '%s' has missing values (rows %s)", cat_col,
                            show_value(which(is.na(cv))))
    f <- factor(cv)
    cat_code <- as.integer(f)
    cat_levels <- levels(f)
  }

  is_missing <- function(v) {
    m <- is.na(v)
    if (length(na_codes)) m <- m | as.character(v) %in% as.character(na_codes)
    m
  }
  nl <- if (dominant) length(loci_cols) else length(loci_cols) / 2
  w <- if (dominant) nl else 2 * nl
  codes <- matrix(-999L, nrow(data), w)
  alleles <- vector("list", nl)
  if (dominant) {
    locus_names <- loci_cols
    for (l in seq_len(nl)) {
      v <- data[[loci_cols[l]]]
      if (is.factor(v)) v <- as.character(v)
      m <- is_missing(v)
      val <- suppressWarnings(as.numeric(if (is.logical(v)) as.integer(v) else v))
      bad <- !m & (is.na(val) | !val %in% c(0, 1))
      if (any(bad))
        stop_arg("dominant locus '%s' must hold 0, 1 or NA, got %s", loci_cols[l],
                 show_value(unique(v[bad])))
      codes[!m, l] <- as.integer(val[!m])
      alleles[[l]] <- c(0L, 1L)
    }
  } else {
    c1 <- loci_cols[seq(1, length(loci_cols), 2)]
    c2 <- loci_cols[seq(2, length(loci_cols), 2)]
    s1 <- sub("(1|a|A)$", "", c1)
    s2 <- sub("(2|b|B)$", "", c2)
    locus_names <- ifelse(s1 == s2 & nchar(s1) > 0, sub("[._ -]$", "", s1), c1)
    for (l in seq_len(nl)) {
      v1 <- data[[loci_cols[2 * l - 1]]]
      v2 <- data[[loci_cols[2 * l]]]
      if (is.factor(v1)) v1 <- as.character(v1)
      if (is.factor(v2)) v2 <- as.character(v2)
      m <- is_missing(v1) | is_missing(v2)
      both <- c(v1[!m], v2[!m])
      labs <- sort(unique(both))
      if (length(labs) < 2)
        stop_arg("locus '%s' has %s observed allele%s (%s): alleles per locus must be at least 2; drop the locus",
                 locus_names[l], length(labs), if (length(labs) == 1) "" else "s",
                 show_value(labs))
      codes[!m, 2 * l - 1] <- match(v1[!m], labs) - 1L
      codes[!m, 2 * l] <- match(v2[!m], labs) - 1L
      alleles[[l]] <- labs
    }
  }
  if (anyDuplicated(locus_names)) locus_names <- make.unique(locus_names)
  names(alleles) <- locus_names
  nall <- lengths(alleles)
  freqs <- estimate_frequencies(codes, ids, nall, dominant)
  names(freqs) <- locus_names
  for (l in seq_len(nl)) names(freqs[[l]]) <- if (dominant) c("absent", "present")
                                              else as.character(alleles[[l]])
  structure(list(sample_id = ids, ids = unique(ids), codes = codes, category = cat_code,
                 category_levels = cat_levels, marker = marker, loci = locus_names,
                 alleles = alleles, nall = as.integer(nall), freqs = freqs),
            class = "deredov_genotypes")
}

#' @export
print.deredov_genotypes <- function(x, ...) {
  miss <- if (x$marker == "dominant") mean(x$codes == -999L)
          else mean(x$codes[, seq(1, ncol(x$codes), 2)] == -999L)
  cat(sprintf("Genotypes (%s): %d samples of %d individuals at %d loci, %.1f%% missing\n",
              x$marker, length(x$sample_id), length(x$ids), length(x$loci), 100 * miss))
  if (x$marker == "codominant")
    cat("  alleles per locus:", paste(x$nall, collapse = " "), "\n")
  if (length(x$category_levels) > 1)
    cat("  error categories:", paste(x$category_levels, collapse = ", "), "\n")
  invisible(x)
}

# Allele frequencies from counts, every individual weighted once whatever its
# number of samples. Dominant loci: the dominant allele's frequency from the
# share of absent phenotypes under Hardy-Weinberg, kept inside [0.01, 0.99].
estimate_frequencies <- function(codes, ids, nall, dominant) {
  wt <- 1 / as.numeric(table(ids)[ids])
  lapply(seq_along(nall), function(l) {
    if (dominant) {
      v <- codes[, l]
      ok <- v != -999L
      p0 <- if (any(ok)) sum(wt[ok] * (v[ok] == 0L)) / sum(wt[ok]) else 0.75
      q <- min(max(1 - sqrt(p0), 0.01), 0.99)
      return(c(1 - q, q))
    }
    a1 <- codes[, 2 * l - 1]
    a2 <- codes[, 2 * l]
    ok <- a1 != -999L
    cnt <- vapply(seq_len(nall[l]) - 1L, function(a)
      sum(wt[ok] * ((a1[ok] == a) + (a2[ok] == a))), 0)
    # a small pseudo-count keeps every observed allele possible
    cnt <- cnt + 0.5
    cnt / sum(cnt)
  })
}
