# Genotype tables: from the user's data frame (an id column, two columns per
# codominant locus or one per dominant locus, labels of any type, NA for
# missing) to integer allele codes, allele counts and starting frequencies.

#' Read a genotype table
#'
#' @description
#' Maps allele labels of any type (numbers, strings, factors) to integer codes
#' locus by locus, counts the alleles of every locus and estimates starting
#' allele frequencies. Rows with the same id are repeat samples of one
#' individual.
#'
#' @details
#' Alleles are coded in sorted order of their labels. A codominant genotype
#' with one missing allele is treated as missing. Allele frequencies are
#' estimated from counts with every individual weighted once whatever its
#' number of samples, plus a pseudo-count of 0.5 per allele; the frequency of
#' a dominant allele comes from the share of absent phenotypes under
#' Hardy-Weinberg proportions. A codominant locus with fewer than two observed
#' alleles is refused (it carries no information; drop it).
#'
#' @section Column layouts:
#' Codominant genotypes come as two columns per locus (the format most
#' microsatellite programs use) or as one column per locus whose cells hold
#' both alleles, \code{"152/156"} or \code{"152 156"}. The two columns of a
#' locus are found by their names: \code{A.1}/\code{A.2}, \code{A_1}/\code{A_2},
#' \code{Aa}/\code{Ab}, \code{A_a}/\code{A_b}, or \code{A}/\code{A.1} as
#' \code{read.csv} names a repeated header. A column that pairs with no
#' neighbour (an extra \code{plate} or \code{well} column, say) is an error
#' rather than half of a false locus: drop it with \code{loci}, or give
#' \code{pairing = "position"} to pair the columns in their order (a matrix
#' without column names is always read in order). A table of 0/1/2 allele
#' counts (SNP dosages, one column per SNP) is refused here: it is not a
#' table of allele pairs. \code{print()} says how the columns were read.
#'
#' @section Missing values:
#' \code{NA}, empty strings and the values in \code{na_codes} are missing,
#' and so are the codes labs commonly write for a missing call:
#' \code{"?"}, \code{"NA"}, \code{"N/A"}, \code{"-"}, \code{"--"},
#' \code{"-/-"}, \code{"./."}, \code{"."}, \code{"N"}, \code{"NN"} and
#' \code{-9}. A genotype with one missing allele is missing as a whole. Ids and text
#' labels are trimmed of surrounding spaces (\code{"f1 "} is \code{"f1"}).
#' 0 is not read as missing by itself, as it is an allele label in some
#' codings; several programs write 0 for a missing allele, so when 0 or a
#' negative number appears among the positive allele sizes of a locus, a
#' warning names the loci; give \code{na_codes = 0} if 0 means missing.
#'
#' @section Tables refused or corrected:
#' Loci with fewer than two alleles observed cannot inform parentage: they
#' are dropped with one warning naming them (all listed in
#' \code{dropped_loci} of the result). A table of only 0 and 1 is
#' presence/absence data (dominant markers such as AFLP) and is refused as
#' codominant, whatever \code{pairing} says: give \code{marker =
#' "dominant"}. A table of 0/1/2 in every column, the id column included,
#' is a dosage table whose ids are row names: read it with
#' \code{\link{read_dosage}}.
#'
#' @param data a data frame or matrix: an id column, an optional
#'   error-category column, then the locus columns (see Column layouts); for
#'   dominant markers one column per locus (0 = absent, 1 = present).
#' @param id name or position of the id column (default: a column called
#'   \code{"id"}, else the first column).
#' @param category optional name or position of an error-category column; by
#'   default a column called \code{"category"} is used when present. Samples
#'   in different categories get their own error rates.
#' @param loci optional names or positions of the locus columns; by default
#'   every other column.
#' @param marker \code{"codominant"} or \code{"dominant"}.
#' @param na_codes values that mean "missing" besides \code{NA} and
#'   \code{""} (for example \code{0}, \code{-9} or \code{"?"}).
#' @param pairing how the two columns of a codominant locus are found:
#'   \code{"name"} (default) or \code{"position"} (columns in order, two by
#'   two). Columns of \code{"152/156"} cells are single-column loci either
#'   way.
#' @return An object of class \code{"deredov_genotypes"}: a list with
#'   \code{sample_id} (id of every sample), \code{ids} (distinct ids in order of
#'   appearance), \code{codes} (integer matrix, one row per sample, -999 =
#'   missing), \code{category} (1-based category of every sample),
#'   \code{category_levels}, \code{marker}, \code{loci}, \code{alleles} (labels
#'   of every locus, in code order), \code{nall}, \code{freqs} (starting
#'   frequencies, one vector per locus) and \code{layout} (a data frame: the
#'   columns each locus was read from and how).
#' @seealso \code{\link{prepare_data}}; \code{\link{combine_genotypes}} to
#'   analyse codominant and dominant markers of the same individuals together.
#' @examples
#' geno <- data.frame(id = c("a", "b", "c", "a"),
#'                    L1.1 = c(120, 122, NA, 120), L1.2 = c(124, 122, NA, 120),
#'                    L2 = c("A/B", "B/B", "B/C", "A/B"))
#' g <- read_genotypes(geno)
#' g
#' g$alleles
#' g$freqs
#' @export
read_genotypes <- function(data, id = NULL, category = NULL, loci = NULL,
                           marker = c("codominant", "dominant"), na_codes = NULL,
                           pairing = c("name", "position")) {
  marker <- match.arg(marker)
  pairing <- match.arg(pairing)
  if (inherits(data, "deredov_genotypes")) return(data)
  if (!is.null(na_codes) && !is.atomic(na_codes))
    stop_arg("'na_codes' must be a vector of values, got %s", show_value(class(na_codes)))
  unnamed <- is.null(colnames(data))
  if (is.matrix(data)) data <- as.data.frame(data, stringsAsFactors = FALSE)
  if (!is.data.frame(data))
    stop_arg("'genotypes' must be a data frame or a matrix, got an object of class %s",
             show_value(class(data)))
  if (nrow(data) == 0) stop_arg("'genotypes' has no rows")
  cols <- names(data)
  unnamed <- unnamed || is.null(cols) || anyNA(cols)
  if (is.null(cols) || anyNA(cols)) cols <- names(data) <- paste0("V", seq_len(ncol(data)))
  pick_col <- function(x, what) {
    if (is.numeric(x) && length(x) == 1 && !is.na(x) && x >= 1 && x <= ncol(data) &&
        x == round(x)) return(as.integer(x))
    if (is.character(x) && length(x) == 1 && !is.na(x) && x %in% cols) return(match(x, cols))
    stop_arg("'%s' must name a column of the genotype table, got %s", what, show_value(x))
  }
  id_pos <- if (is.null(id)) (if ("id" %in% cols) match("id", cols) else 1L) else pick_col(id, "id")
  cat_pos <- if (is.null(category)) {
    if ("category" %in% cols && cols[id_pos] != "category") match("category", cols)
  } else pick_col(category, "category")
  if (is.null(loci)) {
    loci_pos <- setdiff(seq_along(cols), c(id_pos, cat_pos))
  } else {
    if (!(is.numeric(loci) || is.character(loci)) || !length(loci) || anyNA(loci) ||
        (is.numeric(loci) && any(loci < 1 | loci > ncol(data) | loci != round(loci))))
      stop_arg("'loci' must be names or positions of columns of the genotype table, got %s",
               show_value(loci))
    bad <- if (is.character(loci)) setdiff(loci, cols) else character(0)
    if (length(bad))
      stop_arg("'loci' names columns that are not in the genotype table: %s", show_value(bad))
    loci_pos <- if (is.numeric(loci)) as.integer(loci) else match(loci, cols)
  }
  if (!length(loci_pos)) stop_arg("the genotype table has no locus columns")
  if (any(loci_pos %in% c(id_pos, cat_pos)))
    stop_arg("'loci' names the id or category column: %s",
             show_value(cols[intersect(loci_pos, c(id_pos, cat_pos))]))
  if (anyDuplicated(loci_pos))
    stop_arg("'loci' names a column twice: %s", show_value(cols[loci_pos][duplicated(loci_pos)]))
  # a name may repeat only as the two adjacent columns of one locus
  ln <- cols[loci_pos]
  rep_names <- unique(ln[duplicated(ln)])
  paired_twice <- vapply(rep_names, function(nm) {
    at <- loci_pos[ln == nm]
    length(at) == 2 && diff(at) == 1
  }, TRUE)
  if (length(rep_names) && (marker == "dominant" || !all(paired_twice)))
    stop_arg("the genotype table has repeated locus column names: %s",
             show_value(rep_names[marker == "dominant" | !paired_twice]))
  if (any(cols[c(id_pos, cat_pos)] %in% ln))
    stop_arg("the genotype table has repeated column names: %s",
             show_value(intersect(cols[c(id_pos, cat_pos)], ln)))
  for (v in c(id_pos, cat_pos, loci_pos)) {
    if (!is.atomic(data[[v]]))
      stop_arg("column '%s' of the genotype table must hold plain values, got %s", cols[v],
               show_value(class(data[[v]])))
  }

  stop_if_dosage_table(data, id_pos, loci_pos, marker)
  ids <- clean_ids(data[[id_pos]])
  if (anyNA(ids))
    stop_arg("the id column '%s' of the genotype table has missing ids (rows %s)", cols[id_pos],
             show_value(which(is.na(ids))))

  if (is.null(cat_pos)) {
    cat_code <- rep(1L, nrow(data))
    cat_levels <- "1"
  } else {
    cv <- clean_labels(data[[cat_pos]])
    if (anyNA(cv)) stop_arg("the category column '%s' has missing values (rows %s)", cols[cat_pos],
                            show_value(which(is.na(cv))))
    f <- factor(cv)
    cat_code <- as.integer(f)
    cat_levels <- levels(f)
  }

  cells <- lapply(loci_pos, function(v)
    missing_to_na(clean_labels(data[[v]]), c(na_codes, common_missing_codes())))
  names(cells) <- cols[loci_pos]
  loci_list <- if (marker == "dominant") {
    lapply(cells, function(v) v)
  } else {
    stop_if_presence_absence(cells)
    codominant_loci(cells, pairing, unnamed, na_codes)
  }
  new_genotypes(ids, loci_list, category = cat_code, category_levels = cat_levels,
                marker = marker, layout = attr(loci_list, "layout"))
}

