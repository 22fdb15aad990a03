# A real browser for the browser mode: headless Chromium driven through Selenium, started
# by utils::browseURL() as the browser R is set up with. It opens the address, waits for
# the page to be ready, then presses Return (Ok) or, for "close", closes the tab at once.

chromium_missing <- function() {
  for (path in c("/usr/bin/chromium", "/usr/bin/chromedriver", fake_python)) {
    if (!file.exists(path)) return(paste(path, "is missing"))
  }
  if (system2(fake_python, c("-c", shQuote("import selenium")), stdout = FALSE, stderr = FALSE) != 0L) {
    return("python3-selenium is missing")
  }
  NULL
}

chromium_browser <- function(action = c("return", "close")) {
  action <- match.arg(action)
  missing <- chromium_missing()
  skip_if(!is.null(missing), missing)
  path <- tempfile("chromium")
  writeLines(c(
    paste0("#!", fake_python),
    "import os, shutil, sys, tempfile, time",
    "from selenium import webdriver",
    "from selenium.webdriver.chrome.service import Service",
    "from selenium.webdriver.common.action_chains import ActionChains",
    "from selenium.webdriver.common.keys import Keys",
    "from selenium.webdriver.support.ui import WebDriverWait",
    "profile = tempfile.mkdtemp(prefix='quillon-chromium-')",
    "options = webdriver.ChromeOptions()",
    "options.binary_location = '/usr/bin/chromium'",
    "for arg in ('--headless=new', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage',",
    "            '--disable-background-networking', '--user-data-dir=' + profile):",
    "    options.add_argument(arg)",
    "if os.geteuid() == 0:",
    "    options.add_argument('--no-sandbox')",
    "driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)",
    "try:",
    "    driver.get(sys.argv[1])",
    "    WebDriverWait(driver, 30).until(",
    "        lambda d: d.execute_script('return document.documentElement.dataset.ready') == '1')",
    sprintf("    if %s:", if (action == "return") "True" else "False"),
    "        ActionChains(driver).send_keys(Keys.RETURN).perform()",
    "        WebDriverWait(driver, 10).until(",
    "            lambda d: (d.execute_script('return document.documentElement.dataset.busy') or '0') == '0')",
    "        time.sleep(1)",
    # browseURL() starts the browser a second time when the first one fails.
    "except Exception:",
    "    pass",
    "finally:",
    "    driver.quit()",
    "    shutil.rmtree(profile, ignore_errors=True)"
  ), path)
  Sys.chmod(path, "755")
  path
}

# Whether the program serves its page: started with --browser on a small request and no
# display, it prints its address at once (a program without the mode ends with 1).
serves_page <- function(program) {
  dir <- tempfile("probe")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  writeBin(charToRaw("type=date\r\ndate=05/03/2012\r\n"), file.path(dir, "out.data"))
  env <- Sys.getenv()
  env <- setNames(as.character(env), names(env))
  env <- env[!names(env) %in% c("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")]
  p <- processx::process$new(program, "--browser", wd = dir, env = env, stdout = "|", stderr = NULL,
                             cleanup = TRUE)
  on.exit(p$kill(), add = TRUE)
  p$poll_io(10000L)
  line <- p$read_output_lines()
  length(line) > 0L && grepl("^http://127\\.0\\.0\\.1:", line[1L])
}
