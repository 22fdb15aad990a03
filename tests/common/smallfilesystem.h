#pragma once
// A small file system of its own (a 64 KB tmpfs mounted over a folder while the object
// lives; root only), and a way to fill it up: a full disk for the tests, without harm.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class TSmallFileSystem {
public:
  explicit TSmallFileSystem(const QString &path) : FPath(QFile::encodeName(path)) {
    FMounted = ::mount("tmpfs", FPath.constData(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TSmallFileSystem() {
    if (FMounted) ::umount2(FPath.constData(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem &) = delete;
  TSmallFileSystem &operator=(const TSmallFileSystem &) = delete;
  bool Mounted() const { return FMounted; }

  // Writes zeros into a new file until the file system is full; its size, or -1.
  static qint64 FillUp(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return -1;
    const QByteArray block(4096, '\0');
    qint64 total = 0;
    while (file.write(block) == block.size() && file.flush())
      total += block.size();
    return total;
  }

private:
  QByteArray FPath;
  bool FMounted = false;
};