# Ids as trimmed strings; NA and "" (after trimming) are NA.
clean_ids <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  x <- trimws(as.character(x))
  x[!is.na(x) & x == ""] <- NA
  x
}

# Labels: text trimmed and "" made NA; numbers and logicals as they are.
clean_labels <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.character(x)) {
    x <- trimws(x)
    x[!is.na(x) & x == ""] <- NA
  }
  x
}

missing_to_na <- function(v, na_codes) {
  if (length(na_codes)) v[!is.na(v) & as.character(v) %in% trimws(as.character(na_codes))] <- NA
  v
}

# Text that holds numbers only becomes numbers, so that allele sizes sort
# as numbers whatever the column type.
as_labels <- function(x) {
  if (!is.character(x)) return(x)
  num <- suppressWarnings(as.numeric(x))
  if (all(is.na(x) | !is.na(num))) num else x
}

# One-column genotype cells: two allele labels separated by "/" or spaces.
joined_pattern <- "^([^/[:space:]]+)[[:space:]]*/[[:space:]]*([^/[:space:]]+)$|^([^/[:space:]]+)[[:space:]]+([^/[:space:]]+)$"

is_joined_column <- function(v) {
  if (!is.character(v)) return(FALSE)
  x <- v[!is.na(v)]
  length(x) > 0 && mean(grepl(joined_pattern, x)) >= 0.5
}

