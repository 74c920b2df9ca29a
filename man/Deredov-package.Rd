\name{Deredov-package}
\alias{Deredov-package}
\alias{Deredov}
\docType{package}
\title{Bayesian parentage reconstruction from multilocus genotypes}
\description{
Reconstructs the dam and sire of every offspring from codominant or
dominant genotypes and from covariates of the candidate parents, jointly
with the true genotypes, genotyping-error rates, allele frequencies,
covariate effects and the numbers of unsampled parents.
}
\details{
A typical analysis:
\preformatted{
geno <- read.csv("genotypes.csv")    # id, then two columns per locus
pop  <- read.csv("population.csv")   # id, sex, birth, ...
cand <- build_candidates(pop, offspring = pop$id[pop$birth == 2020])
fit  <- run_parentage(prepare_data(geno, cand, population = pop))
summary(fit); plot(fit, type = "assignment")
}
Main functions: \code{\link{read_genotypes}}, \code{\link{build_candidates}},
\code{\link{prepare_data}}, \code{\link{count_mismatches}},
\code{\link{screen_pairs}}, \code{\link{run_parentage}},
\code{\link{parentage}}, \code{\link{legal_genotypes}},
\code{\link{simulate_parentage}}, \code{\link{assignment_power}}.
The bundled simulated data set is in \code{system.file("extdata", package =
"Deredov")}; \code{inst/demo/demo.R} analyses it.
}
\keyword{package}
