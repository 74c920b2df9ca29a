# Runs the test suite and ends with the line "N passed, N failed", counting
# test blocks: a block passes when none of its expectations failed or erred.
#
# The test files that start processes through processx (callr included) run
# in an R process of their own, after the others. processx sets its own
# SIGCHLD handler when it starts a process, in place of the one parallel set
# at its first fork, and does not hand on the signals of children it did not
# start: the workers of every later fork (run_parentage's chains) would end
# unseen by parallel, whose exit handler then fails to end them ("Error while
# shutting down parallel: unable to terminate some child processes"). In
# their own process, no fork follows the first processx process.
#
#   Rscript tools/run-tests.R            the whole suite
#   Rscript tools/run-tests.R --apart F  only the processx files, block
#                                        results saved to the file F
suppressPackageStartupMessages(library(testthat))
library(Deredov)

test_files <- list.files("tests/testthat", "^test-.*\\.R$", full.names = TRUE)
starts_processes <- vapply(test_files, function(f) any(grepl("\\b(callr|processx)::",
                                                            readLines(f, warn = FALSE))), TRUE)
apart <- sub("^test-(.*)\\.R$", "\\1", basename(test_files[starts_processes]))
apart_filter <- if (length(apart)) paste0("^(", paste(apart, collapse = "|"), ")$")

run_blocks <- function(filter, invert = FALSE) {
  res <- testthat::test_dir("tests/testthat", filter = filter, invert = invert,
                            package = "Deredov", load_package = "installed",
                            reporter = testthat::SummaryReporter$new(show_praise = FALSE),
                            stop_on_failure = FALSE)
  df <- as.data.frame(res)
  df$failed > 0 | df$error
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 2 && args[1] == "--apart") {
  saveRDS(run_blocks(apart_filter), args[2])
  quit(status = 0)
}

bad <- if (is.null(apart_filter)) run_blocks(NULL) else run_blocks(apart_filter, invert = TRUE)
if (!is.null(apart_filter)) {
  out <- tempfile(fileext = ".rds")
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c("tools/run-tests.R", "--apart", shQuote(out)))
  if (status != 0 || !file.exists(out)) {
    cat(sprintf("the test files %s did not finish (status %d)\n",
                paste(apart, collapse = ", "), status))
    bad <- c(bad, TRUE)
  } else {
    bad <- c(bad, readRDS(out))
  }
}
cat(sprintf("%d passed, %d failed\n", sum(!bad), sum(bad)))
quit(status = if (any(bad)) 1 else 0)
