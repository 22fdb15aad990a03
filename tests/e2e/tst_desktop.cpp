// The window among other windows: its frame, the keyboard at the start, the boxes raised
// while it is up, and a window manager's close. ctest runs this file on the bare server and
// again under each window manager named by QUILLON_E2E_WM.

#include "e2e.h"

#include <QRect>

using e2e::TRun;

namespace {

QByteArray Request(const QByteArray &lines) {
  return QByteArray(lines).replace("\n", "\r\n");
}

// The window's client area in root coordinates. xwininfo translates the window's own origin
// to the root; xdotool's geometry adds the window's offset in its frame a second time, so
// under a reparenting window manager it reports the window lower and further right by the
// frame's top and left edges.
QRect Geometry(const QString &display, const QString &window) {
  const QString out =
      e2e::Run(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
  QRect r;
  for (const QString &line : out.split(u'\n')) {
    const QString key = line.section(u':', 0, 0).trimmed();
    const int value = line.section(u':', 1).trimmed().toInt();
    if (key == QLatin1String("Absolute upper-left X"))
      r.moveLeft(value);
    else if (key == QLatin1String("Absolute upper-left Y"))
      r.moveTop(value);
    else if (key == QLatin1String("Width"))
      r.setWidth(value);
    else if (key == QLatin1String("Height"))
      r.setHeight(value);
  }
  return r;
}

// The window with the frame its window manager put around it (_NET_FRAME_EXTENTS: left,
// right, top, bottom); on a bare server the client area alone.
QRect FrameGeometry(const QString &display, const QString &window) {
  const QRect client = Geometry(display, window);
  const QStringList extents = e2e::Property(display, window, QStringLiteral("_NET_FRAME_EXTENTS"))
                                  .split(u',', Qt::SkipEmptyParts);
  if (extents.size() != 4) return client;
  return client.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(),
                         extents[1].trimmed().toInt(), extents[3].trimmed().toInt());
}

bool Centred(const QPoint &offset) {
  return qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2;
}

// The centre of the work area the window manager announces (a panel, as icewm's task bar,
// takes its part of the 1024x768 test screen), or of the whole screen without one.
QPoint WorkAreaCentre(const QString &display) {
  const QStringList area =
      e2e::Property(display, QStringLiteral("root"), QStringLiteral("_NET_WORKAREA"))
          .split(u',', Qt::SkipEmptyParts);
  if (area.size() < 4) return QRect(0, 0, 1024, 768).center();
  return QRect(area[0].trimmed().toInt(), area[1].trimmed().toInt(), area[2].trimmed().toInt(),
               area[3].trimmed().toInt())
      .center();
}

// Waits until a window's frame is centred on a point (within two pixels of rounding either
// way) and returns how far off it was last.
QPoint WaitForCentre(const QString &display, const QString &window, const QPoint &centre) {
  QElapsedTimer timer;
  timer.start();
  QPoint offset;
  while (timer.elapsed() < 2000) {
    offset = FrameGeometry(display, window).center() - centre;
    if (Centred(offset)) break;
    QThread::msleep(100);
  }
  return offset;
}

quint64 FocusedWindow(const QString &display) {
  return e2e::WindowNumber(
      e2e::Run(display, QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}));
}

// Waits until the keyboard focus is in the window (or, on a bare server, one of its own
// children), and says whether it came.
bool WaitForFocus(const QString &display, const QString &window, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (FocusedWindow(display) == e2e::WindowNumber(window)) return true;
    QThread::msleep(50);
  }
  return false;
}

// The top-level windows from the bottom of the stack to its top: the window manager's list
// where there is one, else the root window's children in the server's stacking order.
QList<quint64> StackingOrder(const QString &display) {
  QList<quint64> order;
  const QString managed =
      e2e::Property(display, QStringLiteral("root"), QStringLiteral("_NET_CLIENT_LIST_STACKING"));
  if (!managed.isEmpty()) {
    for (const QString &id : managed.split(u','))
      order << e2e::WindowNumber(id);
    return order;
  }
  // xwininfo lists the children from the top of the stack down.
  const QString tree = e2e::Run(display, QStringLiteral("xwininfo"),
                                {QStringLiteral("-root"), QStringLiteral("-children")});
  for (const QString &line : tree.split(u'\n')) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("0x"))) order.prepend(e2e::WindowNumber(t.section(u' ', 0, 0)));
  }
  return order;
}

