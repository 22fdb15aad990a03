// Measures one start of a windowed program on an X display without a window manager:
// the time until its top-level window is mapped, until the first paint inside it, until it
// has exited after keys sent through XTest (Escape unless told otherwise), and its peak
// resident memory.
//
// Usage: probe [--cwd DIR] [--env NAME=VALUE]... [--unset NAME]... [--timeout SECONDS]
//              [--keys KEY[,KEY]...] [--no-escape] -- PROGRAM [ARGUMENT]...
//
// A key is a keysym name (Escape, Return, a), optionally after "ctrl+" or "shift+":
// --keys ctrl+a,Return selects everything in a list and confirms.
//
// Prints one line of name=value fields on standard output, for example
//   status=ok map_ms=41.2 paint_ms=55.8 exit_ms=71.0 rss_kb=48212 cpu_ms=60.1 code=0
// status is ok, timeout (phase= names what did not happen in time; the program is
// killed), exited (the program ended before it painted) or error. The exit status of the
// probe is 0 for ok and 1 otherwise.
//
// Nothing is polled: the map is a MapNotify of a child of the root window (selected
// before the start), the first paint is the DamageNotify of a Damage object on that window,
// and the end is SIGCHLD.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct TOptions {
  std::string Cwd;
  std::vector<std::string> Set;   // NAME=VALUE
  std::vector<std::string> Unset; // NAME
  double TimeoutSeconds = 30;
  std::vector<std::string> Keys = {"Escape"}; // sent after the first paint
  std::vector<char *> Command;
};

int ChildSignalPipe[2] = {-1, -1};

void OnChildSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already wakes the loop; the result does not matter.
  [[maybe_unused]] const ssize_t written = write(ChildSignalPipe[1], &byte, 1);
  errno = saved;
}

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Windows of the program may go away between their CreateNotify and our requests on them;
// those errors are expected and harmless.
int IgnoreXError(Display *, XErrorEvent *) {
  return 0;
}

void Usage() {
  std::fprintf(stderr, "usage: probe [--cwd DIR] [--env NAME=VALUE]... [--unset NAME]... "
                       "[--timeout SECONDS] [--keys KEY[,KEY]...] [--no-escape] -- PROGRAM "
                       "[ARGUMENT]...\n");
}

bool ParseOptions(int argc, char **argv, TOptions &options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&](const char *what) -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "probe: %s needs a value\n", what);
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--cwd") {
      const char *v = next("--cwd");
      if (!v) return false;
      options.Cwd = v;
    } else if (arg == "--env") {
      const char *v = next("--env");
      if (!v || !std::strchr(v, '=')) return false;
      options.Set.emplace_back(v);
    } else if (arg == "--unset") {
      const char *v = next("--unset");
      if (!v) return false;
      options.Unset.emplace_back(v);
    } else if (arg == "--timeout") {
      const char *v = next("--timeout");
      if (!v) return false;
      options.TimeoutSeconds = std::atof(v);
      if (options.TimeoutSeconds <= 0) return false;
    } else if (arg == "--keys") {
      const char *v = next("--keys");
      if (!v) return false;
      options.Keys.clear();
      std::string list = v;
      for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) options.Keys.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (arg == "--no-escape") {
      options.Keys.clear();
    } else {
      std::fprintf(stderr, "probe: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  for (; i < argc; ++i)
    options.Command.push_back(argv[i]);
  options.Command.push_back(nullptr);
  return options.Command.size() > 1;
}

// The inherited environment with the options' changes; the strings live in storage.
std::vector<char *> BuildEnvironment(const TOptions &options, std::vector<std::string> &storage) {
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e; ++e) {
    const char *eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, std::size_t(eq - *e))] = eq + 1;
  }
  for (const std::string &name : options.Unset)
    vars.erase(name);
  for (const std::string &nv : options.Set) {
    const auto eq = nv.find('=');
    vars[nv.substr(0, eq)] = nv.substr(eq + 1);
  }
  storage.clear();
  for (const auto &[name, value] : vars)
    storage.push_back(name + "=" + value);
  std::vector<char *> env;
  for (std::string &s : storage)
    env.push_back(s.data());
  env.push_back(nullptr);
  return env;
}

