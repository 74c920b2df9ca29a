# Simulation of parentage data sets with a known pedigree: the population,
# Mendelian genotypes, the genotyping-error process, candidate lists and
# candidate covariates. Used by the examples, the demo, the tests and the
# power analysis.

#' Simulate a parentage data set with a known pedigree
#'
#' @description
#' Builds a population of sampled and unsampled dams and sires, draws one dam
#' and one sire for every offspring (optionally depending on the distance
#' between the offspring and the candidate, with a known effect), draws true
#' genotypes under Mendelian inheritance, and observes them through the
#' genotyping-error model used by the package (rates \code{E1} and \code{E2},
#' per error category) or through random replacement, with missing data and
#' optional repeat samples.
#'
#' @details
#' The probability that a dam is the mother of an offspring is proportional to
#' \code{exp(beta[1] * distance)} over all dams, sampled or not (likewise for
#' sires with \code{beta[2]}); with \code{beta = NULL} every dam is equally
#' likely. The numbers of unsampled dams and sires are therefore the true
#' values of the unsampled-parent numbers that \code{\link{run_parentage}}
#' estimates.
#'
#' Codominant observed genotypes are drawn from the full table of
#' probabilities of every observed unordered genotype given the true one:
#' with \eqn{d = E1/(1+E1)}, \eqn{m = E2/(n-1)} and \eqn{c = 1-E2}, a true
#' homozygote is seen correctly with probability \eqn{c^2}, a true heterozygote
#' with probability \eqn{c^2 + m^2 - 2d(c-m)^2}, and so on (allelic dropout
#' through \code{E1}, miscalls through \code{E2}). A dominant phenotype
#' (1 = the dominant allele is scored) is seen with probability
#' \eqn{E2(2-E2)}, \eqn{1 - E1(1-E2)} and \eqn{1-E1^2} for 0, 1 and 2 true
#' copies of the dominant allele.
#'
#' With \code{error_model = "replace"} (an error process that is not the one
#' the package fits), each genotype of each sample is instead replaced, with
#' probability \code{replace_rate} of its category, by a genotype drawn afresh
#' from the allele frequencies under Hardy-Weinberg proportions (which may, by
#' chance, equal the true one); \code{E1} and \code{E2} are then not used.
#'
#' Every individual of the population table has a sex and a birth year: adults
#' are born in years 1 to 8 and offspring in year 10, so that
#' \code{\link{build_candidates}} (which needs a parent born at least one year
#' before its offspring) lists every sampled adult of the right sex as a
#' candidate of every offspring, and other programs can be given the same
#' life-history data.
#'
#' Because the parents' genotypes and the candidates are known, the simulator
#' doubles as a power-analysis tool: see \code{\link{assignment_power}}.
#'
#' @param n_offspring number of offspring (all genotyped).
#' @param n_dams,n_sires numbers of sampled (genotyped) dams and sires; with
#'   \code{p_unsampled}, the numbers of all dams and sires.
#' @param n_unsampled_dams,n_unsampled_sires numbers of dams and sires that
#'   exist in the population but were not sampled.
#' @param n_loci number of loci.
#' @param n_alleles alleles per locus (recycled over loci); ignored for
#'   dominant markers, which have two alleles.
#' @param marker \code{"codominant"} or \code{"dominant"}.
#' @param freqs optional list of allele-frequency vectors, one per locus (for
#'   dominant markers: a numeric vector with the frequency of the dominant
#'   allele per locus). By default codominant frequencies are drawn from a
#'   Dirichlet(\code{freq_shape}, ..., \code{freq_shape}) (skewed for small
#'   shapes; for two alleles a Beta distribution) and dominant ones uniformly
#'   in [0.1, 0.4].
#' @param E1,E2 error rates, one per error category
#'   (\code{error_model = "model"}).
#' @param missing probability that a genotype is missing at a locus.
#' @param repeat_rate proportion of genotyped individuals with a second,
#'   independent sample.
#' @param ungenotyped proportion of sampled adults that are in the
#'   population table but have no genotype at all.
#' @param beta optional effects of distance on being the dam and the sire
#'   (length 1 or 2; \code{NULL} for no covariate).
#' @param n_candidates optional number of sampled candidate dams and sires
#'   per offspring (the true sampled parent is always among them); by default
#'   every sampled dam and sire of the population.
#' @param seed optional random seed; the caller's random-number state is
#'   restored afterwards.
#' @param p_unsampled optional share of the dams and of the sires that were
#'   not sampled (one number, or two: dams, sires): \code{n_dams} and
#'   \code{n_sires} then count every dam and sire, and
#'   \code{round(p_unsampled * n_dams)} dams (likewise sires) are unsampled;
#'   \code{n_unsampled_dams} and \code{n_unsampled_sires} must not be given
#'   with it.
#' @param freq_shape the shape of the Dirichlet draw of codominant allele
#'   frequencies (positive; \code{Inf} = equal frequencies).
#' @param error_model \code{"model"}: errors from the package's own
#'   \code{E1}/\code{E2} model; \code{"replace"}: random replacement (see
#'   Details).
#' @param replace_rate share of the genotypes (sample x locus) replaced by a
#'   random genotype with \code{error_model = "replace"}: one number, or one
#'   per error category (as many as \code{E1}).
#' @return An object of class \code{"deredov_sim"}, a list with
#'   \describe{
#'     \item{genotypes}{data frame: \code{id}, \code{category} (when there are
#'       several error categories), then two columns per codominant locus
#'       (\code{L01.1}, \code{L01.2}, ...) with allele sizes as labels, or one 0/1
#'       column per dominant locus; \code{NA} = missing; repeat samples are extra
#'       rows.}
#'     \item{population}{data frame of the sampled individuals: \code{id},
#'       \code{sex} (\code{"F"}, \code{"M"}), \code{birth}, \code{x}, \code{y}.}
#'     \item{offspring}{ids of the offspring.}
#'     \item{candidates}{long data frame \code{offspring}, \code{candidate},
#'       \code{role} (and \code{distance} when \code{beta} is given) of the
#'       sampled candidates; the unsampled slot is added by
#'       \code{\link{prepare_data}}.}
#'     \item{pedigree}{true parents: \code{offspring}, \code{dam}, \code{sire}
#'       (ids; unsampled parents have ids starting with \code{"u"}),
#'       \code{dam_sampled}, \code{sire_sampled}.}
#'     \item{truth}{list of \code{E1}, \code{E2} (\code{NA} under random
#'       replacement), \code{us} (unsampled dams, unsampled sires), \code{beta},
#'       \code{freqs}, \code{marker}, \code{error_model}, \code{replace_rate}
#'       (0 under the model's own process).}
#'     \item{true_genotypes}{matrix of the true genotypes of the sampled
#'       individuals (rows named by id), with the labels of \code{genotypes}.}
#'     \item{native}{flat 0-based vectors in the native library's layout:
#'       \code{nind}, \code{noff}, \code{nloci}, \code{nall}, \code{maxall},
#'       \code{mtype}, \code{nsamp}, \code{id}, \code{categories}, \code{Gobs},
#'       \code{G}, \code{A}, \code{offid}, \code{ndam}, \code{nsire},
#'       \code{damid}, \code{sireid} (the last candidate of each list is the
#'       unsampled parent, id \code{nind}), \code{dam}, \code{sire} (true parents
#'       by individual, \code{nind} = unsampled or unknown), \code{distD},
#'       \code{distS} (distance per candidate row, 0 for the unsampled slot) and
#'       \code{ids}.}
#'   }
#' @seealso \code{\link{prepare_data}}, \code{\link{run_parentage}},
#'   \code{\link{assignment_power}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 20, n_dams = 10, n_sires = 10,
#'                           n_loci = 5, seed = 1)
#' sim
#' head(sim$genotypes)
#' head(sim$pedigree)
#' @keywords datagen
#' @export
simulate_parentage <- function(n_offspring = 100, n_dams = 40, n_sires = 40,
                               n_unsampled_dams = 10, n_unsampled_sires = 10,
                               n_loci = 10, n_alleles = 8,
                               marker = c("codominant", "dominant"),
                               freqs = NULL, E1 = 0.02, E2 = 0.01,
                               missing = 0.02, repeat_rate = 0,
                               ungenotyped = 0, beta = NULL,
                               n_candidates = NULL, seed = NULL, p_unsampled = NULL,
                               freq_shape = 2, error_model = c("model", "replace"),
                               replace_rate = 0.01) {
  marker <- match.arg(marker)
  error_model <- match.arg(error_model)
  if (!is.null(p_unsampled)) {
    if (!missing(n_unsampled_dams) || !missing(n_unsampled_sires))
      stop_arg("give either 'p_unsampled' or the numbers of unsampled dams and sires, not both")
    check_prob(p_unsampled, "p_unsampled")
    if (!length(p_unsampled) %in% 1:2)
      stop_arg("'p_unsampled' must be one or two shares (dams, sires), got %s",
               show_value(p_unsampled))
    p_unsampled <- rep(p_unsampled, length.out = 2)
    check_count(n_dams, "n_dams", min = 0)
    check_count(n_sires, "n_sires", min = 0)
    n_unsampled_dams <- round(p_unsampled[1] * n_dams)
    n_unsampled_sires <- round(p_unsampled[2] * n_sires)
    n_dams <- n_dams - n_unsampled_dams
    n_sires <- n_sires - n_unsampled_sires
  }
  check_count(n_offspring, "n_offspring", min = 1)
  check_count(n_dams, "n_dams", min = 0)
  check_count(n_sires, "n_sires", min = 0)
  check_count(n_unsampled_dams, "n_unsampled_dams", min = 0)
  check_count(n_unsampled_sires, "n_unsampled_sires", min = 0)
  if (n_dams + n_unsampled_dams < 1)
    stop("there must be at least one dam (n_dams + n_unsampled_dams is 0)", call. = FALSE)
  if (n_sires + n_unsampled_sires < 1)
    stop("there must be at least one sire (n_sires + n_unsampled_sires is 0)", call. = FALSE)
  check_count(n_loci, "n_loci", min = 1)
  check_prob(E1, "E1")
  check_prob(E2, "E2")
  if (length(E1) != length(E2))
    stop(sprintf("'E1' and 'E2' must have one rate per error category: lengths %d and %d differ",
                 length(E1), length(E2)), call. = FALSE)
  check_prob(missing, "missing", len = 1)
  check_prob(repeat_rate, "repeat_rate", len = 1)
  check_prob(ungenotyped, "ungenotyped", len = 1)
  if (!is.numeric(freq_shape) || length(freq_shape) != 1 || is.na(freq_shape) ||
      freq_shape <= 0)
    stop_arg("'freq_shape' must be a positive number (Inf for equal frequencies), got %s",
             show_value(freq_shape))
  check_prob(replace_rate, "replace_rate")
  if (!length(replace_rate) %in% c(1, length(E1)))
    stop_arg("'replace_rate' must have one rate, or one per error category (%d), got %s",
             length(E1), show_value(replace_rate))
  replace_rate <- rep(as.numeric(replace_rate), length.out = length(E1))
  if (!is.null(beta)) {
    if (!is.numeric(beta) || !length(beta) %in% 1:2 || any(!is.finite(beta)))
      stop(sprintf("'beta' must be NULL or 1 or 2 finite numbers, got %s", show_value(beta)),
           call. = FALSE)
    beta <- rep(beta, length.out = 2)
    names(beta) <- c("dam", "sire")
  }
  if (!is.null(n_candidates)) check_count(n_candidates, "n_candidates", min = 1)
  dominant <- marker == "dominant"
  if (dominant) {
    n_alleles <- rep(2L, n_loci)
  } else {
    if (!is.numeric(n_alleles) || !length(n_alleles) || any(is.na(n_alleles)) ||
        any(n_alleles < 2) || any(n_alleles != round(n_alleles)))
      stop(sprintf("'n_alleles' must be whole numbers of at least 2, got %s",
                   show_value(n_alleles)), call. = FALSE)
    if (any(n_alleles > 1000))
      stop(sprintf("'n_alleles' must be at most 1000, got %s", show_value(n_alleles)),
           call. = FALSE)
    n_alleles <- as.integer(rep(n_alleles, length.out = n_loci))
  }
  # every genotype table is an R matrix of individuals x allele columns
  n_all <- as.double(n_offspring) + n_dams + n_sires + n_unsampled_dams + n_unsampled_sires
  if (n_all * 2 * n_loci > .Machine$integer.max / 4)
    stop(sprintf("%.0f individuals of %d loci are too many to simulate", n_all, as.integer(n_loci)),
         call. = FALSE)

  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }

  ## allele frequencies: codominant, one vector per locus; dominant, the
  ## frequencies (non-dominant, dominant) of each locus
  freqs <- sim_frequencies(freqs, n_loci, n_alleles, dominant, freq_shape)
  if (!dominant) n_alleles <- lengths(freqs)

  ## the population
  nD <- n_dams + n_unsampled_dams
  nS <- n_sires + n_unsampled_sires
  dam_ids <- c(sprintf("F%03d", seq_len(n_dams)), sprintf("uF%03d", seq_len(n_unsampled_dams)))
  sire_ids <- c(sprintf("M%03d", seq_len(n_sires)), sprintf("uM%03d", seq_len(n_unsampled_sires)))
  off_ids <- sprintf("O%03d", seq_len(n_offspring))
  adult_xy <- matrix(stats::runif(2 * (nD + nS)), ncol = 2)
  off_xy <- matrix(stats::runif(2 * n_offspring), ncol = 2)
  dist_to <- function(rows) {
    a <- adult_xy[rows, , drop = FALSE]
    sqrt(outer(off_xy[, 1], a[, 1], "-")^2 + outer(off_xy[, 2], a[, 2], "-")^2)
  }
  distD <- dist_to(seq_len(nD))            # offspring x dams
  distS <- dist_to(nD + seq_len(nS))       # offspring x sires

  ## true parents
  pick <- function(dist, b) {
    w <- if (is.null(b)) matrix(1, nrow(dist), ncol(dist)) else exp(b * (dist - max(dist)))
    vapply(seq_len(nrow(dist)), function(i) sample.int(ncol(dist), 1L, prob = w[i, ]), 1L)
  }
  true_dam <- pick(distD, beta[1])
  true_sire <- pick(distS, beta[2])

  ## true genotypes: founders from the frequencies, offspring by Mendel
  if (dominant) {
    founder <- function(n) sapply(seq_len(n_loci), function(l)
      stats::rbinom(n, 2, freqs[[l]][2]))
    Gd <- matrix(founder(nD), nD)
    Gs <- matrix(founder(nS), nS)
    Go <- matrix(0L, n_offspring, n_loci)
    for (l in seq_len(n_loci)) {
      Go[, l] <- stats::rbinom(n_offspring, 1, Gd[true_dam, l] / 2) +
        stats::rbinom(n_offspring, 1, Gs[true_sire, l] / 2)
    }
  } else {
    founder <- function(n) {
      g <- matrix(0L, n, 2 * n_loci)
      for (l in seq_len(n_loci)) {
        g[, 2 * l - 1] <- sample.int(n_alleles[l], n, TRUE, freqs[[l]]) - 1L
        g[, 2 * l] <- sample.int(n_alleles[l], n, TRUE, freqs[[l]]) - 1L
      }
      g
    }
    Gd <- founder(nD)
    Gs <- founder(nS)
    Go <- matrix(0L, n_offspring, 2 * n_loci)
    for (l in seq_len(n_loci)) {
      kd <- stats::rbinom(n_offspring, 1, 0.5)
      ks <- stats::rbinom(n_offspring, 1, 0.5)
      Go[, 2 * l - 1] <- Gd[cbind(true_dam, 2 * l - kd)]
      Go[, 2 * l] <- Gs[cbind(true_sire, 2 * l - ks)]
    }
  }

  ## sampled individuals: sampled dams, sampled sires, offspring
  ids <- c(dam_ids[seq_len(n_dams)], sire_ids[seq_len(n_sires)], off_ids)
  Gtrue <- rbind(Gd[seq_len(n_dams), , drop = FALSE], Gs[seq_len(n_sires), , drop = FALSE], Go)
  storage.mode(Gtrue) <- "integer"
  nind <- length(ids)
  nadult <- n_dams + n_sires
  typed <- rep(TRUE, nind)
  if (ungenotyped > 0 && nadult > 0)
    typed[seq_len(nadult)] <- stats::runif(nadult) >= ungenotyped

  ## samples: one per genotyped individual, plus repeats
  samp_ind <- which(typed)
  if (repeat_rate > 0) {
    rep_ind <- samp_ind[stats::runif(length(samp_ind)) < repeat_rate]
    samp_ind <- c(samp_ind, rep_ind)
  }
  ncat <- length(E1)
  samp_cat <- if (ncat > 1) sample.int(ncat, length(samp_ind), TRUE) - 1L
              else integer(length(samp_ind))
  Gobs <- if (error_model == "model")
    observe_genotypes(Gtrue[samp_ind, , drop = FALSE], samp_cat, E1, E2, n_alleles,
                      dominant, missing)
  else replace_genotypes(Gtrue[samp_ind, , drop = FALSE], replace_rate[samp_cat + 1L], freqs,
                         dominant, missing)
  ord <- order(samp_ind, seq_along(samp_ind))

  ## data frames with labels a user would have
  locus_names <- sprintf("L%02d", seq_len(n_loci))
  to_labels <- function(G) {
    if (dominant) {
      out <- as.data.frame(G)
      names(out) <- locus_names
    } else {
      out <- as.data.frame(ifelse(G == missing_allele, NA_integer_, 100L + 2L * G))
      names(out) <- paste0(rep(locus_names, each = 2), c(".1", ".2"))
      # a missing locus is missing in both columns
      for (l in seq_len(n_loci)) out[is.na(out[[2 * l - 1]]), 2 * l] <- NA
    }
    if (dominant) out[out == missing_allele] <- NA
    out
  }
  genotypes <- data.frame(id = ids[samp_ind], stringsAsFactors = FALSE)
  if (ncat > 1) genotypes$category <- samp_cat + 1L
  genotypes <- cbind(genotypes, to_labels(Gobs))
  rownames(genotypes) <- NULL

  population <- data.frame(
    id = ids, sex = c(rep("F", n_dams), rep("M", n_sires), rep(NA, n_offspring)),
    birth = c(sample(1:8, nadult, TRUE), rep(10L, n_offspring)),
    x = c(adult_xy[seq_len(n_dams), 1], adult_xy[nD + seq_len(n_sires), 1], off_xy[, 1]),
    y = c(adult_xy[seq_len(n_dams), 2], adult_xy[nD + seq_len(n_sires), 2], off_xy[, 2]),
    stringsAsFactors = FALSE)
  population$sex[nadult + seq_len(n_offspring)] <- sample(c("F", "M"), n_offspring, TRUE)

  ## candidate lists (sampled candidates only)
  cand_sets <- function(n_sampled, truth) {
    lapply(seq_len(n_offspring), function(i) {
      all <- seq_len(n_sampled)
      if (is.null(n_candidates) || n_candidates >= n_sampled) return(all)
      t <- truth[i]
      if (t <= n_sampled) sort(c(t, sample(setdiff(all, t), n_candidates - 1L)))
      else sort(sample(all, n_candidates))
    })
  }
  cD <- cand_sets(n_dams, true_dam)
  cS <- cand_sets(n_sires, true_sire)
  cand <- rbind(
    data.frame(offspring = rep(off_ids, lengths(cD)), candidate = dam_ids[unlist(cD)],
               role = "dam", distance = distD[cbind(rep(seq_len(n_offspring), lengths(cD)),
                                                    unlist(cD))],
               stringsAsFactors = FALSE),
    data.frame(offspring = rep(off_ids, lengths(cS)), candidate = sire_ids[unlist(cS)],
               role = "sire", distance = distS[cbind(rep(seq_len(n_offspring), lengths(cS)),
                                                     unlist(cS))],
               stringsAsFactors = FALSE))
  if (is.null(beta)) cand$distance <- NULL
  rownames(cand) <- NULL

  pedigree <- data.frame(offspring = off_ids, dam = dam_ids[true_dam], sire = sire_ids[true_sire],
                         dam_sampled = true_dam <= n_dams, sire_sampled = true_sire <= n_sires,
                         stringsAsFactors = FALSE)

  ## the library's flat layout (individuals in the order of 'ids')
  w <- ncol(Gtrue)
  dam_index <- ifelse(true_dam <= n_dams, true_dam - 1L, nind)
  sire_index <- ifelse(true_sire <= n_sires, n_dams + true_sire - 1L, nind)
  offid <- nadult + seq_len(n_offspring) - 1L
  dam_all <- rep(nind, nind)
  sire_all <- rep(nind, nind)
  dam_all[offid + 1L] <- dam_index
  sire_all[offid + 1L] <- sire_index
  native <- list(
    nind = nind, noff = n_offspring, nloci = n_loci, nall = as.integer(n_alleles),
    maxall = max(n_alleles), mtype = if (dominant) 2L else 1L,
    nsamp = length(samp_ind), id = samp_ind[ord] - 1L, categories = samp_cat[ord],
    Gobs = as.integer(t(Gobs[ord, , drop = FALSE])), G = as.integer(t(Gtrue)),
    A = unlist(freqs, use.names = FALSE), offid = offid,
    ndam = lengths(cD) + 1L, nsire = lengths(cS) + 1L,
    damid = unlist(lapply(cD, function(x) c(x - 1L, nind))),
    sireid = unlist(lapply(cS, function(x) c(n_dams + x - 1L, nind))),
    dam = dam_all, sire = sire_all,
    distD = unlist(lapply(seq_len(n_offspring), function(i) c(distD[i, cD[[i]]], 0))),
    distS = unlist(lapply(seq_len(n_offspring), function(i) c(distS[i, cS[[i]]], 0))),
    ids = ids)
  for (nm in c("nind", "noff", "nloci", "offid", "damid", "sireid", "dam", "sire", "id"))
    native[[nm]] <- as.integer(native[[nm]])
  # individuals without any sample get one all-missing row
  if (any(!typed)) {
    miss <- which(!typed)
    native$id <- c(native$id, miss - 1L)
    native$categories <- c(native$categories, integer(length(miss)))
    native$Gobs <- c(native$Gobs, rep(missing_allele, w * length(miss)))
    o <- order(native$id)
    Gm <- matrix(native$Gobs, ncol = w, byrow = TRUE)[o, , drop = FALSE]
    native$Gobs <- as.integer(t(Gm))
    native$id <- native$id[o]
    native$categories <- native$categories[o]
    native$nsamp <- length(native$id)
  }

  true_labels <- if (dominant) Gtrue else 100L + 2L * Gtrue
  rownames(true_labels) <- ids
  colnames(true_labels) <- if (dominant) locus_names
                           else paste0(rep(locus_names, each = 2), c(".1", ".2"))
  names(freqs) <- locus_names
  if (!dominant) for (l in seq_len(n_loci)) names(freqs[[l]]) <- 100L + 2L * (seq_len(n_alleles[l]) - 1L)
  structure(list(
    genotypes = genotypes, population = population, offspring = off_ids,
    candidates = cand, pedigree = pedigree,
    truth = list(E1 = if (error_model == "model") E1 else rep(NA_real_, length(E1)),
                 E2 = if (error_model == "model") E2 else rep(NA_real_, length(E2)),
                 us = c(dam = n_unsampled_dams, sire = n_unsampled_sires),
                 beta = beta, freqs = freqs, marker = marker, error_model = error_model,
                 replace_rate = if (error_model == "replace") replace_rate else 0 * E1),
    true_genotypes = true_labels, native = native), class = "deredov_sim")
}

