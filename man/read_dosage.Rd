\name{read_dosage}
\alias{read_dosage}
\title{Read SNP dosages (0, 1, 2 copies of an allele)}
\description{
Reads a matrix of SNP dosages, one row per individual and one column per
SNP, each value the number of copies (0, 1 or 2) of the counted allele, as
used by sequoia and many genotyping pipelines, into the same object as
\code{\link{read_genotypes}}.
}
\usage{
read_dosage(x, id = NULL, missing = -9, alleles = c("A", "B"))
}
\arguments{
  \item{x}{a numeric matrix or data frame of dosages. Ids come from the
    column named by \code{id} when given, else from the row names.}
  \item{id}{optional name or position of an id column of \code{x}.}
  \item{missing}{values meaning "not typed" besides \code{NA} (default
    \code{-9}); any negative value is also read as missing, as in sequoia.}
  \item{alleles}{allele labels: two labels (the other allele, then the
    counted allele) used for every SNP, or a matrix or data frame with one
    row per SNP and two columns (other, counted), for example the
    \code{REF} and \code{ALT} alleles of the SNPs.}
}
\details{
A dosage of 0 is read as other/other, 1 as other/counted and 2 as
counted/counted. Values other than 0, 1, 2 and the missing codes are an
error (round imputed, fractional dosages first). Rows with the same id are
repeat samples of one individual.
}
\value{
An object of class \code{"deredov_genotypes"}, as from
\code{\link{read_genotypes}}. SNPs with fewer than two alleles observed
cannot inform parentage and are dropped with a warning.
}
\seealso{\code{\link{genotype_formats}} for every input format.}
\examples{
dos <- matrix(c(0, 1, 2, -9,  1, 1, 0, 2), nrow = 4,
              dimnames = list(c("a", "b", "c", "d"), c("snp1", "snp2")))
g <- read_dosage(dos)
g
g$alleles
}
