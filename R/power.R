# Expected assignment accuracy of a marker panel, by simulation.

#' Power of a marker panel to assign parents
#'
#' @description
#' Simulates data sets with \code{\link{simulate_parentage}}, screens every
#' offspring's candidate pairs with \code{\link{screen_pairs}} and reports how
#' often the most likely pair is the true one (an unsampled true parent counts
#' as found when the unsampled slot is chosen). Use it to decide how many loci,
#' or how informative loci, a study needs.
#'
#' @param n_rep number of simulated data sets.
#' @param ... arguments of \code{\link{simulate_parentage}} describing the
#'   study (numbers of offspring and candidates, loci, alleles, error rates,
#'   missing data).
#' @param E1,E2 error rates assumed by the screening (default: the simulated
#'   ones of the first category; under random replacement, the replacement
#'   rate).
#' @param seed optional random seed (the caller's random state is restored).
#' @return A data frame with one row per replicate: \code{dam}, \code{sire} and
#'   \code{pair}, the shares of offspring whose most likely dam, sire and pair
#'   are correct; its \code{"mean"} attribute holds the means over replicates.
#' @examples
#' pw <- assignment_power(n_rep = 2, n_offspring = 30, n_dams = 15,
#'                        n_sires = 15, n_loci = 8, seed = 1)
#' attr(pw, "mean")
#' @export
assignment_power <- function(n_rep = 10, ..., E1 = NULL, E2 = NULL, seed = NULL) {
  check_count(n_rep, "n_rep", min = 1, max = 1e6)
  if (!is.null(seed)) {
    restore_seed <- save_seed()
    on.exit(restore_seed(), add = TRUE)
    set.seed(seed)
  }
  rows <- lapply(seq_len(n_rep), function(r) {
    sim <- simulate_parentage(...)
    marker <- sim$truth$marker
    dat <- prepare_data(sim$genotypes, sim$candidates, marker = marker)
    # under random replacement the screening assumes the replacement rate
    truth_rate <- function(x) if (is.na(x[1])) sim$truth$replace_rate[1] else x[1]
    e1 <- if (is.null(E1)) truth_rate(sim$truth$E1) else E1
    e2 <- if (is.null(E2)) truth_rate(sim$truth$E2) else E2
    scr <- screen_pairs(dat, E1 = e1, E2 = e2, n_sim = 0)
    truth <- sim$pedigree[match(scr$offspring, sim$pedigree$offspring), ]
    td <- ifelse(truth$dam_sampled, truth$dam, NA)
    ts <- ifelse(truth$sire_sampled, truth$sire, NA)
    ok_d <- (is.na(td) & is.na(scr$dam)) | (!is.na(td) & !is.na(scr$dam) & td == scr$dam)
    ok_s <- (is.na(ts) & is.na(scr$sire)) | (!is.na(ts) & !is.na(scr$sire) & ts == scr$sire)
    data.frame(dam = mean(ok_d), sire = mean(ok_s), pair = mean(ok_d & ok_s))
  })
  out <- do.call(rbind, rows)
  attr(out, "mean") <- colMeans(out)
  out
}
