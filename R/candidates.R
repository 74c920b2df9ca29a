# Candidate lists from a population table with simple demographic rules.

#' Build candidate parents from a population table
#'
#' @description
#' Lists, for every offspring, the individuals of the population that can be
#' its dam or its sire: of the right sex, not the offspring itself, born at
#' least \code{min_age} before it (when birth years are known), alive at its
#' birth (when death years are known). Known parents (a mother or father
#' column, or the \code{known_parents} table) are the only sampled candidate
#' of their role. Optionally adds the distance between offspring and
#' candidate as a covariate column, drops candidates with more than
#' \code{max_mismatch} mismatching loci (see \code{keep_dropped}), and
#' marks those listed in \code{exclude} as excluded.
#'
#' @details
#' Ids are compared after trimming surrounding spaces; an empty id (\code{""})
#' is missing. Missing values in the \code{birth} or \code{death} columns never
#' exclude a candidate. An individual whose sex is missing (\code{NA} or an
#' empty string) is a candidate in either role (\code{unknown_sex =
#' "either"}, the default, with a message saying how many) or in none
#' (\code{unknown_sex = "exclude"}); one whose code is not one of
#' \code{female}, \code{male} and \code{hermaphrodite} (compared without
#' regard to case) is not a candidate, and unrecognised codes are reported in
#' a warning. When no code matches at all and no sex is missing, the error
#' lists the codes found.
#'
#' @section Known parents:
#' A known parent is the offspring's only sampled candidate of that role,
#' whatever the sex, birth and death rules say (a warning names the offspring
#' and the parent when those rules disagree with the record), and mismatch
#' screening never drops it: a parent recorded in the field is kept. The
#' unsampled parent stays a possibility in the analysis, so a record that the
#' genotypes contradict shows up as a high probability that the parent was not
#' sampled. A known parent who is not in the population table is not a sampled
#' individual: the offspring then has no sampled candidate of that role (a
#' warning says so) and the analysis gives it the unsampled parent.
#'
#' @section Offspring as parents:
#' An offspring is a candidate parent of another offspring only when the birth
#' years of both are known and show it is at least \code{min_age} (and more
#' than 0) older: without them two offspring could each be listed as a parent
#' of the other, which would make an individual its own ancestor. A warning
#' names the offspring left out of each other's lists for that reason.
#'
#' @param population a data frame with one row per individual.
#' @param offspring ids of the offspring.
#' @param id,sex names of the id and sex columns; \code{sex = NULL} for a
#'   population of hermaphrodites without a sex column (every individual
#'   can be either parent).
#' @param birth,death names of birth and death columns, or \code{NULL} not
#'   to use them (default: the columns \code{"birth"} and \code{"death"}
#'   when present). They hold numbers (years, or any unit of time) or dates
#'   (\code{Date}, date-times, or text such as \code{"2021-02-12"}); dates
#'   are counted in \code{time_unit}.
#' @param time_unit the unit in which dates are counted, and so the unit of
#'   \code{min_age}: \code{"years"} (decimal years, the default) or
#'   \code{"days"}.
#' @param presence optional data frame with columns \code{id} and
#'   \code{season}: the seasons in which each adult was present (breeding
#'   records). An individual is then a candidate parent of an offspring only
#'   when recorded present in the season of the offspring's birth (the
#'   value of its birth column, compared as text: \code{2021} and
#'   \code{"2021"} are one season); offspring without a birth value keep
#'   every candidate. Known parents are kept whatever the records say.
#' @param mother,father names of columns of known mothers and fathers
#'   (default: \code{"mother"} and \code{"father"} when present).
#' @param known_parents optional data frame of known parents of either sex:
#'   columns \code{offspring}, \code{parent} and optionally \code{role}
#'   (\code{"dam"} or \code{"sire"}; by default from the parent's sex).
#' @param exclude optional data frame with columns \code{offspring} and
#'   \code{candidate}: pairs that cannot be parent and offspring (known from
#'   other evidence). They are marked \code{excluded = TRUE} and still count
#'   as sampled potential parents (see \code{\link{prepare_data}}).
#' @param female,male the codes of the two sexes in the sex column (any of
#'   several; case is ignored).
#' @param hermaphrodite optional codes of individuals that can be either
#'   parent.
#' @param unknown_sex \code{"either"}: an individual whose sex is missing is
#'   a candidate dam and a candidate sire (a parentage table then reports its
#'   role where the data tell it, and the unordered pair where they do not);
#'   \code{"exclude"}: it is not a candidate.
#' @param min_age minimum age of a parent at the offspring's birth, in the
#'   units of the birth column.
#' @param coords optional names of two coordinate columns; adds a
#'   \code{distance} column (Euclidean distance between offspring and
#'   candidate) usable as a covariate. Offspring or candidates without
#'   coordinates get \code{NA} distances, with a warning naming them.
#' @param offspring_coords \code{"own"} (default): offspring use their own
#'   coordinates; \code{"mother"}: offspring without coordinates take those
#'   of their known mother, as seeds collected on a mother tree.
#' @param genotypes,max_mismatch optional genotype table and maximum number
#'   of mismatching loci (loci where a candidate and the offspring share no
#'   allele): candidates with more mismatches are dropped. With
#'   \code{genotypes} and no \code{max_mismatch} the threshold is the one
#'   \code{\link{prepare_data}} chooses by default (a true parent is dropped
#'   with probability below 1e-4 at genotyping-error rates up to 0.05);
#'   \code{max_mismatch = Inf} keeps every candidate. Screening one
#'   candidate at a time needs codominant markers: with dominant markers
#'   one parent alone never excludes a candidate, as a dominant allele of
#'   the offspring may come from the other parent (dominant genotypes are
#'   then not used here).
#' @param keep_dropped keep the candidates dropped by \code{max_mismatch} as
#'   rows marked \code{excluded = TRUE} (they still count as sampled
#'   potential parents, and their covariate values enter the model; see
#'   \code{\link{prepare_data}}). By default they are kept when
#'   \code{coords} is given (their distances are covariates); otherwise only
#'   their number per offspring and role is kept, in the attribute
#'   \code{"screened"}, which is what a large study needs: the pairs are
#'   screened in the native library, streaming over the offspring on every
#'   core (option \code{Deredov.threads}), and only the pairs kept ever
#'   become rows.
#' @param engine \code{"local"} screens on this machine's cores;
#'   \code{"future"} splits the offspring into chunks screened on the
#'   workers of the current \code{future::plan} (for example a cluster of R
#'   processes on several machines), which needs the package
#'   \code{future.apply}; the result is the same.
#' @param marker,na_codes passed to \code{\link{read_genotypes}} when
#'   \code{genotypes} is a table.
#' @return A data frame with columns \code{offspring}, \code{candidate},
#'   \code{role}, \code{known} (a recorded parent) and, as requested,
#'   \code{distance}, \code{mismatches} and \code{excluded}. Its attribute
#'   \code{"offspring"} lists every offspring, those without any candidate
#'   included, and its attribute \code{"screened"} (when candidates were
#'   dropped and not kept as rows) the number of dams and sires dropped per
#'   offspring, both for \code{\link{prepare_data}}.
#' @examples
#' pop <- data.frame(id = c("m1", "m2", "f1", "f2", "o1", "o2"),
#'                   sex = c("M", "M", "F", "F", "F", "M"),
#'                   birth = c(1, 5, 2, 3, 4, 6),
#'                   death = c(3, NA, NA, NA, NA, NA),
#'                   mother = c(NA, NA, NA, NA, "f1", ""))
#' build_candidates(pop, offspring = c("o1", "o2"))
#' build_candidates(pop, offspring = c("o1", "o2"),
#'                  known_parents = data.frame(offspring = "o2", parent = "m1"),
#'                  exclude = data.frame(offspring = "o1", candidate = "m2"))
#' @export
build_candidates <- function(population, offspring, id = "id", sex = "sex",
                             birth = if ("birth" %in% names(population)) "birth",
                             death = if ("death" %in% names(population)) "death",
                             mother = if ("mother" %in% names(population)) "mother",
                             father = if ("father" %in% names(population)) "father",
                             known_parents = NULL, exclude = NULL,
                             female = c("F", "female"), male = c("M", "male"),
                             hermaphrodite = NULL, unknown_sex = c("either", "exclude"),
                             min_age = 1, coords = NULL, genotypes = NULL, max_mismatch = NULL,
                             marker = c("codominant", "dominant"), na_codes = NULL,
                             offspring_coords = c("own", "mother"), presence = NULL,
                             time_unit = c("years", "days"), keep_dropped = NULL,
                             engine = c("local", "future")) {
  if (!is.data.frame(population))
    stop_arg("'population' must be a data frame, got an object of class %s",
             show_value(class(population)))
  marker <- match.arg(marker)
  unknown_sex <- match.arg(unknown_sex)
  offspring_coords <- match.arg(offspring_coords)
  time_unit <- match.arg(time_unit)
  engine <- match.arg(engine)
  col_arg <- function(x, what, n = 1) {
    if (!is.null(x) && (!is.character(x) || length(x) != n || anyNA(x)))
      stop_arg("'%s' must be %s, got %s", what,
               if (n == 1) "a column name" else sprintf("%d column names", n), show_value(x))
  }
  if (is.null(id)) stop_arg("'id' must name a column of 'population'")
  col_arg(id, "id"); col_arg(sex, "sex"); col_arg(birth, "birth"); col_arg(death, "death")
  col_arg(mother, "mother"); col_arg(father, "father"); col_arg(coords, "coords", 2)
  need <- c(id, sex, birth, death, mother, father, coords)
  miss <- setdiff(need, names(population))
  if (length(miss)) stop_arg("'population' lacks the column%s %s%s",
                             if (length(miss) > 1) "s" else "", show_value(miss),
                             if (identical(sex, "sex") && "sex" %in% miss)
                               "; for hermaphrodites (every individual can be either parent) give sex = NULL"
                             else "")
  check_number(min_age, "min_age")
  for (a in c("female", "male", "hermaphrodite")) {
    x <- get(a)
    if (!is.null(x) && (!is.atomic(x) || !length(x) || anyNA(x)))
      stop_arg("'%s' must be one or more sex codes, got %s", a, show_value(x))
  }
  ids <- clean_ids(population[[id]])
  if (anyNA(ids)) stop_arg("'population$%s' has missing ids (rows %s)", id,
                           show_value(which(is.na(ids))))
  if (anyDuplicated(ids))
    stop_arg("'population$%s' has duplicated ids: %s", id, show_value(unique(ids[duplicated(ids)])))
  if (missing(offspring) || is.null(offspring) || !is.atomic(offspring))
    stop_arg("'offspring' must list the ids of the offspring")
  offspring <- clean_ids(offspring)
  if (!length(offspring) || anyNA(offspring))
    stop_arg("'offspring' must list the ids of the offspring, without missing ids")
  unknown <- setdiff(offspring, ids)
  if (length(unknown)) stop_arg("'offspring' has ids that are not in 'population': %s",
                                show_value(unknown))
  if (anyDuplicated(offspring))
    stop_arg("'offspring' has duplicated ids: %s", show_value(unique(offspring[duplicated(offspring)])))
  role_of <- if (is.null(sex)) all_hermaphrodites(length(ids))
             else sex_roles(population[[sex]], sex, female, male, hermaphrodite,
                            unknown_sex == "either", is_parent = !ids %in% offspring)
  num <- function(col) {
    if (is.null(col)) return(rep(NA_real_, length(ids)))
    v <- population[[col]]
    if (!is.numeric(v)) stop_arg("'population$%s' must be numeric, got %s", col, show_value(v))
    v
  }
  b <- time_column(population, birth, time_unit)
  d <- time_column(population, death, time_unit)
  oi <- match(offspring, ids)
  known <- known_parent_table(population, ids, offspring, oi, mother, father, known_parents,
                              role_of)
  for (role in c("dam", "sire")) {
    absent <- !is.na(known[[role]]) & !known[[role]] %in% ids
    if (any(absent))
      warning(sprintf("known %s not in the population table: %s; as they were not sampled, these offspring have no sampled candidate %s and the analysis gives them the unsampled %s",
                      c(dam = "mother", sire = "father")[[role]],
                      show_list(sprintf("\"%s\" of offspring \"%s\"", known[[role]][absent],
                                        offspring[absent])), role, role),
              call. = FALSE)
  }
  screen <- candidate_genotypes(genotypes, max_mismatch, marker, na_codes, ids)
  kd <- if (is.null(keep_dropped)) !is.null(coords) else keep_dropped
  check_flag(kd, "keep_dropped")
  if (!is.null(coords))
    xy <- offspring_xy(num(coords[1]), num(coords[2]), ids, offspring, known$dam,
                       offspring_coords, coords, role_of)
  pairs <- native_candidate_pairs(ids, role_of, b, d, offspring, oi, known, min_age,
                                  screen$geno, screen$max_mismatch, kd, engine)
  if (any(pairs$left_out))
    warning(sprintf("offspring without birth years that show their order are not candidate parents of other offspring (that could make an individual its own ancestor): %s; give birth years to allow it",
                    show_value(ids[pairs$left_out])), call. = FALSE)
  res <- data.frame(offspring = offspring[pairs$offspring], candidate = ids[pairs$candidate],
                    role = c("dam", "sire")[pairs$role + 1L],
                    known = rep(FALSE, length(pairs$offspring)),
                    stringsAsFactors = FALSE)
  res$mismatches <- pairs$mismatches
  res$excluded <- pairs$dropped
  if (!is.null(presence)) {
    # a candidate must be recorded present in the offspring's birth season
    grid <- data.frame(c = match(res$candidate, ids), o = match(res$offspring, ids))
    res <- res[present_at_birth(presence, ids, grid, b, population[[birth]]), , drop = FALSE]
  }
  res <- rbind(res, known_parent_rows(known, offspring, ids, role_of, b, d, min_age, screen))
  n_listed <- nrow(res) + sum(pairs$n_dropped_dam) + sum(pairs$n_dropped_sire)
  if (!n_listed)
    stop_arg("no individual of 'population' can be a parent of the offspring under the birth, death and min_age rules (min_age = %s %s)",
             format(min_age), time_unit_label(b))
  res <- res[order(match(res$offspring, offspring), res$role != "dam"), , drop = FALSE]
  rownames(res) <- NULL
  if (!is.null(coords)) {
    x <- xy$x
    y <- xy$y
    ci <- match(res$candidate, ids)
    co <- match(res$offspring, ids)
    res$distance <- sqrt((x[ci] - x[co])^2 + (y[ci] - y[co])^2)
  }
  n_dropped <- pairs$n_dropped_dam + pairs$n_dropped_sire
  none <- setdiff(offspring[n_dropped == 0], res$offspring)
  if (length(none))
    warning(sprintf("offspring with no candidate parent: %s; they keep the unsampled dam and sire as their only candidates",
                    show_value(none)), call. = FALSE)
  if (!is.null(exclude)) {
    # pairs that screening dropped were candidates all the same
    dropped_keys <- function(eo) {
      k <- match(eo, offspring)
      p <- native_candidate_pairs(ids, role_of, b, d, offspring[k], oi[k],
                                  lapply(known, `[`, k), min_age, screen$geno,
                                  screen$max_mismatch, TRUE)
      paste(offspring[k][p$offspring], ids[p$candidate], sep = "\r")
    }
    res$excluded <- res$excluded | excluded_rows(res, exclude, dropped_keys)
  }
  if (is.null(screen$max_mismatch)) res$mismatches <- NULL
  res <- res[c(setdiff(names(res), c("excluded", "mismatches")),
                intersect(c("excluded", "mismatches"), names(res)))]
  if (!kd && any(n_dropped > 0))
    attr(res, "screened") <- data.frame(offspring = offspring, dam = pairs$n_dropped_dam,
                                        sire = pairs$n_dropped_sire,
                                        stringsAsFactors = FALSE)[n_dropped > 0, , drop = FALSE]
  if (!is.null(attr(res, "screened"))) rownames(attr(res, "screened")) <- NULL
  if (!any(res$excluded) && is.null(exclude) && is.null(screen$max_mismatch)) res$excluded <- NULL
  rownames(res) <- NULL
  attr(res, "offspring") <- offspring
  res
}

