# The screening columns of the parentage table: for the most probable dam,
# sire and pair of every offspring, the loci compared, the mismatching
# loci, and the LOD score, delta and simulated confidence of
# screen_pairs(), computed with the fit's error rates and frequencies.

# Error rates and allele frequencies of a fit: posterior means where they
# were estimated, the values the run held fixed otherwise (kept with the
# chains' starting state, or with the engine state of a chunked run), and
# the data's frequency estimates when the run did not sample frequencies.
fit_error_rates <- function(fit) {
  st <- fit$chains[[1]]$start
  if (!is.list(st)) st <- NULL
  held_state <- fit$engine_state$runs[[1]]$state
  m <- if (!is.null(fit$samples)) as.matrix(fit$samples) else NULL
  rate <- function(nm) {
    cols <- grep(sprintf("^%s(\\[|$)", nm), colnames(m))
    if (length(cols)) return(mean(m[, cols]))
    held <- if (!is.null(st[[nm]])) st[[nm]] else held_state[[nm]]
    if (is.null(held)) stop_arg("the fit keeps no value of the error rate %s", nm)
    mean(held)
  }
  A <- if (!is.null(st$A)) st$A else fit$data$A
  if (!is.null(fit$freqs)) {
    A <- colMeans(as.matrix(fit$freqs))
    A <- A / rep(as.numeric(rowsum(A, rep(seq_len(fit$data$nloci), fit$data$nall))),
                 fit$data$nall)
  }
  list(E1 = rate("E1"), E2 = rate("E2"), A = as.numeric(A))
}

add_screen_columns <- function(fit, p, screen, n_sim, seed) {
  data <- fit$data
  score_E2 <- NULL   # set when the columns are scored under the fit's rates
  if (isTRUE(screen)) {
    er <- fit_error_rates(fit)
    # the simulation assumes the sampled share of parents the fit found
    sampled <- pmin(pmax(1 - c(mean(p$p_dam_unsampled), mean(p$p_sire_unsampled)), 0.05), 1)
    check_count(n_sim, "n_sim", min = 0, max = 1e6)
    if (!is.null(seed)) {
      restore_seed <- save_seed()
      on.exit(restore_seed(), add = TRUE)
      set.seed(seed)
    }
    # screen_pairs() under the fit's rates; its simulation runs beside the
    # other columns when the run had a second process for it
    cores <- if (identical(fit$settings$engine, "parallel")) fit$settings$cores
    A <- check_freqs(er$A, data)
    score_E2 <- screening_E2(data, er$E1, er$E2, A)
    pending <- begin_screen(data, er$E1, er$E2, A, n_sim, sampled, c(0.8, 0.95),
                            !is.null(cores) && cores > 1, score_E2)
    on.exit(pending$cancel(), add = TRUE)
    s <- lod_columns(data, p, pending$screen, er$A)
    mm <- parent_mismatches(data, p)
    screen <- pending$finish()
  } else {
    if (!inherits(screen, "deredov_screen"))
      stop_arg("'screen' must be TRUE, FALSE or a result of screen_pairs(), got %s",
               show_value(class(screen)))
    if (nrow(screen) != data$noff || !identical(screen$offspring, data$offspring) ||
        !identical(unname(lengths(attr(screen, "log_likelihoods"))),
                   as.integer(data$ndam * data$nsire)))
      stop_arg("'screen' was computed on other data: its offspring or candidates are not those of the fit")
    s <- lod_columns(data, p, screen, data$A)
    mm <- parent_mismatches(data, p)
  }
  thr <- attr(screen, "thresholds")
  add <- data.frame(dam_loci = s$dam_loci, dam_mismatch = mm$dam, dam_lod = s$dam_lod,
                    dam_delta = s$dam_delta, sire_loci = s$sire_loci, sire_mismatch = mm$sire,
                    sire_lod = s$sire_lod, sire_delta = s$sire_delta, pair_loci = s$pair_loci,
                    pair_mismatch = s$pair_mismatch, pair_lod = s$pair_lod,
                    pair_delta = s$pair_delta,
                    pair_confidence = confidence_label(s$pair_delta, thr),
                    stringsAsFactors = FALSE)
  out <- cbind(p, add, relationship_columns(fit, p))
  attr(out, "thresholds") <- thr
  attr(out, "E") <- attr(screen, "E")
  if (!is.null(score_E2)) {
    attr(out, "error_share") <- score_E2 * (2 - score_E2)
    warn_screen_contradictions(out, score_E2 * (2 - score_E2))
  }
  out
}

