# Random malformed inputs for the R interface. Each case is a call of a
# user-facing function with one thing broken: an argument replaced by a junk
# value, a cell of an input table spoiled, a component of a prepared data set
# corrupted, or frequencies that do not add up. A case passes when the call
# ends in an R error that says what is wrong, or returns a result without
# NaN; a crash of the process, a hang or an internal R error message fails it.
#
# hostile_run() needs helper-rapi.R and is meant to run in a separate R
# process (it may find a crash); it writes each case to `log` before running
# it, so the case that ended a process can be reported.

hostile_junk <- function() {
  list(NA, NA_character_, NA_real_, -1, 0, 1.5, -0.5, 1e300, -1e300, Inf, -Inf, NaN, "abc", "",
       TRUE, NULL, list(1), character(0), numeric(0), c(1, 2, 3), factor("a"),
       .Machine$integer.max + 1, matrix(1:4, 2), function() 1, data.frame(), 2147483647L,
       -2147483647L, c(a = 1), list(dam = "x", sire = NA))
}

# Messages of R's own that mean an argument slipped past the checks.
hostile_internal <- paste(c(
  "subscript out of bounds", "missing value where TRUE/FALSE needed", "argument of length 0",
  "non-numeric argument", "invalid 'type'", "object of type", "replacement has",
  "arguments imply differing number of rows", "NAs are not allowed in subscripted",
  "undefined columns selected", "operator is invalid", "incorrect number of dimensions",
  "foreign function call", "MATLIB", "non-conformable", "invalid subscript",
  "argument is not interpretable as logical", "cannot coerce", "is not TRUE",
  "the condition has length", "could not find function", "attempt to apply non-function",
  "unused argument", "NA/NaN argument", "invalid argument to unary operator",
  "comparison \\(", "is missing, with no default", "dims \\[product", "must be atomic",
  "invalid 'times'", "invalid 'length.out'"), collapse = "|")

# TRUE when x (a result) holds no NaN anywhere.
hostile_no_nan <- function(x, depth = 0) {
  if (depth > 6) return(TRUE)
  if (is.numeric(x)) return(!any(is.nan(x)))
  if (is.list(x)) return(all(vapply(x, hostile_no_nan, TRUE, depth = depth + 1)))
  TRUE
}

hostile_outcome <- function(f, seconds = 30) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  r <- tryCatch(suppressWarnings(f()), error = function(e) e)
  setTimeLimit(elapsed = Inf)
  if (inherits(r, "error")) {
    msg <- conditionMessage(r)
    ok <- nchar(msg) >= 10 && !grepl(hostile_internal, msg) &&
      !grepl("elapsed time limit", msg)
    return(list(kind = "error", ok = ok, message = msg))
  }
  list(kind = "result", ok = hostile_no_nan(r), message = "")
}

hostile_fixture <- function() {
  g <- rapi_genotypes()
  cand <- rapi_candidates()
  pop <- rapi_population()
  dat <- prepare_data(g, cand, population = pop, covariates = "dist")
  ped <- data.frame(offspring = c("o1", "o2", "o3"), dam = c("d1", "d2", NA),
                    sire = c("s1", NA, "s2"), stringsAsFactors = FALSE)
  fit <- run_parentage(dat, nitt = 60, burnin = 10, thin = 1, tune = FALSE, seed = 1)
  list(g = g, cand = cand, pop = pop, dat = dat, ped = ped, fit = fit)
}

