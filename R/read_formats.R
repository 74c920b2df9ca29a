# Readers for the genotype formats of SNP panels: dosage matrices, PLINK text
# files (.ped + .map, .raw) and VCF genotype calls. Each turns its input into
# the two-columns-per-locus table of allele labels that read_genotypes()
# reads, so every format ends in the same object with the same coding.

#' Read SNP dosages (0, 1, 2 copies of an allele)
#'
#' @description
#' Reads a matrix of SNP dosages, one row per individual and one column per
#' SNP, each value the number of copies (0, 1 or 2) of the counted allele, as
#' used by sequoia and many genotyping pipelines, into the same object as
#' \code{\link{read_genotypes}}.
#'
#' @details
#' A dosage of 0 is read as other/other, 1 as other/counted and 2 as
#' counted/counted. Values other than 0, 1, 2 and the missing codes are an
#' error (round imputed, fractional dosages first). Rows with the same id are
#' repeat samples of one individual.
#'
#' @param x a numeric matrix or data frame of dosages. Ids come from the
#'   column named by \code{id} when given, else from the row names.
#' @param id optional name or position of an id column of \code{x}.
#' @param missing values meaning "not typed" besides \code{NA} (default
#'   \code{-9}; any negative value is also read as missing, as in sequoia).
#' @param alleles allele labels: a vector of two labels (the other allele,
#'   then the counted allele) for every SNP, or a matrix or data frame with
#'   one row per SNP and two columns (other, counted). Default
#'   \code{c("A", "B")}.
#' @param check_coding stop when nearly every SNP (80\% of those with 20 or
#'   more typed individuals) departs from Hardy-Weinberg proportions in the
#'   same direction, the trace of a table coded otherwise than as allele
#'   counts (for example 2 = heterozygote). Give \code{FALSE} for a
#'   population that really is that inbred.
#' @return An object of class \code{"deredov_genotypes"}, as from
#'   \code{\link{read_genotypes}}. SNPs with fewer than two alleles observed
#'   cannot inform parentage and are dropped with a warning.
#' @seealso \code{\link{genotype_formats}} for every input format.
#' @examples
#' dos <- matrix(c(0, 1, 2, -9,  1, 1, 0, 2), nrow = 4,
#'               dimnames = list(c("a", "b", "c", "d"), c("snp1", "snp2")))
#' g <- read_dosage(dos)
#' g
#' g$alleles
#' @export
read_dosage <- function(x, id = NULL, missing = -9, alleles = c("A", "B"), check_coding = TRUE) {
  check_flag(check_coding, "check_coding")
  if (is.character(x) && length(x) == 1 && is.null(dim(x))) x <- read_wide_table(x, "dosage")
  if (is.matrix(x) && is.numeric(x) && is.null(id)) {
    ids <- rownames(x)
  } else {
    if (is.matrix(x)) x <- as.data.frame(x, stringsAsFactors = FALSE)
    if (!is.data.frame(x))
      stop_arg("'x' must be a matrix or data frame of dosages, got an object of class %s",
               show_value(class(x)))
    if (is.null(id)) id <- dosage_id_column(x)
    if (is.null(id)) {
      ids <- rownames(x)
    } else {
      if (length(id) != 1 || !(id %in% names(x) || (is.numeric(id) && id >= 1 && id <= ncol(x))))
        stop_arg("'id' must name a column of 'x', got %s", show_value(id))
      ids <- x[[id]]
      x <- x[-match(if (is.numeric(id)) names(x)[id] else id, names(x))]
    }
  }
  if (!nrow(x)) stop_arg("'x' has no rows")
  if (is.null(ids) || identical(ids, as.character(seq_len(nrow(x)))))
    stop_arg("'x' needs individual ids: give them as row names, in a column named 'id', or name the id column with 'id'")
  if (!ncol(x)) stop_arg("'x' has no SNP columns")
  snps <- colnames(x)
  if (is.null(snps) || anyNA(snps) || any(snps == "")) snps <- paste0("SNP", seq_len(ncol(x)))
  labs <- snp_allele_table(alleles, snps)
  d <- dosage_matrix(x, snps, missing)
  if (check_coding) check_dosage_coding(d, snps)
  dosage_genotypes(as.character(ids), d, snps, labs)
}

