// Runs the start-up benchmark: on a private X server, starts the floor program and the
// program under test for every selected row, round after round (floor, row 1, row 2, ...
// then again; a corpus row beside the varied names it is compared with), each start
// measured by the probe, and prints every figure as a ratio to the floor of the same round.
// Writes the table as Markdown and every single run as CSV.
//
// See bench/README.md for the options and how to read the table.

#include "requests.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Starts with paths fixed at build time, which ParseOptions then overwrites from the command line.
// TBench keeps a reference to the one object in main, so it must outlive the bench.
struct TOptions {
  std::string Program = BENCH_PROGRAM;
  std::string Floor = BENCH_BINARY_DIR "/bench_floor";
  std::string Probe = BENCH_BINARY_DIR "/probe";
  std::string Summary = BENCH_BINARY_DIR "/summary.md";
  std::string Runs = BENCH_BINARY_DIR "/runs.csv";
  std::string Filter;
  std::string Display; // empty: start a private Xvfb
  // A row runs in the rounds whose number is below its own limit, and main loops to the larger of
  // the two. With 20 and 5, big rows run in rounds 0 to 4 and the others in 0 to 19.
  int Rounds = 20;
  int BigRounds = 5;
  int FloorRuns = 3; // floor starts per round
  double Timeout = 30;
  double BigTimeout = 300;
  bool Keep = false;
};

// What one start gave.
struct TRun {
  // The record starts as a failure: RunOnce sets Ok as its last step, so any early return leaves
  // it false. A figure of -1 means not measured. Status is the probe's own word, Failure the text
  // shown in the table.
  std::string Row;
  int Round = 0;
  bool Ok = false;
  std::string Status;
  std::string Failure;
  double MapMs = -1, PaintMs = -1, ExitMs = -1, CpuMs = -1;
  double RssMb = -1;
  double TripMs = -1; // round-trip rows: request written, run, answer read
  int Code = -1;
};

void Usage() {
  std::fprintf(
      stderr,
      "usage: bench_runner [--rounds N] [--big-rounds N] [--floor-runs N] [--filter REGEX]\n"
      "                    [--program PATH] [--floor PATH] [--probe PATH]\n"
      "                    [--summary FILE] [--runs FILE] [--display :N]\n"
      "                    [--timeout SECONDS] [--big-timeout SECONDS] [--keep]\n"
      "                    [--list]\n");
}

// The median of the values; callers check for none first.
double Median(std::vector<double> v) {
  // Main reaches this when no floor start of a round succeeded. It takes the medians before
  // testing for that case, and then doesn't divide by the 0.
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The parameter is a copy, so sorting leaves the caller's order alone. For 1, 2, 3, 10 the two
  // middle values give 2.5; for 1, 2, 10 the middle one is 2.
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Valid tells "no values" apart from a real spread of zeros; SpreadText prints a dash for the
// former.
struct TSpread {
  bool Valid = false;
  double Min = 0, Median = 0, Max = 0;
};

TSpread Spread(const std::vector<double> &v) {
  if (v.empty()) return {};
  return {true, *std::min_element(v.begin(), v.end()), Median(v),
          *std::max_element(v.begin(), v.end())};
}

// Also used to pass the timeout to the probe, where 0 decimals turn 30.0 into "30".
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Gives text such as "0.98 / **1.02** / 1.10", with the median in Markdown bold; the unit follows
// the last number.
std::string SpreadText(const TSpread &s, int decimals, const char *unit = "") {
  if (!s.Valid) return "–";
  return Fixed(s.Min, decimals) + " / **" + Fixed(s.Median, decimals) + "** / " +
         Fixed(s.Max, decimals) + unit;
}

// Parses the probe's name=value line; a value may be in double quotes.
std::map<std::string, std::string> ParseProbeLine(const std::string &line) {
  // For status=ok message="no window" the loop stores status as ok, then message as no window with
  // its space kept. A name that comes twice keeps its last value, and text with no "=" after it
  // ends the parse.
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ')
      ++i;
    const std::size_t eq = line.find('=', i);
    if (eq == std::string::npos) break;
    const std::string name = line.substr(i, eq - i);
    std::size_t end;
    std::string value;
    if (eq + 1 < line.size() && line[eq + 1] == '"') {
      end = line.find('"', eq + 2);
      // Without a closing quote the value runs to the end of the line. The step below then puts
      // the index one past the end, which still ends the loop.
      if (end == std::string::npos) end = line.size();
      value = line.substr(eq + 2, end - eq - 2);
      ++end;
    } else {
      end = line.find(' ', eq + 1);
      if (end == std::string::npos) end = line.size();
      value = line.substr(eq + 1, end - eq - 1);
    }
    fields[name] = value;
    i = end;
  }
  return fields;
}

