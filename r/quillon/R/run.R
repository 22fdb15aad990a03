# Runs one dialog: the request written into a fresh temporary directory, the program
# started there in a UTF-8 locale and waited for, its exit code and standard error turned
# into conditions, and its answer read back as UTF-8.

#' Find the Quillon program
#'
#' The pickers run the program named by the option `quillon.program`, else by the
#' environment variable `QUILLON_PROGRAM`, else the `quillon` found on the PATH.
#'
#' @return The path of the program. An error of class `quillon_not_found` when none of
#'   the three names an executable file.
#' @examples
#' # Where the pickers look, or why none is found:
#' tryCatch(quillon_program(), quillon_not_found = conditionMessage)
#' \dontrun{
#' options(quillon.program = "/opt/quillon/lib/quillon/quillon")
#' }
#' @export
quillon_program <- function() {
  option <- getOption("quillon.program")
  if (!is.null(option) && !identical(option, "")) {
    return(executable(option, "the option quillon.program"))
  }
  variable <- Sys.getenv("QUILLON_PROGRAM")
  if (nzchar(variable)) {
    return(executable(variable, "the environment variable QUILLON_PROGRAM"))
  }
  found <- Sys.which("quillon")
  if (nzchar(found)) {
    return(unname(found))
  }
  quillon_abort(
    "quillon_not_found",
    paste0(
      "cannot find the quillon program: install it, or name it with ",
      "options(quillon.program = \"/path/to/quillon\") or the environment variable QUILLON_PROGRAM"
    )
  )
}

executable <- function(path, source) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    quillon_abort("quillon_not_found", sprintf("%s must be a single path", source))
  }
  path <- path.expand(path)
  if (!file.exists(path) || dir.exists(path) || file.access(path, 1L) != 0L) {
    quillon_abort("quillon_not_found", sprintf("%s names %s, which is not an executable file", source, path))
  }
  normalizePath(path)
}

quillon_abort <- function(class, message, ..., call = NULL) {
  stop(structure(
    class = c(class, "quillon_error", "error", "condition"),
    list(message = message, call = call, ...)
  ))
}

# Asks through the program: `fields` are the request's lines as name = value, in order;
# `ui` is "auto", "window" or "browser" (checked by the picker). Returns the answer as one
# text (UTF-8, lines ended by CR LF), or NULL for a cancellation and for a dialog closed
# without Ok or Cancel; the latter also signals a condition of class `quillon_no_answer`,
# which a calling handler can catch.
ask <- function(fields, ui = "auto", call = NULL) {
  program <- quillon_program()
  dir <- tempfile("quillon")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)

  write_request(file.path(dir, "out.data"), fields)
  errors <- file.path(dir, "stderr")
  base <- child_environment(dir)
  browser <- switch(ui, window = FALSE, browser = TRUE, auto = !display_reachable(base))
  env <- if (browser) base else without_headless_platform(base)
  status <- run_in(dir, program, errors, env, browser, automatic = ui == "auto", call = call)
  if (ui == "auto" && !browser && status == 1L && display_failed(program_message(errors))) {
    # The display answered but would not take the window (no access to it, say): the
    # program's own attempt is what tells, and the page is shown instead.
    message(sprintf("The quillon window cannot open on the display (%s)", program_message(errors)))
    status <- run_in(dir, program, errors, base, TRUE, automatic = TRUE, call = call)
  }

  if (status != 0L) program_failed(program, status, program_message(errors), call)

  answer <- file.path(dir, "in.data")
  if (!file.exists(answer)) {
    # The window was closed by the window manager or the session, or the page went away,
    # not by Ok or Cancel.
    signalCondition(structure(
      class = c("quillon_no_answer", "condition"),
      list(message = "the quillon dialog was closed without an answer (neither Ok nor Cancel)", call = call)
    ))
    return(NULL)
  }
  text <- decode_answer(readBin(answer, "raw", n = file.size(answer)), call)
  if (identical(text, "Cancel\r\n")) NULL else text
}

