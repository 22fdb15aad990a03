// Start-up as the caller sees it: the language of the window and of its errors, and a
// settings file that cannot be read.

#include "e2e.h"

#include <QFileInfo>

using e2e::TRun;

namespace {
// A copy of the program with its catalogues, in a folder of its own, so that a settings
// file can be put beside it without touching the build.
class TProgramCopy {
public:
  TProgramCopy() {
    const QString exe = FDir.filePath(QStringLiteral("quillon"));
    QFile::copy(e2e::Program(), exe);
    QFile::setPermissions(exe, QFile::permissions(e2e::Program()));
    for (const char *lang : {"fr", "en"}) {
      const QString sub = QStringLiteral("locale/%1/LC_MESSAGES").arg(QLatin1String(lang));
      QDir(FDir.path()).mkpath(sub);
      QFile::copy(QStringLiteral(QUILLON_BINARY_DIR "/") + sub + QStringLiteral("/default.mo"),
                  FDir.filePath(sub + QStringLiteral("/default.mo")));
    }
  }
  QString Exe() const { return FDir.filePath(QStringLiteral("quillon")); }
  QString SettingsFile() const { return FDir.filePath(QStringLiteral("properties/settings.xml")); }
  void WriteSettings(const QByteArray &bytes) {
    QDir(FDir.path()).mkpath(QStringLiteral("properties"));
    QFile f(SettingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

private:
  QTemporaryDir FDir;
};
} // namespace

class TestStartup : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    QVERIFY2(QFile::exists(QStringLiteral(QUILLON_BINARY_DIR "/locale/fr/LC_MESSAGES/default.mo")),
             "the French catalogue was not built");
  }

