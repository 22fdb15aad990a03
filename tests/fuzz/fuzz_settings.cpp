// Arbitrary bytes as the settings file: the registry is created on it as at start-up,
// which reads it through the XML storage; a file that cannot be read must raise
// EXmlStorageError and nothing else. A file that was read is never written, and the
// values under its root element read back as the storage offers them.

#include "fuzzcheck.h"

#include "platform/errors.h"
#include "settings/settings.h"
#include "settings/xmlfilestorage.h"

#include <QByteArray>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString SettingsFile;

QByteArray ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads every value the document's first levels name, by the paths a participant would use.
void ReadValues(TXmlFileStorage &storage) {
  const QDomElement root = storage.Document().documentElement();
  FUZZ_CHECK(root.tagName() == QStringLiteral("Configuration"),
             "the root is not named Configuration");
  int visited = 0;
  for (QDomElement group = root.firstChildElement(); !group.isNull() && visited < 32;
       group = group.nextSiblingElement(), ++visited) {
    try {
      FUZZ_CHECK(storage.ValueExists(group.tagName()), "an element of the document does not exist");
      (void)storage.ReadString(group.tagName(), QStringLiteral("default"));
      for (QDomElement value = group.firstChildElement(); !value.isNull() && visited < 32;
           value = value.nextSiblingElement(), ++visited) {
        const QString path = group.tagName() + u'/' + value.tagName();
        (void)storage.ReadInteger(path, 0);
        (void)storage.ReadBoolean(path, false);
      }
    } catch (const EXmlStorageError &) {
      // A name the storage does not take as a path: reported, not a crash.
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char pattern[] = "/tmp/quillon-fuzz-settings-XXXXXX";
  const char *dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  SettingsFile = QString::fromLocal8Bit(dir) + QStringLiteral("/settings.xml");
  std::atexit([] { QDir(QFileInfo(SettingsFile).absolutePath()).removeRecursively(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  {
    QFile file(SettingsFile);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(bytes) == bytes.size(),
               "the settings file could not be written");
  }
  try {
    TGlobalSettings settings(nullptr, SettingsFile);
    FUZZ_CHECK(settings.Storage() != nullptr, "a registry without its storage");
    ReadValues(*settings.Storage());
    settings.ReadSettings();
  } catch (const EXmlStorageError &) {
    // Not well-formed: the start-up step fails, which the program reports.
  }
  FUZZ_CHECK(ReadAll(SettingsFile) == bytes, "the settings file was changed");
  return 0;
}
