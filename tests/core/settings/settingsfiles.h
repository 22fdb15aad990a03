#pragma once
// Small file helpers shared by the settings tests: the fixture folder, reading a file
// whole, writing one (with its folders), and giving one a known modification time.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

inline const QString DataDir = QStringLiteral(QUILLON_TEST_DATA "/settings/");

inline QByteArray Contents(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void Put(const QString &path, const QByteArray &data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(data), data.size());
}

// Sets the file's modification time some days back and returns it.
inline QDateTime StampInThePast(const QString &path) {
  const QDateTime stamp = QDateTime::currentDateTime().addDays(-2);
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite) ||
      !file.setFileTime(stamp, QFileDevice::FileModificationTime))
    return QDateTime();
  return stamp;
}