# The genotypes and threshold of the screening in build_candidates(): NULL
# without genotypes; with codominant genotypes and no max_mismatch, the
# threshold prepare_data() would choose.
candidate_genotypes <- function(genotypes, max_mismatch, marker, na_codes, ids) {
  if (is.null(genotypes)) {
    if (!is.null(max_mismatch)) stop_arg("'max_mismatch' needs 'genotypes'")
    return(list())
  }
  if (!is.null(max_mismatch) && !identical(max_mismatch, Inf)) check_count(max_mismatch, "max_mismatch")
  g <- read_genotypes(genotypes, marker = marker, na_codes = na_codes)
  # a mixed set is screened at its codominant loci
  if (g$marker == "mixed") g <- genotype_part(g, "codominant")
  if (g$marker != "codominant") {
    if (!is.null(max_mismatch))
      stop_arg("'max_mismatch' screens codominant markers only: with dominant markers one parent alone never excludes a candidate (a dominant allele of the offspring may come from the other parent); screen pairs with screen_pairs() after prepare_data()")
    return(list())
  }
  if (identical(max_mismatch, Inf)) max_mismatch <- NULL
  else if (is.null(max_mismatch)) max_mismatch <- mismatch_threshold(g$freqs, 0.05)
  list(geno = screening_genotypes(g, ids), max_mismatch = max_mismatch)
}

