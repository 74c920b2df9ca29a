# Malformed input through the R interface and through .C: an R error that
# says what is wrong, or a valid result; never a crash, a hang or NaN.

# Runs an R script in a fresh process with its address space capped, so a
# crash or a runaway allocation ends that process only. Returns its exit
# status and output.
run_isolated <- function(code, timeout = 120) {
  script <- tempfile(fileext = ".R")
  out <- tempfile(fileext = ".txt")
  writeLines(code, script)
  rscript <- file.path(R.home("bin"), "Rscript")
  status <- suppressWarnings(system2("sh", c("-c", shQuote(sprintf(
    "ulimit -v 4000000; exec timeout %d '%s' --vanilla '%s'", timeout, rscript, script))),
    stdout = out, stderr = out, env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
  list(status = status, output = readLines(out, warn = FALSE))
}

test_that("random malformed inputs end in clear errors or valid results, never a crash", {
  skip_on_os("windows")
  log <- tempfile()
  res <- tempfile(fileext = ".rds")
  code <- c("suppressMessages(library(Deredov))",
            sprintf("source('%s'); source('%s')", normalizePath(test_path("helper-rapi.R")),
                    normalizePath(test_path("helper-hostile.R"))),
            sprintf("r <- hostile_run(400, seed = 20261212, log = '%s')", log),
            sprintf("attr(r, 'native') <- hostile_native_run(600, seed = 1, log = '%s')", log),
            sprintf("saveRDS(r, '%s')", res))
  run <- run_isolated(code)
  last <- if (file.exists(log)) utils::tail(readLines(log), 1) else "(none)"
  expect(run$status == 0 && file.exists(res),
         sprintf("the process ended with status %s during case %s\n%s", run$status, last,
                 paste(utils::tail(run$output, 5), collapse = "\n")))
  skip_if_not(file.exists(res))
  r <- readRDS(res)
  expect_equal(nrow(r), 400)
  bad <- r[!r$ok, ]
  expect(nrow(bad) == 0, paste0("unclear outcomes:\n",
                                paste(bad$what, "=>", bad$message, collapse = "\n")))
  # the mix reaches both outcomes
  expect_gt(sum(r$kind == "error"), 100)
  expect_gt(sum(r$kind == "result"), 20)
  # broken index values through .C: every call returned or raised an R error
  nat <- attr(r, "native")
  expect_length(nat, 600)
  expect_gt(sum(nat == "error"), 100)
})

test_that("inputs of the issue list are refused with the argument named", {
  fx <- hostile_fixture()
  g <- fx$g; cand <- fx$cand; pop <- fx$pop; dat <- fx$dat
  self <- rbind(cand, data.frame(offspring = "o1", candidate = "o1", role = "dam", dist = 1))
  fr <- dat$genotypes$freqs
  cases <- list(
    list(quote(read_genotypes(setNames(g, c("id", "A.1", "A.2", "A.1", "A.2")))), "repeated locus"),
    list(quote(read_genotypes(g[, 1:4])), "two columns per locus"),
    list(quote(read_genotypes(g, id = NA_real_)), "'id'"),
    list(quote(prepare_data(g, self, population = pop)), "own candidate"),
    list(quote(prepare_data(g, transform(cand, dist = as.character(dist)), population = pop,
                            covariates = "dist")), "numeric"),
    list(quote(prepare_data(g, cand[cand$offspring != "o1" | cand$role == "sire", ],
                            population = pop, unsampled = FALSE)), "no candidate dam"),
    list(quote(screen_pairs(dat, freqs = lapply(fr, function(f) f * 1.1), n_sim = 0)), "sum to 1"),
    list(quote(screen_pairs(dat, E1 = NA)), "'E1'"),
    list(quote(screen_pairs(dat, n_sim = 2^31 - 1)), "'n_sim'"),
    list(quote(run_parentage(dat, nitt = 10.5)), "'nitt'"),
    list(quote(run_parentage(dat, nitt = 2^31 - 1, burnin = 0, thin = 1)), "too much"),
    list(quote(run_parentage(dat, nitt = 20, burnin = 5, thin = 1,
                             start = list(pedigree = data.frame(offspring = "o1", dam = "o1",
                                                                sire = "s1")))), "own parent"),
    list(quote(legal_genotypes(dat, data.frame(offspring = c("d1", "o1"), dam = c("o1", "d1"),
                                               sire = NA))), "cycle"),
    list(quote(simulate_parentage(n_alleles = 2^31 - 1)), "'n_alleles'"))
  for (k in seq_along(cases)) {
    err <- tryCatch({ eval(cases[[k]][[1]]); NULL }, error = function(e) conditionMessage(e))
    expect(!is.null(err) && grepl(cases[[k]][[2]], err, fixed = TRUE),
           sprintf("case %d (%s): %s", k, deparse(cases[[k]][[1]])[1],
                   if (is.null(err)) "no error" else err))
  }
})

test_that("a prepared data set changed by hand is refused before any native call", {
  dat <- hostile_fixture()$dat
  spoil <- list(
    damid = function(d) { d$damid <- d$damid[-1]; d },
    Gobs = function(d) { d$Gobs <- d$Gobs[-1]; d },
    offid = function(d) { d$offid[1] <- d$nind; d },
    A = function(d) { d$A[1] <- NA; d },
    nall = function(d) { d$nall[1] <- 99L; d },
    ndam = function(d) { d$ndam[1] <- 0L; d },
    id = function(d) { d$id <- rev(d$id); d },
    Dus = function(d) { d$X$Dus <- d$X$Dus[-1]; d })
  for (f in names(spoil)) {
    d <- spoil[[f]](dat)
    for (use in list(count_mismatches, function(d) screen_pairs(d, n_sim = 0),
                     function(d) run_parentage(d, nitt = 10, burnin = 2, thin = 1)))
      expect_error(use(d), "not a consistent prepared data set", info = f)
  }
})

test_that("direct .C calls that raise matrix exceptions end in R errors", {
  G <- as.integer(c(0, 1, 1, 1, 0, 0))
  # a zero candidate count: the candidate vectors cannot be built
  expect_error(dr_dotC("mismatches", 3L, 1L, 0L, 1L, 1L, 0L, integer(0), 1L, integer(1), integer(1),
                  G), "MATLIB DIMENSION ERROR")
  expect_error(dr_dotC("fillXG", 3L, 1L, 1L, 0L, 1L, 2L, 2L, integer(6), 0L, 1L, integer(0),
                  double(1), c(0.5, 0.5), 0.01, 0.01, G, 1L),
               "MATLIB DIMENSION ERROR")
  # non-conformable product and an impossible shape in the matrix library
  expect_error(dr_test_matrix(7L, c(2L, 3L), as.double(1:6), c(2L, 3L), as.double(1:6),
                  integer(2), double(36)), "MATLIB")
  expect_error(dr_test_matrix(14L, c(0L, 3L), 0, c(1L, 1L), 0, integer(2), double(1)), "MATLIB DIMENSION ERROR")
  # identifiers the entry points index with are checked and named
  expect_error(dr_dotC("mismatches", 3L, 1L, 1L, 1L, 1L, 5L, 1L, 2L, integer(1), integer(1), G), "offid")
  expect_error(dr_dotC("fillXG", 3L, 1L, 1L, 1L, 1L, 2L, 2L, integer(6), 0L, -4L, 2L, double(1),
                  c(0.5, 0.5), 0.01, 0.01, G, 1L), "damid")
  expect_error(dr_dotC("fillXG", 3L, 1L, 1L, 1L, 1L, 2L, 2L, integer(6), 0L, 1L, 2L, double(1),
                  c(0.5, 0.5), 0.01, 0.01, replace(G, 3, 7L), 1L),
               "invalid G")
  expect_error(dr_dotC("legalG", 3L, c(3L, 3L, 9L), c(3L, 3L, 1L), 1L, 2L, 2L, c(0.5, 0.5), G,
                  TRUE, 1L), "dam of individual 3")
  # the session is still usable
  expect_equal(dr_dotC("mismatches", 3L, 1L, 1L, 1L, 1L, 2L, 0L, 1L, mmD = integer(1),
                  mmS = integer(1), G)$mmS, 1L)
})
