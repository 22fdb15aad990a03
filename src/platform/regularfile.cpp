#include "platform/regularfile.h"

#include "platform/systemerrors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TRegularFile::TRegularFile(const QString &fileName) {
  const QByteArray native = QFile::encodeName(fileName);
  struct stat status = {};
  if (::stat(native.constData(), &status) != 0) {
    // Nothing can be there when a part of the path is missing or no folder; any other
    // failure (a folder that may not be searched, say) hides a file that may well be there.
    if (errno == ENOENT || errno == ENOTDIR)
      FState = TState::Missing;
    else
      FReason = SystemErrorText(errno);
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    FState = TState::Folder;
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    FReason = NotARegularFileText();
    return;
  }
  // Not blocking, in case the name has been given to a pipe since it was looked at.
  FFd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (FFd < 0) {
    FReason = SystemErrorText(errno);
    return;
  }
  if (::fstat(FFd, &status) != 0 || !S_ISREG(status.st_mode)) {
    FReason = NotARegularFileText();
    return;
  }
  FState = TState::Open;
  FSize = qint64(status.st_size);
}

TRegularFile::~TRegularFile() {
  if (FFd >= 0) ::close(FFd);
}

qint64 TRegularFile::Read(char *data, qint64 size) {
  while (true) {
    const ssize_t got = ::read(FFd, data, size_t(size));
    if (got >= 0) return qint64(got);
    if (errno != EINTR) {
      FReason = SystemErrorText(errno);
      return -1;
    }
  }
}
