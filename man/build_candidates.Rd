\name{build_candidates}
\alias{build_candidates}
\title{Build candidate parents from a population table}
\description{
Lists, for every offspring, the individuals of the population that can be
its dam or its sire: of the right sex, not the offspring itself, born at
least \code{min_age} before it (when birth years are known), alive at its
birth (when death years are known). Known parents (a mother or father
column, or the \code{known_parents} table) are the only sampled candidate of
their role. Optionally adds the distance between offspring and candidate as
a covariate column, and marks candidates with more than \code{max_mismatch}
mismatching loci, or listed in \code{exclude}, as excluded.
}
\usage{
build_candidates(population, offspring, id = "id", sex = "sex",
                 birth = if ("birth" \%in\% names(population)) "birth",
                 death = if ("death" \%in\% names(population)) "death",
                 mother = if ("mother" \%in\% names(population)) "mother",
                 father = if ("father" \%in\% names(population)) "father",
                 known_parents = NULL, exclude = NULL,
                 female = c("F", "female"), male = c("M", "male"),
                 hermaphrodite = NULL, min_age = 1,
                 coords = NULL, genotypes = NULL, max_mismatch = NULL,
                 marker = c("codominant", "dominant"), na_codes = NULL)
}
\arguments{
  \item{population}{a data frame with one row per individual.}
  \item{offspring}{ids of the offspring.}
  \item{id, sex}{names of the id and sex columns.}
  \item{birth, death}{names of birth-year and death-year columns, or
    \code{NULL} not to use them (default: the columns \code{"birth"} and
    \code{"death"} when present).}
  \item{mother, father}{names of columns of known mothers and fathers
    (default: \code{"mother"} and \code{"father"} when present).}
  \item{known_parents}{optional data frame of known parents of either sex:
    columns \code{offspring}, \code{parent} and optionally \code{role}
    (\code{"dam"} or \code{"sire"}; by default from the parent's sex).}
  \item{exclude}{optional data frame with columns \code{offspring} and
    \code{candidate}: pairs that cannot be parent and offspring (known from
    other evidence). They are marked \code{excluded = TRUE} and still count
    as sampled potential parents (see \code{\link{prepare_data}}).}
  \item{female, male}{the codes of the two sexes in the sex column (any of
    several; case is ignored).}
  \item{hermaphrodite}{optional codes of individuals that can be either
    parent.}
  \item{min_age}{minimum age of a parent at the offspring's birth, in the
    units of the birth column.}
  \item{coords}{optional names of two coordinate columns; adds a
    \code{distance} column (Euclidean distance between offspring and
    candidate) usable as a covariate.}
  \item{genotypes, max_mismatch}{optional genotype table and maximum number
    of mismatching loci: candidates with more mismatches get
    \code{excluded = TRUE} (they stay in the table because they still count
    as sampled potential parents; see \code{\link{prepare_data}}).
    Screening one candidate at a time needs codominant markers: with
    dominant markers one parent alone never excludes a candidate, as a
    dominant allele of the offspring may come from the other parent, and
    \code{max_mismatch} is refused.}
  \item{marker, na_codes}{passed to \code{\link{read_genotypes}} when
    \code{genotypes} is a table.}
}
\details{
Ids are compared after trimming surrounding spaces; an empty id (\code{""})
is missing. Missing values in the \code{birth} or \code{death} columns never
exclude a candidate; an individual whose sex is missing or not one of the
codes in \code{female}, \code{male} and \code{hermaphrodite} (compared
without regard to case) is not a candidate, and unrecognised codes are
reported in a warning. When no code matches at all, the error lists the
codes found.
}
\section{Known parents}{
A known parent is the offspring's only sampled candidate of that role,
whatever the sex, birth and death rules say (a warning names the offspring
and the parent when those rules disagree with the record), and mismatch
screening never drops it: a parent recorded in the field is kept. The
unsampled parent stays a possibility in the analysis, so a record that the
genotypes contradict shows up as a high probability that the parent was not
sampled. A known parent who is not in the population table is not a sampled
individual: the offspring then has no sampled candidate of that role (a
warning says so) and the analysis gives it the unsampled parent.
}
\section{Offspring as parents}{
An offspring is a candidate parent of another offspring only when the birth
years of both are known and show it is at least \code{min_age} (and more
than 0) older: without them two offspring could each be listed as a parent
of the other, which would make an individual its own ancestor. A warning
names the offspring left out of each other's lists for that reason.
}
\value{
A data frame with columns \code{offspring}, \code{candidate}, \code{role},
\code{known} (a recorded parent) and, as requested, \code{distance},
\code{mismatches} and \code{excluded}. Its attribute \code{"offspring"}
lists every offspring, those without any candidate included (a warning
names them), for \code{\link{prepare_data}}.
}
\seealso{\code{\link{prepare_data}}}
\examples{
pop <- data.frame(id = c("m1", "m2", "f1", "f2", "o1", "o2"),
                  sex = c("M", "M", "F", "F", "F", "M"),
                  birth = c(1, 5, 2, 3, 4, 6),
                  death = c(3, NA, NA, NA, NA, NA),
                  mother = c(NA, NA, NA, NA, "f1", ""))
build_candidates(pop, offspring = c("o1", "o2"))
build_candidates(pop, offspring = c("o1", "o2"),
                 known_parents = data.frame(offspring = "o2", parent = "m1"),
                 exclude = data.frame(offspring = "o1", candidate = "m2"))
}
