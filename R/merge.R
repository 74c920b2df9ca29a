# Population merging: candidate parents drawn from two populations, marked by
# a 0/1 covariate. For every offspring the coefficient of that covariate is
# offset by log(n1 / n0), the log ratio of the two populations' sizes (the
# unsampled parents counted in the population they join): at a coefficient of
# 0 the odds between candidates of the two populations follow the ratio of
# their sizes, and the coefficient measures the departure. The native model
# reads one merge variable per role that uses the marker: the index of its
# coefficient, the population the unsampled parents join, and a block of
# sizes (first population for every offspring, then the second).

# The merge arguments of prepare_data() checked and put in one list (NULL
# without merging): the marker's name, the population the unsampled parents
# join (NA for neither) and an offspring x 2 matrix of sizes per role.
check_merge <- function(merge, merge_sizes, merge_unsampled, covariates, offspring) {
  if (is.null(merge)) {
    if (!is.null(merge_sizes)) stop_arg("'merge_sizes' given without 'merge'")
    if (!(length(merge_unsampled) == 1 && is.na(merge_unsampled)))
      stop_arg("'merge_unsampled' given without 'merge'")
    return(NULL)
  }
  if (!is.character(merge) || length(merge) != 1 || is.na(merge) || !merge %in% covariates)
    stop_arg("'merge' must name one of the 'covariates' (a 0/1 column marking the second population), got %s",
             show_value(merge))
  u <- merge_unsampled
  if (length(u) != 1 || !(is.na(u) || (is.numeric(u) && u %in% 0:1)))
    stop_arg("'merge_unsampled' must be 0, 1 or NA (the population the unsampled parents belong to, or neither), got %s",
             show_value(u))
  if (is.null(merge_sizes))
    stop_arg("'merge' needs 'merge_sizes': the numbers of individuals in populations 0 and 1")
  roles <- if (is.list(merge_sizes) && !is.data.frame(merge_sizes)) {
    bad <- setdiff(names(merge_sizes), c("dam", "sire"))
    if (is.null(names(merge_sizes)) || length(bad))
      stop_arg("'merge_sizes' as a list must have elements dam and/or sire, got %s",
               show_value(if (is.null(names(merge_sizes))) "unnamed" else bad))
    merge_sizes
  } else {
    list(dam = merge_sizes, sire = merge_sizes)
  }
  sizes <- lapply(stats::setNames(nm = names(roles)), function(role) {
    what <- if (identical(roles$dam, roles$sire)) "merge_sizes" else paste0("merge_sizes$", role)
    merge_size_table(roles[[role]], offspring, what)
  })
  list(covariate = merge, unsampled = if (is.na(u)) NA_integer_ else as.integer(u),
       sizes = sizes)
}

# Sizes of populations 0 and 1 for every offspring, as an offspring x 2
# matrix: from two numbers for all offspring, or a matrix or data frame with
# columns n0 and n1 (or two columns in that order), its rows in offspring
# order or named by offspring (row names or an 'offspring' column).
merge_size_table <- function(x, offspring, what) {
  noff <- length(offspring)
  ids <- NULL
  if (is.data.frame(x)) {
    if ("offspring" %in% names(x)) {
      ids <- clean_ids(x$offspring)
      x <- x[setdiff(names(x), "offspring")]
    } else if (.row_names_info(x) > 0) {
      ids <- clean_ids(rownames(x))
    }
    if (!all(vapply(x, is.numeric, TRUE)))
      stop_arg("'%s' must hold numeric sizes, got columns %s", what, show_value(names(x)))
    x <- as.matrix(x)
  } else if (is.matrix(x) && !is.null(rownames(x))) {
    ids <- clean_ids(rownames(x))
  } else if (is.numeric(x) && is.null(dim(x)) && length(x) == 2) {
    if (all(c("n0", "n1") %in% names(x))) x <- x[c("n0", "n1")]
    x <- matrix(x, noff, 2, byrow = TRUE)
  }
  if (!is.numeric(x) || !is.matrix(x) || ncol(x) != 2)
    stop_arg("'%s' must be two sizes (populations 0 and 1) or a table with columns n0 and n1, got %s",
             what, show_value(x))
  if (!is.null(colnames(x)) && all(c("n0", "n1") %in% colnames(x))) x <- x[, c("n0", "n1")]
  if (!is.null(ids)) {
    m <- match(offspring, ids)
    if (anyNA(m))
      stop_arg("'%s' has no sizes for offspring %s", what, show_value(offspring[is.na(m)]))
    x <- x[m, , drop = FALSE]
  } else if (nrow(x) != noff) {
    stop_arg("'%s' must have one row per offspring (%d), got %d", what, noff, nrow(x))
  }
  if (anyNA(x) || any(!is.finite(x)) || any(x < 0))
    stop_arg("'%s' must hold finite sizes of at least 0, got %s", what,
             show_value(x[is.na(x) | !is.finite(x) | x < 0]))
  unname(matrix(as.double(x), noff, 2))
}

