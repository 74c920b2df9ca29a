\name{read_genotypes}
\alias{read_genotypes}
\alias{print.deredov_genotypes}
\title{Read a genotype table}
\description{
Maps allele labels of any type (numbers, strings, factors) to integer codes
locus by locus, counts the alleles of every locus and estimates starting
allele frequencies. Rows with the same id are repeat samples of one
individual.
}
\usage{
read_genotypes(data, id = NULL, category = NULL, loci = NULL,
               marker = c("codominant", "dominant"), na_codes = NULL)

\method{print}{deredov_genotypes}(x, ...)
}
\arguments{
  \item{data}{a data frame or matrix: an id column, an optional
    error-category column, then two columns per codominant locus or one
    column per dominant locus (0 = absent, 1 = present).}
  \item{id}{name or position of the id column (default: a column called
    \code{"id"}, else the first column).}
  \item{category}{optional name or position of an error-category column; by
    default a column called \code{"category"} is used when present. Samples
    in different categories get their own error rates.}
  \item{loci}{optional names or positions of the locus columns; by default
    every other column.}
  \item{marker}{\code{"codominant"} or \code{"dominant"}.}
  \item{na_codes}{values that mean "missing" besides \code{NA} (for example
    \code{0} or \code{"?"}).}
  \item{x}{a \code{"deredov_genotypes"} object.}
  \item{...}{unused.}
}
\details{
Alleles are coded in sorted order of their labels. A codominant genotype
with one missing allele is treated as missing. Allele frequencies are
estimated from counts with every individual weighted once whatever its
number of samples, plus a pseudo-count of 0.5 per allele; the frequency of
a dominant allele comes from the share of absent phenotypes under
Hardy-Weinberg proportions. A codominant locus with fewer than two observed
alleles is refused (it carries no information; drop it).
}
\value{
An object of class \code{"deredov_genotypes"}: a list with
\code{sample_id} (id of every sample), \code{ids} (distinct ids in order of
appearance), \code{codes} (integer matrix, one row per sample, -999 =
missing), \code{category} (1-based category of every sample),
\code{category_levels}, \code{marker}, \code{loci}, \code{alleles} (labels
of every locus, in code order), \code{nall} and \code{freqs} (starting
frequencies, one vector per locus).
}
\seealso{\code{\link{prepare_data}}}
\examples{
geno <- data.frame(id = c("a", "b", "c", "a"),
                   L1.1 = c(120, 122, NA, 120), L1.2 = c(124, 122, NA, 120),
                   L2.1 = c("A", "B", "B", "A"), L2.2 = c("B", "B", "C", "B"))
g <- read_genotypes(geno)
g
g$alleles
g$freqs
}