// Starts a program and returns its standard output once it has ended.
std::optional<std::string> RunAndRead(const std::vector<std::string> &args) {
  // The result is empty only if the pipe or the fork fails. A program that can't be executed still
  // gives a result, usually with no text, which RunOnce reports as no result from the probe.
  int out[2];
  // Close-on-exec shuts both pipe ends in the started program. The copy that dup2 makes on
  // standard output doesn't inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    // execv finds the end of the arguments by this null pointer. The other pointers lead into the
    // strings of args, which outlive the call.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Ends the child without running exit handlers or flushing output buffers copied from the
    // parent, which would otherwise be written twice.
    _exit(127);
  }
  // The parent must give up its write end, or the read below would wait forever: end of file comes
  // when no writer is left.
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // Reads to the end before waiting for the child, so that a child with much to print can't block
  // on a full pipe. An interrupted read is tried again.
  while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, std::size_t(n));
  close(out[0]);
  int status = 0;
  // Collects the ended child so that no zombie stays behind. Its exit status is dropped: the
  // outcome is taken from the printed line.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return text;
}

// A file that can't be opened gives an empty string, the same as an empty file; RunOnce tests for
// the file first where the difference matters to its message.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The answer without a UTF-8 marker and the line ends.
std::string AnswerText(std::string bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
    bytes.pop_back();
  return bytes;
}

// A private Xvfb without a window manager; -noreset keeps it from resetting when the last
// client goes.
class TXServer {
public:
  // Lets Xvfb choose a free display and report its number through a pipe, so that parallel runs
  // don't have to agree on one. A false return may leave a child running, which the destructor
  // stops.
  bool Start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    FPid = fork();
    if (FPid < 0) return false;
    if (FPid == 0) {
      // A process group of its own keeps a Ctrl+C typed at the terminal from reaching the server
      // directly.
      setpgid(0, 0);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      // The pipe's own descriptor closes at exec, while this copy survives it, and its number is
      // what -displayfd receives.
      const int fd = dup(fds[1]); // without close-on-exec
      const std::string fdText = std::to_string(fd);
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "1280x1024x24", static_cast<char *>(nullptr));
      _exit(127);
    }
    // With the parent's write end closed, a server that dies early shows up as end of file instead
    // of a full wait.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so the newline marks it as complete. Each wait lasts up to
    // 10 seconds; a timeout, an error or end of file leaves the newline missing, which is the
    // failure tested below.
    while (number.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, std::size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    number.erase(number.find('\n'));
    // A reply of "99" and a newline becomes ":99", the form DISPLAY takes.
    FDisplay = ":" + number;
    return true;
  }
  ~TXServer() {
    // With --display given, Start isn't called and FPid stays -1, so a server the user named is
    // left alone. Otherwise the wait after the signal collects the child.
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  const std::string &Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};

// The first fields are copied from the request row during selection. Dir, Request and FirstItem
// are filled later, once the work folder exists.
struct TBenchRow {
  std::string Name;
  std::string Description;
  bool Big = false;
  bool Floor = false;
  bool List = false;
  bool RoundTrip = false;
  std::size_t Count = 0;
  // Main clears this if the named row isn't selected. A non-empty value thus promises a partner in
  // rows, and the round order and the targets both rely on that.
  std::string Varied; // the varied-names row of the same list type and size, if another
  fs::path Dir;
  std::string Request; // round-trip rows write it in every run
  std::string FirstItem;
};

// The monotonic clock isn't moved by changes to the system time. The nanosecond part may be
// negative: from 1.9 s to 2.1 s is 1000 - 800 = 200 ms.
double ElapsedMs(const timespec &from) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec - from.tv_sec) * 1e3 + double(now.tv_nsec - from.tv_nsec) / 1e6;
}

