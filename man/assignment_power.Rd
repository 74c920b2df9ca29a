\name{assignment_power}
\alias{assignment_power}
\title{Power of a marker panel to assign parents}
\description{
Simulates data sets with \code{\link{simulate_parentage}}, screens every
offspring's candidate pairs with \code{\link{screen_pairs}} and reports how
often the most likely pair is the true one (an unsampled true parent counts
as found when the unsampled slot is chosen). Use it to decide how many loci,
or how informative loci, a study needs.
}
\usage{
assignment_power(n_rep = 10, ..., E1 = NULL, E2 = NULL, seed = NULL)
}
\arguments{
  \item{n_rep}{number of simulated data sets.}
  \item{...}{arguments of \code{\link{simulate_parentage}} describing the
    study (numbers of offspring and candidates, loci, alleles, error rates,
    missing data).}
  \item{E1, E2}{error rates assumed by the screening (default: the simulated
    ones of the first category; under random replacement, the replacement
    rate).}
  \item{seed}{optional random seed (the caller's random state is restored).}
}
\value{
A data frame with one row per replicate: \code{dam}, \code{sire} and
\code{pair}, the shares of offspring whose most likely dam, sire and pair
are correct; its \code{"mean"} attribute holds the means over replicates.
}
\examples{
pw <- assignment_power(n_rep = 2, n_offspring = 30, n_dams = 15,
                       n_sires = 15, n_loci = 8, seed = 1)
attr(pw, "mean")
}
