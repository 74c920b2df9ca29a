# Scoring of parentage tables against a reference pedigree, shared by the
# benchmarks of relatives among the candidates (bench/relatives.R) and of
# real data (bench/real_data.R).
#
# score(tab, truth): tab has columns offspring, dam, sire, p_dam, p_sire
# (probabilities NA for a tool that gives none: each assignment counts as
# certain); truth has offspring, dam, sire, dam_sampled, sire_sampled.
# Returns false parents at p >= 0.95 per 100 offspring, the share of
# genotyped true parents found at p >= 0.95, and the share right (count) in
# the probability classes 0.5-0.8, 0.8-0.95 and >= 0.95, as strings.

score <- function(tab, truth) {
  p <- tab[match(truth$offspring, tab$offspring), ]
  res <- list(false = 0, found = 0, typed = 0, prob = numeric(0), right = logical(0))
  for (role in c("dam", "sire")) {
    got <- p[[role]]
    # sequoia's dummies (its stand-ins for unsampled parents) are no assignment
    got[is.na(got) | !nzchar(got) | grepl("^dummy", got)] <- NA
    pr <- p[[paste0("p_", role)]]
    if (all(is.na(pr))) pr <- ifelse(is.na(got), NA, 1)
    truth_id <- ifelse(truth[[paste0(role, "_sampled")]], truth[[role]], NA)
    assigned <- !is.na(got)
    right <- assigned & !is.na(truth_id) & got == truth_id
    res$false <- res$false + sum(assigned & !right & pr >= 0.95, na.rm = TRUE)
    res$found <- res$found + sum(right & pr >= 0.95, na.rm = TRUE)
    res$typed <- res$typed + sum(!is.na(truth_id))
    res$prob <- c(res$prob, pr[assigned])
    res$right <- c(res$right, right[assigned])
  }
  cls <- cut(res$prob, c(0.5, 0.8, 0.95, Inf), right = FALSE)
  calib <- vapply(levels(cls), function(k) {
    w <- which(cls == k)
    if (!length(w)) "-" else sprintf("%.2f (%d)", mean(res$right[w]), length(w))
  }, "")
  c(false95_per100 = sprintf("%.2f", 100 * res$false / nrow(truth)),
    found95 = sprintf("%.3f", res$found / max(res$typed, 1)),
    cal_0.5_0.8 = calib[[1]], cal_0.8_0.95 = calib[[2]], cal_0.95 = calib[[3]])
}
