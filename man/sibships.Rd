\name{sibships}
\alias{sibships}
\alias{sibship_groups}
\alias{unsampled_parents}
\title{Sibships: offspring that share a dam or a sire}
\description{
With latent parents (\code{run_parentage(latent = TRUE)}, the default when
no offspring has a genotyped candidate parent), every unsampled parent is
one member of the pedigree shared by all the offspring assigned to it, its
genotype inferred from all of them, and the run counts how often every pair
of offspring shares its dam, its sire, or both (a genotyped candidate or a
latent parent). The counts are kept pair by pair (only pairs that ever share
a parent), never as an offspring x offspring matrix.

\code{sibships} gives the posterior probabilities of a shared dam, a shared
sire and both for every pair of offspring; \code{sibship_groups} the
consensus maternal and paternal groups (offspring linked by a shared-parent
probability of at least 0.5) with their support; \code{unsampled_parents}
the unsampled parents of the consensus groups with their most probable
genotypes. \code{parentage()} of such a fit names the group of every
offspring whose most probable parent is unsampled (columns
\code{dam_group}, \code{sire_group}), and \code{plot(fit, type =
"sibships")} draws the sibships.
}
\section{The model}{
\code{us} is the number of unsampled dams (sires) in the population; an
offspring's dam is one of its genotyped candidates or one of the \code{us}
unsampled dams, each unsampled dam as likely a priori as one candidate under
the covariate model. Without covariates each of the \code{N + us}
individuals has probability \code{1 / (N + us)}. A covariate whose value for
an unsampled parent is given (\code{slot_values} of
\code{\link{prepare_data}}) applies that value to every unsampled parent. A
covariate whose value is unknown (a distance) leaves each unsampled parent
at \code{1 / (N + us)} and the genotyped candidates share the rest in
proportion to their weights; since the unsampled parent is one individual
shared by its offspring, a sibship is held together by its common genotype
and a distance covariate cannot pull it apart onto nearby candidates one
offspring at a time. An offspring joins an existing latent parent with the
prior weight of one unsampled individual and a new one with \code{us - K}
times that weight (\code{K} latent parents with offspring); the posterior of
\code{us} counts the latent parents with offspring in the sample and those
without.

When no candidate of either sex was genotyped the data cannot tell a
maternal from a paternal sibship; the roles are then reported in one
consistent but arbitrary orientation.
}
\usage{
sibships(fit, min_prob = 0.5)

sibship_groups(fit)

unsampled_parents(fit)
}
\arguments{
  \item{fit}{a \code{"deredov_fit"} of a run with latent parents.}
  \item{min_prob}{pairs below this probability on all three columns are
    left out.}
}
\value{
\code{sibships}: a data frame with one row per offspring pair:
\code{offspring1}, \code{offspring2}, \code{p_same_dam}, \code{p_same_sire},
\code{p_full_sib}.

\code{sibship_groups}: one row per offspring and role (\code{"dam"},
\code{"sire"}): its consensus \code{group}, the group's \code{size}, its
\code{parent} (the most probable parent of most of the group's members when
that is a genotyped candidate, else \code{NA}: an unsampled parent), and
\code{support}, the mean probability of a shared parent over the pairs
within the group (\code{NA} for an offspring alone).

\code{unsampled_parents}: a list of \code{genotypes}, a genotype table
(\code{\link{read_genotypes}} reads it) with one row per unsampled parent of
the consensus groups (ids such as \code{"dam_U3"}) and its most probable
genotype at every locus; \code{probability}, that genotype's posterior
probability per parent and locus; and \code{offspring}, the parent of every
offspring assigned to one. The genotypes are computed given the consensus
groups, each offspring's other parent being its most probable genotyped
candidate (population allele frequencies where it is unsampled), at the
posterior mean error rates (codominant markers).
}
\examples{
sim <- simulate_parentage(n_offspring = 30, n_dams = 4, n_sires = 4,
                          n_unsampled_dams = 4, n_unsampled_sires = 4,
                          n_loci = 10, seed = 2)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, latent = TRUE, nitt = 600, burnin = 200, seed = 1)
head(sibships(fit))
head(sibship_groups(fit))
unsampled_parents(fit)$genotypes[, 1:5]
plot(fit, type = "sibships")
}
