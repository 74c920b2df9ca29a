# Simulation of a population with overlapping generations: dams breed over
# several years with the same or a new sire, so that the candidates of the
# youngest cohorts include their older full and half sibs, aunts, uncles and
# grandparents. Genotypes may carry errors the package's model does not
# assume: heterozygotes called homozygous at some loci, null alleles.

#' Simulate a population with overlapping generations
#'
#' Founders (born over the first years, each of breeding age in the first
#' cohort's year or a later one) and then \code{n_years} cohorts of
#' \code{cohort_size} individuals each. Every individual of a cohort has a
#' dam drawn among the living females of breeding age (from
#' \code{min_breeding_age} to \code{max_age} years old, so a dam breeds in
#' several years and often has several offspring a year) and a sire: the
#' dam's previous mate with probability \code{p_same_mate} when he is still
#' alive and of breeding age, otherwise a living male of breeding age drawn
#' at random. The two youngest cohorts are the offspring; every older
#' individual is an adult, of which a share \code{p_unsampled} is never
#' genotyped and appears in no table. Since every individual has a sex and
#' a birth year, \code{\link{build_candidates}} lists every genotyped older
#' individual of the right sex as a candidate: older sibs, aunts and uncles
#' and grandparents among them.
#'
#' Observed genotypes: each genotype is replaced, with probability
#' \code{error_rate}, by one drawn from the allele frequencies under
#' Hardy-Weinberg proportions; at the first \code{n_dropout_loci} loci a
#' heterozygote is read as a homozygote for one of its alleles (each with
#' probability one half) with probability \code{dropout_rate}; at the first
#' \code{n_null_loci} loci an extra null allele of frequency
#' \code{null_freq} is inherited but never seen (a carrier of one copy
#' reads as a homozygote, of two as missing). Then genotypes go missing with
#' probability \code{missing}.
#'
#' @param n_years number of cohorts after the founders.
#' @param cohort_size individuals born every year.
#' @param n_founders founders of each sex.
#' @param min_breeding_age,max_age ages (years) at which individuals breed
#'   and after which they die.
#' @param p_same_mate probability that a dam breeds with her previous sire.
#' @param p_unsampled share of the adults that are never genotyped.
#' @param n_loci,n_alleles loci and alleles per locus (2 for SNPs);
#'   frequencies are drawn from a Dirichlet(2, ..., 2) (Beta(2, 2) for SNPs).
#' @param error_rate share of genotypes replaced by a random genotype.
#' @param n_dropout_loci,dropout_rate loci whose heterozygotes are often
#'   read as homozygotes, and how often.
#' @param n_null_loci,null_freq loci with a null allele, and its frequency.
#' @param missing probability that a genotype is missing.
#' @param seed optional random seed; the caller's random-number state is
#'   restored afterwards.
#' @return An object of class \code{"deredov_generations"}: a list with
#'   \code{genotypes} (data frame: \code{id}, then two allele columns per
#'   locus, \code{NA} = missing), \code{population} (\code{id}, \code{sex}
#'   \code{"F"} / \code{"M"}, \code{birth}) of the genotyped individuals,
#'   \code{offspring} (ids), \code{pedigree} (\code{offspring}, \code{dam},
#'   \code{sire}, \code{dam_sampled}, \code{sire_sampled}), \code{full_pedigree}
#'   (\code{id}, \code{dam}, \code{sire}, \code{sex}, \code{birth},
#'   \code{genotyped} for everyone, founders' parents \code{NA}) and
#'   \code{truth} (\code{freqs}, \code{marker} = \code{"codominant"}).
#' @examples
#' sim <- simulate_generations(n_years = 4, cohort_size = 30, n_loci = 20, seed = 1)
#' sim
#' @export
simulate_generations <- function(n_years = 8, cohort_size = 100, n_founders = 40,
                                 min_breeding_age = 2, max_age = 5, p_same_mate = 0.5,
                                 p_unsampled = 0.3, n_loci = 200, n_alleles = 2,
                                 error_rate = 0.005, n_dropout_loci = 0, dropout_rate = 0.5,
                                 n_null_loci = 0, null_freq = 0.15, missing = 0.01,
                                 seed = NULL) {
  for (nm in c("n_years", "cohort_size", "n_founders", "n_loci"))
    check_count(get(nm), nm, min = 1)
  if (n_years < 2) stop_arg("'n_years' must be at least 2: the two youngest cohorts are the offspring")
  for (nm in c("p_same_mate", "p_unsampled", "error_rate", "dropout_rate", "null_freq", "missing"))
    check_prob(get(nm), nm, len = 1)
  if (n_dropout_loci > n_loci || n_null_loci > n_loci)
    stop_arg("'n_dropout_loci' and 'n_null_loci' cannot exceed 'n_loci' (%d)", n_loci)
  if (min_breeding_age < 1 || max_age < min_breeding_age)
    stop_arg("ages must satisfy 1 <= 'min_breeding_age' <= 'max_age'")
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  n_alleles <- rep_len(n_alleles, n_loci)
  ped <- generations_pedigree(n_years, cohort_size, n_founders, min_breeding_age, max_age,
                              p_same_mate)
  has_null <- seq_len(n_loci) <= n_null_loci
  freqs <- lapply(seq_len(n_loci), function(l) {
    f <- stats::rgamma(n_alleles[l], 2)
    f <- f / sum(f)
    if (has_null[l]) c(f * (1 - null_freq), null_freq) else f
  })
  G <- inherit_genotypes(ped, freqs)
  last <- max(ped$birth)
  ped$offspring <- ped$birth >= last - 1
  ped$genotyped <- ped$offspring | stats::runif(nrow(ped)) >= p_unsampled
  typed <- which(ped$genotyped)
  obs <- observe_generations(G[typed, , drop = FALSE], freqs, has_null, error_rate,
                             seq_len(n_loci) <= n_dropout_loci, dropout_rate, missing)
  generations_result(ped, obs, typed, freqs, has_null)
}

