# Starting values and the list's filter against the real program: what the window opens
# with, the keys a user presses, and the value that comes back.

test_that("preselect starts the list as utils::select.list() does", {
  skip_without_dialog()
  towns <- c("Brest", "Rennes", "Nantes", "Vannes")
  cases <- list(
    list("one item", "key Return", function() pick_list(towns, "Nantes"), "Nantes"),
    list("several, in list order", "key Return",
         function() pick_list(towns, c("Vannes", "Brest"), TRUE), c("Brest", "Vannes")),
    list("one choice: the first in the list", "key Return",
         function() pick_list(towns, c("Vannes", "Rennes")), "Rennes"),
    list("every equal item", "key Return",
         function() pick_list(c("a", "b", "a"), "a", multiple = TRUE, index = TRUE), c(1L, 3L)),
    list("texts that match nothing are ignored", "key Return",
         function() pick_list(towns, c("Paris", "Nantes"), multiple = TRUE), "Nantes"),
    list("none matching: the first item", "key Return", function() pick_list(towns, "Paris"), "Brest"),
    list("an empty item", "key Return",
         function() pick_list(c("x", "", "y", ""), "", multiple = TRUE, index = TRUE), c(2L, 4L)),
    list("only an empty item", "key Return",
         function() pick_list(c("x", "", "y"), "", multiple = TRUE, index = TRUE), 2L),
    list("quotes and numbers", "key Return",
         function() pick_list(c('say "hi"', "2.5", "b"), c('say "hi"', 2.5), TRUE),
         c('say "hi"', "2.5")),
    list("the keyboard starts at the first", "key Down Return",
         function() pick_list(towns, c("Rennes", "Vannes"), TRUE), "Nantes"),
    list("a factor's labels", "key Return",
         function() pick_list(factor(c("low", "high")), factor("high")), factor("high", c("high", "low")))
  )
  for (case in cases) {
    answer <- answer_to(case[[2]], case[[3]]())
    expect_identical(answer, case[[4]], label = case[[1]])
  }
})

test_that("typing filters the list, hidden choices kept", {
  skip_without_dialog()
  towns <- c("Rennes", "Saint-Brévin", "Brest", "Nantes")
  expect_identical(answer_to(c("type bre", "key Down Return"), pick_list(towns)), "Brest")
  expect_identical(
    answer_to(c("type nan", "key ctrl+space Escape Return"), pick_list(towns, "Rennes", TRUE)),
    c("Rennes", "Nantes")
  )
})

test_that("value starts the range fields, brought into the bounds", {
  skip_without_dialog()
  cases <- list(
    list("both", function() pick_range(1, 10, c(3, 7)), c(min = 3L, max = 7L)),
    list("the upper one only", function() pick_range(1, 10, c(NA, 4)), c(min = 1L, max = 4L)),
    list("in the wrong order", function() pick_range(1, 10, c(7, 3)), c(min = 3L, max = 7L)),
    list("beyond a bound", function() pick_range(0.5, 2.5, c(1.25, 9), real = TRUE),
         c(min = 1.25, max = 2.5))
  )
  for (case in cases) {
    expect_identical(answer_to("key Return", case[[2]]()), case[[3]], label = case[[1]])
  }
})
