# A dosage table coded otherwise than as counts of one allele (for example
# 0 = common homozygote, 1 = rare homozygote, 2 = heterozygote) reads
# without error but gives wrong genotypes at every SNP. Its trace is that
# nearly every SNP departs from Hardy-Weinberg proportions in the same
# direction; real populations show that only when highly inbred or
# selfing, which the user can say.

# Per SNP: the inbreeding coefficient F = 1 - observed / expected
# heterozygosity and its chi-square statistic n F^2 (1 df), over SNPs with
# at least `min_n` typed individuals and two alleles.
hwe_departures <- function(d, min_n = 20) {
  out <- lapply(seq_len(ncol(d)), function(j) {
    x <- d[!is.na(d[, j]), j]
    n <- length(x)
    p <- sum(x) / (2 * n)
    hexp <- 2 * p * (1 - p)
    if (n < min_n || hexp <= 0) return(c(NA, NA))
    f <- 1 - mean(x == 1) / hexp
    c(f, n * f^2)
  })
  m <- matrix(unlist(out), ncol = 2, byrow = TRUE)
  data.frame(F = m[, 1], chisq = m[, 2])
}

# Stops when at least 80% of ten or more testable SNPs depart from
# Hardy-Weinberg proportions the same way at p < 0.001.
check_dosage_coding <- function(d, snps) {
  h <- hwe_departures(d)
  tested <- !is.na(h$F)
  if (sum(tested) < 10) return(invisible())
  sig <- tested & h$chisq > stats::qchisq(0.999, 1)
  deficit <- sum(sig & h$F > 0)
  excess <- sum(sig & h$F < 0)
  share <- max(deficit, excess) / sum(tested)
  if (share < 0.8) return(invisible())
  way <- if (deficit >= excess) "too few heterozygotes (1)" else "too many heterozygotes (1)"
  stop_arg("%d of %d SNPs depart from Hardy-Weinberg proportions the same way, with %s (median F = %.2f; SNPs %s): the 0/1/2 values are probably not counts of one allele (for example 2 may mean the heterozygote, or 0 a homozygote of either allele); recode the table so that 0 and 2 are the two homozygotes and 1 the heterozygote. If the population really is that inbred (for example a selfing plant), give check_coding = FALSE",
           max(deficit, excess), sum(tested), way, stats::median(h$F[sig]),
           show_value(snps[sig]))
}
