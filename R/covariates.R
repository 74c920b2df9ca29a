# The covariates of the parentage model: the blocks of the dam, sire and pair
# models built from the candidate table's columns, and their scaling to
# standard-deviation units (coefficients are reported in the user's units).

# Covariate blocks of the parentage model: for dams (us block, s block), for
# sires (us block, s block); rows per offspring are the kept candidates, the
# unsampled slot, then the candidates dropped by screening.
add_covariates <- function(dat, cand, lists, covariates, slot_values, share_beta,
                           merge = NULL) {
  noff <- dat$noff
  empty <- numeric(0)
  dat$npar <- rep(0L, 6)
  dat$beta_map <- integer(0)
  dat$nbeta <- 0L
  dat$beta_names <- character(0)
  dat$beta_positions <- character(0)
  dat$X <- list(Dus = empty, Sus = empty, DSus = empty, Ds = empty, Ss = empty, DSs = empty)
  dat$beta_scale <- numeric(0)
  if (is.null(covariates) || !length(covariates)) {
    if (!is.null(slot_values)) stop_arg("'slot_values' given without 'covariates'")
    return(dat)
  }
  if (!is.character(covariates) || anyNA(covariates) || anyDuplicated(covariates))
    stop_arg("'covariates' must be distinct column names of the candidate table, got %s",
             show_value(covariates))
  miss <- setdiff(covariates, names(cand))
  if (length(miss))
    stop_arg("'covariates' names columns that are not in the candidate table: %s",
             show_value(miss))
  if (!is.null(slot_values)) {
    if (!is.list(slot_values) || is.null(names(slot_values)))
      stop_arg("'slot_values' must be a named list, e.g. list(age = 4), got %s",
               show_value(slot_values))
    bad <- setdiff(names(slot_values), covariates)
    if (length(bad))
      stop_arg("'slot_values' names covariates that are not in 'covariates': %s",
               show_value(bad))
  }
  blocks <- list(dam = list(us = character(0), s = character(0)),
                 sire = list(us = character(0), s = character(0)))
  slot_val <- list()
  left_out <- character(0)
  for (v in covariates) {
    x <- cand[[v]]
    if (!is.numeric(x))
      stop_arg("covariate '%s' must be a numeric column, got values %s", v, show_value(x))
    if (any(is.infinite(x)))
      stop_arg("covariate '%s' has infinite values (rows %s)", v, show_value(which(is.infinite(x))))
    if (all(is.na(x))) stop_all_missing_covariate(v, cand)
    for (role in c("dam", "sire")) {
      r <- cand$role == role
      if (!any(r) || all(is.na(x[r]))) next
      if (anyNA(x[r]))
        stop_arg("covariate '%s' is missing for %d %s candidate%s (offspring %s)", v,
                 sum(r & is.na(x)), role, if (sum(r & is.na(x)) > 1) "s" else "",
                 show_value(unique(cand$offspring[r & is.na(x)])))
      sv <- slot_values[[v]]
      if (identical(v, merge$covariate)) sv <- merge_slot_value(merge, sv, role, dat$unsampled)
      why <- if (!identical(v, merge$covariate)) unidentified_covariate(x[r], cand$offspring[r], sv)
      if (!is.null(why)) {
        left_out <- c(left_out, sprintf("%s:%s (%s)", role, v, why))
        next
      }
      if (is.null(sv)) {
        blocks[[role]]$us <- c(blocks[[role]]$us, v)
        if (!dat$unsampled[[role]])
          stop_arg("covariate '%s' has no value for the unsampled %s: it needs the unsampled %s slot (unsampled = TRUE) or a value in 'slot_values'",
                   v, role, role)
        # an offspring with no sampled candidate of this role has the slot
        # alone: its value is then never compared with anything
      } else {
        if (!is.numeric(sv) || any(!is.finite(sv)) || !length(sv) %in% 1:2)
          stop_arg("'slot_values$%s' must be one number or c(dam = , sire = ), got %s", v,
                   show_value(sv))
        val <- if (length(sv) == 2) (if (is.null(names(sv))) sv[match(role, c("dam", "sire"))]
                                     else sv[[role]]) else sv
        if (is.null(val) || is.na(val))
          stop_arg("'slot_values$%s' has no value for the %s", v, role)
        blocks[[role]]$s <- c(blocks[[role]]$s, v)
        slot_val[[paste(role, v)]] <- unname(val)
      }
    }
  }
  report_unidentified(left_out)
  # Covariates enter the model centred and in standard-deviation units, so
  # that their units (metres or kilometres) change neither the proposal
  # scales nor the numerical range of the weights; coefficients are
  # reported back on the covariate's own scale (beta_scale).
  sc <- covariate_scaling(cand, covariates, keep = merge$covariate)
  for (v in covariates) cand[[v]] <- (cand[[v]] - sc$centre[[v]]) / sc$scale[[v]]
  for (k in names(slot_val)) {
    v <- sub("^(dam|sire) ", "", k)
    slot_val[[k]] <- (slot_val[[k]] - sc$centre[[v]]) / sc$scale[[v]]
  }
  # design rows: kept candidates, slot, dropped candidates
  design <- function(role, vars, block) {
    if (!length(vars)) return(empty)
    rows <- cand[cand$role == role, , drop = FALSE]
    vals <- as.matrix(rows[, vars, drop = FALSE])
    by_off <- split(seq_len(nrow(rows)), factor(rows$off_index, levels = seq_len(noff)))
    slot <- if (dat$unsampled[[role]]) {
      if (block == "us") matrix(0, 1, length(vars))
      else matrix(vapply(vars, function(v) slot_val[[paste(role, v)]], 0), 1)
    }
    unlist(lapply(by_off, function(r) {
      ex <- rows$excluded[r]
      m <- rbind(vals[r[!ex], , drop = FALSE], slot, vals[r[ex], , drop = FALSE])
      as.numeric(t(m))
    }), use.names = FALSE)
  }
  dat$X$Dus <- design("dam", blocks$dam$us, "us")
  dat$X$Ds <- design("dam", blocks$dam$s, "s")
  dat$X$Sus <- design("sire", blocks$sire$us, "us")
  dat$X$Ss <- design("sire", blocks$sire$s, "s")
  dat$npar <- as.integer(c(length(blocks$dam$us), length(blocks$dam$s), length(blocks$sire$us),
                           length(blocks$sire$s), 0, 0))
  lab <- function(role, v) if (length(v)) paste0(role, ":", v) else character(0)
  pos_names <- c(lab("dam", blocks$dam$us), lab("dam", blocks$dam$s),
                 lab("sire", blocks$sire$us), lab("sire", blocks$sire$s))
  free <- if (share_beta) sub("^(dam|sire):", "", pos_names) else pos_names
  dat$beta_positions <- pos_names
  dat$beta_names <- unique(free)
  dat$beta_map <- as.integer(match(free, dat$beta_names) - 1L)
  dat$nbeta <- length(dat$beta_names)
  dat$covariate_scaling <- data.frame(covariate = covariates, centre = unname(sc$centre),
                                      scale = unname(sc$scale), stringsAsFactors = FALSE)
  dat$beta_scale <- unname(sc$scale[sub("^(dam|sire):", "", dat$beta_names)])
  dat
}

