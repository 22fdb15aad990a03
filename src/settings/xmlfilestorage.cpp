#include "settings/xmlfilestorage.h"

#include "platform/errors.h"
#include "platform/platformtexts.h"
#include "platform/regularfile.h"
#include "platform/systemerrors.h"
#include "settings/utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

const char *const SXmlNotWellFormed =
    RESSTR("The file \"%s\" is not well-formed XML: %s (line %s, column %s)");
const char *const SXmlInvalidName = RESSTR("\"%s\" is not a valid element name or value path");
const char *const SXmlTooLarge = RESSTR("The file \"%s\" is larger than %s MB");
const char *const SXmlTooDeep = RESSTR("The file \"%s\" nests elements more than %s levels deep");

// No settings file comes near these; a file beyond them is not one.
constexpr qint64 MaxFileSize = qint64(16) << 20;
constexpr int MaxNesting = 256;

// Failures to read raise EXmlStorageError, while failures to write are reported by a false result
// from WriteTo and Flush.
[[noreturn]] void RaiseOpenError(const QString &shownPath, const QString &reason) {
  throw EXmlStorageError(
      FormatResString(LoadResString(PlatformTexts::SFOpenErrorEx), {shownPath, reason}));
}

[[noreturn]] void RaiseTooLarge(const QString &shownPath) {
  throw EXmlStorageError(FormatResString(LoadResString(SXmlTooLarge),
                                         {shownPath, QString::number(MaxFileSize >> 20)}));
}

// Whether the elements of a document lie deeper than the limit. A document that is not
// well-formed before that depth is left to the parse, which names its fault.
bool NestingDepthExceeds(const QByteArray &data, int limit) {
  QXmlStreamReader reader(data);
  int depth = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::StartElement:
      // The root counts as level 1, so with a limit of 256 the 257th nested element ends the scan
      // at once.
      if (++depth > limit) return true;
      break;
    case QXmlStreamReader::EndElement:
      --depth;
      break;
    default:
      break;
    }
  }
  return false;
}

const QString XmlDeclaration = QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"");

bool IsNameStart(QChar c) {
  return c.isLetter() || c == u'_';
}
bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
}

// Stricter than XML itself: a colon is refused, so names with a namespace prefix cannot be used in
// a path or as the root.
bool IsXmlName(const QString &name) {
  if (name.isEmpty() || !IsNameStart(name[0])) return false;
  for (QChar c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

// The lock that serialises reads and writes of one file across processes, when asked for.
std::unique_ptr<QLockFile> LockFor(const QString &path, bool wanted) {
  if (!wanted) return nullptr;
  // The lock's name is a hash of the absolute path, so processes that reach the file by the same
  // path meet at the same lock in the temporary folder.
  const QByteArray key = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(),
                                                  QCryptographicHash::Sha1)
                             .toHex();
  auto lock = std::make_unique<QLockFile>(
      QDir::temp().filePath(QStringLiteral("quillon-%1.lock").arg(QString::fromLatin1(key))));
  // A lock that cannot be had in time is not worth failing over: go on without it.
  if (!lock->tryLock(5000)) return nullptr;
  return lock;
}

} // namespace

TXmlFileStorage::TXmlFileStorage(QObject *parent)
    : QObject(parent), FRootNodeName(QStringLiteral("Configuration")) {
  ClearDocument();
}

TXmlFileStorage::~TXmlFileStorage() {
  if (FFlushOnDestroy) Flush();
}

void TXmlFileStorage::SetLocation(TFileLocation value) {
  if (value == FLocation) return;
  // This must come before the new location is stored, because the old file's path is computed from
  // the current location and name.
  LeaveCurrentFile();
  FLocation = value;
  Reload();
}

void TXmlFileStorage::SetFileName(const QString &value) {
  QString name = value;
  if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".xml");
  // Compared after the suffix is added, so "settings" and "settings.xml" count as the same file
  // and cause no reload.
  if (name == FFileName) return;
  LeaveCurrentFile();
  FFileName = name;
  Reload();
}

