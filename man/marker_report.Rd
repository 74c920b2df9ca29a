\name{marker_report}
\alias{marker_report}
\alias{print.deredov_marker_report}
\title{Check markers and samples before a parentage analysis}
\description{
Statistics of every locus (diversity, Hardy-Weinberg test, null-allele
frequency, exclusion probabilities), the share of loci typed in every
individual, and pairs of individuals whose genotypes are so alike that they
are likely duplicate samples (or identical twins). The print method
summarises what needs attention; \code{print} of a prepared data set
(\code{\link{prepare_data}}) shows a one-line version.
}
\usage{
marker_report(genotypes, min_typed = 0.5, dup_min_loci = NULL,
              dup_max_mismatch = 1, null_threshold = 0.05, hwe_alpha = 0.05,
              hwe_perm = 2000, seed = NULL, ...)
}
\arguments{
  \item{genotypes}{a genotype table (see \code{\link{read_genotypes}}), a
    \code{"deredov_genotypes"} object (from \code{read_genotypes} or the
    readers of \code{\link{genotype_formats}}) or a \code{"deredov_data"}
    object.}
  \item{min_typed}{individuals typed at a smaller share of loci are
    flagged.}
  \item{dup_min_loci}{pairs need at least this many loci typed in both to
    be compared as possible duplicates (default: half the loci, at least 5,
    at most all).}
  \item{dup_max_mismatch}{pairs differing at this many loci or fewer (of
    those typed in both) are reported as likely duplicates.}
  \item{null_threshold}{loci whose estimated null-allele frequency exceeds
    this are flagged.}
  \item{hwe_alpha}{loci whose Hardy-Weinberg p-value is below this are
    flagged.}
  \item{hwe_perm}{number of shuffles of the Monte Carlo Hardy-Weinberg test
    of loci with more than two alleles (0: no test for them).}
  \item{seed}{optional random seed for the Monte Carlo test (the caller's
    random state is restored).}
  \item{...}{passed to \code{\link{read_genotypes}} when \code{genotypes}
    is a table (\code{id}, \code{marker}, \code{na_codes}, \ldots).}
}
\details{
Each individual is represented by one genotype per locus: the first typed
of its samples, as in the screening functions. Repeat samples of an
individual that disagree are counted in \code{repeat_mismatch}.

Per locus (codominant markers), with \eqn{p_i} the allele frequencies among
the \eqn{n} typed individuals and \eqn{a_k = \sum_i p_i^k}:
\itemize{
  \item \code{Ho}: share of heterozygotes; \code{He}: expected
    heterozygosity, \eqn{\frac{2n}{2n-1}(1 - a_2)} (Nei 1978);
    \code{Fis} = \eqn{1 - H_o/H_e}.
  \item \code{PIC}: polymorphic information content,
    \eqn{1 - a_2 - \sum_{i<j} 2p_i^2p_j^2} (Botstein et al. 1980).
  \item \code{hwe_p}: Hardy-Weinberg test. Loci with two alleles: the exact
    test of Wigginton, Cutler and Abecasis (2005), summing the
    probabilities of heterozygote counts no more probable than the observed
    one. Loci with more alleles: a Monte Carlo exact test (Guo and Thompson
    1992): the alleles are shuffled among individuals \code{hwe_perm}
    times, and the p-value is the share of shuffles whose genotype table is
    no more probable than the observed one (\code{hwe_test} says which).
  \item \code{null_freq}: null-allele frequency, estimator 1 of Brookfield
    (1996), \eqn{(H_e - H_o)/(1 + H_e)}; negative values mean an excess of
    heterozygotes. A null allele shows as an excess of apparent
    homozygotes.
  \item Exclusion probabilities (Jamieson and Taylor 1997), the chance that
    a random unrelated candidate is excluded by its mismatching genotype:
    \code{excl_neither}, a candidate parent when neither parent is known,
    \eqn{1 - 4a_2 + 2a_2^2 + 4a_3 - 3a_4}; \code{excl_known}, a candidate
    for the second parent when the first is known,
    \eqn{1 - 2a_2 + a_3 + 2a_4 - 3a_5 - 2a_2^2 + 3a_2a_3}; \code{excl_pair},
    a candidate pair, \eqn{1 + 4a_4 - 4a_5 - 3a_6 - 8a_2^2 + 8a_2a_3 +
    2a_3^2}. Over loci they combine as \eqn{1 - \prod_l (1 - P_l)}
    (\code{combined}).
}
Dominant markers get the share typed and the share carrying the band; the
codominant statistics are \code{NA}.
}
\value{
An object of class \code{"deredov_marker_report"}: a list with
\item{loci}{one row per locus: \code{locus}, \code{alleles} (number
  observed), \code{typed} (share of individuals), \code{n}, \code{Ho},
  \code{He}, \code{PIC}, \code{Fis}, \code{hwe_p}, \code{hwe_test},
  \code{null_freq}, \code{excl_neither}, \code{excl_known},
  \code{excl_pair}, \code{flag} (\code{"null allele?"}, \code{"HWE"}).}
\item{individuals}{one row per individual: \code{id}, \code{samples},
  \code{typed} (share of loci), \code{repeat_mismatch},
  \code{low_call_rate}.}
\item{duplicates}{one row per likely duplicate pair: \code{id1},
  \code{id2}, \code{loci_compared}, \code{mismatches}.}
\item{combined}{combined exclusion probabilities.}
\item{marker, settings}{the marker type and the thresholds used.}
}
\references{
Botstein D, White RL, Skolnick M, Davis RW (1980) Am J Hum Genet 32:314-331.
Brookfield JFY (1996) Mol Ecol 5:453-455.
Guo SW, Thompson EA (1992) Biometrics 48:361-372.
Jamieson A, Taylor SCS (1997) Anim Genet 28:397-400.
Nei M (1978) Genetics 89:583-590.
Wigginton JE, Cutler DJ, Abecasis GR (2005) Am J Hum Genet 76:887-893.
}
\seealso{\code{\link{genotype_formats}}, \code{\link{prepare_data}},
  \code{\link{assignment_power}}}
\examples{
geno <- read.csv(system.file("extdata", "genotypes.csv", package = "Deredov"))
rep <- marker_report(geno, hwe_perm = 200, seed = 1)
rep
head(rep$individuals)
}
