# Where the program is found, and how its failures reach the caller.

fake_program <- function(dir) {
  dir.create(dir, recursive = TRUE, showWarnings = FALSE)
  path <- file.path(dir, "quillon")
  writeLines("#!/bin/sh", path)
  Sys.chmod(path, "755")
  normalizePath(path)
}

test_that("the program is found by the option, the environment, then the PATH", {
  root <- tempfile("lookup")
  by_option <- fake_program(file.path(root, "option"))
  by_variable <- fake_program(file.path(root, "variable"))
  on_path <- fake_program(file.path(root, "path"))
  saved <- list(options(quillon.program = NULL), Sys.getenv(c("QUILLON_PROGRAM", "PATH")))
  on.exit({
    options(saved[[1]])
    do.call(Sys.setenv, as.list(saved[[2]]))
  })
  cases <- list(
    list(by_option, by_variable, dirname(on_path), by_option),
    list(NULL, by_variable, dirname(on_path), by_variable),
    list(NULL, "", dirname(on_path), on_path)
  )
  for (case in cases) {
    options(quillon.program = case[[1]])
    Sys.setenv(QUILLON_PROGRAM = case[[2]], PATH = case[[3]])
    expect_identical(quillon_program(), case[[4]])
  }

  Sys.setenv(QUILLON_PROGRAM = "", PATH = file.path(root, "empty"))
  options(quillon.program = NULL)
  expect_error(quillon_program(), "cannot find the quillon program", class = "quillon_not_found")
  options(quillon.program = file.path(root, "option"))
  expect_error(quillon_program(), "not an executable file", class = "quillon_not_found")
})

test_that("exit code 1 is an error with the program's message", {
  skip_without_dialog()
  # Without a display the program cannot show its window.
  displays <- Sys.getenv(c("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"), unset = NA)
  Sys.unsetenv(names(displays))
  failure <- tryCatch(pick_date("2012-03-05"), quillon_dialog_error = function(e) e)
  do.call(Sys.setenv, as.list(displays[!is.na(displays)]))
  expect_s3_class(failure, "quillon_dialog_error")
  expect_identical(failure$status, 1L)
  expect_match(conditionMessage(failure), "no display")

  # A date the program cannot read: its error box, dismissed, then the message.
  expect_error(
    answer_to("key Return", quillon:::ask(c(type = "date", date = "5/3/2012", lang = "us"))),
    "EConvertError: ''5/'' is not a valid integer value",
    class = "quillon_dialog_error"
  )
})

test_that("exit code 217 is an error with the program's message", {
  skip_without_dialog()
  # A copy of the program whose settings folder holds a file that is not XML.
  copy <- tempfile("copy")
  dir.create(file.path(copy, "properties"), recursive = TRUE)
  program <- quillon_program()
  file.copy(program, copy)
  file.copy(file.path(dirname(program), "locale"), copy, recursive = TRUE)
  writeLines("this is not XML", file.path(copy, "properties", "settings.xml"))
  saved <- options(quillon.program = file.path(copy, basename(program)))
  on.exit(options(saved))

  failure <- tryCatch(answer_to("key Return", pick_date("2012-03-05")),
                      quillon_startup_error = function(e) e)
  expect_s3_class(failure, "quillon_startup_error")
  expect_identical(failure$status, 217L)
  expect_match(conditionMessage(failure), "Runtime error 217")
})