split_joined <- function(v, locus, na_codes) {
  ok <- is.na(v) | grepl(joined_pattern, v)
  if (!all(ok))
    stop_arg("column '%s' holds genotypes like \"152/156\" and also %s: give missing-value codes in 'na_codes'",
             locus, show_value(unique(v[!ok])))
  a1 <- a2 <- rep(NA_character_, length(v))
  m <- regmatches(v, regexec(joined_pattern, v))
  for (k in which(!is.na(v))) {
    p <- m[[k]][-1]
    p <- p[nzchar(p)]
    a1[k] <- p[1]
    a2[k] <- p[2]
  }
  # "NA" written into a cell (as paste() does) is a missing allele
  a1[a1 %in% "NA"] <- NA
  a2[a2 %in% "NA"] <- NA
  cbind(missing_to_na(a1, na_codes), missing_to_na(a2, na_codes))
}

# Do columns named a and b hold the two alleles of one locus? Returns the
# locus name, or NA.
pair_name <- function(a, b) {
  if (a == b) return(a)
  if (b == paste0(a, ".1")) return(a)          # read.csv's repeated header
  rx1 <- "^(.*[^._ -])([._ -]?)(1|a|A)$"
  rx2 <- "^(.*[^._ -])([._ -]?)(2|b|B)$"
  if (!grepl(rx1, a) || !grepl(rx2, b)) return(NA_character_)
  base1 <- sub(rx1, "\\1", a); sep1 <- sub(rx1, "\\2", a); s1 <- sub(rx1, "\\3", a)
  base2 <- sub(rx2, "\\1", b); sep2 <- sub(rx2, "\\2", b); s2 <- sub(rx2, "\\3", b)
  same_kind <- match(s1, c("1", "a", "A")) == match(s2, c("2", "b", "B"))
  if (base1 == base2 && sep1 == sep2 && same_kind) base1 else NA_character_
}

