# Checks the pickers' arguments and turns them into the request's value forms. Every
# check runs before the program is looked for, so a value that cannot be sent is refused
# without a window ever showing.

argument_error <- function(message, call) {
  stop(structure(
    class = c("quillon_argument_error", "quillon_error", "error", "condition"),
    list(message = message, call = call)
  ))
}

# The arguments after the first ones, those of utils::select.list() for the lists, are
# given by name: anything that reaches `...` is refused as R refuses an unused argument,
# a misspelt name or an argument of select.list() such as `graphics` included.
no_unused <- function(dots, first, call) {
  if (!length(dots)) return(invisible())
  given <- names(dots) %||% character(length(dots))
  shown <- vapply(seq_along(dots), function(i) {
    value <- paste(deparse(dots[[i]], width.cutoff = 60L, nlines = 1L), collapse = " ")
    if (nzchar(given[i])) paste(given[i], "=", value) else value
  }, "")
  message <- sprintf("unused argument%s (%s)", if (length(dots) > 1L) "s" else "",
                     paste(shown, collapse = ", "))
  if (!all(nzchar(given))) {
    message <- sprintf("%s: the arguments after %s are given by name (lang = , width = , ...)",
                       message, first)
  }
  argument_error(message, call)
}

# Where the dialog shows: the argument, whose default is the option quillon.ui.
request_ui <- function(ui, call) {
  if (!is.character(ui) || length(ui) != 1L || is.na(ui) || !ui %in% c("auto", "window", "browser")) {
    argument_error(sprintf(
      "`ui` (by default getOption(\"quillon.ui\")) must be \"auto\", \"window\" or \"browser\", not %s",
      shown(ui)
    ), call)
  }
  ui
}

request_lang <- function(lang, call) {
  if (identical(lang, c("fr", "en"))) return("fr")
  if (!is.character(lang) || length(lang) != 1L || is.na(lang) || !lang %in% c("fr", "en")) {
    argument_error(sprintf("`lang` must be \"fr\" or \"en\", not %s", shown(lang)), call)
  }
  lang
}

request_flag <- function(x, name, call) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    argument_error(sprintf("`%s` must be TRUE or FALSE, not %s", name, shown(x)), call)
  }
  x
}

# A request value is one line: a line break would end it and start a new key.
has_line_break <- function(x) grepl("[\r\n]", x, useBytes = TRUE)

# Strings as UTF-8, each checked in the encoding it declares: UTF-8 (or the native
# encoding of a UTF-8 session) must be valid UTF-8, native text must convert, and bytes
# have no characters at all. NA where a string cannot be read.
as_utf8 <- function(x) {
  encoding <- Encoding(x)
  native_utf8 <- isTRUE(l10n_info()[["UTF-8"]])
  out <- x
  utf8 <- encoding == "UTF-8" | (encoding == "unknown" & native_utf8)
  out[utf8 & !validUTF8(x)] <- NA_character_
  latin1 <- encoding == "latin1"
  out[latin1] <- iconv(x[latin1], "latin1", "UTF-8")
  native <- encoding == "unknown" & !native_utf8
  out[native] <- iconv(x[native], "", "UTF-8")
  out[encoding == "bytes"] <- NA_character_
  Encoding(out) <- ifelse(is.na(out), "unknown", "UTF-8")
  out
}

# One text, as UTF-8, that fits on a request line.
request_text <- function(x, name, call) {
  if (!is.character(x) || length(x) != 1L || is.na(x)) {
    argument_error(sprintf("`%s` must be a single string, not %s", name, describe(x)), call)
  }
  text <- as_utf8(x)
  if (is.na(text)) invalid_text(x, sprintf("`%s` is", name), call)
  if (has_line_break(text)) {
    argument_error(sprintf("`%s` cannot hold a line break", name), call)
  }
  text
}

