// Faults from outside, on the real program: a request it may not read or that is a folder,
// huge and malformed requests, an answer file it may not replace, an answer write cut
// short by a kill, and broken catalogues and settings files beside a copy of the program.
// The program runs as a child of its own (fork and exec), so that its peak memory can be
// read from wait4, and as the unprivileged user 65534 where rights must stop it.

#include "../common/smallfilesystem.h"
#include "../common/unprivileged.h"
#include "e2e.h"

#include <QDirIterator>
#include <QMap>
#include <QRandomGenerator>
#include <QRect>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr uid_t NobodyId = 65534;

bool IsRoot() {
  return ::geteuid() == 0;
}

// xdotool matches bytes, and the X11 name of a window may be the caption misread in the
// locale's character set: only the caption's ASCII letters are compared.
const QString MainCaption = QStringLiteral("^(Selector|S.{1,6}lecteur)$");

QByteArray Crlf(const QByteArray &lines) {
  return QByteArray(lines).replace("\n", "\r\n");
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Chown(const QString &path, uid_t uid) {
  return ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

bool Chmod(const QString &path, mode_t mode) {
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The program started with fork and exec in a folder, its standard error in a file.
class TChild {
public:
  TChild() = default;
  TChild(const TChild &) = delete;
  TChild &operator=(const TChild &) = delete;
  ~TChild() {
    if (FPid > 0 && !FEnded) {
      ::kill(FPid, SIGKILL);
      Reap(0);
    }
  }

  bool Start(const QString &program, const QStringList &args, const QString &dir,
             const QProcessEnvironment &env, const QString &stderrPath) {
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString &a : args)
      argStore.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStore;
    for (const QString &entry : env.toStringList())
      envStore.push_back(entry.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &a : argStore)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : envStore)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray cwd = QFile::encodeName(dir);
    const QByteArray errPath = QFile::encodeName(stderrPath);

    FPid = ::fork();
    if (FPid < 0) return false;
    if (FPid == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (FAddressLimit > 0) {
        const rlimit limit{rlim_t(FAddressLimit), rlim_t(FAddressLimit)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
      }
      const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0 ||
          ::chdir(cwd.constData()) != 0)
        ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    return true;
  }

  pid_t Pid() const { return FPid; }
  // An address-space limit (ulimit -v) in bytes for the next start; 0: none.
  void LimitAddressSpace(qint64 bytes) { FAddressLimit = bytes; }
  bool Running() {
    if (FEnded) return false;
    Reap(WNOHANG);
    return !FEnded;
  }
  // The exit code, or -1 when the program was killed or did not end in time (then it is killed).
  int WaitForExit(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (Running() && timer.elapsed() < timeoutMs)
      QThread::msleep(20);
    if (Running()) {
      ::kill(FPid, SIGKILL);
      Reap(0);
      return -1;
    }
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  }
  void Kill() {
    if (Running()) {
      ::kill(FPid, SIGKILL);
      Reap(0);
    }
  }
  // The peak resident memory of the ended program, in bytes.
  qint64 PeakMemory() const { return qint64(FUsage.ru_maxrss) * 1024; }

private:
  void Reap(int options) {
    int status = 0;
    const pid_t got = ::wait4(FPid, &status, options, &FUsage);
    if (got == FPid) {
      FEnded = true;
      FStatus = status;
    }
  }

  pid_t FPid = -1;
  qint64 FAddressLimit = 0;
  bool FEnded = false;
  int FStatus = 0;
  rusage FUsage{};
};

// One run in a fresh working folder on the test display.
class TFaultRun {
public:
  explicit TFaultRun(const QString &display) : FDisplay(display) {}

  QString Dir() const { return FDir.path(); }
  QString File(const QString &name) const { return FDir.filePath(name); }

  // Starts the program (a copy of it, when given), as user 65534 when unprivileged.
  bool Start(bool unprivileged = false, const QProcessEnvironment &extra = {},
             const QString &program = e2e::Program()) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XAUTHORITY"));
    for (const QString &key : extra.keys())
      env.insert(key, extra.value(key));
    FErrPath = FErrDir.filePath(QStringLiteral("stderr"));
    if (unprivileged && IsRoot()) {
      // The working folder must let that user in; the server takes any local client. The
      // build may lie where that user may not go: it runs a copy it may read.
      Chown(Dir(), NobodyId);
      env.insert(QStringLiteral("HOME"), Dir());
      env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
      Unprivileged::ShareSanitizerOptions(env);
      const QString shared = program == e2e::Program()
                                 ? Unprivileged::ShareProgram(QStringLiteral(QUILLON_BINARY_DIR))
                                 : program;
      if (shared.isEmpty()) return false;
      return FChild.Start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                          {QStringLiteral("--reuid=%1").arg(NobodyId),
                           QStringLiteral("--regid=%1").arg(NobodyId),
                           QStringLiteral("--clear-groups"), shared},
                          Dir(), env, FErrPath);
    }
    return FChild.Start(program, {}, Dir(), env, FErrPath);
  }

  // Starts the program as a user of its own (root only), under a limit of `processes`
  // processes and threads for that user (prlimit --nproc): an id that nothing else runs as,
  // so that the limit holds for this program alone.
  bool StartWithProcessLimit(int processes) {
    constexpr uid_t alone = 65533;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("HOME"), Dir());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    FErrPath = FErrDir.filePath(QStringLiteral("stderr"));
    const QString shared = Unprivileged::ShareProgram(QStringLiteral(QUILLON_BINARY_DIR));
    if (shared.isEmpty() || !Chown(Dir(), alone)) return false;
    return FChild.Start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                        {QStringLiteral("--reuid=%1").arg(alone),
                         QStringLiteral("--regid=%1").arg(alone), QStringLiteral("--clear-groups"),
                         QStandardPaths::findExecutable(QStringLiteral("prlimit")),
                         QStringLiteral("--nproc=%1").arg(processes), shared},
                        Dir(), env, FErrPath);
  }

  // The id of a visible window whose caption matches, or empty once the program has ended.
  QString WaitForWindow(const QString &caption, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      const QString id = FindWindow(caption);
      if (!id.isEmpty()) return id;
      if (!FChild.Running()) return QString();
      QThread::msleep(100);
    }
    return QString();
  }
  QString FindWindow(const QString &caption) const {
    const QString ids = e2e::Run(FDisplay, QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), caption});
    return ids.isEmpty() ? QString() : ids.split(u'\n').first();
  }
  QString Geometry(const QString &window) const {
    const QString out = e2e::Run(FDisplay, QStringLiteral("xdotool"),
                                 {QStringLiteral("getwindowgeometry"), window});
    const qsizetype at = out.indexOf(QStringLiteral("Geometry:"));
    return at < 0 ? QString() : out.mid(at).trimmed();
  }
  // The window's place and size on the screen, or an empty rectangle.
  QRect Rect(const QString &window) const {
    const QString out =
        e2e::Run(FDisplay, QStringLiteral("xdotool"),
                 {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QMap<QString, int> values;
    for (const QString &line : out.split(u'\n')) {
      const qsizetype equals = line.indexOf(u'=');
      if (equals > 0) values[line.left(equals)] = line.mid(equals + 1).toInt();
    }
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
            values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT"))};
  }
  void Keys(const QString &window, const QStringList &keys) {
    e2e::Run(FDisplay, QStringLiteral("xdotool"),
             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QThread::msleep(150);
    for (const QString &key : keys) {
      e2e::Run(FDisplay, QStringLiteral("xdotool"), {QStringLiteral("key"), key});
      QThread::msleep(80);
    }
  }
  void WmClose(const QString &window) {
    e2e::Run(FDisplay, QStringLiteral(QUILLON_BINARY_DIR "/wmclose"), {window});
  }

  int WaitForExit(int timeoutMs = 30000) { return FChild.WaitForExit(timeoutMs); }
  QString StdErr() const { return QString::fromLocal8Bit(ReadFile(FErrPath)); }
  const QString &StdErrPath() const { return FErrPath; }
  TChild &Child() { return FChild; }

private:
  QString FDisplay;
  QTemporaryDir FDir;
  QTemporaryDir FErrDir;
  QString FErrPath;
  TChild FChild;
};

// A copy of the program in a folder of its own, with its catalogues beside it, so that
// its locale/ and properties/ folders can be spoilt.
class TProgramCopy {
public:
  bool Make() {
    if (!FDir.isValid() || !QFile::copy(e2e::Program(), Program())) return false;
    QDirIterator it(QStringLiteral(QUILLON_BINARY_DIR "/locale"), {QStringLiteral("*.mo")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString source = it.next();
      const QString target = FDir.filePath(
          QStringLiteral("locale/") +
          QDir(QStringLiteral(QUILLON_BINARY_DIR "/locale")).relativeFilePath(source));
      if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
        return false;
    }
    return true;
  }
  QString Program() const { return FDir.filePath(QStringLiteral("quillon")); }
  QString Catalogue(const QString &language) const {
    return FDir.filePath(QStringLiteral("locale/%1/LC_MESSAGES/default.mo").arg(language));
  }
  QString SettingsFile() const { return FDir.filePath(QStringLiteral("properties/settings.xml")); }

private:
  QTemporaryDir FDir;
};

// Waits for the program's end and compares its exit code, showing its standard error (a
// sanitizer's report, say) when the code differs.
#define QCOMPARE_EXIT(run, code, ...)                                                              \
  do {                                                                                             \
    const int exitCode = (run).WaitForExit(__VA_ARGS__);                                           \
    QVERIFY2(exitCode == (code),                                                                   \
             qPrintable(QStringLiteral("exit code %1, expected %2; stderr: %3")                    \
                            .arg(exitCode)                                                         \
                            .arg(code)                                                             \
                            .arg((run).StdErr().right(6000))));                                    \
  } while (false)

QString Fixture(const QString &name) {
  return QStringLiteral(QUILLON_TEST_DATA "/faults/") + name;
}

// For runs on inputs of many megabytes under the sanitizers: allocation stacks taken from
// frame pointers alone, since full stacks for millions of allocations cost many minutes.
QProcessEnvironment FastStacks(QProcessEnvironment env = {}) {
  const QString options = qEnvironmentVariable("ASAN_OPTIONS");
  env.insert(QStringLiteral("ASAN_OPTIONS"), (options.isEmpty() ? QString() : options + u':') +
                                                 QStringLiteral("fast_unwind_on_malloc=1"));
  return env;
}

// Compiles a locale for the code page's character set into dir; empty on failure.
QString MakeLocale(const QString &dir, const QString &input, const QString &charmap) {
  const QString name = input + u'.' + charmap;
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"),
                  {QStringLiteral("-i"), input, QStringLiteral("-f"), charmap, dir + u'/' + name});
  localedef.waitForFinished(120000);
  return QFile::exists(dir + u'/' + name + QStringLiteral("/LC_CTYPE")) ? name : QString();
}

} // namespace

class TestFaults : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  QTemporaryDir FLocales;
  QString FLatin9;
  QString FEucJp;

  // A run started short of threads: either its window comes, and Down and Return answer the
  // second item, or it says it gets no threads and ends with 1, leaving no answer. The
  // outcome goes to outcomes, after what: its conditions.
  void ShownOrNoThreads(TFaultRun &run, const QString &what, int wait, const QByteArray &answer,
                        QStringList &outcomes) {
    const QString window = run.WaitForWindow(MainCaption, wait);
    const QString at = what + u": "_qs;
    if (window.isEmpty()) {
      QCOMPARE_EXIT(run, 1, wait);
      QVERIFY2(run.StdErr().contains(QStringLiteral(
                   "cannot show the dialog: the system gives the program no threads")),
               qPrintable(at + run.StdErr()));
      QVERIFY(!QFile::exists(run.File(QStringLiteral("in.data"))));
      outcomes << at + u"no threads"_qs;
      return;
    }
    run.Keys(window, {QStringLiteral("Down"), QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), answer);
    outcomes << at + u"shown"_qs;
  }

  // The tightest conditions left the program no threads, the loosest showed the window.
  static void SomeShownSomeNot(const QStringList &outcomes) {
    qInfo("%s", qPrintable(outcomes.join(u", ")));
    QVERIFY2(outcomes.first().endsWith(u"no threads"), qPrintable(outcomes.first()));
    QVERIFY2(outcomes.last().endsWith(u"shown"), qPrintable(outcomes.last()));
  }

  QProcessEnvironment Locale(const QString &name) const {
    QProcessEnvironment env;
    if (name.isEmpty()) {
      env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    } else {
      env.insert(QStringLiteral("LOCPATH"), FLocales.path());
      env.insert(QStringLiteral("LC_ALL"), name);
    }
    return env;
  }

public:
  // Under the sanitizers, one run on a request of 200 MB takes longer than QtTest's
  // five minutes a test function.
  static void initMain() {
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
      qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    FLatin9 = MakeLocale(FLocales.path(), QStringLiteral("fr_FR"), QStringLiteral("ISO-8859-15"));
    FEucJp = MakeLocale(FLocales.path(), QStringLiteral("ja_JP"), QStringLiteral("EUC-JP"));
    QVERIFY2(!FLatin9.isEmpty() && !FEucJp.isEmpty(), "localedef failed");
  }

  // A request the user may not read is fatal: the last-resort box, exit code 1, no answer.
  void unreadableRequest() {
    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), Crlf("type=date\ndate=05/03/2012\n")));
    QVERIFY(Chmod(run.File(QStringLiteral("out.data")), IsRoot() ? 0600 : 0000));
    QVERIFY(run.Start(true));
    const QString box = run.WaitForWindow(QStringLiteral("^Application Error$"));
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no error box; stderr: ") + run.StdErr()));
    QVERIFY(run.FindWindow(MainCaption).isEmpty());
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 1);
    QVERIFY2(run.StdErr().contains(QStringLiteral("EFOpenError")), qPrintable(run.StdErr()));
    QVERIFY(!QFile::exists(run.File(QStringLiteral("in.data"))));
  }

  // A folder named out.data is no request: the same window as without one, an empty answer.
  void requestIsAFolder() {
    QString bare;
    {
      TFaultRun run(FServer.Display());
      QVERIFY(run.Start());
      const QString window = run.WaitForWindow(MainCaption);
      QVERIFY(!window.isEmpty());
      QThread::msleep(300);
      bare = run.Geometry(window);
      run.Keys(window, {QStringLiteral("Escape")});
      QCOMPARE_EXIT(run, 0);
    }
    TFaultRun run(FServer.Display());
    QVERIFY(QDir().mkdir(run.File(QStringLiteral("out.data"))));
    QVERIFY(run.Start());
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
    QThread::msleep(300);
    QCOMPARE(run.Geometry(window), bare);
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), QByteArray());
    QVERIFY(QFileInfo(run.File(QStringLiteral("out.data"))).isDir());
  }

  // Requests no caller should write still give the answer their readable part asks for.
  void malformedRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("locale"); // empty: C.UTF-8
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("answer");
    const QStringList ok{QStringLiteral("Return")};
    const QByteArray utf8 = "\xEF\xBB\xBF";
    const auto utf16 = [](const QString &text, bool littleEndian) {
      QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
      for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes += littleEndian ? lo : hi;
        bytes += littleEndian ? hi : lo;
      }
      return bytes;
    };

    // Marked UTF-8 is strict: one bad sequence empties the whole request.
    QTest::newRow("utf-8, bad continuation")
        << utf8 + Crlf("type=memo\nmemo=ab\xC3\x28\n") << QString() << ok << QByteArray();
    QTest::newRow("utf-8, overlong NUL")
        << utf8 + Crlf("type=memo\nmemo=a\xC0\x80z\n") << QString() << ok << QByteArray();
    QTest::newRow("utf-8, surrogate encoded")
        << utf8 + Crlf("type=memo\nmemo=\xED\xA0\x80\n") << QString() << ok << QByteArray();
    QTest::newRow("utf-8, cut at the end")
        << utf8 + Crlf("type=memo\nmemo=ab\n") + "\xE2\x82" << QString() << ok << QByteArray();
    // The text ends at the NUL: what follows is not read.
    QTest::newRow("utf-8, bad byte after a NUL")
        << utf8 + Crlf("type=memo\nmemo=ab\n") + QByteArray("\0\xFF", 2) << QString() << ok
        << QByteArray("ab\r\n");
    // UTF-16: a lone half of a pair and an odd last byte spoil only their own line.
    QTest::newRow("utf-16 LE, odd last byte")
        << utf16(QStringLiteral("type=memo\r\nmemo=\u00E9t\u00E9\r\n"), true) + "x" << QString()
        << ok << QByteArray("\xC3\xA9t\xC3\xA9\r\n");
    QTest::newRow("utf-16 BE, lone surrogate on another line")
        << utf16(QStringLiteral("type=memo\r\nx=") + QChar(0xD800) +
                     QStringLiteral("\r\nmemo=ok\r\n"),
                 false)
        << QString() << ok << QByteArray("ok\r\n");
    QTest::newRow("utf-16 LE, NUL ends the text")
        << utf16(QStringLiteral("type=memo\r\nmemo=abc") + QChar(0) +
                     QStringLiteral("def\r\nlang=us\r\n"),
                 true)
        << QString() << ok << QByteArray("abc\r\n");
    // The locale's character set: what cannot be decoded becomes U+FFFD, then the answer's
    // character set holds it or substitutes it.
    QTest::newRow("locale UTF-8, stray Latin-1 byte")
        << Crlf("type=memo\nmemo=caf\xE9!\n") << QString() << ok
        << QByteArray("caf\xEF\xBF\xBD!\r\n");
    QTest::newRow("locale UTF-8, NUL in the middle")
        << QByteArray("type=memo\r\nmemo=abc\0def\r\n", 25) << QString() << ok
        << QByteArray("abc\r\n");
    // Separators the editor would take as line breaks stay characters of the one line.
    QTest::newRow("memo with line and paragraph separators and NEL")
        << Crlf("type=memo\nmemo=a\xE2\x80\xA8"
                "b\xE2\x80\xA9"
                "c\xC2\x85"
                "d\n")
        << QString() << ok
        << QByteArray("a\xE2\x80\xA8"
                      "b\xE2\x80\xA9"
                      "c\xC2\x85"
                      "d\r\n");
    QTest::newRow("NUL before the type") << QByteArray("title=x\0\r\ntype=memo\r\nmemo=abc\r\n", 30)
                                         << QString() << ok << QByteArray();
    QTest::newRow("locale Latin-9, every byte a character")
        << Crlf("type=memo\nmemo=d\xE9j\xE0 \xA4\x80\xFF\n") << FLatin9 << ok
        << QByteArray("d\xE9j\xE0 \xA4\x80\xFF\r\n");
    QTest::newRow("locale Latin-9, marked UTF-8 outside it")
        << utf8 + Crlf("type=memo\nmemo=\xE2\x82\xAC \xE6\x97\xA5\n") << FLatin9 << ok
        << QByteArray("\xA4 ?\r\n");
    QTest::newRow("locale EUC-JP, cut and bad sequences")
        << Crlf("type=list\nlist=\xC6\xFC\xCB\xDC;a\xFF"
                "b;\x8E\n")
        << FEucJp << QStringList{QStringLiteral("Down"), QStringLiteral("Return")}
        << QByteArray("a?b\r\n");

    // Size: 100,000 lines in front of the type, and lines of 10 MB.
    QByteArray manyLines;
    for (int i = 0; i < 100000; ++i)
      manyLines += "key" + QByteArray::number(i) + "=value\r\n";
    QTest::newRow("100,000 lines") << manyLines + Crlf("type=date\ndate=05/03/2012\ntype=memo\n")
                                   << QString() << ok << QByteArray("5/3/2012\r\n");
    const QByteArray big(10 << 20, 'x');
    QTest::newRow("10 MB lines") << big + "\r\n" + Crlf("type=list\nlist=") + big +
                                        ";second\r\ntitle=" + big + "\r\n"
                                 << QString()
                                 << QStringList{QStringLiteral("Down"), QStringLiteral("Return")}
                                 << QByteArray("second\r\n");
    QTest::newRow("10 MB memo") << Crlf("type=memo\nmemo=") + big + "\r\n"
                                << QString() << ok << big + "\r\n";
  }
  void malformedRequests() {
    QFETCH(QByteArray, request);
    QFETCH(QString, locale);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, answer);
    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), request));
    QVERIFY(
        run.Start(false, request.size() > (1 << 20) ? FastStacks(Locale(locale)) : Locale(locale)));
    const QString window = run.WaitForWindow(MainCaption, 120000);
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no window; stderr: ") + run.StdErr()));
    run.Keys(window, keys);
    QCOMPARE_EXIT(run, 0, 120000);
    const QByteArray written = ReadFile(run.File(QStringLiteral("in.data")));
    if (written.size() > 200)
      QVERIFY2(written == answer, qPrintable(QStringLiteral("%1 bytes written, %2 expected")
                                                 .arg(written.size())
                                                 .arg(answer.size())));
    else
      QCOMPARE(written, answer);
  }

  // A request of 200 MB with five million items: the window comes up, Return answers the
  // first item, and the program never holds more than four times the request's size.
  void hugeList() {
    TFaultRun run(FServer.Display());
    constexpr int Items = 5000000;
    const QByteArray padding(28, 'x');
    qint64 size = 0;
    {
      QFile file(run.File(QStringLiteral("out.data")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QByteArray chunk = "type=list\r\ntitle=Five million\r\nlist=";
      for (int i = 0; i < Items; ++i) {
        chunk += "item" + QByteArray::number(i).rightJustified(7, '0') + padding;
        if (i + 1 < Items) chunk += ';';
        if (chunk.size() > (1 << 22)) {
          QCOMPARE(file.write(chunk), chunk.size());
          chunk.clear();
        }
      }
      chunk += "\r\n";
      QCOMPARE(file.write(chunk), chunk.size());
      size = file.size();
    }
    QVERIFY(size >= 200000000);
    QVERIFY(run.Start(false, FastStacks()));
    const QString window = run.WaitForWindow(MainCaption, 300000);
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no window; stderr: ") + run.StdErr()));
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0, 300000);
    QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), "item0000000" + padding + "\r\n");
    const qint64 peak = run.Child().PeakMemory();
    qInfo("request %lld bytes, peak memory %lld bytes (%.2f times)", size, peak,
          double(peak) / double(size));