# The unsampled slot of the marker sits in the population its parents join:
# that is its value, and a value given in 'slot_values' must agree. Without
# an unsampled slot of that role the value is never read.
merge_slot_value <- function(merge, sv, role, unsampled) {
  if (!unsampled[[role]]) return(if (is.null(sv)) 0 else sv)
  if (is.na(merge$unsampled)) return(sv)
  if (is.null(sv)) return(merge$unsampled)
  if (!is.numeric(sv) || any(sv != merge$unsampled))
    stop_arg("'slot_values$%s' (%s) contradicts merge_unsampled = %d: the unsampled parents belong to population %d",
             merge$covariate, show_value(sv), merge$unsampled, merge$unsampled)
  sv
}

# The merge variables of the native model: one per role whose coefficients
# include the marker.
add_merge <- function(dat, merge) {
  dat$merge <- NULL
  if (is.null(merge)) return(dat)
  v <- merge$covariate
  x <- dat$candidates[[v]]
  if (any(!is.na(x) & !x %in% 0:1))
    stop_arg("the merge covariate '%s' must be 0 (first population) or 1 (second), got %s", v,
             show_value(unique(x[!is.na(x) & !x %in% 0:1])))
  pos <- match(paste0(c("dam", "sire"), ":", v), dat$beta_positions)
  roles <- c("dam", "sire")[!is.na(pos)]
  if (!length(roles))
    stop_arg("the merge covariate '%s' has no value for any candidate", v)
  miss <- setdiff(roles, names(merge$sizes))
  if (length(miss))
    stop_arg("'merge_sizes' has no sizes for the %s, whose candidates carry '%s'", miss[1], v)
  us <- vapply(roles, function(r) if (dat$unsampled[[r]] && !is.na(merge$unsampled))
                                    merge$unsampled else -1L, 0L)
  for (k in seq_along(roles)) {
    n <- merge$sizes[[roles[k]]]
    for (p in 0:1) {
      empty <- n[, p + 1] == 0 & us[k] != p
      if (any(empty))
        stop_arg("population %d of the %ss is empty for offspring %s (size 0, and the unsampled %ss do not join it)",
                 p, roles[k], show_value(dat$offspring[empty]), roles[k])
    }
  }
  dat$merge <- list(covariate = v, roles = roles, unsampled = merge$unsampled,
                    sizes = merge$sizes[roles], V = as.integer(pos[!is.na(pos)] - 1L),
                    US = as.integer(us),
                    N = as.double(unlist(lapply(merge$sizes[roles], as.vector))))
  dat
}

# The merge variables as the native routines take them.
merge_native <- function(data) {
  m <- data$merge
  list(nmerge = length(m$V), mergeV = as.integer(m$V), mergeUS = as.integer(m$US),
       mergeN = as.double(m$N))
}