# An exit code other than 0 as the condition a caller can tell apart. A program that says
# nothing on its standard error (a wrong program named by the option, a crash) is named
# with its exit code, so that the message is never empty.
program_failed <- function(program, status, message, call) {
  silent <- sprintf("%s ended with exit code %d and wrote nothing on its standard error", program, status)
  if (status == 1L) {
    quillon_abort("quillon_dialog_error", if (nzchar(message)) message else silent,
                  status = status, stderr = message, call = call)
  }
  if (status == 217L) {
    quillon_abort(
      "quillon_startup_error",
      sprintf("quillon failed to start (exit code 217): %s", if (nzchar(message)) message else silent),
      status = status, stderr = message, call = call
    )
  }
  how <- if (status < 0L) sprintf("was ended by signal %d", -status) else sprintf("ended with exit code %d", status)
  quillon_abort(
    "quillon_failed",
    sprintf("quillon %s%s", how, if (nzchar(message)) paste0(": ", message) else sprintf(" (%s)", program)),
    status = status, stderr = message, call = call
  )
}

# UTF-8 with its marker: the program decodes it the same way whatever its locale.
write_request <- function(path, fields) {
  lines <- paste0(names(fields), "=", enc2utf8(unname(fields)), "\r\n", collapse = "")
  con <- file(path, open = "wb")
  on.exit(close(con))
  writeBin(c(as.raw(c(0xEF, 0xBB, 0xBF)), charToRaw(enc2utf8(lines))), con)
}

# Runs the program in `dir` until it ends and returns its exit status. The program is
# supervised: should R itself end without running its exit code (SIGKILL, a crash, an IDE
# that terminates it), processx's supervisor ends the program within a moment, so that no
# dialog outlives the session. An interrupt of R (Ctrl-C, an IDE's stop button) ends the
# dialog the way the end of a session does, with SIGTERM: the program writes no answer and
# exits, and the interrupt goes on to R's own handling. In the browser mode the program
# prints the page's address on its standard output first, which is shown to the user.
run_in <- function(dir, program, errors, env, browser, automatic = FALSE, call = NULL) {
  process <- processx::process$new(
    program, if (browser) "--browser" else character(), wd = dir, env = env,
    stdin = NULL, stdout = if (browser) "|" else NULL, stderr = errors,
    cleanup = TRUE, supervise = TRUE
  )
  on.exit(end_process(process))
  if (browser) {
    address <- read_address(process, call)
    if (!is.null(address)) show_address(address, automatic)
  }
  while (process$is_alive()) {
    if (browser && process$is_incomplete_output()) {
      # Whatever else the program prints is read, so that it never waits on a full pipe.
      process$poll_io(200L)
      process$read_output()
    } else {
      process$wait(200L)
    }
  }
  status <- process$get_exit_status()
  if (browser && is.null(address) && identical(status, 0L)) {
    quillon_abort("quillon_failed", "quillon --browser ended without printing the address of its page",
                  status = status, stderr = program_message(errors), call = call)
  }
  status
}

# Whether the program's message says that no display would take the window, as the
# toolkit and the program word it ("could not connect to display :1", "no display").
display_failed <- function(message) grepl("display", message, ignore.case = TRUE)

# The page's address: the program's first line of output, of one form only (the loopback
# interface, a port, a path of one secret segment), checked before it reaches a browser.
# NULL when the program ended before printing a line, which its exit status explains.
address_form <- "^http://127\\.0\\.0\\.1:[0-9]{1,5}/[A-Za-z0-9_-]+/$"

read_address <- function(process, call = NULL) {
  repeat {
    alive <- process$is_alive()
    lines <- process$read_output_lines()
    if (length(lines)) break
    if (!alive || !process$is_incomplete_output()) return(NULL)
    process$poll_io(200L)
  }
  line <- sub("\r$", "", lines[1L])
  if (!grepl(address_form, line)) {
    end_process(process)
    quillon_abort("quillon_failed", sprintf(
      "quillon --browser printed %s instead of the address of its page",
      encodeString(substr(line, 1L, 200L), quote = "\"")
    ), call = call)
  }
  line
}

# Says where the page is, in every case (a user on ssh opens it through a forwarded port),
# then opens it: in the IDE's viewer where there is one, else in the browser R is set up
# with. A viewer or browser that fails leaves the address to the user.
show_address <- function(address, automatic) {
  port <- sub("^http://[^:]+:([0-9]+)/.*$", "\\1", address)
  message(sprintf(
    "%s: %s\n(from another machine, forward the port first: ssh -L %s:127.0.0.1:%s)",
    if (automatic) "No display for the quillon window; its dialog is at" else "The quillon dialog is at",
    address, port, port
  ))
  tryCatch(open_address(address), error = function(e) {
    message("Could not open the address (", conditionMessage(e), "): open it in a browser.")
  })
  invisible()
}

