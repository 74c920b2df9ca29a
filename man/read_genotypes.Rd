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
               marker = c("codominant", "dominant"), na_codes = NULL,
               pairing = c("name", "position"))

\method{print}{deredov_genotypes}(x, ...)
}
\arguments{
  \item{data}{a data frame or matrix: an id column, an optional
    error-category column, then the locus columns (see Column layouts); for
    dominant markers one column per locus (0 = absent, 1 = present).}
  \item{id}{name or position of the id column (default: a column called
    \code{"id"}, else the first column).}
  \item{category}{optional name or position of an error-category column; by
    default a column called \code{"category"} is used when present. Samples
    in different categories get their own error rates.}
  \item{loci}{optional names or positions of the locus columns; by default
    every other column.}
  \item{marker}{\code{"codominant"} or \code{"dominant"}.}
  \item{na_codes}{values that mean "missing" besides \code{NA} and
    \code{""} (for example \code{0}, \code{-9} or \code{"?"}).}
  \item{pairing}{how the two columns of a codominant locus are found:
    \code{"name"} (default) or \code{"position"} (columns in order, two by
    two). Columns of \code{"152/156"} cells are single-column loci either
    way.}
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
\section{Column layouts}{
Codominant genotypes come as two columns per locus (the format most
microsatellite programs use) or as one column per locus whose cells hold
both alleles, \code{"152/156"} or \code{"152 156"}. The two columns of a
locus are found by their names: \code{A.1}/\code{A.2}, \code{A_1}/\code{A_2},
\code{Aa}/\code{Ab}, \code{A_a}/\code{A_b}, or \code{A}/\code{A.1} as
\code{read.csv} names a repeated header. A column that pairs with no
neighbour (an extra \code{plate} or \code{well} column, say) is an error
rather than half of a false locus: drop it with \code{loci}, or give
\code{pairing = "position"} to pair the columns in their order (a matrix
without column names is always read in order). A table of 0/1/2 allele
counts (SNP dosages, one column per SNP) is refused here: it is not a
table of allele pairs. \code{print()} says how the columns were read.
}
\section{Missing values}{
\code{NA}, empty strings and the values in \code{na_codes} are missing. A
genotype with one missing allele is missing as a whole. Ids and text labels
are trimmed of surrounding spaces (\code{"f1 "} is \code{"f1"}). Several
programs write 0 (or -9) for a missing allele: when 0 or a negative number
appears among the positive allele sizes of a locus, a warning names the
loci; give \code{na_codes = 0} if 0 means missing.
}
\value{
An object of class \code{"deredov_genotypes"}: a list with
\code{sample_id} (id of every sample), \code{ids} (distinct ids in order of
appearance), \code{codes} (integer matrix, one row per sample, -999 =
missing), \code{category} (1-based category of every sample),
\code{category_levels}, \code{marker}, \code{loci}, \code{alleles} (labels
of every locus, in code order), \code{nall}, \code{freqs} (starting
frequencies, one vector per locus) and \code{layout} (a data frame: the
columns each locus was read from and how).
}
\seealso{\code{\link{prepare_data}}}
\examples{
geno <- data.frame(id = c("a", "b", "c", "a"),
                   L1.1 = c(120, 122, NA, 120), L1.2 = c(124, 122, NA, 120),
                   L2 = c("A/B", "B/B", "B/C", "A/B"))
g <- read_genotypes(geno)
g
g$alleles
g$freqs
}
