// The value forms of a request: whole-number text, number text and date text, with the
// exact messages of the errors they raise.

#include "exchange/valueforms.h"
#include "platform/errors.h"

#include <QTest>

#include <cmath>
#include <limits>

// Feeds request texts to TryStrToInt, StrToIntDef, TryStrToFloat, StrToFloat and StrToRequestDate
// and compares results, errors and message wording exactly. Qt Test pairs slots by name: a slot
// ending in _data fills a table, then the slot of the same name runs once for each row and fetches
// the columns by their names. A column name or type changed in one slot must therefore change in
// its partner too. The sign and locale checks stand alone without a table. Rows share no state,
// but the locale check changes a process-wide default and must put it back.
class TestValueForms : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void wholeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Read only where valid is true; refused rows carry a 0 that no check looks at.
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QStringLiteral("250") << true << 250;
    QTest::newRow("leading blank") << QStringLiteral(" 250") << true << 250;
    QTest::newRow("leading blanks and sign") << QStringLiteral("  -5") << true << -5;
    QTest::newRow("plus") << QStringLiteral("+7") << true << 7;
    QTest::newRow("zero") << QStringLiteral("0") << true << 0;
    QTest::newRow("leading zeros") << QStringLiteral("000000000000012") << true << 12;
    QTest::newRow("largest") << QStringLiteral("2147483647") << true << 2147483647;
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << true
                              << std::numeric_limits<int>::min();
    QTest::newRow("dollar hex") << QStringLiteral("$FA") << true << 250;
    QTest::newRow("lower-case hex") << QStringLiteral("$fa") << true << 250;
    QTest::newRow("x hex") << QStringLiteral("xFA") << true << 250;
    QTest::newRow("X hex") << QStringLiteral("XfA") << true << 250;
    QTest::newRow("0x hex") << QStringLiteral("0x7FFFFFFF") << true << 2147483647;
    QTest::newRow("0X hex") << QStringLiteral("0X10") << true << 16;
    // Hex digits give the 32-bit pattern, not a magnitude: $FFFFFFFF has all bits set and reads as
    // -1. The next row shows the same at the edge, where $80000000 becomes -2147483648, although
    // the decimal text 2147483648 is refused as above range.
    QTest::newRow("hex pattern is two's complement") << QStringLiteral("$FFFFFFFF") << true << -1;
    QTest::newRow("hex high bit") << QStringLiteral("$80000000") << true
                                  << std::numeric_limits<int>::min();
    // The sign applies after the hex digits are read: $10 is 16, so the result is -16.
    QTest::newRow("negative hex") << QStringLiteral("-$10") << true << -16;
    QTest::newRow("blank before hex") << QStringLiteral(" $10") << true << 16;

    QTest::newRow("trailing blank") << QStringLiteral("250 ") << false << 0;
    QTest::newRow("unit after") << QStringLiteral("250px") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false << 0;
    QTest::newRow("sign only") << QStringLiteral("-") << false << 0;
    // Only the space character counts as a leading blank; other white space makes the text
    // invalid.
    QTest::newRow("tab is no blank") << QStringLiteral("\t1") << false << 0;
    QTest::newRow("blank after sign") << QStringLiteral("- 1") << false << 0;
    QTest::newRow("above range") << QStringLiteral("2147483648") << false << 0;
    QTest::newRow("below range") << QStringLiteral("-2147483649") << false << 0;
    QTest::newRow("far above range") << QStringLiteral("99999999999999999999") << false << 0;
    // The value would be just 1, so it is the digit count that is refused: eight hex digits are
    // the limit. Decimal text has no such limit on leading zeros, as the fifteen-digit 12 above
    // shows.
    QTest::newRow("nine hex digits") << QStringLiteral("$000000001") << false << 0;
    QTest::newRow("prefix without digits") << QStringLiteral("$") << false << 0;
    QTest::newRow("0x without digits") << QStringLiteral("0x") << false << 0;
    QTest::newRow("bad hex digit") << QStringLiteral("$FG") << false << 0;
    QTest::newRow("decimal point") << QStringLiteral("1.0") << false << 0;
    QTest::newRow("comma") << QStringLiteral("1,000") << false << 0;
    QTest::newRow("two signs") << QStringLiteral("+-1") << false << 0;
    // Unicode classes this character as a decimal digit, so a parser that relied on a general
    // digit test would accept it. Only ASCII digits may pass.
    QTest::newRow("full-width digit") << QStringLiteral("１") << false << 0;
  }

  void wholeNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // A start value that no row expects, so a call that reports success without storing a result
    // fails the comparison below.
    int parsed = 12345;
    QCOMPARE(TryStrToInt(text, parsed), valid);
    if (valid) QCOMPARE(parsed, value);
    // No valid row holds -99, so the fallback can't be mistaken for a parsed number.
    QCOMPARE(StrToIntDef(text, -99), valid ? value : -99);
  }

  void numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("fraction") << QStringLiteral("1.5") << true << 1.5;
    // Unlike whole numbers, which refuse a trailing blank, number text may have blanks on both
    // sides.
    QTest::newRow("between blanks") << QStringLiteral(" 2 ") << true << 2.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << true << 1000.0;
    QTest::newRow("signed exponent") << QStringLiteral("-2.5E-2") << true << -0.025;
    QTest::newRow("plus exponent") << QStringLiteral("+4E+1") << true << 40.0;
    // An exponent mark with no digits after it is accepted and counts for nothing: 1E reads as 1
    // and 3e- as 3.
    QTest::newRow("exponent without digits") << QStringLiteral("1E") << true << 1.0;
    QTest::newRow("exponent sign without digits") << QStringLiteral("3e-") << true << 3.0;
    QTest::newRow("point only") << QStringLiteral(".") << true << 0.0;
    QTest::newRow("point and digits") << QStringLiteral(".25") << true << 0.25;
    QTest::newRow("digits and point") << QStringLiteral("7.") << true << 7.0;
    QTest::newRow("point with exponent") << QStringLiteral(".e5") << true << 0.0;
    QTest::newRow("correctly rounded") << QStringLiteral("0.1") << true << 0.1;
    QTest::newRow("many digits") << QStringLiteral("3.14159265358979323846264338327950288") << true
                                 << 3.141592653589793;
    // Too small a number quietly becomes zero, while one too large, such as 1e309 below, is
    // refused.
    QTest::newRow("tiny underflows to zero") << QStringLiteral("1e-400") << true << 0.0;
    QTest::newRow("large") << QStringLiteral("1.7976931348623157e308") << true
                           << std::numeric_limits<double>::max();

    QTest::newRow("comma") << QStringLiteral("1,5") << false << 0.0;
    QTest::newRow("thousands comma") << QStringLiteral("1,000.5") << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("sign only") << QStringLiteral("-") << false << 0.0;
    QTest::newRow("exponent only") << QStringLiteral("E5") << false << 0.0;
    QTest::newRow("tab before") << QStringLiteral("\t1") << false << 0.0;
    QTest::newRow("tab after") << QStringLiteral("1\t") << false << 0.0;
    QTest::newRow("blank inside") << QStringLiteral("1 5") << false << 0.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
    QTest::newRow("text after") << QStringLiteral("1.5x") << false << 0.0;
    QTest::newRow("overflow") << QStringLiteral("1e309") << false << 0.0;
    // Common library parsers accept inf, nan and hex floats, so these three rows keep the accepted
    // grammar narrower than theirs.
    QTest::newRow("inf") << QStringLiteral("inf") << false << 0.0;
    QTest::newRow("nan") << QStringLiteral("nan") << false << 0.0;
    QTest::newRow("hex float") << QStringLiteral("0x1p3") << false << 0.0;
  }

  void numbers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    double parsed = 0;
    QCOMPARE(TryStrToFloat(text, parsed), valid);
    if (valid) {
      QCOMPARE(parsed, value);
      QCOMPARE(StrToFloat(text), value);
    } else {
      try {
        StrToFloat(text);
        QFAIL("no error raised");
      } catch (const EConvertError &error) {
        QCOMPARE(error.Message(),
                 QStringLiteral("'%1' is not a valid floating point value").arg(text));
      }
    }
  }

  void negativeZeroAndSign() {
    // Negative zero compares equal to 0.0, so an equality check would miss a lost sign; the sign
    // bit has to be tested directly.
    QVERIFY(std::signbit(StrToFloat(u"-0")));
    QCOMPARE(StrToFloat(u"-1e-400"), 0.0);
  }

  void numbersIgnoreTheLocale() {
    // Copies the default locale in force now, so it must come before setDefault.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const double point = StrToFloat(u"1.5");
    double comma = 0;
    const bool commaRead = TryStrToFloat(u"1,5", comma);
    // Restored before any check, because a failing QCOMPARE or QVERIFY returns at once and would
    // leave the German default to later tests.
    QLocale::setDefault(saved);
    QCOMPARE(point, 1.5);
    QVERIFY(!commaRead);
  }

  void dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: no date
    // An empty text means that the call must succeed.
    QTest::addColumn<QString>("error");
    const QDate march5(2012, 3, 5);
    QTest::newRow("slashes") << QStringLiteral("05/03/2012") << march5 << QString();
    QTest::newRow("dashes") << QStringLiteral("05-03-2012") << march5 << QString();
    QTest::newRow("time after") << QStringLiteral("05/03/2012 12:00") << march5 << QString();
    QTest::newRow("dots and time") << QStringLiteral("05.03.2012 10:30") << march5 << QString();
    QTest::newRow("leading blanks") << QStringLiteral(" 5/ 3/2012") << march5 << QString();
    // The year is taken as written, with no century added: 12 is the year 12, not 2012.
    QTest::newRow("two-digit year") << QStringLiteral("05/03/12") << QDate(12, 3, 5) << QString();
    QTest::newRow("first year") << QStringLiteral("01/01/0001") << QDate(1, 1, 1) << QString();
    QTest::newRow("last day") << QStringLiteral("31/12/9999") << QDate(9999, 12, 31) << QString();
    QTest::newRow("leap year") << QStringLiteral("29/02/2012") << QDate(2012, 2, 29) << QString();
    QTest::newRow("leap century") << QStringLiteral("29/02/2000") << QDate(2000, 2, 29)
                                  << QString();
    QTest::newRow("hex part") << QStringLiteral("$A/03/2012") << QDate(2012, 3, 10) << QString();
    QTest::newRow("no date") << QStringLiteral("NA") << QDate() << QString();

    // This message has two apostrophes on each side of the text, while the floating point message
    // has one. The comparison is exact, so the difference matters.
    const QString integer = QStringLiteral("''%1'' is not a valid integer value");
    const QString encode = QStringLiteral("Invalid argument to date encode");
    // Parts are cut at fixed positions, not at separators: characters 1-2 are the day, 4-5 the
    // month and 7-10 the year. The day of 5/3/2012 is therefore "5/", which the error quotes.
    QTest::newRow("day without zero")
        << QStringLiteral("5/3/2012") << QDate() << integer.arg(u"5/");
    QTest::newRow("lower-case na") << QStringLiteral("na") << QDate() << integer.arg(u"na");
    QTest::newRow("empty") << QString() << QDate() << integer.arg(QString());
    QTest::newRow("day bad before month bad")
        << QStringLiteral("xx/yy/zzzz") << QDate() << integer.arg(u"xx");
    QTest::newRow("month bad") << QStringLiteral("05/3/2012") << QDate() << integer.arg(u"3/");
    QTest::newRow("year missing") << QStringLiteral("05/03") << QDate() << integer.arg(QString());
    QTest::newRow("year bad") << QStringLiteral("05/03/20x2") << QDate() << integer.arg(u"20x2");
    QTest::newRow("trailing blank in part")
        << QStringLiteral("5 /03/2012") << QDate() << integer.arg(u"5 ");
    QTest::newRow("february 31") << QStringLiteral("31/02/2012") << QDate() << encode;
    QTest::newRow("no leap year") << QStringLiteral("29/02/2011") << QDate() << encode;
    QTest::newRow("no leap century") << QStringLiteral("29/02/1900") << QDate() << encode;
    QTest::newRow("april 31") << QStringLiteral("31/04/2012") << QDate() << encode;
    QTest::newRow("month 13") << QStringLiteral("01/13/2012") << QDate() << encode;
    QTest::newRow("day 0") << QStringLiteral("00/03/2012") << QDate() << encode;
    // QDate has no year 0, so the first accepted year is 1.
    QTest::newRow("year 0") << QStringLiteral("01/01/0000") << QDate() << encode;
    QTest::newRow("negative day") << QStringLiteral("-1/03/2012") << QDate() << encode;
    QTest::newRow("negative year") << QStringLiteral("01/01/-200") << QDate() << encode;
  }

  void dates() {
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QString, error);
    try {
      const std::optional<QDate> result = StrToRequestDate(text);
      // Reached only when nothing was raised, so a row that expects an error fails here.
      QVERIFY2(error.isEmpty(), "no error raised");
      QCOMPARE(result.has_value(), date.isValid());
      if (result) QCOMPARE(*result, date);
    } catch (const EConvertError &e) {
      QCOMPARE(e.Message(), error);
      // The handler would also catch a class derived from EConvertError, so the name is checked as
      // well.
      QCOMPARE(e.ClassName(), QStringLiteral("EConvertError"));
    }
  }
};

// A core application is enough here, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestValueForms)
#include "tst_valueforms.moc"
