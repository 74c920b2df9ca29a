# Installs the R packages the project needs when they are missing, from the
# repositories R is configured with (options("repos")). When none is set
# (the "@CRAN@" placeholder of a fresh installation), R's default mirror is
# chosen through R's own mirror list rather than an address written here.
# knitr and markdown build the vignette (no pandoc needed).
needed <- c("testthat", "coda", "cli", "knitr", "markdown")
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  if (!length(repos) || all(is.na(repos) | repos == "@CRAN@")) {
    mirrors <- utils::getCRANmirrors(local.only = TRUE)
    repos <- c(CRAN = mirrors$URL[1])
  }
  lib <- Sys.getenv("R_LIBS_USER")
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  install.packages(missing, lib = lib, repos = repos, quiet = TRUE)
}
