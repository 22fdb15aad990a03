#include "platform/modulepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <string>
#include <windows.h>
// The system's header maps this name to its wide-character function.
#undef GetModuleFileName
#else
#include <QFile>
#endif

QString GetModuleFileName() {
  QString path;
  if (QCoreApplication::instance()) {
    path = QCoreApplication::applicationFilePath();
  } else {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
      if (length < buffer.size()) {
        buffer.resize(length);
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    path = QString::fromStdWString(buffer);
#else
    // Before the application object exists the kernel's link is the only reliable source.
    path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#endif
  }
  return QDir::toNativeSeparators(path);
}

QString GetModuleDirectory() {
  const QString path = GetModuleFileName();
  if (path.isEmpty()) return {};
  return QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(path)).absolutePath());
}
