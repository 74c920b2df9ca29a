# Mixed marker sets: codominant and dominant loci typed in the same
# individuals, analysed together. A mixed genotype set keeps two code
# columns per locus whatever its type (a dominant locus' phenotype in both),
# so that the first column of every locus says whether it is typed; the
# type of every locus is in `types`. Functions that read one marker type
# take the part of a set of that type (genotype_part(), marker_part()).

#' Combine codominant and dominant genotypes of the same individuals
#'
#' @description
#' Joins a codominant genotype set (microsatellites, SNPs) and a dominant
#' one (AFLP bands, presence/absence) of the same individuals into one mixed
#' set, which \code{\link{prepare_data}} and the default (collapsed) analysis
#' of \code{\link{run_parentage}} read with the error model of each locus'
#' own type.
#'
#' @details
#' Individuals are matched by id (after trimming spaces). An individual
#' typed in one set only is missing at every locus of the other: a warning
#' names such individuals, as they are often ids written two ways. Every
#' sample (row) of each set stays a sample of the combined set, missing at
#' the loci of the other type; repeat samples thus count as they did in
#' their own set. Allele frequencies are those of each set.
#'
#' The error rates \code{E1} and \code{E2} are estimated per error
#' category. By default the categories of the two sets are kept apart (a
#' category \code{"plate1"} of the dominant set becomes
#' \code{"dominant:plate1"}, and a set without categories gives one
#' category named for its marker type), so that each marker type has its
#' own error rates; with \code{share_categories = TRUE}, categories of the
#' same name in both sets share their rates.
#'
#' A mixed set can be screened by mismatches (at its codominant loci, the
#' only ones where a single parent can mismatch), analysed by
#' \code{run_parentage()} (the collapsed model, with or without latent
#' parents) and summarised by \code{parentage()} and
#' \code{\link{marker_report}}. The joint model and the functions that
#' read one marker type (\code{legalG()}, \code{MCMCped()} and the other
#' documented entry points) need a single type: give them either set alone.
#'
#' @param codominant,dominant genotype sets of the same individuals:
#'   results of \code{\link{read_genotypes}} (with \code{marker =
#'   "codominant"} and \code{marker = "dominant"}) or tables that
#'   \code{read_genotypes()} reads as such.
#' @param share_categories let error categories of the same name in the two
#'   sets share their error rates (see Details).
#' @return A \code{"deredov_genotypes"} object with \code{marker = "mixed"}
#'   and \code{types}, the marker type of every locus; its \code{codes} hold
#'   two columns per locus (a dominant locus' phenotype, 0 or 1, in both).
#' @seealso \code{\link{read_genotypes}}, \code{\link{prepare_data}}
#' @examples
#' ssr <- data.frame(id = c("a", "b", "c"), L1.1 = c(120, 122, 120),
#'                   L1.2 = c(124, 122, 122))
#' aflp <- data.frame(id = c("a", "b", "c"), B1 = c(1, 0, 1), B2 = c(0, 0, 1))
#' g <- combine_genotypes(read_genotypes(ssr),
#'                        read_genotypes(aflp, marker = "dominant"))
#' g
#' @export
combine_genotypes <- function(codominant, dominant, share_categories = FALSE) {
  check_flag(share_categories, "share_categories")
  gc <- genotype_set(codominant, "codominant")
  gd <- genotype_set(dominant, "dominant")
  dup <- intersect(gc$loci, gd$loci)
  if (length(dup))
    stop_arg("locus names used in both sets: %s; rename the loci of one set", show_value(dup))
  common <- intersect(gc$ids, gd$ids)
  if (!length(common))
    stop_arg("the codominant and dominant sets share no individual (codominant ids %s; dominant ids %s): check how the ids are written",
             show_value(gc$ids, 3), show_value(gd$ids, 3))
  only <- list(codominant = setdiff(gc$ids, common), dominant = setdiff(gd$ids, common))
  said <- vapply(names(only), function(t) if (length(only[[t]]))
    sprintf("only at the %s loci: %s", t, show_value(only[[t]])) else "", "")
  if (any(nzchar(said)))
    warn_data("individuals typed %s; they are missing at the loci of the other type (check how their ids are written)",
              paste(said[nzchar(said)], collapse = "; "))
  cats <- combined_categories(gc, gd, share_categories)
  nc <- nrow(gc$codes)
  nd <- nrow(gd$codes)
  pc <- length(gc$loci)
  pd <- length(gd$loci)
  codes <- matrix(missing_allele, nc + nd, 2L * (pc + pd))
  codes[seq_len(nc), seq_len(2L * pc)] <- gc$codes
  codes[nc + seq_len(nd), 2L * pc + seq_len(2L * pd)] <- gd$codes[, rep(seq_len(pd), each = 2)]
  storage.mode(codes) <- "integer"
  layout <- if (!is.null(gc$layout) || !is.null(gd$layout)) {
    lay <- function(g) if (is.null(g$layout))
      data.frame(locus = g$loci, columns = g$loci, read = "", stringsAsFactors = FALSE)
      else g$layout
    out <- rbind(lay(gc), lay(gd))
    out$read <- paste0(rep(c("codominant", "dominant"), c(pc, pd)),
                       ifelse(nzchar(out$read), paste0(": ", out$read), ""))
    out
  }
  sid <- c(gc$sample_id, gd$sample_id)
  structure(list(sample_id = sid, ids = unique(c(gc$ids, gd$ids)), codes = codes,
                 category = cats$code, category_levels = cats$levels, marker = "mixed",
                 types = rep(c("codominant", "dominant"), c(pc, pd)),
                 loci = c(gc$loci, gd$loci), alleles = c(gc$alleles, gd$alleles),
                 nall = c(gc$nall, gd$nall), freqs = c(gc$freqs, gd$freqs), layout = layout,
                 dropped_loci = c(gc$dropped_loci, gd$dropped_loci)),
            class = "deredov_genotypes")
}