# The id column of a dosage table when none is named: a column called id
# or IID (any case), else a first column of text.
dosage_id_column <- function(x) {
  hit <- which(tolower(names(x)) %in% c("id", "iid"))
  if (length(hit)) return(hit[1])
  first <- x[[1]]
  if (is.character(first) || is.factor(first)) return(1L)
  NULL
}

# Dosages as a numeric matrix, NA for missing (NA, negative values and the
# `missing` codes); anything else than 0, 1 or 2 is an error naming the SNP.
dosage_matrix <- function(x, snps, missing) {
  if (is.data.frame(x)) {
    text <- !vapply(x, is.numeric, TRUE)
    d <- matrix(NA_real_, nrow(x), ncol(x))
    if (any(!text)) d[, !text] <- as.matrix(x[!text])
    for (j in which(text)) {
      v <- x[[j]]
      if (is.factor(v)) v <- as.character(v)
      v[trimws(as.character(v)) %in% as.character(missing)] <- NA
      d[, j] <- suppressWarnings(as.numeric(v))
      bad <- !is.na(v) & is.na(d[, j])
      if (any(bad))
        stop_arg("SNP '%s' must hold dosages 0, 1, 2 or a missing code, got %s", snps[j],
                 show_value(unique(v[bad])))
    }
  } else {
    d <- x
    storage.mode(d) <- "double"
  }
  d[!is.na(d) & (d < 0 | d %in% missing)] <- NA
  bad <- !is.na(d) & d != 0 & d != 1 & d != 2
  if (any(bad)) {
    j <- which(colSums(bad) > 0)[1]
    v <- d[bad[, j], j]
    stop_arg("SNP '%s' must hold dosages 0, 1, 2 or a missing code, got %s%s", snps[j],
             show_value(unique(v)), " (round imputed dosages first)")
  }
  dimnames(d) <- NULL
  d
}

