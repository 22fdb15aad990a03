// The settings registry: its file at creation, the participants it holds and serves, the
// file switches of LoadFromFile and SaveToFile, and the start-up and end steps.

#include "platform/errors.h"
#include "settings/settings.h"
#include "settings/utils.h"
#include "settings/xmlfilestorage.h"
#include "settingsfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A participant that logs what it was asked, reading and writing the value named after it.
class TRecorder : public ISettingsHandler {
public:
  // The log is held by reference and belongs to the test, so it has to outlive the recorder and
  // the registry that keeps it.
  TRecorder(QString name, QStringList &log) : FName(std::move(name)), FLog(log) {}
  void LoadSettings(TXmlFileStorage &storage) override {
    // "-" is the default for a missing value, so the log tells "not in the file" from a value that
    // was read.
    FLog.append(QStringLiteral("load %1=%2").arg(FName, storage.ReadString(FName, "-")));
  }
  void SaveSettings(TXmlFileStorage &storage) override {
    FLog.append(QStringLiteral("save %1").arg(FName));
    // The written value differs from what the fixtures hold, so a save can be recognised in memory
    // and on disk.
    storage.WriteString(FName, FName + "-saved");
  }

private:
  QString FName;
  QStringList &FLog;
};

// An object that offers no settings interface.
class TPlain : public IInterface {};

} // namespace

// Nearly every test makes a registry on a file in a temporary folder, registers recorders and then
// compares two things: the shared log, which shows who was asked and in what order, and the files,
// which show what was written and when. The last test uses the program's real settings folder
// instead.
class TestSettings : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void noSettingsFile();
  void readsFileAndLeavesItUnchanged_data();
  void readsFileAndLeavesItUnchanged();
  void badFileFailsCreation_data();
  void badFileFailsCreation();
  void storageBelongsToItsOwner();
  void registration();
  void passStopsAtEntryWithoutInterface();
  void singleParticipant();
  void loadFromFile();
  void saveToFileWritesOldFileFirst();
  void startupAndShutdown();
};

void TestSettings::noSettingsFile() {
  QTemporaryDir temp;
  // Neither the file nor its folder exists, and the end of the test checks that this is still so.
  const QString file = temp.filePath("properties/settings.xml");
  QStringList log;
  {
    // The owner is declared first, so the registry goes before it and the storage goes last, with
    // the owner. Both are gone when the checks after the block look at the disk.
    QObject owner;
    TGlobalSettings settings(&owner, file);
    QCOMPARE(settings.Storage()->FullFileName(), file);
    QVERIFY(settings.Storage()->AutoFlush());
    QVERIFY(!settings.Storage()->AutoReload());
    QVERIFY(!settings.Storage()->FlushOnDestroy());
    QVERIFY(!settings.Storage()->SynchronizeFlushReload());
    QCOMPARE(settings.Storage()->Location(), TFileLocation::Custom);
    settings.RegisterHandler(std::make_shared<TRecorder>("Value", log));
    settings.ReadSettings();
  }
  QCOMPARE(log, QStringList{"load Value=-"});
  // Creating, reading and destroying left nothing behind, not even the "properties" folder.
  QVERIFY(QDir(temp.path()).isEmpty());
}

void TestSettings::readsFileAndLeavesItUnchanged_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("value");
  QTest::newRow("root Configuration") << "good.xml"
                                      << "from-file";
  QTest::newRow("another root name") << "otherroot.xml"
                                     << "other-root";
}

