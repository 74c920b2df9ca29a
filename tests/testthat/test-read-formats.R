# One small SNP panel written by hand in every input format: each must read
# to the same individuals, loci, allele labels and genotypes.
#   i1: A/G C/C T/T     i2: G/G C/T  -       i3: A/A  -  A/T     i4: A/G T/T A/A
panel_files <- function(dir) {
  w <- function(name, lines) {
    f <- file.path(dir, name)
    writeLines(lines, f)
    f
  }
  list(
    csv = w("panel.csv", c("id,snp1.1,snp1.2,snp2.1,snp2.2,snp3.1,snp3.2",
                           "i1,A,G,C,C,T,T", "i2,G,G,C,T,NA,NA",
                           "i3,A,A,NA,NA,A,T", "i4,A,G,T,T,A,A")),
    ped = w("panel.ped", c("f1 i1 0 0 1 -9 A G C C T T", "f1 i2 0 0 2 -9 G G C T 0 0",
                           "f2 i3 0 0 1 -9 A A 0 0 A T", "f2 i4 0 0 2 -9 A G T T A A")),
    map = w("panel.map", c("1 snp1 0 100", "1 snp2 0 200", "2 snp3 0 300")),
    raw = w("panel.raw", c("FID IID PAT MAT SEX PHENOTYPE snp1_G(/A) snp2_T(/C) snp3_T(/A)",
                           "f1 i1 0 0 1 -9 1 0 2", "f1 i2 0 0 2 -9 2 1 NA",
                           "f2 i3 0 0 1 -9 0 NA 1", "f2 i4 0 0 2 -9 1 2 0")),
    vcf = w("panel.vcf", c("##fileformat=VCFv4.2", "##source=hand",
                           paste("#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO",
                                 "FORMAT", "i1", "i2", "i3", "i4", sep = "\t"),
                           paste("1", "100", "snp1", "A", "G", ".", "PASS", ".", "GT",
                                 "0/1", "1/1", "0/0", "1|0", sep = "\t"),
                           paste("1", "200", "snp2", "C", "T", ".", "PASS", ".", "GT:DP",
                                 "0/0:5", "0/1:5", "./.:0", "1/1:5", sep = "\t"),
                           paste("2", "300", "snp3", "A", "T", ".", "PASS", ".", "GT",
                                 "1/1", ".", "0/1", "0/0", sep = "\t"))))
}

# genotypes as unordered label pairs ("A/G"), NA where untyped
genotype_labels <- function(g) {
  sapply(seq_along(g$loci), function(l) {
    a <- g$codes[, 2 * l - 1]
    b <- g$codes[, 2 * l]
    lab <- g$alleles[[l]]
    out <- rep(NA_character_, length(a))
    ok <- a != -999L
    out[ok] <- paste(lab[pmin(a, b)[ok] + 1], lab[pmax(a, b)[ok] + 1], sep = "/")
    out
  })
}

