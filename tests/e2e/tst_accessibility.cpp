// The window as a screen reader meets it: the real program on a private accessibility bus,
// read and driven through that bus alone (tools/a11ywalk.py).

#include "a11ybus.h"
#include "e2e.h"

using e2e::TRun;

namespace {

// Brings up a private X server, session bus and accessibility bus, then runs the program on them
// and compares what a separate script reads from its accessible tree with expected lines. The
// prerequisites are checked first, and the X server starts before the bus because the bus needs
// its display. StartOnBus and Walk both take their environment from the bus object, which is how
// the program and the script meet on the same bus. A test either compares the lines Walk returns
// or passes it actions, waits for the program to exit and reads the answer in in.data.
const QString Walker = QStringLiteral(QUILLON_SOURCE_DIR "/tests/e2e/tools/a11ywalk.py");

// A Python that has the accessibility bus's bindings, or empty.
QString FindPython() {
  // The system interpreter comes first because distribution packages install their bindings for
  // it; the python3 on the path may be another one, such as a virtual environment's.
  QStringList candidates{QStringLiteral("/usr/bin/python3")};
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (!onPath.isEmpty()) candidates.append(onPath);
  for (const QString &python : candidates) {
    QProcess p;
    p.start(python,
            {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Atspi', '2.0'); "
                                                  "from gi.repository import Atspi")});
    // waitForFinished also returns false when the interpreter could not be started, so a missing
    // candidate just leads on to the next.
    if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      return python;
  }
  return QString();
}

QString MissingTool() {
  for (const char *tool : {"Xvfb", "dbus-daemon", "dbus-send"}) {
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return QLatin1String(tool);
  }
  if (e2e::BusLauncher().isEmpty()) return QStringLiteral("at-spi-bus-launcher (at-spi2-core)");
  if (FindPython().isEmpty())
    return QStringLiteral("Python's accessibility bindings (python3-gi, gir1.2-atspi-2.0)");
  return QString();
}

// Without the lang line the tests expect French. The lines must end with a newline, or the last
// value would swallow the addition, as in "range.max=200lang=us".
QByteArray Request(const QByteArray &lines, bool english) {
  QByteArray request = lines;
  if (english) request += "lang=us\n";
  return request;
}

} // namespace

