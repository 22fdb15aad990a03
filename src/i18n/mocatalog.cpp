/*
 * Checks a raw MO file once and then answers look-ups straight from its bytes. FromData tests both
 * tables and each string's range, records offsets and lengths instead of copying texts, and
 * ensures the key order that Find's binary search needs. Translate and the header queries all go
 * through Find. The views Find returns point into the catalogue's own bytes, so they must not
 * outlive them.
 */
#include "i18n/mocatalog.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 MoMagic = 0x950412de;
constexpr qsizetype HeaderSize = 28;

// Reads a 32-bit word at offset (which the caller has checked) in the file's byte order.
quint32 Word(const QByteArray &data, qsizetype offset, bool bigEndian) {
  // Unsigned bytes, since a signed char such as 0xde would sign-extend and spoil the upper bits.
  const auto *p = reinterpret_cast<const unsigned char *>(data.constData()) + offset;
  if (bigEndian)
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
  return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
}

// The part of a stored string before its first NUL.
quint32 FirstPartLength(const QByteArray &data, quint32 offset, quint32 length) {
  const char *begin = data.constData() + offset;
  const void *nul = std::memchr(begin, 0, length);
  return nul ? quint32(static_cast<const char *>(nul) - begin) : length;
}

} // namespace

std::optional<TMoCatalog> TMoCatalog::FromData(QByteArray data) {
  const qsizetype size = data.size();
  // Must come first: the header words below are read without further checks.
  if (size < HeaderSize) return std::nullopt;
  bool bigEndian = false;
  if (Word(data, 0, false) != MoMagic) {
    if (Word(data, 0, true) != MoMagic) return std::nullopt;
    bigEndian = true;
  }
  // Major revisions 0 and 1 share the layout read here; a later one may not.
  if ((Word(data, 4, bigEndian) >> 16) > 1) return std::nullopt;
  const quint64 count = Word(data, 8, bigEndian);
  const quint64 originals = Word(data, 12, bigEndian);
  const quint64 translations = Word(data, 16, bigEndian);
  // The sums are 64-bit, so they cannot wrap. With 2 entries and a table at 28, the file needs at
  // least 44 bytes. This also bounds count before the reserve below.
  if (originals + count * 8 > quint64(size) || translations + count * 8 > quint64(size))
    return std::nullopt;

  TMoCatalog catalog;
  catalog.FEntries.reserve(count);
  for (quint64 i = 0; i < count; ++i) {
    const quint32 keyLength = Word(data, qsizetype(originals + i * 8), bigEndian);
    const quint32 keyOffset = Word(data, qsizetype(originals + i * 8 + 4), bigEndian);
    const quint32 valueLength = Word(data, qsizetype(translations + i * 8), bigEndian);
    const quint32 valueOffset = Word(data, qsizetype(translations + i * 8 + 4), bigEndian);
    if (quint64(keyOffset) + keyLength > quint64(size) ||
        quint64(valueOffset) + valueLength > quint64(size))
      return std::nullopt;
    // A plural key "file\0files" of length 10 is kept with length 4, so the singular alone finds
    // it.
    catalog.FEntries.push_back({keyOffset, FirstPartLength(data, keyOffset, keyLength), valueOffset,
                                FirstPartLength(data, valueOffset, valueLength)});
  }
  // Moved only after the last read of data, yet before the sort, whose comparison reads keys
  // through FData.
  catalog.FData = std::move(data);

  // msgfmt writes the table sorted; a file from elsewhere may not be, and then the
  // look-up's binary search needs the order made here.
  const auto less = [&catalog](const TEntry &a, const TEntry &b) {
    return catalog.Key(a) < catalog.Key(b);
  };
  // Stable, so among equal keys the file's first entry stays first, and that is the one Find
  // returns.
  if (!std::is_sorted(catalog.FEntries.begin(), catalog.FEntries.end(), less))
    std::stable_sort(catalog.FEntries.begin(), catalog.FEntries.end(), less);
  return catalog;
}

std::optional<TMoCatalog> TMoCatalog::FromFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return FromData(file.readAll());
}

QByteArrayView TMoCatalog::Key(const TEntry &entry) const {
  return QByteArrayView(FData.constData() + entry.KeyOffset, entry.KeyLength);
}

QByteArrayView TMoCatalog::Value(const TEntry &entry) const {
  return QByteArrayView(FData.constData() + entry.ValueOffset, entry.ValueLength);
}

std::optional<QByteArrayView> TMoCatalog::Find(QByteArrayView msgid) const {
  const auto it = std::lower_bound(
      FEntries.begin(), FEntries.end(), msgid,
      [this](const TEntry &entry, QByteArrayView key) { return Key(entry) < key; });
  // lower_bound stops at the first key not below msgid, which may be a greater one; only equality
  // is a hit.
  if (it == FEntries.end() || Key(*it) != msgid) return std::nullopt;
  return Value(*it);
}

std::optional<QString> TMoCatalog::Translate(const QString &text) const {
  const auto found = Find(text.toUtf8());
  if (!found) return std::nullopt;
  return QString::fromUtf8(*found);
}

QString TMoCatalog::Header() const {
  const auto found = Find(QByteArrayView(""));
  return found ? QString::fromUtf8(*found) : QString();
}

std::optional<QString> TMoCatalog::ContentType() const {
  static const QString field = QStringLiteral("Content-Type: ");
  const QString header = Header();
  for (QStringView line : QStringView(header).split(u'\n')) {
    // "Content-Type: text/plain; charset=UTF-8" gives "text/plain; charset=UTF-8".
    if (line.startsWith(field, Qt::CaseInsensitive)) return line.mid(field.size()).toString();
  }
  return std::nullopt;
}

bool TMoCatalog::DeclaresUtf8() const {
  const auto contentType = ContentType();
  return contentType && contentType->toUpper().contains(QLatin1String("CHARSET=UTF-8"));
}
