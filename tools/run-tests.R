# Runs the test suite and ends with the line "N passed, N failed", counting
# test blocks: a block passes when none of its expectations failed or erred.
suppressPackageStartupMessages(library(testthat))
library(Deredov)
res <- testthat::test_dir("tests/testthat", package = "Deredov", load_package = "installed",
                          reporter = testthat::SummaryReporter$new(show_praise = FALSE),
                          stop_on_failure = FALSE)
df <- as.data.frame(res)
bad <- df$failed > 0 | df$error
# Forked children left by the tests are ended and dropped from parallel's
# list now: children already reaped by another package's signal handler
# (processx's, loaded by the subprocess tests) would otherwise be reported
# at exit as "unable to terminate some child processes".
invisible(parallel:::cleanup(kill = tools::SIGKILL, detach = TRUE))
Sys.sleep(0.5)
invisible(parallel:::cleanup(kill = FALSE, detach = TRUE))
cat(sprintf("%d passed, %d failed\n", sum(!bad), sum(bad)))
quit(status = if (any(bad)) 1 else 0)
