#include "platform/modulepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QFile>

QString GetModuleFileName() {
  QString path;
  if (QCoreApplication::instance()) {
    path = QCoreApplication::applicationFilePath();
  } else {
    // Before the application object exists the kernel's link is the only reliable source.
    path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  }
  return QDir::toNativeSeparators(path);
}

QString GetModuleDirectory() {
  const QString path = GetModuleFileName();
  if (path.isEmpty()) return {};
  return QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(path)).absolutePath());
}
