\name{prepare_data}
\alias{prepare_data}
\alias{print.deredov_data}
\title{Prepare data for a parentage analysis}
\description{
Combines a genotype table and a long candidate table into the data of a
parentage analysis. An unsampled dam and an unsampled sire are added to
every offspring's candidates (by default), candidates can be screened by
their number of mismatching loci, and numeric columns of the candidate table
become covariates of the parentage model. Every input is checked here, so
that nothing inconsistent reaches the native code.
}
\usage{
prepare_data(genotypes, candidates, offspring = NULL, population = NULL,
             unsampled = TRUE, us_category = NULL, covariates = NULL,
             slot_values = NULL, share_beta = FALSE, max_mismatch = NULL,
             error_bound = 0.05, marker = c("codominant", "dominant"), id = NULL,
             category = NULL, na_codes = NULL, merge = NULL, merge_sizes = NULL,
             merge_unsampled = NA)

\method{print}{deredov_data}(x, ...)
}
\arguments{
  \item{genotypes}{a genotype table (see \code{\link{read_genotypes}}) or
    the result of \code{read_genotypes}.}
  \item{candidates}{a data frame with columns \code{offspring},
    \code{candidate}, \code{role} (\code{"dam"} or \code{"sire"}),
    optionally \code{excluded} (logical) and covariate columns; typically
    made by \code{\link{build_candidates}}.}
  \item{offspring}{ids of the offspring to analyse (default: every offspring
    of the candidate table, in order of appearance, and those that
    \code{\link{build_candidates}} found no candidate for).}
  \item{population}{optional population table whose \code{id} column lists
    individuals that may have no genotype (they become individuals with an
    all-missing genotype).}
  \item{unsampled}{add an unsampled parent to every candidate list:
    \code{TRUE}, \code{FALSE}, or \code{c(dam = TRUE, sire = FALSE)}.}
  \item{us_category}{optional unsampled-parent category of every offspring
    (a vector in offspring order or named by offspring id, or a list with
    elements \code{dam} and \code{sire}): the number of unsampled parents is
    estimated per category.}
  \item{covariates}{names of numeric candidate-table columns used as
    covariates of the parentage model.}
  \item{slot_values}{values of covariates for the unsampled slot (see
    Covariates).}
  \item{share_beta}{one coefficient per covariate for both roles.}
  \item{max_mismatch}{drop candidates with more than this many mismatching
    loci (codominant markers). By default (\code{NULL}) the threshold is
    chosen from the allele frequencies so that a true parent is dropped with
    probability below 1e-4 when genotypes carry errors at rates up to
    \code{error_bound} (allelic dropout and miscalls of each allele at half
    that rate, or that share of genotypes replaced by random ones, whichever
    makes more mismatches); \code{Inf} keeps every candidate.
    \code{print(data)} reports the threshold used.}
  \item{error_bound}{upper bound on the share of genotypes observed wrongly,
    used to choose the default screening threshold (default 0.05).}
  \item{marker, id, category, na_codes}{passed to
    \code{\link{read_genotypes}} when \code{genotypes} is a table.}
  \item{merge}{optional name of one of \code{covariates}, a 0/1 column
    marking candidates of a second population (see Two populations).}
  \item{merge_sizes}{numbers of individuals in populations 0 and 1 for
    every offspring: two numbers for all offspring, or a matrix or data
    frame with columns \code{n0} and \code{n1} (or two columns in that
    order) whose rows are in offspring order or named by offspring (row
    names or an \code{offspring} column); a list with elements \code{dam}
    and \code{sire} of these when the two roles differ.}
  \item{merge_unsampled}{the population the unsampled parents belong to:
    \code{0}, \code{1} or \code{NA} (neither).}
  \item{x}{a \code{"deredov_data"} object.}
  \item{...}{unused.}
}
\section{Checks of the ids}{
Ids are compared after trimming surrounding spaces, and an empty id is
missing. Warnings name genotyped ids that are not in \code{population}
(often an id written two ways), offspring without any genotype, and
offspring without any candidate: those are kept, with the unsampled dam and
sire as their only candidates, rather than dropped from the analysis.
Offspring listed as candidate parents of each other (directly or through
other offspring) are refused: a pedigree drawn from such lists could make an
individual its own ancestor. Mismatch counts already in the candidate table
(from \code{\link{build_candidates}}) are kept; a candidate marked
\code{known} there is never dropped by \code{max_mismatch}.
}
\section{Candidates dropped by screening}{
A candidate that is dropped (\code{excluded = TRUE} in the candidate table,
or more than \code{max_mismatch} mismatching loci) leaves the offspring's
list of possible parents but is still counted among the sampled potential
parents: the unsampled-parent model compares the number of unsampled parents
with the number of sampled ones, and a candidate excluded by its genotype is
still a sampled individual. Its covariate values therefore still enter the
model.
}
\section{Covariates}{
Each name in \code{covariates} is a numeric column of the candidate table.
It gets one coefficient for dams and one for sires (a role whose rows are
all \code{NA} for that column does not use it); \code{share_beta = TRUE}
uses one coefficient for both roles. The probability that a candidate is the
parent is proportional to \code{exp(sum(beta * x))} among the offspring's
candidates. A covariate whose value for the unsampled parent is unknown (a
distance, the age of an unknown parent) is imputed by the model for the
unsampled slot; give the slot's value in \code{slot_values} when it is known
(for example the mean age of the unsampled class), as \code{list(age = 4)}
or \code{list(age = c(dam = 4, sire = 5))}.

Covariates enter the model centred and divided by their standard deviation
over the candidate table (kept in \code{covariate_scaling} of the result),
so that their units (metres or kilometres) change neither the sampler's
behaviour nor the result; coefficients, their starting values and priors
are given and reported per unit of the covariate as it is in the table.
}
\section{Two populations}{
When candidate parents come from two populations of different sizes (two
sites, or a study population and immigrants), a 0/1 covariate named in
\code{merge} marks the candidates of the second population (1) against the
first (0). For every offspring its coefficient is offset by
\code{log(n1 / n0)}, the log ratio of the two population sizes given in
\code{merge_sizes} for that offspring, with the unsampled parents (their
number is estimated) added to the population named by
\code{merge_unsampled}. A candidate of the second population then weighs
\code{exp(beta) * n1 / n0} times a candidate of the first with otherwise
equal covariates: at \code{beta = 0} the odds between candidates of the two
populations follow the ratio of the population sizes, and \code{exp(beta)}
measures the departure from it. The marker enters the model as it is
(neither centred nor scaled), and the unsampled slot takes the value of the
population its parents belong to (unless \code{slot_values} gives it, which
must then agree). The offset applies to the marker's dam and sire
coefficients (a role whose candidates have \code{NA} for the marker does
not use it), in both models of \code{\link{run_parentage}}.
}
\value{
An object of class \code{"deredov_data"}: a list holding the genotypes, the
ids of individuals and offspring, the candidate table (with the columns
\code{excluded} and \code{mismatches}), and the flat 0-based vectors the
native code reads (samples sorted by individual, one all-missing sample for
every ungenotyped individual, unsampled parents coded as the number of
individuals).
}
\seealso{\code{\link{build_candidates}}, \code{\link{run_parentage}},
  \code{\link{screen_pairs}}, \code{\link{count_mismatches}}}
\examples{
sim <- simulate_parentage(n_offspring = 20, n_dams = 10, n_sires = 10,
                          n_loci = 6, beta = -2, seed = 1)
dat <- prepare_data(sim$genotypes, sim$candidates, covariates = "distance",
                    max_mismatch = 2)
dat

# two populations: every second candidate comes from a neighbouring site
# of 300 individuals, the home site holds 100, and the unsampled parents
# live at the neighbouring site
cand <- sim$candidates
cand$away <- as.integer(cand$candidate \%in\% unique(cand$candidate)[c(FALSE, TRUE)])
dat2 <- prepare_data(sim$genotypes, cand, covariates = "away", merge = "away",
                     merge_sizes = c(n0 = 100, n1 = 300), merge_unsampled = 1)
dat2
}
