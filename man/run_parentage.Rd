\name{run_parentage}
\alias{run_parentage}
\alias{print.deredov_fit}
\alias{summary.deredov_fit}
\alias{print.summary.deredov_fit}
\title{Run the parentage analysis}
\description{
Runs the Markov chain Monte Carlo analysis of parentage. By default it
samples the pedigree, the genotyping-error rates \code{E1} (allelic
dropout) and \code{E2} (miscalls), the covariate effects and the numbers of
unsampled dams and sires with every true genotype summed out of the
likelihood (the collapsed model), in two chains started far apart, until
the chains agree and the parameters are well estimated. The joint model
(\code{model = "joint"}) also samples the true genotypes and the allele
frequencies.
}
\usage{
run_parentage(data, nitt = NULL, burnin = NULL, thin = NULL, estimate = NULL,
              model = NULL, start = list(), priors = list(), per_locus = FALSE,
              chains = 2, engine = c("parallel", "future"), cores = chains,
              tune = TRUE, tune_iter = NULL, store_genotypes = TRUE,
              store_freqs = TRUE, store_pedigrees = FALSE, max_iter = 50000,
              criteria = list(), more = NULL, verbose = NULL, seed = NULL,
              latent = NULL)

\method{print}{deredov_fit}(x, ...)
\method{summary}{deredov_fit}(object, ...)
\method{print}{summary.deredov_fit}(x, ...)
}
\arguments{
  \item{data}{a \code{"deredov_data"} object from \code{\link{prepare_data}},
    or a \code{"deredov_fit"} of the collapsed model to extend by
    \code{more} iterations.}
  \item{nitt, burnin, thin}{number of iterations, iterations discarded, and
    storage interval. For the collapsed model \code{nitt = NULL} (the
    default) runs until the convergence \code{criteria} hold (at most
    \code{max_iter} iterations); \code{burnin} defaults to 300 and
    \code{thin} to 1. For the joint model the defaults are 20000, 5000 and
    10, and iteration \code{k} (counted from 0) is stored when
    \code{k >= burnin} and \code{k} is a multiple of \code{thin}.}
  \item{estimate}{what to estimate, any of \code{"pedigree"},
    \code{"genotypes"}, \code{"freqs"}, \code{"E1"}, \code{"E2"},
    \code{"beta"}, \code{"us"}; by default everything the model and the
    data allow. \code{"genotypes"} and \code{"freqs"} belong to the joint
    model, where the error rates are estimated from the true genotypes (so
    they need \code{"genotypes"}); without \code{"genotypes"} the joint
    model samples the pedigree from the pair likelihoods of
    \code{\link{screen_pairs}} at the starting error rates.}
  \item{model}{\code{"collapsed"} or \code{"joint"}; by default the joint
    model when \code{estimate} includes \code{"genotypes"} or
    \code{"freqs"}, else the collapsed model (see Details).}
  \item{start}{optional list of starting values: \code{E1}, \code{E2} (one
    per category, or per category and locus with \code{per_locus}),
    \code{us}, \code{beta}, \code{freqs}, \code{pedigree} (a data frame
    \code{offspring}, \code{dam}, \code{sire}; \code{NA} = unsampled).}
  \item{priors}{optional list: \code{E1}, \code{E2} (beta-prior shapes,
    default \code{c(1, 1)}), \code{beta} (a list with \code{mean} and
    \code{var} in the units of the covariates; default mean 0 and variance
    100 per standard deviation of the covariate, so that the default does
    not depend on its units), \code{us} (a list with
    \code{meanlog} and \code{sdlog} of a log-normal prior; default: the log
    of the median number of sampled candidates, and 2). \code{NA} switches a
    prior off.}
  \item{per_locus}{one error rate per category and locus.}
  \item{chains}{number of chains (default 2, so that the convergence
    diagnostics are always there). When some chains fail (an error, or a
    worker process that dies), a warning names them and the fit is built
    from the others, with the failures in \code{fit$failed_chains}; when
    every chain fails, the error names each one.}
  \item{engine}{\code{"parallel"} (forked processes) or \code{"future"}
    (\code{future.apply}, following the user's \code{future::plan}, a
    cluster included).}
  \item{cores}{number of processes for the \code{"parallel"} engine.}
  \item{tune}{tune the proposals during the burn-in.}
  \item{tune_iter}{joint model: total length of the pilot runs, taken from
    the burn-in (default: half of \code{burnin}).}
  \item{store_genotypes}{joint model: keep genotype posterior counts.}
  \item{store_freqs}{joint model: keep allele-frequency samples.}
  \item{store_pedigrees}{collapsed model: keep the sampled pedigree of every
    stored iteration (\code{fit$pedigrees}, one matrix per chain with the
    dams' and then the sires' individual indices), for example for
    \code{\link{shared_parents}}.}
  \item{max_iter}{the most iterations a run of the collapsed model makes
    while waiting for its convergence criteria.}
  \item{criteria}{convergence criteria of the collapsed model, any of
    \code{min_samples} (stored samples per chain, default 500),
    \code{min_ess} (effective sample size of every parameter over all
    chains, 400), \code{max_rhat} (potential scale reduction of every
    parameter, 1.05), \code{max_disagreement} and \code{agree_share} (the
    share of offspring, 0.99, on whose parents the chains agree within
    0.1; see \code{\link{chain_agreement}}).}
  \item{more}{with a fit as \code{data}: the number of iterations to add to
    every chain.}
  \item{verbose}{show a progress bar (iterations, elapsed time, time left);
    by default only in interactive sessions. For the joint model
    \code{TRUE} prints the starting values and a report every 1000
    iterations.}
  \item{seed}{optional random seed (the caller's random state is
    restored).}
  \item{latent}{unsampled parents as members of the pedigree (the collapsed
    model): every offspring whose dam (sire) is unsampled is assigned to one
    latent dam (sire) shared with its sibs, whose genotype is inferred from
    all of them; \code{\link{sibships}} then reports the sibships. By default
    (\code{NULL}) on when no offspring has a genotyped candidate parent,
    off otherwise.}
  \item{x, object}{a \code{"deredov_fit"} object.}
  \item{...}{unused.}
}
\details{
\strong{The collapsed model.} The likelihood of an offspring's samples given
a candidate dam and sire is summed over the true genotypes of all three at
every locus, through the error model of \code{E1} and \code{E2} (repeat
samples multiplied, each in its error category); an unsampled parent passes
on alleles at the estimated allele frequencies, which are held fixed. A
parent's genotype is weighted by its own samples only, separately for each
of its offspring, and what siblings share is ignored: the target is a
composite posterior, which makes the offspring independent given the error
rates, coefficients and unsampled numbers. That is what lets the chain move
an offspring between any two pairs in one step, so that chains started from
the most likely pairs and from every parent unsampled reach the same
answer. Because the composite likelihood counts a parent's evidence once
per offspring, the intervals of \code{E1} and \code{E2} are approximate
(too narrow when parents have many offspring); repeat samples inform the
error rates directly. The joint model has none of these approximations.

\strong{The joint model} samples the pedigree, every true genotype, the
allele frequencies, the error rates, the coefficients and the unsampled
numbers. A Gibbs step of the pedigree given the true genotypes cannot
leave a wrong parent: the genotypes (the offspring's or the parent's) have
been drawn to agree with it. With both pedigree and genotypes sampled, the
pedigree therefore moves by one pair move per offspring and iteration
instead: a pair proposed from the collapsed pair
likelihoods at the starting error rates, together with fresh genotypes for
the offspring and for every sampled parent of its old and new pair (each
parent's drawn with this offspring left out), accepted with the exact
Metropolis-Hastings ratio. The error rates of the joint model mix much
more slowly than those of the collapsed model (the genotypes that disagree
with their samples and the rates are drawn one given the other), so its
runs are long and offspring whose parentage depends on the rates need
longer runs for the chains to agree.

Each iteration draws every offspring's pair from its exact conditional
weights at reference error rates (pair likelihoods computed once) and
accepts it with the Metropolis-Hastings ratio that corrects them to the
current rates; the reference rates follow the chains during the burn-in
and are then fixed. \code{E1} and \code{E2} are updated by random-walk
steps (together, with the covariance seen in the burn-in), then the
coefficients and the unsampled numbers. Where an unsampled slot's
covariate value is imputed afresh at every iteration (a covariate without
a value in \code{slot_values} of \code{\link{prepare_data}}), the
pedigree and coefficient steps do not use the same value, and the chain
targets its distribution only approximately; give the slot's value where
it is known.

Two populations merged in \code{\link{prepare_data}} (its arguments
\code{merge}, \code{merge_sizes} and \code{merge_unsampled}) enter both
models: the marker's coefficient of every offspring is offset by the log
ratio of its population sizes, in the pedigree draws and in the pedigree
likelihood of the coefficient updates alike. The unsampled numbers enter
those offsets at their current values; their own updates do not read the
offsets.

\strong{Run length.} Chains run in rounds of about two seconds; between
rounds the run shows its progress and, when \code{nitt} is not given,
stops as soon as every convergence criterion holds. A run that stops at
\code{max_iter} warns; any run whose chains disagree by more than 0.1 on
an offspring's parents warns and names the offspring. A finished run
continues with \code{run_parentage(fit, more = 2000)}.

\strong{Starting values} come from the data: allele frequencies from counts,
error rates of 0.01 (in the collapsed model, those not given in
\code{start} are then set to the values that maximise the likelihood of
the starting pedigree), the pedigree from the most likely pairs
(\code{\link{screen_pairs}}) in the first chain, every parent unsampled in
the second and a random compatible pair in the third (then again), and
unsampled numbers from the share of offspring whose most likely parent is
unsampled. From the second chain on, the rates, coefficients and unsampled
numbers start dispersed. In the joint model, with \code{tune = TRUE}, the
first part of the burn-in is spent in three short pilot runs that adjust
the random-walk proposals towards acceptance rates of 0.2 to 0.45; the
collapsed model tunes in rounds of its burn-in.

\strong{Parallel chains and clusters.} Each chain has its own L'Ecuyer-CMRG
random-number stream derived from the caller's generator (so
\code{set.seed} before the call makes the whole run reproducible). With
\code{engine = "parallel"} chains run in forked processes on this machine;
with \code{engine = "future"} they run wherever the user's
\code{future::plan} sends them, for example
\code{future::plan(future::cluster, workers = c("node1", "node2"))}.
}
\value{
An object of class \code{"deredov_fit"}, a list with \code{samples}
(\code{coda::mcmc}, or \code{coda::mcmc.list} across chains, of \code{E1},
\code{E2}, \code{beta} and \code{us}), \code{freqs} (the same for the
allele frequencies), \code{pairs} (per offspring, the posterior
probabilities of the candidate pairs, dams in rows and sires in columns),
\code{parentage} (see \code{\link{parentage}}), \code{genotype_counts},
\code{data}, \code{settings} and per-chain details (final pedigree, tuned
proposals), \code{chain_pairs} (the pair counts of every chain, read by
\code{\link{chain_agreement}}) and, for the collapsed model,
\code{converged} and the state from which a run continues. Use
\code{\link{parentage}}, \code{\link{candidate_probs}},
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
fit <- run_parentage(dat, nitt = 1000, burnin = 200, seed = 1)
fit
summary(fit)
head(chain_agreement(fit))
fit <- run_parentage(fit, more = 500)
}