# One random case: a description and a function that makes the call.
hostile_case <- function(fx) {
  junk <- hostile_junk()
  pick <- function(x) x[[sample.int(length(x), 1)]]
  jk <- sample.int(length(junk), 1)
  jv <- junk[[jk]]
  short <- 2L
  calls <- list(
    read_genotypes = function(a) do.call(read_genotypes, c(list(data = fx$g), a)),
    prepare_data = function(a) do.call(prepare_data, c(list(genotypes = fx$g, candidates = fx$cand,
                                                            population = fx$pop), a)),
    screen_pairs = function(a) do.call(screen_pairs, c(list(data = fx$dat, n_sim = 5), a)),
    legal_genotypes = function(a) do.call(legal_genotypes, c(list(data = fx$dat,
                                                                  pedigree = fx$ped), a)),
    run_parentage = function(a) do.call(run_parentage, c(list(data = fx$dat, nitt = 30,
                                                              burnin = 10, thin = 1,
                                                              tune = FALSE), a)),
    build_candidates = function(a) do.call(build_candidates, c(list(population = fx$pop,
                                                                    offspring = c("o1", "o2")), a)),
    simulate_parentage = function(a) do.call(simulate_parentage, c(list(
      n_offspring = 5, n_dams = 3, n_sires = 3, n_loci = 3, seed = 1), a)),
    candidate_probs = function(a) do.call(candidate_probs, c(list(fit = fx$fit), a)),
    summary = function(a) do.call(summary, c(list(object = fx$fit), a)),
    genotype_summary = function(a) do.call(genotype_summary, a))
  args <- list(
    read_genotypes = c("data", "id", "category", "loci", "marker", "na_codes"),
    prepare_data = c("genotypes", "candidates", "offspring", "population", "unsampled",
                     "us_category", "covariates", "slot_values", "share_beta", "max_mismatch"),
    screen_pairs = c("data", "E1", "E2", "freqs", "n_sim", "sampled", "levels", "seed"),
    legal_genotypes = c("data", "pedigree", "freqs", "seed"),
    run_parentage = c("data", "nitt", "burnin", "thin", "estimate", "start", "priors",
                      "per_locus", "chains", "tune", "tune_iter", "store_genotypes",
                      "store_freqs", "verbose", "seed"),
    build_candidates = c("population", "offspring", "id", "sex", "birth", "female", "min_age",
                         "coords", "max_mismatch"),
    simulate_parentage = c("n_offspring", "n_dams", "n_sires", "n_loci", "n_alleles", "E1",
                           "E2", "missing", "freqs", "beta", "n_candidates"),
    candidate_probs = c("fit", "offspring", "min_prob"), summary = "object",
    genotype_summary = "fit")
  kind <- sample(c("argument", "table", "data", "freqs", "start", "layout"), 1,
                 prob = c(0.3, 0.2, 0.25, 0.075, 0.075, 0.1))
  if (kind == "layout") return(hostile_layout(fx))
  if (kind == "argument") {
    fn <- pick(as.list(names(calls)))
    a <- pick(as.list(args[[fn]]))
    val <- list(jv)
    names(val) <- a
    return(list(what = sprintf("%s(%s = junk[[%d]])", fn, a, jk),
                call = function() calls[[fn]](val)))
  }
  if (kind == "table") {
    tab <- sample(c("g", "cand", "pop"), 1)
    x <- fx[[tab]]
    i <- sample.int(nrow(x), 1)
    j <- sample.int(ncol(x), 1)
    v <- pick(list(NA, -1, 1e300, "", "zz", Inf, "o1", "d1", 0.5, "s2", TRUE))
    x[i, j] <- v
    g <- fx$g; cand <- fx$cand; pop <- fx$pop
    assign(tab, x)
    return(list(what = sprintf("%s[%d, %d] <- %s", tab, i, j, format(v)),
                call = function() {
                  d <- prepare_data(g, cand, population = pop, covariates = "dist")
                  screen_pairs(d, n_sim = 0)
                  run_parentage(d, nitt = 20, burnin = 5, thin = 1, tune = FALSE)
                }))
  }
  if (kind == "data") {
    fields <- c("nind", "noff", "nloci", "nall", "maxall", "mtype", "nsamp", "id", "categories",
                "ncat", "Gobs", "maxrep", "offid", "A", "ndam", "nsire", "ntdam", "ntsire",
                "damid", "sireid", "nusd", "nuss", "usdamcat", "ussirecat", "npar", "beta_map",
                "nbeta")
    f <- sample(fields, 1)
    d <- fx$dat
    x <- d[[f]]
    k <- sample.int(max(length(x), 1), 1)
    how <- sample(c("drop", "append", "NA", "negative", "huge", "nind", "char", "zero", "plus1"), 1)
    x <- switch(how,
                drop = x[-k], append = c(x, x[k]), "NA" = replace(x, k, NA),
                negative = replace(x, k, -1L), huge = replace(x, k, 2147483647L),
                nind = replace(x, k, d$nind), char = as.character(x), zero = replace(x, k, 0L),
                plus1 = replace(x, k, x[k] + 1L))
    d[[f]] <- x
    use <- sample(c("count_mismatches", "screen_pairs", "run_parentage", "legal_genotypes"), 1)
    return(list(what = sprintf("data$%s %s at %d, then %s", f, how, k, use),
                call = function() switch(use,
                  count_mismatches = count_mismatches(d),
                  screen_pairs = screen_pairs(d, n_sim = 5),
                  run_parentage = run_parentage(d, nitt = 20, burnin = 5, thin = 1, tune = FALSE),
                  legal_genotypes = legal_genotypes(d, fx$ped))))
  }
  if (kind == "freqs") {
    fr <- fx$dat$genotypes$freqs
    how <- sample(c("scale", "negative", "short", "NA", "flat", "char"), 1)
    l <- sample.int(length(fr), 1)
    fr[[l]] <- switch(how, scale = fr[[l]] * 1.1, negative = replace(fr[[l]], 1, -0.2),
                      short = fr[[l]][-1], "NA" = replace(fr[[l]], 1, NA),
                      flat = unlist(fr), char = as.character(fr[[l]]))
    use <- sample(c("screen_pairs", "legal_genotypes", "run_parentage"), 1)
    return(list(what = sprintf("freqs[[%d]] %s, then %s", l, how, use),
                call = function() switch(use,
                  screen_pairs = screen_pairs(fx$dat, freqs = fr, n_sim = 5),
                  legal_genotypes = legal_genotypes(fx$dat, fx$ped, freqs = fr),
                  run_parentage = run_parentage(fx$dat, nitt = 20, burnin = 5, thin = 1,
                                                tune = FALSE, start = list(A = fr)))))
  }
  # start / priors entries of run_parentage
  part <- sample(c("start", "priors"), 1)
  el <- if (part == "start") sample(c("E1", "E2", "us", "beta", "A", "pedigree"), 1)
        else sample(c("E1", "E2", "beta", "us"), 1)
  val <- list(jv)
  names(val) <- el
  arg <- list(val)
  names(arg) <- part
  list(what = sprintf("run_parentage(%s$%s = junk[[%d]])", part, el, jk),
       call = function() do.call(run_parentage, c(list(data = fx$dat, nitt = 20, burnin = 5,
                                                       thin = 1, tune = FALSE), arg)))
}

