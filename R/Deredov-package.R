# Package-level help pages: the package overview and the genotype input
# formats that several readers share.

#' Bayesian parentage reconstruction from multilocus genotypes
#'
#' @description
#' Reconstructs the dam and sire of every offspring from codominant or
#' dominant genotypes and from covariates of the candidate parents, jointly
#' with the true genotypes, genotyping-error rates, allele frequencies,
#' covariate effects and the numbers of unsampled parents.
#'
#' @details
#' A typical analysis:
#' \preformatted{
#' geno <- read.csv("genotypes.csv")    # id, then two columns per locus
#' pop  <- read.csv("population.csv")   # id, sex, birth, ...
#' cand <- build_candidates(pop, offspring = pop$id[pop$birth == 2020])
#' fit  <- run_parentage(prepare_data(geno, cand, population = pop))
#' summary(fit); plot(fit, type = "assignment")
#' }
#' Main functions: \code{\link{read_genotypes}}, \code{\link{build_candidates}},
#' \code{\link{prepare_data}}, \code{\link{count_mismatches}},
#' \code{\link{screen_pairs}}, \code{\link{run_parentage}},
#' \code{\link{parentage}}, \code{\link{legal_genotypes}},
#' \code{\link{simulate_parentage}}, \code{\link{assignment_power}};
#' \code{\link{marker_report}} checks markers and samples first, and
#' \code{\link{genotype_formats}} lists the genotype files the package reads.
#' The bundled simulated data set is in \code{system.file("extdata", package =
#' "Deredov")}; the script \code{inst/demo/demo.R} of the source package
#' analyses it.
#'
#' @keywords package
#' @useDynLib Deredov, .registration = TRUE, .fixes = "C_"
"_PACKAGE"

#' Genotype input formats
#'
#' @description
#' Every reader below gives an object of class \code{"deredov_genotypes"}
#' (allele labels mapped to integer codes locus by locus, with allele counts
#' and starting frequencies) that \code{\link{prepare_data}},
#' \code{\link{build_candidates}} and \code{\link{marker_report}} accept in
#' place of a genotype table.
#'
#' @section Two columns per locus (microsatellite tables):
#' The table most microsatellite programs read and write: an id column, then
#' two columns per locus holding the two allele labels (fragment sizes such as
#' \code{152}, or any labels), one row per sample, an empty cell or \code{NA}
#' for a missing allele (give other codes, such as \code{0}, in
#' \code{na_codes}). Read it with \code{read.csv} and
#' \code{\link{read_genotypes}}; locus names are taken from column pairs such
#' as \code{L1.1, L1.2} or \code{L1a, L1b}. Rows with the same id are repeat
#' samples of one individual. Read allele columns as text
#' (\code{colClasses = "character"}) when labels such as \code{T} or \code{F}
#' could be taken for logical values.
#' \preformatted{
#' id,L1.1,L1.2,L2.1,L2.2
#' F001,152,156,201,201
#' F002,152,152,NA,NA
#' }
#'
#' @section SNP dosages:
#' One column per SNP holding 0, 1 or 2 copies of the counted allele, missing
#' as \code{NA} or a negative code such as \code{-9}: \code{\link{read_dosage}}.
#'
#' @section PLINK:
#' \code{.ped} + \code{.map} text files: \code{\link{read_plink_ped}};
#' the additive \code{.raw} table of \code{plink --recode A}:
#' \code{\link{read_plink_raw}}. Binary \code{.bed} files can be converted with
#' \code{plink --bfile x --recode A include-alt}.
#'
#' @section VCF:
#' The \code{GT} calls of biallelic and multiallelic sites:
#' \code{\link{read_vcf}}.
#'
#' @seealso \code{\link{read_genotypes}}, \code{\link{marker_report}}
#' @keywords documentation
#' @name genotype_formats
NULL