#if defined(__SANITIZE_ADDRESS__)
    qInfo("sanitizer build: its shadow memory and quarantine make the peak no measure of the "
          "program");
#else
    QVERIFY2(peak < 4 * size, qPrintable(QStringLiteral("peak memory %1 bytes").arg(peak)));
#endif
  }

  // An answer file that cannot be replaced: the error box, the window stays, the earlier
  // file stays; Cancel fails alike; the window manager's close then ends with 0.
  void unwritableAnswer_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("unprivileged");
    QTest::newRow("in.data is a folder") << true << false;
    QTest::newRow("in.data is read-only") << false << true;
    // Root passes every permission check, yet a file without a write bit stays as it is.
    QTest::newRow("in.data is read-only, as this user") << false << false;
  }
  void unwritableAnswer() {
    QFETCH(bool, folder);
    QFETCH(bool, unprivileged);
    TFaultRun run(FServer.Display());
    const QString answer = run.File(QStringLiteral("in.data"));
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), Crlf("type=date\ndate=05/03/2012\n")));
    const QByteArray earlier = "earlier\r\n";
    if (folder) {
      QVERIFY(QDir().mkdir(answer));
      QVERIFY(WriteFile(answer + QStringLiteral("/inside"), earlier));
    } else {
      // Owned by another user in a folder the program may write: a rename over it would work.
      QVERIFY(WriteFile(answer, earlier));
      QVERIFY(Chmod(answer, 0444));
    }
    QVERIFY(run.Start(unprivileged));
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));

    for (const QString &key : {QStringLiteral("Return"), QStringLiteral("Escape")}) {
      run.Keys(window, {key});
      const QString box = run.WaitForWindow(QStringLiteral("^Quillon$"));
      QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no error box after ") + key));
      QVERIFY(run.Child().Running());
      run.Keys(box, {QStringLiteral("Return")});
      QThread::msleep(300);
      QVERIFY(run.FindWindow(QStringLiteral("^Quillon$")).isEmpty());
      QCOMPARE(run.FindWindow(MainCaption), window);
      if (folder)
        QCOMPARE(ReadFile(answer + QStringLiteral("/inside")), earlier);
      else
        QCOMPARE(ReadFile(answer), earlier);
    }
    run.WmClose(window);
    QCOMPARE_EXIT(run, 0);
    QCOMPARE(QFileInfo(answer).isDir(), folder);
    QCOMPARE(ReadFile(folder ? answer + QStringLiteral("/inside") : answer), earlier);
    QCOMPARE(QDir(run.Dir()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), folder ? 1 : 2);
  }

  // In a folder that takes no new file, the answer is written in place; on a full disk the
  // box comes and the earlier answer stays whole, and with free space again the whole answer is
  // written. The disk is a small file system mounted as the working folder.
  void fullDiskInPlace() {
    if (!IsRoot()) QSKIP("needs root to mount a small file system as the working folder");
    TFaultRun run(FServer.Display());
    const TSmallFileSystem small(run.Dir());
    QVERIFY2(small.Mounted(), "mounting a tmpfs failed");
    const QByteArray memo(20000, 'm');
    QVERIFY(
        WriteFile(run.File(QStringLiteral("out.data")), Crlf("type=memo\nmemo=") + memo + "\r\n"));
    const QString answer = run.File(QStringLiteral("in.data"));
    const QByteArray earlier = "earlier\r\n";
    QVERIFY(WriteFile(answer, earlier));
    QVERIFY(Chown(answer, NobodyId));
    const QString fill = run.File(QStringLiteral("fill"));
    QVERIFY(TSmallFileSystem::FillUp(fill) > 0);
    QVERIFY(run.Start(true));
    // The folder is the program's user's for its start; now it may add no file to it.
    QVERIFY(Chown(run.Dir(), 0) && Chmod(run.Dir(), 0755));
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
    run.Keys(window, {QStringLiteral("Return")});
    const QString box = run.WaitForWindow(QStringLiteral("^Quillon$"));
    QVERIFY2(!box.isEmpty(), "no error box on a full disk");
    QCOMPARE(ReadFile(answer), earlier);
    run.Keys(box, {QStringLiteral("Return")});
    QVERIFY(QFile::remove(fill));
    QThread::msleep(300);
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    QVERIFY2(ReadFile(answer) == memo + "\r\n", "the whole answer was not written");
  }

  // An answer file that is a link to a pipe is written into; the pipe stays a pipe.
  void answerIntoPipe() {
    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), Crlf("type=date\ndate=05/03/2012\n")));
    QTemporaryDir elsewhere;
    const QString pipe = elsewhere.filePath(QStringLiteral("answer.pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    QVERIFY(QFile::link(pipe, run.File(QStringLiteral("in.data"))));
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QVERIFY(run.Start());
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    char buffer[64];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(got, 0))), QByteArray("5/3/2012\r\n"));
    struct stat status = {};
    QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
  }

  // Only a regular file is a request: a device or a pipe fails at once like a file that
  // cannot be read; after the text's end nothing is read, however much follows; and a
  // folder that may not be searched hides a request rather than lacking one.
  void requestThatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lang"); // LANG, which sets the language of start-up messages
    QTest::addColumn<QString>("reason");
    const QString english = QStringLiteral("C.UTF-8");
    const QString french = QStringLiteral("fr_FR.UTF-8");
    QTest::newRow("link to /dev/zero") << "/dev/zero" << english << "Not a regular file";
    QTest::newRow("link to /dev/urandom, in French")
        << "/dev/urandom" << french << QStringLiteral("N’est pas un fichier ordinaire");
    QTest::newRow("pipe without a writer") << "pipe" << english << "Not a regular file";
    QTest::newRow("folder without search permission")
        << "unsearchable" << english << "Permission denied";
    // Once no request at all; the system's reason reaches the box in the window's language.
    QTest::newRow("link to itself, in French")
        << "loop" << french << QStringLiteral("Trop de niveaux de liens symboliques");
  }
  void requestThatIsNoFile() {
    QFETCH(QString, kind);
    QFETCH(QString, lang);
    QFETCH(QString, reason);
    const bool unsearchable = kind == u"unsearchable";
    if (unsearchable && !IsRoot()) QSKIP("needs root: the program is started inside the folder");
    TFaultRun run(FServer.Display());
    const QString request = run.File(QStringLiteral("out.data"));
    if (unsearchable)
      QVERIFY(WriteFile(request, Crlf("type=date\ndate=05/03/2012\n")) && Chmod(run.Dir(), 0600));
    else if (kind == u"pipe")
      QCOMPARE(::mkfifo(QFile::encodeName(request).constData(), 0644), 0);
    else if (kind == u"loop")
      QVERIFY(QFile::link(request, request));
    else
      QVERIFY(QFile::link(kind, request));
    QProcessEnvironment env;
    env.insert(QStringLiteral("LANG"), lang);
    QVERIFY(run.Start(unsearchable, env));
    const QString box = run.WaitForWindow(QStringLiteral("^Application Error$"));
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no error box; stderr: ") + run.StdErr()));
    QVERIFY(run.FindWindow(MainCaption).isEmpty());
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 1);
    const QString stderrText = QString::fromUtf8(ReadFile(run.StdErrPath()));
    QVERIFY2(stderrText.contains(QStringLiteral("EFOpenError")) && stderrText.contains(request) &&
                 stderrText.contains(reason),
             qPrintable(stderrText));
    Chmod(run.Dir(), 0755);
    QVERIFY(!QFile::exists(run.File(QStringLiteral("in.data"))));
  }

  void sparseZerosAfterTheText() {
    TFaultRun run(FServer.Display());
    QFile file(run.File(QStringLiteral("out.data")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(Crlf("type=memo\nmemo=abc\n")) > 0);
    QVERIFY(file.resize(qint64(8) << 30)); // eight gigabytes of zeros, none of them stored
    file.close();
    QVERIFY(run.Start());
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), QByteArray("abc\r\n"));
  }

  // Whatever sizes the request asks for, the window is mapped, at least as wide as its
  // buttons need, and within the screen (1024 x 768 here, no window manager); sizes within
  // those bounds are kept exactly. Return then confirms as usual.
  void extremeSizes_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QSize>("exact"); // the client size when it must be kept; empty: any
    const QByteArray list = "type=list\nlist=a;b;c\n";
    const QByteArray period = "type=period\nperiod.from=NA\nperiod.to=NA\n";
    const QByteArray memo = "type=memo\nmemo=x\n";
    const QByteArray date = "type=date\ndate=05/03/2012\n";
    // A list this narrow made its geometry update and its resize event call each other.
    for (const int width : {1, 5, 9})
      QTest::newRow(qPrintable(QStringLiteral("list, title.width %1").arg(width)))
          << list + "title.width=" + QByteArray::number(width) + "\n"
          << QSize();
    QTest::newRow("date, title.width 1") << date + "title.width=1\n" << QSize();
    QTest::newRow("memo, title.width 8") << memo + "title.width=8\n" << QSize();
    QTest::newRow("list, title.width 100000") << list + "title.width=100000\n" << QSize();
    QTest::newRow("period, title.width 2147483647") << period + "title.width=2147483647\n"
                                                    << QSize();
    QTest::newRow("memo, title.height 100000") << memo + "title.height=100000\n" << QSize();
    QTest::newRow("period, title.height 2147483647") << period + "title.height=2147483647\n"
                                                     << QSize();
    QTest::newRow("list, title.width 140, kept") << list + "title.width=140\n" << QSize(132, 170);
    QTest::newRow("date, title.height 80, kept") << date + "title.height=80\n" << QSize();
  }
  void extremeSizes() {
    QFETCH(QByteArray, request);
    QFETCH(QSize, exact);
    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), Crlf(request)));
    QVERIFY(run.Start());
    const QString window = run.WaitForWindow(MainCaption, 15000);
    QVERIFY2(!window.isEmpty(),
             qPrintable(QStringLiteral("never mapped; stderr: ") + run.StdErr()));
    QThread::msleep(300); // the centring after the first show
    const QRect rect = run.Rect(window);
    QVERIFY2(QRect(0, 0, 1024, 768).contains(rect), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(rect.x())
                                                                   .arg(rect.y())
                                                                   .arg(rect.width())
                                                                   .arg(rect.height())));
    // Ok and Cancel with their margins, at design density.
    QVERIFY2(rect.width() >= 131, qPrintable(QString::number(rect.width())));
    if (!exact.isEmpty()) QCOMPARE(rect.size(), exact);
    if (request.contains("title.height=80")) QCOMPARE(rect.height(), 166 - 30);
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0, 15000);
    QVERIFY(QFile::exists(run.File(QStringLiteral("in.data"))));
  }

  // Killed at any moment after a million items were confirmed, the program leaves either
  // the earlier answer or the whole new one.
  void interruptedWrite() {
    QByteArray request = "type=multi.list\r\nlist=";
    QByteArray whole;
    for (int i = 0; i < 1000000; ++i) {
      const QByteArray item = "n" + QByteArray::number(i);
      request += (i ? ";" : "") + item;
      whole += item + "\r\n";
    }
    request += "\r\n";
    const QByteArray earlier = "earlier answer\r\n";
    const QStringList confirm{QStringLiteral("ctrl+a"), QStringLiteral("Return")};

    {
      TFaultRun run(FServer.Display());
      QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), request));
      QVERIFY(run.Start(false, FastStacks()));
      const QString window = run.WaitForWindow(MainCaption, 120000);
      QVERIFY(!window.isEmpty());
      run.Keys(window, confirm);
      QCOMPARE_EXIT(run, 0, 120000);
      QVERIFY2(ReadFile(run.File(QStringLiteral("in.data"))) == whole,
               "the whole selection was not answered");
    }

    int kept = 0;
    int replaced = 0;
    for (const int delayMs : {0, 1, 3, 6, 10, 15, 25, 40, 60, 100, 160, 250, 400}) {
      TFaultRun run(FServer.Display());
      QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), request));
      QVERIFY(WriteFile(run.File(QStringLiteral("in.data")), earlier));
      QVERIFY(run.Start(false, FastStacks()));
      const QString window = run.WaitForWindow(MainCaption, 120000);
      QVERIFY(!window.isEmpty());
      run.Keys(window, {confirm.first()});
      QThread::msleep(500);
      e2e::Run(FServer.Display(), QStringLiteral("xdotool"),
               {QStringLiteral("key"), confirm.last()});
      QThread::usleep(ulong(delayMs) * 1000 + QRandomGenerator::global()->bounded(1000));
      run.Child().Kill();
      const QByteArray found = ReadFile(run.File(QStringLiteral("in.data")));
      QVERIFY2(found == earlier || found == whole,
               qPrintable(QStringLiteral("killed %1 ms after Ok: in.data holds %2 bytes")
                              .arg(delayMs)
                              .arg(found.size())));
      ++(found == earlier ? kept : replaced);
    }
    qInfo("kills that left the earlier answer: %d, the whole new one: %d", kept, replaced);
  }

  // Catalogues that cannot be used: the designed English texts, or the charset box first.
  void brokenCatalogues_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("charsetBox");
    QTest::newRow("truncated") << "truncated" << false;
    QTest::newRow("not a catalogue") << "text" << false;
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("Latin-1 charset") << "latin1" << true;
  }
  void brokenCatalogues() {
    QFETCH(QString, kind);
    QFETCH(bool, charsetBox);
    TProgramCopy copy;
    QVERIFY(copy.Make());
    const QString catalogue = copy.Catalogue(QStringLiteral("fr"));
    const QByteArray good = ReadFile(catalogue);
    QVERIFY(good.size() > 100);
    QByteArray bytes;
    if (kind == u"truncated")
      bytes = good.left(good.size() / 2);
    else if (kind == u"text")
      bytes = ReadFile(Fixture(QStringLiteral("notacatalogue.mo")));
    else if (kind == u"latin1") {
      QProcess msgfmt;
      msgfmt.start(QStringLiteral("msgfmt"),
                   {QStringLiteral("-o"), catalogue, Fixture(QStringLiteral("latin1.po"))});
      QVERIFY(msgfmt.waitForFinished(30000) && msgfmt.exitCode() == 0);
      bytes = ReadFile(catalogue);
    }
    QVERIFY(WriteFile(catalogue, bytes));

    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), Crlf("type=date\ndate=05/03/2012\n")));
    QVERIFY(run.Start(false, {}, copy.Program()));
    if (charsetBox) {
      const QString box = run.WaitForWindow(QStringLiteral("^Localization problem$"));
      QVERIFY2(!box.isEmpty(), qPrintable(run.StdErr()));
      QVERIFY(run.FindWindow(MainCaption).isEmpty());
      run.Keys(box, {QStringLiteral("Return")});
    }
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
    QCOMPARE(run.FindWindow(QStringLiteral("^Selector$")), window);
    if (!charsetBox) QVERIFY(run.FindWindow(QStringLiteral("^Localization problem$")).isEmpty());
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), QByteArray("5/3/2012\r\n"));
  }

  // SIGTERM, SIGHUP and SIGINT end the program with 0 and no answer whenever they come:
  // while a fatal box or the start-up's charset box waits, and while the request is read.
  void sessionEndAtAnyMoment_data() {
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("signal");
    QTest::newRow("settings box, SIGTERM") << "settings" << int(SIGTERM);
    QTest::newRow("request error box, SIGHUP") << "request error" << int(SIGHUP);
    QTest::newRow("charset box, SIGINT") << "charset" << int(SIGINT);
    QTest::newRow("reading the request, SIGTERM") << "reading" << int(SIGTERM);
  }
  void sessionEndAtAnyMoment() {
    QFETCH(QString, moment);
    QFETCH(int, signal);
    TProgramCopy copy;
    QVERIFY(copy.Make());
    TFaultRun run(FServer.Display());
    const QString request = run.File(QStringLiteral("out.data"));
    QString box;
    if (moment == u"settings") {
      QVERIFY(QDir().mkpath(QFileInfo(copy.SettingsFile()).absolutePath()));
      QVERIFY(WriteFile(copy.SettingsFile(), ReadFile(Fixture(QStringLiteral("truncated.xml")))));
      box = QStringLiteral("^Error$");
    } else if (moment == u"request error") {
      QVERIFY(WriteFile(request, Crlf("type=date\ndate=31/02/2012\n")));
      box = QStringLiteral("^Application Error$");
    } else if (moment == u"charset") {
      QProcess msgfmt;
      msgfmt.start(QStringLiteral("msgfmt"),
                   {QStringLiteral("-o"), copy.Catalogue(QStringLiteral("fr")),
                    Fixture(QStringLiteral("latin1.po"))});
      QVERIFY(msgfmt.waitForFinished(30000) && msgfmt.exitCode() == 0);
      box = QStringLiteral("^Localization problem$");
    }
    if (box.isEmpty()) {
      // Large enough that its read lasts many times the interval it is watched at.
      QFile file(request);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write("type=memo\r\nmemo=") > 0);
      const QByteArray chunk(1 << 20, 'x');
      for (int i = 0; i < 150; ++i)
        QCOMPARE(file.write(chunk), chunk.size());
    } else if (!QFile::exists(request)) {
      QVERIFY(WriteFile(request, Crlf("type=date\ndate=05/03/2012\n")));
    }
    QVERIFY(run.Start(false, {}, copy.Program()));
    if (box.isEmpty()) {
      // The request is being read while the program holds it open.
      const QString fds = QStringLiteral("/proc/%1/fd").arg(run.Child().Pid());
      bool reading = false;
      QElapsedTimer timer;
      timer.start();
      while (!reading && run.Child().Running() && timer.elapsed() < 60000) {
        for (const QFileInfo &fd :
             QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
          reading = reading || fd.symLinkTarget() == QFileInfo(request).canonicalFilePath();
        if (!reading) QThread::usleep(200);
      }
      QVERIFY2(reading, "the program was not seen reading its request");
    } else {
      QVERIFY2(!run.WaitForWindow(box).isEmpty(), qPrintable(run.StdErr()));
    }
    QCOMPARE(::kill(run.Child().Pid(), signal), 0);
    QCOMPARE_EXIT(run, 0, 10000);
    QVERIFY(!QFile::exists(run.File(QStringLiteral("in.data"))));
  }

  // A request marked UTF-8 with a byte that is not: the window without a selector, exit 0,
  // and one line on standard error that says so and where.
  void invalidUtf8IsSaid() {
    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")),
                      "\xEF\xBB\xBF" + Crlf("type=memo\nmemo=caf\xE9!\n")));
    QVERIFY(run.Start());
    const QString window = run.WaitForWindow(MainCaption);
    QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 0);
    QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), QByteArray());
    // (Other lines may come from a sanitizer's runtime.)
    const QStringList lines =
        run.StdErr().split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("UTF-8"));
    QVERIFY2(lines.size() == 1 && lines[0].startsWith(QStringLiteral("quillon: ")) &&
                 lines[0].contains(QStringLiteral("not valid UTF-8 at byte offset 22;")),
             qPrintable(run.StdErr()));
  }

  // A system that refuses the program's own threads (those of std::thread, from the first or
  // a later one; the toolkit's own threads start) while a list of a million items marked
  // UTF-8 is read, or one of emoji whose widths and rows are made on helpers: the window
  // comes and answers as always. The list's pieces once went to a copier that, given no
  // thread, waited for good on the reading thread.
  void threadsRefused_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QByteArray items = "\xEF\xBB\xBFtype=list\r\nlist=";
    for (int i = 0; i < 1000000; ++i)
      items += (i > 0 ? ";item" : "item") + QByteArray::number(i).rightJustified(7, '0');
    QTest::newRow("a million items") << items + "\r\n" << QByteArray("item0000001\r\n");
    const QByteArray emoji[] = {"\xF0\x9F\x90\xA0", "\xE2\x9A\x93",
                                "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBC"};
    const QByteArray word = QByteArray("R\xC3\xA9") + "cif "; // "Récif "
    QByteArray withEmoji = "\xEF\xBB\xBFtype=list\r\nlist=";
    for (int i = 0; i < 100000; ++i)
      withEmoji += (i > 0 ? ";" : "") + word + emoji[i % 4] + QByteArray::number(i);
    QTest::newRow("emoji") << withEmoji + "\r\n" << word + emoji[1] + "1\r\n";
  }

  void threadsRefused() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's runtime must be the first library loaded: no shim in LD_PRELOAD");
