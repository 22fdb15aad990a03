#pragma once
// A GNU gettext MO catalogue held in memory: the file's two string tables, checked
// once on load, and the exact look-up of a message identifier.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

class TMoCatalog {
public:
  // Reads a catalogue of either byte order from raw bytes. Anything that is not a
  // well-formed catalogue (bad magic, unknown major revision, a table or a string that
  // reaches past the end) gives no catalogue.
  static std::optional<TMoCatalog> FromData(QByteArray data);
  // Reads the file at path; a missing, unreadable or malformed file gives no catalogue.
  static std::optional<TMoCatalog> FromFile(const QString &path);

  // The translation stored for msgid (the identifier's bytes, UTF-8, "context\x04id"
  // for an entry with a context), or nothing. An entry with plural forms answers its
  // singular identifier with its first form.
  std::optional<QByteArrayView> Find(QByteArrayView msgid) const;
  // Find on the UTF-8 form of text, decoded again; nothing when there is no entry.
  std::optional<QString> Translate(const QString &text) const;

  // The header entry (the translation of the empty identifier), empty when absent.
  QString Header() const;
  // The rest of the header's first line that begins with "Content-Type: " in any letter
  // case; nothing when there is no such line.
  std::optional<QString> ContentType() const;
  // Whether that Content-Type, taken in capitals, contains "CHARSET=UTF-8".
  bool DeclaresUtf8() const;

  qsizetype Count() const { return qsizetype(FEntries.size()); }

private:
  struct TEntry {
    quint32 KeyOffset;
    quint32 KeyLength; // up to the first NUL: the singular identifier
    quint32 ValueOffset;
    quint32 ValueLength; // up to the first NUL: the first form
  };
  TMoCatalog() = default;
  QByteArrayView Key(const TEntry &entry) const;
  QByteArrayView Value(const TEntry &entry) const;

  QByteArray FData;
  std::vector<TEntry> FEntries; // sorted by key, bytewise
};
