# Columns of the parentage table that group candidates: the non-genotyped
# candidates of a role taken together (a herd-book bull known to exist but
# never typed), and the unordered pair of parents when candidates can be of
# either role (hermaphrodites, unknown sexes), where "A as dam, B as sire"
# and "B as dam, A as sire" are one answer split in two.

# Ids of the individuals with at least one typed locus.
typed_ids <- function(data) {
  G <- matrix(data$Gobs, nrow = data$nsamp, byrow = TRUE)
  first <- first_columns(data$mtype, ncol(G))
  data$ind_ids[unique(data$id[rowSums(G[, first, drop = FALSE] != missing_allele) > 0] + 1L)]
}

# p_dam_ungenotyped / dam_ungenotyped (and for sires) beside the unsampled
# probabilities, when some candidate of the role has no genotype: the
# probability that the parent is one of them, and the most probable of
# them.
add_ungenotyped_columns <- function(tab, fit) {
  data <- fit$data
  cl <- candidate_labels(data)
  typed <- typed_ids(data)
  for (role in c("dam", "sire")) {
    lists <- cl[[role]]
    untyped <- lapply(lists, function(x) !is.na(x) & !x %in% typed)
    if (!any(unlist(untyped))) next
    marg <- lapply(fit$pairs, if (role == "dam") rowSums else colSums)
    p_any <- mapply(function(p, u) sum(p[u]), marg, untyped)
    best <- mapply(function(p, u, x) if (any(u)) x[u][which.max(p[u])] else NA_character_,
                   marg, untyped, lists)
    at <- match(sprintf("p_%s_unsampled", role), names(tab))
    new <- data.frame(p_any, best, stringsAsFactors = FALSE)
    names(new) <- sprintf(c("p_%s_ungenotyped", "%s_ungenotyped"), role)
    tab <- cbind(tab[seq_len(at)], new, tab[-seq_len(at)])
  }
  tab
}

# parents / p_parents: the most probable unordered pair of sampled parents
# and its probability, when some offspring has an individual among both its
# candidate dams and its candidate sires. A selfed offspring's pair is one
# parent twice.
add_unordered_pair <- function(tab, fit) {
  data <- fit$data
  cl <- candidate_labels(data)
  both <- mapply(function(d, s) any(!is.na(d) & d %in% s), cl$dam, cl$sire)
  if (!any(both)) return(tab)
  best <- lapply(seq_len(data$noff), function(i) {
    P <- fit$pairs[[i]]
    d <- cl$dam[[i]]
    s <- cl$sire[[i]]
    key <- outer(d, s, function(a, b) ifelse(is.na(a) | is.na(b), NA,
                                                 paste(pmin(a, b), pmax(a, b), sep = " + ")))
    ok <- !is.na(key)
    if (!any(ok)) return(list(NA_character_, 0))
    tot <- tapply(P[ok], key[ok], sum)
    k <- which.max(tot)
    list(names(tot)[k], unname(tot[k]))
  })
  tab$parents <- vapply(best, `[[`, "", 1)
  tab$p_parents <- vapply(best, `[[`, 0, 2)
  tab
}

# Offspring counted as assigned at a threshold, the one count that print()
# and summary() share: dam, sire, the pair with both parents sampled, and
# the pair with one or both parents unsampled; with the unordered pair
# when the table has one.
assignment_counts <- function(p, thresholds = c(0.5, 0.8, 0.95)) {
  out <- data.frame(
    threshold = thresholds,
    dam = vapply(thresholds, function(t) sum(!is.na(p$dam) & p$p_dam >= t), 0L),
    sire = vapply(thresholds, function(t) sum(!is.na(p$sire) & p$p_sire >= t), 0L),
    pair = vapply(thresholds, function(t) sum(!is.na(p$pair_dam) & !is.na(p$pair_sire) &
                                                p$p_pair >= t), 0L),
    pair_with_unsampled = vapply(thresholds, function(t)
      sum((is.na(p$pair_dam) | is.na(p$pair_sire)) & p$p_pair >= t), 0L))
  if (!is.null(p$parents))
    out$parents_unordered <- vapply(thresholds, function(t)
      sum(!is.na(p$parents) & p$p_parents >= t), 0L)
  out
}