test_that("the same panel reads to identical genotypes in every format", {
  dir <- withr::local_tempdir()
  f <- panel_files(dir)
  dosage <- matrix(c(1, 2, 0, 1,  0, 1, -9, 2,  2, NA, 1, 0), 4,
                   dimnames = list(paste0("i", 1:4), paste0("snp", 1:3)))
  ref_alt <- cbind(c("A", "C", "A"), c("G", "T", "T"))
  reads <- list(
    csv = read_genotypes(read.csv(f$csv, colClasses = "character")),
    dosage = read_dosage(dosage, alleles = ref_alt),
    dosage_id_column = read_dosage(data.frame(id = paste0("i", 1:4), dosage,
                                              check.names = FALSE), id = "id",
                                   alleles = ref_alt),
    # an id column found by its name, and a table read from its file
    dosage_id_found = read_dosage(data.frame(snp1 = dosage[, 1], id = paste0("i", 1:4),
                                             dosage[, 2:3], row.names = NULL),
                                  alleles = ref_alt),
    dosage_file = {
      csv <- file.path(dir, "dosage.csv")
      write.csv(data.frame(ID = paste0("i", 1:4), dosage, check.names = FALSE), csv,
                row.names = FALSE, na = "")
      read_dosage(csv, alleles = ref_alt)
    },
    bed = {
      # the panel as PLINK binary files: calls of i1..i4 packed four per
      # byte, lowest bits first (00 = first allele twice, 01 = missing,
      # 10 = both alleles, 11 = second allele twice)
      writeLines(c("f1 i1 0 0 1 -9", "f1 i2 0 0 2 -9", "f2 i3 0 0 1 -9", "f2 i4 0 0 2 -9"),
                 file.path(dir, "bin.fam"))
      writeLines(c("1\tsnp1\t0\t100\tA\tG", "1\tsnp2\t0\t200\tC\tT",
                   "2\tsnp3\t0\t300\tA\tT"), file.path(dir, "bin.bim"))
      writeBin(as.raw(c(0x6c, 0x1b, 0x01, 0x8e, 0xd8, 0x27)), file.path(dir, "bin.bed"))
      read_plink(file.path(dir, "bin.bed"))
    },
    ped = read_plink_ped(f$ped),
    ped_compound = {
      cp <- file.path(dir, "compound.ped")
      writeLines(c("f1 i1 0 0 1 -9 AG CC TT", "f1 i2 0 0 2 -9 GG CT 00",
                   "f2 i3 0 0 1 -9 AA 00 AT", "f2 i4 0 0 2 -9 AG TT AA"), cp)
      read_plink_ped(cp, map = f$map)
    },
    raw = read_plink_raw(f$raw),
    vcf = read_vcf(f$vcf),
    vcf_gz = {
      gz <- file.path(dir, "panel.vcf.gz")
      con <- gzfile(gz, "w")
      writeLines(readLines(f$vcf), con)
      close(con)
      read_vcf(gz)
    })
  expected <- rbind(c("A/G", "C/C", "T/T"), c("G/G", "C/T", NA), c("A/A", NA, "A/T"),
                    c("A/G", "T/T", "A/A"))
  for (fmt in names(reads)) {
    g <- reads[[fmt]]
    expect_s3_class(g, "deredov_genotypes")
    expect_identical(g$sample_id, paste0("i", 1:4), label = fmt)
    expect_identical(g$loci, paste0("snp", 1:3), label = fmt)
    expect_identical(lapply(g$alleles, as.character),
                     list(snp1 = c("A", "G"), snp2 = c("C", "T"), snp3 = c("A", "T")),
                     label = fmt)
    expect_identical(unname(genotype_labels(g)), expected, label = fmt)
    expect_equal(g$freqs, reads$csv$freqs, label = fmt)
  }
})

test_that("multiallelic VCF sites, phased calls, filters and odd calls", {
  dir <- withr::local_tempdir()
  vcf <- file.path(dir, "multi.vcf")
  hdr <- paste(c("#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT",
                 "a", "b", "c", "d"), collapse = "\t")
  line <- function(...) paste(c(...), collapse = "\t")
  writeLines(c("##fileformat=VCFv4.2", hdr,
               line("1", "10", "ms1", "AT", "A,ATT", ".", "PASS", ".", "DP:GT",
                    "3:0/2", "4:1|2", "5:2/2", "0:./."),
               line("1", "20", ".", "G", "C", ".", "q10", ".", "GT", "0/1", "0/0", "1", "1/1"),
               line("1", "30", "mono", "T", ".", ".", "PASS", ".", "GT",
                    "0/0", "0/0", "./.", "0/0")), vcf)
  expect_warning(expect_warning(g <- read_vcf(vcf), "1 haploid call"),
                 "fewer than two alleles observed dropped: \"mono\"")
  expect_identical(g$loci, c("ms1", "1:20"))
  expect_identical(g$alleles$ms1, c("A", "AT", "ATT"))
  expect_identical(unname(genotype_labels(g)),
                   rbind(c("AT/ATT", "C/G"), c("A/ATT", "G/G"), c("ATT/ATT", NA),
                         c(NA, "C/C")))
  expect_warning(g2 <- read_vcf(vcf, pass_only = TRUE), "dropped")
  expect_identical(g2$loci, "ms1")

  bad <- file.path(dir, "bad.vcf")
  writeLines(c(hdr, line("1", "10", "x", "A", "C", ".", ".", ".", "GT",
                         "0/1/1", "0/0", "0/1", "1/1")), bad)
  expect_error(read_vcf(bad), "more than two alleles \\(\"0/1/1\"\\)")
  writeLines(c(hdr, line("1", "10", "x", "A", "C", ".", ".", ".", "GT",
                         "0/2", "0/0", "0/1", "1/1")), bad)
  expect_error(read_vcf(bad), "allele indices beyond its 2 alleles: \"0/2\"")
  writeLines(c(hdr, line("1", "10", "x", "A", "C", ".", ".", ".", "GT", "0/1")), bad)
  expect_error(read_vcf(bad), "fields, not the 13")
})

