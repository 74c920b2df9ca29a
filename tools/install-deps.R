# Installs the R packages the project needs when they are missing.
# knitr and markdown build the vignette (no pandoc needed).
needed <- c("testthat", "coda", "knitr", "markdown")
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  lib <- Sys.getenv("R_LIBS_USER")
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  install.packages(missing, lib = lib, repos = getOption("repos"), quiet = TRUE)
}
