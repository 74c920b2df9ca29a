\name{build_candidates}
\alias{build_candidates}
\title{Build candidate parents from a population table}
\description{
Lists, for every offspring, the individuals of the population that can be
its dam or its sire: of the right sex, not the offspring itself, born at
least \code{min_age} before it (when birth years are known), alive at its
birth (when death years are known), and its known mother when one is
recorded. Optionally adds the distance between offspring and candidate as a
covariate column, and marks candidates with more than \code{max_mismatch}
mismatching loci as excluded.
}
\usage{
build_candidates(population, offspring, id = "id", sex = "sex",
                 birth = if ("birth" \%in\% names(population)) "birth",
                 death = if ("death" \%in\% names(population)) "death",
                 mother = if ("mother" \%in\% names(population)) "mother",
                 female = "F", male = "M", hermaphrodite = NULL, min_age = 1,
                 coords = NULL, genotypes = NULL, max_mismatch = NULL)
}
\arguments{
  \item{population}{a data frame with one row per individual.}
  \item{offspring}{ids of the offspring.}
  \item{id, sex}{names of the id and sex columns.}
  \item{birth, death}{names of birth-year and death-year columns, or
    \code{NULL} not to use them (default: the columns \code{"birth"} and
    \code{"death"} when present).}
  \item{mother}{name of a column of known mothers (default: \code{"mother"}
    when present); an offspring with a known mother gets her as its only
    sampled candidate dam.}
  \item{female, male}{the codes of the two sexes in the sex column.}
  \item{hermaphrodite}{optional code of individuals that can be either
    parent.}
  \item{min_age}{minimum age of a parent at the offspring's birth, in the
    units of the birth column.}
  \item{coords}{optional names of two coordinate columns; adds a
    \code{distance} column (Euclidean distance between offspring and
    candidate) usable as a covariate.}
  \item{genotypes, max_mismatch}{optional genotype table and maximum number
    of mismatching loci: candidates with more mismatches get
    \code{excluded = TRUE} (they stay in the table because they still count
    as sampled potential parents; see \code{\link{prepare_data}}).}
}
\details{
Missing values in the \code{birth} or \code{death} columns never exclude a
candidate; an individual whose sex is missing is not a candidate.
}
\value{
A data frame with columns \code{offspring}, \code{candidate}, \code{role}
and, as requested, \code{distance}, \code{mismatches} and \code{excluded}.
}
\seealso{\code{\link{prepare_data}}}
\examples{
pop <- data.frame(id = c("m1", "m2", "f1", "f2", "o1", "o2"),
                  sex = c("M", "M", "F", "F", "F", "M"),
                  birth = c(1, 5, 2, 3, 4, 6),
                  death = c(3, NA, NA, NA, NA, NA))
build_candidates(pop, offspring = c("o1", "o2"))
}
