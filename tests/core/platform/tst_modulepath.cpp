// The executable's path, with and without an application object.

#include "childcase.h"
#include "platform/modulepath.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

int RunChild(const QString &caseName, const QString &) {
  // The case is worth something only without an application object, so a child that has one
  // refuses with code 2 instead of reporting a path.
  if (caseName != u"noapplication" || QCoreApplication::instance()) return 2;
  ChildCase::Report(GetModuleFileName() + u'\n' + GetModuleDirectory());
  return 0;
}

} // namespace

// The path is checked against the build folder while an application object exists, then a child
// without one must report the same two paths.
class TestModulePath : public QObject {
  Q_OBJECT

public:
  // The false lets the child run its case without an application object, which RunChild insists
  // on.
  static void initMain() { ChildCase::RunIfChild(RunChild, false); }

private Q_SLOTS:
  void withApplication() {
    const QString file = GetModuleFileName();
    // Canonical paths are compared, so a build folder reached through a symbolic link still
    // matches.
    QCOMPARE(QFileInfo(file).canonicalFilePath(),
             QFileInfo(QStringLiteral(QUILLON_BINARY_DIR "/tst_modulepath")).canonicalFilePath());
    const QString dir = GetModuleDirectory();
    QVERIFY(!dir.endsWith(u'/'));
    QCOMPARE(QFileInfo(dir).canonicalFilePath(),
             QFileInfo(QStringLiteral(QUILLON_BINARY_DIR)).canonicalFilePath());
    // Folder and file name must join to exactly the full path, here without resolving links.
    QCOMPARE(dir + u'/' + QFileInfo(file).fileName(), file);
  }

  void withoutApplication() {
    const ChildCase::TResult result =
        ChildCase::Run(QStringLiteral("noapplication"), QDir::tempPath(), false);
    QCOMPARE(result.ExitCode, 0);
    QCOMPARE(result.Output, GetModuleFileName() + u'\n' + GetModuleDirectory());
  }
};

QTEST_GUILESS_MAIN(TestModulePath)
#include "tst_modulepath.moc"
