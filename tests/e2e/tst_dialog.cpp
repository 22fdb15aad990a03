// The real program from request to answer, driven with the keyboard on a private X server.

#include "e2e.h"

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using e2e::TRun;

class TestDialog : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;

  static QByteArray Request(const QByteArray &lines) {
    return QByteArray(lines).replace("\n", "\r\n");
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    // A program whose caller is killed comes to this process, which can then read its end.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("date as requested") << Request("type=date\ndate=05/03/2012\n")
                                       << QStringList{"Return"} << QByteArray("5/3/2012\r\n");
    QTest::newRow("period in order")
        << Request("type=period\nperiod.from=10/04/2012\nperiod.to=05/03/2012\n")
        << QStringList{"Return"} << QByteArray("5/3/2012\r\n10/4/2012\r\n");
    QTest::newRow("range stepped up")
        << Request("type=range\nrange.min=1\nrange.max=10\n") << QStringList{"Up", "Up", "Return"}
        << QByteArray("3\r\n10\r\n");
    QTest::newRow("real range") << Request(
                                       "type=range\nrange.type=1\nrange.min=0.5\nrange.max=2.5\n")
                                << QStringList{"Return"} << QByteArray("0.5\r\n2.5\r\n");
    QTest::newRow("memo kept") << Request("type=memo\nmemo=Spring survey\n")
                               << QStringList{"Return"} << QByteArray("Spring survey\r\n");
    QTest::newRow("list moved down") << Request("type=list\nlist=Brest;Rennes;Nantes\n")
                                     << QStringList{"Down", "Return"} << QByteArray("Rennes\r\n");
    QTest::newRow("multi.list extended") << Request("type=multi.list\nlist=Brest;Rennes;Nantes\n")
                                         << QStringList{"shift+Down", "shift+Down", "Return"}
                                         << QByteArray("Brest\r\nRennes\r\nNantes\r\n");
    QTest::newRow("unknown type") << Request("type=Date\ndate=05/03/2012\n")
                                  << QStringList{"Return"} << QByteArray();
    QTest::newRow("escape cancels") << Request("type=date\ndate=05/03/2012\n")
                                    << QStringList{"Escape"} << QByteArray("Cancel\r\n");
    QTest::newRow("no request") << QByteArray() << QStringList{"Return"} << QByteArray();
  }
  void answers() {
    QFETCH(QByteArray, request);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, answer);
    TRun run(FServer.Display());
    if (!request.isEmpty()) run.WriteRequest(request);
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral(".*"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    run.Keys(window, keys);
    QCOMPARE(run.WaitForExit(), 0);
    QVERIFY(run.Exists(QStringLiteral("in.data")));
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), answer);
  }

  // A date that cannot be read: the fatal box, then exit code 1 and nothing written.
  void malformedDateIsFatal() {
    TRun run(FServer.Display());
    run.WriteRequest(Request("type=date\ndate=ab/03/2012\n"));
    run.WriteRequest("earlier answer\r\n", QStringLiteral("in.data"));
    run.Start();
    const QString box = run.WaitForWindow(QStringLiteral("Application Error"));
    QVERIFY2(!box.isEmpty(), "no error box appeared");
    QCOMPARE(e2e::Run(FServer.Display(), QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--all"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(run.Pid()), QStringLiteral("--name"),
                       QStringLiteral("^(Selector|S.{1,6}lecteur)$")}),
             QString());
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 1);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("earlier answer\r\n"));
    QVERIFY(run.StdErr().contains(QStringLiteral("EConvertError")));
  }

  // Ended from outside: a window manager's close and the end of the session write nothing.
  void endedFromOutside_data() {
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("window manager close") << false;
    QTest::newRow("SIGTERM") << true;
  }
  // No in.data is placed beforehand, so its absence at the end shows that neither way of ending
  // wrote even an empty answer or "Cancel".
  void endedFromOutside() {
    QFETCH(bool, bySignal);
    TRun run(FServer.Display());
    run.WriteRequest(Request("type=date\ndate=05/03/2012\n"));
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral(".*"));
    QVERIFY(!window.isEmpty());
    if (bySignal)
      ::kill(pid_t(run.Pid()), SIGTERM);
    else
      e2e::Run(FServer.Display(), QStringLiteral(QUILLON_BINARY_DIR "/wmclose"), {window});
    QCOMPARE(run.WaitForExit(), 0);
    QVERIFY(!run.Exists(QStringLiteral("in.data")));
  }

  // A main thread that never gets back to its event loop (here: Ok writes a long answer
  // into a pipe that its reader never empties) still ends on SIGTERM, with 0.
  void sessionEndWhileTheMainThreadIsHeld() {
    TRun run(FServer.Display());
    run.WriteRequest("type=memo\r\nmemo=" + QByteArray(256 * 1024, 'x') + "\r\n");
    const QByteArray pipe = QFile::encodeName(run.File(QStringLiteral("in.data")));
    QCOMPARE(::mkfifo(pipe.constData(), 0644), 0);
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral(".*"));
    QVERIFY(!window.isEmpty());
    run.Keys(window, {QStringLiteral("Return")}); // the memo's window opens on Ok
    // The answer fills the pipe, and the write waits for space in it that never comes.
    int queued = 0;
    QElapsedTimer timer;
    timer.start();
    while (queued == 0 && timer.elapsed() < 10000) {
      QThread::msleep(50);
      QCOMPARE(::ioctl(reader, FIONREAD, &queued), 0);
    }
    QVERIFY2(queued > 0, "the answer was not being written");
    QThread::msleep(300);
    QVERIFY(run.Running());
    ::kill(pid_t(run.Pid()), SIGTERM);
    QCOMPARE(run.WaitForExit(5000), 0);
    ::close(reader);
  }

  // The caller ends before the dialog (killed, its terminal closed): nobody will read the
  // answer, and the dialog ends as at the end of the session, with 0 and no answer. A
  // caller that started the program from a thread that has ended since is still there.
  void callerEnds_data() {
    QTest::addColumn<bool>("fromThread");
    QTest::newRow("started from the main thread") << false;
    QTest::newRow("started from a thread that ended") << true;
  }
  void callerEnds() {
    QFETCH(bool, fromThread);
    TRun run(FServer.Display());
    run.WriteRequest(Request("type=date\ndate=05/03/2012\n"));
    const QString script = QStringLiteral(
        "import subprocess, sys, threading, time\n"
        "def start():\n"
        "    print(subprocess.Popen([sys.argv[1]], cwd=sys.argv[2]).pid, flush=True)\n"
        "if sys.argv[3] == 'thread':\n"
        "    t = threading.Thread(target=start); t.start(); t.join()\n"
        "else:\n"
        "    start()\n"
        "time.sleep(600)\n");
    QProcess caller;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FServer.Display());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    caller.setProcessEnvironment(env);
    caller.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, e2e::Program(), run.Dir(),
                  fromThread ? QStringLiteral("thread") : QStringLiteral("main")});
    QVERIFY(caller.waitForStarted(5000));
    QVERIFY(caller.waitForReadyRead(10000));
    const pid_t pid = pid_t(caller.readLine().trimmed().toLong());
    QVERIFY(pid > 0);
    const auto ended = [pid](int timeoutMs, int *code) {
      QElapsedTimer timer;
      timer.start();
      do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          return true;
        }
        QThread::msleep(20);
      } while (timer.elapsed() < timeoutMs);
      return false;
    };
    QString window;
    for (int i = 0; i < 150 && window.isEmpty(); ++i) {
      window = e2e::Run(FServer.Display(), QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                         QStringLiteral(".+")});
      if (window.isEmpty()) QThread::msleep(100);
    }
    QVERIFY2(!window.isEmpty(), "no window appeared");
    int code = -2;
    if (fromThread) {
      // The thread that started it is long gone: the dialog stays.
      QThread::msleep(1500);
      QVERIFY2(::kill(pid, 0) == 0 && !ended(0, &code),
               "the dialog ended with its starting thread");
    }
    caller.kill();
    QVERIFY(caller.waitForFinished(5000));
    const bool gone = ended(5000, &code);
    if (!gone) {
      ::kill(pid, SIGKILL);
      ended(5000, &code);
    }
    QVERIFY2(gone, "the dialog outlived its caller");
    QCOMPARE(code, 0);
    QVERIFY(!run.Exists(QStringLiteral("in.data")));
  }

  // Without a display: a clear message and exit code 1, not an abort.
  void noDisplay() {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    // All three have to go: with a Wayland display or a chosen platform plugin Qt could still
    // start without X.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    QTemporaryDir dir;
    p.setWorkingDirectory(dir.path());
    p.start(e2e::Program(), {});
    QVERIFY(p.waitForFinished(10000));
    // An abort counts as a crash exit, for which the exit code means nothing, so the status is
    // checked first.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("display")));
  }
};

QTEST_GUILESS_MAIN(TestDialog)
#include "tst_dialog.moc"
