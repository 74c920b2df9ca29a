\name{simulate_parentage}
\alias{simulate_parentage}
\alias{print.deredov_sim}
\title{Simulate a parentage data set with a known pedigree}
\description{
Builds a population of sampled and unsampled dams and sires, draws one dam
and one sire for every offspring (optionally depending on the distance
between the offspring and the candidate, with a known effect), draws true
genotypes under Mendelian inheritance, and observes them through the
genotyping-error model used by the package (rates \code{E1} and \code{E2},
per error category) or through random replacement, with missing data and
optional repeat samples.
}
\usage{
simulate_parentage(n_offspring = 100, n_dams = 40, n_sires = 40,
                   n_unsampled_dams = 10, n_unsampled_sires = 10,
                   n_loci = 10, n_alleles = 8,
                   marker = c("codominant", "dominant"),
                   freqs = NULL, E1 = 0.02, E2 = 0.01,
                   missing = 0.02, repeat_rate = 0,
                   ungenotyped = 0, beta = NULL,
                   n_candidates = NULL, seed = NULL, p_unsampled = NULL,
                   freq_shape = 2, error_model = c("model", "replace"),
                   replace_rate = 0.01)

\method{print}{deredov_sim}(x, ...)
}
\arguments{
  \item{n_offspring}{number of offspring (all genotyped).}
  \item{n_dams, n_sires}{numbers of sampled (genotyped) dams and sires; with
    \code{p_unsampled}, the numbers of all dams and sires.}
  \item{n_unsampled_dams, n_unsampled_sires}{numbers of dams and sires that
    exist in the population but were not sampled.}
  \item{n_loci}{number of loci.}
  \item{n_alleles}{alleles per locus (recycled over loci); ignored for
    dominant markers, which have two alleles.}
  \item{marker}{\code{"codominant"} or \code{"dominant"}.}
  \item{freqs}{optional list of allele-frequency vectors, one per locus (for
    dominant markers: a numeric vector with the frequency of the dominant
    allele per locus). By default codominant frequencies are drawn from a
    Dirichlet(\code{freq_shape}, ..., \code{freq_shape}) (skewed for small
    shapes; for two alleles a Beta distribution) and dominant ones uniformly
    in [0.1, 0.4].}
  \item{E1, E2}{error rates, one per error category
    (\code{error_model = "model"}).}
  \item{missing}{probability that a genotype is missing at a locus.}
  \item{repeat_rate}{proportion of genotyped individuals with a second,
    independent sample.}
  \item{ungenotyped}{proportion of sampled adults that are in the
    population table but have no genotype at all.}
  \item{beta}{optional effects of distance on being the dam and the sire
    (length 1 or 2; \code{NULL} for no covariate).}
  \item{n_candidates}{optional number of sampled candidate dams and sires
    per offspring (the true sampled parent is always among them); by default
    every sampled dam and sire of the population.}
  \item{seed}{optional random seed; the caller's random-number state is
    restored afterwards.}
  \item{p_unsampled}{optional share of the dams and of the sires that were
    not sampled (one number, or two: dams, sires): \code{n_dams} and
    \code{n_sires} then count every dam and sire, and
    \code{round(p_unsampled * n_dams)} dams (likewise sires) are unsampled;
    \code{n_unsampled_dams} and \code{n_unsampled_sires} must not be given
    with it.}
  \item{freq_shape}{the shape of the Dirichlet draw of codominant allele
    frequencies (positive; \code{Inf} = equal frequencies).}
  \item{error_model}{\code{"model"}: errors from the package's own
    \code{E1}/\code{E2} model; \code{"replace"}: random replacement (see
    Details).}
  \item{replace_rate}{share of the genotypes (sample x locus) replaced by a
    random genotype with \code{error_model = "replace"}: one number, or one
    per error category (as many as \code{E1}).}
  \item{x}{a \code{"deredov_sim"} object.}
  \item{...}{unused.}
}
\details{
The probability that a dam is the mother of an offspring is proportional to
\code{exp(beta[1] * distance)} over all dams, sampled or not (likewise for
sires with \code{beta[2]}); with \code{beta = NULL} every dam is equally
likely. The numbers of unsampled dams and sires are therefore the true
values of the unsampled-parent numbers that \code{\link{run_parentage}}
estimates.

Codominant observed genotypes are drawn from the full table of
probabilities of every observed unordered genotype given the true one:
with \eqn{d = E1/(1+E1)}, \eqn{m = E2/(n-1)} and \eqn{c = 1-E2}, a true
homozygote is seen correctly with probability \eqn{c^2}, a true heterozygote
with probability \eqn{c^2 + m^2 - 2d(c-m)^2}, and so on (allelic dropout
through \code{E1}, miscalls through \code{E2}). A dominant phenotype
(1 = the dominant allele is scored) is seen with probability
\eqn{E2(2-E2)}, \eqn{1 - E1(1-E2)} and \eqn{1-E1^2} for 0, 1 and 2 true
copies of the dominant allele.

With \code{error_model = "replace"} (an error process that is not the one
the package fits), each genotype of each sample is instead replaced, with
probability \code{replace_rate} of its category, by a genotype drawn afresh
from the allele frequencies under Hardy-Weinberg proportions (which may, by
chance, equal the true one); \code{E1} and \code{E2} are then not used.

Every individual of the population table has a sex and a birth year: adults
are born in years 1 to 8 and offspring in year 10, so that
\code{\link{build_candidates}} (which needs a parent born at least one year
before its offspring) lists every sampled adult of the right sex as a
candidate of every offspring, and other programs can be given the same
life-history data.

Because the parents' genotypes and the candidates are known, the simulator
doubles as a power-analysis tool: see \code{\link{assignment_power}}.
}
\value{
An object of class \code{"deredov_sim"}, a list with
\describe{
  \item{genotypes}{data frame: \code{id}, \code{category} (when there are
    several error categories), then two columns per codominant locus
    (\code{L01.1}, \code{L01.2}, ...) with allele sizes as labels, or one 0/1
    column per dominant locus; \code{NA} = missing; repeat samples are extra
    rows.}
  \item{population}{data frame of the sampled individuals: \code{id},
    \code{sex} (\code{"F"}, \code{"M"}), \code{birth}, \code{x}, \code{y}.}
  \item{offspring}{ids of the offspring.}
  \item{candidates}{long data frame \code{offspring}, \code{candidate},
    \code{role} (and \code{distance} when \code{beta} is given) of the
    sampled candidates; the unsampled slot is added by
    \code{\link{prepare_data}}.}
  \item{pedigree}{true parents: \code{offspring}, \code{dam}, \code{sire}
    (ids; unsampled parents have ids starting with \code{"u"}),
    \code{dam_sampled}, \code{sire_sampled}.}
  \item{truth}{list of \code{E1}, \code{E2} (\code{NA} under random
    replacement), \code{us} (unsampled dams, unsampled sires), \code{beta},
    \code{freqs}, \code{marker}, \code{error_model}, \code{replace_rate}
    (0 under the model's own process).}
  \item{true_genotypes}{matrix of the true genotypes of the sampled
    individuals (rows named by id), with the labels of \code{genotypes}.}
  \item{native}{flat 0-based vectors in the native library's layout:
    \code{nind}, \code{noff}, \code{nloci}, \code{nall}, \code{maxall},
    \code{mtype}, \code{nsamp}, \code{id}, \code{categories}, \code{Gobs},
    \code{G}, \code{A}, \code{offid}, \code{ndam}, \code{nsire},
    \code{damid}, \code{sireid} (the last candidate of each list is the
    unsampled parent, id \code{nind}), \code{dam}, \code{sire} (true parents
    by individual, \code{nind} = unsampled or unknown), \code{distD},
    \code{distS} (distance per candidate row, 0 for the unsampled slot) and
    \code{ids}.}
}
}
\seealso{\code{\link{prepare_data}}, \code{\link{run_parentage}},
  \code{\link{assignment_power}}}
\examples{
sim <- simulate_parentage(n_offspring = 20, n_dams = 10, n_sires = 10,
                          n_loci = 5, seed = 1)
sim
head(sim$genotypes)
head(sim$pedigree)
}
\keyword{datagen}
