#include "exchange/answer.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/numbertext.h"
#include "platform/platformtexts.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/systemerrors.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NoDateText = QStringLiteral("NA");

} // namespace

QString DateToAnswerText(const QDate &date) {
  return QString::number(date.day()) + u'/' + QString::number(date.month()) + u'/' +
         QString::number(date.year()).rightJustified(4, u'0');
}

QString IntToAnswerText(qint64 value) {
  return QString::number(value);
}

QString FloatToAnswerText(double value) {
  return FloatToGeneralText(value, u'.');
}

void AppendListAnswer(QStringList &answer, const TListAnswerSource &items) {
  for (qsizetype i = 0; i < items.Count; ++i)
    if (items.Selected(i)) answer.append(items.Text(i));
}

void AppendListAnswer(QStringList &answer, const std::function<QString(qsizetype)> &text,
                      const std::vector<qsizetype> &selectedAscending) {
  answer.reserve(answer.size() + qsizetype(selectedAscending.size()));
  for (const qsizetype index : selectedAscending)
    answer.append(text(index));
}

void AppendPeriodAnswer(QStringList &answer, const std::optional<QDate> &from,
                        const std::optional<QDate> &to) {
  if (!from || !to || !from->isValid() || !to->isValid()) {
    answer.append(NoDateText);
    answer.append(NoDateText);
    return;
  }
  const QDate &earlier = *from <= *to ? *from : *to;
  const QDate &later = *from <= *to ? *to : *from;
  answer.append(DateToAnswerText(earlier));
  answer.append(DateToAnswerText(later));
}

void AppendDateAnswer(QStringList &answer, const std::optional<QDate> &date) {
  answer.append(date && date->isValid() ? DateToAnswerText(*date) : NoDateText);
}

void AppendRangeAnswer(QStringList &answer, qint64 a, qint64 b) {
  answer.append(IntToAnswerText(std::min(a, b)));
  answer.append(IntToAnswerText(std::max(a, b)));
}

void AppendRangeAnswer(QStringList &answer, double a, double b) {
  answer.append(FloatToAnswerText(std::min(a, b)));
  answer.append(FloatToAnswerText(std::max(a, b)));
}

void AppendMemoAnswer(QStringList &answer, const QString &text) {
  answer.append(text);
}

void AppendCancellation(QStringList &answer) {
  answer.append(QStringLiteral("Cancel"));
}

QByteArray EncodeAnswer(const QStringList &answer) {
  TAnsiCodec codec;
  QByteArray bytes;
  qsizetype estimate = 0;
  for (const QString &line : answer)
    estimate += line.size() + 2;
  bytes.reserve(estimate);
  // Line by line, so a long answer is never held as one joined text besides its bytes.
  for (const QString &line : answer) {
    codec.Encode(line, bytes);
    bytes.append("\r\n", 2);
  }
  return bytes;
}

namespace {

[[noreturn]] void RaiseCreateError(const QString &path, const QString &reason) {
  throw EFCreateError(
      FormatResString(LoadResString(PlatformTexts::SFCreateErrorEx), {path, reason}));
}

[[noreturn]] void RaiseWriteError() {
  throw EWriteError(LoadResString(PlatformTexts::SWriteError));
}

constexpr qsizetype WriteSlice = qsizetype(1) << 20;

// Encodes the answer as EncodeAnswer does and hands its bytes to the sink in slices, so
// that a long answer is never held a second time as one block of bytes.
template <typename TSink> void EncodeInSlices(const QStringList &answer, TSink &&sink) {
  TAnsiCodec codec;
  QByteArray bytes;
  for (const QString &line : answer) {
    codec.Encode(line, bytes);
    bytes.append("\r\n", 2);
    if (bytes.size() >= WriteSlice) {
      sink(QByteArrayView(bytes));
      bytes.resize(0); // keeps the buffer for the next slice
    }
  }
  sink(QByteArrayView(bytes));
}

} // namespace

namespace {

// A file descriptor that is closed when it goes out of scope.
class TDescriptor {
public:
  explicit TDescriptor(int fd = -1) : FFd(fd) {}
  ~TDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TDescriptor(const TDescriptor &) = delete;
  TDescriptor &operator=(const TDescriptor &) = delete;
  TDescriptor &operator=(TDescriptor &&other) noexcept {
    std::swap(FFd, other.FFd);
    return *this;
  }
  int Get() const { return FFd; }
  // Closes now, reporting what close reports (a delayed write error, on some file systems).
  bool Close() {
    const int fd = std::exchange(FFd, -1);
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int FFd;
};

// A pipe whose reader has gone makes a write fail with EPIPE instead of ending the process.
class TNoBrokenPipeSignal {
public:
  TNoBrokenPipeSignal() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &FSaved);
  }
  ~TNoBrokenPipeSignal() { ::sigaction(SIGPIPE, &FSaved, nullptr); }
  TNoBrokenPipeSignal(const TNoBrokenPipeSignal &) = delete;
  TNoBrokenPipeSignal &operator=(const TNoBrokenPipeSignal &) = delete;

private:
  struct sigaction FSaved = {};
};

