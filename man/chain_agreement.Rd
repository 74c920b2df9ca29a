\name{chain_agreement}
\alias{chain_agreement}
\title{Agreement between chains on every offspring's parents}
\description{
For every offspring, the largest difference between any two chains in the
posterior probability of any candidate dam or sire (the unsampled parents
included).
}
\usage{
chain_agreement(fit, threshold = 0.1)
}
\arguments{
  \item{fit}{a \code{"deredov_fit"} with at least two chains.}
  \item{threshold}{differences above this are flagged.}
}
\details{
The chains of \code{\link{run_parentage}} start from pedigrees far apart
(the most likely pairs, every parent unsampled, a random pair), so a large
difference means that the run has not explored that offspring's
parentage: extend it with \code{run_parentage(fit, more = )}. With samples
of a few thousand iterations, differences of a few hundredths are Monte
Carlo error.
}
\value{
A data frame with \code{offspring}, \code{max_difference} and \code{agree}
(the difference is at most \code{threshold}).
}
\seealso{\code{\link{run_parentage}}, \code{\link{gelman_diag}}}
\examples{
sim <- simulate_parentage(n_offspring = 15, n_dams = 8, n_sires = 8,
                          n_loci = 8, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, nitt = 1000, burnin = 200, seed = 1)
summary(chain_agreement(fit)$max_difference)
}
