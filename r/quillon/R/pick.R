# The pickers: one per selector of the window. Each checks its arguments, asks through
# the program and turns the answer's lines into typed values.

#' Common arguments of the pickers
#'
#' @param title The text shown above the selector, or `NULL` for none. It is shown as
#'   given: an `&` stays an `&`. It cannot hold a line break.
#' @param lang The language of the window: `"fr"` (the default) or `"en"`.
#' @param width The window's width in pixels, or `NULL` to let the program size it. For
#'   the lists it replaces the width fitted to the widest item and is the most the user
#'   can widen the window to.
#' @param title_height The height in pixels of the panel that holds the title, or `NULL`
#'   for its usual height; give more for a title that wraps onto several lines.
#' @section Outcome:
#' Ok returns the chosen value, Cancel (or Escape) returns `NULL`. Failures are R errors
#' of class `quillon_error` and, more precisely:
#' * `quillon_argument_error`: an argument that cannot be sent; the program is not
#'   started.
#' * `quillon_not_found`: no program was found (see [quillon_program()]).
#' * `quillon_dialog_error`: the program could not show its dialog (exit code 1), for
#'   instance without a display; `conditionMessage()` carries the program's message and the
#'   condition's `status` and `stderr` fields its exit code and standard error.
#' * `quillon_startup_error`: the program failed in its start-up (exit code 217), for
#'   instance on an unreadable `settings.xml`.
#' * `quillon_no_answer`: the window was closed without Ok or Cancel (by the window
#'   manager or the end of the session).
#' * `quillon_failed`, `quillon_bad_answer`: the program ended some other way, or its
#'   answer could not be read.
#' @name quillon-common
#' @keywords internal
NULL

common_fields <- function(title, lang, width, title_height, call) {
  fields <- character()
  if (!is.null(title)) {
    fields["title"] <- gsub("&", "&&", request_text(title, "title", call), fixed = TRUE)
  }
  width <- request_size(width, "width", call)
  if (!is.null(width)) fields["title.width"] <- width
  title_height <- request_size(title_height, "title_height", call)
  if (!is.null(title_height)) fields["title.height"] <- title_height
  fields["lang"] <- if (lang == "en") "us" else "fr"
  fields
}

#' Choose items of a list
#'
#' Shows the items in a list and returns the ones the user selects, like
#' [utils::select.list()].
#'
#' @param choices The items, a character vector (other atomic vectors and factors are
#'   turned into text). An item cannot hold `";"` or a line break; blanks, double quotes
#'   and empty items are shown as they are.
#' @param multiple `FALSE` to choose one item, `TRUE` for any number of them.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @return The selected items, in the order of `choices`, as a character vector:
#'   `character(0)` when none is selected; `NULL` when the dialog was cancelled.
#' @note The program answers a cancellation with the single line "Cancel", so a choice
#'   of just an item that reads `"Cancel"` comes back as `NULL` too.
#'
#'   The program writes its answer in the character set of R's locale. In a locale that
#'   cannot hold some characters of the items (a Latin-1 locale and a Polish place
#'   name), the items are still shown exactly, and the answer is matched back to them;
#'   a warning says when two items differ only in such characters.
#' @examples
#' \dontrun{
#' pick_list(c("Brest", "Rennes", "Nantes"), title = "Station")
#' pick_list(month.name, multiple = TRUE, title = "Months to plot", lang = "en")
#' }
#' @export
pick_list <- function(choices, multiple = FALSE, title = NULL, lang = c("fr", "en"),
                      width = NULL, title_height = NULL) {
  call <- sys.call()
  lang <- match.arg(lang)
  if (!is.logical(multiple) || length(multiple) != 1L || is.na(multiple)) {
    argument_error("`multiple` must be TRUE or FALSE", call)
  }
  list <- request_list(choices, call)
  fields <- c(
    type = if (multiple) "multi.list" else "list",
    list = list$value,
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, call)
  if (is.null(answer)) return(NULL)
  lines <- answer_lines(answer, call)
  if (!multiple && length(lines) > 1L) unexpected_answer("a single choice", lines, call)
  match_choices(lines, list$items, call)
}

