# Runs one dialog: the request written into a fresh temporary directory, the program
# started there and waited for, its exit code and standard error turned into conditions,
# and its answer decoded from the locale's character set.

#' Find the Quillon program
#'
#' The pickers run the program named by the option `quillon.program`, else by the
#' environment variable `QUILLON_PROGRAM`, else the `quillon` found on the PATH.
#'
#' @return The path of the program. An error of class `quillon_not_found` when none of
#'   the three names an executable file.
#' @examples
#' \dontrun{
#' quillon_program()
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
# Returns the answer as one text (UTF-8, lines ended by CR LF), or NULL for a cancellation.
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
      quillon_abort(
        "quillon_dialog_error", sprintf("quillon could not show the dialog: %s", message),
        status = status, stderr = message, call = call
      )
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
    quillon_abort(
      "quillon_no_answer",
      "the quillon window was closed without an answer (neither Ok nor Cancel)",
      call = call
    )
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

run_in <- function(dir, program, errors) {
  old <- setwd(dir)
  on.exit(setwd(old))
  status <- system2(program, stdout = FALSE, stderr = errors, env = child_locale())
  as.integer(status)
}

# The program writes its answer in the character set of its own locale, which it takes
# from the environment; R may have changed its own with Sys.setlocale(). The program is
# given R's current character type, so the answer decodes as R expects.
child_locale <- function() {
  if (.Platform$OS.type != "unix") return(character())
  ctype <- Sys.getlocale("LC_CTYPE")
  if (!nzchar(ctype)) return(character())
  env <- paste0("LC_CTYPE=", shQuote(ctype))
  all <- Sys.getenv("LC_ALL")
  if (nzchar(all) && !identical(all, ctype)) env <- c(env, paste0("LC_ALL=", shQuote(ctype)))
  env
}

# The character set the program writes its answer in: the locale's, the plain C locale's
# ASCII counting as UTF-8, as the program counts it.
answer_charset <- function() {
  info <- l10n_info()
  codeset <- info$codeset
  if (is.null(codeset)) {
    codeset <- if (isTRUE(info[["UTF-8"]])) "UTF-8" else if (isTRUE(info[["Latin-1"]])) "ISO-8859-1" else ""
  }
  if (toupper(codeset) %in% c("", "ANSI_X3.4-1968", "ASCII", "US-ASCII", "UTF-8", "UTF8")) "UTF-8" else codeset
}

decode_answer <- function(bytes, call) {
  charset <- answer_charset()
  if (length(bytes) >= 3L && identical(bytes[1:3], as.raw(c(0xEF, 0xBB, 0xBF)))) {
    bytes <- bytes[-(1:3)]
    charset <- "UTF-8"
  }
  if (any(bytes == as.raw(0L))) {
    quillon_abort("quillon_bad_answer", "the answer file holds a NUL byte", call = call)
  }
  text <- rawToChar(bytes)
  if (charset == "UTF-8") {
    if (!validUTF8(text)) {
      quillon_abort("quillon_bad_answer", "the answer file is not valid UTF-8", call = call)
    }
    Encoding(text) <- "UTF-8"
    return(text)
  }
  decoded <- iconv(text, from = charset, to = "UTF-8")
  if (is.na(decoded)) {
    quillon_abort("quillon_bad_answer", sprintf("the answer file is not valid %s", charset), call = call)
  }
  decoded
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
