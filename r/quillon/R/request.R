# Checks the pickers' arguments and turns them into the request's value forms. Every
# check runs before the program is looked for, so a value that cannot be sent is refused
# without a window ever showing.

argument_error <- function(message, call) {
  stop(structure(
    class = c("quillon_argument_error", "quillon_error", "error", "condition"),
    list(message = message, call = call)
  ))
}

# A request value is one line: a line break would end it and start a new key.
has_line_break <- function(x) grepl("[\r\n]", x)

# One text, as UTF-8, that fits on a request line.
request_text <- function(x, name, call) {
  if (!is.character(x) || length(x) != 1L || is.na(x)) {
    argument_error(sprintf("`%s` must be a single string, not %s", name, describe(x)), call)
  }
  x <- enc2utf8(x)
  if (!validUTF8(x)) {
    argument_error(sprintf("`%s` is not valid text in any encoding R knows of", name), call)
  }
  if (has_line_break(x)) {
    argument_error(sprintf("`%s` cannot hold a line break", name), call)
  }
  x
}

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (length(x) != 1L) return(sprintf("a %s vector of length %d", class(x)[1L], length(x)))
  if (is.na(x)) return("NA")
  sprintf("a %s", class(x)[1L])
}

# A size in pixels: NULL for the program's own, else a whole number above 0.
request_size <- function(x, name, call) {
  if (is.null(x)) return(NULL)
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != trunc(x) || x < 1 ||
      x > .Machine$integer.max) {
    argument_error(sprintf("`%s` must be NULL or a whole number of pixels above 0", name), call)
  }
  sprintf("%.0f", x)
}

# The list value: the items joined by ";". The program reads it as quoted text, so every
# double quote is doubled to come back as itself; ";" and line breaks have no escape.
request_list <- function(choices, call) {
  if (is.factor(choices)) choices <- as.character(choices)
  if (!is.atomic(choices) || is.null(choices) || length(choices) == 0L) {
    argument_error("`choices` must hold at least one item", call)
  }
  if (anyNA(choices)) {
    argument_error("`choices` cannot hold NA", call)
  }
  choices <- enc2utf8(as.character(choices))
  bad <- grepl(";", choices, fixed = TRUE) | has_line_break(choices)
  if (any(bad)) {
    shown <- encodeString(choices[bad], quote = "\"")
    argument_error(sprintf(
      "%s cannot be offered: an item cannot hold \";\" or a line break",
      paste(shown, collapse = ", ")
    ), call)
  }
  if (!all(validUTF8(choices))) {
    argument_error("`choices` holds text that is not valid in any encoding R knows of", call)
  }
  list(items = choices, value = paste(gsub("\"", "\"\"", choices, fixed = TRUE), collapse = ";"))
}

# A date as the request reads it, by position: dd/mm/yyyy with zeros, or "NA" for none.
request_date <- function(x, name, call) {
  if (length(x) != 1L) {
    argument_error(sprintf("`%s` must be a single date or NA, not %s", name, describe(x)), call)
  }
  if (is.na(x)) return("NA")
  date <- if (inherits(x, "Date")) {
    x
  } else if (inherits(x, "POSIXt")) {
    as.Date(x, tz = attr(as.POSIXlt(x), "tzone")[1L])
  } else if (is.character(x)) {
    as.Date(x, optional = TRUE)
  } else {
    argument_error(sprintf("`%s` must be a Date, a date text such as \"2012-03-05\", or NA", name), call)
  }
  if (is.na(date)) {
    argument_error(sprintf("`%s` is not a date: %s", name, encodeString(as.character(x), quote = "\"")), call)
  }
  parts <- as.POSIXlt(date)
  year <- parts$year + 1900L
  if (year < 1L || year > 9999L) {
    argument_error(sprintf("`%s` must lie between the years 1 and 9999", name), call)
  }
  sprintf("%02d/%02d/%04d", parts$mday, parts$mon + 1L, year)
}

# A number as the request reads it: "." whatever the locale, and for real numbers the
# fewest significant digits that read back as the same double.
request_number <- function(x, name, real, call) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x)) {
    argument_error(sprintf("`%s` must be a single finite number, not %s", name, describe(x)), call)
  }
  if (!real) {
    if (x != trunc(x) || abs(x) > .Machine$integer.max) {
      argument_error(sprintf(
        "`%s` must be a whole number within R's integer range, or use `real = TRUE`", name
      ), call)
    }
    return(sprintf("%.0f", x))
  }
  number_text(as.double(x))
}

number_text <- function(x) {
  for (digits in 15:17) {
    text <- sprintf("%.*g", digits, x)
    if (as.double(text) == x) break
  }
  text
}