#endif
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    for (const int from : {1, 2, 3, 5, 8}) {
      TFaultRun run(FServer.Display());
      QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), request));
      QProcessEnvironment env;
      env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_REFUSE_THREADS));
      env.insert(QStringLiteral("QUILLON_REFUSE_THREADS_OF"), QStringLiteral("libstdc++"));
      env.insert(QStringLiteral("QUILLON_REFUSE_THREADS_FROM"), QString::number(from));
      QVERIFY(run.Start(false, env));
      const QString window = run.WaitForWindow(MainCaption, 30000);
      QVERIFY2(!window.isEmpty(),
               qPrintable(u"threads refused from call %1 on: no window; stderr: "_qs.arg(from) +
                          run.StdErr()));
      run.Keys(window, {QStringLiteral("Down"), QStringLiteral("Return")});
      QCOMPARE_EXIT(run, 0);
      QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), answer);
    }
  }

  // A system that refuses every thread from the n-th on, the toolkit's own among them (the
  // display's event reader, the bus connection, the image worker): the window comes and
  // answers, or the program says it gets no threads and ends with 1, for every n. A refused
  // event reader once left the program running with no window, for good.
  void toolkitThreadsRefused() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's runtime must be the first library loaded: no shim in LD_PRELOAD");
#endif
    QStringList outcomes;
    for (int from = 1; from <= 12; ++from) {
      TFaultRun run(FServer.Display());
      QVERIFY(WriteFile(run.File(QStringLiteral("out.data")),
                        Crlf("type=list\nlist=Brest;Rennes;Vannes\n")));
      QProcessEnvironment env;
      env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_REFUSE_THREADS));
      env.insert(QStringLiteral("QUILLON_REFUSE_THREADS_FROM"), QString::number(from));
      QVERIFY(run.Start(false, env));
      ShownOrNoThreads(run, u"threads refused from call %1 on"_qs.arg(from), 10000, "Rennes\r\n",
                       outcomes);
      if (QTest::currentTestFailed()) return;
    }
    SomeShownSomeNot(outcomes);
  }

  // Under a limit on the user's processes and threads (prlimit --nproc) the toolkit cannot
  // start the threads it keeps, where it would wait for good: the program either shows the
  // window and answers, or says on standard error that it gets no threads and ends with 1.
  void threadsLimited() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the leak check at the end starts a thread of its own, which the limit refuses");
