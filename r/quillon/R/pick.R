# The pickers: one per selector of the window. Each checks its arguments, asks through
# the program and turns the answer's lines into typed values.

#' Common arguments of the pickers
#'
#' @param title The text shown above the selector, or `NULL` for none. An `&` is shown as
#'   an `&` (the package doubles it, since the program reads a single one as the mark of
#'   a shortcut key). It cannot hold a line break. The program translates every title
#'   that equals an entry of its catalogues, so a title such as `"Cancel"` or
#'   `"Between"` shows as the French word in a French window.
#' @param lang The language of the window: `"fr"` (the default) or `"en"`.
#' @param width The window's width in pixels, or `NULL` to let the program size it. For
#'   the lists it replaces the width fitted to the widest item and is the most the user
#'   can widen the window to.
#' @param title_height The height in pixels of the panel that holds the title, or `NULL`
#'   for its usual height; give more for a title that wraps onto several lines.
#' @param ui Where the dialog shows: `"window"` in a window on the display, `"browser"` as
#'   a page that the program serves to a browser on this machine, or `"auto"` for the
#'   window when a display can be opened and the page otherwise (R over `ssh`, in a
#'   container, on a server used through a browser IDE). The default is
#'   `getOption("quillon.ui", "auto")`, so `options(quillon.ui = "browser")` sets it for a
#'   session. See the section Browser.
#' @section Outcome:
#' Ok returns the chosen value. Cancel (or Escape) returns `NULL`, and so does a window
#' closed by the window manager or by the end of the session; the latter also signals a
#' condition of class `quillon_no_answer` (not an error), for a caller that needs to tell
#' the two apart with [withCallingHandlers()].
#'
#' An interrupt of R while the window is up (Ctrl-C, an IDE's stop button) closes the
#' window without an answer and reaches R as the usual interrupt. Should R itself end
#' while the dialog is up (killed, crashed, its terminal closed), the program is ended
#' with it within a moment, by the supervisor of processx.
#'
#' Failures are R errors of class `quillon_error` and, more precisely:
#' * `quillon_argument_error`: an argument that cannot be sent; the program is not
#'   started.
#' * `quillon_not_found`: no program was found (see [quillon_program()]).
#' * `quillon_dialog_error`: the program could not show its dialog (exit code 1), for
#'   instance the window (`ui = "window"`) without a display; `conditionMessage()` is
#'   the program's message and the condition's `status` and `stderr` fields its exit
#'   code and standard error.
#' * `quillon_startup_error`: the program failed in its start-up (exit code 217), for
#'   instance on an unreadable `settings.xml`.
#' * `quillon_failed`, `quillon_bad_answer`: the program ended some other way, or its
#'   answer could not be read.
#' @section Browser:
#' In the browser mode the program serves the dialog on the loopback interface
#' (127.0.0.1) at a port the system chooses, or at the one the environment variable
#' `QUILLON_PORT` names, under an address that holds a secret token. The package prints
#' that address as a message in every case, so that a user on `ssh` can forward the port
#' (`ssh -L port:127.0.0.1:port host`) and open it, and opens it itself: in the IDE's
#' viewer where there is one (through the package rstudioapi when it is installed and
#' running in RStudio, else the function `getOption("viewer")`), otherwise with
#' [utils::browseURL()] when `getOption("browser")` names a browser. The page answers as
#' the window does, with the same outcome; a closed tab is a dialog closed without an
#' answer.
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
  fields["lang"] <- if (request_lang(lang, call) == "en") "us" else "fr"
  fields
}