# Tables laid out the way labs write them, with one of the mistakes real
# tables carry: empty strings for missing ids, alleles or mothers; extra
# columns, one-column "a/b" cells, other column names, a dosage table; 0 or
# -9 for a missing allele; spaces around ids; other sex codes. The whole
# path from the tables to a short run must end in a clear error or a result.
hostile_layout <- function(fx) {
  g <- fx$g; pop <- fx$pop
  k <- sample.int(nrow(g), 1)
  kp <- sample.int(nrow(pop), 1)
  na <- NULL
  how <- sample(c("empty id", "empty allele", "mother column", "extra columns", "joined cells",
                  "column names", "dosages", "zero allele", "spaces", "sex codes"), 1)
  detail <- ""
  switch(how,
    "empty id" = if (runif(1) < 0.5) g$id[k] <- "" else pop$id[kp] <- " ",
    "empty allele" = g[k, sample(c("A.1", "A.2", "B.2"), 1)] <- "",
    "mother column" = pop$mother <- sample(c("", NA, "d1", "zz", " d2", "s1"), nrow(pop), TRUE),
    "extra columns" = {
      g$plate <- 1L
      if (runif(1) < 0.5) g$well <- sprintf("A%d", seq_len(nrow(g)))
    },
    "joined cells" = {
      sep <- sample(c("/", " ", " / ", "-", ""), 1)
      detail <- sep
      g <- data.frame(id = g$id, A = paste(g$A.1, g$A.2, sep = sep),
                      B = paste(g$B.1, g$B.2, sep = sep), stringsAsFactors = FALSE)
    },
    "column names" = {
      nm <- list(c("A_a", "A_b", "B_a", "B_b"), c("A", "A.1", "B", "B.1"),
                 c("A.2", "A.1", "B.1", "B.2"), c("x1", "x2", "y1", "y2"),
                 c("A", "A", "B", "B"), c("A.1", "A.2", "A.1", "A.2"))[[sample.int(6, 1)]]
      detail <- paste(nm, collapse = ",")
      names(g)[2:5] <- nm
    },
    "dosages" = g <- data.frame(id = g$id, s1 = sample(0:2, nrow(g), TRUE),
                                s2 = sample(0:2, nrow(g), TRUE), s3 = sample(0:2, nrow(g), TRUE)),
    "zero allele" = {
      g[k, c("B.1", "B.2")] <- sample(list(c(0, 0), c(-9, -9), c(0, 103)), 1)[[1]]
      if (runif(1) < 0.5) na <- c(0, -9)
    },
    "spaces" = {
      if (runif(1) < 0.5) g$id[k] <- paste0(" ", g$id[k], " ") else pop$id[kp] <- paste0(pop$id[kp], "  ")
    },
    "sex codes" = {
      codes <- list(tolower(pop$sex), ifelse(pop$sex == "F", "female", "Male"),
                    ifelse(pop$sex == "F", 2, 1), replace(pop$sex, kp, "x"),
                    replace(pop$sex, kp, ""))[[sample.int(5, 1)]]
      detail <- paste(codes, collapse = ",")
      pop$sex <- codes
    })
  list(what = sprintf("layout: %s %s (row %d / %d)", how, detail, k, kp),
       call = function() {
         gg <- read_genotypes(g, na_codes = na)
         cand <- build_candidates(pop, c("o1", "o2", "o3"), coords = c("x", "y"))
         d <- prepare_data(gg, cand, population = pop, covariates = "distance")
         run_parentage(d, nitt = 20, burnin = 5, thin = 1, tune = FALSE)
       })
}