#endif
    if (!IsRoot()) QSKIP("needs root: the program runs as a user of its own under the limit");
    QByteArray request = "\xEF\xBB\xBFtype=list\r\nlist=";
    for (int i = 0; i < 1000000; ++i)
      request += (i > 0 ? ";item" : "item") + QByteArray::number(i).rightJustified(7, '0');
    request += "\r\n";
    QStringList outcomes;
    for (const int processes : {2, 3, 4, 5, 6, 8, 16}) {
      TFaultRun run(FServer.Display());
      QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), request));
      QVERIFY(run.StartWithProcessLimit(processes));
      ShownOrNoThreads(run, u"at most %1 processes"_qs.arg(processes), 30000, "item0000001\r\n",
                       outcomes);
      if (QTest::currentTestFailed()) return;
    }
    SomeShownSomeNot(outcomes);
  }

  // Under an address-space limit (ulimit -v) the list of a 100 MB request of 9,090,910 items
  // either shows, or the memory error's box comes and the program ends with 1: never a
  // crash in the toolkit's layout of its rows, which once came for limits a little below
  // what the window needs. The limits lie about the peak the program reaches without one.
  void shortOfAddressSpace() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer maps terabytes of shadow memory: no address-space limit can hold");
#endif
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString request = folder.filePath(QStringLiteral("out.data"));
    {
      QFile file(request);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QByteArray chunk = "type=multi.list\r\nlist=";
      for (int i = 0; i < 9090910; ++i) {
        chunk += (i > 0 ? ";i" : "i") + QByteArray::number(i).rightJustified(9, '0');
        if (chunk.size() > (1 << 22)) {
          QCOMPARE(file.write(chunk), chunk.size());
          chunk.clear();
        }
      }
      chunk += "\r\n";
      QCOMPARE(file.write(chunk), chunk.size());
    }
    // The peak without a limit, while the window is up.
    qint64 peak = 0;
    {
      TFaultRun run(FServer.Display());
      QVERIFY(QFile::link(request, run.File(QStringLiteral("out.data"))));
      QVERIFY(run.Start());
      const QString window = run.WaitForWindow(MainCaption, 120000);
      QVERIFY2(!window.isEmpty(), qPrintable(run.StdErr()));
      QFile status(QStringLiteral("/proc/%1/status").arg(run.Child().Pid()));
      QVERIFY(status.open(QIODevice::ReadOnly));
      for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
          peak = line.mid(7).trimmed().split(' ').first().toLongLong() << 10;
      QVERIFY(peak > 0);
      run.Keys(window, {QStringLiteral("Return")});
      QCOMPARE_EXIT(run, 0, 60000);
    }
    QStringList outcomes;
    // The peak swings by a few hundred MB from one start to the next (helper threads, their
    // malloc arenas and stacks): the last limit lies well above it.
    for (const int below : {400, 160, 120, 80, 40, -512}) {
      TFaultRun run(FServer.Display());
      QVERIFY(QFile::link(request, run.File(QStringLiteral("out.data"))));
      run.Child().LimitAddressSpace(peak - (qint64(below) << 20));
      QVERIFY(run.Start());
      QElapsedTimer timer;
      timer.start();
      QString window, box;
      while (window.isEmpty() && box.isEmpty() && run.Child().Running() &&
             timer.elapsed() < 120000) {
        window = run.FindWindow(MainCaption);
        box = run.FindWindow(QStringLiteral("^Application Error$"));
        QThread::msleep(100);
      }
      const QString at = below > 0 ? u"%1 MB below the peak: "_qs.arg(below)
                                   : u"%1 MB above the peak: "_qs.arg(-below);
      QVERIFY2(!window.isEmpty() || !box.isEmpty(),
               qPrintable(at + u"neither the window nor the box; stderr: "_qs +
                          run.StdErr().right(2000)));
      run.Keys(window.isEmpty() ? box : window, {QStringLiteral("Return")});
      QCOMPARE_EXIT(run, window.isEmpty() ? 1 : 0, 60000);
      if (window.isEmpty())
        QVERIFY2(run.StdErr().contains(QStringLiteral("bad_alloc")), qPrintable(at + run.StdErr()));
      else
        QCOMPARE(ReadFile(run.File(QStringLiteral("in.data"))), QByteArray("i000000000\r\n"));
      outcomes << at + (window.isEmpty() ? u"memory error"_qs : u"shown"_qs);
    }
    qInfo("peak %lld MB; %s", peak >> 20, qPrintable(outcomes.join(u", ")));
    QVERIFY2(outcomes.first().endsWith(u"memory error"), qPrintable(outcomes.first()));
    QVERIFY2(outcomes.last().endsWith(u"shown"), qPrintable(outcomes.last()));
  }

  // A settings file that cannot be read fails the start-up step: the "Error" box, 217.
  void brokenSettings_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("truncated") << "truncated.xml";
    QTest::newRow("binary") << "binary.xml";
    QTest::newRow("empty") << "empty.xml";
    // Once they blocked the start for good, or kept it busy for minutes.
    QTest::newRow("pipe") << "@pipe";
    QTest::newRow("nested 100,000 deep") << "@deep";
  }
  void brokenSettings() {
    QFETCH(QString, fixture);
    TProgramCopy copy;
    QVERIFY(copy.Make());
    QVERIFY(QDir().mkpath(QFileInfo(copy.SettingsFile()).absolutePath()));
    QByteArray bytes;
    if (fixture == u"@pipe") {
      QCOMPARE(::mkfifo(QFile::encodeName(copy.SettingsFile()).constData(), 0644), 0);
    } else {
      if (fixture == u"@deep")
        bytes = "<Configuration>" + QByteArray("<e>").repeated(100000) +
                QByteArray("</e>").repeated(100000) + "</Configuration>";
      else
        bytes = ReadFile(Fixture(fixture));
      QVERIFY(!bytes.isEmpty() || QFile::exists(Fixture(fixture)));
      QVERIFY(WriteFile(copy.SettingsFile(), bytes));
    }

    TFaultRun run(FServer.Display());
    QVERIFY(WriteFile(run.File(QStringLiteral("out.data")), Crlf("type=date\ndate=05/03/2012\n")));
    QVERIFY(run.Start(false, {}, copy.Program()));
    const QString box = run.WaitForWindow(QStringLiteral("^Error$"));
    QVERIFY2(!box.isEmpty(), qPrintable(run.StdErr()));
    QVERIFY(run.FindWindow(MainCaption).isEmpty());
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE_EXIT(run, 217);
    QVERIFY(!QFile::exists(run.File(QStringLiteral("in.data"))));
    if (fixture != u"@pipe") QCOMPARE(ReadFile(copy.SettingsFile()), bytes);
  }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
