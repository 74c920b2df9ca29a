\name{read_plink}
\alias{read_plink}
\alias{read_plink_ped}
\alias{read_plink_raw}
\title{Read PLINK text genotype files}
\description{
\code{read_plink_ped} reads a \code{.ped} file with the SNP names of its
\code{.map} file; \code{read_plink_raw} reads the additive table written by
\code{plink --recode A}. Both give the same object as
\code{\link{read_genotypes}}.
}
\usage{
read_plink_ped(ped, map = NULL, family = FALSE, missing = "0")
read_plink_raw(raw, family = FALSE)
}
\arguments{
  \item{ped, raw}{path of the file (or a connection).}
  \item{map}{path of the \code{.map} file; by default the \code{.ped} path
    with the extension \code{.map}. Without one the SNPs are named
    \code{SNP1}, \code{SNP2}, \ldots}
  \item{family}{use \code{"<family>_<individual>"} as the id, for files
    whose individual ids repeat across families. Otherwise the individual
    id is used, and rows with the same id are read as repeat samples of one
    individual (with a warning when their family ids differ).}
  \item{missing}{allele code meaning "missing" in a \code{.ped} file.}
}
\details{
A \code{.ped} file has six columns (family id, individual id, father,
mother, sex, phenotype), then two allele columns per SNP (\code{0} =
missing; a genotype with one allele missing is read as missing, with a
warning). Files written with \code{--compound-genotypes} (one column per
SNP, such as \code{AG}) are recognised from the number of columns. The
\code{.map} file has the columns chromosome, SNP id, genetic distance
(optional) and position.

A \code{.raw} file has a header line, the same six columns, then one
column per SNP named \code{<SNP>_<allele>} holding the count (0, 1, 2) of
that allele, \code{NA} for missing. With \code{--recode A include-alt} the
names also carry the other allele (\code{<SNP>_<allele>(/<other>)});
otherwise the other allele is labelled \code{"non-<allele>"}. Dominance
columns (\code{_HET}, from \code{--recode AD}) are ignored.
}
\value{
An object of class \code{"deredov_genotypes"}, as from
\code{\link{read_genotypes}}. SNPs with fewer than two alleles observed are
dropped with a warning.
}
\seealso{\code{\link{genotype_formats}}}
\examples{
ped <- tempfile(fileext = ".ped")
writeLines(c("fam1 a 0 0 2 -9 A C G G",
             "fam1 b 0 0 1 -9 C C G T",
             "fam1 c 0 0 2 -9 A A 0 0"), ped)
writeLines(c("1 snp1 0 1000", "1 snp2 0 2000"), sub("ped$", "map", ped))
read_plink_ped(ped)$alleles

raw <- tempfile(fileext = ".raw")
writeLines(c("FID IID PAT MAT SEX PHENOTYPE snp1_C(/A) snp2_T(/G)",
             "fam1 a 0 0 2 -9 1 0",
             "fam1 b 0 0 1 -9 2 1",
             "fam1 c 0 0 2 -9 0 NA"), raw)
read_plink_raw(raw)$alleles
}