// The process id a window's owner declared, or 0.
long WindowPid(Display *display, Window window, Atom pidAtom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1)
      pid = long(*reinterpret_cast<unsigned long *>(data));
    XFree(data);
  }
  return pid;
}

struct TResult {
  std::string Outcome = "error";
  std::string Phase;
  std::string Message;
  double MapMs = -1, PaintMs = -1, KeysMs = -1, ExitMs = -1, CpuMs = -1;
  long RssKb = -1;
  int Code = -1;
  int Signal = 0;
  Window TopLevel = None;
};

void Print(const TResult &r) {
  std::printf("status=%s", r.Outcome.c_str());
  if (!r.Phase.empty()) std::printf(" phase=%s", r.Phase.c_str());
  auto ms = [](const char *name, double v) {
    if (v >= 0) std::printf(" %s=%.3f", name, v);
  };
  ms("map_ms", r.MapMs);
  ms("paint_ms", r.PaintMs);
  ms("keys_ms", r.KeysMs);
  ms("exit_ms", r.ExitMs);
  ms("cpu_ms", r.CpuMs);
  if (r.RssKb >= 0) std::printf(" rss_kb=%ld", r.RssKb);
  if (r.Code >= 0) std::printf(" code=%d", r.Code);
  if (r.Signal) std::printf(" signal=%d", r.Signal);
  if (r.TopLevel != None) std::printf(" window=0x%lx", r.TopLevel);
  if (!r.Message.empty()) std::printf(" message=\"%s\"", r.Message.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// A key of the --keys list as its key code and the modifiers held while it is pressed.
struct TKey {
  KeyCode Code = 0;
  std::vector<KeyCode> Modifiers;
};

bool ResolveKeys(Display *display, const std::vector<std::string> &names, std::vector<TKey> &keys,
                 std::string &message) {
  for (std::string name : names) {
    TKey key;
    for (;;) {
      const std::size_t plus = name.find('+');
      if (plus == std::string::npos || plus + 1 == name.size()) break;
      const std::string modifier = name.substr(0, plus);
      const KeySym sym = modifier == "ctrl" ? XK_Control_L : modifier == "shift" ? XK_Shift_L : 0;
      if (!sym) {
        message = "unknown modifier " + modifier;
        return false;
      }
      key.Modifiers.push_back(XKeysymToKeycode(display, sym));
      name.erase(0, plus + 1);
    }
    const KeySym sym = XStringToKeysym(name.c_str());
    key.Code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (!key.Code) {
      message = "unknown key " + name;
      return false;
    }
    keys.push_back(key);
  }
  return true;
}

void SendKeys(Display *display, const std::vector<TKey> &keys) {
  for (const TKey &key : keys) {
    for (const KeyCode m : key.Modifiers)
      XTestFakeKeyEvent(display, m, True, CurrentTime);
    XTestFakeKeyEvent(display, key.Code, True, CurrentTime);
    XTestFakeKeyEvent(display, key.Code, False, CurrentTime);
    for (auto m = key.Modifiers.rbegin(); m != key.Modifiers.rend(); ++m)
      XTestFakeKeyEvent(display, *m, False, CurrentTime);
  }
  XFlush(display);
}

void TakeExit(TResult &r, int status, const rusage &usage, double t0) {
  r.ExitMs = NowMs() - t0;
  r.RssKb = usage.ru_maxrss;
  r.CpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  if (WIFEXITED(status))
    r.Code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.Signal = WTERMSIG(status);
}

} // namespace

int main(int argc, char **argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }

  TResult result;
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    result.Message = "cannot open the display";
    Print(result);
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  int damageEvent = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
      !XDamageQueryVersion(display, &major, &minor)) {
    result.Message = "the display has no DAMAGE extension";
    Print(result);
    return 1;
  }
  if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
    result.Message = "the display has no XTEST extension";
    Print(result);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<TKey> keys;
  if (!ResolveKeys(display, options.Keys, keys, result.Message)) {
    Print(result);
    return 1;
  }
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);

  if (pipe2(ChildSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    result.Message = "cannot create a pipe";
    Print(result);
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnChildSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);

  // The child reports a failed exec through this pipe; a successful exec closes it.
  int execPipe[2];
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    result.Message = "cannot create a pipe";
    Print(result);
    return 1;
  }
  std::vector<std::string> envStorage;
  std::vector<char *> env = BuildEnvironment(options, envStorage);

  const double t0 = NowMs();
  const pid_t pid = fork();
  if (pid < 0) {
    result.Message = "cannot fork";
    Print(result);
    return 1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    int err = 0;
    if (!options.Cwd.empty() && chdir(options.Cwd.c_str()) != 0) {
      err = errno;
    } else {
      execvpe(options.Command[0], options.Command.data(), env.data());
      err = errno;
    }
    [[maybe_unused]] const ssize_t written = write(execPipe[1], &err, sizeof err);
    _exit(127);
  }
  setpgid(pid, pid); // also from here, so the group exists before any kill
  close(execPipe[1]);
  int execErr = 0;
  if (read(execPipe[0], &execErr, sizeof execErr) == ssize_t(sizeof execErr)) {
    waitpid(pid, nullptr, 0);
    result.Message =
        std::string("cannot start ") + options.Command[0] + ": " + std::strerror(execErr);
    Print(result);
    return 1;
  }
  close(execPipe[0]);

  const double deadline = t0 + options.TimeoutSeconds * 1e3;
  // Damage objects are made when a window is created, so that no paint can come between
  // the map and the object's creation.
  std::map<Window, Damage> damages;
  bool exited = false;
  int status = 0;
  rusage usage{};

  while (!exited) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) {
        const XCreateWindowEvent &e = event.xcreatewindow;
        if (e.parent == root && !e.override_redirect && !damages.count(e.window))
          damages[e.window] = XDamageCreate(display, e.window, XDamageReportNonEmpty);
      } else if (event.type == MapNotify && result.TopLevel == None) {
        const XMapEvent &e = event.xmap;
        if (e.event != root || e.override_redirect) continue;
        const long owner = WindowPid(display, e.window, pidAtom);
        if (owner != 0 && owner != pid) continue;
        result.TopLevel = e.window;
        result.MapMs = NowMs() - t0;
        if (!damages.count(e.window))
          damages[e.window] = XDamageCreate(display, e.window, XDamageReportNonEmpty);
      } else if (event.type == damageEvent + XDamageNotify) {
        const auto &e = reinterpret_cast<const XDamageNotifyEvent &>(event);
        if (result.TopLevel == None || e.drawable != result.TopLevel || result.PaintMs >= 0)
          continue;
        result.PaintMs = NowMs() - t0;
        if (!keys.empty()) {
          XSetInputFocus(display, result.TopLevel, RevertToPointerRoot, CurrentTime);
          SendKeys(display, keys);
          result.KeysMs = NowMs() - t0;
        }
      }
    }

    const double left = deadline - NowMs();
    if (left <= 0) break;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {ChildSignalPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, int(left) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(ChildSignalPipe[0], drain, sizeof drain) > 0) {
      }
    }
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      exited = true;
      TakeExit(result, status, usage, t0);
    }
  }

  if (!exited) {
    result.Outcome = "timeout";
    result.Phase = result.MapMs < 0 ? "map" : result.PaintMs < 0 ? "paint" : "exit";
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    TakeExit(result, status, usage, t0);
    result.ExitMs = -1;
  } else if (result.PaintMs < 0) {
    result.Outcome = "exited";
    result.Phase = result.MapMs < 0 ? "map" : "paint";
  } else {
    result.Outcome = "ok";
  }
  // Whatever the program left behind in its group goes with it.
  kill(-pid, SIGKILL);
  XCloseDisplay(display);
  Print(result);
  return result.Outcome == "ok" ? 0 : 1;
}
