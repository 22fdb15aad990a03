# Builds the R package and runs R CMD check --as-cran on it against the built program:
# Rscript check.R <package source> <work folder>
# Fails on every ERROR and WARNING, and on every NOTE except those that only say the
# check could not reach the network. The PDF manual is left out (it needs LaTeX); the
# Rd files themselves are still checked.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2L) stop("usage: Rscript check.R <package source> <work folder>")
source <- normalizePath(args[1L])
work <- args[2L]
unlink(work, recursive = TRUE)
dir.create(work, recursive = TRUE)
setwd(work)

r <- file.path(R.home("bin"), "R")
if (system2(r, c("CMD", "build", shQuote(source)), stdout = "build.log", stderr = "build.log") != 0L) {
  writeLines(readLines("build.log"))
  stop("R CMD build failed")
}
tarball <- list.files(pattern = "^quillon_.*\\.tar\\.gz$")
# Without a network the remote parts of the incoming checks cannot run.
Sys.setenv(`_R_CHECK_CRAN_INCOMING_REMOTE_` = "false")
system2(r, c("CMD", "check", "--as-cran", "--no-manual", tarball), stdout = "check.log", stderr = "check.log")
log <- readLines(file.path("quillon.Rcheck", "00check.log"))
writeLines(log)

# One entry per "* checking" line, with the lines below it.
starts <- grep("^\\* ", log)
entries <- split(log, findInterval(seq_along(log), starts))
offline <- "unable to verify current time"
problems <- Filter(function(entry) {
  verdict <- regmatches(entry[1L], regexpr("(NOTE|WARNING|ERROR)$", entry[1L]))
  if (!length(verdict)) return(FALSE)
  !(verdict == "NOTE" && all(entry[-1L] %in% offline))
}, entries)
if (length(problems) || !any(startsWith(log, "Status: "))) {
  stop("R CMD check found problems:\n", paste(unlist(problems), collapse = "\n"), call. = FALSE)
}
cat("R CMD check --as-cran: nothing but what the missing network causes\n")
