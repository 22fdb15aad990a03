// The base-directory rule over both path syntaxes, with a fake existence test, and the
// three functions for the running executable.

#include "settings/utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>

// Pins down how the folder of an executable, the base folder and the settings folder follow from
// one another. Each table row names its path syntax, so Windows and POSIX rules are both checked
// on whichever system runs the tests. The table tests work on text alone: the folder cut from an
// executable's path goes into the base rule, which learns what exists from a list in the row. The
// last test calls the argument-free functions and compares them with the real folder on disk.
Q_DECLARE_METATYPE(TPathSyntax)

class TestUtils : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Qt Test pairs slots by name: the one ending in _data fills the table, then its partner runs
  // once for each row.
  void exeDirectory_data();
  void exeDirectory();
  void baseAndSettings_data();
  void baseAndSettings();
  void runningExecutable();
};

void TestUtils::exeDirectory_data() {
  QTest::addColumn<TPathSyntax>("syntax");
  QTest::addColumn<QString>("exeFile");
  QTest::addColumn<QString>("expected");

  const auto win = TPathSyntax::Windows;
  const auto posix = TPathSyntax::Posix;
  QTest::newRow("win plain") << win << "C:\\app\\bin\\quillon.exe"
                             << "C:\\app\\bin";
  // Without its separator "D:" would mean the current folder of that drive, so the root has to
  // stay "D:\".
  QTest::newRow("win drive root keeps its separator") << win << "D:\\quillon.exe"
                                                      << "D:\\";
  // The "." is dropped and ".." takes "x" away, which leaves C:\app\bin. This is done on the text,
  // as none of these folders need exist.
  QTest::newRow("win dot and dotdot") << win << "C:\\app\\.\\x\\..\\bin\\quillon.exe"
                                      << "C:\\app\\bin";
  QTest::newRow("win dotdot up to the root") << win << "C:\\app\\..\\quillon.exe"
                                             << "C:\\";
  QTest::newRow("win doubled separators") << win << "C:\\app\\\\bin\\quillon.exe"
                                          << "C:\\app\\bin";
  QTest::newRow("win drive-relative name") << win << "C:quillon.exe"
                                           << "C:";
  // One leading backslash: the root of the current drive, kept as it is.
  QTest::newRow("win root-relative") << win << "\\app\\quillon.exe"
                                     << "\\app";
  // The two leading backslashes survive, although doubled separators further inside a path
  // collapse into one.
  QTest::newRow("win unc") << win << "\\\\srv\\share\\x\\quillon.exe"
                           << "\\\\srv\\share\\x";
  QTest::newRow("win unc share only") << win << "\\\\srv\\share\\quillon.exe"
                                      << "\\\\srv\\share";
  QTest::newRow("posix plain") << posix << "/opt/app/bin/quillon"
                               << "/opt/app/bin";
  QTest::newRow("posix root") << posix << "/quillon"
                              << "/";
  QTest::newRow("posix dot and dotdot") << posix << "/opt/./app/x/../bin/quillon"
                                        << "/opt/app/bin";
  // Only "/" separates names in POSIX syntax, so "a\b" is a single folder name and stays whole.
  QTest::newRow("posix backslash is a name") << posix << "/opt/a\\b/quillon"
                                             << "/opt/a\\b";
}

void TestUtils::exeDirectory() {
  QFETCH(TPathSyntax, syntax);
  QFETCH(QString, exeFile);
  QFETCH(QString, expected);
  QCOMPARE(ExeDirectoryOf(exeFile, syntax), expected);
}