class TestAccessibility : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  e2e::TAccessibilityBus FBus;
  QString FPython;

  // Starts the program on the bus with accessibility on.
  void StartOnBus(TRun &run) {
    QProcessEnvironment env = FBus.Environment();
    // Qt otherwise waits until the bus reports that accessibility is enabled, which nothing does
    // here.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    run.Start(env);
  }

  // Walks the program's window (then runs the actions) and returns the walk's lines.
  QStringList Walk(TRun &run, const QStringList &actions = {}) {
    QProcess walk;
    walk.setProcessEnvironment(FBus.Environment());
    // The process id tells the script which program to read; the actions follow it in the order
    // given.
    walk.start(FPython, QStringList{Walker, QString::number(run.Pid())} + actions);
    if (!walk.waitForFinished(40000)) {
      walk.kill();
      walk.waitForFinished(3000);
    }
    const QString errors = QString::fromUtf8(walk.readAllStandardError());
    // A failed walk, a timed-out one included, just logs a warning and still returns the lines it
    // printed. The test then fails on its own comparison, with the script's errors in the log.
    if (walk.exitStatus() != QProcess::NormalExit || walk.exitCode() != 0)
      qWarning("the walk failed: %s", qPrintable(errors));
    return QString::fromUtf8(walk.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }

private Q_SLOTS:
  void initTestCase() {
    const QString missing = MissingTool();
    if (!missing.isEmpty()) {
      const QByteArray message =
          QStringLiteral("%1 is not installed (scripts/install-deps)").arg(missing).toUtf8();
      // Skipping on a build server would hide that the tests did not run, so a missing tool is a
      // failure there and a skip elsewhere.
      if (!qEnvironmentVariableIsEmpty("CI")) QFAIL(message.constData());
      QSKIP(message.constData());
    }
    FPython = FindPython();
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    QVERIFY2(FBus.Start(FServer.Display()), "the accessibility bus did not start");
  }

  // Each shown control's role, name, value and description, for every selector type in
  // both languages (separated by tabs, as the walk prints them). A field is a group named
  // after its label that holds its editor and its buttons.
  void controls_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("expected");
    const QByteArray list("list=Brest;Rennes;Nantes\n");
    for (const bool english : {false, true}) {
      const auto tr = [english](const char *fr, const char *en) {
        return QString::fromUtf8(english ? en : fr);
      };
      const QString dialog = tr("dialog\tSélecteur\t\t", "dialog\tSelector\t\t");
      const QStringList buttons{
          tr("push button\tOK\t\tValider la modification et fermer la boîte de dialogue",
             "push button\tOk\t\tConfirm modification and close the dialog box"),
          tr("push button\tAnnuler\t\tAnnuler la modification et fermer la boîte de dialogue",
             "push button\tCancel\t\tCancel modification and close the dialog box")};
      const QString calendar =
          tr("push button\tOuvrir le calendrier\t\t", "push button\tOpen the calendar\t\t");
      const QStringList steps{
          tr("push button\tDiminuer de 10\t\t", "push button\tDecrease by 10\t\t"),
          tr("push button\tDiminuer de 1\t\t", "push button\tDecrease by 1\t\t"),
          tr("push button\tAugmenter de 1\t\t", "push button\tIncrease by 1\t\t"),
          tr("push button\tAugmenter de 10\t\t", "push button\tIncrease by 10\t\t")};
      // The group of a field and its editor, named after the label; a date field's group
      // describes the form it expects (its tooltip).
      const auto field = [](const QString &label, const QString &value, const QString &description,
                            const QString &form = QString(),
                            const QString &role = QStringLiteral("text")) {
        return QStringList{QStringLiteral("filler\t%1\t\t%2").arg(label, form),
                           QStringLiteral("%1\t%2\t%3\t%4").arg(role, label, value, description)};
      };
      const QString spin = QStringLiteral("spin button");
      const QString hint = tr("Tapez pour filtrer la liste", "Type to filter the list");
      const QString dateForm = tr("jj/mm/aaaa", "dd/mm/yyyy");
      const char *lang = english ? "en" : "fr";

      QTest::addRow("multi.list %s", lang)
          << Request("type=multi.list\ntitle=Stations && ports\n" + list, english)
          << QStringList{dialog + QStringLiteral("Stations & ports"),
                         QStringLiteral("list\tStations & ports\tBrest; 1 selected\t") +
                             tr("1 sélectionné(s), ", "1 selected, ") + hint} +
                 buttons;
      QTest::addRow("list %s", lang)
          << Request("type=list\ntitle=&Station\n" + list, english)
          << QStringList{dialog + QStringLiteral("Station"),
                         QStringLiteral("list\tStation\tBrest; 1 selected\t") + hint} +
                 buttons;
      QTest::addRow("period %s", lang)
          << Request("type=period\ntitle=Période\nperiod.from=05/03/2012\nperiod.to=NA\n", english)
          << QStringList{dialog + QStringLiteral("Période")} +
                 field(tr("Du\u00a0:", "From:"), QStringLiteral("05/03/2012"), dateForm, dateForm) +
                 QStringList{calendar} +
                 field(tr("Au\u00a0:", "To:"), QString(), tr("vide, ", "empty, ") + dateForm,
                       dateForm) +
                 QStringList{calendar} + buttons;
      QTest::addRow("date %s", lang) << Request("type=date\ntitle=Jour\ndate=NA\n", english)
                                     << QStringList{dialog + QStringLiteral("Jour")} +
                                            field(tr("Date\u00a0:", "Date:"), QString(),
                                                  tr("vide, ", "empty, ") + dateForm, dateForm) +
                                            QStringList{calendar} + buttons;
      QTest::addRow("range %s", lang)
          << Request("type=range\ntitle=Profondeur\nrange.min=0\nrange.max=200\n", english)
          << QStringList{dialog + QStringLiteral("Profondeur")} +
                 field(tr("Entre", "Between"), QStringLiteral("0"), QString(), QString(), spin) +
                 steps + field(tr("et", "and"), QStringLiteral("200"), QString(), QString(), spin) +
                 steps + buttons;
      // The memo section lies above the button bar.
      QTest::addRow("memo %s", lang)
          << Request("type=memo\ntitle=Remarques\nmemo=Houle 1,5 m\n", english)
          << QStringList{dialog + QStringLiteral("Remarques"),
                         QStringLiteral("text\tRemarques\tHoule 1,5 m\t")} +
                 buttons;
    }
  }
  void controls() {
    QFETCH(QByteArray, request);
    QFETCH(QStringList, expected);
    TRun run(FServer.Display());
    run.WriteRequest(request);
    StartOnBus(run);
    const QStringList walk = Walk(run);
    if (walk != expected) qWarning("the walk read:\n%s", qPrintable(walk.join(u'\n')));
    QCOMPARE(walk, expected);
  }

  // What a screen reader asks beyond names and values (tools/a11ywalk.py --details): each
  // field's text is one run of attributes, so that it is read whole; the word at the end of
  // the text comes back (the query once held the program for ever); a number field is a
  // spin button with its bounds and step; a list of several choices is multiselectable,
  // and its focused item says whether it is selected.
  void details_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("period") << QByteArray("type=period\nperiod.from=05/03/2012\nperiod.to=NA\n")
                            << QStringList{QStringLiteral("runs\tDu\u00a0:\twhole\t2012 6-10"),
                                           QStringLiteral("runs\tAu\u00a0:\twhole\t 0-0")};
    QTest::newRow("range") << QByteArray("type=range\nrange.min=0\nrange.max=200\nlang=us\n")
                           << QStringList{QStringLiteral("runs\tBetween\twhole\t0 0-1"),
                                          QStringLiteral("bounds\tBetween\t0\t200\t1"),
                                          QStringLiteral("runs\tand\twhole\t200 0-3"),
                                          QStringLiteral("bounds\tand\t0\t200\t1")};
    QTest::newRow("multi.list")
        << QByteArray(
               "type=multi.list\ntitle=Stations\nlist=Brest;Rennes;Nantes\nlist.selected=Nantes\n")
        << QStringList{
               QStringLiteral("choice\tStations\tmultiselectable"),
               QStringLiteral(
                   "focused item\tNantes\ts\u00e9lectionn\u00e9, 1 s\u00e9lectionn\u00e9(s)")};
    QTest::newRow("multi.list, English")
        << QByteArray("type=multi.list\ntitle=Stations\nlist=Brest;Rennes;Nantes\nlist.selected="
                      "\nlang=us\n")
        << QStringList{QStringLiteral("choice\tStations\tmultiselectable"),
                       QStringLiteral("focused item\tBrest\tselected, 1 selected")};
    QTest::newRow("memo") << QByteArray("type=memo\ntitle=Remarques\nmemo=Houle 1,5 m\n")
                          << QStringList{QStringLiteral("runs\tRemarques\twhole\tm 10-11")};
    QTest::newRow("list")
        << QByteArray("type=list\ntitle=Station\nlist=Brest;Rennes;Nantes\nlist.selected=Rennes\n")
        << QStringList{QStringLiteral("choice\tStation\tsingle"),
                       QStringLiteral("focused item\tRennes\t")};
  }
  void details() {
    QFETCH(QByteArray, request);
    QFETCH(QStringList, expected);
    TRun run(FServer.Display());
    run.WriteRequest(request);
    StartOnBus(run);
    QStringList details;
    for (const QString &line : Walk(run, {QStringLiteral("--details")})) {
      if (line.startsWith(QLatin1String("runs\t")) || line.startsWith(QLatin1String("bounds\t")) ||
          line.startsWith(QLatin1String("choice\t")) ||
          line.startsWith(QLatin1String("focused item\t")))
        details << line;
    }
    QCOMPARE(details, expected);
    QVERIFY2(run.Running(), "the program ended while it was asked");
  }

  // An answer given through the bus alone: a text put into a field, a step button pressed,
  // Ok pressed. The typed date is the one the other field shows, in the form it shows it.
  void answerThroughTheBus() {
    TRun period(FServer.Display());
    period.WriteRequest("type=period\ntitle=P\u00e9riode\nperiod.from=NA\nperiod.to=06/03/2012\n");
    StartOnBus(period);
    // The role and the closing tab keep the group's line, which has the same label, from matching.
    // What follows up to the next tab is the value.
    const QString to = QStringLiteral("text\tAu\u00a0:\t");
    QString shown;
    for (const QString &line : Walk(period)) {
      if (line.startsWith(to)) shown = line.mid(to.size()).section(u'\t', 0, 0);
    }
    QVERIFY2(!shown.isEmpty(), "the field \"Au :\" shows no date");
    // The request names no language, so the labels are French and the button is "OK"; the English
    // run below presses "Ok".
    Walk(period, {QStringLiteral("--set-text"), QStringLiteral("Du\u00a0:"), shown,
                  QStringLiteral("--press"), QStringLiteral("OK")});
    QCOMPARE(period.WaitForExit(), 0);
    // The answer drops the leading zeros: 06/03/2012 is written as 6/3/2012, once for each end of
    // the period.
    QCOMPARE(period.ReadFile(QStringLiteral("in.data")), QByteArray("6/3/2012\r\n6/3/2012\r\n"));

    TRun range(FServer.Display());
    range.WriteRequest("type=range\ntitle=Depth\nrange.min=0\nrange.max=200\nlang=us\n");
    StartOnBus(range);
    // Both fields have a button of this name. The answer shows that the first one is pressed: 0
    // becomes 10 and 200 stays.
    Walk(range, {QStringLiteral("--press"), QStringLiteral("Increase by 10"),
                 QStringLiteral("--press"), QStringLiteral("Ok")});
    QCOMPARE(range.WaitForExit(), 0);
    QCOMPARE(range.ReadFile(QStringLiteral("in.data")), QByteArray("10\r\n200\r\n"));
  }
};

QTEST_GUILESS_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
