# PLINK binary genotype files (.bed with its .bim and .fam) and the fast
# reading of wide delimited tables.

#' Read PLINK binary genotype files
#'
#' @description \code{read_plink} reads PLINK's binary files: a \code{.bed}
#'   file of genotype calls with its \code{.bim} (SNPs and their alleles)
#'   and \code{.fam} (individuals) files beside it, as genotyping pipelines
#'   deliver them; given a \code{.ped} or \code{.raw} path it reads that file
#'   as \code{read_plink_ped} or \code{read_plink_raw} do. The calls are
#'   decoded by the package's native library, so a file of 100,000
#'   individuals and 500 SNPs reads in about a second.
#' @param file for \code{read_plink}: the path of the \code{.bed} file, or
#'   the path shared by the three files without its extension (also a
#'   \code{.ped} or \code{.raw} path).
#' @param bim,fam paths of the \code{.bim} and \code{.fam} files (by
#'   default beside the \code{.bed} file, with the same name).
#' @param family use \code{"<family>_<individual>"} as the id, for files
#'   whose individual ids repeat across families.
#' @return An object of class \code{"deredov_genotypes"}, as from
#'   \code{\link{read_genotypes}}, with the SNPs' alleles.
#' @seealso \code{\link{read_plink_ped}} for PLINK's text files,
#'   \code{\link{genotype_formats}}.
#' @examples
#' # a .bed file of 3 individuals and 2 SNPs
#' base <- tempfile()
#' writeLines(c("f a 0 0 2 -9", "f b 0 0 1 -9", "f c 0 0 2 -9"), paste0(base, ".fam"))
#' writeLines(c("1 snp1 0 100 A G", "1 snp2 0 200 C T"), paste0(base, ".bim"))
#' writeBin(as.raw(c(0x6c, 0x1b, 0x01, 0x38, 0x09)), paste0(base, ".bed"))
#' g <- read_plink(base)
#' g$alleles
#' @export
read_plink <- function(file, bim = NULL, fam = NULL, family = FALSE) {
  if (!is.character(file) || length(file) != 1 || is.na(file))
    stop_arg("'file' must be the path of a PLINK file, got %s", show_value(file))
  check_flag(family, "family")
  ext <- tolower(tools::file_ext(file))
  if (ext == "ped") return(read_plink_ped(file, family = family))
  if (ext == "raw") return(read_plink_raw(file, family = family))
  base <- if (ext %in% c("bed", "bim", "fam")) sub("\\.[^.]*$", "", file) else file
  bed <- paste0(base, ".bed")
  bim <- bim %||% paste0(base, ".bim")
  fam <- fam %||% paste0(base, ".fam")
  for (f in c(bed, bim, fam))
    if (!file.exists(f)) stop_arg("the PLINK file %s does not exist", show_value(f))
  fam_tab <- read_plink_table(fam, "fam", header = FALSE)
  bim_tab <- read_plink_table(bim, "bim", header = FALSE)
  if (ncol(fam_tab) != 6)
    stop_arg("the .fam file must have 6 columns (family, individual, father, mother, sex, phenotype), got %d",
             ncol(fam_tab))
  if (ncol(bim_tab) != 6)
    stop_arg("the .bim file must have 6 columns (chromosome, SNP, distance, position, allele 1, allele 2), got %d",
             ncol(bim_tab))
  size <- file.info(bed)$size
  bytes <- readBin(bed, "raw", n = size)
  d <- tryCatch(dr_read_bed(bytes, nrow(fam_tab), nrow(bim_tab)),
                error = function(e) stop_arg("cannot read %s: %s", bed, conditionMessage(e)))
  ids <- plink_ids(fam_tab[[1]], fam_tab[[2]], family)
  # PLINK writes 0 for an allele it never saw (a monomorphic SNP)
  labs <- cbind(bim_tab[[5]], bim_tab[[6]])
  same <- labs[, 1] == labs[, 2]
  labs[same, 1] <- paste0("non-", labs[same, 2])
  dosage_genotypes(ids, d, bim_tab[[2]], labs)
}

# A wide delimited table (a header line, then one row per individual) read
# with data.table's fread when that package is installed (many times faster
# on thousands of columns), else with read.table.
read_wide_table <- function(path, what) {
  if (!file.exists(path))
    stop_arg("'%s' must be a data frame, a matrix or the path of an existing file, got %s",
             what, show_value(path))
  if (requireNamespace("data.table", quietly = TRUE))
    return(data.table::fread(path, data.table = FALSE, showProgress = FALSE,
                             na.strings = c("NA", "")))
  utils::read.table(path, header = TRUE, check.names = FALSE, stringsAsFactors = FALSE,
                    comment.char = "", sep = if (grepl("\\.csv$", path)) "," else "")
}
