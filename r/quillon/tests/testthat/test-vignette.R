# The vignette's code, pasted into a session as a reader would: it must run from the first
# chunk to the last, whatever the user answers, and leave the session running.

# The code of the chunks a reader runs: all but the page's own set-up (include = FALSE)
# and those marked as needing a machine of their own (purl = FALSE).
vignette_code <- function() {
  files <- c(system.file("doc", "asking.Rmd", package = "quillon"),
             test_path("..", "..", "vignettes", "asking.Rmd"))
  files <- files[nzchar(files) & file.exists(files)]
  skip_if(!length(files), "the vignette's source is not at hand")
  lines <- readLines(files[1L], encoding = "UTF-8")
  starts <- grep("^```\\{r", lines)
  ends <- grep("^```\\s*$", lines)
  code <- character()
  for (start in starts) {
    end <- ends[ends > start][1L]
    header <- lines[start]
    if (grepl("include\\s*=\\s*FALSE|purl\\s*=\\s*FALSE", header)) next
    if (end > start + 1L) code <- c(code, lines[(start + 1L):(end - 1L)])
  }
  code
}

test_that("the vignette's code runs to its end, on Ok and on Cancel alike", {
  code <- vignette_code()
  expect_true(any(grepl("pick_list(", code, fixed = TRUE)))
  fake <- fake_quillon()
  for (answer in c("ok", "cancel")) {
    done <- tempfile("done")
    r <- child_r(c(
      # The stand-in answers every window at once; the page is answered by the viewer.
      sprintf("options(quillon.ui = 'window', viewer = function(url) readLines(url(paste0(url, '%s'))))", answer),
      code,
      "writeLines('the end', commandArgs(TRUE)[1])"
    ), env = c(QUILLON_PROGRAM = fake, FAKE_QUILLON_ANSWER = answer), args = done)
    r$wait(60000)
    output <- r$read_all_output()
    expect_identical(r$get_exit_status(), 0L, label = paste(answer, output))
    expect_true(file.exists(done), label = sprintf("the code reached its end (%s): %s", answer, output))
  }
})
