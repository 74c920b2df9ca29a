\name{run_parentage}
\alias{run_parentage}
\alias{print.deredov_fit}
\alias{summary.deredov_fit}
\alias{print.summary.deredov_fit}
\title{Run the parentage analysis}
\description{
Runs the Markov chain Monte Carlo sampler over the joint posterior of the
pedigree, the true genotypes, the allele frequencies, the genotyping-error
rates \code{E1} (allelic dropout) and \code{E2} (miscalls), the covariate
effects and the numbers of unsampled dams and sires.
}
\usage{
run_parentage(data, nitt = NULL, burnin = NULL, thin = NULL, estimate = NULL,
              model = NULL, start = list(), priors = list(), per_locus = FALSE,
              chains = 2, engine = c("parallel", "future"), cores = chains,
              tune = TRUE, tune_iter = NULL, store_genotypes = TRUE,
              store_freqs = TRUE, store_pedigrees = FALSE, max_iter = 50000,
              criteria = list(), more = NULL, verbose = NULL, seed = NULL)

\method{print}{deredov_fit}(x, ...)
\method{summary}{deredov_fit}(object, ...)
\method{print}{summary.deredov_fit}(x, ...)
}
\arguments{
  \item{data}{a \code{"deredov_data"} object from \code{\link{prepare_data}}
    (or a \code{"deredov_fit"} of the collapsed model, to
    continue its chains for \code{more} iterations.)}
  \item{nitt, burnin, thin}{number of iterations, iterations discarded, and
    storage interval: iteration \code{k} (counted from 0) is stored when
    \code{k >= burnin} and \code{k} is a multiple of \code{thin}. Defaults:
    for the collapsed model, \code{burnin = 500}, \code{thin = 2} and, without
    \code{nitt}, a run that stops when the \code{criteria} are met (at most
    \code{max_iter} iterations); for the joint model, \code{nitt = 20000},
    \code{burnin = 5000}, \code{thin = 10}.}
  \item{model}{\code{"collapsed"}: the pedigree, error rates, covariate
    effects and unsampled numbers are sampled with the true genotypes
    summed out of the likelihood and the allele frequencies held at their
    estimates; \code{"joint"}: the true genotypes and allele frequencies
    are sampled as well. Default: \code{"joint"} when \code{estimate}
    includes \code{"genotypes"} or \code{"freqs"}, else
    \code{"collapsed"}.}
  \item{estimate}{what to estimate, any of \code{"pedigree"},
    \code{"genotypes"}, \code{"freqs"}, \code{"E1"}, \code{"E2"},
    \code{"beta"}, \code{"us"}; by default everything the data allow
    (the collapsed model estimates neither genotypes nor frequencies).
    In the joint model the error rates and frequencies are estimated from
    the true genotypes, so they need \code{"genotypes"}. Without \code{"genotypes"} the
    pedigree is sampled from pair likelihoods of the observed genotypes
    under the error model of \code{\link{screen_pairs}}, with the starting
    error rates.}
  \item{start}{optional list of starting values: \code{E1}, \code{E2} (one
    per category, or per category and locus with \code{per_locus}),
    \code{us}, \code{beta}, \code{freqs}, \code{pedigree} (a data frame
    \code{offspring}, \code{dam}, \code{sire}; \code{NA} = unsampled).}
  \item{priors}{optional list: \code{E1}, \code{E2} (beta-prior shapes,
    default \code{c(1, 1)}), \code{beta} (a list with \code{mean} and
    \code{var}, default mean 0 and variance 100), \code{us} (a list with
    \code{meanlog} and \code{sdlog} of a log-normal prior; default: the log
    of the median number of sampled candidates, and 2). \code{NA} switches a
    prior off.}
  \item{per_locus}{one error rate per category and locus.}
  \item{chains}{number of chains. When some chains fail (an error, or a
worker process that dies), a warning names them and the fit is built from
the others, with the failures in \code{fit$failed_chains}; when every chain
fails, the error names each one.}
  \item{engine}{\code{"parallel"} (forked processes) or \code{"future"}
    (\code{future.apply}, following the user's \code{future::plan}, a
    cluster included).}
  \item{cores}{number of processes for the \code{"parallel"} engine.}
  \item{tune}{run pilot runs to tune the proposals.}
  \item{tune_iter}{total length of the pilot runs, taken from the burn-in
    (default: half of \code{burnin}).}
  \item{store_genotypes}{keep genotype posterior counts.}
  \item{store_freqs}{keep allele-frequency samples.}
  \item{store_pedigrees}{keep the sampled pedigrees of every chain
    (collapsed model), in \code{fit$pedigrees}.}
  \item{max_iter}{largest number of iterations of a run that stops by its
    \code{criteria}.}
  \item{criteria}{convergence criteria of a run without \code{nitt}, any
    of \code{min_samples} (stored samples, default 500), \code{min_ess}
    (effective sample size of every parameter, 400), \code{max_rhat}
    (Gelman-Rubin factor, 1.05), \code{max_disagreement} (largest
    difference between chains in any parent's probability, 0.1) and
    \code{agree_share} (share of offspring whose chains agree, 0.99).}
  \item{more}{with a fit as \code{data}: the number of iterations to add
    to every chain.}
  \item{verbose}{show progress (and, for the joint model, starting values);
    by default progress is shown in interactive sessions only.}
  \item{seed}{optional random seed (the caller's random state is
    restored).}
  \item{x, object}{a \code{"deredov_fit"} object.}
  \item{...}{unused.}
}
\details{
Starting values come from the data: allele frequencies from counts, the
pedigree from the most likely pairs (\code{\link{screen_pairs}}), legal
starting genotypes from \code{\link{legal_genotypes}}, error rates of 0.01,
and unsampled numbers from the share of offspring whose most likely parent
is unsampled. With \code{tune = TRUE}, the first part of the burn-in is
spent in three short pilot runs that adjust the random-walk proposals of
\code{E1}, \code{E2}, \code{beta} and \code{us} towards acceptance rates
of 0.2 to 0.45 (and towards the spread of the pilot samples); each pilot
starts where the previous one ended (with legal genotypes for its last
pedigree), and the chain proper continues from the last pilot. The stored
iterations are the same as without tuning.

Chains run in parallel, each with its own L'Ecuyer-CMRG random-number
stream derived from the caller's generator (so \code{set.seed} before the
call makes the whole run reproducible) and, from the second chain on,
dispersed starting values of the rates, coefficients and unsampled numbers.
}
\value{
An object of class \code{"deredov_fit"}, a list with \code{samples}
(\code{coda::mcmc}, or \code{coda::mcmc.list} across chains, of \code{E1},
\code{E2}, \code{beta} and \code{us}), \code{freqs} (the same for the
allele frequencies), \code{pairs} (per offspring, the posterior
probabilities of the candidate pairs, dams in rows and sires in columns),
\code{parentage} (see \code{\link{parentage}}), \code{genotype_counts},
\code{data}, \code{settings} and per-chain details (final pedigree, tuned
proposals). Use \code{\link{parentage}}, \code{\link{candidate_probs}},
\code{\link{genotype_summary}}, \code{\link{gelman_diag}},
\code{summary} and \code{\link[=plot.deredov_fit]{plot}}.
}
\seealso{\code{\link{prepare_data}}, \code{\link{parentage}},
  \code{\link{plot.deredov_fit}}}
\examples{
sim <- simulate_parentage(n_offspring = 15, n_dams = 8, n_sires = 8,
                          n_unsampled_dams = 2, n_unsampled_sires = 2,
                          n_loci = 6, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, nitt = 600, burnin = 200, thin = 4, seed = 1)
fit
summary(fit)
}