# Centre (mean) and scale (standard deviation) of every covariate over the
# candidate rows that hold it; a covariate without spread keeps scale 1. The
# covariates in `keep` enter as they are (centre 0, scale 1).
covariate_scaling <- function(cand, covariates, keep = NULL) {
  centre <- stats::setNames(numeric(length(covariates)), covariates)
  scale <- stats::setNames(rep(1, length(covariates)), covariates)
  for (v in setdiff(covariates, keep)) {
    x <- cand[[v]][!is.na(cand[[v]])]
    centre[[v]] <- if (length(x)) mean(x) else 0
    s <- if (length(x) > 1) stats::sd(x) else NA
    scale[[v]] <- if (is.finite(s) && s > 0) s else 1
  }
  list(centre = centre, scale = scale)
}

# Coefficients between the covariates' own units (user) and the units of
# the model (standard deviations); per stored sample in the rows of a matrix.
beta_scale_of <- function(data) {
  s <- data$beta_scale
  if (is.null(s)) rep(1, data$nbeta) else s
}

beta_to_model <- function(data, beta) beta * beta_scale_of(data)

beta_to_user <- function(data, beta) {
  if (is.matrix(beta)) sweep(beta, 2, beta_scale_of(data), "/") else beta / beta_scale_of(data)
}
