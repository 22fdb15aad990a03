#pragma once
// What the end-to-end tests share: a private Xvfb, the real program started in a
// temporary working directory, and the keyboard driven with xdotool (XTest).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace e2e {

inline QString Program() {
  return QStringLiteral(QUILLON_BINARY_DIR "/quillon");
}

// A private X server for the whole test executable.
class TXServer {
public:
  bool Start() {
    FProcess.setProgram(QStringLiteral("Xvfb"));
    FProcess.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
    FProcess.start();
    if (!FProcess.waitForStarted(5000)) return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 10000) {
      FProcess.waitForReadyRead(200);
      out += FProcess.readAllStandardOutput();
    }
    if (!out.contains('\n')) return false;
    FDisplay = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    return true;
  }
  ~TXServer() {
    FProcess.terminate();
    FProcess.waitForFinished(3000);
  }
  const QString &Display() const { return FDisplay; }

private:
  QProcess FProcess;
  QString FDisplay;
};

// Runs a command on the test display and returns its standard output.
inline QString Run(const QString &display, const QString &program, const QStringList &args,
                   int *exitCode = nullptr) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(10000);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The value of a window's property as xprop prints it after "=", or empty when unset.
// Window "root" reads the root window.
inline QString Property(const QString &display, const QString &window, const QString &name) {
  QStringList args{QStringLiteral("-notype")};
  if (window == QLatin1String("root"))
    args << QStringLiteral("-root");
  else
    args << QStringLiteral("-id") << window;
  args << name;
  // "NAME = value", or "NAME: value" for some types; "NAME:  not found." when unset.
  const QString out = Run(display, QStringLiteral("xprop"), args);
  if (!out.startsWith(name) || out.endsWith(QLatin1String("not found.")) ||
      out.endsWith(QLatin1String("no such atom on any window.")))
    return QString();
  QString value = out.mid(name.size()).trimmed();
  if (value.startsWith(u'=') || value.startsWith(u':')) value = value.mid(1);
  return value.trimmed();
}

// A window id as a number, from decimal ("4194310") or hexadecimal ("0x400006") text.
inline quint64 WindowNumber(const QString &text) {
  QString t = text.trimmed();
  if (t.contains(u'#')) t = t.section(u'#', 1).trimmed();
  return t.toULongLong(nullptr, 0);
}

// The window manager that the window tests run under: QUILLON_E2E_WM names it ("openbox",
// "metacity", "icewm"); empty means the bare server. It is started on the test display and
// waited for until it has announced itself on the root window.
class TWindowManager {
public:
  static QString Requested() { return qEnvironmentVariable("QUILLON_E2E_WM"); }

  // An empty name starts nothing and succeeds.
  bool Start(const QString &display, const QString &name) {
    FName = name;
    if (name.isEmpty()) return true;
    QStringList args;
    if (name == QLatin1String("metacity"))
      args << QStringLiteral("--replace") << QStringLiteral("--sm-disable")
           << QStringLiteral("--compositor=none");
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("SESSION_MANAGER"));
    FProcess.setProcessEnvironment(env);
    // Its own chatter (menus, sounds, sessions) is no part of the test's output.
    FProcess.setStandardOutputFile(QProcess::nullDevice());
    FProcess.setStandardErrorFile(QProcess::nullDevice());
    FProcess.start(name, args);
    if (!FProcess.waitForStarted(5000)) return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
      const QString check =
          Property(display, QStringLiteral("root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
      if (!check.isEmpty() &&
          !Property(display, check.section(u'#', 1).trimmed(), QStringLiteral("_NET_WM_NAME"))
               .isEmpty())
        return true;
      if (FProcess.state() == QProcess::NotRunning) return false;
      QThread::msleep(100);
    }
    return false;
  }
  ~TWindowManager() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.terminate();
      if (!FProcess.waitForFinished(3000)) FProcess.kill();
      FProcess.waitForFinished(3000);
    }
  }
  const QString &Name() const { return FName; }
  bool Running() const { return !FName.isEmpty(); }

