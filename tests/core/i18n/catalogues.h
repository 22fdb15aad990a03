#pragma once
// Builds MO catalogues for the translation tests from the .po fixtures, with msgfmt, as
// the build does for the program's own, and sets the machinery up as the program does.

#include "i18n/gnugettext.h"
#include "i18n/ignorelist.h"
#include "i18n/jvgnugettextinit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestCatalogues {

inline QString Fixture(const QString &name) {
  return QStringLiteral(QUILLON_TEST_DATA "/i18n/") + name;
}

// Compiles the fixture po (a file name in tests/data/i18n) into moPath; false on failure.
inline bool Compile(const QString &po, const QString &moPath, bool bigEndian = false) {
  QDir().mkpath(QFileInfo(moPath).absolutePath());
  QStringList args{QStringLiteral("-o"), moPath};
  if (bigEndian) args << QStringLiteral("--endianness=big");
  args << Fixture(po);
  QProcess msgfmt;
  msgfmt.start(QStringLiteral("msgfmt"), args);
  return msgfmt.waitForFinished(30000) && msgfmt.exitStatus() == QProcess::NormalExit &&
         msgfmt.exitCode() == 0;
}

// Compiles po into <directory>/<code>/LC_MESSAGES/default.mo.
inline bool Place(const QString &directory, const QString &code, const QString &po) {
  return Compile(po, directory + u'/' + code + QStringLiteral("/LC_MESSAGES/default.mo"));
}

// Writes raw bytes at <directory>/<code>/LC_MESSAGES/default.mo.
inline bool PlaceBytes(const QString &directory, const QString &code, const QByteArray &bytes) {
  const QString dir = directory + u'/' + code + QStringLiteral("/LC_MESSAGES");
  QDir().mkpath(dir);
  QFile file(dir + QStringLiteral("/default.mo"));
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The machinery as at start-up, in French, reading directory, with the start-up step's
// rules; every text looked up is appended to seen.
inline void StartTranslation(const QString &directory, QStringList &seen) {
  InitGnuGettext();
  SetCatalogueDirectory(directory);
  UseLanguage(QStringLiteral("fr"));
  seen.clear();
  SetLookupObserver([&seen](const QString &text) { seen << text; });
  ResetGlobalIgnoreList();
  JvGnuGettextInitStartup();
}

inline void StopTranslation() {
  DoneGnuGettext();
  ResetGlobalIgnoreList();
}

} // namespace TestCatalogues