# 0/1/2 in every cell: allele counts (dosages), not allele labels.
looks_like_dosage <- function(cells) {
  all(vapply(cells, function(v) {
    x <- suppressWarnings(as.numeric(v[!is.na(v)]))
    length(x) > 0 && !anyNA(x) && all(x %in% c(0, 1, 2))
  }, TRUE))
}

# The loci of a codominant table: a named list of two-column allele
# matrices, with the layout (columns and how they were read) as attribute.
codominant_loci <- function(cells, pairing, unnamed, na_codes) {
  cols <- names(cells)
  joined <- vapply(cells, is_joined_column, TRUE)
  rest <- which(!joined)
  pairs <- list()
  loose <- integer(0)
  by_name <- pairing == "name" && !unnamed
  how <- if (by_name) "column pairs matched by name" else "column pairs in order"
  if (by_name) {
    i <- 1L
    while (i <= length(rest)) {
      nm <- if (i < length(rest) && rest[i + 1L] == rest[i] + 1L)
              pair_name(cols[rest[i]], cols[rest[i + 1L]]) else NA
      if (!is.na(nm)) {
        pairs[[length(pairs) + 1L]] <- list(name = nm, cols = rest[c(i, i + 1L)])
        i <- i + 2L
      } else {
        loose <- c(loose, rest[i])
        i <- i + 1L
      }
    }
    if (length(loose)) {
      if (!any(joined) && looks_like_dosage(cells))
        stop_arg("the genotype table looks like SNP dosages (0, 1 or 2 copies of an allele, one column per SNP: %s pair with no neighbour by name), not two columns of allele labels per locus; read it with read_dosage(), or give pairing = \"position\" if these are allele labels in pairs",
                 show_value(cols[loose]))
      stop_arg("codominant genotypes need two columns per locus, got %d locus columns: %s pair with no neighbour by name (pairs look like A.1/A.2, A_a/A_b or A/A.1); drop extra columns with 'loci', rename the columns, or give pairing = \"position\"",
               length(cells), show_value(cols[loose]))
    }
  } else {
    if (length(rest) %% 2 != 0)
      stop_arg("codominant genotypes need two columns per locus, got %d locus columns (%s)",
               length(rest), show_value(cols[rest]))
    for (i in seq_len(length(rest) / 2)) {
      cc <- rest[c(2L * i - 1L, 2L * i)]
      nm <- pair_name(cols[cc[1]], cols[cc[2]])
      pairs[[i]] <- list(name = if (is.na(nm)) cols[cc[1]] else nm, cols = cc)
    }
  }
  # loci in the order of their first column
  items <- c(lapply(pairs, function(p) list(name = p$name, first = p$cols[1], how = how,
                                            columns = paste(cols[p$cols], collapse = " + "),
                                            alleles = cbind(cells[[p$cols[1]]],
                                                            cells[[p$cols[2]]]))),
             lapply(which(joined), function(j)
               list(name = cols[j], first = j, how = "one column of 'a/b' cells",
                    columns = cols[j], alleles = split_joined(cells[[j]], cols[j], c(na_codes, common_missing_codes())))))
  items <- items[order(vapply(items, `[[`, 0, "first"))]
  out <- lapply(items, function(it) it$alleles)
  names(out) <- vapply(items, `[[`, "", "name")
  attr(out, "layout") <- data.frame(locus = names(out),
                                    columns = vapply(items, `[[`, "", "columns"),
                                    read = vapply(items, `[[`, "", "how"),
                                    stringsAsFactors = FALSE)
  out
}