void TestUtils::baseAndSettings_data() {
  QTest::addColumn<TPathSyntax>("syntax");
  QTest::addColumn<QString>("exeFolder");
  // The folders that the fake existence test reports as present.
  QTest::addColumn<QStringList>("existing");
  QTest::addColumn<QString>("base");
  QTest::addColumn<QString>("settings");

  const auto win = TPathSyntax::Windows;
  const auto posix = TPathSyntax::Posix;
  const QStringList winBuild{"C:\\app\\build", "\\\\srv\\share\\build", "\\\\srv\\build"};
  const QStringList posixBuild{"/app/build", "/build"};

  // Two steps up from Release, past Win32, lies C:\app\build. It has the right name and is in the
  // list, so it becomes the base.
  QTest::newRow("win build two up")
      << win << "C:\\app\\build\\Win32\\Release\\" << winBuild << "C:\\app\\build"
      << "C:\\app\\build\\properties";
  // The name alone is not enough: with nothing present, the executable's own folder remains the
  // base.
  QTest::newRow("win build two up but missing on disk")
      << win << "C:\\app\\build\\Win32\\Release\\" << QStringList{}
      << "C:\\app\\build\\Win32\\Release"
      << "C:\\app\\build\\Win32\\Release\\properties";
  QTest::newRow("win plain folder") << win << "C:\\app\\bin\\" << winBuild << "C:\\app\\bin"
                                    << "C:\\app\\bin\\properties";
  QTest::newRow("win build is the exe folder")
      << win << "C:\\app\\build\\" << winBuild << "C:\\app\\build"
      << "C:\\app\\build\\properties";
  // C:\app\build is in the list, but it is only one level up, so it does not count.
  QTest::newRow("win build is the parent")
      << win << "C:\\app\\build\\bin\\" << winBuild << "C:\\app\\build\\bin"
      << "C:\\app\\build\\bin\\properties";
  // The name is compared with case even in Windows syntax: "Build" exists here and is still passed
  // over.
  QTest::newRow("win capital Build")
      << win << "C:\\app\\Build\\Win32\\Debug\\" << QStringList{"C:\\app\\Build"}
      << "C:\\app\\Build\\Win32\\Debug"
      << "C:\\app\\Build\\Win32\\Debug\\properties";
  QTest::newRow("win one below the root") << win << "C:\\tools\\" << winBuild << "C:\\tools"
                                          << "C:\\tools\\properties";
  // The root already ends in a separator, so "properties" is added without a second one.
  QTest::newRow("win drive root") << win << "D:\\" << winBuild << "D:\\"
                                  << "D:\\properties";
  // A bare drive is that drive's current folder, not its root: no separator is put in.
  QTest::newRow("win bare drive") << win << "C:" << winBuild << "C:"
                                  << "C:properties";
  QTest::newRow("win grandparent is the bare drive")
      << win << "C:\\build\\bin\\" << winBuild << "C:\\build\\bin"
      << "C:\\build\\bin\\properties";
  // Two steps up from the unresolved text would end at "..", not at "build". Taking out "x\.."
  // first gives C:\app\build\Win32\Release, whose grandparent matches.
  QTest::newRow("win dotdot resolved first")
      << win << "C:\\app\\build\\x\\..\\Win32\\Release\\" << winBuild << "C:\\app\\build"
      << "C:\\app\\build\\properties";
  QTest::newRow("unc build under a share")
      << win << "\\\\srv\\share\\build\\x\\y\\" << winBuild << "\\\\srv\\share\\build"
      << "\\\\srv\\share\\build\\properties";
  // The share itself is the grandparent of y here, and a share named "build" qualifies like an
  // ordinary folder.
  QTest::newRow("unc share named build")
      << win << "\\\\srv\\build\\x\\y\\" << winBuild << "\\\\srv\\build"
      << "\\\\srv\\build\\properties";
  QTest::newRow("unc share folder") << win << "\\\\srv\\share\\" << winBuild << "\\\\srv\\share"
                                    << "\\\\srv\\share\\properties";

  QTest::newRow("posix build two up")
      << posix << "/app/build/linux/release/" << posixBuild << "/app/build"
      << "/app/build/properties";
  QTest::newRow("posix build is the exe folder")
      << posix << "/app/build/" << posixBuild << "/app/build"
      << "/app/build/properties";
  QTest::newRow("posix build is the parent")
      << posix << "/app/build/bin/" << posixBuild << "/app/build/bin"
      << "/app/build/bin/properties";
  QTest::newRow("posix capital Build")
      << posix << "/app/Build/linux/debug/" << QStringList{"/app/Build"} << "/app/Build/linux/debug"
      << "/app/Build/linux/debug/properties";
  QTest::newRow("posix build just below the root")
      << posix << "/build/x/y/" << posixBuild << "/build"
      << "/build/properties";
  // Two steps up from /usr/bin is "/", which has no name to match.
  QTest::newRow("posix grandparent is the root") << posix << "/usr/bin/" << posixBuild << "/usr/bin"
                                                 << "/usr/bin/properties";
  QTest::newRow("posix one below the root") << posix << "/tools/" << posixBuild << "/tools"
                                            << "/tools/properties";
  QTest::newRow("posix root") << posix << "/" << posixBuild << "/"
                              << "/properties";
}