#' @rdname simulate_parentage
#' @param x a \code{"deredov_sim"} object.
#' @param ... unused.
#' @export
print.deredov_sim <- function(x, ...) {
  cat("Simulated parentage data (", x$truth$marker, " markers)\n", sep = "")
  cat(sprintf("  %d offspring, %d sampled dams, %d sampled sires, %d + %d unsampled\n",
              length(x$offspring), sum(x$population$sex == "F" &
                                         !x$population$id %in% x$offspring, na.rm = TRUE),
              sum(x$population$sex == "M" & !x$population$id %in% x$offspring, na.rm = TRUE),
              x$truth$us[1], x$truth$us[2]))
  errors <- if (identical(x$truth$error_model, "replace"))
    sprintf("random replacement of %s", paste(format(x$truth$replace_rate), collapse = ", "))
  else sprintf("E1 = %s, E2 = %s", paste(format(x$truth$E1), collapse = ", "),
               paste(format(x$truth$E2), collapse = ", "))
  cat(sprintf("  %d loci, %d genotype samples, %s\n", length(x$truth$freqs),
              nrow(x$genotypes), errors))
  cat(sprintf("  true parents sampled: %.0f%% of dams, %.0f%% of sires\n",
              100 * mean(x$pedigree$dam_sampled), 100 * mean(x$pedigree$sire_sampled)))
  invisible(x)
}
