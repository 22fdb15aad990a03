#pragma once
// The settings registry: participants that load their settings from, and save them to,
// one XML settings file, all at once or one at a time; and its one instance for the run.

#include "settings/settingsintf.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QObject;
class TXmlFileStorage;

class TGlobalSettings {
public:
  // Creates the storage on the settings file (the settings folder's "settings.xml"), which
  // is read when it exists. The storage is a child of storageOwner, which destroys it; the
  // registry never does, except that without an owner it keeps the storage itself.
  // Raises EXmlStorageError when the file exists but cannot be read.
  explicit TGlobalSettings(QObject *storageOwner);
  // The same on a given settings file.
  TGlobalSettings(QObject *storageOwner, const QString &settingsFile);
  ~TGlobalSettings();
  TGlobalSettings(const TGlobalSettings &) = delete;
  TGlobalSettings &operator=(const TGlobalSettings &) = delete;

  // Appends a participant; no check for duplicates or for ISettingsHandler.
  void RegisterHandler(TInterfaceRef object);
  // Removes the first entry that is the same object; nothing happens when there is none.
  void UnRegisterHandler(const TInterfaceRef &object);
  // The number of entries, duplicates counted.
  int HandlerCount() const { return static_cast<int>(FGlobalSettings.size()); }

  // Every participant loads from, or saves to, the storage in registration order. An entry
  // without ISettingsHandler stops the pass with EIntfCastError; those before it were served.
  // The pass runs over the entries as they stood when it began.
  void ReadSettings();
  void WriteSettings();
  // One participant alone, registered or not; nothing happens for an empty reference.
  void ReadSettingsFrom(const std::shared_ptr<ISettingsHandler> &handler);
  void WriteSettingTo(const std::shared_ptr<ISettingsHandler> &handler);
  // Switches the storage to another file (see TXmlFileStorage::SetFileName), then passes
  // over the participants.
  void LoadFromFile(const QString &filePath);
  void SaveToFile(const QString &filePath);

  // The storage; null once its owner has destroyed it.
  TXmlFileStorage *Storage() const;

private:
  enum class TPass { Load, Save };
  void Pass(TPass pass);
  TXmlFileStorage &CheckedStorage() const;

  std::vector<TInterfaceRef> FGlobalSettings;
  QPointer<TXmlFileStorage> FStorage;
  bool FOwnsStorage = false;
};

// The registry for the whole run; null before the start-up step and after the end step.
extern TGlobalSettings *GlobalSettings;

// The settings file the registry reads: GetSettingsDirectory() and "settings.xml".
QString SettingsFileName();

// Start-up step: creates GlobalSettings with its storage owned by storageOwner (the
// application object). Raises when the settings file cannot be read; GlobalSettings then
// stays null.
void SettingsStartup(QObject *storageOwner);
// End step: frees GlobalSettings and clears it; the storage is left to its owner.
void SettingsShutdown();
