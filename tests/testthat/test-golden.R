# Recorded outputs (tools/make-golden.R) that refactoring must reproduce: the
# documented entry points bit for bit, run_parentage() on fixed seeds exactly.
test_that("the documented entry points reproduce their recorded outputs bit for bit", {
  gold <- readRDS(test_path("golden", "golden.rds"))
  now <- golden_entry_points(gold$inputs)
  for (k in names(gold$entry)) expect_identical(now[[k]], gold$entry[[k]], label = k)
})

test_that("run_parentage() reproduces its recorded results on fixed seeds", {
  gold <- readRDS(test_path("golden", "golden.rds"))
  now <- suppressWarnings(golden_runs())
  for (k in names(gold$runs)) expect_identical(now[[k]], gold$runs[[k]], label = k)
})
