# Mismatch counts of every offspring with its candidates.

# Mismatch counts for every row of a candidate table (offspring, candidate,
# role), in row order.
native_mismatches <- function(dat, cand) {
  geno <- screening_genotypes(genotype_part(dat$genotypes, "codominant"), dat$ind_ids)
  pair_mismatch_counts(geno, dat$ind_ids, cand$offspring, cand$candidate)
}

#' Count mismatching loci between offspring and candidate parents
#'
#' @description
#' For every offspring and candidate, the number of loci at which they share no
#' allele (loci where either is missing do not count). With repeat samples the
#' first non-missing sample of each individual at each locus is used.
#'
#' @param data a \code{"deredov_data"} object from \code{\link{prepare_data}}
#'   (codominant markers, or a mixed set: its codominant loci are counted).
#' @return The candidate table of \code{data} (\code{offspring}, \code{candidate},
#'   \code{role}, \code{excluded}) with a column \code{mismatches}.
#' @seealso \code{\link{prepare_data}} (argument \code{max_mismatch}),
#'   \code{\link{screen_pairs}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 10, n_dams = 5, n_sires = 5,
#'                           n_loci = 6, seed = 1)
#' dat <- prepare_data(sim$genotypes, sim$candidates)
#' head(count_mismatches(dat))
#' @export
count_mismatches <- function(data) {
  check_data(data)
  if (data$mtype == 2L)
    stop_arg("mismatch counts need codominant markers; 'data' holds dominant markers")
  cand <- data$candidates[, intersect(c("offspring", "candidate", "role", "excluded"),
                                      names(data$candidates))]
  cand$mismatches <- native_mismatches(data, cand)
  cand
}
