\name{genotype_formats}
\alias{genotype_formats}
\title{Genotype input formats}
\description{
Every reader below gives an object of class \code{"deredov_genotypes"}
(allele labels mapped to integer codes locus by locus, with allele counts
and starting frequencies) that \code{\link{prepare_data}},
\code{\link{build_candidates}} and \code{\link{marker_report}} accept in
place of a genotype table.
}
\section{Two columns per locus (microsatellite tables)}{
The table most microsatellite programs read and write: an id column, then
two columns per locus holding the two allele labels (fragment sizes such as
\code{152}, or any labels), one row per sample, an empty cell or \code{NA}
for a missing allele (give other codes, such as \code{0}, in
\code{na_codes}). Read it with \code{read.csv} and
\code{\link{read_genotypes}}; locus names are taken from column pairs such
as \code{L1.1, L1.2} or \code{L1a, L1b}. Rows with the same id are repeat
samples of one individual. Read allele columns as text
(\code{colClasses = "character"}) when labels such as \code{T} or \code{F}
could be taken for logical values.
\preformatted{
id,L1.1,L1.2,L2.1,L2.2
F001,152,156,201,201
F002,152,152,NA,NA
}
}
\section{SNP dosages}{
One column per SNP holding 0, 1 or 2 copies of the counted allele, missing
as \code{NA} or a negative code such as \code{-9}: \code{\link{read_dosage}}.
}
\section{PLINK}{
\code{.ped} + \code{.map} text files: \code{\link{read_plink_ped}};
the additive \code{.raw} table of \code{plink --recode A}:
\code{\link{read_plink_raw}}. Binary \code{.bed} files can be converted with
\code{plink --bfile x --recode A include-alt}.
}
\section{VCF}{
The \code{GT} calls of biallelic and multiallelic sites:
\code{\link{read_vcf}}.
}
\seealso{\code{\link{read_genotypes}}, \code{\link{marker_report}}}
\keyword{documentation}
