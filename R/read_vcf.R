# VCF files: genotypes of the GT field, SNP and indel alleles as labels.

#' Read genotype calls from a VCF file
#'
#' @description
#' Reads the \code{GT} field of every sample at every site of a VCF file
#' (plain, or compressed with gzip or bgzip) into the same object as
#' \code{\link{read_genotypes}}.
#'
#' @details
#' Alleles are labelled by their sequence (\code{REF} and the \code{ALT}
#' alleles), so biallelic and multiallelic sites (SNPs, indels,
#' microsatellites called from sequence) are read alike. Phased (\code{|}) and
#' unphased (\code{/}) calls are the same genotype. Missing calls (\code{./.},
#' \code{.}, or a call with one allele missing) and haploid calls (one allele,
#' as on the sex chromosomes of the heterogametic sex) are read as missing,
#' the latter with a warning; calls of more than two alleles are an error.
#' Sites are named by their \code{ID}, or \code{CHROM:POS} where the
#' \code{ID} is \code{.}. The file is read whole into memory: for large
#' sequencing panels, thin the sites first (for example with bcftools).
#'
#' @param file path of the VCF file (or a connection).
#' @param pass_only read only the sites whose \code{FILTER} is \code{PASS}
#'   or \code{.}.
#' @return An object of class \code{"deredov_genotypes"}, as from
#'   \code{\link{read_genotypes}}. Sites with fewer than two alleles observed
#'   are dropped with a warning.
#' @seealso \code{\link{genotype_formats}}
#' @examples
#' vcf <- tempfile(fileext = ".vcf")
#' writeLines(c("##fileformat=VCFv4.2",
#'              "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc",
#'              "1\t1000\tsnp1\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\t0|0",
#'              "1\t2000\tms1\tAT\tA,ATT\t.\tPASS\t.\tGT:DP\t0/2:9\t1/2:7\t./.:0"), vcf)
#' g <- read_vcf(vcf)
#' g$alleles
#' @export
read_vcf <- function(file, pass_only = FALSE) {
  check_flag(pass_only, "pass_only")
  con <- if (is.character(file)) {
    if (length(file) != 1 || !file.exists(file))
      stop_arg("'file' must be the path of an existing VCF file, got %s", show_value(file))
    gzfile(file, "r")
  } else if (inherits(file, "connection")) file
  else stop_arg("'file' must be a path or a connection, got %s", show_value(class(file)))
  lines <- if (is.character(file)) tryCatch(readLines(con), finally = close(con))
           else readLines(con)
  lines <- lines[nzchar(lines) & !startsWith(lines, "##")]
  if (!length(lines) || !startsWith(lines[1], "#CHROM"))
    stop_arg("the VCF file has no header line (#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT ...)")
  head <- strsplit(lines[1], "\t", fixed = TRUE)[[1]]
  if (length(head) < 10 || head[9] != "FORMAT")
    stop_arg("the VCF file has no samples: its header must list FORMAT and the sample ids")
  samples <- head[-(1:9)]
  if (anyDuplicated(samples))
    stop_arg("the VCF file lists sample ids twice: %s",
             show_value(unique(samples[duplicated(samples)])))
  body <- strsplit(lines[-1], "\t", fixed = TRUE)
  if (!length(body)) stop_arg("the VCF file has no sites")
  nf <- lengths(body)
  if (any(nf != length(head)))
    stop_arg("data lines %s of the VCF file have %s fields, not the %d of the header",
             show_value(which(nf != length(head)) + 1L), show_value(nf[nf != length(head)]),
             length(head))
  fix <- do.call(rbind, lapply(body, `[`, 1:9))
  if (pass_only) {
    keep <- fix[, 7] %in% c("PASS", ".")
    body <- body[keep]
    fix <- fix[keep, , drop = FALSE]
    if (!length(body)) stop_arg("no site of the VCF file passed its filters")
  }
  names <- ifelse(fix[, 3] == ".", paste0(fix[, 1], ":", fix[, 2]), fix[, 3])
  names <- make.unique(names)
  calls <- matrix(unlist(lapply(body, `[`, -(1:9))), nrow = length(samples))
  gt <- vcf_gt(calls, fix[, 9])
  nsep <- nchar(gsub("[^/|]", "", gt))
  if (any(nsep > 1)) {
    s <- which(colSums(nsep > 1) > 0)[1]
    stop_arg("site '%s' of the VCF file has calls of more than two alleles (%s); only diploid calls can be read",
             names[s], show_value(unique(gt[nsep[, s] > 1, s])))
  }
  haploid <- sum(nsep == 0 & gt != ".")
  i1 <- suppressWarnings(as.integer(sub("[/|].*$", "", gt)))
  i2 <- suppressWarnings(as.integer(sub("^.*[/|]", "", gt)))
  called <- nsep == 1 & !is.na(i1) & !is.na(i2)
  # allele indices to the allele sequences of each site
  alist <- lapply(seq_len(nrow(fix)), function(s)
    c(fix[s, 4], if (fix[s, 5] != ".") strsplit(fix[s, 5], ",", fixed = TRUE)[[1]]))
  nal <- lengths(alist)
  site <- col(gt)
  beyond <- called & (pmin(i1, i2) < 0 | pmax(i1, i2) >= nal[site])
  if (any(beyond)) {
    s <- site[beyond][1]
    stop_arg("site '%s' of the VCF file has allele indices beyond its %d alleles: %s",
             names[s], nal[s], show_value(unique(gt[beyond & site == s])))
  }
  off <- (cumsum(nal) - nal)[site]
  flat <- unlist(alist)
  a1 <- a2 <- matrix(NA_character_, nrow(gt), ncol(gt))
  a1[called] <- flat[off[called] + i1[called] + 1L]
  a2[called] <- flat[off[called] + i2[called] + 1L]
  if (haploid)
    warning(sprintf("%d haploid call%s of the VCF file read as missing", haploid,
                    if (haploid > 1) "s" else ""), call. = FALSE)
  allele_genotypes(samples, a1, a2, names)
}

# The GT field of every call (samples in rows, sites in columns; "." where
# a site has no GT field). Sites whose FORMAT starts with GT, the common
# case, are cut at the first colon all at once.
vcf_gt <- function(calls, format) {
  k <- vapply(strsplit(format, ":", fixed = TRUE), function(f) match("GT", f), 0L)
  gt <- matrix(".", nrow(calls), ncol(calls))
  first <- which(k == 1L)
  gt[, first] <- sub(":.*$", "", calls[, first])
  for (s in which(k > 1L)) {
    f <- strsplit(calls[, s], ":", fixed = TRUE)
    gt[, s] <- vapply(f, function(x) if (length(x) >= k[s]) x[k[s]] else ".", "")
  }
  gt
}
