#pragma once
// What a run as another user needs from a build that user may not enter (a clone in a
// folder only root may enter, say): copies of the program, its catalogues and the
// sanitizer's suppression file in a folder every user may read, for the test's lifetime.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace Unprivileged {

// A folder every user may read and search, removed when the test process ends.
inline QString SharedFolder() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillon-shared-XXXXXX"));
  static const bool open = ::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0;
  return open ? dir.path() : QString();
}

// Copies source to relative in the shared folder, once, readable (and runnable when
// executable) by every user; the copy's path, or empty on failure.
inline QString Share(const QString &source, const QString &relative, bool executable = false) {
  const QString folder = SharedFolder();
  if (folder.isEmpty()) return {};
  const QString target = folder + u'/' + relative;
  if (QFileInfo::exists(target)) return target;
  if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) return {};
  const mode_t mode = executable ? 0755 : 0644;
  return ::chmod(QFile::encodeName(target).constData(), mode) == 0 ? target : QString();
}

// The program with its catalogues beside it, as another user may run it.
inline QString ShareProgram(const QString &buildFolder) {
  for (const char *language : {"fr", "en"}) {
    const QString catalogue =
        QStringLiteral("locale/%1/LC_MESSAGES/default.mo").arg(QLatin1String(language));
    if (Share(buildFolder + u'/' + catalogue, catalogue).isEmpty()) return {};
  }
  return Share(buildFolder + QStringLiteral("/quillon"), QStringLiteral("quillon"), true);
}

// Points the sanitizer's suppressions in env (or, when env has none, in this process's
// environment) at a copy every user may read.
inline void ShareSanitizerOptions(QProcessEnvironment &env) {
  const QString key = QStringLiteral("LSAN_OPTIONS");
  const QString options =
      env.contains(key) ? env.value(key) : QProcessEnvironment::systemEnvironment().value(key);
  QStringList parts = options.split(u':', Qt::SkipEmptyParts);
  for (QString &part : parts) {
    if (!part.startsWith(QStringLiteral("suppressions="))) continue;
    const QString shared = Share(part.mid(13), QStringLiteral("lsan.supp"));
    if (!shared.isEmpty()) part = QStringLiteral("suppressions=") + shared;
  }
  if (!parts.isEmpty()) env.insert(key, parts.join(u':'));
}

} // namespace Unprivileged
