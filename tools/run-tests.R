# Runs the test suite and ends with the line "N passed, N failed", counting
# test blocks: a block passes when none of its expectations failed or erred.
suppressPackageStartupMessages(library(testthat))
library(Deredov)
res <- testthat::test_dir("tests/testthat", package = "Deredov", load_package = "installed",
                          reporter = testthat::SummaryReporter$new(show_praise = FALSE),
                          stop_on_failure = FALSE)
df <- as.data.frame(res)
bad <- df$failed > 0 | df$error
# parallel's exit handler ends the forked children it still lists; those
# another package's signal handler already reaped (processx's, loaded by the
# subprocess tests) it cannot end, and it would say so after the summary
# ("unable to terminate some child processes"). Its clean-up runs here, with
# that bookkeeping message kept off the summary.
shutdown_notes <- textConnection("shutdown_text", "w", local = TRUE)
sink(shutdown_notes, type = "message")
invisible(parallel:::cleanup(kill = tools::SIGKILL, detach = TRUE, shutdown = TRUE))
sink(type = "message")
close(shutdown_notes)
cat(sprintf("%d passed, %d failed\n", sum(!bad), sum(bad)))
quit(status = if (any(bad)) 1 else 0)