void TestUtils::baseAndSettings() {
  QFETCH(TPathSyntax, syntax);
  QFETCH(QString, exeFolder);
  QFETCH(QStringList, existing);
  QFETCH(QString, base);
  QFETCH(QString, settings);

  // Lookup is by exact text, so a path asked for with a trailing separator or in other case would
  // count as missing.
  const QSet<QString> present(existing.begin(), existing.end());
  QStringList asked;
  const TDirectoryExists exists = [&](const QString &path) {
    asked.append(path);
    return present.contains(path);
  };

  // The row's folder ends in a separator, so adding a file name gives a full path. The same name
  // serves the POSIX rows, since only the folder part is kept.
  const QString exeDirectory = ExeDirectoryOf(exeFolder + "quillon.exe", syntax);
  QCOMPARE(BaseDirectoryOf(exeDirectory, syntax, exists), base);
  // Starts from the expected base rather than the computed one, so this line checks only how
  // "properties" is joined on.
  QCOMPARE(SettingsDirectoryOf(base, syntax), settings);
  // Only a folder named "build" two levels up is worth asking about, and only once.
  QVERIFY2(asked.size() <= 1, qPrintable(asked.join(", ")));
  for (const QString &path : std::as_const(asked))
    QVERIFY2(path.endsWith("build"), qPrintable(path));
}

void TestUtils::runningExecutable() {
  // The test runs from the build folder, as the program does; none of the three functions
  // may create anything there.
  const QString binaryDir = QFileInfo(QStringLiteral(QUILLON_BINARY_DIR)).canonicalFilePath();
  const QString exeDirectory = QDir::fromNativeSeparators(GetExeDirectory());
  // Both sides are made canonical because the build folder may be reached through a symbolic link.
  QCOMPARE(QFileInfo(exeDirectory).canonicalFilePath(), binaryDir);
  QVERIFY(!exeDirectory.endsWith(u'/') || exeDirectory == u"/");

  QDir grand(exeDirectory);
  // The cd must come first, as it moves grand that dirName then reads. From /src/build/tests/core
  // it arrives at /src/build, so that is the expected base. If cd fails, the executable's folder
  // is expected.
  const bool underBuild = grand.cd("../..") && grand.dirName() == u"build";
  const QString expectedBase = underBuild ? grand.absolutePath() : exeDirectory;
  QCOMPARE(QDir::fromNativeSeparators(GetBaseDirectory()), expectedBase);

  // The folder may be there already, so its state is noted before the call and compared afterwards
  // instead of requiring that it is absent.
  const bool hadProperties = QFileInfo::exists(expectedBase + "/properties");
  QCOMPARE(QDir::fromNativeSeparators(GetSettingsDirectory()), expectedBase + "/properties");
  QCOMPARE(QFileInfo::exists(expectedBase + "/properties"), hadProperties);
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