# The genotype object from per-locus allele data, for every reader: ids of
# the samples; loci a named list, one element per locus: a two-column matrix
# (or data frame) of allele labels for codominant markers, NA = missing, or
# a vector of 0 / 1 / NA for dominant markers; category the 1-based error
# category of every sample; layout an optional data frame (locus, columns,
# read) that print() reports.
new_genotypes <- function(ids, loci, category = NULL, category_levels = NULL,
                          marker = c("codominant", "dominant"), layout = NULL) {
  marker <- match.arg(marker)
  dominant <- marker == "dominant"
  n <- length(ids)
  if (is.null(category)) {
    category <- rep(1L, n)
    category_levels <- "1"
  }
  nl <- length(loci)
  if (!nl) stop_arg("the genotype table has no locus columns")
  locus_names <- names(loci)
  if (is.null(locus_names)) locus_names <- paste0("L", seq_len(nl))
  codes <- matrix(missing_allele, n, if (dominant) nl else 2L * nl)
  alleles <- vector("list", nl)
  zero_loci <- character(0)
  mono <- rep(FALSE, nl)
  for (l in seq_len(nl)) {
    if (dominant) {
      v <- loci[[l]]
      m <- is.na(v)
      val <- suppressWarnings(as.numeric(if (is.logical(v)) as.integer(v) else v))
      bad <- !m & (is.na(val) | !val %in% c(0, 1))
      if (any(bad))
        stop_arg("dominant locus '%s' must hold 0, 1 or NA, got %s", locus_names[l],
                 show_value(unique(v[bad])))
      codes[!m, l] <- as.integer(val[!m])
      alleles[[l]] <- c(0L, 1L)
      next
    }
    a <- loci[[l]]
    v1 <- as_labels(clean_labels(a[, 1]))
    v2 <- as_labels(clean_labels(a[, 2]))
    if (is.numeric(v1) != is.numeric(v2)) {
      v1 <- as.character(v1)
      v2 <- as.character(v2)
    }
    m <- is.na(v1) | is.na(v2)
    labs <- sort(unique(c(v1[!m], v2[!m])))
    if (length(labs) < 2) {
      mono[l] <- TRUE
      next
    }
    if (is.numeric(labs) && any(labs <= 0) && any(labs > 0))
      zero_loci <- c(zero_loci, sprintf("%s (%s)", locus_names[l],
                                        paste(labs[labs <= 0], collapse = ", ")))
    codes[!m, 2 * l - 1] <- match(v1[!m], labs) - 1L
    codes[!m, 2 * l] <- match(v2[!m], labs) - 1L
    alleles[[l]] <- labs
  }
  if (length(zero_loci))
    warning(sprintf("allele 0 or a negative allele among positive allele sizes at %s %s%s: read as an allele; if it means a missing allele, give it in 'na_codes' (e.g. na_codes = c(0, -9))",
                    if (length(zero_loci) > 1) "loci" else "locus",
                    paste(utils::head(zero_loci, 6), collapse = "; "),
                    if (length(zero_loci) > 6) sprintf(" and %d more", length(zero_loci) - 6) else ""),
            call. = FALSE)
  if (any(mono)) {
    kept <- drop_monomorphic(mono, locus_names, codes, alleles, layout)
    codes <- kept$codes; alleles <- kept$alleles; layout <- kept$layout
    dropped <- locus_names[mono]; locus_names <- locus_names[!mono]; nl <- length(locus_names)
  }
  if (anyDuplicated(locus_names)) locus_names <- make.unique(locus_names)
  names(alleles) <- locus_names
  if (!is.null(layout)) layout$locus <- locus_names
  nall <- lengths(alleles)
  freqs <- estimate_frequencies(codes, ids, nall, dominant)
  names(freqs) <- locus_names
  for (l in seq_len(nl)) names(freqs[[l]]) <- if (dominant) c("absent", "present")
                                              else as.character(alleles[[l]])
  structure(list(sample_id = ids, ids = unique(ids), codes = codes, category = category,
                 category_levels = category_levels, marker = marker, loci = locus_names,
                 alleles = alleles, nall = as.integer(nall), freqs = freqs, layout = layout,
                 dropped_loci = if (any(mono)) dropped),
            class = "deredov_genotypes")
}

