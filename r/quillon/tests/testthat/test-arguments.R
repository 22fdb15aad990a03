# Arguments that cannot be sent are refused before the program is looked for: the
# program named here does not exist, so any other order would give another error.

test_that("malformed arguments are refused before the program starts", {
  saved <- options(quillon.program = file.path(tempdir(), "no-such-quillon"))
  on.exit(options(saved))
  # Text that is invalid in the encoding it declares, and text with no characters at all.
  bad_utf8 <- "caf\xe9"
  Encoding(bad_utf8) <- "UTF-8"
  bytes_text <- "caf\xe9"
  Encoding(bytes_text) <- "bytes"
  refused <- list(
    list(quote(pick_list(c("a;b", "c"))), "\"a;b\" cannot be offered"),
    list(quote(pick_list(c("one", "two\nlines"))), "\"two\\\\nlines\" cannot be offered"),
    list(quote(pick_list(c("a", NA))), "cannot hold NA"),
    list(quote(pick_list(character())), "at least one item"),
    list(quote(pick_list(list("a", "b"))), "must be an atomic vector or a factor, not a list of length 2"),
    list(quote(pick_list(c("x", bad_utf8))),
         "`choices\\[2\\]` \\(\"caf\\\\xe9\"\\) is not valid text in the encoding it declares \\(UTF-8\\); convert it"),
    list(quote(pick_list(c(bad_utf8, "x", bytes_text))), "`choices\\[1\\]` .*, `choices\\[3\\]` .* are not valid text"),
    list(quote(pick_list(bytes_text)), "`choices\\[1\\]` .* is not valid text in the encoding it declares \\(bytes\\)"),
    list(quote(pick_list("a", NULL, FALSE, NULL, TRUE)),
         "^unused argument \\(TRUE\\): the arguments after `title` are given by name"),
    list(quote(pick_list("a", graphics = TRUE)), "^unused argument \\(graphics = TRUE\\)$"),
    list(quote(pick_list("a", NULL, FALSE, NULL, titel = "Station", 2)), "^unused arguments \\(titel = \"Station\", 2\\): the arguments"),
    list(quote(pick_list("a", ui = "tab")), "`ui` .* must be \"auto\", \"window\" or \"browser\", not \"tab\""),
    list(quote(pick_memo("a", ui = NA)), "`ui` .* not NA"),
    list(quote(pick_list("a", list("a"))), "`preselect` must be NULL or a character vector, not a list"),
    list(quote(pick_list("a", lang = "de")), "`lang` must be \"fr\" or \"en\", not \"de\""),
    list(quote(pick_list("a", index = 1L)), "`index` must be TRUE or FALSE, not an integer"),
    list(quote(pick_list("a", multiple = NA)), "TRUE or FALSE"),
    list(quote(pick_list("a", title = "two\nlines")), "`title` cannot hold a line break"),
    list(quote(pick_list("a", width = 0)), "`width` must be NULL or a whole number"),
    list(quote(pick_list("a", title_height = 12.5)), "`title_height` must be NULL"),
    list(quote(pick_memo("line\r")), "`text` cannot hold a line break"),
    list(quote(pick_memo(NA_character_)), "`text` must be a single string"),
    list(quote(pick_date("2012-02-30")), "`date` is not a date"),
    list(quote(pick_date("05/03/2012")), "not a date in the form \"yyyy-mm-dd\""),
    list(quote(pick_date("2012-03-05garbage")), "not a date in the form"),
    list(quote(pick_date("2012-3-5")), "not a date in the form"),
    list(quote(pick_memo(bad_utf8)), "`text` is not valid text in the encoding it declares \\(UTF-8\\)"),
    list(quote(pick_list("a", title = bytes_text)), "`title` is not valid text"),
    list(quote(pick_date(structure(3e6, class = "Date"))), "between the years 1 and 9999"),
    list(quote(pick_date(20120305)), "must be a Date"),
    list(quote(pick_period(from = as.Date(c("2012-01-01", "2012-02-01")))), "`from` must be a single date"),
    list(quote(pick_range(1.5, 3)), "`min` must be a whole number"),
    list(quote(pick_range(1, 3e9)), "`max` must be a whole number within R's integer range"),
    list(quote(pick_range(0, Inf, real = TRUE)), "`max` must be a single finite number"),
    list(quote(pick_range(5, 1)), "must not be greater than `max`"),
    list(quote(pick_range(1:2, 3)), "not an integer vector of length 2"),
    list(quote(pick_range(1, 3, NULL, TRUE)), "^unused argument \\(TRUE\\): the arguments after `value`"),
    list(quote(pick_range(1, 3, rael = TRUE)), "^unused argument \\(rael = TRUE\\)$"),
    list(quote(pick_range(1, 3, 2)), "`value` must be NULL or two numbers"),
    list(quote(pick_range(1, 3, c("1", "2"))), "`value` must be NULL or two numbers"),
    list(quote(pick_range(1, 3, c(NaN, 2), real = TRUE)), "`value` must be NULL or two numbers"),
    list(quote(pick_range(1, 3, c(1.5, 2))), "`value` must be a whole number")
  )
  for (case in refused) {
    expect_error(eval(case[[1]]), case[[2]], class = "quillon_argument_error",
                 label = deparse(case[[1]]))
  }
})

