\name{parentage}
\alias{parentage}
\alias{candidate_probs}
\alias{genotype_summary}
\alias{gelman_diag}
\title{Results of a parentage analysis}
\description{
\code{parentage} gives the parentage table: for every offspring the most
probable dam and sire with their marginal posterior probabilities, the most
probable pair and its probability, and the posterior probabilities that the
dam and the sire were not sampled. A parent of \code{NA} is the unsampled
parent; the columns \code{dam_status} and \code{sire_status} say what the
reported parent is: \code{"genotyped candidate"}, \code{"ungenotyped
candidate"}, \code{"known parent"} (recorded in the population table) or
\code{"unsampled"}, so that an exported table does not read the unsampled
parent as a missing value.

\code{candidate_probs} gives the marginal posterior probability of every
candidate (the unsampled parent as \code{NA}).

\code{genotype_summary} gives, for every individual and locus, the most
probable true genotype and its posterior probability.

\code{gelman_diag} gives the Gelman-Rubin diagnostics of \code{E1},
\code{E2}, \code{beta} and \code{us} across chains
(\code{coda::gelman.diag}).
}
\usage{
parentage(fit)
candidate_probs(fit, offspring = NULL, min_prob = 0)
genotype_summary(fit)
gelman_diag(fit)
}
\arguments{
  \item{fit}{a \code{"deredov_fit"} object from \code{\link{run_parentage}}.}
  \item{offspring}{optional ids of offspring to report.}
  \item{min_prob}{report only candidates with at least this probability.}
}
\value{
\code{parentage}: a data frame with columns \code{offspring}, \code{dam},
\code{dam_status}, \code{p_dam}, \code{sire}, \code{sire_status},
\code{p_sire}, \code{pair_dam}, \code{pair_sire},
\code{p_pair}, \code{p_dam_unsampled}, \code{p_sire_unsampled}.
\code{candidate_probs}: a data frame \code{offspring}, \code{candidate},
\code{role}, \code{prob}. \code{genotype_summary}: a data frame \code{id},
\code{locus}, \code{genotype} (allele labels, or the number of copies of
the dominant allele), \code{prob}. \code{gelman_diag}: the
\code{coda::gelman.diag} object.
}
\examples{
sim <- simulate_parentage(n_offspring = 10, n_dams = 6, n_sires = 6,
                          n_loci = 6, seed = 3)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, nitt = 400, burnin = 100, thin = 3, seed = 1)
head(parentage(fit))
head(candidate_probs(fit, min_prob = 0.05))
head(genotype_summary(fit))
}