# The answer names the selected items in list order, each as the program wrote it in the
# locale's character set. Each line is matched to the next item that reads the same, so
# the caller gets back its own strings even where the locale could not hold them.
match_choices <- function(lines, items, call) {
  forms <- as_written(items)
  chosen <- character(length(lines))
  ambiguous <- character()
  from <- 1L
  for (i in seq_along(lines)) {
    rest <- if (from <= length(items)) from:length(items) else integer()
    hit <- rest[forms[rest] == lines[i]][1L]
    if (is.na(hit)) unexpected_answer("the offered items", lines[i], call)
    same <- items[forms == lines[i]]
    if (length(unique(same)) > 1L) ambiguous <- c(ambiguous, lines[i])
    chosen[i] <- items[hit]
    from <- hit + 1L
  }
  if (length(ambiguous)) {
    warning(sprintf(
      "the locale's character set (%s) cannot tell apart the items that read %s; the first of them was taken",
      answer_charset(), paste(encodeString(unique(ambiguous), quote = "\""), collapse = ", ")
    ), call. = FALSE)
  }
  chosen
}

# How the program writes a text into the answer: in the locale's character set, with the
# system's transliteration for what it cannot hold, "?" where there is none.
as_written <- function(x) {
  charset <- answer_charset()
  if (charset == "UTF-8") return(x)
  bytes <- iconv(x, from = "UTF-8", to = paste0(charset, "//TRANSLIT"), sub = "?")
  back <- iconv(bytes, from = charset, to = "UTF-8")
  back[is.na(back)] <- ""
  back
}