# Rows of the recorded parents present in the population table, after the
# checks of their sex and age; their mismatches are counted but never drop
# them.
known_parent_rows <- function(known, offspring, ids, role_of, b, d, min_age, screen) {
  out <- lapply(c("dam", "sire"), function(role) {
    rec <- !is.na(known[[role]]) & known[[role]] %in% ids
    if (any(rec))
      check_known_parents(known[[role]][rec], offspring[rec], role, role_of, b, d, ids, min_age)
    data.frame(offspring = offspring[rec], candidate = known[[role]][rec],
               role = rep(role, sum(rec)), known = rep(TRUE, sum(rec)),
               stringsAsFactors = FALSE)
  })
  res <- do.call(rbind, out)
  res$mismatches <- if (is.null(screen$geno)) integer(nrow(res))
                    else pair_mismatch_counts(screen$geno, ids, res$offspring, res$candidate)
  res$excluded <- rep(FALSE, nrow(res))
  res
}

# Which individuals can be dams and which sires, from the sex column: codes
# compared trimmed and without regard to case; a missing sex makes either
# role possible when `either_unknown`. Unrecognised codes are reported; no
# candidate at all is an error that lists the codes found. `is_parent` marks
# the individuals that are not offspring only (for the message).
sex_roles <- function(sx, column, female, male, hermaphrodite, either_unknown = FALSE,
                      is_parent = rep(TRUE, length(sx))) {
  norm <- function(x) tolower(trimws(as.character(x)))
  s <- norm(sx)
  s[!is.na(s) & s == ""] <- NA
  fem <- s %in% norm(female)
  mal <- s %in% norm(male)
  her <- s %in% norm(hermaphrodite) | (either_unknown & is.na(s))
  unknown <- sum(is.na(s) & is_parent)
  if (either_unknown && unknown > 0)
    message(sprintf("%d individual%s of unknown sex (missing in the sex column '%s') can be the dam or the sire; give unknown_sex = \"exclude\" to leave them out",
                    unknown, if (unknown == 1) "" else "s", column))
  codes <- function(x) paste(sprintf("\"%s\"", as.character(x)), collapse = ", ")
  found <- table(trimws(as.character(sx[!is.na(s) & !(fem | mal | her)])))
  args <- sprintf("female = c(%s), male = c(%s)%s", codes(female), codes(male),
                  if (length(hermaphrodite)) sprintf(", hermaphrodite = c(%s)", codes(hermaphrodite))
                  else "")
  if (!any(fem | mal | her)) {
    seen <- table(trimws(as.character(sx[!is.na(s)])))
    stop_arg("no individual of 'population' can be a parent: the sex column '%s' holds %s, none of which matches %s (case is ignored); give the codes your table uses in 'female' and 'male'",
             column, if (length(seen)) paste(sprintf("\"%s\" (%d)", names(seen), seen), collapse = ", ")
                     else "no codes", args)
  }
  if (length(found))
    warning(sprintf("sex codes not recognised: %s; these individuals are not candidate parents (codes in use: %s, case ignored)",
                    show_list(sprintf("\"%s\" (%d individual%s)", names(found), found,
                                      ifelse(found > 1, "s", ""))), args),
            call. = FALSE)
  list(dam = fem | her, sire = mal | her, female = fem, male = mal)
}

