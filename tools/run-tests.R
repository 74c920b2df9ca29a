# Runs the test suite and ends with the line "N passed, N failed", counting
# test blocks: a block passes when none of its expectations failed or erred.
suppressPackageStartupMessages(library(testthat))
library(Deredov)
res <- testthat::test_dir("tests/testthat", package = "Deredov", load_package = "installed",
                          reporter = testthat::SummaryReporter$new(show_praise = FALSE),
                          stop_on_failure = FALSE)
df <- as.data.frame(res)
bad <- df$failed > 0 | df$error
cat(sprintf("%d passed, %d failed\n", sum(!bad), sum(bad)))
quit(status = if (any(bad)) 1 else 0)
