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

# Asks through the program: `fields` are the request's lines as name = value, in order.
# Returns the answer as one text (UTF-8, lines ended by CR LF), or NULL for a cancellation
# and for a window closed without Ok or Cancel; the latter also signals a condition of
# class `quillon_no_answer`, which a calling handler can catch.
ask <- function(fields, call = NULL) {
  program <- quillon_program()
  dir <- tempfile("quillon")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)

  write_request(file.path(dir, "out.data"), fields)
  errors <- file.path(dir, "stderr")
  status <- run_in(dir, program, errors)

  if (status == 1L || status == 217L) {
    message <- program_message(errors)
    if (status == 1L) {
      quillon_abort("quillon_dialog_error", message, status = status, stderr = message, call = call)
    }
    quillon_abort(
      "quillon_startup_error", sprintf("quillon failed to start (exit code 217): %s", message),
      status = status, stderr = message, call = call
    )
  }
  if (status != 0L) {
    message <- program_message(errors)
    quillon_abort(
      "quillon_failed",
      sprintf("quillon ended abnormally (exit status %d)%s", status, if (nzchar(message)) paste0(": ", message) else ""),
      status = status, stderr = message, call = call
    )
  }

  answer <- file.path(dir, "in.data")
  if (!file.exists(answer)) {
    # The window was closed by the window manager or the session, not by Ok or Cancel.
    signalCondition(structure(
      class = c("quillon_no_answer", "condition"),
      list(message = "the quillon window was closed without an answer (neither Ok nor Cancel)", call = call)
    ))
    return(NULL)
  }
  text <- decode_answer(readBin(answer, "raw", n = file.size(answer)), call)
  if (identical(text, "Cancel\r\n")) NULL else text
}

# UTF-8 with its marker: the program decodes it the same way whatever its locale.
write_request <- function(path, fields) {
  lines <- paste0(names(fields), "=", enc2utf8(unname(fields)), "\r\n", collapse = "")
  con <- file(path, open = "wb")
  on.exit(close(con))
  writeBin(c(as.raw(c(0xEF, 0xBB, 0xBF)), charToRaw(enc2utf8(lines))), con)
}

# Runs the program in `dir` until it ends. An interrupt of R (Ctrl-C, an IDE's stop
# button) ends the dialog the way the end of a session does, with SIGTERM: the program
# writes no answer and exits, and the interrupt goes on to R's own handling.
run_in <- function(dir, program, errors) {
  process <- processx::process$new(
    program, character(), wd = dir, env = child_environment(dir),
    stdin = NULL, stdout = NULL, stderr = errors, cleanup = TRUE
  )
  on.exit(end_process(process))
  while (process$is_alive()) process$wait(200L)
  process$get_exit_status()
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
  }
  env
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
  # Qt's own warnings share the stream; the program's lines are the ones to report.
  own <- startsWith(lines, "quillon: ")
  if (any(own)) lines <- substring(lines[own], 10L)
  paste(lines, collapse = "; ")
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
