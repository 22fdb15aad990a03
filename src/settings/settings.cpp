/*
 * Keeps a list of participants and has them load from or save to one XML storage, in a pass over
 * the whole list or one at a time. Passes and single calls take the storage from CheckedStorage,
 * which raises once the storage's owner has destroyed it. SettingsStartup creates the shared
 * registry and SettingsShutdown frees it, so GlobalSettings is usable only between the two.
 */
#include "settings/settings.h"

#include "platform/errors.h"
#include "platform/platformtexts.h"
#include "settings/utils.h"
#include "settings/xmlfilestorage.h"

#include <QDir>
#include <algorithm>

namespace {
const char *const SSettingsStorageGone = RESSTR("The settings storage no longer exists");
}

TGlobalSettings *GlobalSettings = nullptr;

QString SettingsFileName() {
  const QString directory = GetSettingsDirectory();
  return directory + (NativePathSyntax() == TPathSyntax::Windows ? u'\\' : u'/') +
         QStringLiteral("settings.xml");
}

TGlobalSettings::TGlobalSettings(QObject *storageOwner)
    : TGlobalSettings(storageOwner, SettingsFileName()) {}

TGlobalSettings::TGlobalSettings(QObject *storageOwner, const QString &settingsFile) {
  // Until the file has been read the storage is ours, so a failed read leaves nothing behind.
  auto storage = std::make_unique<TXmlFileStorage>();
  storage->SetAutoFlush(true);
  storage->SetAutoReload(false);
  storage->SetFlushOnDestroy(false);
  // The location comes before the file name: with no name yet nothing is read here, and
  // SetFileName then does the one read with the path taken as given.
  storage->SetLocation(TFileLocation::Custom);
  storage->SetFileName(settingsFile);
  storage->SetRootNodeName(QStringLiteral("Configuration"));
  storage->SetSynchronizeFlushReload(false);
  // The parent is set only after the file was read; until then the unique_ptr frees the storage if
  // a setter raises.
  storage->setParent(storageOwner);
  FOwnsStorage = storageOwner == nullptr;
  FStorage = storage.release();
}

TGlobalSettings::~TGlobalSettings() {
  // The participants are released first, so one destroyed here can still reach a storage that the
  // registry owns.
  FGlobalSettings.clear();
  if (FOwnsStorage) delete FStorage.data();
}

void TGlobalSettings::RegisterHandler(TInterfaceRef object) {
  FGlobalSettings.push_back(std::move(object));
}

void TGlobalSettings::UnRegisterHandler(const TInterfaceRef &object) {
  const auto it =
      std::find_if(FGlobalSettings.begin(), FGlobalSettings.end(), [&](const TInterfaceRef &entry) {
        return SameObject(entry.get(), object.get());
      });
  if (it != FGlobalSettings.end()) FGlobalSettings.erase(it);
}

TXmlFileStorage *TGlobalSettings::Storage() const {
  return FStorage.data();
}

TXmlFileStorage &TGlobalSettings::CheckedStorage() const {
  if (!FStorage) throw EXmlStorageError(LoadResString(SSettingsStorageGone));
  return *FStorage;
}

void TGlobalSettings::Pass(TPass pass) {
  TXmlFileStorage &storage = CheckedStorage();
  // A copy, so a participant that registers or unregisters others during the pass neither
  // shifts the entries still to come nor loses its own reference while it runs.
  const std::vector<TInterfaceRef> entries = FGlobalSettings;
  for (const TInterfaceRef &entry : entries) {
    const auto handler = AsSettingsHandler(entry);
    if (pass == TPass::Load)
      handler->LoadSettings(storage);
    else
      handler->SaveSettings(storage);
  }
}

void TGlobalSettings::ReadSettings() {
  Pass(TPass::Load);
}

void TGlobalSettings::WriteSettings() {
  Pass(TPass::Save);
}

void TGlobalSettings::ReadSettingsFrom(const std::shared_ptr<ISettingsHandler> &handler) {
  if (handler) handler->LoadSettings(CheckedStorage());
}

void TGlobalSettings::WriteSettingTo(const std::shared_ptr<ISettingsHandler> &handler) {
  if (handler) handler->SaveSettings(CheckedStorage());
}

void TGlobalSettings::LoadFromFile(const QString &filePath) {
  CheckedStorage().SetFileName(filePath);
  ReadSettings();
}

void TGlobalSettings::SaveToFile(const QString &filePath) {
  // An existing target file is read before the pass, so values in it that no participant writes
  // are kept.
  CheckedStorage().SetFileName(filePath);
  WriteSettings();
}

void SettingsStartup(QObject *storageOwner) {
  // The old registry goes first, so when the constructor raises, the pointer is already null.
  SettingsShutdown();
  GlobalSettings = new TGlobalSettings(storageOwner);
}

void SettingsShutdown() {
  delete GlobalSettings;
  GlobalSettings = nullptr;
}
