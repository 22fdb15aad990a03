/*
 * Turns an errno value into a message by searching one constant table from the top. An entry goes
 * through LoadResString only when its message is asked for, so the table itself holds no
 * translated text. The list of known numbers is read from the same table, so a new row is both
 * described and listed.
 */
#include "platform/systemerrors.h"

#include "platform/platformtexts.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

struct TSystemError {
  int Code;
  // The key handed to LoadResString at lookup, not the text to show.
  const char *Text;
};

// The numbers a file's stat, open, read, write, reservation, rename or close can end with.
// The wording is the system's, so that the English boxes read as they always did.
const TSystemError SystemErrors[] = {
    {EPERM, RESSTR("Operation not permitted")},
    {ENOENT, RESSTR("No such file or directory")},
    {EINTR, RESSTR("Interrupted system call")},
    {EIO, RESSTR("Input/output error")},
    {ENXIO, RESSTR("No such device or address")},
    {EAGAIN, RESSTR("Resource temporarily unavailable")},
    {ENOMEM, RESSTR("Cannot allocate memory")},
    {EACCES, RESSTR("Permission denied")},
    {EBUSY, RESSTR("Device or resource busy")},
    {EEXIST, RESSTR("File exists")},
    {EXDEV, RESSTR("Invalid cross-device link")},
    {ENODEV, RESSTR("No such device")},
    {ENOTDIR, RESSTR("Not a directory")},
    {EISDIR, RESSTR("Is a directory")},
    {EINVAL, RESSTR("Invalid argument")},
    {ENFILE, RESSTR("Too many open files in system")},
    {EMFILE, RESSTR("Too many open files")},
    {ETXTBSY, RESSTR("Text file busy")},
    {EFBIG, RESSTR("File too large")},
    {ENOSPC, RESSTR("No space left on device")},
    {EROFS, RESSTR("Read-only file system")},
    {EMLINK, RESSTR("Too many links")},
    {EPIPE, RESSTR("Broken pipe")},
    {ENAMETOOLONG, RESSTR("File name too long")},
    {ELOOP, RESSTR("Too many levels of symbolic links")},
    {EOVERFLOW, RESSTR("Value too large for defined data type")},
    {EOPNOTSUPP, RESSTR("Operation not supported")},
#ifdef ESTALE
    {ESTALE, RESSTR("Stale file handle")},
#endif
#ifdef EDQUOT
    {EDQUOT, RESSTR("Disk quota exceeded")},
#endif
};

// Outside the table because no errno belongs to it: stat succeeds on a pipe or device.
const char *const SNotARegularFile = RESSTR("Not a regular file");

} // namespace

// The first match wins: on Linux EWOULDBLOCK equals EAGAIN and so gets that row's text.
QString SystemErrorText(int code) {
  for (const TSystemError &error : SystemErrors)
    if (error.Code == code) return LoadResString(error.Text);
  // strerror may reuse its buffer, so the text is copied into a QString at once.
  return QString::fromLocal8Bit(std::strerror(code));
}

QString NotARegularFileText() {
  return LoadResString(SNotARegularFile);
}

// Codes come in table order; ESTALE and EDQUOT are present only where the platform defines them.
std::vector<int> KnownSystemErrors() {
  std::vector<int> codes;
  codes.reserve(std::size(SystemErrors));
  for (const TSystemError &error : SystemErrors)
    codes.push_back(error.Code);
  return codes;
}