open_address <- function(address) {
  if (requireNamespace("rstudioapi", quietly = TRUE) && rstudioapi::isAvailable()) {
    return(rstudioapi::viewer(address))
  }
  viewer <- getOption("viewer")
  if (is.function(viewer)) return(viewer(address))
  browser <- getOption("browser")
  if (is.function(browser) || (is.character(browser) && length(browser) == 1L && nzchar(browser))) {
    utils::browseURL(address, browser = browser)
  }
}

end_process <- function(process) {
  if (!process$is_alive()) return(invisible())
  process$signal(tools::SIGTERM)
  process$wait(5000L)
  if (process$is_alive()) process$kill()
  invisible()
}

# The program's environment: R's, with a UTF-8 character type, so that the answer holds
# every character of the items whatever R's own locale is (the request already travels
# as marked UTF-8). The other categories stay as the user set them: a locale given by
# LC_ALL moves to LANG, where it still sets them but no longer overrides LC_CTYPE.
# Without a runtime folder of the session the program gets a private one, so that it
# leaves nothing behind in the temporary directory.
child_environment <- function(dir) {
  env <- Sys.getenv()
  env <- setNames(as.character(env), names(env))
  all <- env["LC_ALL"]
  if (!is.na(all) && nzchar(all)) {
    env <- env[!startsWith(names(env), "LC_")]
    env["LANG"] <- all
  }
  env <- env[names(env) != "LC_ALL"]
  env["LC_CTYPE"] <- utf8_ctype()
  runtime <- env["XDG_RUNTIME_DIR"]
  if (is.na(runtime) || !nzchar(runtime)) {
    runtime <- file.path(dir, "runtime")
    dir.create(runtime, mode = "0700")
    Sys.chmod(runtime, "0700", use_umask = FALSE)
    env["XDG_RUNTIME_DIR"] <- runtime
    attr(env, "private_runtime") <- TRUE
  }
  env
}

# Qt's platforms that draw into memory and show nothing on a screen.
headless_platforms <- c("offscreen", "minimal", "minimalegl")

# The platforms QT_QPA_PLATFORM names, in order, without their options.
named_platforms <- function(env) {
  value <- env["QT_QPA_PLATFORM"]
  if (is.na(value) || !nzchar(value)) return(character())
  platforms <- sub(":.*$", "", strsplit(value, ";", fixed = TRUE)[[1L]])
  platforms[nzchar(platforms)]
}

# A window on a headless platform is never seen, and R would wait for it for ever: such a
# QT_QPA_PLATFORM (inherited from a test set-up, say) is left out, with a message, and
# the program chooses the display itself.
without_headless_platform <- function(env) {
  platforms <- named_platforms(env)
  headless <- platforms %in% headless_platforms
  if (!any(headless)) return(env)
  message(sprintf(
    "QT_QPA_PLATFORM=%s shows no window: the quillon window opens without it, on the display",
    env[["QT_QPA_PLATFORM"]]
  ))
  kept <- platforms[!headless]
  if (length(kept)) {
    env["QT_QPA_PLATFORM"] <- paste(kept, collapse = ";")
  } else {
    env <- env[names(env) != "QT_QPA_PLATFORM"]
  }
  env
}

# Whether the window can be shown: a display the program would use answers. An X display
# is reached through its local socket or, for host:n (ssh -X), at TCP port 6000 + n; a
# Wayland display is the compositor's socket in the runtime folder. A platform of the
# user's own choosing other than these (vnc, eglfs, linuxfb) is taken as able to show it.
display_reachable <- function(env) {
  platforms <- setdiff(named_platforms(env), headless_platforms)
  if (!length(platforms)) platforms <- c("xcb", "wayland")
  for (platform in platforms) {
    reached <- switch(platform,
      xcb = x_display_reachable(env["DISPLAY"]),
      wayland = , `wayland-egl` = wayland_display_reachable(env),
      TRUE
    )
    if (reached) return(TRUE)
  }
  FALSE
}

