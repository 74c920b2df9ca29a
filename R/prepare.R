# From the user's genotype and candidate tables to the flat, 0-based vectors
# the native library reads, with every precondition of the library checked
# or guaranteed here: samples sorted by individual with at least one row per
# individual, allele codes and categories in range, candidate counts of at
# least 1, unsampled parents coded as the id nind, covariate rows in the
# order the parentage model expects.

#' Prepare data for a parentage analysis
#'
#' @description
#' Combines a genotype table and a long candidate table into the data of a
#' parentage analysis. An unsampled dam and an unsampled sire are added to
#' every offspring's candidates (by default), candidates can be screened by
#' their number of mismatching loci, and numeric columns of the candidate table
#' become covariates of the parentage model. Every input is checked here, so
#' that nothing inconsistent reaches the native code.
#'
#' @section Checks of the ids:
#' Ids are compared after trimming surrounding spaces, and an empty id is
#' missing. Warnings name genotyped ids that are not in \code{population}
#' (often an id written two ways), offspring without any genotype, and
#' offspring without any candidate: those are kept, with the unsampled dam and
#' sire as their only candidates, rather than dropped from the analysis.
#' Offspring listed as candidate parents of each other (directly or through
#' other offspring) are refused: a pedigree drawn from such lists could make an
#' individual its own ancestor. Mismatch counts already in the candidate table
#' (from \code{\link{build_candidates}}) are kept; a candidate marked
#' \code{known} there is never dropped by \code{max_mismatch}.
#'
#' @section Candidates dropped by screening:
#' A candidate that is dropped (\code{excluded = TRUE} in the candidate
#' table, or more than \code{max_mismatch} mismatching loci) leaves the
#' offspring's list of possible parents but is still counted among the
#' sampled potential parents: the unsampled-parent model compares the
#' number of unsampled parents with the number of sampled ones, and a
#' candidate excluded by its genotype is still a sampled individual. Its
#' covariate values therefore still enter the model. Candidates that
#' \code{\link{build_candidates}} dropped without keeping their rows (its
#' attribute \code{"screened"}, the default without coordinates) are
#' counted in the same way; covariates then need the table built with
#' \code{keep_dropped = TRUE}.
#'
#' @section Covariates:
#' Each name in \code{covariates} is a numeric column of the candidate table.
#' It gets one coefficient for dams and one for sires (a role whose rows are
#' all \code{NA} for that column does not use it); \code{share_beta = TRUE}
#' uses one coefficient for both roles. The probability that a candidate is the
#' parent is proportional to \code{exp(sum(beta * x))} among the offspring's
#' candidates. A covariate whose value for the unsampled parent is unknown (a
#' distance, the age of an unknown parent) is imputed by the model for the
#' unsampled slot; give the slot's value in \code{slot_values} when it is known
#' (for example the mean age of the unsampled class), as \code{list(age = 4)}
#' or \code{list(age = c(dam = 4, sire = 5))}.
#'
#' Covariates enter the model centred and divided by their standard deviation
#' over the candidate table (kept in \code{covariate_scaling} of the result),
#' so that their units (metres or kilometres) change neither the sampler's
#' behaviour nor the result; coefficients, their starting values and priors
#' are given and reported per unit of the covariate as it is in the table.
#'
#' @section Two populations:
#' When candidate parents come from two populations of different sizes (two
#' sites, or a study population and immigrants), a 0/1 covariate named in
#' \code{merge} marks the candidates of the second population (1) against the
#' first (0). For every offspring its coefficient is offset by
#' \code{log(n1 / n0)}, the log ratio of the two population sizes given in
#' \code{merge_sizes} for that offspring, with the unsampled parents (their
#' number is estimated) added to the population named by
#' \code{merge_unsampled}. A candidate of the second population then weighs
#' \code{exp(beta) * n1 / n0} times a candidate of the first with otherwise
#' equal covariates: at \code{beta = 0} the odds between candidates of the two
#' populations follow the ratio of the population sizes, and \code{exp(beta)}
#' measures the departure from it. The marker enters the model as it is
#' (neither centred nor scaled), and the unsampled slot takes the value of the
#' population its parents belong to (unless \code{slot_values} gives it, which
#' must then agree). The offset applies to the marker's dam and sire
#' coefficients (a role whose candidates have \code{NA} for the marker does
#' not use it), in both models of \code{\link{run_parentage}}.
#'
#' @param genotypes a genotype table (see \code{\link{read_genotypes}}), the
#'   result of \code{read_genotypes}, or a mixed set of codominant and
#'   dominant loci from \code{\link{combine_genotypes}}.
#' @param candidates a data frame with columns \code{offspring},
#'   \code{candidate}, \code{role} (\code{"dam"} or \code{"sire"}),
#'   optionally \code{excluded} (logical) and covariate columns; typically
#'   made by \code{\link{build_candidates}}.
#' @param offspring ids of the offspring to analyse (default: every offspring
#'   of the candidate table, in order of appearance, and those that
#'   \code{\link{build_candidates}} found no candidate for).
#' @param population optional population table whose \code{id} column lists
#'   individuals that may have no genotype (they become individuals with an
#'   all-missing genotype).
#' @param unsampled add an unsampled parent to every candidate list:
#'   \code{TRUE}, \code{FALSE}, or \code{c(dam = TRUE, sire = FALSE)}.
#' @param us_category optional unsampled-parent category of every offspring
#'   (a vector in offspring order or named by offspring id, or a list with
#'   elements \code{dam} and \code{sire}): the number of unsampled parents is
#'   estimated per category.
#' @param covariates names of numeric candidate-table columns used as
#'   covariates of the parentage model.
#' @param slot_values values of covariates for the unsampled slot (see
#'   Covariates).
#' @param share_beta one coefficient per covariate for both roles.
#' @param max_mismatch drop candidates with more than this many mismatching
#'   loci (codominant markers; the codominant loci of a mixed set from
#'   \code{\link{combine_genotypes}}). By default (\code{NULL}) the threshold is
#'   chosen from the allele frequencies so that a true parent is dropped with
#'   probability below 1e-4 when genotypes carry errors at rates up to
#'   \code{error_bound} (allelic dropout and miscalls of each allele at half
#'   that rate, or that share of genotypes replaced by random ones, whichever
#'   makes more mismatches); \code{Inf} keeps every candidate.
#'   \code{print(data)} reports the threshold used.
#' @param error_bound upper bound on the share of genotypes observed wrongly,
#'   used to choose the default screening threshold (default 0.05).
#' @param marker,id,category,na_codes passed to
#'   \code{\link{read_genotypes}} when \code{genotypes} is a table.
#' @param merge optional name of one of \code{covariates}, a 0/1 column
#'   marking candidates of a second population (see Two populations).
#' @param merge_sizes numbers of individuals in populations 0 and 1 for
#'   every offspring: two numbers for all offspring, or a matrix or data
#'   frame with columns \code{n0} and \code{n1} (or two columns in that
#'   order) whose rows are in offspring order or named by offspring (row
#'   names or an \code{offspring} column); a list with elements \code{dam}
#'   and \code{sire} of these when the two roles differ.
#' @param merge_unsampled the population the unsampled parents belong to:
#'   \code{0}, \code{1} or \code{NA} (neither).
#' @return An object of class \code{"deredov_data"}: a list holding the genotypes, the
#'   ids of individuals and offspring, the candidate table (with the columns
#'   \code{excluded} and \code{mismatches}), and the flat 0-based vectors the
#'   native code reads (samples sorted by individual, one all-missing sample for
#'   every ungenotyped individual, unsampled parents coded as the number of
#'   individuals).
#' @seealso \code{\link{build_candidates}}, \code{\link{run_parentage}},
#'   \code{\link{screen_pairs}}, \code{\link{count_mismatches}}
#' @examples
#' sim <- simulate_parentage(n_offspring = 20, n_dams = 10, n_sires = 10,
#'                           n_loci = 6, beta = -2, seed = 1)
#' dat <- prepare_data(sim$genotypes, sim$candidates, covariates = "distance",
#'                     max_mismatch = 2)
#' dat
#'
#' # two populations: every second candidate comes from a neighbouring site
#' # of 300 individuals, the home site holds 100, and the unsampled parents
#' # live at the neighbouring site
#' cand <- sim$candidates
#' cand$away <- as.integer(cand$candidate %in% unique(cand$candidate)[c(FALSE, TRUE)])
#' dat2 <- prepare_data(sim$genotypes, cand, covariates = "away", merge = "away",
#'                      merge_sizes = c(n0 = 100, n1 = 300), merge_unsampled = 1)
#' dat2
#' @export
prepare_data <- function(genotypes, candidates, offspring = NULL, population = NULL,
                         unsampled = TRUE, us_category = NULL, covariates = NULL,
                         slot_values = NULL, share_beta = FALSE, max_mismatch = NULL,
                         error_bound = 0.05, marker = c("codominant", "dominant"), id = NULL,
                         category = NULL, na_codes = NULL, merge = NULL, merge_sizes = NULL,
                         merge_unsampled = NA) {
  marker <- match.arg(marker)
  g <- read_genotypes(genotypes, id = id, category = category, marker = marker,
                      na_codes = na_codes)
  all_offspring <- attr(candidates, "offspring")
  screened <- attr(candidates, "screened")
  cand <- check_candidate_table(candidates)
  unsampled <- check_unsampled(unsampled)
  check_flag(share_beta, "share_beta")
  check_number(error_bound, "error_bound", lower = 0, upper = 0.5)
  screening <- list(max_mismatch = max_mismatch, auto = FALSE, error_bound = error_bound)
  if (identical(max_mismatch, Inf)) {
    max_mismatch <- NULL
  } else if (!is.null(max_mismatch)) {
    check_count(max_mismatch, "max_mismatch", min = 0)
    if (g$marker == "dominant")
      stop_arg("'max_mismatch' screens codominant markers only; these genotypes are dominant")
  } else if (g$marker != "dominant" && length(g$loci) > 0) {
    # a mixed set is screened at its codominant loci
    max_mismatch <- mismatch_threshold(genotype_part(g, "codominant")$freqs, error_bound)
    screening <- list(max_mismatch = max_mismatch, auto = TRUE, error_bound = error_bound)
  }

  ## offspring
  if (is.null(offspring)) {
    # build_candidates() lists offspring without any candidate as well
    offspring <- unique(c(cand$offspring, clean_ids(all_offspring)))
    offspring <- offspring[!is.na(offspring)]
    if (!length(offspring))
      stop_arg("'candidates' has no rows: give the ids of the offspring in 'offspring' (without candidates the analysis reconstructs sibships)")
  } else {
    if (!is.atomic(offspring) || !length(offspring) || anyNA(clean_ids(offspring)))
      stop_arg("'offspring' must be a vector of ids without NA, got %s", show_value(offspring))
    offspring <- clean_ids(offspring)
    if (anyDuplicated(offspring))
      stop_arg("'offspring' has duplicated ids: %s",
               show_value(unique(offspring[duplicated(offspring)])))
    cand <- cand[cand$offspring %in% offspring, , drop = FALSE]
  }
  ## individuals: everything genotyped or listed, offspring last
  pop_ids <- NULL
  if (!is.null(population)) {
    if (!is.data.frame(population) || !"id" %in% names(population))
      stop_arg("'population' must be a data frame with an 'id' column")
    pop_ids <- clean_ids(population$id)
    pop_ids <- pop_ids[!is.na(pop_ids)]
  }
  known <- unique(c(g$ids, pop_ids))
  no_cand <- setdiff(offspring, cand$offspring)
  if (length(no_cand) && nrow(cand) == 0) {
    if (!all(no_cand %in% known))
      stop_arg("offspring neither genotyped nor in 'population': %s",
               show_value(setdiff(no_cand, known)))
  } else if (length(no_cand)) {
    if (!all(no_cand %in% known))
      stop_arg("offspring with no candidate in the candidate table: %s (neither genotyped nor in 'population')",
               show_value(setdiff(no_cand, known)))
    warn_data("offspring with no candidate parent in the candidate table: %s; kept, with the unsampled dam and sire as their only candidates",
              show_value(no_cand))
  }
  report_ids(g, pop_ids, offspring)
  unknown <- setdiff(unique(c(cand$candidate, offspring)), known)
  if (length(unknown))
    stop_arg("unknown ids in the candidate table (neither genotyped nor in 'population'): %s",
             show_value(unknown))
  self <- cand$candidate == cand$offspring
  if (any(self))
    stop_arg("offspring listed as their own candidate parent: %s",
             show_value(unique(cand$offspring[self])))
  check_no_cycles(cand, offspring)
  # rows as one number each: duplicated() on the data frame itself pastes
  # every row into a string
  ids <- unique(c(cand$offspring, cand$candidate))
  dup <- duplicated((match(cand$offspring, ids) * (length(ids) + 1) +
                       match(cand$candidate, ids)) * 2 + (cand$role == "dam"))
  if (any(dup))
    stop_arg("duplicated rows (offspring, candidate, role) in the candidate table: %s",
             show_value(paste(cand$offspring[dup], cand$candidate[dup], cand$role[dup])))
  ind_ids <- c(setdiff(unique(c(g$ids, cand$candidate)), offspring), offspring)
  nind <- length(ind_ids)
  noff <- length(offspring)

  ## genotype samples sorted by individual; ungenotyped individuals get one
  ## all-missing row
  samp_ind <- match(g$sample_id, ind_ids)
  keep <- !is.na(samp_ind)
  codes <- g$codes[keep, , drop = FALSE]
  samp_ind <- samp_ind[keep]
  samp_cat <- g$category[keep]
  untyped <- setdiff(seq_len(nind), samp_ind)
  if (length(untyped)) {
    codes <- rbind(codes, matrix(missing_allele, length(untyped), ncol(codes)))
    samp_ind <- c(samp_ind, untyped)
    samp_cat <- c(samp_cat, rep(1L, length(untyped)))
  }
  o <- order(samp_ind, seq_along(samp_ind))
  codes <- codes[o, , drop = FALSE]
  samp_ind <- samp_ind[o]
  samp_cat <- samp_cat[o]

  dat <- list(
    genotypes = g, ind_ids = ind_ids, offspring = offspring,
    nind = nind, noff = noff, nloci = length(g$loci), nall = g$nall, maxall = max(g$nall),
    mtype = c(codominant = 1L, dominant = 2L, mixed = 3L)[[g$marker]],
    ltype = if (g$marker == "mixed") ifelse(g$types == "codominant", 1L, 2L),
    nsamp = length(samp_ind), id = samp_ind - 1L, categories = samp_cat - 1L,
    ncat = length(g$category_levels), Gobs = as.integer(t(codes)),
    maxrep = max(tabulate(samp_ind, nind)),
    offid = match(offspring, ind_ids) - 1L, A = unlist(g$freqs, use.names = FALSE),
    unsampled = unsampled)
  class(dat) <- "deredov_data"
  dat$screening <- screening

  ## screening by mismatches
  cand$excluded <- if ("excluded" %in% names(cand)) cand$excluded else rep(FALSE, nrow(cand))
  # mismatch counts of the table (from build_candidates) are kept
  if (!"mismatches" %in% names(cand)) cand$mismatches <- rep(NA_integer_, nrow(cand))
  if (!is.null(max_mismatch) && nrow(cand) > 0) {
    mm <- native_mismatches(dat, cand)
    cand$mismatches <- mm
    # a recorded parent is never screened out
    cand$excluded <- cand$excluded | (mm > max_mismatch & !isTRUE_vec(cand$known))
  }

  ## candidate lists per offspring and role
  cand$off_index <- match(cand$offspring, offspring)
  cand$cand_index <- match(cand$candidate, ind_ids) - 1L
  cand <- cand[order(cand$off_index, cand$role, cand$excluded, seq_len(nrow(cand))), ,
               drop = FALSE]
  rownames(cand) <- NULL
  lists <- lapply(c(dam = "dam", sire = "sire"), function(role) {
    rows <- cand[cand$role == role, , drop = FALSE]
    kept <- split(rows$cand_index[!rows$excluded],
                  factor(rows$off_index[!rows$excluded], levels = seq_len(noff)))
    dropped <- split(rows$cand_index[rows$excluded],
                     factor(rows$off_index[rows$excluded], levels = seq_len(noff)))
    slot <- unsampled[[role]]
    n_kept <- lengths(kept)
    if (!slot && any(n_kept == 0))
      stop_arg("offspring with no candidate %s (and no unsampled %s): %s", role, role,
               show_value(offspring[n_kept == 0]))
    # candidates build_candidates() dropped without keeping their rows
    gone <- if (is.null(screened)) 0L
            else as.integer(screened[[role]][match(offspring, screened$offspring)])
    gone[is.na(gone)] <- 0L
    list(kept = unname(kept), dropped = unname(dropped),
         n = n_kept + slot, nt = n_kept + slot + lengths(dropped) + gone, gone = gone)
  })
  dat$ndam <- as.integer(lists$dam$n)
  dat$nsire <- as.integer(lists$sire$n)
  dat$ntdam <- as.integer(lists$dam$nt)
  dat$ntsire <- as.integer(lists$sire$nt)
  slot_id <- function(role) if (unsampled[[role]]) nind else integer(0)
  dat$damid <- as.integer(unlist(lapply(lists$dam$kept, function(x) c(x, slot_id("dam")))))
  dat$sireid <- as.integer(unlist(lapply(lists$sire$kept, function(x) c(x, slot_id("sire")))))
  dat$dropped <- list(dam = lists$dam$dropped, sire = lists$sire$dropped)
  dat$candidates <- cand[, setdiff(names(cand), c("off_index", "cand_index")), drop = FALSE]

  ## unsampled-parent categories
  uc <- check_us_category(us_category, offspring)
  dat$nusd <- if (unsampled[["dam"]]) length(uc$dam_levels) else 0L
  dat$nuss <- if (unsampled[["sire"]]) length(uc$sire_levels) else 0L
  dat$usdamcat <- if (dat$nusd > 0) uc$dam - 1L else integer(noff)
  dat$ussirecat <- if (dat$nuss > 0) uc$sire - 1L else integer(noff)
  dat$us_names <- c(if (dat$nusd > 0) paste0("dam:", uc$dam_levels),
                    if (dat$nuss > 0) paste0("sire:", uc$sire_levels))
  if (dat$nusd == 1) dat$us_names[1] <- "dam"
  if (dat$nuss == 1) dat$us_names[dat$nusd + 1] <- "sire"

  dat$screened_out <- sum(lists$dam$gone) + sum(lists$sire$gone)
  if (dat$screened_out > 0 && length(covariates))
    stop_arg("covariates need the rows of the candidates dropped by screening (they still count as sampled potential parents), and this candidate table keeps only their number: build it with build_candidates(..., keep_dropped = TRUE)")
  mg <- check_merge(merge, merge_sizes, merge_unsampled, covariates, offspring)
  dat <- add_covariates(dat, cand, lists, covariates, slot_values, share_beta, mg)
  add_merge(dat, mg)
}