bool WriteAll(int fd, QByteArrayView bytes) {
  const char *data = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

void WriteAnswerTo(int fd, const QStringList &answer) {
  EncodeInSlices(answer, [fd](QByteArrayView bytes) {
    if (!WriteAll(fd, bytes)) RaiseWriteError();
  });
}

qint64 EncodedSize(const QStringList &answer) {
  qint64 size = 0;
  EncodeInSlices(answer, [&size](QByteArrayView bytes) { size += bytes.size(); });
  return size;
}

// A device, a pipe or a socket takes the answer as any program writing to it would give
// it; replacing it would put a plain file where the device was.
void WriteToDevice(const QByteArray &native, const QString &path, const QStringList &answer) {
  // Not blocking in open: a pipe nobody reads fails at once instead of hanging the window.
  TDescriptor fd(
      ::open(native.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseCreateError(path, SystemErrorText(errno));
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  const TNoBrokenPipeSignal noSignal;
  WriteAnswerTo(fd.Get(), answer);
  if (!fd.Close()) RaiseWriteError();
}

// In place, for a folder that takes no new file: the whole answer's space is reserved
// before a byte of the earlier answer changes, so that a lack of space leaves it whole.
void WriteInPlace(const QByteArray &native, const QString &path, const QStringList &answer) {
  bool created = false;
  TDescriptor fd(::open(native.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0 && errno == ENOENT) {
    fd = TDescriptor(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    created = fd.Get() >= 0;
  }
  if (fd.Get() < 0) RaiseCreateError(path, SystemErrorText(errno));
  const qint64 size = EncodedSize(answer);
  if (size > 0 && ::posix_fallocate(fd.Get(), 0, off_t(size)) != 0) {
    // A file made for this attempt goes again; an earlier one stays as it was.
    if (created) ::unlink(native.constData());
    RaiseWriteError();
  }
  WriteAnswerTo(fd.Get(), answer);
  if (::ftruncate(fd.Get(), off_t(size)) != 0 || ::fsync(fd.Get()) != 0 || !fd.Close())
    RaiseWriteError();
}

// A new file of a free name beside the target, for the answer that will replace it.
int CreateTemporaryBeside(const QString &target, QByteArray &tempName) {
  const QString prefix = target + QStringLiteral(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = QFile::encodeName(
        prefix +
        QString::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, u'0'));
    const int fd =
        ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Replaces the target with a complete new file by a rename, so that a reader finds either
// the earlier file or the whole answer. False when no temporary file can be made beside
// the target; the caller then writes in place.
bool WriteReplacing(const QString &target, const struct stat *earlier, const QString &path,
                    const QStringList &answer) {
  QByteArray tempName;
  TDescriptor fd(CreateTemporaryBeside(target, tempName));
  if (fd.Get() < 0) return false;
  struct TRemoveUnlessDone {
    const QByteArray &Name;
    bool Done = false;
    ~TRemoveUnlessDone() {
      if (!Done) ::unlink(Name.constData());
    }
  } temporary{tempName};
  if (earlier) {
    // The answer keeps the earlier file's permissions and, where we may, its owner.
    ::fchmod(fd.Get(), earlier->st_mode & 07777);
    if (::geteuid() == 0 && (earlier->st_uid != 0 || earlier->st_gid != 0)) {
      [[maybe_unused]] const int owned = ::fchown(fd.Get(), earlier->st_uid, earlier->st_gid);
    }
  }
  WriteAnswerTo(fd.Get(), answer);
  if (::fsync(fd.Get()) != 0 || !fd.Close()) RaiseWriteError();
  if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
    RaiseCreateError(path, SystemErrorText(errno));
  temporary.Done = true;
  return true;
}

// Where a link that leads to no file leads: its chain followed to the end, a relative
// target taken from its own link's folder, as the system takes it (no ".." cleaned away).
QByteArray DanglingLinkTarget(QByteArray target) {
  // The system follows at most 40 links; stat failed with ENOENT, not ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    char buffer[4096];
    const ssize_t length = ::readlink(target.constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer) break; // not a link (any more)
    const QByteArray next(buffer, qsizetype(length));
    if (next.startsWith('/')) {
      target = next;
    } else {
      const qsizetype slash = target.lastIndexOf('/');
      target = (slash >= 0 ? target.first(slash + 1) : QByteArray()) + next;
    }
  }
  return target;
}

} // namespace

void WriteAnswerFile(const QStringList &answer, const QString &fileName) {
  const QFileInfo info(fileName);
  const QString path = info.absoluteFilePath();
  const QByteArray native = QFile::encodeName(fileName);

  struct stat status = {};
  if (::stat(native.constData(), &status) != 0) {
    if (errno != ENOENT) RaiseCreateError(path, SystemErrorText(errno));
    // No file yet: a new one, made whole before it gets its name. A link to none gets it as
    // its target, which the link then leads to.
    const QByteArray target = info.isSymLink() ? DanglingLinkTarget(native) : native;
    if (!WriteReplacing(QFile::decodeName(target), nullptr, path, answer))
      WriteInPlace(target, path, answer);
    return;
  }
  if (S_ISDIR(status.st_mode)) RaiseCreateError(path, SystemErrorText(EISDIR));
  // A file without any write bit stays as it is, for root too, who passes every check.
  if ((status.st_mode & 0222) == 0) RaiseCreateError(path, SystemErrorText(EACCES));
  if (::access(native.constData(), W_OK) != 0) RaiseCreateError(path, SystemErrorText(errno));
  if (!S_ISREG(status.st_mode)) {
    WriteToDevice(native, path, answer);
    return;
  }
  // A link is followed: its final target is replaced, the link stays.
  const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
  if (!WriteReplacing(target, &status, path, answer)) WriteInPlace(native, path, answer);
}