x_display_reachable <- function(display) {
  if (is.na(display) || !nzchar(display)) return(FALSE)
  parts <- regmatches(display, regexec("^(.*):([0-9]+)(\\.[0-9]+)?$", display))[[1L]]
  if (length(parts) != 4L) return(FALSE)
  host <- parts[2L]
  number <- as.integer(parts[3L])
  if (startsWith(host, "/")) return(file.exists(host))
  if (host %in% c("", "unix")) return(file.exists(sprintf("/tmp/.X11-unix/X%d", number)))
  if (is.na(number) || number > 59535L) return(FALSE)
  connection <- tryCatch(
    suppressWarnings(socketConnection(host, 6000L + number, open = "r+b", timeout = 2)),
    error = function(e) NULL
  )
  if (is.null(connection)) return(FALSE)
  close(connection)
  TRUE
}

wayland_display_reachable <- function(env) {
  name <- env["WAYLAND_DISPLAY"]
  if (is.na(name) || !nzchar(name)) name <- "wayland-0"
  if (startsWith(name, "/")) return(file.exists(name))
  runtime <- env["XDG_RUNTIME_DIR"]
  if (isTRUE(attr(env, "private_runtime")) || is.na(runtime) || !nzchar(runtime)) return(FALSE)
  file.exists(file.path(runtime, name))
}

# R's own character type when it is UTF-8, else the language-neutral UTF-8 one.
utf8_ctype <- function() {
  ctype <- Sys.getlocale("LC_CTYPE")
  if (isTRUE(l10n_info()[["UTF-8"]]) && nzchar(ctype) && ctype != "C") ctype else "C.UTF-8"
}

# The program, in a UTF-8 locale, writes UTF-8; a leading byte-order mark, which a
# program of another platform may write, is dropped.
decode_answer <- function(bytes, call) {
  if (length(bytes) >= 3L && identical(bytes[1:3], as.raw(c(0xEF, 0xBB, 0xBF)))) {
    bytes <- bytes[-(1:3)]
  }
  if (any(bytes == as.raw(0L))) {
    quillon_abort("quillon_bad_answer", "the answer file holds a NUL byte", call = call)
  }
  text <- rawToChar(bytes)
  if (!validUTF8(text)) {
    quillon_abort("quillon_bad_answer", "the answer file is not valid UTF-8", call = call)
  }
  Encoding(text) <- "UTF-8"
  text
}

# The program's standard error: one line per failure, each after "quillon: ". Qt writes it
# in UTF-8 on these systems whatever the locale; anything else is taken as native text.
program_message <- function(path) {
  if (!file.exists(path)) return("")
  bytes <- readBin(path, "raw", n = file.size(path))
  bytes <- bytes[bytes != as.raw(0L)]
  text <- rawToChar(bytes)
  if (validUTF8(text)) Encoding(text) <- "UTF-8" else text <- iconv(text, "", "UTF-8", sub = "?")
  lines <- strsplit(text, "\r?\n")[[1L]]
  lines <- lines[nzchar(lines)]
  # Qt's own warnings share the stream; the program's lines are the ones to report, with
  # those of the toolkit that name the display it could not open ("could not connect to
  # display :1", "Failed to create wl_display"), which say more than its advice to reinstall.
  own <- startsWith(lines, "quillon: ")
  if (!any(own)) return(paste(lines, collapse = "; "))
  display <- !own & grepl("display", lines, ignore.case = TRUE)
  kept <- own | display
  lines[own] <- substring(lines[own], 10L)
  paste(lines[kept], collapse = "; ")
}

# The answer's lines: every line of the file ends with CR LF.
answer_lines <- function(text, call) {
  if (!nzchar(text)) return(character())
  if (!endsWith(text, "\r\n")) {
    quillon_abort("quillon_bad_answer", "the answer file does not end with a line break", call = call)
  }
  lines <- strsplit(text, "\r\n", fixed = TRUE)[[1L]]
  if (any(grepl("[\r\n]", lines))) {
    quillon_abort("quillon_bad_answer", "the answer file holds a stray line break", call = call)
  }
  lines
}

unexpected_answer <- function(what, lines, call) {
  quillon_abort(
    "quillon_bad_answer",
    sprintf("unexpected answer for %s: %s", what, paste(encodeString(lines, quote = "\""), collapse = ", ")),
    call = call
  )
}