# Runs n random cases from the seed; returns one row per case.
hostile_run <- function(n, seed, log = NULL) {
  fx <- hostile_fixture()
  set.seed(seed)
  out <- vector("list", n)
  for (k in seq_len(n)) {
    case <- hostile_case(fx)
    if (!is.null(log)) cat(k, case$what, "\n", file = log, append = TRUE)
    oc <- hostile_outcome(case$call)
    out[[k]] <- data.frame(case = k, what = case$what, kind = oc$kind, ok = oc$ok,
                           message = substr(oc$message, 1, 300), stringsAsFactors = FALSE)
  }
  do.call(rbind, out)
}

# Direct .C calls of the screening entry points with one index value broken
# (an offspring or candidate id, an allele or genotype code, a parent, the
# marker type); the vector lengths stay right, as the R layer guarantees.
# Each call must end in an R error or return normally.
hostile_native_run <- function(n, seed, log = NULL) {
  set.seed(seed)
  nind <- 10L; nloci <- 3L
  junk <- c(-1L, -999L, 10L, 11L, 4L, 1000000L, .Machine$integer.max,
            -.Machine$integer.max, 3L, 0L)
  out <- character(n)
  for (k in seq_len(n)) {
    G <- matrix(sample(0:3, nind * 2 * nloci, TRUE), nind)
    G[sample(length(G), 3)] <- -999L
    a <- list(ndam = c(2L, 3L, 1L), nsire = c(1L, 2L, 2L), nall = rep(4L, nloci), maxall = 4L,
              offid = c(7L, 8L, 9L), damid = c(0L, 1L, 2L, 3L, 10L, 4L),
              sireid = c(5L, 6L, 10L, 5L, 6L), A = rep(0.25, 4 * nloci), G = as.integer(t(G)),
              dam = c(rep(nind, 5), 0L, 1L, 2L, 3L, 4L),
              sire = c(rep(nind, 5), 5L, 6L, 5L, 6L, 6L), mtype = 1L)
    f <- sample(c("offid", "damid", "sireid", "G", "dam", "sire", "mtype", "maxall"), 1)
    i <- sample.int(length(a[[f]]), 1)
    a[[f]][i] <- sample(junk, 1)
    fn <- sample(c("mismatches", "fillXG", "legalG"), 1)
    if (!is.null(log)) cat(k, fn, f, i, a[[f]][i], "\n", file = log, append = TRUE)
    dominant <- if (a$mtype == 2L) pmin(abs(a$G[seq_len(nind * nloci)]), 1L)
    out[k] <- tryCatch({
      switch(fn,
        mismatches = dr_dotC("mismatches", nind, 3L, a$ndam, a$nsire, nloci, a$offid, a$damid,
                        a$sireid, integer(6), integer(5), a$G),
        fillXG = dr_dotC("fillXG", nind, 3L, a$ndam, a$nsire, nloci, a$nall, a$maxall, integer(6),
                    a$offid, a$damid, a$sireid, double(sum(a$ndam * a$nsire)), a$A, 0.01, 0.01,
                    if (a$mtype == 2L) dominant else a$G, a$mtype),
        legalG = dr_dotC("legalG", nind, a$dam, a$sire, nloci, a$nall, a$maxall, a$A,
                    if (a$mtype == 2L) dominant else a$G, TRUE, a$mtype))
      "result"
    }, error = function(e) "error")
  }
  out
}
