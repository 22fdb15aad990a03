// Wayland sessions: beside an X display the window goes to X, where it can stay on top and
// be centred; a compositor alone gets the window; a platform the user names wins.

#include "e2e.h"

#include <QLibraryInfo>

using e2e::TRun;

namespace {

const QString Caption = QStringLiteral("Sélecteur");
// What the program says to the compositor when it makes its window there (WAYLAND_DEBUG).
const QByteArray WaylandWindow = QStringLiteral("set_title(\"%1\")").arg(Caption).toUtf8();

const QByteArray DateRequest("type=date\r\ndate=05/03/2012\r\ntitle=Date\r\n");

// A headless compositor on a socket of its own, in a private runtime folder.
class TCompositor {
public:
  bool Start() {
    if (!FRuntime.isValid() ||
        !QFile::setPermissions(FRuntime.path(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
      return false;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"),
                    QStringLiteral("--socket=") + Socket(), QStringLiteral("--no-config"),
                    QStringLiteral("--idle-time=0")});
    if (!FProcess.waitForStarted(5000)) return false;
    QElapsedTimer timer;
    timer.start();
    const QString socket = QDir(FRuntime.path()).filePath(Socket());
    while (!QFile::exists(socket) && timer.elapsed() < 10000 &&
           FProcess.state() == QProcess::Running)
      FProcess.waitForReadyRead(100);
    return QFile::exists(socket);
  }
  ~TCompositor() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(3000)) FProcess.kill();
    FProcess.waitForFinished(3000);
  }
  static QString Socket() { return QStringLiteral("quillon-test"); }
  QString RuntimeDir() const { return FRuntime.path(); }
  QString Log() { return QString::fromLocal8Bit(FProcess.readAll()); }

  // The variables through which a client finds this compositor.
  QProcessEnvironment Environment(bool withDebug) const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), Socket());
    if (withDebug) env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    return env;
  }

private:
  QTemporaryDir FRuntime;
  QProcess FProcess;
};

// What a missing tool means: a skip on a developer's machine, a failure in CI.
QString MissingTool() {
  for (const char *tool : {"weston", "Xvfb", "xdotool"}) {
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return QLatin1String(tool);
  }
  const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms/libqwayland-generic.so");
  if (!QFile::exists(plugin)) return QStringLiteral("Qt's Wayland platform (qt6-wayland)");
  return QString();
}

} // namespace

class TestWayland : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  TCompositor FCompositor;

private Q_SLOTS:
  void initTestCase() {
    const QString missing = MissingTool();
    if (!missing.isEmpty()) {
      const QByteArray message =
          QStringLiteral("%1 is not installed (scripts/install-deps)").arg(missing).toUtf8();
      if (!qEnvironmentVariableIsEmpty("CI")) QFAIL(message.constData());
      QSKIP(message.constData());
    }
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    QVERIFY2(FCompositor.Start(),
             qPrintable(QStringLiteral("weston did not start: ") + FCompositor.Log()));
  }

  // Both displays: the window is on X, of this process, and answers as usual.
  void xBesideWayland() {
    TRun run(FServer.Display());
    run.WriteRequest(DateRequest);
    run.Start(FCompositor.Environment(true));
    const QString window = run.WaitForWindow(Caption);
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no window on X: ") + run.StdErr()));
    QVERIFY2(!run.StdErr().contains(QString::fromUtf8(WaylandWindow)),
             "a window on Wayland as well");
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("5/3/2012\r\n"));
  }

  // The compositor alone (and the platform the user names beside both displays): the window
  // is made on Wayland and none on X; the program stays up until the session ends it, then
  // ends with 0 and no answer.
  void onWayland_data() {
    QTest::addColumn<bool>("withX");
    QTest::newRow("compositor alone") << false;
    QTest::newRow("QT_QPA_PLATFORM=wayland beside X") << true;
  }
  void onWayland() {
    QFETCH(bool, withX);
    TRun run(FServer.Display());
    run.WriteRequest(DateRequest);
    QProcessEnvironment env = FCompositor.Environment(true);
    if (withX)
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    else
      run.Unset(QStringLiteral("DISPLAY"));
    run.Start(env);
    QVERIFY2(run.WaitForStdErr(WaylandWindow),
             qPrintable(QStringLiteral("no window on Wayland: ") + run.StdErr().right(2000)));
    // By now a window on X would be there too.
    QVERIFY(run.WaitForWindow(QStringLiteral(".*"), 1500).isEmpty());
    QVERIFY2(run.Running(), qPrintable(run.StdErr().right(2000)));
    run.Terminate();
    QCOMPARE(run.WaitForExit(), 0);
    QVERIFY(!run.Exists(QStringLiteral("in.data")));
  }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
