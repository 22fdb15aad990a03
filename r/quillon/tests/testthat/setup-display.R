# The tests drive the real program on one X display for the whole run: the one given by
# the environment, else a private Xvfb started here and stopped when R ends.

start_private_display <- function() {
  dir <- tempfile("xvfb")
  dir.create(dir)
  number_file <- file.path(dir, "display")
  pid_file <- file.path(dir, "pid")
  script <- sprintf(
    "echo $$ > %s; exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset > %s 2> /dev/null",
    shQuote(pid_file), shQuote(number_file)
  )
  system2("sh", c("-c", shQuote(script)), wait = FALSE)
  for (i in 1:100) {
    number <- if (file.exists(number_file)) readLines(number_file, warn = FALSE) else character()
    if (length(number) && nzchar(number[1L])) break
    Sys.sleep(0.1)
  }
  if (!length(number) || !nzchar(number[1L])) stop("Xvfb did not start")
  pid <- as.integer(readLines(pid_file, warn = FALSE)[1L])
  reg.finalizer(teardown_env(), function(e) tools::pskill(pid), onexit = TRUE)
  Sys.setenv(DISPLAY = paste0(":", number[1L]))
}

if (!nzchar(Sys.getenv("DISPLAY")) && nzchar(Sys.which("Xvfb"))) {
  start_private_display()
}