test_that("dosage and PLINK readers reject what they cannot read", {
  dir <- withr::local_tempdir()
  d <- matrix(c(0, 1, 2, 0.97), 2, dimnames = list(c("a", "b"), c("s1", "s2")))
  expect_error(read_dosage(d), "SNP 's2' must hold dosages 0, 1, 2 .*round imputed")
  expect_error(read_dosage(unname(d)), "needs individual ids")
  expect_error(read_dosage(d[, 1, drop = FALSE], alleles = "A"), "'alleles' must be two")
  # any negative value is missing; a SNP left with one allele is dropped
  expect_warning(g <- read_dosage(matrix(c(0, 1, 2, 0, -1, 0), 3,
                                         dimnames = list(1:3 + 10, c("s1", "s2")))),
                 "dropped: \"s2\"")
  expect_identical(g$loci, "s1")
  expect_identical(g$sample_id, c("11", "12", "13"))

  # PLINK binary files that do not match
  base <- file.path(dir, "bad")
  writeLines(c("f a 0 0 1 -9", "f b 0 0 1 -9"), paste0(base, ".fam"))
  writeLines("1 s1 0 1 A G", paste0(base, ".bim"))
  writeBin(as.raw(c(0x6c, 0x1b, 0x01, 0x0e, 0x00)), paste0(base, ".bed"))
  expect_error(read_plink(base), "has 5 bytes, but 2 individuals .* and 1 SNPs .* need 4")
  writeBin(as.raw(c(0x00, 0x1b, 0x01, 0x0e)), paste0(base, ".bed"))
  expect_error(read_plink(base), "not a PLINK .bed file")
  expect_error(read_plink(file.path(dir, "none.bed")), "does not exist")

  f <- panel_files(dir)
  expect_error(read_plink_ped(f$ped, map = f$raw), "map file must have 3 or 4 columns")
  short <- file.path(dir, "short.map")
  writeLines(c("1 snp1 0 100", "1 snp2 0 200"), short)
  expect_error(read_plink_ped(f$ped, map = short), "6 genotype columns but the .map file lists 2")
  # plain .raw names carry only the counted allele
  raw <- file.path(dir, "plain.raw")
  writeLines(c("FID IID PAT MAT SEX PHENOTYPE rs_1_G rs_1_HET", "f a 0 0 1 -9 0 0",
               "f b 0 0 1 -9 1 1"), raw)
  g <- read_plink_raw(raw)
  expect_identical(g$loci, "rs_1")
  expect_identical(g$alleles$rs_1, c("G", "non-G"))
  # one individual id in two families
  twice <- file.path(dir, "twice.ped")
  writeLines(c("f1 a 0 0 1 -9 A G", "f2 a 0 0 1 -9 A A", "f2 b 0 0 1 -9 G G"), twice)
  expect_warning(g <- read_plink_ped(twice), "several families")
  expect_identical(g$ids, c("a", "b"))
  expect_identical(read_plink_ped(twice, family = TRUE)$ids, c("f1_a", "f2_a", "f2_b"))
  # a genotype with one allele missing is missing
  half <- file.path(dir, "half.ped")
  writeLines(c("f a 0 0 1 -9 A 0 C C", "f b 0 0 1 -9 A G C T"), half)
  expect_warning(g <- read_plink_ped(half), "1 genotype of the .ped file with one allele missing")
  expect_identical(g$codes[, 1:2], rbind(c(-999L, -999L), c(0L, 1L)))
})

test_that("printing a genotype set summarises its loci", {
  set.seed(2)
  d <- matrix(sample(0:2, 20 * 150, TRUE), 20, dimnames = list(paste0("i", 1:20), paste0("s", 1:150)))
  out <- capture.output(print(read_dosage(d)))
  expect_match(out[1], "20 samples of 20 individuals at 150 loci")
  expect_true(any(grepl("alleles per locus: 2 at all 150 loci", out)))
  expect_lte(length(out), 4)
  ms <- read_genotypes(data.frame(id = c("a", "b", "c"), L1.1 = c(1, 2, 3), L1.2 = c(1, 2, 4),
                                  L2.1 = c(5, 6, 5), L2.2 = c(6, 6, 5)))
  expect_output(print(ms), "alleles per locus: 2 to 4 \\(median 3, mean 3.0\\) over 2 loci")
})
