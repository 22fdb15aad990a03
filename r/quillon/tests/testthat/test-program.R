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
  # Without a display the program cannot show its window; with one that does not answer,
  # the message names it.
  displays <- Sys.getenv(c("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"), unset = NA)
  on.exit({
    Sys.unsetenv(names(displays))
    do.call(Sys.setenv, as.list(displays[!is.na(displays)]))
  })
  Sys.unsetenv(names(displays))
  for (case in list(list(NA, "^cannot show the dialog: no display"), list(":987", ":987"))) {
    if (!is.na(case[[1]])) Sys.setenv(DISPLAY = case[[1]])
    failure <- tryCatch(pick_date("2012-03-05", ui = "window"), quillon_dialog_error = function(e) e)
    expect_s3_class(failure, "quillon_dialog_error")
    expect_identical(failure$status, 1L)
    expect_match(conditionMessage(failure), case[[2]])
  }
  do.call(Sys.setenv, as.list(displays[!is.na(displays)]))

  # A date the program cannot read: its error box, dismissed, then the message.
  expect_error(
    answer_to("key Return", quillon:::ask(c(type = "date", date = "5/3/2012", lang = "us"))),
    "EConvertError: ''5/'' is not a valid integer value",
    class = "quillon_dialog_error"
  )
})

test_that("a program that fails without a word is named with its exit code", {
  skip_if_not(file.exists("/bin/false"))
  saved <- options(quillon.program = "/bin/false")
  on.exit(options(saved))
  for (ui in c("window", "browser")) {
    expect_error(pick_date(ui = ui), "^(/usr)?/bin/false ended with exit code 1 and wrote nothing on its standard error$",
                 class = "quillon_dialog_error")
  }
})

test_that("the toolkit's lines about the display are passed on with the program's own", {
  file <- tempfile()
  cases <- list(
    list(c("qt.qpa.xcb: could not connect to display :987",
           "qt.qpa.plugin: Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.",
           "quillon: cannot show the dialog: no platform plugin could be initialized."),
         "qt.qpa.xcb: could not connect to display :987; cannot show the dialog: no platform plugin could be initialized."),
    list(c("Failed to create wl_display (No such file or directory)", "quillon: cannot show the dialog"),
         "Failed to create wl_display (No such file or directory); cannot show the dialog"),
    list(c("QStandardPaths: some warning", "quillon: EConvertError: bad date"), "EConvertError: bad date"),
    list("a program of another make", "a program of another make")
  )
  for (case in cases) {
    writeLines(case[[1]], file)
    expect_identical(quillon:::program_message(file), case[[2]])
  }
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

test_that("the window goes with R however R ends", {
  skip_without_dialog()
  # SIGKILL runs none of R's exit code; SIGTERM and SIGHUP end R without it either.
  for (signal in c(KILL = tools::SIGKILL, TERM = tools::SIGTERM, HUP = tools::SIGHUP)) {
    r <- child_r("pick_date('2012-03-05')")
    pid <- window_pid()
    expect_false(is.na(pid), label = "the window showed")
    r$signal(signal)
    r$wait(5000)
    expect_true(ends_within(pid, 2), label = sprintf("the window ended within 2 s of R's SIG%s", names(signal)))
    if (running(pid)) tools::pskill(pid, tools::SIGKILL)
  }
})

test_that("the browser mode's program goes with R, killed or interrupted", {
  programs <- list(stand_in = fake_quillon())
  real <- Sys.getenv("QUILLON_PROGRAM")
  if (nzchar(real) && serves_page(real)) programs$real <- real
  cases <- list(list("stand_in", "kill"), list("stand_in", "interrupt"), list("real", "kill"))
  for (case in cases) {
    if (is.null(programs[[case[[1]]]])) next
    result <- tempfile(fileext = ".rds")
    r <- child_r(c(
      "options(viewer = function(url) NULL)",
      "outcome <- tryCatch(pick_date('2012-03-05', ui = 'browser'), interrupt = function(e) 'interrupted')",
      "saveRDS(outcome, commandArgs(TRUE)[1])"
    ), env = c(QUILLON_PROGRAM = programs[[case[[1]]]]), args = result)
    # The address is printed once the page is served.
    output <- ""
    for (i in 1:300) {
      output <- paste0(output, r$read_output())
      if (grepl("dialog is at", output, fixed = TRUE)) break
      Sys.sleep(0.05)
    }
    pid <- child_named(r$get_pid(), "quillon")
    expect_false(is.na(pid), label = paste("the program started:", output))
    if (case[[2]] == "kill") r$kill() else r$interrupt()
    r$wait(15000)
    label <- sprintf("the program ended within 2 s (%s, %s)", case[[1]], case[[2]])
    expect_true(ends_within(pid, 2), label = label)
    if (case[[2]] == "interrupt") expect_identical(readRDS(result), "interrupted")
    if (running(pid)) tools::pskill(pid, tools::SIGKILL)
  }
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
