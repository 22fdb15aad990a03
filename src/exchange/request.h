#pragma once
// The request: the lines of out.data, each held in 8 bits where it fits, and the look-up of
// a value by its key.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// One line of a request. A line whose characters are all at most U+00FF is held in 8 bits
// (Latin-1), which halves the memory of a list of millions of items; any other line in
// UTF-16.
class TRequestLine {
public:
  TRequestLine() = default;
  // The text, held in 8 bits when it fits.
  TRequestLine(const QString &text);
  // Characters U+0000 to U+00FF, one byte each.
  static TRequestLine FromLatin1(QByteArray latin1);
  // The text held in UTF-16 as it is (as a line with a character beyond U+00FF is).
  static TRequestLine FromUtf16(QString text);

  bool IsNarrow() const { return !FWide; }
  // The characters, for a narrow line; empty for a wide one.
  const QByteArray &Latin1() const { return FLatin1; }
  // The characters, for a wide line; empty for a narrow one.
  const QString &Utf16() const { return FUtf16; }
  qsizetype Size() const { return FWide ? FUtf16.size() : FLatin1.size(); }
  QString ToString() const;

  friend bool operator==(const TRequestLine &a, const TRequestLine &b);

private:
  QByteArray FLatin1;
  QString FUtf16;
  bool FWide = false;
};

// The lines of a request, in order.
class TRequest {
public:
  TRequest() = default;
  // For tests and small requests: each line held in 8 bits when it fits, as a loaded one.
  TRequest(const QStringList &lines);
  explicit TRequest(std::vector<TRequestLine> lines) : FLines(std::move(lines)) {}

  qsizetype Count() const { return qsizetype(FLines.size()); }
  const TRequestLine &Line(qsizetype i) const { return FLines[size_t(i)]; }
  QStringList ToStringList() const;

  friend bool operator==(const TRequest &a, const TRequest &b) { return a.FLines == b.FLines; }

private:
  std::vector<TRequestLine> FLines;
};

// The value of the first line whose name (the text before its first "=") equals the key,
// ignoring letter case; empty when no line matches.
QString LookupValue(const TRequest &request, QStringView key);

// Index of the line LookupValue finds and the offset of its value in that line; -1 when
// no line matches. Lets a large value be used without a copy.
struct TValuePlace {
  qsizetype Line = -1;
  qsizetype Offset = 0;
};
TValuePlace LookupValuePlace(const TRequest &request, QStringView key);