isTRUE_vec <- function(x) if (is.null(x)) FALSE else !is.na(x) & x %in% TRUE

# Reports ids that do not meet: genotyped individuals absent from the
# population table (often an id written two ways), and offspring without
# any genotype.
report_ids <- function(g, pop_ids, offspring) {
  if (!is.null(pop_ids)) {
    lost <- setdiff(g$ids, pop_ids)
    if (length(lost))
      warn_data("genotyped ids not in the population table: %s; check how they are written there",
                show_value(lost))
  }
  first <- first_columns(if (g$marker == "dominant") 2L else 1L, ncol(g$codes))
  typed <- unique(g$sample_id[rowSums(g$codes[, first, drop = FALSE] != missing_allele) > 0])
  untyped <- setdiff(offspring, typed)
  if (length(untyped))
    warn_data("offspring without any genotype: %s; their parents rest on the candidate list and covariates alone",
              show_value(untyped))
}

# Offspring listed as candidate parents of offspring must not form a cycle
# (o1 a parent of o2 and o2 of o1, or longer), which would make an
# individual its own ancestor.
check_no_cycles <- function(cand, offspring) {
  e <- cand[cand$candidate %in% offspring, c("candidate", "offspring"), drop = FALSE]
  if (!nrow(e)) return(invisible(TRUE))
  nodes <- unique(c(e$candidate, e$offspring))
  indeg <- table(factor(e$offspring, levels = nodes))
  left <- e
  repeat {
    free <- names(indeg)[indeg == 0]
    if (!length(free)) break
    out <- left$candidate %in% free
    indeg <- table(factor(left$offspring[!out], levels = setdiff(names(indeg), free)))
    left <- left[!out, , drop = FALSE]
    if (!length(indeg)) break
  }
  if (nrow(left))
    stop_arg("offspring are candidate parents of each other (directly or through other offspring), which could make an individual its own ancestor: %s; remove one direction (build_candidates() does so from birth years)",
             show_value(sort(unique(c(left$candidate, left$offspring)))))
  invisible(TRUE)
}

