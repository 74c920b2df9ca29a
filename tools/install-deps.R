# Installs the R packages the project needs when they are missing.
needed <- c("testthat", "coda")
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  lib <- Sys.getenv("R_LIBS_USER")
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  install.packages(missing, lib = lib, repos = "https://cloud.r-project.org", quiet = TRUE)
}
