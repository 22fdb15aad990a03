// The installed program: `cmake --install` into a temporary prefix and the Debian package
// unpacked into a temporary root, each run from there on a private Xvfb with the
// catalogues and the settings folder of the installed tree.

#include "../e2e/e2e.h"

#include <QFileInfo>

#include <unistd.h>

using e2e::TRun;

namespace {

// Runs a tool to its end and returns its standard output; *ok says whether it succeeded.
QByteArray Tool(const QString &program, const QStringList &args, bool *ok) {
  QProcess p;
  p.start(program, args);
  *ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!*ok) qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
  return p.readAllStandardOutput();
}

// The width and height recorded in a PNG file's header, or (0, 0).
QPair<quint32, quint32> PngSize(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {0, 0};
  const QByteArray head = f.read(24);
  if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
    return {0, 0};
  auto be32 = [&head](int at) {
    return quint32(quint8(head[at])) << 24 | quint32(quint8(head[at + 1])) << 16 |
           quint32(quint8(head[at + 2])) << 8 | quint32(quint8(head[at + 3]));
  };
  return {be32(16), be32(20)};
}

} // namespace

class TestInstall : public QObject {
  Q_OBJECT
  e2e::TXServer FServer;
  QTemporaryDir FRoot;
  QString FPrefix;

  QString Installed(const QString &relative) const { return FPrefix + u'/' + relative; }

  // Runs the program through its link on the PATH, answers with the keys and checks the
  // window's caption and the answer.
  void RunDialog(const QString &program, const QByteArray &request, const QString &caption,
                 const QStringList &keys, const QByteArray &answer) {
    TRun run(FServer.Display());
    run.WriteRequest(request);
    run.StartProgram(program);
    const QString window = run.WaitForWindow(caption);
    QVERIFY2(!window.isEmpty(),
             qPrintable(QStringLiteral("no window captioned %1: %2").arg(caption, run.StdErr())));
    run.Keys(window, keys);
    QCOMPARE(run.WaitForExit(), 0);
    QCOMPARE(run.ReadFile(QStringLiteral("in.data")), answer);
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(FServer.Start(), "Xvfb did not start");
    QVERIFY(FRoot.isValid());
    FPrefix = FRoot.filePath(QStringLiteral("usr"));
    bool ok = false;
    Tool(QStringLiteral(CMAKE_COMMAND),
         {QStringLiteral("--install"), QStringLiteral(QUILLON_BINARY_DIR),
          QStringLiteral("--prefix"), FPrefix},
         &ok);
    QVERIFY2(ok, "cmake --install failed");
  }

