// The XML file storage: reading files (and refusing bad ones), switching files, values at
// element paths, and when the document reaches the disk.

#include "platform/errors.h"
#include "settings/xmlfilestorage.h"
#include "settingsfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A storage set up as the registry sets it up, on the given file.
std::unique_ptr<TXmlFileStorage> OpenStorage(const QString &path) {
  auto storage = std::make_unique<TXmlFileStorage>();
  storage->SetLocation(TFileLocation::Custom);
  storage->SetFileName(path);
  return storage;
}

// A root element with elements named "e" inside it, depth levels in all.
QByteArray NestedDocument(int depth) {
  QByteArray bytes = "<Configuration>";
  for (int i = 1; i < depth; ++i)
    bytes += "<e>";
  for (int i = 1; i < depth; ++i)
    bytes += "</e>";
  return bytes + "</Configuration>";
}

} // namespace

class TestXmlFileStorage : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void readsFileAndRenamesRoot_data();
  void readsFileAndRenamesRoot();
  void refusesUnreadableFile_data();
  void refusesUnreadableFile();
  void nestingUpToTheLimitIsRead();
  void missingFileIsEmptyDocument();
  void valuesRoundTrip();
  void invalidPathRaises_data();
  void invalidPathRaises();
  void flushTiming();
  void failedWriteIsSwallowed();
  void fileNameSwitch();
  void autoReload();
};

void TestXmlFileStorage::readsFileAndRenamesRoot_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("value");
  QTest::newRow("root Configuration") << "good.xml"
                                      << "from-file";
  QTest::newRow("another root name") << "otherroot.xml"
                                     << "other-root";
}

void TestXmlFileStorage::readsFileAndRenamesRoot() {
  QFETCH(QString, fixture);
  QFETCH(QString, value);
  const auto storage = OpenStorage(DataDir + fixture);
  QCOMPARE(storage->Document().documentElement().tagName(), "Configuration");
  QCOMPARE(storage->ReadString("Value"), value);
}

void TestXmlFileStorage::refusesUnreadableFile_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("messageStart");
  QTest::newRow("truncated") << "truncated.xml"
                             << "The file";
  QTest::newRow("binary") << "binary.xml"
                          << "The file";
  // An empty file has no root element, so it is not well-formed XML either.
  QTest::newRow("empty") << "empty.xml"
                         << "The file";
  QTest::newRow("text that is not XML") << "notxml.xml"
                                        << "The file";
  // A folder where the file should be: present, but it cannot be opened as a file.
  QTest::newRow("cannot be opened") << ""
                                    << "Cannot open file";
  // What is no regular file could be read for ever or block the start for good.
  QTest::newRow("pipe") << "@pipe"
                        << "Cannot open file";
  QTest::newRow("link to /dev/zero") << "@zero"
                                     << "Cannot open file";
  // Limits no settings file comes near: its size, and the depth of its elements, whose
  // parse slows down with the square of the depth.
  QTest::newRow("larger than 16 MB") << "@large"
                                     << "The file";
  QTest::newRow("nested 100,000 deep") << "@deep"
                                       << "The file";
  QTest::newRow("nested one level too deep") << "@257"
                                             << "The file";
}

void TestXmlFileStorage::refusesUnreadableFile() {
  QFETCH(QString, fixture);
  QFETCH(QString, messageStart);
  QTemporaryDir temp;
  QString path = DataDir + fixture;
  if (fixture.isEmpty()) {
    path = temp.filePath("settings.xml");
    QVERIFY(QDir().mkpath(path));
  } else if (fixture.startsWith(u'@')) {
    path = temp.filePath("settings.xml");
    if (fixture == u"@pipe")
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (fixture == u"@zero")
      QVERIFY(QFile::link("/dev/zero", path));
    else if (fixture == u"@large")
      Put(path, "<Configuration><!--" + QByteArray((16 << 20) + 1, 'x') + "--></Configuration>");
    else
      Put(path, NestedDocument(fixture == u"@deep" ? 100000 : 257));
  }

  TXmlFileStorage storage;
  storage.SetLocation(TFileLocation::Custom);
  try {
    storage.SetFileName(path);
    QFAIL("the file was accepted");
  } catch (const EXmlStorageError &error) {
    QVERIFY2(error.Message().startsWith(messageStart), qPrintable(error.Message()));
    QVERIFY2(error.Message().contains(QDir::toNativeSeparators(path)), qPrintable(error.Message()));
  }
}

