# Items beyond ASCII come back as the caller's own strings, whatever character set the
# locale gives the answer file.

choices <- c("Cr\u00e8me br\u00fbl\u00e9e", "Zo\u00eb", "\u0141\u00f3d\u017a", "\u6771\u4eac", "plain")

test_that("non-ASCII items come back exactly in a UTF-8 locale", {
  skip_without_dialog()
  skip_if_not(l10n_info()[["UTF-8"]], "the session's locale is not UTF-8")
  expect_identical(answer_to("key shift+End Return", pick_list(choices, multiple = TRUE)), choices)
  expect_identical(answer_to("key Down Return", pick_list(choices)), choices[2])
})

# A locale compiled from the system's sources, for a child R that runs in it.
latin1_locale <- function() {
  dir <- tempfile("locales")
  dir.create(dir)
  name <- "fr_FR.ISO-8859-1"
  system2("localedef", c("-i", "fr_FR", "-f", "ISO-8859-1", shQuote(file.path(dir, name))),
          stdout = FALSE, stderr = FALSE)
  if (!file.exists(file.path(dir, name, "LC_CTYPE"))) return(NULL)
  list(dir = dir, name = name)
}

test_that("non-ASCII items come back exactly in a Latin-1 locale", {
  skip_without_dialog()
  locale <- latin1_locale()
  expect_false(is.null(locale), label = "localedef made a Latin-1 locale")
  skip_if(is.null(locale))

  # Started in the locale, and switched to it from a UTF-8 start by Sys.setlocale(), so
  # that the program's environment and R's own locale differ.
  starts <- list(
    list(env = locale$name, switch = ""),
    list(env = "C.UTF-8", switch = locale$name)
  )
  for (start in starts) {
    input <- tempfile(fileext = ".rds")
    output <- tempfile(fileext = ".rds")
    saveRDS(list(choices = choices, switch = start$switch), input)
    script <- tempfile(fileext = ".R")
    writeLines(c(
      "args <- readRDS(commandArgs(TRUE)[1])",
      "if (nzchar(args$switch)) invisible(Sys.setlocale('LC_ALL', args$switch))",
      "answer <- quillon::pick_list(args$choices, multiple = TRUE)",
      "saveRDS(list(codeset = l10n_info()$codeset, answer = answer), commandArgs(TRUE)[2])"
    ), script)
    env <- c(
      paste0("LOCPATH=", shQuote(locale$dir)),
      paste0("LC_ALL=", start$env),
      paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep)))
    )
    drive("key shift+End Return")
    status <- system2(file.path(R.home("bin"), "Rscript"), shQuote(c(script, input, output)), env = env)
    expect_identical(status, 0L)
    result <- readRDS(output)
    expect_identical(result$codeset, "ISO-8859-1")
    expect_identical(result$answer, choices)
  }
})
