# Argument checks shared by the user-facing functions. Every message names
# the argument and shows the offending value.

show_value <- function(x, n = 6) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return(sprintf("a data frame with %d rows", nrow(x)))
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (length(x) == 0) return(sprintf("%s(0)", class(x)[1]))
  v <- if (is.character(x) || is.factor(x)) paste0("\"", as.character(x), "\"") else format(x)
  v[is.na(x)] <- "NA"
  show_list(v, n)
}

# Items already written out (ids, "\"T05\" of offspring \"S039\""), joined
# and cut to the first few with a count, so that a message about 300
# offspring stays one line.
show_list <- function(items, n = 6) {
  s <- paste(utils::head(items, n), collapse = ", ")
  if (length(items) > n) s <- paste0(s, ", ... (", length(items), " values)")
  s
}

stop_arg <- function(...) stop(sprintf(...), call. = FALSE)

# A warning about the data (ids not matched, offspring without genotypes)
# of a class that callers reading the same data a second time can muffle.
warn_data <- function(...) {
  warning(structure(class = c("deredov_report", "warning", "condition"),
                    list(message = sprintf(...), call = NULL)))
}

check_count <- function(x, name, min = 0, len = 1, max = .Machine$integer.max) {
  if (!is.numeric(x) || length(x) != len || any(is.na(x)) || any(!is.finite(x)) ||
      any(x != round(x)) || any(x < min) || any(x > .Machine$integer.max))
    stop_arg("'%s' must be %s whole number%s of at least %d, got %s", name,
             if (len == 1) "a" else len, if (len == 1) "" else "s", min, show_value(x))
  if (any(x > max))
    stop_arg("'%s' must be at most %d, got %s", name, as.integer(max), show_value(x))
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

# The flat vectors of a prepared data set go to the native library as they
# are, and it cannot see their lengths: a data object changed after
# prepare_data() (a vector shortened, an index out of range, NA in a count)
# must stop here with the name of the broken component rather than make the
# library read past the end of a vector. One linear pass over each vector.
check_data_structure <- function(data, name = "data") {
  bad <- function(what, ...)
    stop_arg("'%s' is not a consistent prepared data set (was it changed after prepare_data()?): %s",
             name, sprintf(what, ...))
  int_vec <- function(field, len = NULL, lo = -Inf, hi = Inf) {
    x <- data[[field]]
    if (!is.numeric(x) || (!is.null(len) && length(x) != len))
      bad("'%s' must be %s, got %s", field,
          if (is.null(len)) "integers" else sprintf("%d integer%s", len, if (len == 1) "" else "s"),
          show_value(x))
    if (length(x) && (anyNA(x) || any(!is.finite(x)) || any(x != round(x)) || any(x < lo) ||
                      any(x > hi)))
      bad("'%s' must hold whole numbers in %s..%s, got %s", field, format(lo), format(hi),
          show_value(x[is.na(x) | !is.finite(x) | x != round(x) | x < lo | x > hi]))
    as.integer(x)
  }
  imax <- .Machine$integer.max
  nind <- int_vec("nind", 1, 0, imax)
  noff <- int_vec("noff", 1, 0, imax)
  nloci <- int_vec("nloci", 1, 1, imax)
  nsamp <- int_vec("nsamp", 1, 0, imax)
  ncat <- int_vec("ncat", 1, 1, imax)
  mtype <- int_vec("mtype", 1, 1, 3)
  # a mixed set (mtype 3) gives the type of every locus
  ltype <- if (mtype == 3L) int_vec("ltype", nloci, 1, 2) else rep(mtype, nloci)
  nall <- int_vec("nall", nloci, 2, imax)
  if (any(nall[ltype == 2L] != 2L)) bad("a dominant locus must have 2 alleles in 'nall'")
  int_vec("maxall", 1, max(nall), max(nall))
  if (nind < 1) bad("'nind' is 0")
  w <- if (mtype == 2L) nloci else 2 * nloci
  if (as.double(nsamp) * w > imax) bad("%d samples of %d loci are too many", nsamp, nloci)
  id <- int_vec("id", nsamp, 0, nind - 1)
  if (nsamp > 0 && (id[1] != 0L || id[nsamp] != nind - 1L || any(diff(id) < 0L) ||
                    any(diff(id) > 1L)))
    bad("'id' must list every individual 0..%d in order", nind - 1L)
  int_vec("maxrep", 1, max(tabulate(id + 1L, nind)), imax)
  int_vec("categories", nsamp, 0, ncat - 1)
  hi <- if (mtype == 2L) rep(1L, nloci) else rep(nall - 1L, each = 2)
  G <- data$Gobs
  if (!is.numeric(G) || length(G) != nsamp * w)
    bad("'Gobs' must hold %d codes (%d samples x %d), got %d", nsamp * w, nsamp, w, length(G))
  G <- matrix(G, nrow = w)   # one column per sample
  ok <- !is.na(G) & (G == missing_allele | (G >= 0 & G <= hi & G == round(G)))
  if (!all(ok)) bad("'Gobs' holds codes outside the alleles of their locus: %s",
                    show_value(G[!ok]))
  A <- data$A
  if (!is.numeric(A) || length(A) != sum(nall) || anyNA(A) || any(A < 0 | A > 1))
    bad("'A' must hold %d frequencies in [0, 1], got %s", sum(nall), show_value(A))
  sums <- rowsum(A, rep(seq_len(nloci), nall))
  if (any(abs(sums - 1) > 1e-6))
    bad("the frequencies 'A' of locus %d sum to %g, not 1", which(abs(sums - 1) > 1e-6)[1],
        sums[which(abs(sums - 1) > 1e-6)[1]])
  offid <- int_vec("offid", noff, 0, nind - 1)
  if (anyDuplicated(offid)) bad("'offid' lists an individual twice")
  if (!is.character(data$offspring) || length(data$offspring) != noff)
    bad("'offspring' must hold %d ids", noff)
  if (!is.character(data$ind_ids) || length(data$ind_ids) != nind)
    bad("'ind_ids' must hold %d ids", nind)
  us <- data$unsampled
  if (!is.logical(us) || length(us) != 2 || anyNA(us) || !setequal(names(us), c("dam", "sire")))
    bad("'unsampled' must be c(dam = , sire = )")
  for (role in c("dam", "sire")) {
    n <- int_vec(paste0("n", role), noff, 1, imax)
    nt <- int_vec(paste0("nt", role), noff, 1, imax)
    if (any(nt < n)) bad("'nt%s' is below 'n%s'", role, role)
    ids <- int_vec(paste0(role, "id"), sum(n), 0, nind)
    last <- cumsum(n)
    if (us[[role]] && any(ids[last] != nind))
      bad("the last %s of every list must be the unsampled slot %d", role, nind)
    slot <- ids == nind
    if (any(slot[-last]) || (!us[[role]] && any(slot)))
      bad("'%sid' holds the unsampled slot %d inside a list", role, nind)
    own <- rep(offid, n) == ids
    if (any(own)) bad("offspring %s is its own candidate %s",
                      show_value(data$offspring[rep(seq_len(noff), n)[own]]), role)
  }
  nusd <- int_vec("nusd", 1, 0, if (us[["dam"]]) imax else 0)
  nuss <- int_vec("nuss", 1, 0, if (us[["sire"]]) imax else 0)
  int_vec("usdamcat", noff, 0, max(nusd - 1, 0))
  int_vec("ussirecat", noff, 0, max(nuss - 1, 0))
  if (length(data$us_names) != as.double(nusd) + nuss)
    bad("'us_names' must hold %g names", as.double(nusd) + nuss)
  npar <- int_vec("npar", 6, 0, imax)
  nbeta <- int_vec("nbeta", 1, 0, imax)
  int_vec("beta_map", sum(npar), 0, nbeta - 1)
  if (length(data$beta_names) != nbeta) bad("'beta_names' must hold %d names", nbeta)
  bs <- data$beta_scale
  if (!is.null(bs) && (!is.numeric(bs) || length(bs) != nbeta || any(!is.finite(bs)) ||
                       any(bs <= 0)))
    bad("'beta_scale' must hold %d positive numbers, got %s", nbeta, show_value(bs))
  X <- data$X
  rows <- c(Dus = sum(data$ntdam), Ds = sum(data$ntdam), Sus = sum(data$ntsire),
            Ss = sum(data$ntsire), DSus = sum(as.double(data$ntdam) * data$ntsire),
            DSs = sum(as.double(data$ntdam) * data$ntsire))
  np <- c(Dus = npar[1], Ds = npar[2], Sus = npar[3], Ss = npar[4], DSus = npar[5],
          DSs = npar[6])
  if (!is.list(X)) bad("'X' must be a list of covariate blocks")
  for (b in names(rows)) {
    x <- X[[b]]
    if (!is.null(x) && !is.numeric(x)) bad("covariate block '%s' is not numeric", b)
    if (length(x) != rows[[b]] * np[[b]] || (length(x) && any(!is.finite(x))))
      bad("covariate block '%s' must hold %g finite values, got %s", b, rows[[b]] * np[[b]],
          show_value(x))
  }
  m <- data$merge
  if (!is.null(m)) {
    nm <- length(m$V)
    int_vec2 <- function(x, what, lo, hi)
      if (!is.numeric(x) || length(x) != nm || anyNA(x) || any(x != round(x) | x < lo | x > hi))
        bad("'merge$%s' must hold %d whole numbers in %d..%d, got %s", what, nm, lo, hi,
            show_value(x))
    int_vec2(m$V, "V", 0, sum(npar[1:4]) - 1)
    int_vec2(m$US, "US", -1, 1)
    if (!is.numeric(m$N) || length(m$N) != 2 * noff * nm || anyNA(m$N) || any(!is.finite(m$N)))
      bad("'merge$N' must hold %g finite sizes, got %s", 2 * noff * nm, show_value(m$N))
  }
  invisible(data)
}

# Runs a native call; its error messages, which count offspring and
# individuals from 1 in the library's order, are rewritten with the user's
# ids ("offspring 18 (individual 58)" becomes "offspring \"O018\"").
with_user_ids <- function(data, expr) {
  tryCatch(expr, error = function(e) {
    stop(native_ids_to_user(conditionMessage(e), data), call. = FALSE)
  })
}

native_ids_to_user <- function(msg, data) {
  swap <- function(msg, rx, ids) {
    m <- gregexpr(rx, msg, perl = TRUE)[[1]]
    if (m[1] < 0) return(msg)
    hits <- regmatches(msg, list(m))[[1]]
    k <- as.integer(sub("\\D*(\\d+).*", "\\1", hits))
    ok <- !is.na(k) & k >= 1 & k <= length(ids)
    rep <- ifelse(ok, sprintf("%s \"%s\"", sub(" .*", "", hits), ids[pmin(pmax(k, 1), length(ids))]),
                  hits)
    regmatches(msg, list(m)) <- list(rep)
    msg
  }
  msg <- gsub("(offspring \\d+) \\(individual \\d+\\)", "\\1", msg, perl = TRUE)
  msg <- swap(msg, "offspring \\d+", data$offspring)
  swap(msg, "individual \\d+", data$ind_ids)
}

check_freqs <- function(freqs, data) {
  if (is.null(freqs)) return(data$A)
  f <- if (is.list(freqs)) freqs else NULL
  if (is.null(f)) {
    if (!is.numeric(freqs) || length(freqs) != sum(data$nall))
      stop_arg("'freqs' must be a list of one frequency vector per locus or %d numbers, got %s",
               sum(data$nall), show_value(freqs))
    ends <- cumsum(data$nall)
    f <- lapply(seq_along(ends), function(l) freqs[(ends[l] - data$nall[l] + 1):ends[l]])
  }
  if (length(f) != data$nloci)
    stop_arg("'freqs' must have one vector per locus (%d), got %d", data$nloci, length(f))
  for (l in seq_along(f)) {
    x <- f[[l]]
    if (!is.numeric(x) || length(x) != data$nall[l] || anyNA(x) || any(x < 0))
      stop_arg("'freqs' of locus %d must be %d non-negative numbers, got %s", l, data$nall[l],
               show_value(x))
    if (abs(sum(x) - 1) > 1e-6)
      stop_arg("'freqs' of locus %d must sum to 1, sum to %g", l, sum(x))
  }
  # every allele of the data was observed: a frequency of 0 makes the data
  # impossible (likelihoods of 0 for every pair and for unrelated parents)
  for (l in seq_along(f)) {
    if (any(f[[l]] <= 0)) {
      a <- which(f[[l]] <= 0)[1]
      lab <- if (locus_types(data$genotypes)[l] == "codominant") data$genotypes$alleles[[l]][a]
             else c("absent", "present")[a]
      stop_arg("'freqs' of locus %d give allele %s frequency 0, but it is observed in the data; frequencies must be positive",
               l, show_value(lab))
    }
  }
  as.numeric(unlist(f))
}

check_data <- function(data, name = "data") {
  if (!inherits(data, "deredov_data"))
    stop_arg("'%s' must be prepared by prepare_data(), got an object of class %s", name,
             show_value(class(data)))
  check_data_structure(data, name)
}
