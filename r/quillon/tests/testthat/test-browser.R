# Where the dialog shows, and the browser mode against the stand-in program: the address
# read from the program's output, shown and opened, and the answer read as the window's.

address <- "^http://127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{32}/$"

test_that("the browser mode shows the address, opens it in the viewer and reads the answer", {
  cases <- list(
    list("a date", function() pick_date("2012-03-05", ui = "browser"), "ok", as.Date("2012-03-05")),
    list("an item", function() pick_list(c('say "hi"', "b"), ui = "browser"), "ok", 'say "hi"'),
    list("a real range", function() pick_range(0.5, 2.5, c(1.25, NA), real = TRUE, ui = "browser"),
         "ok", c(min = 1.25, max = 2.5)),
    list("a memo", function() pick_memo("first", ui = "browser"), "ok", "first"),
    list("a cancel", function() pick_period("2012-01-01", ui = "browser"), "cancel", NULL)
  )
  for (case in cases) {
    viewer <- answering_viewer(case[[3]])
    expect_message(
      answer <- with_fake(case[[2]](), options = list(viewer = viewer$viewer)),
      "The quillon dialog is at: http://127\\.0\\.0\\.1:[0-9]+/.*ssh -L [0-9]+:127\\.0\\.0\\.1:[0-9]+"
    )
    expect_identical(answer, case[[4]], label = case[[1]])
    expect_match(viewer$seen(), address)
  }
})

test_that("without a viewer the address goes to the browser R is set up with", {
  # browseURL() starts the browser command in the background; this one asks for Ok.
  browser <- tempfile("browser")
  writeLines(c(
    "#!/bin/sh",
    sprintf("exec %s -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1] + \"ok\").read()' \"$1\"",
            fake_python)
  ), browser)
  Sys.chmod(browser, "755")
  answer <- suppressMessages(with_fake(
    pick_date("2012-03-05", ui = "browser"),
    options = list(viewer = NULL, browser = browser)
  ))
  expect_identical(answer, as.Date("2012-03-05"))
})

test_that("\"auto\" takes the window where a display answers and the page elsewhere", {
  skip_if(!nzchar(Sys.getenv("DISPLAY")), "no X display")
  log <- tempfile("starts")
  # Each case: the environment, the argument (NULL: the option's), the option, and the
  # program's arguments expected.
  cases <- list(
    list("a display", c(DISPLAY = Sys.getenv("DISPLAY")), NULL, NULL, ""),
    list("a display that does not answer", c(DISPLAY = ":987"), NULL, NULL, "--browser"),
    list("no display at all", c(DISPLAY = NA), NULL, NULL, "--browser"),
    list("the window asked for", c(DISPLAY = NA), "window", NULL, ""),
    list("the browser by option", c(DISPLAY = Sys.getenv("DISPLAY")), NULL, "browser", "--browser"),
    list("the argument over the option", c(DISPLAY = ":987"), "window", "browser", "")
  )
  for (case in cases) {
    unlink(log)
    env <- c(case[[2]], WAYLAND_DISPLAY = NA, QT_QPA_PLATFORM = NA, FAKE_QUILLON_LOG = log)
    options <- list(viewer = answering_viewer()$viewer, quillon.ui = case[[4]])
    answer <- suppressMessages(with_fake(
      if (is.null(case[[3]])) pick_date("2012-03-05") else pick_date("2012-03-05", ui = case[[3]]),
      options = options, env = env
    ))
    expect_identical(answer, as.Date("2012-03-05"), label = case[[1]])
    expect_identical(readLines(log), case[[5]], label = case[[1]])
  }
})

test_that("\"auto\" turns to the page when the display will not take the window", {
  skip_if(!nzchar(Sys.getenv("DISPLAY")), "no X display")
  log <- tempfile("starts")
  display <- "qt.qpa.xcb: could not connect to display :0|quillon: cannot show the dialog: no platform"
  cases <- list(
    list("the display refused", display, "auto", c("", "--browser"), as.Date("2012-03-05")),
    list("the window asked for", display, "window", "", "could not connect to display :0"),
    list("another failure", "quillon: EConvertError: bad date", "auto", "", "^EConvertError: bad date$")
  )
  for (case in cases) {
    unlink(log)
    run <- function() {
      with_fake(pick_date("2012-03-05", ui = case[[3]]),
                options = list(viewer = answering_viewer()$viewer),
                env = c(FAKE_QUILLON_WINDOW_FAIL = paste0("1:", case[[2]]), FAKE_QUILLON_LOG = log))
    }
    if (inherits(case[[5]], "Date")) {
      expect_message(answer <- run(), "cannot open on the display \\(qt.qpa.xcb: could not connect")
      expect_identical(answer, case[[5]], label = case[[1]])
    } else {
      expect_error(run(), case[[5]], class = "quillon_dialog_error", label = case[[1]])
    }
    expect_identical(readLines(log), case[[4]], label = case[[1]])
  }
})