void TXmlFileStorage::LeaveCurrentFile() {
  // The document goes back to the file it belongs to before another file replaces it.
  const QString current = FullFileName();
  if (!current.isEmpty() && !FReadOnly) WriteTo(current);
}

QString TXmlFileStorage::FullFileName() const {
  if (FFileName.isEmpty()) return QString();
  if (FLocation == TFileLocation::Custom) return FFileName;
  // Outside the Custom location only the last part of the name counts: "/data/app.xml" means
  // "app.xml" in the executable's folder.
  return QDir(GetExeDirectory()).filePath(QFileInfo(FFileName).fileName());
}

void TXmlFileStorage::SetRootNodeName(const QString &value) {
  if (!IsXmlName(value))
    throw EXmlStorageError(FormatResString(LoadResString(SXmlInvalidName), {value}));
  FRootNodeName = value;
  // An existing root is renamed in memory and keeps its children; the file changes with the next
  // flush.
  EnsureRoot();
}

void TXmlFileStorage::Reload() {
  const QString path = FullFileName();
  if (path.isEmpty()) {
    ClearDocument();
    return;
  }
  const auto lock = LockFor(path, FSynchronizeFlushReload);
  const QString shownPath = QDir::toNativeSeparators(path);
  TRegularFile file(path);
  switch (file.State()) {
  case TRegularFile::TState::Missing:
    ClearDocument();
    return;
  case TRegularFile::TState::Folder:
    RaiseOpenError(shownPath, SystemErrorText(EISDIR));
  case TRegularFile::TState::Failed:
    RaiseOpenError(shownPath, file.Reason());
  case TRegularFile::TState::Open:
    break;
  }
  if (file.Size() > MaxFileSize) RaiseTooLarge(shownPath);
  // Read to the end, which a file that grows meanwhile may not reach below the limit.
  QByteArray data(qsizetype(file.Size()) + 1, Qt::Uninitialized);
  qsizetype used = 0;
  while (true) {
    if (used == data.size()) {
      if (used > MaxFileSize) RaiseTooLarge(shownPath);
      data.resize(std::min<qsizetype>(2 * used + 4096, MaxFileSize + 1));
    }
    const qint64 got = file.Read(data.data() + used, data.size() - used);
    if (got < 0) RaiseOpenError(shownPath, file.Reason());
    if (got == 0) break;
    used += qsizetype(got);
  }
  data.truncate(used);

  // The document's parse slows down with the square of its depth.
  if (NestingDepthExceeds(data, MaxNesting))
    throw EXmlStorageError(
        FormatResString(LoadResString(SXmlTooDeep), {shownPath, QString::number(MaxNesting)}));

  QDomDocument document;
  QString message;
  int line = 0;
  int column = 0;
  if (!document.setContent(data, false, &message, &line, &column))
    throw EXmlStorageError(
        FormatResString(LoadResString(SXmlNotWellFormed),
                        {shownPath, message, QString::number(line), QString::number(column)}));
  FDocument = document;
  EnsureRoot();
}

bool TXmlFileStorage::Flush() {
  const QString path = FullFileName();
  if (FReadOnly || path.isEmpty()) return false;
  return WriteTo(path);
}

bool TXmlFileStorage::WriteTo(const QString &path) {
  const auto lock = LockFor(path, FSynchronizeFlushReload);
  // The file is always written as UTF-8, whatever the file it came from declared.
  QDomNode first = FDocument.firstChild();
  if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == u"xml")
    first.toProcessingInstruction().setData(XmlDeclaration);
  else
    FDocument.insertBefore(
        FDocument.createProcessingInstruction(QStringLiteral("xml"), XmlDeclaration), first);

  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves the old file whole. The result of write needs no check, because commit returns false
  // after a write error.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(FDocument.toByteArray(2));
  return file.commit();
}

void TXmlFileStorage::BeginUpdate() {
  ++FUpdateCount;
}

void TXmlFileStorage::EndUpdate() {
  // An end without a begin is ignored, so the count never falls below zero. In nested blocks only
  // the outermost end flushes, which turns many writes into one file access.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FAutoFlush) Flush();
}

