// The translation machinery: the language step, where catalogues are looked for, the
// start-up language, unusable catalogues, platform texts and Qt's own texts.

#include "catalogues.h"
#include "i18n/gnugettext.h"
#include "i18n/languagestep.h"
#include "i18n/qtbridge.h"
#include "platform/platformtexts.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <clocale>
#include <map>
#include <optional>

// Stands in for the window: one writable text.
class TCaptioned : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
  QString Caption() const { return FCaption; }
  void SetCaption(const QString &caption) { FCaption = caption; }

private:
  QString FCaption;
};

namespace {

// Sets environment variables for one test and puts the old values back afterwards
// (a null value unsets).
class TEnvironment {
public:
  void Set(const char *name, const QString &value) {
    // Only the first Set of a name saves its value, so setting the same variable twice still
    // restores what stood there before the test. The nullopt records "was not set", which differs
    // from set but empty.
    if (!FSaved.count(name))
      FSaved[name] =
          qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    // Null and empty part ways here: QString() unsets the variable, while u""_qs is not null and
    // sets it to an empty string. The row "empty LANG, user locale" depends on that.
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value.toLocal8Bit());
  }
  // Because a test keeps this object as a local, the values also come back when a failed QCOMPARE
  // returns from the test early.
  ~TEnvironment() {
    for (const auto &[name, value] : FSaved) {
      if (value)
        qputenv(name.c_str(), *value);
      else
        qunsetenv(name.c_str());
    }
  }

private:
  std::map<std::string, std::optional<QByteArray>> FSaved;
};

// One call of the localization problem handler, kept so that a test can count the boxes and
// compare their texts.
struct TProblem {
  QString Caption, Text;
};

} // namespace

// The machinery is state shared by the whole process, so each test sets it up through Start or
// InitGnuGettext, and cleanup takes it down again before the next row.
class TestGnuGettext : public QObject {
  Q_OBJECT
  std::optional<QTemporaryDir> FDir;
  // Filled by the handler that Start installs; an empty list at the end of a test means that
  // nothing was reported to the user.
  QList<TProblem> FProblems;
  // Unlike FDir this lives as long as the test object, so localedef has to run only for the first
  // row of startupLanguage.
  QTemporaryDir FLocales; // compiled system locales for the start-up language

  QString Dir() const { return FDir->path(); }

  // The machinery as the program sets it up, pointed at this test's catalogues.
  void Start(const QString &language) {
    // InitGnuGettext comes first because it points the machinery at the locale directory beside
    // the executable (see catalogueDirectory); called after SetCatalogueDirectory it would put
    // that default back.
    InitGnuGettext();
    SetCatalogueDirectory(Dir());
    SetLocalizationProblemHandler([this](const QString &caption, const QString &text) {
      FProblems.append({caption, text});
    });
    // A null language keeps the start-up language that InitGnuGettext took from the environment,
    // which platformTexts needs. An empty code is not null and is really selected.
    if (!language.isNull()) UseLanguage(language);
  }

private Q_SLOTS:
  // Replacing the temporary directory deletes the previous one with its files, so no row can find
  // a catalogue that an earlier row placed.
  void init() {
    FDir.emplace();
    QVERIFY(FDir->isValid());
    FProblems.clear();
  }

  // Qt Test calls this after a failed test too. From here on look-ups give the source text again,
  // as the last check of platformTexts shows.
  void cleanup() { DoneGnuGettext(); }

  // Only the exact text "us" selects English. Another letter case, a blank at either end, "en"
  // itself, an empty value and a missing line all end in French.
  void languageStep_data() {
    QTest::addColumn<QString>("lang"); // null: no "lang" line
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::newRow("us") << u"us"_qs << u"en"_qs << u"Picker"_qs;
    QTest::newRow("US") << u"US"_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("Us") << u"Us"_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("leading blank") << u" us"_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("trailing blank") << u"us "_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("en") << u"en"_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("fr") << u"fr"_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("empty") << u""_qs << u"fr"_qs << u"Sélecteur"_qs;
    QTest::newRow("absent") << QString() << u"fr"_qs << u"Sélecteur"_qs;
  }