#' Choose a date
#'
#' Shows a date field with its calendar and returns the date the user confirms.
#'
#' @param date The date shown at first: a `Date`, a date-time, a text that [as.Date()]
#'   reads (`"2012-03-05"`), or `NA` for an empty field. Years 1 to 9999.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @return A `Date`: `NA` when the user leaves the field empty; `NULL` when the dialog was
#'   cancelled.
#' @examples
#' \dontrun{
#' pick_date(Sys.Date(), title = "Reference date", lang = "en")
#' }
#' @export
pick_date <- function(date = NA, title = NULL, lang = c("fr", "en"), width = NULL,
                      title_height = NULL) {
  call <- sys.call()
  lang <- match.arg(lang)
  fields <- c(
    type = "date",
    date = request_date(date, "date", call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, call)
  if (is.null(answer)) return(NULL)
  lines <- answer_lines(answer, call)
  if (length(lines) != 1L) unexpected_answer("a date", lines, call)
  answer_date(lines, call)
}

#' Choose a period between two dates
#'
#' Shows two date fields and returns the period the user confirms, the earlier date
#' first whichever field holds it.
#'
#' @param from,to The dates shown at first, each as for [pick_date()]; `NA` for an empty
#'   field.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @return A `Date` vector of length 2 named `from` and `to`, in order: both `NA` when
#'   either field is left empty; `NULL` when the dialog was cancelled.
#' @examples
#' \dontrun{
#' pick_period("2024-01-01", "2024-12-31", title = "Survey period", lang = "en")
#' }
#' @export
pick_period <- function(from = NA, to = NA, title = NULL, lang = c("fr", "en"),
                        width = NULL, title_height = NULL) {
  call <- sys.call()
  lang <- match.arg(lang)
  fields <- c(
    type = "period",
    period.from = request_date(from, "from", call),
    period.to = request_date(to, "to", call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, call)
  if (is.null(answer)) return(NULL)
  lines <- answer_lines(answer, call)
  if (length(lines) != 2L) unexpected_answer("a period", lines, call)
  dates <- answer_date(lines, call)
  names(dates) <- c("from", "to")
  dates
}

answer_date <- function(lines, call) {
  parts <- regmatches(lines, regexec("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$", lines))
  dates <- vapply(seq_along(lines), function(i) {
    if (identical(lines[i], "NA")) return(NA_real_)
    p <- parts[[i]]
    if (length(p) != 4L) unexpected_answer("a date", lines[i], call)
    date <- as.Date(sprintf("%04d-%02d-%02d", as.integer(p[4L]), as.integer(p[3L]), as.integer(p[2L])),
                    optional = TRUE)
    if (is.na(date)) unexpected_answer("a date", lines[i], call)
    as.double(date)
  }, 0)
  as.Date(dates, origin = "1970-01-01")
}

#' Choose a numeric range
#'
#' Shows two number fields, both bounded by `min` and `max`, and returns the range the
#' user confirms, the smaller number first.
#'
#' @param min,max The bounds of both fields, which also start at them. `max` may not be
#'   below `min`; when the two are equal the fields take any number.
#' @param real `FALSE` for whole numbers (then `min` and `max` must be whole), `TRUE` for
#'   numbers with fractions.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @return A vector of length 2 named `min` and `max`: integer for whole numbers (double
#'   for a whole number beyond R's integer range), double for real ones; `NULL` when the
#'   dialog was cancelled. The program answers real numbers with 15 significant digits.
#' @examples
#' \dontrun{
#' pick_range(0, 200, title = "Depth (m)", lang = "en")
#' pick_range(0.5, 2.5, real = TRUE)
#' }
#' @export
pick_range <- function(min, max, real = FALSE, title = NULL, lang = c("fr", "en"),
                       width = NULL, title_height = NULL) {
  call <- sys.call()
  lang <- match.arg(lang)
  if (!is.logical(real) || length(real) != 1L || is.na(real)) {
    argument_error("`real` must be TRUE or FALSE", call)
  }
  low <- request_number(min, "min", real, call)
  high <- request_number(max, "max", real, call)
  if (min > max) {
    argument_error(sprintf("`min` (%s) must not be greater than `max` (%s)", low, high), call)
  }
  fields <- c(
    type = "range",
    range.type = if (real) "1" else "0",
    range.min = low,
    range.max = high,
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, call)
  if (is.null(answer)) return(NULL)
  lines <- answer_lines(answer, call)
  form <- if (real) "^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)(E-?[0-9]+)?$" else "^-?[0-9]+$"
  if (length(lines) != 2L || !all(grepl(form, lines))) {
    unexpected_answer(if (real) "a range of numbers" else "a range of whole numbers", lines, call)
  }
  values <- as.double(lines)
  if (!real && all(abs(values) <= .Machine$integer.max)) values <- as.integer(values)
  names(values) <- c("min", "max")
  values
}

#' Enter a free text
#'
#' Shows a text box of several lines and returns the text the user confirms.
#'
#' @param text The text shown at first, one line (the request cannot carry a line
#'   break); the user may add more.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @return The text as a single string, its lines separated by `"\n"`; `NULL` when the
#'   dialog was cancelled.
#' @note The program answers a cancellation with the single line "Cancel", so a text that
#'   reads just `"Cancel"` comes back as `NULL` too.
#' @examples
#' \dontrun{
#' pick_memo("Spring survey, normal conditions.", title = "Comment", lang = "en")
#' }
#' @export
pick_memo <- function(text = "", title = NULL, lang = c("fr", "en"), width = NULL,
                      title_height = NULL) {
  call <- sys.call()
  lang <- match.arg(lang)
  fields <- c(
    type = "memo",
    memo = request_text(text, "text", call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, call)
  if (is.null(answer)) return(NULL)
  if (!endsWith(answer, "\r\n")) unexpected_answer("a text", answer, call)
  gsub("\r\n", "\n", substr(answer, 1L, nchar(answer) - 2L), fixed = TRUE)
}
