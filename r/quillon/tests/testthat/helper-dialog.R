# Drives the program's window the way a user would, from a background shell, while the
# picker under test waits for the program.

# Under the project's test run the program is named; elsewhere the tests that need it
# are skipped when it, a display or xdotool is missing.
skip_without_dialog <- function() {
  if (nzchar(Sys.getenv("QUILLON_PROGRAM"))) return(invisible())
  skip_if(inherits(try(quillon_program(), silent = TRUE), "try-error"), "no quillon program")
  skip_if(!nzchar(Sys.getenv("DISPLAY")), "no X display")
  skip_if(!nzchar(Sys.which("xdotool")), "no xdotool")
}

# Each step is "key <keys>", "type <text>", "close" (the window manager's close request)
# or "record <file>" (writes the window's caption and size to the file). The steps start
# once a window of the program is visible; a program still running well after them is
# ended, so that a wrong key cannot keep the test waiting.
drive <- function(...) {
  steps <- c(...)
  commands <- vapply(steps, function(step) {
    verb <- sub(" .*", "", step)
    rest <- sub("^[^ ]* ?", "", step)
    switch(verb,
      key = paste("xdotool key --delay 60", rest),
      type = paste("xdotool type --delay 40", shQuote(rest)),
      close = paste(shQuote(Sys.getenv("QUILLON_TEST_WMCLOSE", "wmclose")), '"$w"'),
      record = sprintf('{ xdotool getwindowname "$w"; xdotool getwindowgeometry "$w"; } > %s', shQuote(rest)),
      stop("unknown step ", step)
    )
  }, "")
  script <- c(
    "for i in $(seq 150); do",
    "  w=$(xdotool search --onlyvisible --class '^Quillon$' 2>/dev/null | head -n 1)",
    '  [ -n "$w" ] && break',
    "  sleep 0.1",
    "done",
    '[ -n "$w" ] || exit 1',
    'pid=$(xdotool getwindowpid "$w")',
    'xdotool windowfocus --sync "$w"',
    "sleep 0.15",
    unname(commands),
    'for i in $(seq 150); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done',
    'kill "$pid"'
  )
  file <- tempfile("drive", fileext = ".sh")
  writeLines(script, file)
  system2("sh", shQuote(file), wait = FALSE, stdout = FALSE, stderr = FALSE)
}

# Runs a picker while the steps are played on its window.
answer_to <- function(steps, expr) {
  drive(steps)
  expr
}

# The process id of the program's window once it is visible, or NA after `seconds`.
window_pid <- function(seconds = 15) {
  for (i in seq_len(seconds * 10)) {
    w <- suppressWarnings(system2("xdotool", c("search", "--onlyvisible", "--class", "^Quillon$"),
                                  stdout = TRUE, stderr = FALSE))
    if (length(w)) {
      pid <- suppressWarnings(system2("xdotool", c("getwindowpid", w[1L]), stdout = TRUE, stderr = FALSE))
      if (length(pid)) return(as.integer(pid[1L]))
    }
    Sys.sleep(0.1)
  }
  NA_integer_
}

# Runs `lines` of R in a child Rscript that sees this session's library and `env`, with
# the package attached; returns the child's process. `result` is where the child writes.
child_r <- function(lines, env = character(), args = character()) {
  script <- tempfile(fileext = ".R")
  writeLines(c("library(quillon)", lines), script, useBytes = TRUE)
  processx::process$new(
    file.path(R.home("bin"), "Rscript"), c(script, args),
    env = c("current", R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep), env),
    stdout = "|", stderr = "2>&1"
  )
}

# Whether a process runs; a zombie (ended, not yet reaped by whoever inherited it) does not.
running <- function(pid) {
  stat <- suppressWarnings(tryCatch(readLines(file.path("/proc", pid, "stat"), warn = FALSE),
                                    error = function(e) character()))
  length(stat) > 0L && !sub("^.*\\) (.).*$", "\\1", stat[1L]) %in% c("Z", "X")
}

# Whether the process has ended within `seconds`.
ends_within <- function(pid, seconds) {
  deadline <- Sys.time() + seconds
  while (running(pid) && Sys.time() < deadline) Sys.sleep(0.05)
  !running(pid)
}

# The process id of the child of `parent` that runs the program named `name`, or NA.
child_named <- function(parent, name) {
  for (stat in Sys.glob("/proc/[0-9]*/stat")) {
    line <- suppressWarnings(tryCatch(readLines(stat, warn = FALSE)[1L], error = function(e) NA))
    if (is.na(line)) next
    # pid (name) state ppid ...
    fields <- regmatches(line, regexec("^([0-9]+) \\((.*)\\) . ([0-9]+) ", line))[[1L]]
    if (length(fields) == 4L && fields[3L] == name && as.integer(fields[4L]) == parent) {
      return(as.integer(fields[2L]))
    }
  }
  NA_integer_
}