# Known dam and sire of every offspring (NA = none recorded), from the
# mother and father columns and the known_parents table.
known_parent_table <- function(population, ids, offspring, oi, mother, father, known_parents,
                               role_of) {
  col <- function(name) if (is.null(name)) rep(NA_character_, length(offspring))
                        else clean_ids(population[[name]])[oi]
  known <- list(dam = col(mother), sire = col(father))
  if (is.null(known_parents)) return(known)
  kp <- known_parents
  two <- id_pair_table(kp, "known_parents", c("offspring", "parent"), " and optionally role")
  ko <- two[[1]]
  kpar <- two[[2]]
  bad <- setdiff(ko, offspring)
  if (length(bad)) stop_arg("'known_parents' lists offspring that are not in 'offspring': %s",
                            show_value(bad))
  role <- if ("role" %in% names(kp)) tolower(trimws(as.character(kp$role))) else rep(NA, nrow(kp))
  role[role %in% c("mother", "female", "f")] <- "dam"
  role[role %in% c("father", "male", "m")] <- "sire"
  pi <- match(kpar, ids)
  by_sex <- ifelse(is.na(pi), NA, ifelse(role_of$female[pi] & !role_of$male[pi], "dam",
                                         ifelse(role_of$male[pi] & !role_of$female[pi], "sire", NA)))
  role[is.na(role)] <- by_sex[is.na(role)]
  if (anyNA(role) || any(!role %in% c("dam", "sire")))
    stop_arg("'known_parents' needs a role (\"dam\" or \"sire\") for %s: the parent's sex does not tell",
             show_value(paste(ko, kpar)[is.na(role) | !role %in% c("dam", "sire")]))
  for (k in seq_along(ko)) {
    o <- match(ko[k], offspring)
    prev <- known[[role[k]]][o]
    if (!is.na(prev) && prev != kpar[k])
      stop_arg("offspring \"%s\" has two known %ss: \"%s\" and \"%s\"", ko[k], role[k], prev, kpar[k])
    known[[role[k]]][o] <- kpar[k]
  }
  known
}