  void layout_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "lib/quillon/quillon" << true;
    QTest::newRow("French catalogue") << "lib/quillon/locale/fr/LC_MESSAGES/default.mo" << false;
    QTest::newRow("English catalogue") << "lib/quillon/locale/en/LC_MESSAGES/default.mo" << false;
    QTest::newRow("desktop entry") << "share/applications/quillon.desktop" << false;
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/quillon.svg" << false;
    QTest::newRow("manual page") << "share/man/man1/quillon.1.gz" << false;
    QTest::newRow("copyright") << "share/doc/quillon/copyright" << false;
  }
  void layout() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(Installed(path));
    QVERIFY2(info.isFile() && !info.isSymLink(), qPrintable(path));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
  }

  // The link on the PATH is relative, so that a staged or unpacked tree still works.
  void pathLinkIsRelative() {
    const QFileInfo link(Installed(QStringLiteral("bin/quillon")));
    QVERIFY(link.isSymLink());
    QCOMPARE(QFile(link.filePath()).symLinkTarget(),
             QFileInfo(Installed(QStringLiteral("lib/quillon/quillon"))).filePath());
    char target[256] = {};
    QVERIFY(::readlink(QFile::encodeName(link.filePath()).constData(), target, sizeof target - 1) >
            0);
    QCOMPARE(QByteArray(target), QByteArray("../lib/quillon/quillon"));
  }

  void bitmapIcons_data() {
    QTest::addColumn<quint32>("size");
    for (quint32 size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u})
      QTest::newRow(qPrintable(QStringLiteral("%1x%1").arg(size))) << size;
  }
  void bitmapIcons() {
    QFETCH(quint32, size);
    const QString path =
        Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/quillon.png").arg(size));
    QCOMPARE(PngSize(path), qMakePair(size, size));
  }

  // The catalogues found beside the installed executable give the French caption; English
  // when the request asks for it.
  void runsFromPrefix_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("French date") << QByteArray("\xEF\xBB\xBFtype=date\r\ndate=05/03/2012\r\n")
                                 << QStringLiteral("Sélecteur") << QStringList{"Return"}
                                 << QByteArray("5/3/2012\r\n");
    QTest::newRow("English list") << QByteArray("type=list\r\nlang=us\r\nlist=a;b;c\r\n")
                                  << QStringLiteral("Selector") << QStringList{"Down", "Return"}
                                  << QByteArray("b\r\n");
  }
  void runsFromPrefix() {
    QFETCH(QByteArray, request);
    QFETCH(QString, caption);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, answer);
    RunDialog(Installed(QStringLiteral("bin/quillon")), request, caption, keys, answer);
  }

  // The settings folder is <prefix>/lib/quillon/properties: an unreadable settings file
  // there ends the start-up with 217.
  void settingsFolderInsideTree() {
    const QString dir = Installed(QStringLiteral("lib/quillon/properties"));
    QVERIFY(QDir().mkpath(dir));
    {
      QFile f(dir + QStringLiteral("/settings.xml"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("this is not XML");
    }
    TRun run(FServer.Display());
    run.WriteRequest("type=date\r\ndate=05/03/2012\r\n");
    run.StartProgram(Installed(QStringLiteral("bin/quillon")));
    const QString box = run.WaitForWindow(QStringLiteral("Error"));
    QVERIFY2(!box.isEmpty(), "no box captioned Error");
    run.Keys(box, {QStringLiteral("Return")});
    const int code = run.WaitForExit();
    QDir(dir).removeRecursively();
    QCOMPARE(code, 217);
    QVERIFY(!run.Exists(QStringLiteral("in.data")));
  }

  // The Debian package: its dependencies name the Qt libraries, and its files, unpacked
  // into an empty root, make a working program on that root's PATH.
  void debianPackage() {
    QTemporaryDir work;
    bool ok = false;
    Tool(QStringLiteral(CPACK_COMMAND),
         {QStringLiteral("--config"), QStringLiteral(QUILLON_BINARY_DIR "/CPackConfig.cmake"),
          QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), work.path()},
         &ok);
    QVERIFY2(ok, "cpack failed");
    const QStringList debs =
        QDir(work.path()).entryList({QStringLiteral("quillon_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = work.filePath(debs.first());

    const QString depends = QString::fromUtf8(Tool(
        QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, &ok));
    QVERIFY(ok);
    for (const char *package :
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6xml6", "libqt6svg6"})
      QVERIFY2(depends.contains(QLatin1String(package)),
               qPrintable(QStringLiteral("%1 not in: %2").arg(QLatin1String(package), depends)));
    // The large CJK and emoji fonts are suggested, not pulled in by a default install.
    const QString recommends =
        QString::fromUtf8(Tool(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-f"), deb, QStringLiteral("Recommends")}, &ok));
    const QString suggests = QString::fromUtf8(Tool(
        QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Suggests")}, &ok));
    QVERIFY(recommends.contains(QLatin1String("fonts-dejavu-core")));
    for (const char *package : {"fonts-noto-cjk", "fonts-noto-color-emoji"}) {
      QVERIFY2(!recommends.contains(QLatin1String(package)), qPrintable(recommends));
      QVERIFY2(suggests.contains(QLatin1String(package)), qPrintable(suggests));
    }

    const QString root = work.filePath(QStringLiteral("root"));
    Tool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}, &ok);
    QVERIFY(ok);
    QVERIFY(QFileInfo(root + QStringLiteral("/usr/share/applications/quillon.desktop")).isFile());
    RunDialog(root + QStringLiteral("/usr/bin/quillon"),
              QByteArray("type=range\r\nrange.min=1\r\nrange.max=10\r\n"),
              QStringLiteral("Sélecteur"), {QStringLiteral("Up"), QStringLiteral("Return")},
              QByteArray("2\r\n10\r\n"));
  }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
