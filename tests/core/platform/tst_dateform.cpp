// The date fields' form: the regional short form with a four-digit year (day/month/year for
// the C locale), and what typed entry accepts besides it.

#include "platform/dateform.h"
#include "platform/platformtexts.h"

#include <QTest>

// Each test builds a TDateForm from a locale and checks one side of it: Format and Text for what
// is shown, Read for what is typed, Pattern for the hint. The locale is passed in, so the locale
// the tests run in does not choose the form.
class TestDateForm : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void shownForm_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("C") << "C"
                       << "dd/MM/yyyy"
                       << "05/03/2012";
    QTest::newRow("fr_FR") << "fr_FR"
                           << "dd/MM/yyyy"
                           << "05/03/2012";
    QTest::newRow("en_GB") << "en_GB"
                           << "dd/MM/yyyy"
                           << "05/03/2012";
    // Only the year has a fixed width here: day and month stay without a leading zero, as 3/5/2012
    // shows.
    QTest::newRow("en_US") << "en_US"
                           << "M/d/yyyy"
                           << "3/5/2012";
    QTest::newRow("de_DE") << "de_DE"
                           << "dd.MM.yyyy"
                           << "05.03.2012";
  }
  void shownForm() {
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    const TDateForm form{QLocale(locale)};
    QCOMPARE(form.Format(), format);
    // With day 5 and month 3, swapping the two still gives a valid date, 3 May, so a wrong order
    // shows up as a wrong date and not merely as a refusal.
    QCOMPARE(form.Text(QDate(2012, 3, 5)), shown);
    // What is shown reads back as the same date.
    QCOMPARE(form.Read(shown), QDate(2012, 3, 5));
  }

  // Locales × typed texts: the date read, or none (the field then says "Invalid Date").
  void typed_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    const QDate march5(2012, 3, 5);
    // A null QDate stands for refused text.
    const QDate none;
    const char *dayFirst[] = {"C", "fr_FR", "en_GB", "de_DE"};
    for (const char *locale : dayFirst) {
      // As a QByteArray the locale can be joined to the row's title, which keeps the row names of
      // the four locales apart.
      const QByteArray l(locale);
      QTest::newRow(l + " 05/03/2012") << QString(l) << "05/03/2012" << march5;
      QTest::newRow(l + " 5/3/2012") << QString(l) << "5/3/2012" << march5;
      QTest::newRow(l + " 5-3-2012") << QString(l) << "5-3-2012" << march5;
      // The blanks around the date are part of the test: they are ignored.
      QTest::newRow(l + " 05.03.2012") << QString(l) << " 05.03.2012 " << march5;
      QTest::newRow(l + " ISO") << QString(l) << "2012-03-05" << march5;
      // Each separator is accepted by itself, but both places must use the same one.
      QTest::newRow(l + " mixed separators") << QString(l) << "5/3-2012" << none;
      // A two-digit year is refused; no century is guessed.
      QTest::newRow(l + " two-digit year") << QString(l) << "05/03/12" << none;
      QTest::newRow(l + " no such day") << QString(l) << "31/02/2012" << none;
      QTest::newRow(l + " words") << QString(l) << "5 Mar 2012" << none;
    }
    // Month first: the shown order holds, the day-first reading does not apply.
    QTest::newRow("en_US 07/03/2012") << "en_US"
                                      << "07/03/2012" << QDate(2012, 7, 3);
    QTest::newRow("en_US 3/5/2012") << "en_US"
                                    << "3/5/2012" << march5;
    // Refused although 5 and 3 would fit either order: with the month first, hyphens are read only
    // in the ISO form.
    QTest::newRow("en_US 5-3-2012") << "en_US"
                                    << "5-3-2012" << none;
    // 25 cannot be a month, and Read does not fall back to the day-first order that would make it
    // 25 March.
    QTest::newRow("en_US 25/03/2012") << "en_US"
                                      << "25/03/2012" << none;
    QTest::newRow("en_US ISO") << "en_US"
                               << "2012-03-05" << march5;
    QTest::newRow("ISO with one-digit month") << "fr_FR"
                                              << "2012-3-05" << none;
    QTest::newRow("empty") << "fr_FR"
                           << "" << none;
  }
  void typed() {
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QCOMPARE(TDateForm(QLocale(locale)).Read(typed), date);
  }

  // The hint follows the display form; its letters go through the catalogue.
  void pattern_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("french");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("C, English") << "C" << false << "dd/mm/yyyy";
    QTest::newRow("C, French") << "C" << true << "jj/mm/aaaa";
    QTest::newRow("de_DE, French") << "de_DE" << true << "jj.mm.aaaa";
    // The hint doubles the letters of day and month even where the display form M/d/yyyy has
    // single ones.
    QTest::newRow("en_US, English") << "en_US" << false << "mm/dd/yyyy";
  }
  void pattern() {
    QFETCH(QString, locale);
    QFETCH(bool, french);
    QFETCH(QString, pattern);
    if (french)
      SetResStringTranslator([](const QString &text) {
        // The pieces are translated one by one, so dd.mm.yyyy becomes jj.mm.aaaa; "mm" has no
        // entry and comes back unchanged. A lookup of the whole pattern would match nothing here.
        return text == QLatin1String("dd")     ? QStringLiteral("jj")
               : text == QLatin1String("yyyy") ? QStringLiteral("aaaa")
                                               : text;
      });
    QCOMPARE(TDateForm(QLocale(locale)).Pattern(), pattern);
    SetResStringTranslator(nullptr);
  }
};

QTEST_GUILESS_MAIN(TestDateForm)
#include "tst_dateform.moc"
