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
  expect_match(conditionMessage(failure), "^cannot show the dialog: no display")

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

test_that("an interrupt of R ends the dialog and reaches R as an interrupt", {
  skip_without_dialog()
  result <- tempfile(fileext = ".rds")
  r <- child_r(c(
    "outcome <- tryCatch(pick_date('2012-03-05'), interrupt = function(e) 'interrupted')",
    "saveRDS(list(outcome = outcome, left = list.files(tempdir(), pattern = '^quillon')),",
    "        commandArgs(TRUE)[1])"
  ), args = result)
  pid <- window_pid()
  expect_false(is.na(pid), label = "the window showed")
  r$interrupt()
  r$wait(15000)
  expect_identical(r$get_exit_status(), 0L, label = r$read_all_output())
  expect_identical(readRDS(result), list(outcome = "interrupted", left = character()))
  expect_false(tools::pskill(pid, 0L), label = "the program is still running")
})

test_that("a dialog leaves nothing in the temporary directory", {
  skip_without_dialog()
  # The program's temporary files go to TMPDIR, and so would a runtime folder of its own.
  scratch <- tempfile("tmp")
  dir.create(scratch)
  saved <- Sys.getenv(c("TMPDIR", "XDG_RUNTIME_DIR"), unset = NA)
  Sys.setenv(TMPDIR = scratch)
  Sys.unsetenv("XDG_RUNTIME_DIR")
  on.exit({
    Sys.unsetenv(names(saved))
    if (any(!is.na(saved))) do.call(Sys.setenv, as.list(saved[!is.na(saved)]))
  })
  expect_identical(answer_to("key Return", pick_date("2012-03-05")), as.Date("2012-03-05"))
  expect_identical(list.files(scratch, all.files = TRUE, no.. = TRUE), character())
})