void TestSettings::readsFileAndLeavesItUnchanged() {
  QFETCH(QString, fixture);
  QFETCH(QString, value);
  QTemporaryDir temp;
  const QString file = temp.filePath("properties/settings.xml");
  const QByteArray original = Contents(DataDir + fixture);
  Put(file, original);
  // With the time set two days back, a rewrite shows even if it puts the same bytes into the file.
  const QDateTime stamp = StampInThePast(file);
  QVERIFY(stamp.isValid());

  QStringList log;
  {
    QObject owner;
    TGlobalSettings settings(&owner, file);
    // The document in memory has the root "Configuration" for both fixtures, also for the one
    // whose file names it otherwise, and the value is still found under it.
    QCOMPARE(settings.Storage()->Document().documentElement().tagName(), "Configuration");
    settings.RegisterHandler(std::make_shared<TRecorder>("Value", log));
    settings.ReadSettings();
  }
  QCOMPARE(log, QStringList{"load Value=" + value});
  QCOMPARE(Contents(file), original);
  QCOMPARE(QFileInfo(file).lastModified(), stamp);
  // No other file may appear beside the settings, such as a backup or a temporary one.
  QCOMPARE(QDir(temp.filePath("properties")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
           QStringList{"settings.xml"});
}

void TestSettings::badFileFailsCreation_data() {
  QTest::addColumn<QString>("fixture");
  QTest::newRow("truncated") << "truncated.xml";
  QTest::newRow("binary") << "binary.xml";
  QTest::newRow("empty") << "empty.xml";
  QTest::newRow("text that is not XML") << "notxml.xml";
}

void TestSettings::badFileFailsCreation() {
  QFETCH(QString, fixture);
  QObject owner;
  // The fixture is used where it lies, without a copy, since a creation that fails is not expected
  // to write.
  QVERIFY_THROWS_EXCEPTION(EXmlStorageError, TGlobalSettings(&owner, DataDir + fixture));
  // The storage of the failed creation was not handed to the owner.
  QVERIFY(owner.children().isEmpty());
}

void TestSettings::storageBelongsToItsOwner() {
  QTemporaryDir temp;
  auto owner = std::make_unique<QObject>();
  auto settings = std::make_unique<TGlobalSettings>(owner.get(), temp.filePath("settings.xml"));
  // A QPointer turns null when its object is destroyed, so the lifetime can be followed without
  // touching freed memory.
  const QPointer<TXmlFileStorage> storage = settings->Storage();
  QCOMPARE(storage->parent(), owner.get());

  // Freeing the registry leaves the storage alive; its owner destroys it.
  auto other = std::make_unique<TGlobalSettings>(owner.get(), temp.filePath("other.xml"));
  settings.reset();
  QVERIFY(!storage.isNull());
  // The owner takes the storages of both registries with it, though "other" is still alive.
  owner.reset();
  QVERIFY(storage.isNull());
  // The registry notices the loss and answers null instead of a pointer to the destroyed storage.
  QVERIFY(other->Storage() == nullptr);
  QStringList log;
  other->RegisterHandler(std::make_shared<TRecorder>("A", log));
  // Without a storage the pass fails before the participant is asked, which is why the log stays
  // empty.
  QVERIFY_THROWS_EXCEPTION(EXmlStorageError, other->ReadSettings());
  QVERIFY(log.isEmpty());
}

void TestSettings::registration() {
  QTemporaryDir temp;
  QStringList log;
  auto a = std::make_shared<TRecorder>("A", log);
  auto b = std::make_shared<TRecorder>("B", log);
  // A weak pointer watches the recorder without keeping it alive.
  const std::weak_ptr<TRecorder> watchA = a;
  {
    TGlobalSettings settings(nullptr, temp.filePath("settings.xml"));
    settings.RegisterHandler(a);
    settings.RegisterHandler(b);
    settings.RegisterHandler(a);
    settings.ReadSettings();
    // The list keeps duplicates: an object registered twice is asked twice, in the order of
    // registration.
    QCOMPARE(log, (QStringList{"load A=-", "load B=-", "load A=-"}));

    // An object that is not registered: nothing happens.
    settings.UnRegisterHandler(std::make_shared<TRecorder>("A", log));
    // Neither a null pointer nor another object with the same name matches an entry, as entries
    // are compared by identity. All three stay.
    settings.UnRegisterHandler(nullptr);
    QCOMPARE(settings.HandlerCount(), 3);

    // Only the first entry of the same object goes.
    log.clear();
    settings.UnRegisterHandler(a);
    settings.WriteSettings();
    // From A, B, A the first A has gone, so B now comes before A.
    QCOMPARE(log, (QStringList{"save B", "save A"}));
    QCOMPARE(settings.Storage()->ReadString("A"), "A-saved");
    // The value is on disk as soon as WriteSettings is done, with no separate call to write the
    // file.
    QVERIFY(Contents(temp.filePath("settings.xml")).contains("<A>A-saved</A>"));

    // The registry keeps its participants alive until they leave the list.
    a.reset();
    // The test's own pointer is gone, so only the entry that is left in the list holds the
    // recorder.
    QVERIFY(!watchA.expired());
  }
  // The end of the registry releases its last entry, and the recorder with it.
  QVERIFY(watchA.expired());
}

// An object without the settings interface can be registered; the error comes only when a pass
// reaches it.
void TestSettings::passStopsAtEntryWithoutInterface() {
  QTemporaryDir temp;
  QStringList log;
  TGlobalSettings settings(nullptr, temp.filePath("settings.xml"));
  settings.RegisterHandler(std::make_shared<TRecorder>("A", log));
  settings.RegisterHandler(std::make_shared<TPlain>());
  settings.RegisterHandler(std::make_shared<TRecorder>("C", log));
  try {
    settings.ReadSettings();
    QFAIL("the pass went through");
  } catch (const EIntfCastError &error) {
    QCOMPARE(error.Message(), "Interface not supported");
  }
  // A was served before the failure and stays served, while C, behind the bad entry, was not
  // asked.
  QCOMPARE(log, QStringList{"load A=-"});
  QVERIFY_THROWS_EXCEPTION(EIntfCastError, settings.WriteSettings());
  QCOMPARE(log, (QStringList{"load A=-", "save A"}));
}

void TestSettings::singleParticipant() {
  QTemporaryDir temp;
  QStringList log;
  TGlobalSettings settings(nullptr, temp.filePath("settings.xml"));
  settings.RegisterHandler(std::make_shared<TRecorder>("A", log));
  const auto outsider = std::make_shared<TRecorder>("B", log);
  // A participant can be served without being registered. Only B appears in the log, so the
  // registered A is left out of these calls.
  settings.ReadSettingsFrom(outsider);
  settings.WriteSettingTo(outsider);
  // Null is ignored: no exception, and nothing added to the log.
  settings.ReadSettingsFrom(nullptr);
  settings.WriteSettingTo(nullptr);
  QCOMPARE(log, (QStringList{"load B=-", "save B"}));
}

void TestSettings::loadFromFile() {
  QTemporaryDir temp;
  const QString first = temp.filePath("first.xml");
  const QString second = temp.filePath("second.xml");
  Put(first, "<Configuration><A>one</A></Configuration>");
  Put(second, "<Configuration><A>two</A></Configuration>");
  QStringList log;
  TGlobalSettings settings(nullptr, first);
  settings.RegisterHandler(std::make_shared<TRecorder>("A", log));

  // The path in use: the file is not read again, participants load from memory.
  Put(first, "<Configuration><A>changed on disk</A></Configuration>");
  // The log shows "one", the value read at creation, although the file now holds another. The
  // check after it shows that the file was not written either.
  settings.LoadFromFile(first);
  QCOMPARE(log, QStringList{"load A=one"});
  QVERIFY(Contents(first).contains("changed on disk"));

  // Another path: the document goes to the old file, then the new one is read.
  settings.LoadFromFile(second);
  QCOMPARE(log, (QStringList{"load A=one", "load A=two"}));
  // The old file now holds "one" again: the switch wrote the document from memory over the change
  // made on disk.
  QVERIFY(Contents(first).contains("<A>one</A>"));

  // The root element is never closed, so reading the new file fails and the error reaches the
  // caller.
  Put(temp.filePath("bad.xml"), "<Configuration>");
  QVERIFY_THROWS_EXCEPTION(EXmlStorageError, settings.LoadFromFile(temp.filePath("bad.xml")));
}

void TestSettings::saveToFileWritesOldFileFirst() {
  QTemporaryDir temp;
  const QString oldFile = temp.filePath("properties/settings.xml");
  const QString newFile = temp.filePath("elsewhere.xml");
  // The target already has a value of its own, which shows whether saving replaces the file or
  // adds to it.
  Put(newFile, "<Configuration><Kept>yes</Kept></Configuration>");
  QStringList log;
  TGlobalSettings settings(nullptr, oldFile);
  settings.RegisterHandler(std::make_shared<TRecorder>("A", log));
  QVERIFY(!QFileInfo::exists(temp.filePath("properties")));

  // The steps inside follow one another: write the document to the old path, read the new file,
  // then let the participants write into that. In another order the participant's value would land
  // in the old file, or the target's own values would be lost.
  settings.SaveToFile(newFile);
  // The old file was written first, its folder created for it, with the empty document.
  const QByteArray old = Contents(oldFile);
  // An empty root proves that the old file was written before the participant was asked.
  QVERIFY2(old.contains("<Configuration/>"), old.constData());
  // The participant's value went to the new file, on top of what it held.
  const QByteArray saved = Contents(newFile);
  QVERIFY2(saved.contains("<Kept>yes</Kept>") && saved.contains("<A>A-saved</A>"),
           saved.constData());
  // The switch asks participants to save only; none of them loads from the new file.
  QCOMPARE(log, QStringList{"save A"});
}

void TestSettings::startupAndShutdown() {
  // The real settings folder of the test executable: the build folder's "properties".
  const QString directory = GetSettingsDirectory();
  QCOMPARE(SettingsFileName(), QDir(directory).filePath("settings.xml"));
  // A folder that is already there may hold real settings, and the last check could not tell it
  // from one made by the test.
  if (QFileInfo::exists(directory)) QSKIP("the build folder has a settings folder of its own");

  QObject owner;
  // Start-up fills the global pointer and ties the storage to the given owner, not to the
  // registry.
  SettingsStartup(&owner);
  QVERIFY(GlobalSettings != nullptr);
  const QPointer<TXmlFileStorage> storage = GlobalSettings->Storage();
  QCOMPARE(storage->parent(), &owner);
  QCOMPARE(storage->FullFileName(), SettingsFileName());
  SettingsShutdown();
  QVERIFY(GlobalSettings == nullptr);
  // Shutting down frees the registry only; the storage lives on until its owner goes.
  QVERIFY(!storage.isNull());
  // A second call finds the global pointer null and has nothing left to do.
  SettingsShutdown();
  // Starting and ending without any change leaves no folder behind.
  QVERIFY(!QFileInfo::exists(directory));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
