\name{shared_parents}
\alias{shared_parents}
\title{Posterior probabilities that offspring share a parent}
\description{
From the pedigrees stored by \code{run_parentage(store_pedigrees = TRUE)},
the posterior probability that two offspring have the same sampled dam,
the same sampled sire, and both (full siblings through sampled parents).
}
\usage{
shared_parents(fit, min_prob = 0.05)
}
\arguments{
  \item{fit}{a \code{"deredov_fit"} run with \code{store_pedigrees = TRUE}.}
  \item{min_prob}{report pairs whose probability of sharing a dam or a sire
    is at least this.}
}
\details{
Two offspring whose parent is the unsampled slot are not counted as
sharing it, since the slot stands for any of many unsampled parents.
}
\value{
A data frame with \code{offspring1}, \code{offspring2}, \code{p_same_dam},
\code{p_same_sire} and \code{p_full_sibs}, in decreasing order of the
larger of the first two probabilities.
}
\seealso{\code{\link{run_parentage}}}
\examples{
sim <- simulate_parentage(n_offspring = 20, n_dams = 5, n_sires = 5,
                          n_loci = 8, seed = 4)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, nitt = 600, burnin = 100, store_pedigrees = TRUE,
                     seed = 1)
head(shared_parents(fit))
}
