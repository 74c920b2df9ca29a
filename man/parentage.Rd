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
parentage(fit, screen = TRUE, n_sim = 1000, seed = 1)
candidate_probs(fit, offspring = NULL, min_prob = 0)
genotype_summary(fit)
gelman_diag(fit)
}
\arguments{
  \item{fit}{a \code{"deredov_fit"} object from \code{\link{run_parentage}}.}
  \item{offspring}{optional ids of offspring to report.}
  \item{min_prob}{report only candidates with at least this probability.}
  \item{screen}{add the screening columns (see below): \code{TRUE} computes
    them with \code{\link{screen_pairs}} under the error rates and allele
    frequencies estimated by the fit (posterior means; the values held
    fixed otherwise) and the share of sampled parents it found;
    \code{FALSE} gives the posterior columns only (fast); a result of
    \code{screen_pairs} on the same data uses its error rates and delta
    thresholds, with the data's allele frequencies.}
  \item{n_sim}{number of simulated offspring calibrating the confidence of
    \code{pair_delta} (\code{screen = TRUE}); 0 to skip. When the run used
    the \code{"parallel"} engine with 2 or more cores, the simulation runs
    in a second process beside the computation of the other columns (same
    result).}
  \item{seed}{random seed of that simulation, so that the table is the same
    at every call (the caller's random state is restored); \code{NULL} uses
    the current random state.}
}
\section{Screening columns}{
With \code{screen} other than \code{FALSE}, \code{parentage} appends, for
the most probable dam, sire and pair of the table (\code{NA} for an
unsampled parent):
\code{dam_loci}, \code{sire_loci}: loci typed in both the offspring and
the parent; \code{dam_mismatch}, \code{sire_mismatch}: loci among them at
which they share no allele (codominant markers);
\code{dam_lod}, \code{sire_lod}: natural-log LOD score of the parent with
the other parent unknown, against an unrelated individual;
\code{dam_delta}, \code{sire_delta}: its LOD minus the largest LOD of the
offspring's other candidates (the unsampled parent counting as LOD 0);
\code{pair_loci}: loci typed in the offspring and both parents of the pair;
\code{pair_mismatch}: loci among them that the pair cannot have passed on
(one allele from each parent);
\code{pair_lod}, \code{pair_delta}: the pair's LOD against two unrelated
parents and its margin over every other pair, as in
\code{\link{screen_pairs}} (the same computation; a posterior pair that is
not the most likely one has a negative delta);
\code{pair_confidence}: the confidence level whose simulated delta
threshold \code{pair_delta} reaches (\code{"80\%"}, \code{"95\%"} or
\code{""}). The thresholds and error rates used are attributes
\code{thresholds} and \code{E} of the table.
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
# true genotypes are sampled by the joint model
fitj <- run_parentage(dat, model = "joint", nitt = 400, burnin = 100, thin = 3, seed = 1)
head(genotype_summary(fitj))
}
