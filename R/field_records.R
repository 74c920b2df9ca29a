# Field records that build_candidates() reads besides ids and sexes: birth
# and death times given as years or as dates, seasons in which adults were
# present, and the coordinates of offspring (a seed takes the position of
# its known mother when asked).

# Every individual can be either parent: a population without a sex column.
all_hermaphrodites <- function(n) {
  list(dam = rep(TRUE, n), sire = rep(TRUE, n), female = rep(FALSE, n), male = rep(FALSE, n))
}

# A birth or death column as numbers: numbers as they are (years, or
# whatever unit the user keeps), dates (Date, date-times, or ISO text such
# as "2021-02-12") as decimal years or as days since 1970-01-01 by
# `unit`. The unit is kept as an attribute for messages.
time_column <- function(population, col, unit) {
  if (is.null(col)) return(structure(rep(NA_real_, nrow(population)), unit = NULL))
  v <- population[[col]]
  if (is.factor(v)) v <- as.character(v)
  if (is.numeric(v) && !inherits(v, c("Date", "POSIXt")))
    return(structure(as.numeric(v), unit = NULL))
  if (is.character(v)) {
    v <- trimws(v)
    v[v == ""] <- NA
    num <- suppressWarnings(as.numeric(v))
    if (all(is.na(v) | !is.na(num))) return(structure(num, unit = NULL))
    d <- as.Date(v, format = "%Y-%m-%d")
    bad <- !is.na(v) & is.na(d)
    if (any(bad))
      stop_arg("'population$%s' must hold numbers (years) or dates (Date or text like \"2021-02-12\"), got %s",
               col, show_value(unique(v[bad])))
    v <- d
  }
  if (inherits(v, "POSIXt")) v <- as.Date(v)
  if (!inherits(v, "Date"))
    stop_arg("'population$%s' must hold numbers (years) or dates (Date or text like \"2021-02-12\"), got %s",
             col, show_value(v))
  structure(dates_as_number(v, unit), unit = unit)
}

dates_as_number <- function(d, unit) {
  if (unit == "days") return(as.numeric(d))
  lt <- as.POSIXlt(d)
  year <- lt$year + 1900
  days_in_year <- ifelse((year %% 4 == 0 & year %% 100 != 0) | year %% 400 == 0, 366, 365)
  year + lt$yday / days_in_year
}

# How ages are counted, for messages: "years" or "days" for dates, the
# birth column's own unit for numbers.
time_unit_label <- function(b) {
  u <- attr(b, "unit")
  if (is.null(u)) "in the units of the birth column" else u
}

# Which rows of the (candidate, offspring) grid meet the presence table: a
# candidate must be recorded present in the season of the offspring's
# birth. Offspring without a birth season keep every candidate.
present_at_birth <- function(presence, ids, grid, b, birth_raw) {
  if (!is.data.frame(presence) || !all(c("id", "season") %in% names(presence)))
    stop_arg("'presence' must be a data frame with columns id and season (one row per individual and season in which it was present)")
  if (is.null(birth_raw))
    stop_arg("'presence' needs the offspring's birth season: give the birth column ('birth')")
  pid <- clean_ids(presence$id)
  season <- season_key(presence$season)
  if (anyNA(pid) || anyNA(season))
    stop_arg("'presence' has missing ids or seasons (rows %s)",
             show_value(which(is.na(pid) | is.na(season))))
  stray <- setdiff(pid, ids)
  if (length(stray))
    warning(sprintf("'presence' lists ids that are not in 'population': %s", show_value(stray)),
            call. = FALSE)
  off_season <- season_key(birth_raw)[grid$o]
  key <- paste(ids[grid$c], off_season, sep = "\r")
  is.na(off_season) | key %in% paste(pid, season, sep = "\r")
}

# Seasons compared as text: 2021 and "2021" are one season, a date its ISO
# form.
season_key <- function(x) {
  if (inherits(x, "POSIXt")) x <- as.Date(x)
  x <- trimws(as.character(x))
  x[!is.na(x) & x == ""] <- NA
  x
}

# Coordinates with offspring that have none given their known mother's
# (offspring_coords = "mother"); warns about offspring and candidate
# parents left without coordinates, whose distances would be NA.
offspring_xy <- function(x, y, ids, offspring, dam, mode, coords, role_of) {
  oi <- match(offspring, ids)
  lost <- is.na(x[oi]) | is.na(y[oi])
  if (mode == "mother") {
    mi <- match(dam, ids)
    take <- lost & !is.na(mi)
    x[oi[take]] <- x[mi[take]]
    y[oi[take]] <- y[mi[take]]
    lost <- is.na(x[oi]) | is.na(y[oi])
  }
  if (any(lost))
    warning(sprintf("offspring without coordinates ('%s', '%s'): %s; their distance to every candidate is NA, and a distance covariate cannot be fitted for them; %s",
                    coords[1], coords[2], show_value(offspring[lost]),
                    if (mode == "mother") "their known mother has no coordinates either (or none is recorded)"
                    else "give their coordinates, or offspring_coords = \"mother\" to give them the position of their known mother (as for seeds collected on a mother)"),
            call. = FALSE)
  adults <- setdiff(which(role_of$dam | role_of$sire), oi)
  nocoord <- adults[is.na(x[adults]) | is.na(y[adults])]
  if (length(nocoord))
    warning(sprintf("candidate parents without coordinates ('%s', '%s'): %s; their distances are NA",
                    coords[1], coords[2], show_value(ids[nocoord])), call. = FALSE)
  list(x = x, y = y)
}