# One of the two sets of combine_genotypes(): read if it is a table, and
# of the type its argument names.
genotype_set <- function(x, type) {
  g <- if (inherits(x, "deredov_genotypes")) x else read_genotypes(x, marker = type)
  if (g$marker != type)
    stop_arg("'%s' must hold %s genotypes, got %s genotypes%s", type, type, g$marker,
             if (g$marker == "mixed") "" else
               sprintf(" (read it with read_genotypes(..., marker = \"%s\"))", type))
  g
}

# Error categories of the samples of both sets: kept apart by marker type
# unless shared by name.
combined_categories <- function(gc, gd, share) {
  lab <- function(g, type) {
    lv <- g$category_levels[g$category]
    if (share) lv
    else if (length(g$category_levels) == 1 && g$category_levels == "1") rep(type, length(lv))
    else paste0(type, ":", lv)
  }
  all <- c(lab(gc, "codominant"), lab(gd, "dominant"))
  levels <- unique(all)
  list(code = match(all, levels), levels = levels)
}

# Marker type of every locus of a genotype set.
locus_types <- function(g) if (is.null(g$types)) rep(g$marker, length(g$loci)) else g$types

# The first code column of every locus in a matrix of codes of a marker
# type (mtype 1, 2 or 3 of a prepared data set).
first_columns <- function(mtype, ncol) if (mtype == 2L) seq_len(ncol) else seq(1L, ncol, 2L)

# The loci of one marker type of a genotype set, as a set of that type
# (NULL when it has none); a single-type set of that type as it is.
genotype_part <- function(g, type) {
  keep <- which(locus_types(g) == type)
  if (!length(keep)) return(NULL)
  if (g$marker == type) return(g)
  cols <- if (type == "codominant") as.vector(rbind(2L * keep - 1L, 2L * keep)) else 2L * keep - 1L
  g$codes <- g$codes[, cols, drop = FALSE]
  for (f in c("loci", "alleles", "nall", "freqs")) g[[f]] <- g[[f]][keep]
  if (!is.null(g$layout)) g$layout <- g$layout[keep, , drop = FALSE]
  g$marker <- type
  g$types <- NULL
  g
}

