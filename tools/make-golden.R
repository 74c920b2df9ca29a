# Records the golden outputs: the four documented entry points and
# run_parentage() on fixed seeds for a few small data sets. Each record keeps
# its inputs beside its outputs, so tests/testthat/test-golden.R replays the
# inputs and compares. Rerun only when a change of results is intended:
#   R_LIBS=$PWD/.lib Rscript tools/make-golden.R
suppressMessages(library(Deredov))
library(testthat)
# The test helpers see the package's internals, as they do under testthat.
env <- new.env(parent = asNamespace("Deredov"))
for (f in list.files("tests/testthat", "^helper-.*[.]R$", full.names = TRUE))
  sys.source(f, envir = env)
inp <- env$golden_inputs()
out <- list(inputs = inp, entry = env$golden_entry_points(inp), runs = env$golden_runs())
saveRDS(out, "tests/testthat/golden/golden.rds", version = 2)
cat("golden outputs written to tests/testthat/golden/golden.rds\n")
