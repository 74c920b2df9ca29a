# Covariate coefficients the data cannot inform. A coefficient weighs the
# candidates of one offspring against each other; the unsampled parent,
# whose value is unknown, carries the mean weight of the sampled ones. A
# covariate that takes one value among the candidates of every offspring
# (a constant column, or a role in which every offspring has a single
# candidate, as when every mother is known) then cancels from every
# probability, and its coefficient would only wander over its prior.

# Why the coefficient of one role's covariate is not identified (NULL when
# it is): x the covariate over the role's rows, off their offspring, sv the
# unsampled slot's value when given (a known value breaks the tie).
unidentified_covariate <- function(x, off, sv) {
  if (!is.null(sv)) {
    vals <- unique(c(x, sv))
    if (length(vals) == 1) return("the same value for every candidate and the unsampled slot")
    return(NULL)
  }
  if (length(unique(x)) == 1) return("the same value for every candidate")
  spread <- tapply(x, off, function(v) length(unique(v)) > 1)
  if (!any(spread)) {
    single <- all(table(off) == 1)
    return(if (single) "every offspring has a single candidate of this role, e.g. a known parent"
           else "one value among the candidates of every offspring")
  }
  NULL
}

report_unidentified <- function(left_out) {
  if (!length(left_out)) return(invisible())
  message(sprintf("coefficient%s left out, as the data cannot inform %s: %s",
                  if (length(left_out) > 1) "s" else "",
                  if (length(left_out) > 1) "them" else "it", show_list(left_out)))
}

# A covariate with no value in any row: typically a distance whose
# offspring have no coordinates.
stop_all_missing_covariate <- function(v, cand) {
  hint <- if (identical(v, "distance"))
    "; distances are NA when the offspring have no coordinates: give their coordinates, or build_candidates(..., offspring_coords = \"mother\") to give them their known mother's position"
  else ""
  stop_arg("covariate '%s' is missing (NA) in every row of the candidate table (offspring %s), so no effect of it could be fitted%s",
           v, show_value(unique(cand$offspring)), hint)
}