# Pedigree of founders and cohorts: id, dam, sire (row numbers), sex, birth.
generations_pedigree <- function(n_years, cohort_size, n_founders, min_age, max_age, p_same) {
  sex <- rep(c("F", "M"), each = n_founders)
  # founders' births spread so that each breeds in some of the first years
  birth <- sample.int(max_age - min_age + 1L, 2 * n_founders, replace = TRUE)
  first <- max(birth) + min_age
  dam <- sire <- rep(NA_integer_, 2 * n_founders)
  mate <- rep(NA_integer_, 2 * n_founders)  # a dam's last sire
  for (y in first - 1L + seq_len(n_years)) {
    age <- y - birth
    breeding <- age >= min_age & age <= max_age
    females <- which(breeding & sex == "F")
    males <- which(breeding & sex == "M")
    if (!length(females) || !length(males))
      stop_arg("no breeding %s in year %d: raise 'n_founders' or 'max_age'",
               if (!length(females)) "female" else "male", y)
    d <- females[sample.int(length(females), cohort_size, replace = TRUE)]
    s <- integer(cohort_size)
    for (k in seq_len(cohort_size)) {
      m <- mate[d[k]]
      keep <- !is.na(m) && m %in% males && stats::runif(1) < p_same
      s[k] <- if (keep) m else males[sample.int(length(males), 1)]
      mate[d[k]] <- s[k]
    }
    sex <- c(sex, sample(c("F", "M"), cohort_size, replace = TRUE))
    birth <- c(birth, rep(as.integer(y), cohort_size))
    dam <- c(dam, d)
    sire <- c(sire, s)
    mate <- c(mate, rep(NA_integer_, cohort_size))
  }
  n <- length(sex)
  width <- nchar(n)
  data.frame(id = sprintf("%s%0*d", ifelse(sex == "F", "f", "m"), width, seq_len(n)),
             dam = dam, sire = sire, sex = sex, birth = birth, stringsAsFactors = FALSE)
}