// The lines of an answer, without the UTF-8 marker and the CR LF ends.
std::vector<std::string> AnswerLines(const std::string &bytes) {
  std::vector<std::string> lines;
  std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // A line end at the very end adds no empty line: "A", CR LF, "B", CR LF gives two lines. Empty
  // lines in between are kept, so the count can be compared with the number of items.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.push_back(bytes.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

class TBench {
public:
  TBench(const TOptions &options, std::string display, fs::path work)
      : FOptions(options), FDisplay(std::move(display)), FWork(std::move(work)) {}

  // One start from request to checked answer: clear the old answer, prepare the request, let the
  // probe run the program, then judge its report and the answer file. Round -1 marks a warm-up,
  // whose result main throws away.
  TRun RunOnce(const TBenchRow &row, int round) {
    TRun run;
    run.Row = row.Name;
    run.Round = round;
    const fs::path answer = row.Dir / "in.data";
    std::error_code ec;
    // An answer left by the previous start would otherwise pass for this one's. The error code
    // keeps a failure here from throwing.
    fs::remove(answer, ec);
    timespec writeStart{};
    double writeMs = 0;
    if (row.RoundTrip) {
      // As a caller does: the request is written afresh before every start.
      clock_gettime(CLOCK_MONOTONIC, &writeStart);
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file, so the time taken next includes that.
      std::ofstream(row.Dir / "out.data", std::ios::binary | std::ios::trunc)
          .write(row.Request.data(), std::streamsize(row.Request.size()));
      writeMs = ElapsedMs(writeStart);
    } else {
      // A caller starts the program right after writing its request, which is then in the
      // system's file cache. The request of a row is written once, and between two of its
      // starts the system may give its cached pages back (on this kind of virtual machine,
      // within seconds): read it through first, untimed, so that no start reads it from the
      // disk.
      std::ifstream request(row.Dir / "out.data", std::ios::binary);
      std::vector<char> buffer(std::size_t(1) << 20);
      // The last, short block makes read fail but still counts bytes, hence the second condition:
      // 2.5 MiB takes two full reads, one short one and a final empty one. The floor has no
      // request file, so its loop ends at once.
      while (request.read(buffer.data(), std::streamsize(buffer.size())) || request.gcount() > 0) {
      }
    }
    const double timeout = row.Big ? FOptions.BigTimeout : FOptions.Timeout;
    // The working folder is how the program finds out.data and leaves in.data, since no path is
    // passed to it. The environment entries pin the display, Qt's X11 platform and a runtime
    // folder of this run's own.
    std::vector<std::string> args = {FOptions.Probe,
                                     "--cwd",
                                     row.Dir.string(),
                                     "--timeout",
                                     Fixed(timeout, 0),
                                     "--env",
                                     "DISPLAY=" + FDisplay,
                                     "--env",
                                     "QT_QPA_PLATFORM=xcb",
                                     "--env",
                                     "XDG_RUNTIME_DIR=" + (FWork / "runtime").string()};
    if (row.RoundTrip) {
      args.push_back("--keys");
      args.push_back("ctrl+a,Return");
    }
    // Separates the probe's own options from the program it is to start.
    args.push_back("--");
    args.push_back(row.Floor ? FOptions.Floor : FOptions.Program);
    const std::optional<std::string> out = RunAndRead(args);
    if (!out) {
      run.Failure = "the probe did not run";
      return run;
    }
    // Only the first line of the output counts; without a newline the whole text is taken.
    auto fields = ParseProbeLine(out->substr(0, out->find('\n')));
    // A missing field becomes -1, the mark for "not measured", so that it can't be mistaken for a
    // time of 0.
    auto number = [&](const char *name) {
      auto it = fields.find(name);
      return it == fields.end() ? -1.0 : std::atof(it->second.c_str());
    };
    run.Status = fields["status"];
    run.MapMs = number("map_ms");
    run.PaintMs = number("paint_ms");
    run.ExitMs = number("exit_ms");
    run.CpuMs = number("cpu_ms");
    // The probe reports kilobytes: 51200 becomes 50 MB. The test keeps a missing value at exactly
    // -1 instead of a small fraction.
    run.RssMb = number("rss_kb") >= 0 ? number("rss_kb") / 1024.0 : -1;
    run.Code = fields.count("code") ? std::atoi(fields["code"].c_str()) : -1;
    // The figures are already stored at this point, so a failed run still shows in the CSV what
    // was measured. The text grows from the fields present: status exited with code 3 gives
    // "exited (exit code 3)".
    if (run.Status != "ok") {
      run.Failure = run.Status.empty() ? "no result from the probe" : run.Status;
      if (fields.count("phase")) run.Failure += " waiting for " + fields["phase"];
      if (fields.count("message")) run.Failure += ": " + fields["message"];
      if (fields.count("signal"))
        run.Failure += " (signal " + fields["signal"] + ")";
      else if (run.Code >= 0 && run.Status == "exited")
        run.Failure += " (exit code " + std::to_string(run.Code) + ")";
      return run;
    }
    // A status of ok isn't enough. A missing code is -1 and fails here too.
    if (run.Code != 0) {
      run.Failure = "exit code " + std::to_string(run.Code);
      return run;
    }
    if (row.RoundTrip) {
      // Every item selected and confirmed: the answer holds them all, in order.
      timespec readStart{};
      clock_gettime(CLOCK_MONOTONIC, &readStart);
      const std::vector<std::string> lines = AnswerLines(ReadFile(answer));
      const double readMs = ElapsedMs(readStart);
      // The count is compared first, so front() is read only when the expected lines are there;
      // this relies on Count being above 0. The lines after the first aren't compared.
      if (lines.size() != row.Count || lines.front() != row.FirstItem) {
        run.Failure = "in.data holds " + std::to_string(lines.size()) + " lines instead of the " +
                      std::to_string(row.Count) + " items";
        return run;
      }
      // ExitMs runs from the program's start to its end, so the probe's own start-up stays out of
      // the sum. Writing 2 ms, running 300 ms and reading 3 ms gives 305 ms.
      run.TripMs = writeMs + run.ExitMs + readMs;
    } else if (!row.Floor) {
      // Escape is a cancellation: the answer must say so, or the run did not do its job.
      if (!fs::exists(answer)) {
        run.Failure = "no in.data after Escape";
        return run;
      }
      const std::string text = AnswerText(ReadFile(answer));
      if (text != "Cancel") {
        run.Failure = "in.data holds \"" + text.substr(0, 40) + "\" instead of Cancel";
        return run;
      }
    }
    // Every check has passed; main uses only such runs for its figures.
    run.Ok = true;
    return run;
  }

private:
  const TOptions &FOptions;
  std::string FDisplay;
  fs::path FWork;
};

// Collected under the row's name across all rounds. The lists can differ in length: a round whose
// floor failed adds to the absolute figures but not to the ratios.
struct TRowFigures {
  // For a row both count starts. For the floor, Runs counts starts but Ok counts rounds with at
  // least one good start, so the table works out good floor starts from Failures instead.
  int Runs = 0, Ok = 0;
  std::vector<std::string> Failures;
  std::vector<double> PaintMs, ExitMs, MapMs, RssMb;
  std::vector<double> PaintRatio, ExitRatio, RssRatio, RssDelta;
  std::vector<double> VariedRatio; // paint over the varied names' of the same round
  std::vector<double> TripMs, TripRatio;
};

struct TTarget {
  std::string Text;
  double PaintRatio = -1;  // largest median ratio allowed, -1: none
  double RssDeltaMb = -1;  // largest median excess over the floor, -1: none
  double VariedRatio = -1; // largest median paint over the varied names', -1: none
};

// The sizes are tested from the largest down, since a list of 1,000,000 would also pass the second
// test. A codes list of 100,000 gets paint 2 and varied 1.3 but no RSS limit; a small list without
// a varied partner gets no target.
TTarget TargetOf(const TBenchRow &row) {
  if (row.Floor || row.RoundTrip) return {};
  const bool others = !row.Varied.empty();
  if (row.Count >= 1000000)
    return {others ? "paint ≤ 6×, RSS ≤ +120 MB, ≤ 1.3× varied" : "paint ≤ 6×, RSS ≤ +120 MB", 6,
            120, others ? 1.3 : -1};
  if (row.Count >= 100000)
    return {others ? "paint ≤ 2×, ≤ 1.3× varied" : "paint ≤ 2×", 2, -1, others ? 1.3 : -1};
  if (others) return {"≤ 1.3× varied", -1, -1, 1.3};
  if (row.List) return {};
  // VariedRatio isn't given here and keeps its default of -1, meaning no limit.
  return {"paint ≤ 1.08×, RSS ≤ +10 MB", 1.08, 10};
}

// Judges each limit by the median, with an equal value still meeting it, and gives text such as
// "paint yes, RSS **no**". A question mark means there is a limit but no value, as when the floor
// failed in all rounds.
std::string Verdict(const TTarget &target, const TRowFigures &f) {
  if (target.PaintRatio < 0 && target.RssDeltaMb < 0 && target.VariedRatio < 0) return "–";
  std::vector<std::string> parts;
  auto judge = [&](const char *what, const std::vector<double> &values, double limit) {
    if (limit < 0) return;
    parts.push_back(std::string(what) + (values.empty()            ? " ?"
                                         : Median(values) <= limit ? " yes"
                                                                   : " **no**"));
  };
  judge("paint", f.PaintRatio, target.PaintRatio);
  judge("RSS", f.RssDelta, target.RssDeltaMb);
  judge("varied", f.VariedRatio, target.VariedRatio);
  std::string s;
  for (const std::string &p : parts)
    s += (s.empty() ? "" : ", ") + p;
  return s;
}

// The command goes through the shell, so it may hold redirections. No output gives an empty
// string, which makes main leave the commit out of the heading.
std::string FirstLine(const std::string &command) {
  std::FILE *p = popen(command.c_str(), "r");
  if (!p) return {};
  char buf[512] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  std::string s = got ? buf : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
    s.pop_back();
  return s;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // The first processor's entry is enough. The offset of 2 skips the colon and the space after it.
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
      return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

// Returns false for an unknown option or a value out of range, and main then prints the usage. A
// missing value ends the program at once.
bool ParseOptions(int argc, char **argv, TOptions &o, bool &listOnly) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bench_runner: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      // Moves the outer loop's index, so the value isn't read again as an option. It must
      // therefore be called once per option.
      return argv[++i];
    };
    if (a == "--rounds")
      o.Rounds = std::atoi(value().c_str());
    else if (a == "--big-rounds")
      o.BigRounds = std::atoi(value().c_str());
    else if (a == "--floor-runs")
      o.FloorRuns = std::atoi(value().c_str());
    else if (a == "--filter")
      o.Filter = value();
    else if (a == "--program")
      o.Program = value();
    else if (a == "--floor")
      o.Floor = value();
    else if (a == "--probe")
      o.Probe = value();
    else if (a == "--summary")
      o.Summary = value();
    else if (a == "--runs")
      o.Runs = value();
    else if (a == "--display")
      o.Display = value();
    else if (a == "--timeout")
      o.Timeout = std::atof(value().c_str());
    else if (a == "--big-timeout")
      o.BigTimeout = std::atof(value().c_str());
    else if (a == "--keep")
      o.Keep = true;
    else if (a == "--list")
      listOnly = true;
    else
      return false;
  }
  // Text that isn't a number becomes 0 and is refused here, except for the big rounds, where 0 is
  // allowed and skips the big rows. The floor count must be at least 1 because main divides by it.
  return o.Rounds >= 1 && o.BigRounds >= 0 && o.FloorRuns >= 1 && o.Timeout > 0 && o.BigTimeout > 0;
}

} // namespace