# The refusal of text that cannot be read as it is declared, with the way out: text typed
# or read in a session whose locale is not UTF-8 (a C locale: R started by a service, say)
# is declared in that locale's encoding even when it holds UTF-8 bytes; enc2utf8() would
# convert it from that same encoding and fail the same way, so it has to be marked instead.
invalid_text <- function(x, subject, call) {
  encoding <- Encoding(x)
  remedy <- if (encoding == "unknown") {
    "; if it holds UTF-8, mark it with `Encoding(x) <- \"UTF-8\"` (or write it with \\u escapes, or run R in a UTF-8 locale)"
  } else if (encoding == "bytes") {
    "; give it its encoding with `Encoding(x) <-` or convert it with iconv()"
  } else {
    "; convert it from the encoding it is really in with iconv()"
  }
  argument_error(sprintf("%s not valid text in the encoding it declares (%s)%s",
                         subject, declared_encoding(x), remedy), call)
}

declared_encoding <- function(x) {
  encoding <- Encoding(x)
  if (encoding == "unknown") paste("the session's", l10n_info()$codeset %||% "native") else encoding
}

`%||%` <- function(a, b) if (is.null(a)) b else a

describe <- function(x) {
  if (is.null(x)) return("NULL")
  kind <- class(x)[1L]
  if (is.list(x)) return(sprintf("%s %s of length %d", article(kind), kind, length(x)))
  if (length(x) != 1L) return(sprintf("%s %s vector of length %d", article(kind), kind, length(x)))
  if (is.atomic(x) && is.na(x)) return("NA")
  sprintf("%s %s", article(kind), kind)
}

article <- function(word) if (grepl("^[aeiouAEIOU]", word)) "an" else "a"

