# Tables that read_genotypes() could read into a wrong analysis without a
# word: presence/absence columns paired into codominant loci, SNP dosages
# with the ids as row names, missing-value codes read as alleles, and loci
# with a single allele. Each is stopped or reported here, naming the
# columns and the fix.

# Codes that mean "missing" in the files labs hand over, recognised without
# being asked. 0 is not among them: it is a real allele label in some
# codings (0/1 alleles of SNPs), so a 0 among positive allele sizes is only
# reported (see new_genotypes()). "N" is the nucleotide code for an unknown
# base.
common_missing_codes <- function() {
  c("?", "NA", "N/A", "na", "-", "--", "-/-", "./.", ".", "N", "NN", "-9", "-9/-9")
}

# Presence/absence (0/1) columns are dominant phenotypes: paired into
# codominant loci, by name or by position, they become fake loci with
# alleles "0" and "1".
stop_if_presence_absence <- function(cells) {
  zero_one <- vapply(cells, function(v) {
    x <- v[!is.na(v)]
    length(x) > 0 && all(as.character(x) %in% c("0", "1"))
  }, TRUE)
  if (length(cells) && all(zero_one))
    stop_arg("the genotype table holds only 0 and 1 (%d columns: %s): presence/absence data such as AFLP are dominant markers; read them with marker = \"dominant\" (one column per locus). If 0 and 1 really are allele labels of codominant loci, relabel them (for example as 1 and 2)",
             length(cells), show_value(names(cells)))
}

# A 0/1/2 table whose ids are row names: the first SNP column would be read
# as ids ("0", "1", "2", every individual a repeat sample of three).
stop_if_dosage_table <- function(data, id_pos, loci_pos, marker) {
  if (marker != "codominant") return(invisible())
  id_col <- data[[id_pos]]
  is_dose <- function(v) {
    x <- suppressWarnings(as.numeric(as.character(v[!is.na(v)])))
    length(x) > 0 && !anyNA(x) && all(x %in% c(0, 1, 2, -9))
  }
  if (!is_dose(id_col) || !all(vapply(data[loci_pos], is_dose, TRUE))) return(invisible())
  rn <- rownames(data)
  named <- !is.null(rn) && !identical(rn, as.character(seq_len(nrow(data))))
  stop_arg("the genotype table looks like SNP dosages (0, 1 or 2 copies of an allele in every column, the id column '%s' included)%s: read it with read_dosage()%s",
           names(data)[id_pos], if (named) " with the ids as row names" else "",
           if (named) "" else ", naming its id column with 'id'")
}

# Loci with fewer than two alleles cannot inform parentage: dropped, with
# one warning that names them (all kept in the object's dropped_loci).
drop_monomorphic <- function(mono, locus_names, codes, alleles, layout) {
  if (all(mono))
    stop_arg("no locus of the genotype table has two or more alleles observed (%s)",
             show_value(locus_names))
  warning(sprintf("%d %s with fewer than two alleles observed dropped (they cannot inform parentage): %s",
                  sum(mono), if (sum(mono) > 1) "loci" else "locus", show_value(locus_names[mono])),
          call. = FALSE)
  keep_cols <- rep(!mono, each = ncol(codes) / length(mono))
  list(codes = codes[, keep_cols, drop = FALSE], alleles = alleles[!mono],
       layout = if (!is.null(layout)) layout[!mono, , drop = FALSE])
}
