# Items beyond ASCII come back as the caller's own strings, whatever R's locale: the
# program runs in a UTF-8 locale of its own and answers in UTF-8.

choices <- c("Cr\u00e8me br\u00fbl\u00e9e", "Zo\u00eb", "\u0141\u00f3d\u017a", "\u6771\u4eac", "plain")

test_that("non-ASCII items come back exactly in a UTF-8 locale", {
  skip_without_dialog()
  skip_if_not(l10n_info()[["UTF-8"]], "the session's locale is not UTF-8")
  expect_identical(answer_to("key shift+End Return", pick_list(choices, multiple = TRUE)), choices)
  expect_identical(answer_to("key Down Return", pick_list(choices)), choices[2])
})

# Locales compiled from the system's sources into one folder: Latin-1 for a child R, the
# UTF-8 one the package gives the program, which must be found on the same LOCPATH, and a
# French UTF-8 one for its numbers.
compiled_locales <- function() {
  dir <- tempfile("locales")
  dir.create(dir)
  for (locale in list(c("fr_FR", "ISO-8859-1", "fr_FR.ISO-8859-1"), c("C", "UTF-8", "C.UTF-8"),
                      c("fr_FR", "UTF-8", "fr_FR.UTF-8"))) {
    system2("localedef", c("-i", locale[1], "-f", locale[2], shQuote(file.path(dir, locale[3]))),
            stdout = FALSE, stderr = FALSE)
    if (!file.exists(file.path(dir, locale[3], "LC_CTYPE"))) return(NULL)
  }
  dir
}

test_that("nothing is lost in a Latin-1 session", {
  skip_without_dialog()
  locales <- compiled_locales()
  expect_false(is.null(locales), label = "localedef made the locales")
  skip_if(is.null(locales))

  memo <- "Gr\u00fc\u00dfe \u6771\u4eac \U0001F600 \u20ac"
  child <- c(
    "args <- commandArgs(TRUE)",
    "source(args[1])",
    "if (nzchar(args[3])) invisible(Sys.setlocale('LC_ALL', args[3]))",
    "answers <- list(",
    "  answer_to('key Down Return', pick_list(c('\\u0141\\u00f3d\\u017a', 'L\\u00f3dz'))),",
    "  answer_to('key Down Return', pick_list(c('\\U0001F600', '?'))),",
    "  answer_to('key Return', pick_memo('Gr\\u00fc\\u00dfe \\u6771\\u4eac \\U0001F600 \\u20ac')),",
    "  answer_to('key shift+End Return', pick_list(readRDS(args[4]), multiple = TRUE))",
    ")",
    "saveRDS(list(codeset = l10n_info()$codeset, answers = answers), args[2])"
  )
  given <- tempfile(fileext = ".rds")
  saveRDS(choices, given)
  # Started in the locale, and switched to it from a UTF-8 start by Sys.setlocale(), so
  # that the environment and R's own locale differ.
  for (start in list(c("fr_FR.ISO-8859-1", ""), c("C.UTF-8", "fr_FR.ISO-8859-1"))) {
    output <- tempfile(fileext = ".rds")
    r <- child_r(child, env = c(LOCPATH = locales, LC_ALL = start[1]),
                 args = c(test_path("helper-dialog.R"), output, start[2], given))
    r$wait(120000)
    expect_identical(r$get_exit_status(), 0L, label = r$read_all_output())
    result <- readRDS(output)
    expect_identical(result$codeset, "ISO-8859-1")
    expect_identical(result$answers, list("L\u00f3dz", "?", memo, choices), label = start[1])
    expect_identical(Encoding(result$answers[[3]]), "UTF-8")
  }
})

test_that("numbers go and come back with a point whatever LC_NUMERIC is", {
  locales <- compiled_locales()
  skip_if(is.null(locales), "localedef could not make the locales")
  # R warns that such an LC_NUMERIC may make it "function strangely"; a session can set it.
  child <- c(
    "invisible(suppressWarnings(Sys.setlocale('LC_NUMERIC', 'fr_FR.UTF-8')))",
    "stopifnot(sprintf('%.1f', 0.5) == '0,5')",
    "answers <- list(",
    "  pick_range(0.5, 2.25, real = TRUE),",
    "  pick_range(-1e-300, 1 / 3, c(0.1, NA), real = TRUE),",
    "  pick_range(-3, 7, c(1, NA))",
    ")",
    "saveRDS(answers, commandArgs(TRUE)[1])"
  )
  output <- tempfile(fileext = ".rds")
  r <- child_r(child, env = c(LOCPATH = locales, LC_ALL = "C.UTF-8", QUILLON_PROGRAM = fake_quillon()),
               args = output)
  r$wait(60000)
  expect_identical(r$get_exit_status(), 0L, label = r$read_all_output())
  expect_identical(readRDS(output), list(c(min = 0.5, max = 2.25), c(min = 0.1, max = 1 / 3),
                                         c(min = 1L, max = 7L)))
})