  // French unless the request asks for English with exactly "us".
  void windowLanguage_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no lang") << QByteArray("type=date\r\ndate=NA\r\n")
                             << QStringLiteral("Sélecteur");
    QTest::newRow("lang=US") << QByteArray("type=date\r\ndate=NA\r\nlang=US\r\n")
                             << QStringLiteral("Sélecteur");
    QTest::newRow("lang=us") << QByteArray("type=date\r\ndate=NA\r\nlang=us\r\n")
                             << QStringLiteral("Selector");
  }
  void windowLanguage() {
    QFETCH(QByteArray, request);
    QFETCH(QString, caption);
    TRun run(FServer.Display());
    run.WriteRequest(request);
    run.Start();
    const QString window = run.WaitForWindow(caption);
    QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no window captioned %1").arg(caption)));
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("NA\r\n"));
  }

  // A run as from ssh, cron or a service (no XDG_RUNTIME_DIR): only in.data is written,
  // no folder appears in the temporary folder, nothing goes to standard error, and the
  // toolkit takes no options from the command line (the first would move the window off
  // the display).
  void nothingButTheAnswer_data() {
    QTest::addColumn<bool>("privateHome");
    QTest::newRow("private home, as Debian makes them") << true;
    QTest::newRow("home others may enter") << false;
  }
  void nothingButTheAnswer() {
    QFETCH(bool, privateHome);
    QTemporaryDir temp;
    QTemporaryDir home;
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!privateHome)
      mode |= QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(home.path(), mode));
    TRun run(FServer.Display());
    run.Unset(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("HOME"), home.path());
    run.WriteRequest("type=date\r\ndate=NA\r\n");
    run.Start(env, {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                    QStringLiteral("-reverse")});
    const QString window = run.WaitForWindow(QStringLiteral("Sélecteur"));
    QVERIFY2(!window.isEmpty(), "no window captioned Sélecteur");
    run.Keys(window, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("NA\r\n"));
    QCOMPARE(run.StdErr(), QString());
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(QDir(run.Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("in.data"), QStringLiteral("out.data")}));
  }

  // A display that cannot be opened is named in one line on standard error, and the
  // program ends with 1 without an answer.
  void unreachableDisplay_data() {
    QTest::addColumn<QString>("x");       // DISPLAY, or empty for none
    QTest::addColumn<QString>("wayland"); // WAYLAND_DISPLAY, or empty for none
    QTest::addColumn<QString>("line");
    QTest::newRow("X server gone")
        << ":239"
        << ""
        << "quillon: cannot show the dialog: cannot open the X display \":239\"";
    QTest::newRow("stale Wayland socket")
        << ""
        << "quillon-gone-0"
        << "quillon: cannot show the dialog: cannot open the Wayland display \"quillon-gone-0\"";
    QTest::newRow("neither")
        << ":239"
        << "quillon-gone-0"
        << "quillon: cannot show the dialog: cannot open the X display \":239\" nor the "
           "Wayland display \"quillon-gone-0\"";
  }
  void unreachableDisplay() {
    QFETCH(QString, x);
    QFETCH(QString, wayland);
    QFETCH(QString, line);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/.X11-unix/X239")));
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TRun run(FServer.Display());
    run.Unset(QStringLiteral("DISPLAY"));
    run.Unset(QStringLiteral("WAYLAND_DISPLAY"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!x.isEmpty()) env.insert(QStringLiteral("DISPLAY"), x);
    if (!wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    run.WriteRequest("type=date\r\ndate=NA\r\n");
    run.Start(env);
    QCOMPARE(run.WaitForExit(), 1);
    QCOMPARE(run.StdErr(), line + u'\n');
    QVERIFY(!run.Exists(QStringLiteral("in.data")));
  }

  // A request date that cannot be read is reported in the chosen language.
  void errorInChosenLanguage_data() {
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("message");
    QTest::newRow("French") << QByteArray("fr")
                            << QStringLiteral("''ab'' n’est pas un nombre entier valide.");
    QTest::newRow("English") << QByteArray("us")
                             << QStringLiteral("''ab'' is not a valid integer value.");
  }
  void errorInChosenLanguage() {
    QFETCH(QByteArray, lang);
    QFETCH(QString, message);
    TRun run(FServer.Display());
    run.WriteRequest("type=date\r\ndate=ab/03/2012\r\nlang=" + lang + "\r\n");
    run.Start();
    const QString box = run.WaitForWindow(QStringLiteral("Application Error"));
    QVERIFY(!box.isEmpty());
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 1);
    const QString err = run.StdErr();
    QVERIFY2(err.contains(message), qPrintable(err));
  }

  // A settings file that is not XML ends the start-up with 217 before any window.
  void unreadableSettings() {
    TProgramCopy program;
    program.WriteSettings("this is not XML");
    TRun run(FServer.Display());
    run.WriteRequest("type=date\r\ndate=05/03/2012\r\n");
    run.WriteRequest("earlier\r\n", QStringLiteral("in.data"));
    run.StartProgram(program.Exe());
    const QString box = run.WaitForWindow(QStringLiteral("Error"));
    QVERIFY2(!box.isEmpty(), "no box captioned Error");
    QVERIFY(run.WaitForWindow(QStringLiteral("Sélecteur"), 500).isEmpty());
    run.Keys(box, {QStringLiteral("Return")});
    QCOMPARE(run.WaitForExit(), 217);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), QByteArray("earlier\r\n"));
    QVERIFY(run.StdErr().contains(QStringLiteral("Runtime error 217 at ")));
  }

  // A well-formed one is read and left as it was.
  void readableSettingsUntouched() {
    TProgramCopy program;
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n<Settings><Window Width=\"200\"/></Settings>\n";
    program.WriteSettings(xml);
    const QDateTime before = QFileInfo(program.SettingsFile()).lastModified();
    TRun run(FServer.Display());
    run.WriteRequest("type=date\r\ndate=05/03/2012\r\n");
    run.StartProgram(program.Exe());
    const QString window = run.WaitForWindow(QStringLiteral("Sélecteur"));
    QVERIFY(!window.isEmpty());
    run.Keys(window, {QStringLiteral("Escape")});
    QCOMPARE(run.WaitForExit(), 0);
    QFile f(program.SettingsFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), xml);
    QCOMPARE(QFileInfo(program.SettingsFile()).lastModified(), before);
  }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