# Loci compared, trio mismatches, LOD scores and deltas of the parents of
# the table p: the pair from the screen's pair log-likelihoods, each parent
# alone with the other parent unknown (the unsampled id in its place).
lod_columns <- function(data, p, screen, A) {
  E <- attr(screen, "E")
  # the single rate the pair likelihoods of the screen were scored with
  # (with the dominant loci's own rate as an attribute in a mixed set)
  E2 <- attr(screen, "score_E2") %||% E[["E2"]]
  G <- consensus_genotypes(data)
  nind <- data$nind
  noff <- data$noff
  cl <- candidate_labels(data)
  lnull <- null_loglik(data, E[["E1"]], E2, A, G, nind, data$offid)
  pair_ll <- attr(screen, "log_likelihoods")
  one <- rep(1L, noff)
  unknown <- rep(as.integer(nind), noff)
  dam_ll <- native_pair_loglik(data, E[["E1"]], E2, A, G, nind, data$offid, data$ndam,
                               one, data$damid, unknown)
  sire_ll <- native_pair_loglik(data, E[["E1"]], E2, A, G, nind, data$offid, one,
                                data$nsire, unknown, data$sireid)
  # LOD of candidate k (NA: none) and its margin over every other candidate
  lod_delta <- function(ll, k, i) {
    if (is.na(k)) return(c(NA_real_, NA_real_))
    lod <- as.numeric(ll) - lnull[i]
    other <- if (length(lod) > 1) max(lod[-k]) else -Inf
    c(lod[k], if (lod[k] == -Inf) 0 else lod[k] - other)
  }
  typed <- G[, first_columns(data$mtype, ncol(G)), drop = FALSE] != missing_allele
  # loci typed in individual o and in every individual of k (NA: a parent
  # is unsampled)
  compared <- function(o, k) if (anyNA(k)) NA_integer_
                             else sum(typed[o, ] & colSums(typed[k, , drop = FALSE]) == length(k))
  sampled <- function(lab, labs) if (is.na(lab)) NA_integer_ else match(lab, labs)
  # mismatches of a trio are counted at the codominant loci
  cod <- marker_part(data, "codominant")
  G_cod <- if (!is.null(cod)) G[, cod$part_columns, drop = FALSE]
  rows <- lapply(seq_len(noff), function(i) {
    o <- data$offid[i] + 1L
    # the unsampled parent's label NA matches the slot at the end of the list
    pair_k <- match(p$pair_dam[i], cl$dam[[i]]) +
      (match(p$pair_sire[i], cl$sire[[i]]) - 1L) * data$ndam[i]
    who <- match(c(p$dam[i], p$sire[i], p$pair_dam[i], p$pair_sire[i]), data$ind_ids)
    c(compared(o, who[1]), lod_delta(dam_ll[[i]], sampled(p$dam[i], cl$dam[[i]]), i),
      compared(o, who[2]), lod_delta(sire_ll[[i]], sampled(p$sire[i], cl$sire[[i]]), i),
      compared(o, who[3:4]), trio_mismatches(G_cod, o, who[3:4]),
      lod_delta(pair_ll[[i]], pair_k, i))
  })
  m <- do.call(rbind, rows)
  list(dam_loci = as.integer(m[, 1]), dam_lod = m[, 2], dam_delta = m[, 3],
       sire_loci = as.integer(m[, 4]), sire_lod = m[, 5], sire_delta = m[, 6],
       pair_loci = as.integer(m[, 7]), pair_mismatch = as.integer(m[, 8]), pair_lod = m[, 9],
       pair_delta = m[, 10])
}

# Loci at which the offspring (row o of G, codominant genotypes; NULL
# without codominant loci) cannot have received one allele from each parent
# (rows k), among the loci typed in all three.
trio_mismatches <- function(G, o, k) {
  if (is.null(G) || anyNA(k)) return(NA_integer_)
  nl <- ncol(G) / 2
  a <- function(r, j) G[r, 2 * seq_len(nl) - 2 + j]
  oa <- a(o, 1); ob <- a(o, 2)
  d1 <- a(k[1], 1); d2 <- a(k[1], 2)
  s1 <- a(k[2], 1); s2 <- a(k[2], 2)
  typed <- oa != -999L & d1 != -999L & s1 != -999L
  from_d <- function(x) x == d1 | x == d2
  from_s <- function(x) x == s1 | x == s2
  ok <- (from_d(oa) & from_s(ob)) | (from_d(ob) & from_s(oa))
  sum(typed & !ok)
}

# Mismatching loci of the most probable dam and sire alone (codominant
# loci; NA for an unsampled parent).
parent_mismatches <- function(data, p) {
  out <- list(dam = rep(NA_integer_, nrow(p)), sire = rep(NA_integer_, nrow(p)))
  if (data$mtype == 2L) return(out)
  for (role in c("dam", "sire")) {
    has <- which(!is.na(p[[role]]))
    if (!length(has)) next
    cand <- data.frame(offspring = p$offspring[has], candidate = p[[role]][has], role = role,
                       stringsAsFactors = FALSE)
    out[[role]][has] <- native_mismatches(data, cand)
  }
  out
}