// Returns 0 if every measured start succeeded, 1 if one failed or the set-up did, and 2 for wrong
// usage. A missed target doesn't change the code: it shows in the table.
int main(int argc, char **argv) {
  TOptions options;
  bool listOnly = false;
  if (!ParseOptions(argc, argv, options, listOnly)) {
    Usage();
    return 2;
  }

  std::vector<TBenchRow> rows;
  {
    std::regex filter;
    try {
      filter = std::regex(options.Filter.empty() ? std::string(".") : options.Filter);
    } catch (const std::regex_error &) {
      std::fprintf(stderr, "bench_runner: the filter is not a regular expression\n");
      return 2;
    }
    for (const bench::TRequestRow &r : bench::RequestRows()) {
      // The pattern may match anywhere in the name, so "100k" selects every row with that text in
      // it.
      if (!std::regex_search(r.Name, filter)) continue;
      TBenchRow row;
      row.Name = r.Name;
      row.Description = r.Description;
      row.Big = r.Big;
      row.List = r.List;
      row.RoundTrip = r.RoundTrip;
      row.Count = r.Count;
      if (r.Count && !r.RoundTrip && r.Corpus != bench::TCorpus::Varied) {
        // list.codes.100k goes with list.varied.100k
        const std::size_t first = r.Name.find('.', r.Name.rfind("list") + 4);
        // For list.codes.100k, first is the dot after "list" and last the one before "100k".
        // Joining what lies outside them with ".varied" gives list.varied.100k.
        const std::size_t last = r.Name.rfind('.');
        row.Varied = r.Name.substr(0, first) + ".varied" + r.Name.substr(last);
      }
      rows.push_back(row);
    }
    // A row compared with the varied names needs them in the same rounds.
    for (TBenchRow &row : rows) {
      if (row.Varied.empty()) continue;
      const bool present = std::any_of(rows.begin(), rows.end(),
                                       [&](const TBenchRow &r) { return r.Name == row.Varied; });
      // Without this, a filter that picks a corpus row alone would stop it from running: the round
      // order below reaches such rows through their varied partner.
      if (!present) row.Varied.clear();
    }
  }
  // Comes before the checks and the X server, so listing works without built programs or a
  // display.
  if (listOnly) {
    for (const TBenchRow &r : rows)
      std::printf("%-26s %s%s\n", r.Name.c_str(), r.Description.c_str(), r.Big ? " (big)" : "");
    return 0;
  }
  if (rows.empty()) {
    std::fprintf(stderr, "bench_runner: no row matches the filter\n");
    return 2;
  }
  for (const std::string &p : {options.Program, options.Floor, options.Probe}) {
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench_runner: %s is not an executable (build bench_all)\n", p.c_str());
      return 2;
    }
  }

  // An array and not a literal, because mkdtemp writes the chosen name over the X characters.
  char workTemplate[] = "/tmp/quillon-bench-XXXXXX";
  if (!mkdtemp(workTemplate)) {
    std::fprintf(stderr, "bench_runner: cannot create a temporary folder\n");
    return 1;
  }
  const fs::path work = workTemplate;
  fs::create_directories(work / "runtime");
  // The runtime folder is expected to be open to its owner alone, and Qt warns about other
  // permissions.
  chmod((work / "runtime").c_str(), 0700);

  // Lives until main returns, so its destructor stops Xvfb on the early returns below as well.
  TXServer server;
  std::string display = options.Display;
  if (display.empty()) {
    if (!server.Start()) {
      std::fprintf(stderr, "bench_runner: cannot start Xvfb\n");
      return 1;
    }
    display = server.Display();
  }
  // The probe talks to the same display as the programs it starts.
  setenv("DISPLAY", display.c_str(), 1);

  // The floor first; each row gets its own working folder with its request.
  TBenchRow floor;
  floor.Name = "floor";
  floor.Description = "bare Qt dialog (reference)";
  floor.Floor = true;
  floor.Dir = work / "floor";
  fs::create_directories(floor.Dir);
  std::size_t requestBytes = 0;
  for (TBenchRow &row : rows) {
    row.Dir = work / row.Name;
    fs::create_directories(row.Dir);
    // The pointer can be followed without a test because the name came from RequestRows.
    const std::string bytes = bench::RequestBytes(*bench::FindRequestRow(row.Name));
    requestBytes += bytes.size();
    if (row.RoundTrip) {
      row.Request = bytes;
      // From "list=Alpha;Beta" this takes "Alpha": the text after "list=" up to the first
      // separator or, for a single item, the line end.
      const std::size_t start = bytes.find("list=") + 5;
      row.FirstItem = bytes.substr(start, bytes.find_first_of(";\r", start) - start);
    }
    std::ofstream(row.Dir / "out.data", std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::fprintf(stderr, "bench: %zu rows, %.1f MB of requests, display %s, folder %s\n", rows.size(),
               double(requestBytes) / 1e6, display.c_str(), work.c_str());

  TBench bench(options, display, work);
  // One unmeasured start of each small row fills the caches (fonts, pages, catalogues).
  bench.RunOnce(floor, -1);
  for (const TBenchRow &row : rows)
    if (!row.Big) bench.RunOnce(row, -1);

  std::vector<TRun> runs;
  const int rounds = std::max(options.Rounds, options.BigRounds);
  // References into a std::map stay valid when entries are added. The loop relies on this: it
  // holds the floor's entry while it creates those of the rows.
  std::map<std::string, TRowFigures> figures;
  for (int round = 0; round < rounds; ++round) {
    // A row compared with the varied names runs right beside them, so that what the machine
    // does at that moment weighs on both alike: the varied names first in even rounds and
    // last in odd ones, which evens out a drift over the group.
    std::vector<const TBenchRow *> order;
    const auto inRound = [&](const TBenchRow &row) {
      return round < (row.Big ? options.BigRounds : options.Rounds);
    };
    for (const TBenchRow &row : rows) {
      // A row with a varied partner isn't placed on its own but joins the partner's group, and so
      // sits out any round the partner sits out.
      if (!inRound(row) || !row.Varied.empty()) continue;
      std::vector<const TBenchRow *> group;
      for (const TBenchRow &other : rows)
        if (other.Varied == row.Name && inRound(other)) group.push_back(&other);
      // Exactly one of the two pushes happens. With codes and stations, round 0 runs varied,
      // codes, stations and round 1 runs codes, stations, varied. A row without a group goes in
      // here in every round.
      if (round % 2 == 0 || group.empty()) order.push_back(&row);
      order.insert(order.end(), group.begin(), group.end());
      if (round % 2 != 0 && !group.empty()) order.push_back(&row);
    }
    // The floor runs several times, spread over the round, and the round's floor is their
    // median: one disturbed floor start would otherwise skew every ratio of the round.
    std::vector<std::size_t> floorBefore;
    // Ten rows and three floor starts give positions 0, 3 and 6. With two rows they are 0, 0 and
    // 1, so the floor may start twice in a row. A position stays below the number of rows, or its
    // start would be lost.
    for (int k = 0; k < options.FloorRuns; ++k)
      floorBefore.push_back(std::size_t(k) * order.size() / std::size_t(options.FloorRuns));
    std::vector<TRun> floorRuns, rowRuns;
    TRowFigures &ff = figures[floor.Name];
    // Keeps every floor start for the CSV but passes on only good ones to the round's median.
    auto runFloor = [&] {
      const TRun base = bench.RunOnce(floor, round);
      runs.push_back(base);
      ++ff.Runs;
      if (base.Ok)
        floorRuns.push_back(base);
      else
        ff.Failures.push_back(base.Failure);
    };
    std::fprintf(stderr, "round %d/%d:", round + 1, rounds);
    for (std::size_t i = 0; i < order.size(); ++i) {
      for (const std::size_t before : floorBefore)
        if (before == i) runFloor();
      const TRun run = bench.RunOnce(*order[i], round);
      runs.push_back(run);
      rowRuns.push_back(run);
    }

    std::vector<double> paint, exit, rss;
    for (const TRun &r : floorRuns) {
      paint.push_back(r.PaintMs);
      exit.push_back(r.ExitMs);
      rss.push_back(r.RssMb);
    }
    // One good floor start is enough to serve as the round's base. Without any, the rows still get
    // absolute figures, but no ratios.
    const bool based = !floorRuns.empty();
    const double basePaint = Median(paint), baseExit = Median(exit), baseRss = Median(rss);
    if (based) {
      ++ff.Ok;
      ff.PaintMs.push_back(basePaint);
      ff.ExitMs.push_back(baseExit);
      ff.RssMb.push_back(baseRss);
      std::fprintf(stderr, " floor %.1f ms", basePaint);
    } else {
      std::fprintf(stderr, " floor FAILED");
    }
    // Filled before the rows are evaluated, because in odd rounds the varied row comes after the
    // rows that are divided by it.
    std::map<std::string, double> paintOfRound;
    for (const TRun &run : rowRuns)
      if (run.Ok) paintOfRound[run.Row] = run.PaintMs;
    for (const TRun &run : rowRuns) {
      TRowFigures &f = figures[run.Row];
      ++f.Runs;
      if (!run.Ok) {
        f.Failures.push_back(run.Failure);
        std::fprintf(stderr, "\n  %s FAILED: %s", run.Row.c_str(), run.Failure.c_str());
        continue;
      }
      ++f.Ok;
      f.PaintMs.push_back(run.PaintMs);
      f.ExitMs.push_back(run.ExitMs);
      f.MapMs.push_back(run.MapMs);
      f.RssMb.push_back(run.RssMb);
      // The search can't miss: each run carries the name of a row taken from this list.
      const TBenchRow &row = *std::find_if(rows.begin(), rows.end(),
                                           [&](const TBenchRow &r) { return r.Name == run.Row; });
      // A row without a partner, or whose partner failed in this round, has no entry and gets no
      // ratio. Asking with count first keeps operator[] from inserting a 0 to divide by.
      if (paintOfRound.count(row.Varied))
        f.VariedRatio.push_back(run.PaintMs / paintOfRound[row.Varied]);
      // TripMs stays at -1 except in round-trip rows. Its ratio is taken over the floor's exit
      // time, the nearest figure that covers a whole process.
      if (run.TripMs >= 0) {
        f.TripMs.push_back(run.TripMs);
        if (based) f.TripRatio.push_back(run.TripMs / baseExit);
      }
      // Dividing within the round cancels what slows the whole machine for a while: 84 ms over a
      // floor of 80 gives 1.05, and so does 105 over 100.
      if (based) {
        f.PaintRatio.push_back(run.PaintMs / basePaint);
        f.ExitRatio.push_back(run.ExitMs / baseExit);
        f.RssRatio.push_back(run.RssMb / baseRss);
        f.RssDelta.push_back(run.RssMb - baseRss);
        std::fprintf(stderr, ", %s %.2f×", run.Row.c_str(), run.PaintMs / basePaint);
      }
    }
    std::fprintf(stderr, "\n");
  }

  // Every run, for whoever wants to look further.
  {
    fs::create_directories(fs::path(options.Runs).parent_path());
    std::ofstream csv(options.Runs);
    csv << "row,round,ok,status,map_ms,paint_ms,exit_ms,cpu_ms,rss_mb,trip_ms,code,failure\n";
    // Holds floor starts and failed runs too, in the order they ran; the warm-up starts aren't in
    // it.
    for (const TRun &r : runs)
      csv << r.Row << ',' << r.Round << ',' << (r.Ok ? 1 : 0) << ',' << r.Status << ',' << r.MapMs
          << ',' << r.PaintMs << ',' << r.ExitMs << ',' << r.CpuMs << ',' << r.RssMb << ','
          << r.TripMs << ',' << r.Code << ",\"" << r.Failure << "\"\n";
  }

  std::ostringstream table;
  char when[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
  // The single quotes let the source path contain spaces. Outside a repository git's message is
  // discarded and the result is empty.
  const std::string commit =
      FirstLine("git -C '" BENCH_SOURCE_DIR "' rev-parse --short HEAD 2>/dev/null");
  const TRowFigures &ff = figures[floor.Name];
  table << "# Start-up benchmark\n\n"
        << when << ", " << CpuModel() << ", Qt " << BENCH_QT_VERSION
        << (commit.empty() ? "" : ", commit " + commit) << ".\n"
        << options.Rounds << (options.Rounds == 1 ? " round (" : " rounds (") << options.BigRounds
        << " for the 1,000,000-item rows); Xvfb " << display << " without a window manager.\n\n"
        << "Floor (bare Qt dialog), medians: first paint " << Fixed(Median(ff.PaintMs), 1)
        << " ms, exit after Escape " << Fixed(Median(ff.ExitMs), 1) << " ms, peak RSS "
        << Fixed(Median(ff.RssMb), 1) << " MB (" << ff.Runs - int(ff.Failures.size()) << "/"
        << ff.Runs << " starts ok, " << options.FloorRuns << " per round).\n\n"
        << "Ratios are to the floor of the same round (the median of its floor starts): "
           "min / **median** / max over the rounds. Absolute times are medians, for "
           "orientation only. Paint: from the start to the first paint of the window; exit: "
           "to the end of the process after Escape; RSS: peak resident memory; × varied: "
           "paint over that of the varied names of the same list type and size in the same "
           "round.\n\n"
        << "| Row | Runs ok | Paint ms | Paint × floor | × varied | Exit ms | Exit × floor | "
           "RSS MB | RSS × floor | RSS − floor MB | Target (median) | Met |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  bool allOk = ff.Failures.empty();
  for (const TBenchRow &row : rows) {
    const TRowFigures &f = figures[row.Name];
    // A row that was due in no round, such as a big one with --big-rounds 0, is left out and
    // doesn't count as a failure.
    if (f.Runs == 0) continue;
    allOk = allOk && f.Ok == f.Runs;
    const TTarget target = TargetOf(row);
    table << "| " << row.Name << " | " << f.Ok << "/" << f.Runs << " | "
          << (f.PaintMs.empty() ? "–" : Fixed(Median(f.PaintMs), 1)) << " | "
          << SpreadText(Spread(f.PaintRatio), 2) << " | "
          << (f.VariedRatio.empty() ? "–" : Fixed(Median(f.VariedRatio), 2)) << " | "
          << (f.ExitMs.empty() ? "–" : Fixed(Median(f.ExitMs), 1)) << " | "
          << (f.ExitRatio.empty() ? "–" : Fixed(Median(f.ExitRatio), 2)) << " | "
          << (f.RssMb.empty() ? "–" : Fixed(Median(f.RssMb), 1)) << " | "
          << SpreadText(Spread(f.RssRatio), 2) << " | " << SpreadText(Spread(f.RssDelta), 1)
          << " | " << (target.Text.empty() ? "–" : target.Text) << " | " << Verdict(target, f)
          << " |\n";
  }
  for (const TBenchRow &row : rows) {
    const TRowFigures &f = figures[row.Name];
    // The trip times have no column in the table, so they follow it as sentences.
    if (!row.RoundTrip || f.TripMs.empty()) continue;
    table << "\nRound trip " << row.Name << " (" << row.Description << "): median "
          << Fixed(Median(f.TripMs), 1) << " ms; over the floor's exit after Escape "
          << SpreadText(Spread(f.TripRatio), 2) << ".\n";
  }
  bool anyFailure = false;
  for (const auto &[name, f] : figures) {
    // Equal failure texts are merged into one line with a count. A text containing a varying
    // number therefore gets a line for each number.
    std::map<std::string, int> counts;
    for (const std::string &failure : f.Failures)
      ++counts[failure];
    for (const auto &[failure, count] : counts) {
      if (!anyFailure) table << "\nFailed runs (not counted in the figures):\n\n";
      anyFailure = true;
      table << "- " << name << ": " << failure
            << (count > 1 ? " (" + std::to_string(count) + " runs)" : "") << "\n";
    }
  }

  const std::string text = table.str();
  std::fputs("\n", stdout);
  std::fputs(text.c_str(), stdout);
  // Pushes the table out before the message on standard error, so the two keep their order when
  // they share a terminal or file.
  std::fflush(stdout);
  fs::create_directories(fs::path(options.Summary).parent_path());
  std::ofstream(options.Summary) << text;
  std::fprintf(stderr, "\nbench: table written to %s, every run to %s\n", options.Summary.c_str(),
               options.Runs.c_str());

  if (!options.Keep) {
    // With an error code, a folder that can't be removed neither throws nor changes the result.
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  return allOk ? 0 : 1;
}
