\name{legal_genotypes}
\alias{legal_genotypes}
\title{Legal starting genotypes for a pedigree}
\description{
Fills missing genotypes and repairs genotypes that are incompatible with a
pedigree, so that every offspring can have inherited its alleles from its
parents. \code{\link{run_parentage}} uses it for its starting state; it is
also useful on its own to impute a complete, Mendelian-consistent data set.
}
\usage{
legal_genotypes(data, pedigree, freqs = NULL, seed = NULL)
}
\arguments{
  \item{data}{a \code{"deredov_data"} object.}
  \item{pedigree}{a data frame with columns \code{offspring}, \code{dam},
    \code{sire} (ids; \code{NA} = unknown or unsampled). Individuals that
    are not listed have unknown parents.}
  \item{freqs}{optional allele frequencies (default: the estimates of
    \code{data}).}
  \item{seed}{optional random seed (the caller's random state is restored).}
}
\value{
A list with \code{genotypes} (a data frame: id and the legal genotypes, with
the labels of the data), \code{codes} (the integer codes, one row per
individual) and \code{legal} (\code{TRUE} when no genotype had to be filled
in or repaired).
}
\examples{
sim <- simulate_parentage(n_offspring = 10, n_dams = 5, n_sires = 5,
                          n_loci = 4, seed = 2)
dat <- prepare_data(sim$genotypes, sim$candidates)
ped <- sim$pedigree[sim$pedigree$dam_sampled & sim$pedigree$sire_sampled, 1:3]
lg <- legal_genotypes(dat, ped, seed = 1)
lg$legal
head(lg$genotypes)
}