  void languageStep() {
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QString, caption);
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    QVERIFY(TestCatalogues::Place(Dir(), u"en"_qs, u"en.po"_qs));
    // German is neither of the possible outcomes, so the language checked below can only have been
    // set by the step. The caption has to be in place before the step runs, since the step
    // translates what the window holds at that moment.
    Start(u"de"_qs);
    TCaptioned window;
    window.SetCaption(u"Selector"_qs);
    RunLanguageStep(lang, &window);
    QCOMPARE(GetCurrentLanguage(), language);
    QCOMPARE(window.Caption(), caption);
    QVERIFY(FProblems.isEmpty());
  }

  // The full code first, then its first two characters; never a longer code after a
  // shorter one. A file that is not a catalogue counts as none.
  void catalogueChoice_data() {
    QTest::addColumn<QStringList>("placed"); // code=fixture
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("selector");
    QTest::newRow("fr_FR falls back to fr")
        << QStringList{u"fr=basic.po"_qs} << u"fr_FR"_qs << u"Sélecteur"_qs;
    QTest::newRow("fr does not try fr_FR")
        << QStringList{u"fr_FR=basic.po"_qs} << u"fr"_qs << u"Selector"_qs;
    QTest::newRow("full code wins")
        << QStringList{u"fr_FR=en.po"_qs, u"fr=basic.po"_qs} << u"fr_FR"_qs << u"Picker"_qs;
    QTest::newRow("corrupt full code, good short one")
        << QStringList{u"fr_FR=garbage"_qs, u"fr=basic.po"_qs} << u"fr_FR"_qs << u"Sélecteur"_qs;
    QTest::newRow("French with only the English catalogue")
        << QStringList{u"en=en.po"_qs} << u"fr"_qs << u"Selector"_qs;
    QTest::newRow("no catalogue at all") << QStringList{} << u"fr"_qs << u"Selector"_qs;
    QTest::newRow("one-letter code") << QStringList{u"f=basic.po"_qs} << u"f"_qs << u"Sélecteur"_qs;
    QTest::newRow("empty code") << QStringList{u"fr=basic.po"_qs} << u""_qs << u"Selector"_qs;
  }

  void catalogueChoice() {
    QFETCH(QStringList, placed);
    QFETCH(QString, language);
    QFETCH(QString, selector);
    for (const QString &item : placed) {
      // The text before the first "=" is the code and the rest the fixture: "fr_FR=en.po" places
      // en.po under fr_FR. The name "garbage" stands for bytes made here, not for a fixture file.
      const QString code = item.section(u'=', 0, 0), fixture = item.section(u'=', 1);
      if (fixture == u"garbage")
        QVERIFY(TestCatalogues::PlaceBytes(Dir(), code, QByteArray(300, '\x7f')));
      else
        QVERIFY(TestCatalogues::Place(Dir(), code, fixture));
    }
    Start(language);
    QCOMPARE(GetText(u"Selector"_qs), selector);
    // Falling back to the short code, to the source text or past a corrupt file is silent in each
    // of these rows.
    QCOMPARE(FProblems.size(), 0);
  }

  // A file at the catalogue's place that is not a catalogue: as if there were none, and
  // nothing is reported.
  void corruptCatalogue_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString good = FDir->filePath(u"good.mo"_qs);
    QVERIFY(TestCatalogues::Compile(u"basic.po"_qs, good));
    const QByteArray mo = TestCatalogues::ReadAll(good);
    QByteArray pastEnd = mo;
    // Byte 16 of the header holds the offset of the translations table. The new value lies far
    // beyond the file but is still positive as a signed 32-bit number, so a check for negative
    // offsets alone would let it through.
    qToLittleEndian<quint32>(0x7FFFFFF0, pastEnd.data() + 16);
    QTest::newRow("truncated") << mo.left(mo.size() / 2);
    QTest::newRow("garbage") << QByteArray("not a catalogue at all\n").repeated(20);
    QTest::newRow("offsets past the end") << pastEnd;
    QTest::newRow("empty file") << QByteArray();
  }

  // The three ways to ask must agree that there is no catalogue: GetText and LoadResString hand
  // back the source text, FindText gives nullopt. Translations stay switched on, in contrast to
  // charsetProblem, so another language could still work.
  void corruptCatalogue() {
    QFETCH(QByteArray, bytes);
    QVERIFY(TestCatalogues::PlaceBytes(Dir(), u"fr"_qs, bytes));
    Start(u"fr"_qs);
    QCOMPARE(GetText(u"Selector"_qs), u"Selector"_qs);
    QCOMPARE(LoadResString(PlatformTexts::SInvalidDate), u"Invalid Date"_qs);
    QVERIFY(!FindText(QString(), u"QPlatformTheme"_qs, u"OK"_qs));
    QVERIFY(FProblems.isEmpty());
    QVERIFY(!TranslationsTurnedOff());
  }

  // A catalogue without charset=UTF-8: one box, then no translation for the rest of the
  // run, also in a language chosen later.
  void charsetProblem() {
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"latin1.po"_qs));
    QVERIFY(TestCatalogues::Place(Dir(), u"en"_qs, u"en.po"_qs));
    Start(u"fr"_qs);
    // The box's own texts are looked up while it is shown; that must not show it again.
    SetLocalizationProblemHandler([this](const QString &caption, const QString &text) {
      // The problem is recorded before the nested look-up, so a second box would show as a second
      // entry. A failing QCOMPARE in here returns only from the handler, but the test is still
      // marked as failed.
      FProblems.append({caption, text});
      QCOMPARE(GetText(u"Invalid Date"_qs), u"Invalid Date"_qs);
    });
    QVERIFY2(FProblems.isEmpty(), "the catalogue opens at the first look-up, not before");
    QCOMPARE(GetText(u"Selector"_qs), u"Selector"_qs);
    QCOMPARE(FProblems.size(), 1);
    QCOMPARE(FProblems[0].Caption, u"Localization problem"_qs);
    const QString path = Dir() + u"/fr/LC_MESSAGES/default.mo"_qs;
    QCOMPARE(FProblems[0].Text,
             u"The translation for the language code fr (in %1) does not have charset=utf-8 in "
             "its Content-Type. Translations are turned off."_qs.arg(path));
    QVERIFY(TranslationsTurnedOff());
    QCOMPARE(LoadResString(PlatformTexts::SInvalidDate), u"Invalid Date"_qs);
    TCaptioned window;
    window.SetCaption(u"Selector"_qs);
    // The English catalogue is good and would turn the caption into "Picker"; it stays "Selector"
    // because the switch-off outlasts the change of language.
    RunLanguageStep(u"us", &window);
    QCOMPARE(window.Caption(), u"Selector"_qs);
    QCOMPARE(GetText(u"Invalid Date"_qs), u"Invalid Date"_qs);
    QCOMPARE(FProblems.size(), 1);
  }

  // Read whole at the first look-up after the language was set, kept until it changes.
  void catalogueLifetime() {
    // The machinery starts before the file exists. The translation is still found below, because
    // setting a language does not open anything yet.
    Start(u"fr"_qs);
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    QCOMPARE(GetText(u"Selector"_qs), u"Sélecteur"_qs);
    const QString path = Dir() + u"/fr/LC_MESSAGES/default.mo"_qs;
    QVERIFY(QFile::remove(path));
    // The file is gone by now, so this answer, for a text not asked for before, has to come from
    // the catalogue held in memory.
    QCOMPARE(GetText(u"Date:"_qs), u"Date :"_qs);
    // Setting the same code again also drops the catalogue held in memory; the next look-up goes
    // back to the disk and finds nothing.
    UseLanguage(u"fr"_qs);
    QCOMPARE(GetText(u"Selector"_qs), u"Selector"_qs);
    // Once found missing, the file is not looked for again until the language is set.
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    QCOMPARE(GetText(u"Selector"_qs), u"Selector"_qs);
    UseLanguage(u"fr"_qs);
    QCOMPARE(GetText(u"Selector"_qs), u"Sélecteur"_qs);
  }

  void lookUps() {
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    Start(u"fr"_qs);
    QStringList seen;
    SetLookupObserver([&seen](const QString &text) { seen << text; });
    QCOMPARE(GetText(QString()), QString());
    QCOMPARE(DGetText(u"default"_qs, u""_qs), u""_qs);
    QVERIFY2(seen.isEmpty(), "empty texts are never looked up");
    QCOMPARE(DGetText(u"default"_qs, u"Date:"_qs), u"Date :"_qs);
    // No catalogue exists for the domain "other", so the source text comes back, yet the observer
    // is told of the look-up all the same.
    QCOMPARE(DGetText(u"other"_qs, u"Date:"_qs), u"Date:"_qs);
    QCOMPARE(GetText(u"OK"_qs), u"OK"_qs); // only recorded with a context
    QCOMPARE(FindText(QString(), u"QPlatformTheme"_qs, u"OK"_qs),
             std::optional<QString>(u"D’accord"_qs));
    QCOMPARE(FindText(QString(), u"QDialogButtonBox"_qs, u"Cancel"_qs),
             std::optional<QString>(u"Annuler"_qs));
    // FindText tells a missing entry apart by nullopt, where GetText would return the source text
    // and hide the difference.
    QCOMPARE(FindText(QString(), u"QPlatformTheme"_qs, u"Apply"_qs), std::nullopt);
    // Hits and misses are both recorded, in the order of the calls and without their context: "OK"
    // appears twice, once from GetText without an entry and once from FindText with one.
    QCOMPARE(seen, (QStringList{u"Date:"_qs, u"Date:"_qs, u"OK"_qs, u"OK"_qs, u"Cancel"_qs,
                                u"Apply"_qs}));
  }

  // Platform texts follow the language current when they are loaded: before the language
  // step the start-up language, after it the chosen one.
  void platformTexts_data() {
    // With LANG=en_GB there is no en_GB catalogue, so the first two characters select en and the
    // text reads "Not a date"; the empty request language then switches to French.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("beforeStep");
    QTest::addColumn<QString>("requestLang");
    QTest::addColumn<QString>("afterStep");
    QTest::newRow("de without a catalogue")
        << u"de"_qs << u"Invalid Date"_qs << u"us"_qs << u"Not a date"_qs;
    QTest::newRow("fr_FR.UTF-8") << u"fr_FR.UTF-8"_qs << u"Date non valide"_qs << u"us"_qs
                                 << u"Not a date"_qs;
    QTest::newRow("en_GB, French request")
        << u"en_GB"_qs << u"Not a date"_qs << u""_qs << u"Date non valide"_qs;
  }

  void platformTexts() {
    QFETCH(QString, lang);
    QFETCH(QString, beforeStep);
    QFETCH(QString, requestLang);
    QFETCH(QString, afterStep);
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    QVERIFY(TestCatalogues::Place(Dir(), u"en"_qs, u"en.po"_qs));
    TEnvironment env;
    // LANG must be set before Start, since InitGnuGettext reads the start-up language from the
    // environment and the null argument leaves that choice alone.
    env.Set("LANG", lang);
    Start(QString());
    QCOMPARE(LoadResString(PlatformTexts::SInvalidDate), beforeStep);
    TCaptioned window;
    RunLanguageStep(requestLang, &window);
    QCOMPARE(LoadResString(PlatformTexts::SInvalidDate), afterStep);
    // cleanup calls this a second time after the test, so shutting down twice has to be tolerated.
    DoneGnuGettext();
    QCOMPARE(LoadResString(PlatformTexts::SInvalidDate), u"Invalid Date"_qs);
  }

  // Translation belongs to the main thread: another thread gets the source text. Its look-up comes
  // first here, before any catalogue is open, and must not spoil the one that the main thread
  // makes afterwards.
  void otherThreads() {
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    Start(u"fr"_qs);
    QString inThread;
    std::unique_ptr<QThread> thread(
        QThread::create([&inThread] { inThread = GetText(u"Date:"_qs); }));
    thread->start();
    // Waiting for the thread to end also makes it allowed to read inThread, which the thread
    // writes without a lock.
    QVERIFY(thread->wait(10000));
    QCOMPARE(inThread, u"Date:"_qs);
    QCOMPARE(GetText(u"Date:"_qs), u"Date :"_qs);
  }

  // A LANG that is not empty wins even over LC_ALL and is cut at its first dot, so
  // "pt_BR.ISO-8859-1.x" gives "pt_BR". Otherwise the message locale decides, cut the same way;
  // POSIX and a locale that is not installed both count as "C".
  void startupLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("expected");
    const QString unset;
    QTest::newRow("LANG with codeset") << u"fr_FR.UTF-8"_qs << unset << unset << u"fr_FR"_qs;
    QTest::newRow("LANG cut at the first dot")
        << u"pt_BR.ISO-8859-1.x"_qs << unset << unset << u"pt_BR"_qs;
    QTest::newRow("LANG language only") << u"de"_qs << u"fr_FR.UTF-8"_qs << unset << u"de"_qs;
    QTest::newRow("LANG C.UTF-8") << u"C.UTF-8"_qs << unset << unset << u"C"_qs;
    QTest::newRow("empty LANG, user locale") << u""_qs << u"fr_FR.UTF-8"_qs << unset << u"fr_FR"_qs;
    QTest::newRow("no LANG, message locale") << unset << unset << u"fr_FR.UTF-8"_qs << u"fr_FR"_qs;
    QTest::newRow("no LANG, C.UTF-8") << unset << u"C.UTF-8"_qs << unset << u"C"_qs;
    QTest::newRow("no LANG, POSIX") << unset << u"POSIX"_qs << unset << u"C"_qs;
    QTest::newRow("no LANG, unknown locale") << unset << unset << u"xx_YY.UTF-8"_qs << u"C"_qs;
    QTest::newRow("nothing set") << unset << unset << unset << u"C"_qs;
  }

  void startupLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, expected);
    // The user's locale needs a compiled fr_FR.UTF-8; build one privately.
    const QString locales = FLocales.path();
    if (!QFileInfo::exists(locales + u"/fr_FR.UTF-8"_qs)) {
      QProcess localedef;
      localedef.start(u"localedef"_qs,
                      {u"-i"_qs, u"fr_FR"_qs, u"-f"_qs, u"UTF-8"_qs, locales + u"/fr_FR.UTF-8"_qs});
      QVERIFY(localedef.waitForFinished(60000));
      // The output directory is checked rather than the exit code, because localedef can report
      // mere warnings through a non-zero code although it wrote the locale.
      QVERIFY2(QFileInfo::exists(locales + u"/fr_FR.UTF-8"_qs), localedef.readAllStandardError());
    }
    TEnvironment env;
    // glibc searches LOCPATH for compiled locales, so the private fr_FR.UTF-8 is found on a
    // machine that has not installed it.
    env.Set("LOCPATH", locales);
    env.Set("LANG", lang);
    env.Set("LC_ALL", lcAll);
    env.Set("LC_MESSAGES", lcMessages);
    // Copied into a QByteArray because a later setlocale call may overwrite the string it points
    // to. The comparison below shows that asking for the start-up language leaves the process's
    // locale as it was.
    const QByteArray before = std::setlocale(LC_MESSAGES, nullptr);
    QCOMPARE(GetStartupLanguage(), expected);
    QCOMPARE(QByteArray(std::setlocale(LC_MESSAGES, nullptr)), before);
    InitGnuGettext();
    QCOMPARE(GetCurrentLanguage(), expected);
  }

  // The program's own set-up: catalogues beside the executable.
  void catalogueDirectory() {
    // Start is not used here, as it would replace the very directory that is checked.
    InitGnuGettext();
    QCOMPARE(GetCatalogueDirectory(), QCoreApplication::applicationDirPath() + u"/locale"_qs);
    QCOMPARE(CataloguePath(u"fr"_qs, u"default"_qs),
             QCoreApplication::applicationDirPath() + u"/locale/fr/LC_MESSAGES/default.mo"_qs);
  }

  void qtTranslator() {
    QVERIFY(TestCatalogues::Place(Dir(), u"fr"_qs, u"basic.po"_qs));
    Start(u"fr"_qs);
    TGettextQtTranslator translator;
    // installTranslator refuses a translator that reports itself empty, so this one must claim to
    // have content although it holds no messages of its own.
    QVERIFY(!translator.isEmpty());
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), u"D’accord"_qs);
    QCOMPARE(QCoreApplication::translate("QMessageBox", "Cancel"), u"Annuler"_qs);
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), u"&Undo"_qs);
    // Asked directly, the translator returns a null string for an unknown text. That makes
    // QCoreApplication::translate fall back to the source, which is why the line above still sees
    // "&Undo".
    QCOMPARE(translator.translate("QLineEdit", "&Undo"), QString());
    QCOMPARE(translator.translate("QLineEdit", ""), QString());
    // The translator stays installed and follows the current language at each call; with no
    // English catalogue the same text now comes back untranslated.
    UseLanguage(u"en"_qs); // no English catalogue here
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), u"OK"_qs);
    QVERIFY(QCoreApplication::removeTranslator(&translator));
  }
};

// The main without a GUI still creates a QCoreApplication, which applicationDirPath and
// installTranslator need, and runs without a display.
QTEST_GUILESS_MAIN(TestGnuGettext)
#include "tst_gnugettext.moc"