private:
  QString FName;
  QProcess FProcess;
};

// One run of the program in a fresh working directory.
class TRun {
public:
  explicit TRun(const QString &display) : FDisplay(display) {}

  QString Dir() const { return FDir.path(); }
  QString File(const QString &name) const { return FDir.filePath(name); }

  void WriteRequest(const QByteArray &bytes, const QString &name = QStringLiteral("out.data")) {
    QFile f(File(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray ReadFile(const QString &name) const {
    QFile f(File(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  bool Exists(const QString &name) const { return QFile::exists(File(name)); }

  // Leaves a variable of the test's own environment out of the program's.
  void Unset(const QString &name) { FUnset << name; }

  void Start(const QProcessEnvironment &extra = QProcessEnvironment(),
             const QStringList &args = {}) {
    StartProgram(Program(), extra, args);
  }

  void StartProgram(const QString &program,
                    const QProcessEnvironment &extra = QProcessEnvironment(),
                    const QStringList &args = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString &name : std::as_const(FUnset))
      env.remove(name);
    for (const QString &key : extra.keys())
      env.insert(key, extra.value(key));
    FProcess.setProcessEnvironment(env);
    FProcess.setWorkingDirectory(Dir());
    FProcess.start(program, args);
    QVERIFY2(FProcess.waitForStarted(5000), "the program did not start");
  }

  // The id of the program's top-level window with this exact caption, or empty.
  QString WaitForWindow(const QString &caption, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      // All conditions: a visible window of this process with that caption (the root
      // window would match a bare name pattern).
      const QString ids =
          Run(FDisplay, QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
               QStringLiteral("--pid"), QString::number(FProcess.processId()),
               QStringLiteral("--name"), QStringLiteral("^%1$").arg(caption)});
      if (!ids.isEmpty()) return ids.split(u'\n').first();
      if (FProcess.state() == QProcess::NotRunning) return QString();
      QThread::msleep(100);
    }
    return QString();
  }

  // Focuses the window and types keys through XTest.
  void Keys(const QString &window, const QStringList &keys) {
    Run(FDisplay, QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QThread::msleep(150);
    for (const QString &key : keys) {
      Run(FDisplay, QStringLiteral("xdotool"),
          {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), key});
      QThread::msleep(60);
    }
  }
  void Type(const QString &window, const QString &text) {
    Run(FDisplay, QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    Run(FDisplay, QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
  }

  // Waits for the program to end and returns its exit code (-1 if it did not end).
  int WaitForExit(int timeoutMs = 15000) {
    if (!FProcess.waitForFinished(timeoutMs)) {
      FProcess.kill();
      FProcess.waitForFinished(3000);
      return -1;
    }
    if (FProcess.exitStatus() != QProcess::NormalExit)
      qWarning("the program crashed: %s", FProcess.readAllStandardError().constData());
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }
  QString StdErr() {
    FStdErr += FProcess.readAllStandardError();
    return QString::fromLocal8Bit(FStdErr);
  }
  // Waits until the program has written these bytes to standard error, or has ended.
  bool WaitForStdErr(const QByteArray &needle, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      FStdErr += FProcess.readAllStandardError();
      if (FStdErr.contains(needle)) return true;
      if (timer.elapsed() >= timeoutMs || FProcess.state() == QProcess::NotRunning) return false;
      FProcess.waitForReadyRead(100);
    }
  }
  // Sends SIGTERM, as the end of the user's session does.
  void Terminate() { FProcess.terminate(); }
  bool Running() const { return FProcess.state() == QProcess::Running; }
  qint64 Pid() const { return FProcess.processId(); }

  ~TRun() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(3000);
    }
  }

private:
  QString FDisplay;
  QTemporaryDir FDir;
  QProcess FProcess;
  QStringList FUnset;
  QByteArray FStdErr;
};

} // namespace e2e
