# Argument checks shared by the user-facing functions. Every message names
# the argument and shows the offending value.

show_value <- function(x, n = 6) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return(sprintf("a data frame with %d rows", nrow(x)))
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (length(x) == 0) return(sprintf("%s(0)", class(x)[1]))
  v <- if (is.character(x) || is.factor(x)) paste0("\"", as.character(x), "\"") else format(x)
  v[is.na(x)] <- "NA"
  s <- paste(utils::head(v, n), collapse = ", ")
  if (length(x) > n) s <- paste0(s, ", ... (", length(x), " values)")
  s
}

stop_arg <- function(...) stop(sprintf(...), call. = FALSE)

check_count <- function(x, name, min = 0, len = 1) {
  if (!is.numeric(x) || length(x) != len || any(is.na(x)) || any(!is.finite(x)) ||
      any(x != round(x)) || any(x < min) || any(x > .Machine$integer.max))
    stop_arg("'%s' must be %s whole number%s of at least %d, got %s", name,
             if (len == 1) "a" else len, if (len == 1) "" else "s", min, show_value(x))
  invisible(as.integer(x))
}

check_prob <- function(x, name, len = NULL) {
  if (!is.numeric(x) || length(x) == 0 || (!is.null(len) && length(x) != len))
    stop_arg("'%s' must be %s in [0, 1], got %s", name,
             if (is.null(len)) "numbers" else if (len == 1) "a number" else paste(len, "numbers"),
             show_value(x))
  if (any(is.na(x)) || any(x < 0 | x > 1))
    stop_arg("'%s' must lie in [0, 1], got %s", name, show_value(x))
  invisible(x)
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x))
    stop_arg("'%s' must be TRUE or FALSE, got %s", name, show_value(x))
  invisible(x)
}

check_number <- function(x, name, lower = -Inf, upper = Inf, len = 1) {
  if (!is.numeric(x) || length(x) != len || any(!is.finite(x)) || any(x < lower) ||
      any(x > upper))
    stop_arg("'%s' must be %s finite number%s%s, got %s", name,
             if (len == 1) "a" else len, if (len == 1) "" else "s",
             if (is.finite(lower) && is.finite(upper)) sprintf(" in [%g, %g]", lower, upper)
             else if (is.finite(lower)) sprintf(" >= %g", lower) else "",
             show_value(x))
  invisible(x)
}