#' Read PLINK genotype files
#'
#' @description
#' \code{read_plink_ped} reads a \code{.ped} file with the SNP names of its
#' \code{.map} file; \code{read_plink_raw} reads the additive table written by
#' \code{plink --recode A}. Both give the same object as
#' \code{\link{read_genotypes}}.
#'
#' @details
#' A \code{.ped} file has six columns (family id, individual id, father,
#' mother, sex, phenotype), then two allele columns per SNP (\code{0} =
#' missing; a genotype with one allele missing is read as missing, with a
#' warning). Files written with \code{--compound-genotypes} (one column per
#' SNP, such as \code{AG}) are recognised from the number of columns. The
#' \code{.map} file has the columns chromosome, SNP id, genetic distance
#' (optional) and position.
#'
#' A \code{.raw} file has a header line, the same six columns, then one
#' column per SNP named \code{<SNP>_<allele>} holding the count (0, 1, 2) of
#' that allele, \code{NA} for missing. With \code{--recode A include-alt} the
#' names also carry the other allele (\code{<SNP>_<allele>(/<other>)});
#' otherwise the other allele is labelled \code{"non-<allele>"}. Dominance
#' columns (\code{_HET}, from \code{--recode AD}) are ignored.
#'
#' @param ped,raw path of the file (or a connection).
#' @param map path of the \code{.map} file; by default the \code{.ped} path
#'   with the extension \code{.map}. Without one the SNPs are named
#'   \code{SNP1}, \code{SNP2}, \ldots
#' @param family use \code{"<family>_<individual>"} as the id, for files
#'   whose individual ids repeat across families. Otherwise the individual
#'   id is used, and rows with the same id are read as repeat samples of one
#'   individual (with a warning when their family ids differ).
#' @param missing allele code meaning "missing" in a \code{.ped} file.
#' @return An object of class \code{"deredov_genotypes"}, as from
#'   \code{\link{read_genotypes}}. SNPs with fewer than two alleles observed are
#'   dropped with a warning.
#' @seealso \code{\link{genotype_formats}}
#' @examples
#' ped <- tempfile(fileext = ".ped")
#' writeLines(c("fam1 a 0 0 2 -9 A C G G",
#'              "fam1 b 0 0 1 -9 C C G T",
#'              "fam1 c 0 0 2 -9 A A 0 0"), ped)
#' writeLines(c("1 snp1 0 1000", "1 snp2 0 2000"), sub("ped$", "map", ped))
#' read_plink_ped(ped)$alleles
#'
#' raw <- tempfile(fileext = ".raw")
#' writeLines(c("FID IID PAT MAT SEX PHENOTYPE snp1_C(/A) snp2_T(/G)",
#'              "fam1 a 0 0 2 -9 1 0",
#'              "fam1 b 0 0 1 -9 2 1",
#'              "fam1 c 0 0 2 -9 0 NA"), raw)
#' read_plink_raw(raw)$alleles
#' @export
read_plink_ped <- function(ped, map = NULL, family = FALSE, missing = "0") {
  check_flag(family, "family")
  tab <- read_plink_table(ped, "ped", header = FALSE)
  if (ncol(tab) < 7)
    stop_arg("the .ped file has %d columns; it needs 6 columns of pedigree data and then the genotypes",
             ncol(tab))
  geno <- tab[, -(1:6), drop = FALSE]
  if (is.null(map) && is.character(ped)) {
    m <- sub("\\.ped$", ".map", ped, ignore.case = TRUE)
    if (m != ped && file.exists(m)) map <- m
  }
  # compound genotypes ("AG") hold both alleles in one column
  compound <- FALSE
  if (!is.null(map)) {
    mp <- read_plink_table(map, "map", header = FALSE)
    if (!ncol(mp) %in% 3:4)
      stop_arg("the .map file must have 3 or 4 columns (chromosome, SNP, [distance,] position), got %d",
               ncol(mp))
    snps <- mp[[2]]
    if (ncol(geno) == length(snps) && ncol(geno) != 2 * length(snps)) compound <- TRUE
    else if (ncol(geno) != 2 * length(snps))
      stop_arg("the .ped file has %d genotype columns but the .map file lists %d SNPs (2 columns per SNP expected)",
               ncol(geno), length(snps))
  } else {
    if (ncol(geno) %% 2)
      stop_arg("the .ped file has an odd number (%d) of genotype columns and no .map file",
               ncol(geno))
    snps <- paste0("SNP", seq_len(ncol(geno) / 2))
  }
  if (compound) {
    cells <- as.matrix(geno)
    bad <- !is.na(cells) & nchar(cells) != 2
    if (any(bad))
      stop_arg("compound genotypes of the .ped file must have two characters, got %s",
               show_value(unique(cells[bad])))
    a1 <- substr(cells, 1, 1)
    a2 <- substr(cells, 2, 2)
  } else {
    a1 <- as.matrix(geno[, seq(1, ncol(geno), 2), drop = FALSE])
    a2 <- as.matrix(geno[, seq(2, ncol(geno), 2), drop = FALSE])
  }
  ids <- plink_ids(tab[[1]], tab[[2]], family)
  m1 <- is.na(a1) | a1 %in% missing
  m2 <- is.na(a2) | a2 %in% missing
  if (any(xor(m1, m2)))
    warning(sprintf("%d genotype%s of the .ped file with one allele missing read as missing",
                    sum(xor(m1, m2)), if (sum(xor(m1, m2)) > 1) "s" else ""), call. = FALSE)
  a1[m1 | m2] <- NA
  a2[m1 | m2] <- NA
  allele_genotypes(ids, a1, a2, as.character(snps))
}

