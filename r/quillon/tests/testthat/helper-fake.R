# A stand-in for the program, for what the real one cannot be made to do on demand (say
# nothing, print a wrong address) and for the browser mode where no browser drives it.
# It follows the program's interface: it reads out.data in its working directory; without
# arguments it answers at once as a window confirmed with Ok would; with --browser it
# serves on 127.0.0.1 (at QUILLON_PORT, else a port the system chooses), prints the one
# line http://127.0.0.1:<port>/<token>/ and answers when the page is asked for
# <address>ok or <address>cancel; SIGTERM ends it with 0 and no answer.
# FAKE_QUILLON_LOG names a file that gets one line of arguments per start (of the
# platform it was given, QT_QPA_PLATFORM, with FAKE_QUILLON_LOG_PLATFORM set);
# FAKE_QUILLON_ANSWER=cancel cancels every window; FAKE_QUILLON_ADDRESS replaces the line
# printed; FAKE_QUILLON_FAIL=<code>:<message> ends at once with that code and message,
# FAKE_QUILLON_WINDOW_FAIL the same without --browser only.
fake_python <- "/usr/bin/python3"

fake_quillon_source <- '
import http.server, os, secrets, signal, sys

signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
signal.signal(signal.SIGHUP, lambda *_: os._exit(0))
log = os.environ.get("FAKE_QUILLON_LOG")
if log:
    with open(log, "a") as f:
        if os.environ.get("FAKE_QUILLON_LOG_PLATFORM"):
            f.write(os.environ.get("QT_QPA_PLATFORM", "") + "\\n")
        else:
            f.write(" ".join(sys.argv[1:]) + "\\n")
fail = os.environ.get("FAKE_QUILLON_FAIL")
if sys.argv[1:] != ["--browser"]:
    fail = os.environ.get("FAKE_QUILLON_WINDOW_FAIL", fail)
if fail:
    code, _, message = fail.partition(":")
    if message:
        sys.stderr.write(message.replace("|", "\\n") + "\\n")
    sys.exit(int(code))

with open("out.data", encoding="utf-8-sig") as f:
    request = dict(line.rstrip("\\r\\n").split("=", 1) for line in f if "=" in line)

def answer(ok):
    kind = request.get("type")
    if not ok:
        lines = ["Cancel"]
    elif kind in ("list", "multi.list"):
        first = request["list"].split(";")[0]
        lines = [first.replace("\\"\\"", "\\"")]
    elif kind == "date":
        lines = [request["date"]]
    elif kind == "period":
        lines = [request["period.from"], request["period.to"]]
    elif kind == "range":
        lines = [request.get("range.value.min", request["range.min"]),
                 request.get("range.value.max", request["range.max"])]
    else:
        lines = request.get("memo", "").split("\\n")
    with open("in.data", "w", encoding="utf-8", newline="") as f:
        f.write("".join(line + "\\r\\n" for line in lines))

if sys.argv[1:] != ["--browser"]:
    answer(os.environ.get("FAKE_QUILLON_ANSWER") != "cancel")
    sys.exit(0)

token = secrets.token_hex(16)
done = False

class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        global done
        if self.path in ("/%s/ok" % token, "/%s/cancel" % token):
            answer(self.path.endswith("/ok"))
            done = True
        self.send_response(200 if self.path.startswith("/%s/" % token) else 404)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass

server = http.server.HTTPServer(("127.0.0.1", int(os.environ.get("QUILLON_PORT") or 0)), Page)
address = "http://127.0.0.1:%d/%s/" % (server.server_port, token)
print(os.environ.get("FAKE_QUILLON_ADDRESS", address), flush=True)
while not done:
    server.handle_request()
'

# Writes the stand-in into a fresh folder and returns its path; skips without Python.
fake_quillon <- function() {
  skip_if_not(file.exists(fake_python), "no /usr/bin/python3 for the stand-in program")
  dir <- tempfile("fake")
  dir.create(dir)
  path <- file.path(dir, "quillon")
  writeLines(c(paste0("#!", fake_python), fake_quillon_source), path)
  Sys.chmod(path, "755")
  normalizePath(path)
}

# Runs `expr` with the stand-in as the program and the options and environment variables
# given (NA unsets one), all restored afterwards.
with_fake <- function(expr, options = list(), env = character()) {
  saved_options <- options(c(list(quillon.program = fake_quillon()), options))
  on.exit(options(saved_options))
  with_env(expr, env)
}

with_env <- function(expr, env) {
  saved_env <- Sys.getenv(names(env), unset = NA, names = TRUE)
  on.exit({
    Sys.unsetenv(names(saved_env))
    if (any(!is.na(saved_env))) do.call(Sys.setenv, as.list(saved_env[!is.na(saved_env)]))
  })
  unset <- is.na(env)
  if (any(unset)) Sys.unsetenv(names(env)[unset])
  if (any(!unset)) do.call(Sys.setenv, as.list(env[!unset]))
  expr
}

# A viewer that answers the page as a user would with Ok (or `what`), recording the address.
answering_viewer <- function(what = "ok") {
  seen <- character()
  viewer <- function(url) {
    seen <<- c(seen, url)
    con <- url(paste0(url, what))
    on.exit(close(con))
    readLines(con, warn = FALSE)
  }
  list(viewer = viewer, seen = function() seen)
}