# A short view of a wrong value for a message.
shown <- function(x) {
  if (is.character(x) && length(x) == 1L && !is.na(x)) return(encodeString(x, quote = "\""))
  describe(x)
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

# The items as the window shows them. Numbers are written as R prints them, factors by
# their labels.
item_texts <- function(choices, call) {
  if (is.factor(choices)) return(as.character(choices))
  if (!is.atomic(choices) || is.null(choices)) {
    argument_error(sprintf("`choices` must be an atomic vector or a factor, not %s", describe(choices)), call)
  }
  if (length(choices) == 0L) argument_error("`choices` must hold at least one item", call)
  if (is.character(choices)) return(choices)
  as.character(choices)
}

# A character that draws nothing: it tells apart items that read the same, so that the
# answer names exactly the one the user chose.
item_marker <- "\u2060"

# The list value: the items joined by ";". The program reads it as quoted text, so every
# double quote is doubled to come back as itself; ";" and line breaks have no escape.
# Each item is sent under a text of its own: the second of two equal items, and an item
# that reads like the cancellation line, get invisible markers added.
request_list <- function(choices, call) {
  texts <- item_texts(choices, call)
  if (anyNA(texts)) argument_error("`choices` cannot hold NA", call)
  items <- as_utf8(texts)
  if (anyNA(items)) {
    bad <- which(is.na(items))
    shown <- paste(sprintf("`choices[%d]` (%s)", bad[seq_len(min(5L, length(bad)))],
                           encodeString(texts[bad[seq_len(min(5L, length(bad)))]], quote = "\"")), collapse = ", ")
    if (length(bad) > 5L) shown <- sprintf("%s and %d more", shown, length(bad) - 5L)
    invalid_text(texts[bad[1L]], paste(shown, if (length(bad) > 1L) "are" else "is"), call)
  }
  bad <- grepl(";", items, fixed = TRUE) | has_line_break(items)
  if (any(bad)) {
    argument_error(sprintf(
      "%s cannot be offered: an item cannot hold \";\" or a line break",
      paste(encodeString(items[bad], quote = "\""), collapse = ", ")
    ), call)
  }
  sent <- distinct_items(items)
  list(items = items, sent = sent, value = list_value(sent))
}

list_value <- function(texts) paste(gsub("\"", "\"\"", texts, fixed = TRUE), collapse = ";")

# The items that start selected, as utils::select.list() takes them: every item equal to
# one of the texts. They are named by the texts they are sent under, each of which picks
# exactly its own item. NULL when none is named.
request_preselect <- function(preselect, list, call) {
  if (is.null(preselect)) return(NULL)
  if (!(is.atomic(preselect) || is.factor(preselect))) {
    argument_error(sprintf(
      "`preselect` must be NULL or a character vector, not %s", describe(preselect)
    ), call)
  }
  wanted <- as_utf8(as.character(preselect))
  at <- which(list$items %in% wanted[!is.na(wanted)])
  if (length(at) == 0L) return(NULL)
  value <- list_value(list$sent[at])
  # An empty value would read as no key: the one empty item is named as the first of two
  # empty texts, the second of which names no item (repeats are sent under other texts).
  if (!nzchar(value)) value <- ";"
  value
}

# Starting values of the two range fields: NULL, or two numbers, either of which may be
# NA to start that field at its bound. Written as the bounds are, as a list of the texts
# for the lower and the upper field (NULL for a field left at its bound).
request_start_values <- function(value, real, call) {
  if (is.null(value)) return(NULL)
  if (!is.numeric(value) || length(value) != 2L || any(is.nan(value)) ||
      any(is.infinite(value))) {
    argument_error(sprintf(
      "`value` must be NULL or two numbers (NA for a field that starts at its bound), not %s",
      describe(value)
    ), call)
  }
  lapply(c(min = 1L, max = 2L), function(i) {
    if (!is.na(value[[i]])) request_number(value[[i]], "value", real, call)
  })
}

# Adds markers until every item reads differently from the others and from "Cancel": the
# k-th repeat of a text gets k markers, in one pass unless an item already ended in one.
distinct_items <- function(items) {
  sent <- items
  cancel <- sent == "Cancel"
  sent[cancel] <- paste0(sent[cancel], item_marker)
  repeat {
    repeated <- duplicated(sent)
    if (!any(repeated)) break
    sent[repeated] <- paste0(sent[repeated], strrep(item_marker, occurrence(sent)[repeated]))
  }
  Encoding(sent) <- "UTF-8"
  sent
}

# For each element, how many equal ones come before it.
occurrence <- function(x) {
  first <- match(x, x)
  order <- order(first, seq_along(x))
  sorted <- first[order]
  rank <- integer(length(x))
  rank[order] <- seq_along(sorted) - match(sorted, sorted)
  rank
}

# A character date is read in one form only, the ISO year-month-day of as.Date() and of
# format(): "2012-03-05". A day/month/year text is refused, since the same digits name
# another day in another order.
iso_date <- "^([0-9]{4})-([0-9]{2})-([0-9]{2})$"

# A date as the request reads it, by position: dd/mm/yyyy with zeros, or "NA" for none.
request_date <- function(x, name, call) {
  if (length(x) != 1L) {
    argument_error(sprintf("`%s` must be a single date or NA, not %s", name, describe(x)), call)
  }
  if (!is.list(x) && is.na(x)) return("NA")
  date <- if (inherits(x, "Date")) {
    x
  } else if (inherits(x, "POSIXt")) {
    as.Date(format(x, "%Y-%m-%d"))
  } else if (is.character(x)) {
    parsed <- if (grepl(iso_date, x)) as.Date(x, format = "%Y-%m-%d", optional = TRUE) else NA
    if (is.na(parsed)) {
      argument_error(sprintf(
        "`%s` is not a date in the form \"yyyy-mm-dd\": %s (a day/month/year text is read with as.Date(x, \"%%d/%%m/%%Y\"))",
        name, encodeString(x, quote = "\"")
      ), call)
    }
    parsed
  } else {
    argument_error(sprintf("`%s` must be a Date, a text such as \"2012-03-05\", or NA, not %s",
                           name, describe(x)), call)
  }
  if (!is.finite(unclass(date))) {
    argument_error(sprintf("`%s` must be a single date or NA", name), call)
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

# sprintf() writes the decimal mark of LC_NUMERIC, which a session may have set to a
# locale with a comma; R reads numbers with a point whatever the locale.
number_text <- function(x) {
  mark <- Sys.localeconv()[["decimal_point"]]
  for (digits in 15:17) {
    text <- sprintf("%.*g", digits, x)
    if (!identical(mark, ".")) text <- sub(mark, ".", text, fixed = TRUE)
    if (as.double(text) == x) break
  }
  text
}
