# The R package's side of a list of 10,000, 100,000 and 1,000,000 items, all selected:
# the request's list value made (items checked, made distinct, joined), and the answer
# file's text cut into lines with each line matched to the item it names.
#   Rscript bench/rmatch.R [<R package source> [<output folder>]]
# Prints a table and writes it to <output folder>/rmatch.md. The package's code is
# sourced, not installed, so the row measures the sources as they are.

args <- commandArgs(trailingOnly = TRUE)
source_dir <- if (length(args) >= 1L) args[1L] else "r/quillon"
out_dir <- if (length(args) >= 2L) args[2L] else "build/bench"
rounds <- as.integer(Sys.getenv("BENCH_ROUNDS", "5"))

package <- new.env()
for (file in list.files(file.path(source_dir, "R"), pattern = "\\.R$", full.names = TRUE)) {
  sys.source(file, envir = package, keep.source = FALSE)
}

# What pick_list(items, multiple = TRUE) does once the program has answered with every
# item selected (Ctrl+A, Return): the request's texts made distinct, then the answer read.
one_round <- function(n) {
  items <- sprintf("item %06d", seq_len(n))
  gc(FALSE)
  started <- proc.time()[["elapsed"]]
  sent <- package$request_list(items, NULL)$sent
  requested <- proc.time()[["elapsed"]]
  answer <- paste0(sent, "\r\n", collapse = "")
  Encoding(answer) <- "UTF-8"
  gc(FALSE)
  answered <- proc.time()[["elapsed"]]
  lines <- package$answer_lines(answer, NULL)
  chosen <- items[package$match_choices(lines, sent, NULL)]
  matched <- proc.time()[["elapsed"]]
  stopifnot(identical(chosen, items))
  c(requested - started, matched - answered)
}

sizes <- c(`10k` = 1e4, `100k` = 1e5, `1M` = 1e6)
rows <- vapply(names(sizes), function(name) {
  n <- sizes[[name]]
  times <- vapply(seq_len(max(1L, if (n >= 1e6) min(rounds, 3L) else rounds)), function(i) one_round(n), c(0, 0))
  sprintf("| r.match.%s | %s | %.3f | %.3f | %.3f |", name, format(n, big.mark = ",", scientific = FALSE),
          median(times[1, ]), median(times[2, ]), max(times[2, ]))
}, "")
table <- c(
  "R package: a list's request value and its answer's matching, in seconds (medians)",
  "",
  "| row | items and answer lines | request | matching | slowest matching |",
  "|---|---:|---:|---:|---:|",
  rows
)
writeLines(table)
dir.create(out_dir, recursive = TRUE, showWarnings = FALSE)
writeLines(table, file.path(out_dir, "rmatch.md"))