test_that("a display is taken as reachable only when it answers", {
  # A pretend X server over TCP: a free port of the X range, listening.
  number <- NA
  for (n in sample(1000:2000, 20)) {
    server <- tryCatch(serverSocket(6000L + n), error = function(e) NULL)
    if (!is.null(server)) {
      number <- n
      break
    }
  }
  skip_if(is.na(number), "no free port for a pretend X server")
  on.exit(close(server))
  socket <- tempfile("wayland")
  file.create(socket)
  runtime <- dirname(socket)
  cases <- list(
    list(c(DISPLAY = sprintf("127.0.0.1:%d.0", number)), TRUE),
    list(c(DISPLAY = sprintf("127.0.0.1:%d", number + 1L)), FALSE),
    list(c(DISPLAY = ":987"), FALSE),
    list(c(DISPLAY = "garbage"), FALSE),
    list(c(WAYLAND_DISPLAY = basename(socket), XDG_RUNTIME_DIR = runtime), TRUE),
    list(c(WAYLAND_DISPLAY = "wayland-987", XDG_RUNTIME_DIR = runtime), FALSE),
    list(c(WAYLAND_DISPLAY = socket), TRUE),
    list(c(QT_QPA_PLATFORM = "vnc"), TRUE),
    list(c(QT_QPA_PLATFORM = "offscreen"), FALSE),
    list(c(QT_QPA_PLATFORM = "xcb", WAYLAND_DISPLAY = socket), FALSE),
    list(c(QT_QPA_PLATFORM = "offscreen;wayland", WAYLAND_DISPLAY = socket), TRUE)
  )
  for (case in cases) {
    expect_identical(quillon:::display_reachable(case[[1]]), case[[2]],
                     label = paste(names(case[[1]]), case[[1]], sep = "=", collapse = " "))
  }
})

test_that("a headless platform is left out of the window's environment, with a message", {
  log <- tempfile("platform")
  # The stand-in records the platform it was given instead of its arguments.
  cases <- list(
    list("offscreen", ""),
    list("offscreen;xcb", "xcb"),
    list("minimal", ""),
    list("xcb", "xcb")
  )
  for (case in cases) {
    unlink(log)
    run <- function() {
      with_fake(pick_date("2012-03-05", ui = "window"),
                env = c(QT_QPA_PLATFORM = case[[1]], FAKE_QUILLON_LOG = log, FAKE_QUILLON_LOG_PLATFORM = "1"))
    }
    if (identical(case[[1]], case[[2]])) {
      expect_no_message(answer <- run())
    } else {
      expect_message(answer <- run(), sprintf("QT_QPA_PLATFORM=%s shows no window", case[[1]]), fixed = TRUE)
    }
    expect_identical(answer, as.Date("2012-03-05"))
    expect_identical(readLines(log), case[[2]], label = case[[1]])
  }
})

test_that("the browser mode's failures are errors that say what the program did", {
  cases <- list(
    list(c(FAKE_QUILLON_ADDRESS = "http://example.com/page"), "quillon_failed",
         "printed \"http://example.com/page\" instead of the address"),
    list(c(FAKE_QUILLON_ADDRESS = "http://127.0.0.1:80/a b/"), "quillon_failed", "instead of the address"),
    list(c(FAKE_QUILLON_FAIL = "1:quillon: cannot read the request"), "quillon_dialog_error",
         "^cannot read the request$"),
    list(c(FAKE_QUILLON_FAIL = "217:quillon: Runtime error 217"), "quillon_startup_error", "Runtime error 217"),
    list(c(FAKE_QUILLON_FAIL = "0:"), "quillon_failed", "ended without printing the address")
  )
  for (case in cases) {
    expect_error(with_fake(pick_date(ui = "browser"), env = case[[1]]), case[[3]], class = case[[2]],
                 label = case[[3]])
  }
})

test_that("the real program's page answers in a real browser, and a closed tab is no answer", {
  skip_without_dialog()
  program <- quillon_program()
  skip_if_not(serves_page(program), "the program does not serve its page")
  cases <- list(
    list("a date", "return", function() pick_date("2012-03-05", ui = "browser"), as.Date("2012-03-05")),
    list("an item, in English", "return",
         function() pick_list(c("Brest", "Rennes"), "Rennes", lang = "en", ui = "browser"), "Rennes"),
    list("a range, where there is no display", "return",
         function() with_env(pick_range(1, 10), c(DISPLAY = NA, WAYLAND_DISPLAY = NA)), c(min = 1L, max = 10L)),
    list("a closed tab", "close", function() pick_date("2012-03-05", ui = "browser"), NULL)
  )
  for (case in cases) {
    options <- options(viewer = NULL, browser = chromium_browser(case[[2]]))
    closed <- FALSE
    answer <- suppressMessages(withCallingHandlers(case[[3]](), quillon_no_answer = function(c) closed <<- TRUE))
    options(options)
    expect_identical(answer, case[[4]], label = case[[1]])
    expect_identical(closed, is.null(case[[4]]), label = case[[1]])
  }
})
