// Dates typed into the real program under the user's regional settings: locales generated
// with localedef into a private folder (LOCPATH), LC_TIME naming one, and a typed text that
// is read as a date (the answer) or refused ("Invalid Date", the window stays).

#include "e2e.h"

using e2e::TRun;

// The locales are built once, then each row runs the program with one of them, types a text into
// an empty date field and presses Return. A row with an answer expects the program to exit and
// in.data to hold it. A row without one expects a message box and no file, then closes the box and
// cancels the window. Both paths end with the same check that nothing was written to stderr.
class TestRegional : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  // Has to outlive every run, because the program loads its locale from here; the folder is
  // deleted with the test object.
  QTemporaryDir FLocales;

private Q_SLOTS:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("localedef")).isEmpty()) {
      // Under CI a missing tool is a failure, so that the tests can't drop out unnoticed;
      // elsewhere they are skipped.
      if (qEnvironmentVariableIsSet("CI"))
        QFAIL("localedef is not installed (scripts/install-deps installs locales)");
      QSKIP("localedef is not installed; scripts/install-deps installs locales");
    }
    for (const char *locale : {"fr_FR", "en_GB", "en_US", "de_DE"}) {
      QProcess make;
      // An output name with a slash makes localedef write a folder there instead of adding to the
      // system's archive. The folder's name, such as fr_FR.UTF-8, must equal the LC_TIME value of
      // the rows.
      make.start(QStringLiteral("localedef"),
                 {QStringLiteral("-i"), QLatin1String(locale), QStringLiteral("-f"),
                  QStringLiteral("UTF-8"),
                  FLocales.filePath(QLatin1String(locale) + QStringLiteral(".UTF-8"))});
      QVERIFY(make.waitForFinished(60000));
      QVERIFY2(make.exitCode() == 0,
               qPrintable(QString::fromLocal8Bit(make.readAllStandardError())));
    }
    QVERIFY2(FServer.Start(), "Xvfb did not start");
  }

  void typedDate_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("answer"); // empty: refused with "Invalid Date"
    // Day and month are both at most 12, so a swapped reading would still be a valid date and show
    // up as 3/6/2012. The answer is day first in every locale.
    const QByteArray march6("6/3/2012\r\n");
    QTest::newRow("C, shown form") << "C"
                                   << "06/03/2012" << march6;
    QTest::newRow("C, dashes") << "C"
                               << "6-3-2012" << march6;
    QTest::newRow("C, month name") << "C"
                                   << "6 Mar 2012" << QByteArray();
    QTest::newRow("fr_FR, shown form") << "fr_FR.UTF-8"
                                       << "06/03/2012" << march6;
    QTest::newRow("fr_FR, ISO") << "fr_FR.UTF-8"
                                << "2012-03-06" << march6;
    QTest::newRow("fr_FR, two-digit year") << "fr_FR.UTF-8"
                                           << "06/03/12" << QByteArray();
    QTest::newRow("en_GB, dots") << "en_GB.UTF-8"
                                 << "6.3.2012" << march6;
    QTest::newRow("en_US, month first") << "en_US.UTF-8"
                                        << "3/6/2012" << march6;
    // Month first would make this June 3, but the text is refused rather than read in either
    // order.
    QTest::newRow("en_US, no day-first dashes") << "en_US.UTF-8"
                                                << "6-3-2012" << QByteArray();
    QTest::newRow("en_US, ISO") << "en_US.UTF-8"
                                << "2012-03-06" << march6;
    QTest::newRow("de_DE, shown form") << "de_DE.UTF-8"
                                       << "06.03.2012" << march6;
    QTest::newRow("de_DE, slashes") << "de_DE.UTF-8"
                                    << "6/3/2012" << march6;
  }
  void typedDate() {
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QByteArray, answer);
    TRun run(FServer.Display());
    // LC_ALL overrides LC_TIME, so a value inherited from the caller would hide the row's locale.
    run.Unset(QStringLiteral("LC_ALL"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("LOCPATH"), FLocales.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_TIME"), locale);
    // NA leaves the field empty, so the typed text is the whole entry.
    run.WriteRequest("type=date\r\ndate=NA\r\n");
    run.Start(env);
    const QString window = run.WaitForWindow(QStringLiteral("Sélecteur"));
    QVERIFY2(!window.isEmpty(), "no window appeared");
    run.Type(window, typed);
    run.Keys(window, {QStringLiteral("Return")});
    if (!answer.isEmpty()) {
      QCOMPARE(run.WaitForExit(), 0);
      QCOMPARE(run.ReadFile(QStringLiteral("in.data")), answer);
    } else {
      const QString box = run.WaitForWindow(QStringLiteral("Quillon"), 5000);
      QVERIFY2(!box.isEmpty(), "the entry was not refused");
      // Checked before the window is cancelled, since cancelling writes the file too.
      QVERIFY(!run.Exists(QStringLiteral("in.data")));
      // The box goes first, then Escape is sent to the window, which is still open after the
      // refusal.
      run.Keys(box, {QStringLiteral("Return")});
      run.Keys(window, {QStringLiteral("Escape")});
      QCOMPARE(run.WaitForExit(), 0);
      QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("Cancel\r\n"));
    }
    // A locale that exists gives no warning either.
    QCOMPARE(run.StdErr(), QString());
  }
};

QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional.moc"
