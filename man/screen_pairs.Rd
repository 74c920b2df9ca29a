\name{screen_pairs}
\alias{screen_pairs}
\alias{print.deredov_screen}
\title{Screen candidate pairs by their likelihood}
\description{
Computes, for every offspring, the likelihood of its observed genotype given
every candidate dam-sire pair under a genotyping-error model, and reports
the most likely pair, its LOD score and the LOD difference to the next best
pair, with confidence levels calibrated by simulation.
}
\usage{
screen_pairs(data, E1 = 0.01, E2 = 0.01, freqs = NULL, n_sim = 1000,
             sampled = 0.8, levels = c(0.8, 0.95), seed = NULL, cores = 1)

\method{print}{deredov_screen}(x, n = 10, ...)
}
\arguments{
  \item{data}{a \code{"deredov_data"} object.}
  \item{E1, E2}{error rates assumed.}
  \item{freqs}{optional allele frequencies (a list of vectors, one per
    locus, or their concatenation); default: the estimates from the data.}
  \item{n_sim}{number of simulated offspring for the calibration (0 to skip
    it).}
  \item{sampled}{assumed share of true parents that were sampled, for dams
    and sires (one number or two).}
  \item{levels}{confidence levels.}
  \item{seed}{optional random seed (the caller's random state is
    restored).}
  \item{cores}{with 2 or more (and where processes can be forked, so not
    on Windows), the calibration runs in a second process beside the
    likelihoods of the real pairs; the results are the same as with 1.}
  \item{x}{a \code{"deredov_screen"} object.}
  \item{n}{number of rows to print.}
  \item{...}{unused.}
}
\details{
Codominant markers use the Cervus error model: a genotype is wrong with
probability \eqn{E2(2-E2)} and is then replaced by a random genotype from
the population. Dominant markers use the full error model (\code{E1}: a
dominant allele is not scored, \code{E2}: an absent one is scored), summing
over the true genotypes of offspring and parents. An unsampled (or
untyped) parent contributes alleles with their population frequencies. The
LOD score is the natural logarithm of the pair's likelihood over the
likelihood with two unrelated parents.

The confidence of \code{delta} is calibrated by simulation: offspring are
simulated from parents drawn among the real candidates (an unsampled parent
with probability \code{1 - sampled}); the parents' true genotypes are their
observed genotypes passed once more through the error model, and the
offspring's genotype is observed through it with the real offspring's
missing loci. The same screening is applied, and the threshold of a level is
the smallest \code{delta} above which at least that share of the simulated
pairs were assigned correctly.
}
\value{
An object of class \code{"deredov_screen"}: a data frame with one row per
offspring (\code{offspring}, \code{dam}, \code{sire} (\code{NA} =
unsampled), \code{lod}, \code{delta}, \code{confidence}) and attributes
\code{thresholds} (delta threshold per level), \code{simulation} (the
simulated deltas and whether they were right), \code{likelihoods} (per
offspring, the likelihood of every candidate pair: dams in rows, sires in
columns) and \code{log_likelihoods} (their natural logarithms, computed
without underflow: with many loci the likelihoods themselves can be 0).
}
\seealso{\code{\link{run_parentage}}, \code{\link{assignment_power}}}
\examples{
sim <- simulate_parentage(n_offspring = 20, n_dams = 10, n_sires = 10,
                          n_loci = 8, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates)
scr <- screen_pairs(dat, n_sim = 200, seed = 1)
scr
}