#' @rdname read_genotypes
#' @param x a \code{"deredov_genotypes"} object.
#' @param ... unused.
#' @export
print.deredov_genotypes <- function(x, ...) {
  miss <- if (x$marker == "dominant") mean(x$codes == missing_allele)
          else if (x$marker == "mixed") mixed_missing_share(x)
          else mean(x$codes[, seq(1, ncol(x$codes), 2)] == missing_allele)
  cat(sprintf("Genotypes (%s): %d samples of %d individuals at %s, %.1f%% missing\n",
              x$marker, length(x$sample_id), length(x$ids),
              if (x$marker == "mixed") loci_description(x) else sprintf("%d loci", length(x$loci)),
              100 * miss))
  if (!is.null(x$layout)) {
    for (how in unique(x$layout$read)) {
      lay <- x$layout[x$layout$read == how, , drop = FALSE]
      shown <- paste(utils::head(sprintf("%s (%s)", lay$locus, lay$columns), 4), collapse = ", ")
      more <- if (nrow(lay) > 4) sprintf(", ... (%d loci)", nrow(lay)) else ""
      cat(sprintf("  loci from %s: %s%s\n", how, shown, more))
    }
  }
  if (x$marker != "dominant")
    cat(" ", allele_count_summary(x$nall[locus_types(x) == "codominant"]),
        if (x$marker == "mixed") "(codominant loci)", "\n")
  if (length(x$category_levels) > 1)
    cat("  error categories:", paste(x$category_levels, collapse = ", "), "\n")
  invisible(x)
}

# One line on the numbers of alleles of the loci, whatever their number.
allele_count_summary <- function(nall) {
  if (length(unique(nall)) == 1)
    return(sprintf("alleles per locus: %d at %s", nall[1],
                   if (length(nall) == 1) "the locus" else sprintf("all %d loci", length(nall))))
  sprintf("alleles per locus: %d to %d (median %s, mean %.1f) over %d loci", min(nall),
          max(nall), format(stats::median(nall)), mean(nall), length(nall))
}

# Allele frequencies from counts, every individual weighted once whatever its
# number of samples. Dominant loci: the dominant allele's frequency from the
# share of absent phenotypes under Hardy-Weinberg, kept inside [0.01, 0.99].
estimate_frequencies <- function(codes, ids, nall, dominant) {
  wt <- 1 / as.numeric(table(ids)[ids])
  lapply(seq_along(nall), function(l) {
    if (dominant) {
      v <- codes[, l]
      ok <- v != missing_allele
      p0 <- if (any(ok)) sum(wt[ok] * (v[ok] == 0L)) / sum(wt[ok]) else 0.75
      q <- min(max(1 - sqrt(p0), 0.01), 0.99)
      return(c(1 - q, q))
    }
    a1 <- codes[, 2 * l - 1]
    a2 <- codes[, 2 * l]
    ok <- a1 != missing_allele
    cnt <- vapply(seq_len(nall[l]) - 1L, function(a)
      sum(wt[ok] * ((a1[ok] == a) + (a2[ok] == a))), 0)
    # a small pseudo-count keeps every observed allele possible
    cnt <- cnt + 0.5
    cnt / sum(cnt)
  })
}