check_candidate_table <- function(candidates) {
  # no candidate parents at all: a sibship analysis (latent parents)
  if (is.null(candidates))
    candidates <- data.frame(offspring = character(0), candidate = character(0),
                             role = character(0), stringsAsFactors = FALSE)
  if (is.matrix(candidates)) candidates <- as.data.frame(candidates, stringsAsFactors = FALSE)
  if (!is.data.frame(candidates))
    stop_arg("'candidates' must be a data frame with columns offspring, candidate, role")
  miss <- setdiff(c("offspring", "candidate", "role"), names(candidates))
  if (length(miss))
    stop_arg("'candidates' lacks the column%s %s", if (length(miss) > 1) "s" else "",
             show_value(miss))
  for (v in c("offspring", "candidate", "role")) {
    x <- clean_ids(candidates[[v]])
    if (anyNA(x))
      stop_arg("'candidates$%s' has missing values (rows %s)", v, show_value(which(is.na(x))))
    candidates[[v]] <- x
  }
  role <- tolower(candidates$role)
  role[role %in% c("mother", "female", "f")] <- "dam"
  role[role %in% c("father", "male", "m")] <- "sire"
  bad <- !role %in% c("dam", "sire")
  if (any(bad))
    stop_arg("'candidates$role' must be \"dam\" or \"sire\", got %s",
             show_value(unique(candidates$role[bad])))
  candidates$role <- role
  if ("excluded" %in% names(candidates)) {
    ex <- candidates$excluded
    if (!is.logical(ex) || anyNA(ex))
      stop_arg("'candidates$excluded' must be TRUE or FALSE, got %s", show_value(unique(ex)))
  }
  candidates
}

