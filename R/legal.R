# Legal genotypes: genotypes made complete and consistent with a pedigree,
# for the sampler's starting state and for users who impute a data set.

#' Legal starting genotypes for a pedigree
#'
#' @description
#' Fills missing genotypes and repairs genotypes that are incompatible with a
#' pedigree, so that every offspring can have inherited its alleles from its
#' parents. \code{\link{run_parentage}} uses it for its starting state; it is
#' also useful on its own to impute a complete, Mendelian-consistent data set.
#'
#' @param data a \code{"deredov_data"} object.
#' @param pedigree a data frame with columns \code{offspring}, \code{dam},
#'   \code{sire} (ids; \code{NA} = unknown or unsampled). Individuals that
#'   are not listed have unknown parents.
#' @param freqs optional allele frequencies (default: the estimates of
#'   \code{data}).
#' @param seed optional random seed (the caller's random state is restored).
#' @return A list with \code{genotypes} (a data frame: id and the legal genotypes, with
#'   the labels of the data), \code{codes} (the integer codes, one row per
#'   individual) and \code{legal} (\code{TRUE} when no genotype had to be filled
#'   in or repaired).
#' @examples
#' sim <- simulate_parentage(n_offspring = 10, n_dams = 5, n_sires = 5,
#'                           n_loci = 4, seed = 2)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' ped <- sim$pedigree[sim$pedigree$dam_sampled & sim$pedigree$sire_sampled, 1:3]
#' lg <- legal_genotypes(dat, ped, seed = 1)
#' lg$legal
#' head(lg$genotypes)
#' @export
legal_genotypes <- function(data, pedigree, freqs = NULL, seed = NULL) {
  check_data(data)
  A <- check_freqs(freqs, data)
  pa <- pedigree_index(data, pedigree)
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  res <- native_legal(data, pa$dam, pa$sire, A)
  codes <- res$codes
  list(genotypes = codes_to_table(data, codes), codes = codes, legal = res$legal)
}

# Pedigree table (labels) to parent indices by individual (nind = unknown).
pedigree_index <- function(data, pedigree) {
  if (!is.data.frame(pedigree) || !all(c("offspring", "dam", "sire") %in% names(pedigree)))
    stop_arg("'pedigree' must be a data frame with columns offspring, dam, sire")
  nind <- data$nind
  ids <- data$ind_ids
  chk <- function(x, what) {
    x <- as.character(x)
    bad <- !is.na(x) & !x %in% ids
    if (any(bad)) stop_arg("unknown ids in 'pedigree$%s': %s", what, show_value(unique(x[bad])))
    ifelse(is.na(x), nind, match(x, ids) - 1L)
  }
  o <- chk(pedigree$offspring, "offspring")
  if (any(o == nind)) stop_arg("'pedigree$offspring' has missing ids")
  if (anyDuplicated(o))
    stop_arg("'pedigree$offspring' has duplicated ids: %s",
             show_value(unique(pedigree$offspring[duplicated(o)])))
  d <- chk(pedigree$dam, "dam")
  s <- chk(pedigree$sire, "sire")
  if (any(d == o | s == o))
    stop_arg("'pedigree' makes individuals their own parent: %s",
             show_value(pedigree$offspring[d == o | s == o]))
  dam <- sire <- rep(as.integer(nind), nind)
  dam[o + 1L] <- as.integer(d)
  sire[o + 1L] <- as.integer(s)
  list(dam = dam, sire = sire)
}

native_legal <- function(data, dam, sire, A) {
  stop_if_mixed(data, "legalG()")
  G <- consensus_genotypes(data)
  nind <- data$nind
  # legalG knows only one unknown parent code: exactly nind
  dam[dam > nind] <- nind
  sire[sire > nind] <- nind
  out <- with_user_ids(data, dr_legalG(nind = as.integer(nind), dam = as.integer(dam),
                   sire = as.integer(sire), nloci = as.integer(data$nloci),
                   nall = as.integer(data$nall), maxall = as.integer(data$maxall),
                   A = as.double(A), G = as.integer(t(G)), legal = TRUE,
                   mtype = as.integer(data$mtype)))
  # the genotypes come back locus-major
  if (data$mtype == 1L) {
    arr <- array(out$G, c(2L, nind, data$nloci))
    codes <- matrix(aperm(arr, c(1, 3, 2)), nind, 2L * data$nloci, byrow = TRUE)
  } else {
    codes <- matrix(out$G, nind, data$nloci)
  }
  list(codes = codes, legal = out$legal)
}

codes_to_table <- function(data, codes) {
  g <- data$genotypes
  out <- data.frame(id = data$ind_ids, stringsAsFactors = FALSE)
  for (l in seq_len(data$nloci)) {
    if (data$mtype == 1L) {
      labs <- g$alleles[[l]]
      for (k in 1:2) {
        v <- codes[, 2 * l - 2 + k]
        out[[paste0(g$loci[l], ".", k)]] <-
          ifelse(v == missing_allele, NA, labs[pmax(v, 0L) + 1L])
      }
    } else {
      v <- codes[, l]
      out[[g$loci[l]]] <- ifelse(v == missing_allele, NA, v)
    }
  }
  out
}