// Both slashes separate names and empty names are skipped: "Window\Main/Width" and
// "/Window/Main/Width/" give the same three names. A path with no name at all, or with an invalid
// one, raises, for reads as well as writes.
QStringList TXmlFileStorage::SplitPath(const QString &path) const {
  QStringList names;
  QString name;
  for (qsizetype i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'/' || path[i] == u'\\') {
      if (!name.isEmpty()) names.append(name);
      name.clear();
    } else {
      name += path[i];
    }
  }
  bool valid = !names.isEmpty();
  for (const QString &n : std::as_const(names))
    valid = valid && IsXmlName(n);
  if (!valid) throw EXmlStorageError(FormatResString(LoadResString(SXmlInvalidName), {path}));
  return names;
}

// Follows the first child of each name, so later elements of the same name are not reached. The
// root's own name is not part of the path.
QDomElement TXmlFileStorage::FindElement(const QString &path) {
  QDomElement element = FDocument.documentElement();
  for (const QString &name : SplitPath(path)) {
    element = element.firstChildElement(name);
    if (element.isNull()) break;
  }
  return element;
}

void TXmlFileStorage::BeforeRead() {
  if (FAutoReload) Reload();
}

void TXmlFileStorage::AfterWrite() {
  if (FAutoFlush && FUpdateCount == 0) Flush();
}

void TXmlFileStorage::ClearDocument() {
  FDocument = QDomDocument();
  EnsureRoot();
}

void TXmlFileStorage::EnsureRoot() {
  QDomElement root = FDocument.documentElement();
  if (root.isNull())
    FDocument.appendChild(FDocument.createElement(FRootNodeName));
  else if (root.tagName() != FRootNodeName)
    root.setTagName(FRootNodeName);
}

bool TXmlFileStorage::ValueExists(const QString &path) {
  BeforeRead();
  return !FindElement(path).isNull();
}

QString TXmlFileStorage::ReadString(const QString &path, const QString &defaultValue) {
  BeforeRead();
  const QDomElement element = FindElement(path);
  return element.isNull() ? defaultValue : element.text();
}

void TXmlFileStorage::WriteString(const QString &path, const QString &value) {
  QDomElement element = FDocument.documentElement();
  // The whole path is checked before the loop starts, so an invalid one raises before any element
  // is created.
  for (const QString &name : SplitPath(path)) {
    QDomElement child = element.firstChildElement(name);
    if (child.isNull()) child = element.appendChild(FDocument.createElement(name)).toElement();
    element = child;
  }
  // All children go, nested elements included: writing "Window" removes "Window/Width".
  while (element.hasChildNodes())
    element.removeChild(element.firstChild());
  // An empty value leaves the element in place without text, so ValueExists stays true and
  // ReadString returns an empty string instead of the default.
  if (!value.isEmpty()) element.appendChild(FDocument.createTextNode(value));
  AfterWrite();
}

int TXmlFileStorage::ReadInteger(const QString &path, int defaultValue) {
  bool ok = false;
  const int value = ReadString(path).trimmed().toInt(&ok);
  // Text such as "12px" or a number outside the range of int gives the default, while " 42 " gives
  // 42 because blanks are trimmed.
  return ok ? value : defaultValue;
}

void TXmlFileStorage::WriteInteger(const QString &path, int value) {
  WriteString(path, QString::number(value));
}

bool TXmlFileStorage::ReadBoolean(const QString &path, bool defaultValue) {
  const QString text = ReadString(path).trimmed();
  if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1") return true;
  if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0") return false;
  // Other words, such as "yes", count as no answer and give the default.
  return defaultValue;
}

void TXmlFileStorage::WriteBoolean(const QString &path, bool value) {
  WriteString(path, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TXmlFileStorage::DeleteValue(const QString &path) {
  QDomElement element = FindElement(path);
  // When nothing was found the file is not written either. Otherwise the element goes with
  // everything beneath it.
  if (element.isNull()) return;
  element.parentNode().removeChild(element);
  AfterWrite();
}