check_unsampled <- function(unsampled) {
  if (!is.logical(unsampled) || anyNA(unsampled) || !length(unsampled) %in% 1:2)
    stop_arg("'unsampled' must be TRUE, FALSE or c(dam = , sire = ), got %s",
             show_value(unsampled))
  if (length(unsampled) == 2 && !is.null(names(unsampled))) {
    if (!setequal(names(unsampled), c("dam", "sire")))
      stop_arg("'unsampled' must be named dam and sire, got names %s",
               show_value(names(unsampled)))
    return(c(dam = unname(unsampled["dam"]), sire = unname(unsampled["sire"])))
  }
  u <- rep(unsampled, length.out = 2)
  c(dam = u[1], sire = u[2])
}

check_us_category <- function(us_category, offspring) {
  one <- function(x, what) {
    if (is.null(x)) return(list(code = rep(1L, length(offspring)), levels = "1"))
    if (is.factor(x)) x <- as.character(x)
    if (!is.atomic(x) || anyNA(x))
      stop_arg("'%s' must be a vector of categories without NA, got %s", what, show_value(x))
    if (!is.null(names(x))) {
      m <- match(offspring, names(x))
      if (anyNA(m))
        stop_arg("'%s' has no category for offspring %s", what, show_value(offspring[is.na(m)]))
      x <- x[m]
    } else if (length(x) != length(offspring)) {
      stop_arg("'%s' must have one category per offspring (%d), got %d values", what,
               length(offspring), length(x))
    }
    f <- factor(x)
    list(code = as.integer(f), levels = levels(f))
  }
  if (is.list(us_category)) {
    bad <- setdiff(names(us_category), c("dam", "sire"))
    if (length(bad) || is.null(names(us_category)))
      stop_arg("'us_category' as a list must have elements dam and/or sire, got %s",
               show_value(names(us_category)))
    d <- one(us_category$dam, "us_category$dam")
    s <- one(us_category$sire, "us_category$sire")
  } else {
    d <- s <- one(us_category, "us_category")
  }
  list(dam = d$code, dam_levels = d$levels, sire = s$code, sire_levels = s$levels)
}