void TestXmlFileStorage::nestingUpToTheLimitIsRead() {
  QTemporaryDir temp;
  const QString path = temp.filePath("settings.xml");
  Put(path, NestedDocument(256));
  const auto storage = OpenStorage(path);
  QVERIFY(storage->ValueExists("e/e/e"));
}

void TestXmlFileStorage::missingFileIsEmptyDocument() {
  QTemporaryDir temp;
  const QString path = temp.filePath("sub/settings.xml");
  {
    const auto storage = OpenStorage(path);
    QCOMPARE(storage->FullFileName(), path);
    QCOMPARE(storage->ReadString("Value", "fallback"), "fallback");
    QVERIFY(!storage->ValueExists("Value"));
  }
  QVERIFY(!QFileInfo::exists(temp.filePath("sub")));
}

void TestXmlFileStorage::valuesRoundTrip() {
  QTemporaryDir temp;
  const QString path = temp.filePath("settings.xml");
  {
    const auto storage = OpenStorage(path);
    storage->WriteString("Window/Caption", QString::fromUtf8("Période <1> & \"2\""));
    storage->WriteInteger("Window\\Left", -42);
    storage->WriteBoolean("/Window/Visible/", true);
    storage->WriteString("Empty", QString());
    storage->WriteString("Gone/Inner", "x");
    storage->WriteString("Window/Caption", QString::fromUtf8("Période <1> & \"2\" again"));
    storage->DeleteValue("Gone");
    storage->DeleteValue("Never/There");
  }
  // A second storage sees what the first one wrote to the file.
  const auto storage = OpenStorage(path);
  QCOMPARE(storage->ReadString("Window/Caption"), QString::fromUtf8("Période <1> & \"2\" again"));
  QCOMPARE(storage->ReadInteger("Window/Left", 7), -42);
  QCOMPARE(storage->ReadBoolean("Window/Visible", false), true);
  QVERIFY(storage->ValueExists("Empty"));
  QCOMPARE(storage->ReadString("Empty", "default"), QString());
  QVERIFY(!storage->ValueExists("Gone"));
  QCOMPARE(storage->ReadInteger("Window/Caption", 7), 7);
  QCOMPARE(storage->ReadBoolean("Window/Caption", true), true);
  QCOMPARE(storage->Document().documentElement().elementsByTagName("Caption").size(), 1);
  QVERIFY(Contents(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

void TestXmlFileStorage::invalidPathRaises_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("empty") << "";
  QTest::newRow("separators only") << "//";
  QTest::newRow("starts with a digit") << "Window/1st";
  QTest::newRow("blank inside") << "Window/Left edge";
  QTest::newRow("markup") << "Window/<Left>";
}

void TestXmlFileStorage::invalidPathRaises() {
  QFETCH(QString, path);
  TXmlFileStorage storage;
  QVERIFY_THROWS_EXCEPTION(EXmlStorageError, storage.WriteString(path, "x"));
  QVERIFY_THROWS_EXCEPTION(EXmlStorageError, storage.ReadString(path));
}

void TestXmlFileStorage::flushTiming() {
  QTemporaryDir temp;
  const QString path = temp.filePath("settings.xml");
  const auto storage = OpenStorage(path);

  // Grouped writes reach the file once, when the outermost group ends.
  storage->BeginUpdate();
  storage->BeginUpdate();
  storage->WriteString("A", "1");
  storage->EndUpdate();
  QVERIFY(!QFileInfo::exists(path));
  storage->EndUpdate();
  QVERIFY(Contents(path).contains("<A>1</A>"));

  // Without auto-flush nothing is written until asked.
  storage->SetAutoFlush(false);
  storage->WriteString("A", "2");
  QVERIFY(Contents(path).contains("<A>1</A>"));
  QVERIFY(storage->Flush());
  QVERIFY(Contents(path).contains("<A>2</A>"));

  // A read-only storage never writes.
  storage->SetAutoFlush(true);
  storage->SetReadOnly(true);
  storage->WriteString("A", "3");
  QVERIFY(!storage->Flush());
  QVERIFY(Contents(path).contains("<A>2</A>"));
  storage->SetReadOnly(false);

  // Destroying writes only with FlushOnDestroy.
  {
    auto other = OpenStorage(path);
    other->SetAutoFlush(false);
    other->WriteString("A", "4");
  }
  QVERIFY(Contents(path).contains("<A>2</A>"));
  {
    auto other = OpenStorage(path);
    other->SetAutoFlush(false);
    other->SetFlushOnDestroy(true);
    other->WriteString("A", "5");
  }
  QVERIFY(Contents(path).contains("<A>5</A>"));
}

void TestXmlFileStorage::failedWriteIsSwallowed() {
  QTemporaryDir temp;
  // A regular file stands where the file's folder would have to be created.
  Put(temp.filePath("blocker"), "not a folder");
  const QString path = temp.filePath("blocker/sub/settings.xml");
  const auto storage = OpenStorage(path);
  storage->WriteString("A", "1");
  QVERIFY(!storage->Flush());
  QCOMPARE(storage->ReadString("A"), "1");
  QCOMPARE(Contents(temp.filePath("blocker")), QByteArray("not a folder"));
}

void TestXmlFileStorage::fileNameSwitch() {
  QTemporaryDir temp;
  const QString first = temp.filePath("first.xml");
  Put(first, "<Configuration><A>disk</A></Configuration>");
  const QDateTime old = StampInThePast(first);
  QVERIFY(old.isValid());

  const auto storage = OpenStorage(first);
  storage->SetAutoFlush(false);
  storage->WriteString("A", "memory");

  // The same name: neither written nor read again.
  storage->SetFileName(first);
  QCOMPARE(storage->ReadString("A"), "memory");
  QCOMPARE(QFileInfo(first).lastModified(), old);

  // A name without extension gets ".xml"; the document goes to the old file first, and the
  // new file's folder is created for it only when something is written there.
  const QString second = temp.filePath("deeper/second");
  Put(second + ".xml", "<Other><B>second</B></Other>");
  storage->SetFileName(second);
  QCOMPARE(storage->FileName(), second + ".xml");
  QVERIFY(Contents(first).contains("<A>memory</A>"));
  QCOMPARE(storage->ReadString("B"), "second");
  QVERIFY(!storage->ValueExists("A"));
  QCOMPARE(storage->Document().documentElement().tagName(), "Configuration");

  // Leaving for a file in a missing folder writes the current one and creates nothing yet.
  const QString third = temp.filePath("new/dir/third.xml");
  storage->WriteString("B", "changed");
  storage->SetFileName(third);
  QVERIFY(Contents(second + ".xml").contains("<B>changed</B>"));
  QVERIFY(!QFileInfo::exists(temp.filePath("new")));
  QVERIFY(!storage->ValueExists("B"));

  // Switching back writes the (empty) document to third, creating its folder.
  storage->SetFileName(first);
  QVERIFY(Contents(third).contains("<Configuration"));
  QCOMPARE(storage->ReadString("A"), "memory");
}

void TestXmlFileStorage::autoReload() {
  QTemporaryDir temp;
  const QString path = temp.filePath("settings.xml");
  Put(path, "<Configuration><A>1</A></Configuration>");
  const auto storage = OpenStorage(path);
  Put(path, "<Configuration><A>2</A></Configuration>");
  QCOMPARE(storage->ReadString("A"), "1");
  storage->SetAutoReload(true);
  QCOMPARE(storage->ReadString("A"), "2");
  Put(path, "<Configuration><A>3");
  QVERIFY_THROWS_EXCEPTION(EXmlStorageError, storage->ReadString("A"));
}

QTEST_GUILESS_MAIN(TestXmlFileStorage)
#include "tst_xmlfilestorage.moc"