test_that("the option quillon.ui is checked as the argument is", {
  saved <- options(quillon.program = file.path(tempdir(), "no-such-quillon"), quillon.ui = "tabs")
  on.exit(options(saved))
  expect_error(pick_date(), "not \"tabs\"", class = "quillon_argument_error")
  # The argument wins over the option.
  expect_error(pick_date(ui = "window"), class = "quillon_not_found")
})

test_that("text of a C locale is refused with the remedy, which works", {
  saved <- options(quillon.program = file.path(tempdir(), "no-such-quillon"))
  locale <- Sys.getlocale("LC_CTYPE")
  on.exit({
    options(saved)
    Sys.setlocale("LC_CTYPE", locale)
  })
  skip_if(Sys.setlocale("LC_CTYPE", "C") == "", "cannot switch to the C locale")
  # Typed in a C session (or read from a file there), text arrives as native bytes.
  typed <- rawToChar(charToRaw("P\u00e9riode"))
  Encoding(typed) <- "unknown"
  remedy <- "if it holds UTF-8, mark it with `Encoding(x) <- \"UTF-8\"`"
  expect_error(pick_memo(typed), "`text` is not valid text in the encoding it declares \\(the session's",
               class = "quillon_argument_error")
  expect_error(pick_list(c("Date", typed)), remedy, fixed = TRUE, class = "quillon_argument_error")
  expect_error(pick_list(c("Date", typed)), "`choices[2]` (\"P\\303\\251riode\")", fixed = TRUE)
  expect_error(pick_list("a", title = typed), "`title` is not valid text", class = "quillon_argument_error")
  marked <- typed
  Encoding(marked) <- "UTF-8"
  expect_error(pick_list(c("Date", marked), title = marked), class = "quillon_not_found")
})

test_that("numbers are written with a point and read back as the same double", {
  values <- c(0.1, 1 / 3, -2.5, 1e-300, 123456789.123456789, .Machine$double.xmax, 2^-1074)
  texts <- vapply(values, quillon:::number_text, "")
  expect_false(any(grepl(",", texts, fixed = TRUE)))
  expect_identical(as.double(texts), values)
})

test_that("every item is sent under a text of its own that reads as the item", {
  m <- "\u2060"
  items <- c("a", "a", paste0("a", m), "a", "Cancel", paste0("Cancel", m), "b")
  sent <- quillon:::distinct_items(items)
  expect_false(anyDuplicated(sent) > 0L)
  expect_false("Cancel" %in% sent)
  expect_identical(sub(paste0(m, "+$"), "", sent), sub(paste0(m, "+$"), "", items))
  # Items that need no marker keep their text.
  expect_identical(sent[c(1L, 7L)], c("a", "b"))
})