# The loci of one marker type of a prepared data set, as a data set of that
# type, with the positions of those loci (`part_loci`), of their columns in
# a genotype matrix of the full set (`part_columns`) and of their alleles in
# its frequencies (`part_alleles`). NULL when the set has no such locus.
marker_part <- function(dat, type) {
  code <- c(codominant = 1L, dominant = 2L)[[type]]
  lt <- dat$ltype %||% rep(dat$mtype, dat$nloci)
  keep <- which(lt == code)
  if (!length(keep)) return(NULL)
  cols <- if (dat$mtype != 3L) seq_len(if (code == 1L) 2L * dat$nloci else dat$nloci)
          else if (code == 1L) as.vector(rbind(2L * keep - 1L, 2L * keep)) else 2L * keep - 1L
  alle <- which(rep(seq_len(dat$nloci), dat$nall) %in% keep)
  if (dat$mtype == 3L) {
    G <- matrix(dat$Gobs, nrow = 2L * dat$nloci)
    dat$Gobs <- as.integer(G[cols, , drop = FALSE])
    dat$nloci <- length(keep)
    dat$nall <- dat$nall[keep]
    dat$maxall <- max(dat$nall)
    dat$A <- dat$A[alle]
    dat$mtype <- code
    dat$ltype <- NULL
    dat$genotypes <- genotype_part(dat$genotypes, type)
  }
  dat$part_loci <- keep
  dat$part_columns <- cols
  dat$part_alleles <- alle
  dat
}

# The parts of a prepared data set by marker type: one for a single type,
# two (codominant, dominant) for a mixed set.
marker_parts <- function(dat) {
  parts <- list(codominant = marker_part(dat, "codominant"),
                dominant = marker_part(dat, "dominant"))
  parts[!vapply(parts, is.null, TRUE)]
}

# "12 codominant loci", or "12 loci (8 codominant, 4 dominant)".
loci_description <- function(g) {
  n <- length(g$loci)
  if (g$marker != "mixed") return(sprintf("%d %s loci", n, g$marker))
  sprintf("%d loci (%d codominant, %d dominant)", n, sum(g$types == "codominant"),
          sum(g$types == "dominant"))
}

# The model = "joint" check: the joint model reads one marker type.
stop_if_mixed <- function(data, what) {
  if (identical(as.integer(data$mtype), 3L))
    stop_arg("%s reads one marker type, and these data mix codominant and dominant loci; use the default model (run_parentage(data) or model = \"collapsed\"), which reads both, or prepare each marker set alone",
             what)
}

# The locus table of marker_report() for a mixed set: the codominant
# statistics at codominant loci, the band shares at dominant ones, with the
# type of every locus.
mixed_locus_table <- function(g, G, hwe_perm) {
  cod <- g$types == "codominant"
  tc <- locus_table(genotype_part(g, "codominant"), G[, cod, drop = FALSE], hwe_perm)
  td <- dominant_locus_table(genotype_part(g, "dominant"), G[, !cod, drop = FALSE])
  tc$present <- NA_real_
  out <- rbind(tc[names(td)], td)[order(c(which(cod), which(!cod))), , drop = FALSE]
  out$type <- g$types
  rownames(out) <- NULL
  out
}

# Share of individuals and loci without a typed sample: in a mixed set every
# sample is missing at the loci of the other type, so a share of samples
# would overstate what is missing.
mixed_missing_share <- function(g) {
  typed <- rowsum((g$codes[, seq(1, ncol(g$codes), 2), drop = FALSE] != missing_allele) + 0,
                  factor(g$sample_id, levels = g$ids), reorder = TRUE)
  mean(typed == 0)
}

# Posterior mean error rates of every category of a fit (E1, E2), where the
# run estimated one rate per category; else the rates of fit_error_rates()
# (er) as they are.
category_rates <- function(fit, er) {
  m <- if (!is.null(fit$samples)) as.matrix(fit$samples)
  ncat <- fit$data$ncat
  lapply(c(E1 = "E1", E2 = "E2"), function(nm) {
    cols <- grep(sprintf("^%s(\\[|$)", nm), colnames(m))
    if (length(cols) == ncat) unname(colMeans(m[, cols, drop = FALSE])) else er[[nm]]
  })
}
