// The line editors' own text interface, as a screen reader moves through a field by
// character, word and line: every segment before, at and after an offset, the end of the
// text and the offsets outside it included.

#include "controls/accessible.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using TBoundary = QAccessible::TextBoundaryType;
// QtTest columns carry their values through the meta-type system, and this declaration makes the
// enumeration known to it. The macro has to stand at global scope, outside the test class.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestAccessible : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Runs once before the first test function, so each interface queried below is created with the
  // installed ones in place.
  void initTestCase() { InstallAccessibleInterfaces(); }

  // Each row: the text, the boundary, the offset, and the segments before, at and after
  // it as "text start-end".
  void segments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TBoundary>("boundary");
    QTest::addColumn<int>("offset");
    // Three entries in the order before, at, after. The end is exclusive, and an empty segment
    // starts with the space that follows its missing text, as in " 0-0".
    QTest::addColumn<QStringList>("expected");
    const QString date = QStringLiteral("05/03/2012");
    // A separator belongs to the word it follows, so the first word is "05/" at 0-3. Nothing
    // precedes offset 0, which gives an empty segment there and not -1.
    QTest::newRow("word at the start")
        << date << QAccessible::WordBoundary << 0
        << QStringList{QStringLiteral(" 0-0"), QStringLiteral("05/ 0-3"),
                       QStringLiteral("03/ 3-6")};
    // Offset 4 lies within "03/" (3-6). The segment before is the whole previous word, not the
    // part of this word left of the offset.
    QTest::newRow("word inside") << date << QAccessible::WordBoundary << 4
                                 << QStringList{QStringLiteral("05/ 0-3"),
                                                QStringLiteral("03/ 3-6"),
                                                QStringLiteral("2012 6-10")};
    // The query that once never returned: the word at the end is the last one.
    QTest::newRow("word at the end")
        << date << QAccessible::WordBoundary << 10
        << QStringList{QStringLiteral("03/ 3-6"), QStringLiteral("2012 6-10"),
                       QStringLiteral(" 10-10")};
    QTest::newRow("character at the start")
        << date << QAccessible::CharBoundary << 0
        << QStringList{QStringLiteral(" 0-0"), QStringLiteral("0 0-1"), QStringLiteral("5 1-2")};
    // Unlike a word, a character is not looked for backwards from the end: at offset 10 the
    // segment is empty.
    QTest::newRow("character at the end, none")
        << date << QAccessible::CharBoundary << 10
        << QStringList{QStringLiteral("2 9-10"), QStringLiteral(" 10-10"),
                       QStringLiteral(" 10-10")};
    // The letter and its mark take positions 2 and 3, so they form one segment 2-4 that reaches
    // the end of the text.
    QTest::newRow("a combining mark stays with its letter")
        << QStringLiteral("Ave\u0301") << QAccessible::CharBoundary << 2
        << QStringList{QStringLiteral("v 1-2"), QStringLiteral("e\u0301 2-4"),
                       QStringLiteral(" 4-4")};
    QTest::newRow("line: the whole text, at its end too")
        << date << QAccessible::LineBoundary << 10
        << QStringList{QStringLiteral(" 0-0"), QStringLiteral("05/03/2012 0-10"),
                       QStringLiteral(" 10-10")};
    // The space counts with the word before it: "Saint " covers 0-6, so offset 6 already belongs
    // to the next word.
    QTest::newRow("words with spaces")
        << QStringLiteral("Saint Av\u00e9 02") << QAccessible::WordBoundary << 6
        << QStringList{QStringLiteral("Saint  0-6"), QStringLiteral("Av\u00e9  6-10"),
                       QStringLiteral("02 10-12")};
    QTest::newRow("empty text") << QString() << QAccessible::WordBoundary << 0
                                << QStringList{QStringLiteral(" 0-0"), QStringLiteral(" 0-0"),
                                               QStringLiteral(" 0-0")};
    // Offset 10 is still valid in this ten-character text; 11 is not, and both bounds become -1.
    QTest::newRow("past the end") << date << QAccessible::WordBoundary << 11
                                  << QStringList{QStringLiteral(" -1--1"), QStringLiteral(" -1--1"),
                                                 QStringLiteral(" -1--1")};
    QTest::newRow("before the start")
        << date << QAccessible::CharBoundary << -1
        << QStringList{QStringLiteral(" -1--1"), QStringLiteral(" -1--1"),
                       QStringLiteral(" -1--1")};
  }
  void segments() {
    QFETCH(QString, text);
    QFETCH(TBoundary, boundary);
    QFETCH(int, offset);
    QFETCH(QStringList, expected);
    QLineEdit edit(text);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&edit);
    QVERIFY(iface != nullptr && iface->textInterface() != nullptr);
    QAccessibleTextInterface *t = iface->textInterface();
    QStringList got;
    int start = 0;
    int end = 0;
    // Reads the bounds by reference. In each line below the query runs first, as the argument, and
    // fills them before they are formatted.
    const auto segment = [&](QString s) {
      return QStringLiteral("%1 %2-%3").arg(s).arg(start).arg(end);
    };
    got << segment(t->textBeforeOffset(offset, boundary, &start, &end));
    got << segment(t->textAtOffset(offset, boundary, &start, &end));
    got << segment(t->textAfterOffset(offset, boundary, &start, &end));
    QCOMPARE(got, expected);
  }

  // The whole text is one run of attributes, from every offset up to its end.
  void attributeRuns() {
    QLineEdit edit(QStringLiteral("200"));
    QAccessibleTextInterface *t = QAccessible::queryAccessibleInterface(&edit)->textInterface();
    for (int offset = 0; offset <= 3; ++offset) {
      // Neither bound may be -2 in an answer, so a call that leaves them untouched is noticed.
      int start = -2;
      int end = -2;
      t->attributes(offset, &start, &end);
      QCOMPARE(start, 0);
      QCOMPARE(end, 3);
    }
    int start = 0;
    int end = 0;
    // "200" has three characters, so 4 is the first offset past its end.
    t->attributes(4, &start, &end);
    QCOMPARE(start, -1);
    QCOMPARE(end, -1);
  }
};

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