# Warnings for known parents whose record the population table does not
# back: not in the table, of the other sex, or too young or dead.
check_known_parents <- function(parent, child, role, role_of, b, d, ids, min_age) {
  pi <- match(parent, ids)
  ci <- match(child, ids)
  sexed <- if (role == "dam") role_of$dam[pi] else role_of$sire[pi]
  age_ok <- (is.na(b[pi]) | is.na(b[ci]) | b[pi] + min_age <= b[ci]) &
    (is.na(d[pi]) | is.na(b[ci]) | d[pi] >= b[ci])
  what <- c(dam = "mother", sire = "father")[[role]]
  bad <- !sexed
  if (any(bad))
    warning(sprintf("known %s not recorded as %s in the sex column: %s; kept as the %s",
                    what, if (role == "dam") "female" else "male",
                    show_list(sprintf("\"%s\" of offspring \"%s\"", parent[bad], child[bad])),
                    role), call. = FALSE)
  if (any(!age_ok))
    warning(sprintf("known %s born too late or dead before the birth of the offspring: %s; kept as the %s",
                    what, show_list(sprintf("\"%s\" of offspring \"%s\"", parent[!age_ok],
                                            child[!age_ok])), role), call. = FALSE)
}

# Rows of the candidate table that the exclude table names.
excluded_rows <- function(res, exclude, dropped_keys = function(eo) character(0)) {
  two <- id_pair_table(exclude, "exclude", c("offspring", "candidate"))
  eo <- two[[1]]
  ec <- two[[2]]
  key <- paste(res$offspring, res$candidate, sep = "\r")
  ekey <- paste(eo, ec, sep = "\r")
  hit <- key %in% ekey
  loose <- !ekey %in% key
  if (any(loose)) loose[loose] <- !ekey[loose] %in% dropped_keys(unique(eo[loose]))
  if (any(loose))
    warning(sprintf("'exclude' names pairs that are not candidates anyway: %s",
                    show_value(paste(eo, ec)[loose])), call. = FALSE)
  if (any(hit & res$known))
    stop_arg("'exclude' names known parents: %s",
             show_value(paste(res$offspring, res$candidate)[hit & res$known]))
  hit
}

# The two id columns of a small user table (known parents, excluded pairs),
# cleaned; missing ids are an error naming the rows.
id_pair_table <- function(x, name, cols, more = "") {
  if (!is.data.frame(x) || !all(cols %in% names(x)))
    stop_arg("'%s' must be a data frame with columns %s%s", name, paste(cols, collapse = " and "),
             more)
  a <- clean_ids(x[[cols[1]]])
  b <- clean_ids(x[[cols[2]]])
  if (anyNA(a) || anyNA(b))
    stop_arg("'%s' has missing ids (rows %s)", name, show_value(which(is.na(a) | is.na(b))))
  list(a, b)
}