// Types keys into whatever window has the keyboard focus, as a user would.
void Press(const QString &display, const QStringList &keys) {
  for (const QString &key : keys) {
    e2e::Run(display, QStringLiteral("xdotool"),
             {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), key});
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

  // Saves the screen area around windows (their frames included) for a look afterwards.
  void Shoot(const QStringList &windows, const QString &name) {
    QRect r;
    for (const QString &window : windows)
      r |= FrameGeometry(Display(), window);
    r = r.adjusted(-8, -8, 8, 8) & QRect(0, 0, 1024, 768);
    e2e::Run(Display(), QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
              QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
              FShots + u'/' + name + QStringLiteral(".png")});
  }

  // Starts the program on a request and returns its window once the window has the keyboard
  // focus; empty when either did not come.
  QString StartWithFocus(TRun &run, const QByteArray &request) {
    run.WriteRequest(request);
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral("S.{1,6}lecteur"));
    return !window.isEmpty() && WaitForFocus(Display(), window) ? window : QString();
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    const QString manager = e2e::TWindowManager::Requested();
    if (!manager.isEmpty() && QStandardPaths::findExecutable(manager).isEmpty()) {
      if (qEnvironmentVariableIsSet("CI"))
        QFAIL(qPrintable(manager +
                         QStringLiteral(" is not installed (scripts/install-deps installs it)")));
      QSKIP(qPrintable(manager +
                       QStringLiteral(" is not installed; scripts/install-deps installs it")));
    }
    QVERIFY2(FManager.Start(Display(), manager),
             qPrintable(QStringLiteral("%1 did not start").arg(manager)));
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
    QTest::newRow("multi.list") << Request(
                                       "type=multi.list\nlist=Brest;Rennes;Nantes\ntitle=Towns\n")
                                << true;
    QTest::newRow("period")
        << Request("type=period\nperiod.from=05/03/2012\nperiod.to=10/04/2012\ntitle=Period\n")
        << false;
    QTest::newRow("date") << Request("type=date\ndate=05/03/2012\ntitle=Day\n") << false;
    QTest::newRow("range") << Request("type=range\nrange.min=1\nrange.max=10\ntitle=Size\n")
                           << false;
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
             QStringLiteral("0x3, %1, 0xa, 0x0, 0x0")
                 .arg(resizable ? QStringLiteral("0x6") : QStringLiteral("0x4")));
    if (FManager.Name() == QLatin1String("metacity")) {
      const QString actions =
          e2e::Property(Display(), window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
      QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE")), qPrintable(actions));
      for (const char *refused :
           {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ"})
        QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions));
      QCOMPARE(actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")), resizable);
    }
    QThread::msleep(300); // the first paint
    Shoot({window}, QStringLiteral("frame-%1").arg(QLatin1String(QTest::currentDataTag())));
    run.Keys(window, {QStringLiteral("Escape")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("Cancel\r\n"));
  }

  // The window takes the keyboard when it appears: keys typed at once, without a click or a
  // focus request of the test's own, land in the first field.
  void typingGoesIntoTheFirstField() {
    TRun run(Display());
    const QString window = StartWithFocus(run, Request("type=range\nrange.min=1\nrange.max=500\n"));
    QVERIFY2(!window.isEmpty(), "no window with the keyboard focus appeared");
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

  // When first shown, the window's frame (title bar and border included) is centred in the
  // work area; a list window and a fixed-size one.
  void windowCentredInWorkArea_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("list") << Request("type=list\nlist=Brest;Rennes;Nantes\ntitle=Town\n");
    QTest::newRow("date") << Request("type=date\ndate=05/03/2012\ntitle=Day\n");
    // A title that wraps taller than the work area makes the window as tall as it may be.
    QTest::newRow("title taller than the work area")
        << Request("type=date\ndate=05/03/2012\ntitle=" +
                   QByteArray("Many words that wrap ").repeated(200) + "\n");
  }
  void windowCentredInWorkArea() {
    QFETCH(QByteArray, request);
    TRun run(Display());
    run.WriteRequest(request);
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral("S.{1,6}lecteur"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    const QPoint offset = WaitForCentre(Display(), window, WorkAreaCentre(Display()));
    Shoot({window}, QStringLiteral("centred-%1").arg(QLatin1String(QTest::currentDataTag())));
    QVERIFY2(
        Centred(offset),
        qPrintable(
            QStringLiteral("the window is off centre by %1, %2").arg(offset.x()).arg(offset.y())));
    run.Keys(window, {QStringLiteral("Escape")});
    QCOMPARE(run.WaitForExit(), 0);
  }

  // A field's rejection while the window is up: the box belongs to the window, lies above it,
  // centred over it, with the keyboard; once it is dismissed the keyboard is back in the
  // field, which can be corrected and confirmed.
  void errorBoxOverTheWindow() {
    TRun run(Display());
    const QString window = StartWithFocus(run, Request("type=range\nrange.min=1\nrange.max=10\n"));
    QVERIFY2(!window.isEmpty(), "no window with the keyboard focus appeared");
    Press(Display(), {QStringLiteral("Tab"), QStringLiteral("ctrl+a"), QStringLiteral("9"),
                      QStringLiteral("9"), QStringLiteral("Return")});
    const QString box = run.WaitForWindow(QStringLiteral("Quillon"));
    QVERIFY2(!box.isEmpty(), "no error box appeared");
    QThread::msleep(300); // the window manager places and stacks it

    QCOMPARE(e2e::WindowNumber(e2e::Property(Display(), box, QStringLiteral("WM_TRANSIENT_FOR"))),
             e2e::WindowNumber(window));
    const QList<quint64> stack = StackingOrder(Display());
    QVERIFY2(stack.contains(e2e::WindowNumber(window)), "the window is not in the stacking list");
    QVERIFY2(stack.indexOf(e2e::WindowNumber(box)) > stack.indexOf(e2e::WindowNumber(window)),
             "the box lies below the window");
    QVERIFY2(WaitForFocus(Display(), box), "the box has no keyboard focus");
    const QPoint offset = WaitForCentre(Display(), box, FrameGeometry(Display(), window).center());
    QVERIFY2(
        Centred(offset),
        qPrintable(
            QStringLiteral("the box is off centre by %1, %2").arg(offset.x()).arg(offset.y())));
    Shoot({window, box}, QStringLiteral("error-box"));

    Press(Display(), {QStringLiteral("Return")});
    QVERIFY2(WaitForFocus(Display(), window), "the keyboard did not come back to the window");
    Press(Display(), {QStringLiteral("ctrl+a"), QStringLiteral("5"), QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("1\r\n5\r\n"));
  }

  // A box shown before the window exists: centred on the screen and above other windows.
  void earlyBoxCentredOnScreen() {
    TRun run(Display());
    run.WriteRequest(Request("type=date\ndate=ab/03/2012\n"));
    run.Start();
    const QString box = run.WaitForWindow(QStringLiteral("Application Error"));
    QVERIFY2(!box.isEmpty(), "no error box appeared");
    QThread::msleep(300);
    const QPoint offset = WaitForCentre(Display(), box, WorkAreaCentre(Display()));
    QVERIFY2(
        Centred(offset),
        qPrintable(
            QStringLiteral("the box is off centre by %1, %2").arg(offset.x()).arg(offset.y())));
    QVERIFY2(e2e::Property(Display(), box, QStringLiteral("_NET_WM_STATE"))
                 .contains(QLatin1String("_NET_WM_STATE_ABOVE")),
             "the box is not kept above other windows");
    QVERIFY2(WaitForFocus(Display(), box), "the box has no keyboard focus");
    Press(Display(), {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 1);
  }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
