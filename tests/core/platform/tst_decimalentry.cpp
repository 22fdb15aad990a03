// The decimal separators typed numbers may use.

#include "platform/decimalentry.h"

#include <QTest>

class TestDecimalEntry : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void separators_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QChar>("regional");
    QTest::addColumn<bool>("both");
    QTest::addColumn<QString>("text"); // null: refused
    QTest::newRow("French window, C locale, comma") << "2,25" << QChar(u'.') << true << "2.25";
    QTest::newRow("French window, C locale, point") << "-2.25" << QChar(u'.') << true << "-2.25";
    QTest::newRow("regional comma") << " 2,25 " << QChar(u',') << false << "2.25";
    QTest::newRow("regional comma, point refused") << "2.25" << QChar(u',') << false << QString();
    QTest::newRow("regional point, comma refused") << "1,234" << QChar(u'.') << false << QString();
    QTest::newRow("no thousands separator") << "1,234.5" << QChar(u'.') << true << QString();
    QTest::newRow("whole number") << "150" << QChar(u',') << false << "150";
  }
  void separators() {
    QFETCH(QString, typed);
    QFETCH(QChar, regional);
    QFETCH(bool, both);
    QFETCH(QString, text);
    const QString got = DecimalEntryText(typed, regional, both);
    QCOMPARE(got.isNull(), text.isNull());
    QCOMPARE(got, text);
  }
};

QTEST_GUILESS_MAIN(TestDecimalEntry)
#include "tst_decimalentry.moc"
