// The decimal separators typed numbers may use.

#include "platform/decimalentry.h"

#include <QTest>

// DecimalEntryText turns typed text into a number written with a point, or into a null string when
// it refuses. The rows vary the regional separator, the group separator and the flag that admits
// both point and comma.
class TestDecimalEntry : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void separators_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QChar>("regional");
    QTest::addColumn<QChar>("group");
    QTest::addColumn<bool>("both");
    QTest::addColumn<QString>("text"); // null: refused
    const QChar nbsp(0x202F);
    QTest::newRow("C locale, comma") << "2,25" << QChar(u'.') << QChar(u',') << true << "2.25";
    QTest::newRow("C locale, point") << "-2.25" << QChar(u'.') << QChar(u',') << true << "-2.25";
    QTest::newRow("French window, de_DE, point")
        << "2.25" << QChar(u',') << QChar(u'.') << true << "2.25";
    QTest::newRow("fr_FR, comma") << " 2,25 " << QChar(u',') << nbsp << false << "2.25";
    // The point is accepted with both false because it does not group thousands here.
    QTest::newRow("fr_FR, the request's point") << "2.25" << QChar(u',') << nbsp << false << "2.25";
    // With both false the grouping point is refused, since 2.25 could be misread as 225.
    QTest::newRow("de_DE, point groups thousands")
        << "2.25" << QChar(u',') << QChar(u'.') << false << QString();
    QTest::newRow("en_US, comma groups thousands")
        << "1,234" << QChar(u'.') << QChar(u',') << false << QString();
    QTest::newRow("two separators") << "1,234.5" << QChar(u'.') << QChar(u',') << true << QString();
    QTest::newRow("whole number") << "150" << QChar(u',') << QChar(u'.') << false << "150";
  }
  void separators() {
    QFETCH(QString, typed);
    QFETCH(QChar, regional);
    QFETCH(QChar, group);
    QFETCH(bool, both);
    QFETCH(QString, text);
    const QString got = DecimalEntryText(typed, regional, group, both);
    // QString compares null and empty as equal, so refusal needs a check of its own.
    QCOMPARE(got.isNull(), text.isNull());
    QCOMPARE(got, text);
  }
};

QTEST_GUILESS_MAIN(TestDecimalEntry)
#include "tst_decimalentry.moc"
