// The real program from request to answer, driven with the keyboard on a private X server.

#include "e2e.h"

#include <csignal>

using e2e::TRun;

// Runs the real program on a private X server, sends it keys, a signal or a close, and checks its
// exit code and the bytes it leaves in in.data. One server, started in initTestCase, serves the
// tests, while a TRun is made afresh for each run. The request is written before Start, and the
// answer is read after WaitForExit, when the program can no longer change it. noDisplay starts the
// program by itself instead, with the display variables taken away.
class TestDialog : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;

  // Turns line feeds into the CR LF ends of a request file. replace works in place, so it is given
  // a copy; lines that already end in CR LF would get a second CR.
  static QByteArray Request(const QByteArray &lines) { return QByteArray(lines).replace("\n", "\r\n"); }

private Q_SLOTS:
  void initTestCase() { QVERIFY2(FServer.Start(), "Xvfb did not start"); }

  void answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("date as requested") << Request("type=date\ndate=05/03/2012\n") << QStringList{"Return"}
                                       << QByteArray("5/3/2012\r\n");
    // The request has its dates the wrong way round, and the answer gives the earlier one first.
    QTest::newRow("period in order") << Request("type=period\nperiod.from=10/04/2012\nperiod.to=05/03/2012\n")
                                     << QStringList{"Return"} << QByteArray("5/3/2012\r\n10/4/2012\r\n");
    // The keys go to the first field: two steps up take 1 to 3, and the maximum stays 10.
    QTest::newRow("range stepped up") << Request("type=range\nrange.min=1\nrange.max=10\n")
                                      << QStringList{"Up", "Up", "Return"} << QByteArray("3\r\n10\r\n");
    QTest::newRow("real range") << Request("type=range\nrange.type=1\nrange.min=0.5\nrange.max=2.5\n")
                                << QStringList{"Return"} << QByteArray("0.5\r\n2.5\r\n");
    QTest::newRow("memo kept") << Request("type=memo\nmemo=Spring survey\n") << QStringList{"Return"}
                               << QByteArray("Spring survey\r\n");
    QTest::newRow("list moved down") << Request("type=list\nlist=Brest;Rennes;Nantes\n")
                                     << QStringList{"Down", "Return"} << QByteArray("Rennes\r\n");
    // The first item starts out selected, so extending twice takes in all three.
    QTest::newRow("multi.list extended") << Request("type=multi.list\nlist=Brest;Rennes;Nantes\n")
                                         << QStringList{"shift+Down", "shift+Down", "Return"}
                                         << QByteArray("Brest\r\nRennes\r\nNantes\r\n");
    // The type is matched by case: "Date" is not "date". A window still appears, and confirming it
    // writes an empty answer.
    QTest::newRow("unknown type") << Request("type=Date\ndate=05/03/2012\n") << QStringList{"Return"}
                                  << QByteArray();
    QTest::newRow("escape cancels") << Request("type=date\ndate=05/03/2012\n") << QStringList{"Escape"}
                                    << QByteArray("Cancel\r\n");
    QTest::newRow("no request") << QByteArray() << QStringList{"Return"} << QByteArray();
  }
  void answers() {
    QFETCH(QByteArray, request);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, answer);
    TRun run(FServer.Display());
    if (!request.isEmpty())
      run.WriteRequest(request);
    run.Start();
    // Any title will do, since the rows include an unknown type and a run without a request.
    const QString window = run.WaitForWindow(QStringLiteral(".*"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    run.Keys(window, keys);
    QCOMPARE(run.WaitForExit(), 0);
    // Two rows expect an empty answer, which still means a file must be there, so its existence is
    // checked separately.
    QVERIFY(run.Exists(QStringLiteral("in.data")));
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), answer);
  }

  // A date that cannot be read: the fatal box, then exit code 1 and nothing written.
  void malformedDateIsFatal() {
    TRun run(FServer.Display());
    run.WriteRequest(Request("type=date\ndate=ab/03/2012\n"));
    // An earlier answer is put in place so that the test can tell an untouched file from one
    // emptied or rewritten.
    run.WriteRequest("earlier answer\r\n", QStringLiteral("in.data"));
    run.Start();
    const QString box = run.WaitForWindow(QStringLiteral("Application Error"));
    QVERIFY2(!box.isEmpty(), "no error box appeared");
    // With --all a window must meet every condition; otherwise the error box would match by its
    // process id alone. Empty output means that no selector window is visible behind the box.
    QCOMPARE(e2e::Run(FServer.Display(), QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(run.Pid()), QStringLiteral("--name"),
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
