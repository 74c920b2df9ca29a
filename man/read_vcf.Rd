\name{read_vcf}
\alias{read_vcf}
\title{Read genotype calls from a VCF file}
\description{
Reads the \code{GT} field of every sample at every site of a VCF file
(plain, or compressed with gzip or bgzip) into the same object as
\code{\link{read_genotypes}}.
}
\usage{
read_vcf(file, pass_only = FALSE)
}
\arguments{
  \item{file}{path of the VCF file (or a connection).}
  \item{pass_only}{read only the sites whose \code{FILTER} is \code{PASS}
    or \code{.}.}
}
\details{
Alleles are labelled by their sequence (\code{REF} and the \code{ALT}
alleles), so biallelic and multiallelic sites (SNPs, indels,
microsatellites called from sequence) are read alike. Phased (\code{|}) and
unphased (\code{/}) calls are the same genotype. Missing calls (\code{./.},
\code{.}, or a call with one allele missing) and haploid calls (one allele,
as on the sex chromosomes of the heterogametic sex) are read as missing,
the latter with a warning; calls of more than two alleles are an error.
Sites are named by their \code{ID}, or \code{CHROM:POS} where the
\code{ID} is \code{.}. The file is read whole into memory: for large
sequencing panels, thin the sites first (for example with bcftools).
}
\value{
An object of class \code{"deredov_genotypes"}, as from
\code{\link{read_genotypes}}. Sites with fewer than two alleles observed
are dropped with a warning.
}
\seealso{\code{\link{genotype_formats}}}
\examples{
vcf <- tempfile(fileext = ".vcf")
writeLines(c("##fileformat=VCFv4.2",
             "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc",
             "1\t1000\tsnp1\tA\tC\t.\tPASS\t.\tGT\t0/1\t1/1\t0|0",
             "1\t2000\tms1\tAT\tA,ATT\t.\tPASS\t.\tGT:DP\t0/2:9\t1/2:7\t./.:0"), vcf)
g <- read_vcf(vcf)
g$alleles
}
