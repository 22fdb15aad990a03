# Installs the R package into a fresh library in the build tree and runs its testthat
# tests against the built program: Rscript run.R <package source> <work folder>

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2L) stop("usage: Rscript run.R <package source> <work folder>")
source <- normalizePath(args[1L])
work <- args[2L]

library <- file.path(work, "library")
unlink(library, recursive = TRUE)
dir.create(library, recursive = TRUE)
log <- file.path(work, "install.log")
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(library)), shQuote(source)),
                  stdout = log, stderr = log)
if (status != 0L) {
  writeLines(readLines(log))
  stop("R CMD INSTALL failed")
}

# The library comes first for this run and for the child R processes the tests start.
.libPaths(c(library, .libPaths()))
Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
testthat::test_dir(file.path(source, "tests", "testthat"), package = "quillon",
                   load_package = "installed", reporter = "summary", stop_on_failure = TRUE)