#' @rdname read_plink_ped
#' @export
read_plink_raw <- function(raw, family = FALSE) {
  check_flag(family, "family")
  tab <- read_plink_table(raw, "raw", header = TRUE)
  if (ncol(tab) < 7 || !identical(toupper(names(tab)[1:2]), c("FID", "IID")))
    stop_arg("a .raw file starts with the columns FID IID PAT MAT SEX PHENOTYPE, then one column per SNP")
  cols <- names(tab)[-(1:6)]
  cols <- cols[!grepl("_HET$", cols)]
  if (!length(cols)) stop_arg("the .raw file has no SNP columns")
  # <snp>_<counted>(/<other>) with the other allele optional
  pat <- "^(.*)_([^_(]+)(\\(/([^)]*)\\))?$"
  bad <- !grepl(pat, cols)
  if (any(bad))
    stop_arg("SNP columns of a .raw file are named <SNP>_<allele>; got %s", show_value(cols[bad]))
  snps <- sub(pat, "\\1", cols)
  counted <- sub(pat, "\\2", cols)
  other <- sub(pat, "\\4", cols)
  other[other == ""] <- paste0("non-", counted[other == ""])
  ids <- plink_ids(tab[[1]], tab[[2]], family)
  x <- as.data.frame(tab[cols], check.names = FALSE)
  names(x) <- snps
  rownames(x) <- NULL
  d <- matrix(NA_real_, nrow(x), ncol(x))
  for (j in seq_along(cols)) {
    v <- suppressWarnings(as.numeric(x[[j]]))
    bad <- !is.na(x[[j]]) & (is.na(v) | !v %in% c(0, 1, 2))
    if (any(bad))
      stop_arg("SNP column '%s' of the .raw file must hold 0, 1, 2 or NA, got %s", cols[j],
               show_value(unique(x[[j]][bad])))
    d[, j] <- v
  }
  dosage_genotypes(ids, d, snps, cbind(other, counted))
}

# Whitespace-separated PLINK tables, every column read as text.
read_plink_table <- function(path, what, header) {
  if (is.character(path) && (length(path) != 1 || !file.exists(path)))
    stop_arg("'%s' must be the path of an existing .%s file, got %s", what, what,
             show_value(path))
  tab <- tryCatch(utils::read.table(path, header = header, colClasses = "character",
                                    na.strings = "NA", comment.char = "",
                                    check.names = FALSE, strip.white = TRUE),
                  error = function(e) stop_arg("cannot read the .%s file: %s", what,
                                               conditionMessage(e)))
  if (!nrow(tab)) stop_arg("the .%s file has no rows", what)
  tab
}

plink_ids <- function(fid, iid, family) {
  if (family) return(paste(fid, iid, sep = "_"))
  fams <- tapply(fid, iid, function(f) length(unique(f)))
  if (any(fams > 1))
    warning(sprintf("individual ids %s appear in several families and are read as repeat samples of one individual; use family = TRUE to keep them apart",
                    show_value(names(fams)[fams > 1])), call. = FALSE)
  as.character(iid)
}

# Per SNP labels c(other, counted) from a pair of labels or a two-column table.
snp_allele_table <- function(alleles, snps) {
  if (is.atomic(alleles) && is.null(dim(alleles)) && length(alleles) == 2 && !anyNA(alleles))
    return(matrix(as.character(alleles), length(snps), 2, byrow = TRUE))
  if ((is.matrix(alleles) || is.data.frame(alleles)) && ncol(alleles) == 2 &&
      nrow(alleles) == length(snps)) {
    m <- as.matrix(alleles)
    m <- matrix(as.character(m), nrow(m))
    if (!anyNA(m) && all(m[, 1] != m[, 2])) return(m)
  }
  stop_arg("'alleles' must be two distinct labels or a table of %d rows (one per SNP) and two columns (other allele, counted allele), got %s",
           length(snps), show_value(alleles))
}

