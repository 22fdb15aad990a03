// The window among other windows: its frame, the keyboard at the start, the boxes raised
// while it is up, and a window manager's close. ctest runs this file on the bare server and
// again under each window manager named by QUILLON_E2E_WM.

#include "e2e.h"

#include <QRect>

using e2e::TRun;

namespace {

QByteArray Request(const QByteArray &lines) { return QByteArray(lines).replace("\n", "\r\n"); }

// The window's client area in root coordinates.
QRect Geometry(const QString &display, const QString &window) {
  const QString out = e2e::Run(display, QStringLiteral("xdotool"),
                               {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
  QRect r;
  for (const QString &line : out.split(u'\n')) {
    const QString key = line.section(u'=', 0, 0);
    const int value = line.section(u'=', 1).toInt();
    if (key == QLatin1String("X"))
      r.moveLeft(value);
    else if (key == QLatin1String("Y"))
      r.moveTop(value);
    else if (key == QLatin1String("WIDTH"))
      r.setWidth(value);
    else if (key == QLatin1String("HEIGHT"))
      r.setHeight(value);
  }
  return r;
}

quint64 FocusedWindow(const QString &display) {
  return e2e::WindowNumber(e2e::Run(display, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}));
}

// Waits until the keyboard focus is in the window (or, on a bare server, one of its own
// children), and says whether it came.
bool WaitForFocus(const QString &display, const QString &window, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (FocusedWindow(display) == e2e::WindowNumber(window))
      return true;
    QThread::msleep(50);
  }
  return false;
}

// Types keys into whatever window has the keyboard focus, as a user would.
void Press(const QString &display, const QStringList &keys) {
  for (const QString &key : keys) {
    e2e::Run(display, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), key});
    QThread::msleep(60);
  }
}

} // namespace

class TestDesktop : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  e2e::TWindowManager FManager;
  QString FShots;

  QString Display() const { return FServer.Display(); }

  // Saves the screen area around a window (its frame included) for a look afterwards.
  void Shoot(const QString &window, const QString &name) {
    const QRect r = Geometry(Display(), window).adjusted(-12, -40, 12, 12);
    e2e::Run(Display(), QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
              QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(qMax(0, r.x())).arg(qMax(0, r.y())),
              FShots + u'/' + name + QStringLiteral(".png")});
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    const QString manager = e2e::TWindowManager::Requested();
    if (!manager.isEmpty() && QStandardPaths::findExecutable(manager).isEmpty()) {
      if (qEnvironmentVariableIsSet("CI"))
        QFAIL(qPrintable(manager + QStringLiteral(" is not installed (scripts/install-deps installs it)")));
      QSKIP(qPrintable(manager + QStringLiteral(" is not installed; scripts/install-deps installs it")));
    }
    QVERIFY2(FManager.Start(Display(), manager), qPrintable(QStringLiteral("%1 did not start").arg(manager)));
    FShots = QStringLiteral(QUILLON_BINARY_DIR "/screenshots/") +
             (manager.isEmpty() ? QStringLiteral("bare") : manager);
    QDir().mkpath(FShots);
  }

  // The frame: a title and a border, no menu and no buttons; the list window stays
  // resizable. A window manager that honours the declaration offers no close, minimise or
  // maximise action.
  void frameHasNoButtons_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("resizable");
    QTest::newRow("list") << Request("type=list\nlist=Brest;Rennes;Nantes\ntitle=Town\n") << true;
    QTest::newRow("multi.list") << Request("type=multi.list\nlist=Brest;Rennes;Nantes\ntitle=Towns\n") << true;
    QTest::newRow("period") << Request("type=period\nperiod.from=05/03/2012\nperiod.to=10/04/2012\ntitle=Period\n")
                            << false;
    QTest::newRow("date") << Request("type=date\ndate=05/03/2012\ntitle=Day\n") << false;
    QTest::newRow("range") << Request("type=range\nrange.min=1\nrange.max=10\ntitle=Size\n") << false;
    QTest::newRow("memo") << Request("type=memo\nmemo=Spring survey\ntitle=Note\n") << false;
  }
  void frameHasNoButtons() {
    QFETCH(QByteArray, request);
    QFETCH(bool, resizable);
    TRun run(Display());
    run.WriteRequest(request);
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral("S.{1,6}lecteur"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    // flags: functions and decorations; functions: move (and resize); decorations: border
    // and title.
    QCOMPARE(e2e::Property(Display(), window, QStringLiteral("_MOTIF_WM_HINTS")),
             QStringLiteral("0x3, %1, 0xa, 0x0, 0x0").arg(resizable ? QStringLiteral("0x6") : QStringLiteral("0x4")));
    if (FManager.Name() == QLatin1String("metacity")) {
      const QString actions = e2e::Property(Display(), window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
      QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE")), qPrintable(actions));
      for (const char *refused : {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ"})
        QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions));
      QCOMPARE(actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")), resizable);
    }
    QThread::msleep(300); // the first paint
    Shoot(window, QStringLiteral("frame-%1").arg(QLatin1String(QTest::currentDataTag())));
    run.Keys(window, {QStringLiteral("Escape")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("Cancel\r\n"));
  }

  // The window takes the keyboard when it appears: keys typed at once, without a click or a
  // focus request of the test's own, land in the first field.
  void typingGoesIntoTheFirstField() {
    TRun run(Display());
    run.WriteRequest(Request("type=range\nrange.min=1\nrange.max=500\n"));
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral("S.{1,6}lecteur"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    QVERIFY2(WaitForFocus(Display(), window), "the window did not take the keyboard focus");
    Press(Display(), {QStringLiteral("ctrl+a"), QStringLiteral("7"), QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("7\r\n500\r\n"));
  }

  // A window manager's close (from its own menu or key) ends the program without an answer.
  void windowManagerCloseWritesNothing() {
    TRun run(Display());
    run.WriteRequest(Request("type=list\nlist=Brest;Rennes\n"));
    run.WriteRequest("earlier\r\n", QStringLiteral("in.data"));
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral("S.{1,6}lecteur"));
    QVERIFY(!window.isEmpty());
    e2e::Run(Display(), QStringLiteral(QUILLON_BINARY_DIR "/wmclose"), {window});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("earlier\r\n"));
  }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
