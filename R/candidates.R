# Candidate lists from a population table with simple demographic rules.

#' Build candidate parents from a population table
#'
#' Lists, for every offspring, the individuals of the population that can be
#' its dam or its sire: of the right sex, not the offspring itself, born at
#' least \code{min_age} before it (when birth years are known), alive at its
#' birth (when death years are known), and its known mother when one is
#' recorded. Optionally adds the distance between offspring and candidate as
#' a covariate column, and marks candidates with more than
#' \code{max_mismatch} mismatching loci as excluded.
#'
#' Missing values in the \code{birth} or \code{death} columns never exclude
#' a candidate; an individual whose sex is missing is not a candidate.
#'
#' @param population a data frame with one row per individual.
#' @param offspring ids of the offspring.
#' @param id,sex names of the id and sex columns.
#' @param birth,death names of birth-year and death-year columns, or
#'   \code{NULL} not to use them (default: the columns \code{"birth"} and
#'   \code{"death"} when present).
#' @param mother name of a column of known mothers (default: \code{"mother"}
#'   when present); an offspring with a known mother gets her as its only
#'   sampled candidate dam.
#' @param female,male the codes of the two sexes in the sex column;
#'   \code{hermaphrodite} (optional) a code for individuals that can be
#'   either parent.
#' @param min_age minimum age of a parent at the offspring's birth, in the
#'   units of the birth column.
#' @param coords optional names of two coordinate columns; adds a
#'   \code{distance} column (Euclidean distance between offspring and
#'   candidate) usable as a covariate.
#' @param genotypes,max_mismatch optional genotype table and maximum number
#'   of mismatching loci: candidates with more mismatches get
#'   \code{excluded = TRUE} (they stay in the table because they still count
#'   as sampled potential parents; see \code{\link{prepare_data}}).
#' @return A data frame with columns \code{offspring}, \code{candidate},
#'   \code{role} and, as requested, \code{distance}, \code{mismatches} and
#'   \code{excluded}.
#' @examples
#' pop <- data.frame(id = c("m1", "m2", "f1", "f2", "o1", "o2"),
#'                   sex = c("M", "M", "F", "F", "F", "M"),
#'                   birth = c(1, 5, 2, 3, 4, 6),
#'                   death = c(3, NA, NA, NA, NA, NA))
#' build_candidates(pop, offspring = c("o1", "o2"))
#' @export
build_candidates <- function(population, offspring, id = "id", sex = "sex",
                             birth = if ("birth" %in% names(population)) "birth",
                             death = if ("death" %in% names(population)) "death",
                             mother = if ("mother" %in% names(population)) "mother",
                             female = "F", male = "M", hermaphrodite = NULL, min_age = 1,
                             coords = NULL, genotypes = NULL, max_mismatch = NULL) {
  if (!is.data.frame(population))
    stop_arg("'population' must be a data frame, got an object of class %s",
             show_value(class(population)))
  need <- c(id, sex, birth, death, mother, coords)
  miss <- setdiff(need, names(population))
  if (length(miss)) stop_arg("'population' lacks the column%s %s",
                             if (length(miss) > 1) "s" else "", show_value(miss))
  check_number(min_age, "min_age")
  ids <- as.character(population[[id]])
  if (anyNA(ids)) stop_arg("'population$%s' has missing ids", id)
  if (anyDuplicated(ids))
    stop_arg("'population$%s' has duplicated ids: %s", id, show_value(unique(ids[duplicated(ids)])))
  if (missing(offspring) || is.null(offspring))
    stop_arg("'offspring' must list the ids of the offspring")
  offspring <- as.character(offspring)
  unknown <- setdiff(offspring, ids)
  if (length(unknown)) stop_arg("'offspring' has ids that are not in 'population': %s",
                                show_value(unknown))
  if (anyDuplicated(offspring))
    stop_arg("'offspring' has duplicated ids: %s", show_value(unique(offspring[duplicated(offspring)])))
  sx <- as.character(population[[sex]])
  num <- function(col) {
    if (is.null(col)) return(rep(NA_real_, length(ids)))
    v <- population[[col]]
    if (!is.numeric(v)) stop_arg("'population$%s' must be numeric, got %s", col, show_value(v))
    v
  }
  b <- num(birth)
  d <- num(death)
  oi <- match(offspring, ids)
  out <- list()
  for (role in c("dam", "sire")) {
    code <- c(if (role == "dam") female else male, hermaphrodite)
    ci <- which(!is.na(sx) & sx %in% code)
    if (!length(ci)) next
    grid <- expand.grid(c = ci, o = oi)
    ok <- grid$c != grid$o
    ok <- ok & (is.na(b[grid$c]) | is.na(b[grid$o]) | b[grid$c] + min_age <= b[grid$o])
    ok <- ok & (is.na(d[grid$c]) | is.na(b[grid$o]) | d[grid$c] >= b[grid$o])
    if (role == "dam" && !is.null(mother)) {
      mo <- as.character(population[[mother]])[grid$o]
      ok <- ok & (is.na(mo) | ids[grid$c] == mo)
    }
    grid <- grid[ok, , drop = FALSE]
    part <- data.frame(offspring = ids[grid$o], candidate = ids[grid$c], role = rep(role, nrow(grid)),
                       stringsAsFactors = FALSE)
    if (!is.null(coords)) {
      x <- num(coords[1])
      y <- num(coords[2])
      part$distance <- sqrt((x[grid$c] - x[grid$o])^2 + (y[grid$c] - y[grid$o])^2)
    }
    out[[role]] <- part
  }
  res <- do.call(rbind, out)
  if (is.null(res) || !nrow(res)) stop_arg("no individual of 'population' can be a parent of the offspring")
  res <- res[order(match(res$offspring, offspring), res$role != "dam"), , drop = FALSE]
  rownames(res) <- NULL
  if (!is.null(max_mismatch)) {
    if (is.null(genotypes)) stop_arg("'max_mismatch' needs 'genotypes'")
    check_count(max_mismatch, "max_mismatch")
    g <- read_genotypes(genotypes)
    have <- intersect(offspring, res$offspring)
    dat <- prepare_data(g, res, offspring = have, population = population)
    res$mismatches <- native_mismatches(dat, res)
    res$excluded <- res$mismatches > max_mismatch
  }
  res
}
