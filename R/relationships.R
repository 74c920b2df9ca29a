# Parenthood against the other relationships a candidate could have with
# its offspring: for the most probable dam and sire of every offspring, the
# likeliest relationship other than parent-offspring (full sib, second
# degree: half sib, grandparent, aunt or uncle; third degree; unrelated) and
# the log-likelihood ratio of parenthood over it, from the pair's own
# genotypes under the fit's error rates and allele frequencies.

relationship_names <- c("parent-offspring", "full sib", "second degree", "third degree",
                        "unrelated")

# Log-likelihoods of the pairs (offspring[k], candidate[k]) (individual
# indices, 1-based) under each relationship: a matrix, one column per
# relationship of relationship_names.
pair_relationship_loglik <- function(data, E1, E2, A, offspring, candidate) {
  nd <- collapsed_native_data(data)
  nd$A <- as.double(A)
  ll <- dr_pair_relationships(nd, rep_len(E1, data$ncat), rep_len(E2, data$ncat), FALSE,
                                  offspring - 1L, candidate - 1L)
  colnames(ll) <- relationship_names
  ll
}

# The columns <role>_alt_rel and <role>_llr_parent of the parentage table p
# (NA where the parent is unsampled or not genotyped).
relationship_columns <- function(fit, p) {
  data <- fit$data
  er <- fit_error_rates(fit)
  # the loci of a mixed set are weighed with the rates of their own types
  if (identical(as.integer(data$mtype), 3L)) er[c("E1", "E2")] <- category_rates(fit, er)
  out <- list()
  for (role in c("dam", "sire")) {
    alt <- rep(NA_character_, nrow(p))
    llr <- rep(NA_real_, nrow(p))
    who <- match(p[[role]], data$ind_ids)
    o <- data$offid[match(p$offspring, data$offspring)] + 1L
    has <- which(!is.na(who) & who %in% (data$id + 1L))
    if (length(has)) {
      ll <- pair_relationship_loglik(data, er$E1, er$E2, er$A, o[has], who[has])
      k <- max.col(ll[, -1, drop = FALSE], ties.method = "first") + 1L
      alt[has] <- relationship_names[k]
      llr[has] <- ll[, 1] - ll[cbind(seq_along(has), k)]
    }
    out[[paste0(role, "_alt_rel")]] <- alt
    out[[paste0(role, "_llr_parent")]] <- llr
  }
  as.data.frame(out, stringsAsFactors = FALSE)
}
