\name{chain_agreement}
\alias{chain_agreement}
\title{Agreement between chains on every offspring's parents}
\description{
For every offspring, the largest difference between any two chains in the
posterior probability of any candidate dam or sire (the unsampled parents
included). Chains start from pedigrees far apart (the most likely pairs,
every parent unsampled, a random pair), so a large difference means that
the run has not explored that offspring's parentage: run it longer
(\code{run_parentage(fit, more = )}).
}
\usage{
chain_agreement(fit, threshold = 0.1)
}
\arguments{
  \item{fit}{a \code{"deredov_fit"} with at least two chains (collapsed
    model).}
  \item{threshold}{differences above this are flagged.}
}
\value{
A data frame: \code{offspring}, \code{max_difference}, \code{agree} (at
most \code{threshold}).
}
\seealso{\code{\link{run_parentage}}, \code{\link{gelman_diag}}}
\examples{
sim <- simulate_parentage(n_offspring = 10, n_dams = 6, n_sires = 6,
                          n_loci = 6, seed = 3)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, nitt = 600, burnin = 200, thin = 2, seed = 1)
head(chain_agreement(fit))
}