#' Choose items of a list
#'
#' Shows the items in a list and returns the ones the user selects, like
#' [utils::select.list()], whose first arguments it takes in the same order (see the
#' section Cancel for the one difference in what comes back). The items
#' named by `preselect` are selected when the window opens, else the first item. Typing
#' in the list filters it: only the items that contain the typed text are shown, letter
#' case and accents ignored, and the selection of the hidden ones is kept.
#'
#' @param choices The items: an atomic vector or a factor. The window shows each item as
#'   [as.character()] writes it (a factor by its labels). An item cannot hold `";"` or a
#'   line break, nor text that is invalid in its declared encoding; blanks, double
#'   quotes, empty items and repeated items are shown as they are.
#' @param preselect `NULL`, or the items to select when the window opens, as in
#'   [utils::select.list()]: every item that reads as one of these texts (compared
#'   exactly, after [as.character()]) starts selected; texts that match no item are
#'   ignored. With `multiple = FALSE` the first of them in the list is selected. The
#'   keyboard starts from the first of them, which is scrolled into view.
#' @param multiple `FALSE` to choose one item, `TRUE` for any number of them.
#' @param ... Not used: the arguments after `title` are given by name. An argument of
#'   [utils::select.list()] that has no meaning here (`graphics`) and a misspelt name are
#'   refused as R refuses an unused argument.
#' @param index `FALSE` to return the chosen elements of `choices`, `TRUE` to return
#'   their positions.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @inheritSection quillon-common Browser
#' @section Cancel:
#' [utils::select.list()] returns `""` on cancel (`character(0)` with `multiple = TRUE`);
#' `pick_list()` returns `NULL`, and an empty selection confirmed with Ok is a vector of
#' length 0. Code ported from `select.list()` that tests `if (res == "")` therefore fails
#' on a cancel (`argument is of length zero`); test `if (is.null(res))` for a cancel, or
#' `if (length(res) == 0L)` for "nothing chosen" of either kind:
#' ```
#' res <- pick_list(c("Brest", "Rennes"), title = "Station")
#' if (is.null(res)) stop("cancelled")
#' ```
#' @return The selected elements of `choices`, `choices[i]`, in the order of `choices`:
#'   of the same type, with their names and a factor's levels; of length 0 when none is
#'   selected. With `index = TRUE`, their positions as an integer vector. `NULL` when the
#'   dialog was cancelled or closed. Two items that read the same are told apart: the
#'   one the user selected comes back.
#' @examples
#' if (interactive()) {
#'   station <- pick_list(c("Brest", "Rennes", "Nantes"), title = "Station")
#'   if (is.null(station)) message("cancelled") else message("chosen: ", station)
#'
#'   # The last choice offered again.
#'   station <- pick_list(c("Brest", "Rennes", "Nantes"), station, title = "Station")
#'
#'   months <- pick_list(month.name, multiple = TRUE, title = "Months to plot",
#'                       lang = "en", index = TRUE)
#' }
#'
#' # An item that cannot be sent is refused before any window opens.
#' tryCatch(pick_list(c("a;b", "c")), quillon_argument_error = conditionMessage)
#' @export
pick_list <- function(choices, preselect = NULL, multiple = FALSE, title = NULL, ...,
                      lang = c("fr", "en"), width = NULL, title_height = NULL, index = FALSE,
                      ui = getOption("quillon.ui", "auto")) {
  call <- sys.call()
  no_unused(match.call(expand.dots = FALSE)$..., "`title`", call)
  ui <- request_ui(ui, call)
  multiple <- request_flag(multiple, "multiple", call)
  index <- request_flag(index, "index", call)
  list <- request_list(choices, call)
  fields <- c(
    type = if (multiple) "multi.list" else "list",
    list = list$value,
    list.selected = request_preselect(preselect, list, call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, ui, call)
  if (is.null(answer)) return(NULL)
  lines <- answer_lines(answer, call)
  if (!multiple && length(lines) > 1L) unexpected_answer("a single choice", lines, call)
  at <- match_choices(lines, list$sent, call)
  if (index) at else choices[at]
}

# The answer names the selected items in list order, each by the text it was sent under,
# which is unique: one hashed look-up per line.
match_choices <- function(lines, sent, call) {
  at <- match(lines, sent)
  if (anyNA(at)) unexpected_answer("the offered items", lines[is.na(at)][1L], call)
  if (is.unsorted(at, strictly = TRUE)) unexpected_answer("items in list order", lines, call)
  at
}

#' Choose a date
#'
#' Shows a date field with its calendar and returns the date the user confirms.
#'
#' @param date The date shown at first: a `Date`, a date-time (its date in its own time
#'   zone), a text in the one form `"yyyy-mm-dd"` (`"2012-03-05"`), or `NA` for an empty
#'   field. Years 1 to 9999. Any other text is refused, a day/month/year one included:
#'   read it with `as.Date(x, "%d/%m/%Y")` first.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @inheritSection quillon-common Browser
#' @return A `Date`: `NA` when the user leaves the field empty; `NULL` when the dialog was
#'   cancelled or closed.
#' @examples
#' if (interactive()) {
#'   day <- pick_date(Sys.Date(), title = "Reference date", lang = "en")
#' }
#'
#' # A French date text is read first, then offered.
#' as.Date("05/03/2012", "%d/%m/%Y")
#' tryCatch(pick_date("05/03/2012"), quillon_argument_error = conditionMessage)
#' @export
pick_date <- function(date = NA, title = NULL, lang = c("fr", "en"), width = NULL,
                      title_height = NULL, ui = getOption("quillon.ui", "auto")) {
  call <- sys.call()
  ui <- request_ui(ui, call)
  fields <- c(
    type = "date",
    date = request_date(date, "date", call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, ui, call)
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
#' @inheritSection quillon-common Browser
#' @return A `Date` vector of length 2 named `from` and `to`, in order: both `NA` when
#'   either field is left empty; `NULL` when the dialog was cancelled or closed.
#' @examples
#' if (interactive()) {
#'   period <- pick_period("2024-01-01", "2024-12-31", title = "Survey period", lang = "en")
#'   if (!is.null(period) && !anyNA(period)) print(diff(period))
#' }
#' @export
pick_period <- function(from = NA, to = NA, title = NULL, lang = c("fr", "en"),
                        width = NULL, title_height = NULL, ui = getOption("quillon.ui", "auto")) {
  call <- sys.call()
  ui <- request_ui(ui, call)
  fields <- c(
    type = "period",
    period.from = request_date(from, "from", call),
    period.to = request_date(to, "to", call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, ui, call)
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
#' @param min,max The bounds of both fields, which also start at them unless `value`
#'   says otherwise. `max` may not be below `min`. When the two are equal the fields have
#'   no bounds, except that the lower field still refuses a typed number above `max` (so
#'   `pick_range(0, 0)` takes any number up to 0 in the lower field and any number in the
#'   upper one).
#' @param value `NULL`, or the two numbers the lower and the upper field start at, for
#'   instance the last range chosen; `NA` leaves that field at its bound. A number outside
#'   the bounds is brought to the nearer bound, as a typed one is; whole numbers must be
#'   whole unless `real = TRUE`.
#' @param ... Not used: the arguments after `value` are given by name; any other is
#'   refused as an unused argument.
#' @param real `FALSE` for whole numbers (then `min` and `max` must be whole and within
#'   R's integer range), `TRUE` for numbers with fractions.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @inheritSection quillon-common Browser
#' @return A vector of length 2 named `min` and `max`: always integer for whole numbers,
#'   always double for real ones; `NULL` when the dialog was cancelled or closed. The
#'   program answers real numbers with 15 significant digits. A whole number typed
#'   beyond R's integer range (possible only when `min` equals `max`) is an error of
#'   class `quillon_bad_answer`.
#' @examples
#' if (interactive()) {
#'   depth <- pick_range(0, 200, title = "Depth (m)", lang = "en")
#'   depth <- pick_range(0, 200, depth, title = "Depth (m)", lang = "en")
#'   pick_range(0.5, 2.5, real = TRUE)
#' }
#'
#' # Bounds in the wrong order are refused before any window opens.
#' tryCatch(pick_range(10, 1), quillon_argument_error = conditionMessage)
#' @export
pick_range <- function(min, max, value = NULL, ..., real = FALSE, title = NULL,
                       lang = c("fr", "en"), width = NULL, title_height = NULL,
                       ui = getOption("quillon.ui", "auto")) {
  call <- sys.call()
  no_unused(match.call(expand.dots = FALSE)$..., "`value`", call)
  ui <- request_ui(ui, call)
  real <- request_flag(real, "real", call)
  low <- request_number(min, "min", real, call)
  high <- request_number(max, "max", real, call)
  if (min > max) {
    argument_error(sprintf("`min` (%s) must not be greater than `max` (%s)", low, high), call)
  }
  start <- request_start_values(value, real, call)
  fields <- c(
    type = "range",
    range.type = if (real) "1" else "0",
    range.min = low,
    range.max = high,
    range.value.min = start$min,
    range.value.max = start$max,
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, ui, call)
  if (is.null(answer)) return(NULL)
  lines <- answer_lines(answer, call)
  what <- if (real) "a range of numbers" else "a range of whole numbers"
  form <- if (real) "^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)(E-?[0-9]+)?$" else "^-?[0-9]+$"
  if (length(lines) != 2L || !all(grepl(form, lines))) unexpected_answer(what, lines, call)
  values <- as.double(lines)
  if (!real) {
    if (any(abs(values) > .Machine$integer.max)) unexpected_answer("a range within R's integers", lines, call)
    values <- as.integer(values)
  }
  names(values) <- c("min", "max")
  values
}

#' Enter a free text
#'
#' Shows a text box of several lines and returns the text the user confirms. The window
#' opens with the focus on Ok: press Tab twice (or click into the box) to type.
#'
#' @param text The text shown at first, one line (the request cannot carry a line
#'   break); the user may add more.
#' @inheritParams quillon-common
#' @inheritSection quillon-common Outcome
#' @inheritSection quillon-common Browser
#' @return The text as a single string in UTF-8, its lines separated by `"\n"`; `NULL`
#'   when the dialog was cancelled or closed.
#' @note The program answers a cancellation with the single line "Cancel", so a text that
#'   reads just `"Cancel"` comes back as `NULL` too.
#' @examples
#' if (interactive()) {
#'   comment <- pick_memo("Spring survey, normal conditions.", title = "Comment", lang = "en")
#' }
#' @export
pick_memo <- function(text = "", title = NULL, lang = c("fr", "en"), width = NULL,
                      title_height = NULL, ui = getOption("quillon.ui", "auto")) {
  call <- sys.call()
  ui <- request_ui(ui, call)
  fields <- c(
    type = "memo",
    memo = request_text(text, "text", call),
    common_fields(title, lang, width, title_height, call)
  )
  answer <- ask(fields, ui, call)
  if (is.null(answer)) return(NULL)
  if (!endsWith(answer, "\r\n")) unexpected_answer("a text", answer, call)
  gsub("\r\n", "\n", substr(answer, 1L, nchar(answer) - 2L), fixed = TRUE)
}