# Dosages (copies of the counted allele, NA = missing) to the genotype
# object, coded directly: every SNP has the two labels of `labs` (other,
# counted), in the order read_genotypes() gives them (sorted, as numbers
# when both are numbers). SNPs with fewer than two alleles observed cannot
# inform parentage and are dropped with a warning.
dosage_genotypes <- function(ids, d, snps, labs) {
  ids <- clean_ids(ids)
  if (anyNA(ids))
    stop_arg("the genotype file has missing ids (rows %s)", show_value(which(is.na(ids))))
  ok <- !is.na(d)
  mono <- colSums(ok & d <= 1) == 0 | colSums(ok & d >= 1) == 0
  if (all(mono))
    stop_arg("no locus of the genotype file has two or more alleles observed")
  if (any(mono))
    warning(sprintf("%d locus%s with fewer than two alleles observed dropped: %s", sum(mono),
                    if (sum(mono) > 1) "es" else "", show_value(snps[mono])), call. = FALSE)
  keep <- which(!mono)
  d <- d[, keep, drop = FALSE]
  labs <- labs[keep, , drop = FALSE]
  snps <- make.unique(as.character(snps[keep]))
  num <- suppressWarnings(matrix(as.numeric(labs), nrow(labs)))
  both_num <- !is.na(num[, 1]) & !is.na(num[, 2])
  counted_first <- ifelse(both_num, num[, 2] < num[, 1], labs[, 2] < labs[, 1])
  # codes of the two labels: other, counted
  co <- matrix(as.integer(counted_first), nrow(d), ncol(d), byrow = TRUE)
  cc <- 1L - co
  a1 <- co + (d == 2) * (cc - co)
  a2 <- co + (d >= 1) * (cc - co)
  codes <- matrix(missing_allele, nrow(d), 2L * ncol(d))
  miss <- is.na(d)
  a1[miss] <- missing_allele
  a2[miss] <- missing_allele
  codes[, seq(1L, ncol(codes), 2L)] <- as.integer(a1)
  codes[, seq(2L, ncol(codes), 2L)] <- as.integer(a2)
  alleles <- lapply(seq_along(keep), function(j) {
    pair <- unname(if (both_num[j]) num[j, ] else labs[j, ])
    if (counted_first[j]) pair[2:1] else pair
  })
  names(alleles) <- snps
  nall <- rep(2L, length(keep))
  freqs <- estimate_frequencies(codes, ids, nall, FALSE)
  names(freqs) <- snps
  for (l in seq_along(freqs)) names(freqs[[l]]) <- as.character(alleles[[l]])
  layout <- data.frame(locus = snps, columns = as.character(snps),
                       read = "dosage columns (copies of the counted allele)",
                       stringsAsFactors = FALSE)
  structure(list(sample_id = ids, ids = unique(ids), codes = codes,
                 category = rep(1L, length(ids)), category_levels = "1",
                 marker = "codominant", loci = snps, alleles = alleles, nall = nall,
                 freqs = freqs, layout = layout),
            class = "deredov_genotypes")
}

# Two label matrices (individuals x loci, NA = missing) to the genotype
# object, through the two-columns-per-locus table read_genotypes() reads.
# Loci with fewer than two alleles observed cannot inform parentage and are
# dropped with a warning.
allele_genotypes <- function(ids, a1, a2, loci) {
  ids <- as.character(ids)
  if (anyNA(ids) || any(ids == ""))
    stop_arg("the genotype file has missing ids (rows %s)", show_value(which(is.na(ids) | ids == "")))
  miss <- is.na(a1) | is.na(a2)
  a1[miss] <- NA
  a2[miss] <- NA
  nobs <- vapply(seq_along(loci), function(j)
    length(unique(c(a1[!miss[, j], j], a2[!miss[, j], j]))), 0L)
  mono <- nobs < 2
  if (all(mono))
    stop_arg("no locus of the genotype file has two or more alleles observed")
  if (any(mono))
    warning(sprintf("%d locus%s with fewer than two alleles observed dropped: %s", sum(mono),
                    if (sum(mono) > 1) "es" else "", show_value(loci[mono])), call. = FALSE)
  keep <- which(!mono)
  cols <- vector("list", 2 * length(keep))
  for (k in seq_along(keep)) {
    cols[[2 * k - 1]] <- a1[, keep[k]]
    cols[[2 * k]] <- a2[, keep[k]]
  }
  # built directly: data.frame() deparses every column, slow for many SNPs
  tab <- structure(c(list(ids), cols),
                   names = c("id", paste0(rep(loci[keep], each = 2), c(".1", ".2"))),
                   class = "data.frame", row.names = c(NA_integer_, -length(ids)))
  g <- read_genotypes(tab, id = "id", category = NULL, marker = "codominant")
  # the locus names as the file gives them, whatever the column names suggest
  nm <- make.unique(as.character(loci[keep]))
  g$loci <- nm
  names(g$alleles) <- nm
  names(g$freqs) <- nm
  g
}