# True genotypes (0-based allele indices, two columns per locus) by Mendelian
# inheritance down the pedigree, founders from the allele frequencies.
inherit_genotypes <- function(ped, freqs) {
  n <- nrow(ped)
  L <- length(freqs)
  G <- matrix(0L, n, 2 * L)
  founders <- which(is.na(ped$dam))
  for (l in seq_len(L))
    G[founders, 2 * l - 0:1] <- sample.int(length(freqs[[l]]), 2 * length(founders), TRUE,
                                           freqs[[l]]) - 1L
  for (y in sort(unique(ped$birth[-founders]))) {
    kids <- which(ped$birth == y & !is.na(ped$dam))
    for (l in seq_len(L)) {
      kd <- stats::rbinom(length(kids), 1, 0.5)
      ks <- stats::rbinom(length(kids), 1, 0.5)
      G[kids, 2 * l - 1] <- G[cbind(ped$dam[kids], 2 * l - kd)]
      G[kids, 2 * l] <- G[cbind(ped$sire[kids], 2 * l - ks)]
    }
  }
  G
}

# Observed genotypes of true ones G (rows: individuals): random replacement,
# heterozygote drop-out at some loci, null alleles unseen, then missing.
observe_generations <- function(G, freqs, has_null, error_rate, dropout, dropout_rate, missing) {
  n <- nrow(G)
  for (l in seq_along(freqs)) {
    a <- G[, 2 * l - 1]
    b <- G[, 2 * l]
    swap <- stats::runif(n) < error_rate
    if (any(swap)) {
      k <- length(freqs[[l]]) - has_null[l]
      f <- freqs[[l]][seq_len(k)]
      a[swap] <- sample.int(k, sum(swap), TRUE, f) - 1L
      b[swap] <- sample.int(k, sum(swap), TRUE, f) - 1L
    }
    if (dropout[l]) {
      het <- which(a != b & stats::runif(n) < dropout_rate)
      first <- stats::runif(length(het)) < 0.5
      b[het[first]] <- a[het[first]]
      a[het[!first]] <- b[het[!first]]
    }
    if (has_null[l]) {
      null <- length(freqs[[l]]) - 1L
      a[a == null] <- b[a == null]
      b[b == null] <- a[b == null]
      a[a == null] <- NA
      b[is.na(a)] <- NA
    }
    gone <- stats::runif(n) < missing
    a[gone] <- NA
    b[gone] <- NA
    G[, 2 * l - 1] <- a
    G[, 2 * l] <- b
  }
  G
}

generations_result <- function(ped, obs, typed, freqs, has_null) {
  L <- length(freqs)
  # allele labels as a user would have them: 1/2 for SNPs, sizes otherwise
  snp <- all(lengths(freqs) - has_null == 2L)
  lab <- if (snp) obs + 1L else 100L + 2L * obs
  geno <- data.frame(id = ped$id[typed], stringsAsFactors = FALSE)
  nm <- sprintf("L%03d", seq_len(L))
  for (l in seq_len(L)) {
    geno[[paste0(nm[l], ".1")]] <- lab[, 2 * l - 1]
    geno[[paste0(nm[l], ".2")]] <- lab[, 2 * l]
  }
  id_of <- function(k) ifelse(is.na(k), NA_character_, ped$id[k])
  off <- which(ped$offspring)
  full <- data.frame(id = ped$id, dam = id_of(ped$dam), sire = id_of(ped$sire), sex = ped$sex,
                     birth = ped$birth, genotyped = ped$genotyped, stringsAsFactors = FALSE)
  structure(list(
    genotypes = geno,
    population = full[typed, c("id", "sex", "birth")],
    offspring = ped$id[off],
    pedigree = data.frame(offspring = ped$id[off], dam = id_of(ped$dam[off]),
                          sire = id_of(ped$sire[off]),
                          dam_sampled = ped$genotyped[ped$dam[off]],
                          sire_sampled = ped$genotyped[ped$sire[off]],
                          stringsAsFactors = FALSE),
    full_pedigree = full,
    truth = list(freqs = freqs, marker = "codominant", null_allele = has_null)),
    class = "deredov_generations")
}

#' @export
print.deredov_generations <- function(x, ...) {
  fp <- x$full_pedigree
  cat(sprintf("Simulated population: %d individuals born in years %d-%d, %d genotyped\n",
              nrow(fp), min(fp$birth), max(fp$birth), sum(fp$genotyped)))
  cat(sprintf("  offspring (two youngest cohorts): %d; their dams genotyped: %d, sires: %d\n",
              length(x$offspring), sum(x$pedigree$dam_sampled), sum(x$pedigree$sire_sampled)))
  cat(sprintf("  loci: %d\n", (ncol(x$genotypes) - 1) / 2))
  invisible(x)
}
