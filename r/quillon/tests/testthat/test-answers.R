# Every picker against the real program: the keys a user presses and the typed value
# that comes back.

test_that("each picker returns the confirmed value with its type", {
  skip_without_dialog()
  dates <- function(...) as.Date(c(...))
  cases <- list(
    list("one item", "key Down Return",
         function() pick_list(c("Brest", "Rennes", "Nantes")), "Rennes"),
    list("several items", "key shift+Down shift+Down Return",
         function() pick_list(c("Brest", "Rennes", "Nantes", "Vannes"), multiple = TRUE),
         c("Brest", "Rennes", "Nantes")),
    list("no item selected", "key ctrl+space Return",
         function() pick_list(c("Brest", "Rennes"), multiple = TRUE), character(0)),
    list("date", "key Return",
         function() pick_date(as.Date("2012-03-05")), dates("2012-03-05")),
    list("date of a two-digit year, from text", "key Return",
         function() pick_date("0012-11-05"), dates("0012-11-05")),
    list("no date", "key Return", function() pick_date(), as.Date(NA)),
    list("period given in reverse", "key Return",
         function() pick_period("2012-04-10", as.Date("2012-03-05")),
         setNames(dates("2012-03-05", "2012-04-10"), c("from", "to"))),
    list("period with an empty end", "key Return",
         function() pick_period(from = "2012-04-10"),
         setNames(as.Date(c(NA, NA)), c("from", "to"))),
    list("whole range stepped up", "key Up Up Return",
         function() pick_range(1, 10), c(min = 3L, max = 10L)),
    list("real range", "key Return",
         function() pick_range(-0.5, 2.25, real = TRUE), c(min = -0.5, max = 2.25)),
    list("real range answered with whole numbers", "key Return",
         function() pick_range(1, 3, real = TRUE), c(min = 1, max = 3)),
    list("memo with a line added", c("key shift+Tab ctrl+End Return", "type second line", "key Tab Return"),
         function() pick_memo("first line"), "first line\nsecond line")
  )
  for (case in cases) {
    answer <- answer_to(case[[2]], case[[3]]())
    expect_identical(answer, case[[4]], label = case[[1]])
  }
})

test_that("quotes, blanks and empty items come back exactly", {
  skip_without_dialog()
  choices <- c('say "hi"', '"', '""', "  padded  ", "", "tab\there", '"quoted"')
  expect_identical(answer_to("key shift+End Return", pick_list(choices, multiple = TRUE)), choices)
})

test_that("cancelling returns NULL, apart from any empty answer", {
  skip_without_dialog()
  expect_null(answer_to("key Escape", pick_list(c("a", "b"), multiple = TRUE)))
  expect_null(answer_to("key Escape", pick_date("2012-03-05")))
  expect_null(answer_to("key Escape", pick_memo("")))
  # An empty memo confirmed is an empty text, not a cancellation.
  expect_identical(answer_to("key Return", pick_memo("")), "")
})

test_that("a window closed without Ok or Cancel returns NULL and says so", {
  skip_without_dialog()
  # The window manager's close request comes from the project's own small tool.
  skip_if(!nzchar(Sys.getenv("QUILLON_TEST_WMCLOSE")) && !nzchar(Sys.which("wmclose")), "no wmclose")
  signalled <- NULL
  answer <- withCallingHandlers(
    answer_to("close", pick_date("2012-03-05")),
    quillon_no_answer = function(c) signalled <<- c
  )
  expect_null(answer)
  expect_s3_class(signalled, "quillon_no_answer")
})

test_that("the chosen elements of the choices come back as themselves", {
  skip_without_dialog()
  named <- c(br = "Brest", rn = "Rennes", nt = "Nantes")
  levels <- factor(c("low", "high", "low"), levels = c("low", "high", "none"))
  cases <- list(
    list("names kept", "key Down Return", function() pick_list(named), named[2]),
    list("factor levels kept", "key shift+End Return",
         function() pick_list(levels, multiple = TRUE), levels),
    list("nothing from a factor", "key ctrl+space Return",
         function() pick_list(levels, multiple = TRUE), levels[0]),
    list("a double at full precision", "key Down Return", function() pick_list(c(0.5, 1 / 3)), 1 / 3),
    list("the second of two equal items", "key Down Return",
         function() pick_list(c("a", "a", "b"), index = TRUE), 2L),
    list("equal items, the later ones", "key Down shift+End Return",
         function() pick_list(c("a", "a", "a\u2060", "a"), multiple = TRUE, index = TRUE), 2:4),
    list("an item that reads like the cancellation", "key Return",
         function() pick_list(c("Cancel", "Ok")), "Cancel")
  )
  for (case in cases) {
    answer <- answer_to(case[[2]], case[[3]]())
    expect_identical(answer, case[[4]], label = case[[1]])
  }
})

test_that("the language and the width reach the window", {
  skip_without_dialog()
  seen <- function(...) {
    file <- tempfile()
    answer_to(c(paste("record", file), "key Return"), pick_date("2012-03-05", ...))
    window <- readLines(file, encoding = "UTF-8")
    geometry <- grep("Geometry: ", window, value = TRUE, fixed = TRUE)
    list(caption = window[1], width = as.integer(sub(".*Geometry: ([0-9]+)x.*", "\\1", geometry)))
  }
  english <- seen(title = "Reference date", lang = "en", width = 400)
  french <- seen(width = 600)
  expect_identical(english$caption, "Selector")
  expect_identical(french$caption, "S\u00e9lecteur")
  expect_identical(french$width - english$width, 200L)
})
