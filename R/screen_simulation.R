# The calibration of screen_pairs(): offspring simulated from real
# candidates (their observed genotypes standing for true ones), screened
# like the real offspring. A mixed set is simulated part by part (its
# codominant and its dominant loci), with the same parents in both parts.

# Simulated offspring of real candidates, screened like the real ones.
simulate_screen <- function(data, G, A, E1, E2, n_sim, sampled, score_E2 = E2) {
  parts <- lapply(marker_parts(data), function(p)
    list(dominant = p$mtype == 2L, nall = p$nall, cols = p$part_columns,
         fr = split(A[p$part_alleles], rep(seq_along(p$nall), p$nall))))
  Gt <- lapply(parts, function(p) screen_true_genotypes(p, G[, p$cols, drop = FALSE], E1, E2))
  cl <- list(dam = split_ids(data$ndam, data$damid), sire = split_ids(data$nsire, data$sireid))
  templ <- sample.int(data$noff, n_sim, replace = TRUE)
  nd <- data$ndam[templ]
  ns <- data$nsire[templ]
  slot <- data$unsampled
  # each simulated offspring's parent: a sampled candidate of its template
  # (with probability p, always without an unsampled slot), else the slot;
  # the position in the candidate list and the individual (-1: unsampled)
  pick <- function(ids, has_slot, p) {
    n_all <- lengths(ids)
    n_sampled <- n_all - has_slot
    take <- n_sampled > 0 & (stats::runif(length(ids)) < p | !has_slot)
    k <- ifelse(take, pmin(floor(stats::runif(length(ids)) * n_sampled) + 1, n_sampled), n_all)
    who <- vapply(seq_along(ids), function(j) if (take[j]) as.integer(ids[[j]][k[j]]) else -1L, 0L)
    list(k = as.integer(k), id = as.integer(who))
  }
  pd <- pick(cl$dam[templ], slot[["dam"]], sampled[1])
  ps <- pick(cl$sire[templ], slot[["sire"]], sampled[2])
  Gobs <- matrix(missing_allele, n_sim, ncol(G))
  for (k in seq_along(parts)) {
    p <- parts[[k]]
    Gobs[, p$cols] <- screen_offspring(p, Gt[[k]], pd$id, ps$id, E1, E2)
  }
  # the template offspring's missing loci
  Gtempl <- G[data$offid[templ] + 1L, , drop = FALSE]
  Gobs[Gtempl == missing_allele] <- missing_allele
  first <- first_columns(data$mtype, ncol(G))
  if (data$mtype != 2L) Gobs[, first + 1L][Gobs[, first] == missing_allele] <- missing_allele
  nind2 <- data$nind + n_sim
  remap <- function(ids) ifelse(ids >= data$nind, nind2, ids)
  lik <- native_pair_loglik(data, E1, score_E2, A, rbind(G, Gobs), nind2,
                            data$nind + seq_len(n_sim) - 1L, nd, ns,
                            remap(unlist(cl$dam[templ])), remap(unlist(cl$sire[templ])))
  ln <- null_loglik(data, E1, score_E2, A, rbind(G, Gobs), nind2, data$nind + seq_len(n_sim) - 1L)
  bp <- best_pairs(lik, ln)
  data.frame(delta = bp$delta, lod = bp$lod,
             correct = bp$d == pd$k & bp$s == ps$k)
}

# True genotypes behind the observed ones of one marker type (G: its
# columns): missing loci drawn from the frequencies, a dominant phenotype 1
# split into 1 or 2 copies. An observed genotype differs from the true one
# by the error process, so the parents' true genotypes are their observed
# ones passed through it once more.
screen_true_genotypes <- function(p, G, E1, E2) {
  copies <- function(v, q) {
    one <- v == 1L
    v[one] <- 1L + (stats::runif(sum(one)) < q^2 / (q^2 + 2 * q * (1 - q)))
    v
  }
  for (l in seq_along(p$nall)) {
    if (p$dominant) {
      q <- p$fr[[l]][2]
      v <- G[, l]
      v[v == missing_allele] <- stats::rbinom(sum(v == missing_allele), 2, q)
      G[, l] <- copies(v, q)
    } else {
      m <- G[, 2 * l - 1] == missing_allele
      G[m, 2 * l - 1] <- sample.int(p$nall[l], sum(m), TRUE, p$fr[[l]]) - 1L
      G[m, 2 * l] <- sample.int(p$nall[l], sum(m), TRUE, p$fr[[l]]) - 1L
    }
  }
  G <- observe_genotypes(G, integer(nrow(G)), E1, E2, p$nall, p$dominant, 0)
  # dominant phenotypes back to copy numbers
  if (p$dominant) for (l in seq_along(p$nall)) G[, l] <- copies(G[, l], p$fr[[l]][2])
  G
}

# Observed genotypes of one marker type of offspring of the parents dam and
# sire (rows of Gt; -1: an unsampled parent, drawn from the frequencies).
screen_offspring <- function(p, Gt, dam, sire, E1, E2) {
  nl <- length(p$nall)
  n_sim <- length(dam)
  random_genotypes <- function(n) {
    if (p$dominant) return(vapply(p$fr, function(f) stats::rbinom(n, 2, f[2]), integer(n)))
    out <- matrix(0L, n, 2L * nl)
    for (l in seq_len(nl))
      out[, 2L * l - 0:1] <- sample.int(p$nall[l], 2L * n, TRUE, p$fr[[l]]) - 1L
    out
  }
  parent_genotypes <- function(who) {
    out <- matrix(0L, length(who), ncol(Gt))
    out[who >= 0, ] <- Gt[who[who >= 0] + 1L, , drop = FALSE]
    if (any(who < 0)) out[who < 0, ] <- random_genotypes(sum(who < 0))
    out
  }
  gd <- parent_genotypes(dam)
  gs <- parent_genotypes(sire)
  # one allele (dominant: one copy with probability copies / 2) from each
  if (p$dominant) {
    Goff <- matrix(stats::rbinom(n_sim * nl, 1, gd / 2) + stats::rbinom(n_sim * nl, 1, gs / 2),
                   n_sim, nl)
  } else {
    Goff <- matrix(0L, n_sim, ncol(Gt))
    rows <- rep(seq_len(n_sim), nl)
    first <- rep(2L * seq_len(nl) - 1L, each = n_sim)
    Goff[cbind(rows, first)] <- gd[cbind(rows, first + stats::rbinom(n_sim * nl, 1, 0.5))]
    Goff[cbind(rows, first + 1L)] <- gs[cbind(rows, first + stats::rbinom(n_sim * nl, 1, 0.5))]
  }
  observe_genotypes(Goff, integer(n_sim), E1, E2, p$nall, p$dominant, 0)
}
