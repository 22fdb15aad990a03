// The real program's list filter, the calendar's typed entry and starting values, driven
// with X keys: what the user types and presses, and the answer the program writes.

#include "e2e.h"

using e2e::TRun;

// Each data row holds a request, a list of key steps and the exact bytes expected in in.data;
// answers() starts the program afresh for a row, plays the keys and compares the file. One X
// server, started before the tests, serves all the runs. Every row must end with a key that closes
// the program, since its exit is waited for before the answer is read. A separate test covers a
// request that ends in an error box, exit code 1 and no answer file.
class TestFilter : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;

  // Rows are written with bare \n and get their CRLF here; text that already held \r\n would come
  // out as \r\r\n. The copy is needed because replace() changes the array in place.
  static QByteArray Request(const QByteArray &lines) {
    return QByteArray(lines).replace("\n", "\r\n");
  }

private Q_SLOTS:
  // When this check fails, Qt Test runs none of the test functions.
  void initTestCase() { QVERIFY2(FServer.Start(), "Xvfb did not start"); }

  void answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("keys"); // key names, or "=text" to type text
    QTest::addColumn<QByteArray>("answer");

    // The order matters: Saint-Brévin stands before Brest, so "bre" reaches it first only if é
    // matches e.
    const QByteArray towns = "list=Rennes;Saint-Brévin;Brest;Nantes\n";
    const QByteArray list = Request("type=list\n" + towns);
    const QByteArray multi = Request("type=multi.list\n" + towns);
    QTest::newRow("first match, accent ignored")
        << list << QStringList{"=bre", "Return"} << QByteArray("Saint-Brévin\r\n");
    QTest::newRow("Down in the filtered list")
        << list << QStringList{"=BRE", "Down", "Return"} << QByteArray("Brest\r\n");
    QTest::newRow("Escape closes the filter, keeps the choice")
        << list << QStringList{"=nan", "Escape", "Return"} << QByteArray("Nantes\r\n");
    QTest::newRow("a second Escape cancels")
        << list << QStringList{"=nan", "Escape", "Escape"} << QByteArray("Cancel\r\n");
    // While nothing matches, Return answers nothing; a single choice is never taken away,
    // and closing the filter brings it back.
    QTest::newRow("nothing matches, Return answers nothing")
        << list << QStringList{"=zz", "Return", "BackSpace", "BackSpace", "=nan", "Return"}
        << QByteArray("Nantes\r\n");
    // The second text is added to the first: "nanz" matches nothing, Return is ignored, and Escape
    // brings Nantes back.
    QTest::newRow("a match, then none, the match kept")
        << list << QStringList{"=nan", "=z", "Return", "Escape", "Return"}
        << QByteArray("Nantes\r\n");
    // Rennes is answered though no key chose it: without list.selected, a multi-choice list starts
    // with its first item selected.
    QTest::newRow("multi: nothing matches, Return answers nothing")
        << multi << QStringList{"=zz", "Return", "Escape", "=nan", "ctrl+space", "Return"}
        << QByteArray("Rennes\r\nNantes\r\n");
    QTest::newRow("multi: hidden choices kept")
        << multi
        << QStringList{"=nan", "ctrl+space", "BackSpace", "BackSpace", "BackSpace", "Return"}
        << QByteArray("Rennes\r\nNantes\r\n");
    // "enn" leaves only Rennes, selected from the start. After it is taken off, the further "e"
    // makes "enne", which still matches, and Return gives an empty answer.
    QTest::newRow("multi: Ctrl+Space takes a choice off in the filter")
        << multi << QStringList{"=enn", "ctrl+space", "=e", "Return"} << QByteArray();
    QTest::newRow("multi: a space is typed into the filter")
        << Request("type=multi.list\nlist=Saint Avé 01;Saint Avé 02;Vannes\n")
        << QStringList{"=saint avé 02", "ctrl+space", "Return"}
        << QByteArray("Saint Avé 01\r\nSaint Avé 02\r\n");
    // Ctrl+A adds the two matches to Rennes, which is hidden but stays selected; Nantes, hidden
    // and not selected, stays out.
    QTest::newRow("multi: Ctrl+A selects what the filter shows")
        << multi << QStringList{"=bre", "ctrl+a", "Return"}
        << QByteArray("Rennes\r\nSaint-Brévin\r\nBrest\r\n");

    // Of two starting choices a single list keeps the first in list order, Rennes, not the first
    // in the request.
    QTest::newRow("list.selected, one list")
        << Request("type=list\n" + towns + "list.selected=Brest;Rennes\n") << QStringList{"Return"}
        << QByteArray("Rennes\r\n");
    QTest::newRow("list.selected, the keyboard starts there")
        << Request("type=multi.list\n" + towns + "list.selected=Saint-Brévin;Nantes\n")
        << QStringList{"Down", "Return"} << QByteArray("Brest\r\n");
    // Paris is not in the list and is dropped; the answer follows the list's order, not the
    // request's.
    QTest::newRow("list.selected, several")
        << Request("type=multi.list\n" + towns + "list.selected=Nantes;Rennes;Paris\n")
        << QStringList{"Return"} << QByteArray("Rennes\r\nNantes\r\n");
    // Only the day is typed; month and year come from the shown date. The answer has no leading
    // zeros: 10/7/2020.
    QTest::newRow("date typed into the calendar, from the shown date")
        << Request("type=date\nlang=us\ndate=15/07/2020\n")
        << QStringList{"alt+Down", "=10", "Return", "Return"} << QByteArray("10/7/2020\r\n");
    QTest::newRow("range starting values")
        << Request("type=range\nrange.min=1\nrange.max=10\nrange.value.min=3\nrange.value.max=7\n")
        << QStringList{"Return"} << QByteArray("3\r\n7\r\n");
    // Each value is brought to its nearest bound: -4 becomes 1 and 99 becomes 10.
    QTest::newRow("range starting values out of bounds")
        << Request(
               "type=range\nrange.min=1\nrange.max=10\nrange.value.min=-4\nrange.value.max=99\n")
        << QStringList{"Return"} << QByteArray("1\r\n10\r\n");
  }
  void answers() {
    QFETCH(QByteArray, request);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, answer);
    TRun run(FServer.Display());
    run.WriteRequest(request);
    run.Start();
    const QString window = run.WaitForWindow(QStringLiteral(".*"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    for (const QString &key : keys) {
      // The "=" is only a marker and is cut off before typing; any other step is one key or key
      // combination.
      if (key.startsWith(u'='))
        run.Type(window, key.mid(1));
      else
        run.Keys(window, {key});
    }
    // A cancelled window also exits with 0, so only the file tells "Cancel" from a choice.
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), answer);
  }

  // A starting value that is no number ends the program as a bad bound does.
  void unreadableStartingValueIsFatal() {
    TRun run(FServer.Display());
    run.WriteRequest(
        Request("type=range\nlang=us\nrange.min=1\nrange.max=10\nrange.value.max=7,5\n"));
    run.Start();
    const QString box = run.WaitForWindow(QStringLiteral("Application Error"));
    QVERIFY2(!box.isEmpty(), "no error box appeared");
    // The box has to be closed before the program can end with its code 1.
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 1);
    QVERIFY(!run.Exists(QStringLiteral("in.data")));
    QVERIFY(run.StdErr().contains(QStringLiteral("7,5")));
  }
};

QTEST_GUILESS_MAIN(TestFilter)
#include "tst_filter.moc"