#' @rdname prepare_data
#' @param x a \code{"deredov_data"} object.
#' @param ... unused.
#' @export
print.deredov_data <- function(x, ...) {
  cat("Parentage data:", x$noff, "offspring,", x$nind, "individuals,", x$nsamp,
      "genotype samples,", paste0(loci_description(x$genotypes), "\n"))
  cat(sprintf("  candidate dams per offspring: %s (median), sires: %s\n",
              stats::median(x$ndam - x$unsampled[["dam"]]),
              stats::median(x$nsire - x$unsampled[["sire"]])))
  cat(sprintf("  unsampled slot: dam %s, sire %s\n", if (x$unsampled[["dam"]]) "yes" else "no",
              if (x$unsampled[["sire"]]) "yes" else "no"))
  nd <- sum(x$candidates$excluded) + (if (is.null(x$screened_out)) 0 else x$screened_out)
  sc <- x$screening
  if (!is.null(sc$max_mismatch) && is.finite(sc$max_mismatch))
    cat(sprintf("  screening: candidates with more than %d mismatching loci dropped%s\n",
                as.integer(sc$max_mismatch),
                if (isTRUE(sc$auto))
                  sprintf(" (chosen so that a true parent is dropped with probability below 1e-4 at error rates up to %g; max_mismatch = Inf keeps all)",
                          sc$error_bound) else ""))
  if (nd) cat(sprintf("  %d candidate%s dropped by screening\n", nd, if (nd > 1) "s" else ""))
  if (x$nbeta) cat("  covariate coefficients:", paste(x$beta_names, collapse = ", "), "\n")
  if (!is.null(x$merge))
    cat(sprintf("  two populations merged by '%s' (%s)%s\n", x$merge$covariate,
                paste(x$merge$roles, collapse = ", "),
                if (is.na(x$merge$unsampled)) ""
                else sprintf("; unsampled parents in population %d", x$merge$unsampled)))
  cat(marker_report_brief(x$genotypes), "\n", sep = "")
  invisible(x)
}
