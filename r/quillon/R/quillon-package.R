#' quillon: ask the user for one choice through the Quillon picker
#'
#' Each picker shows the Quillon window with one selector and returns what the user
#' chose as a typed R value: [pick_list()] for items of a list, [pick_date()] for a date,
#' [pick_period()] for two dates, [pick_range()] for two numbers and [pick_memo()] for a
#' free text. A cancelled dialog returns `NULL`; failures are errors of class
#' `quillon_error` (see the Outcome section of each picker). The vignette
#' `vignette("asking", package = "quillon")` shows a script built on them.
#'
#' The program is found by [quillon_program()]: the option `quillon.program`, the
#' environment variable `QUILLON_PROGRAM`, or the PATH. Each call writes its request
#' into a fresh temporary directory, runs the program there and waits until the user
#' has answered; the directory is removed afterwards.
#'
#' @section Options:
#' * `quillon.program`: the program to run (see [quillon_program()]).
#' * `quillon.ui`: where the dialogs show by default, `"auto"` (the window where a
#'   display can be opened, else a page in the browser), `"window"` or `"browser"`; the
#'   argument `ui` of each picker overrides it.
#'
#' @section Keys:
#' Return confirms and Escape cancels everywhere. In the lists, the first item is
#' selected when the window opens (unless `preselect` names others), Up and Down move the
#' selection, and typing filters the list to the items that contain the typed text. In a
#' list of several choices, Space adds the current item to the selection, Ctrl+Space adds
#' or removes it leaving the others, Ctrl with the arrows moves without selecting, Shift
#' with the arrows extends the selection, and Ctrl+A selects every item. The memo opens
#' with the focus on Ok: press Tab twice, or click into it, to type. Alt+Down opens a date
#' field's calendar.
"_PACKAGE"
