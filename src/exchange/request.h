#pragma once
// The request: out.data read from the working directory, decoded by its first bytes,
// cut into lines, and the look-up of a value by its key.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

// The request file's name, relative to the working directory.
inline constexpr const char *RequestFileName = "out.data";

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

// Loads the request: the lines of the named file, or no lines when no file of that name
// exists (a folder does not count). Raises EFOpenError when the file cannot be reached or
// read, or is no regular file (a device or a pipe); a link counts as what it leads to.
// A file marked UTF-8 that is not valid UTF-8 has no lines, and says so on standard error in
// one line, with the byte offset where it stops being valid.
TRequest LoadRequest(const QString &fileName = QString::fromLatin1(RequestFileName));

// Decodes the bytes of a request file: UTF-8 with its marker (strictly: invalid gives
// an empty text), UTF-16 LE or BE with their markers, else the ANSI code page stand-in;
// then cuts the text into lines (a NUL ends the text).
TRequest DecodeRequestLines(QByteArrayView bytes);

// Decodes a request file's bytes as they arrive, with the rules of DecodeRequestLines, so
// that a large file never has to be held whole beside its lines.
class TRequestDecoder {
public:
  TRequestDecoder();
  ~TRequestDecoder();
  TRequestDecoder(const TRequestDecoder &) = delete;
  TRequestDecoder &operator=(const TRequestDecoder &) = delete;
  // True once nothing more will be read: the text has ended at a NUL or is not valid.
  bool Ended() const;
  // The size of the whole file, when known, so that a long line is held in one piece.
  void Expect(qint64 bytes);
  // How many bytes the next piece had best hold.
  qint64 PieceBytes() const;
  // The next bytes of the file; a piece may end anywhere, inside a character too.
  void Feed(QByteArrayView bytes);
  // The lines, once all bytes are fed; the decoder is spent afterwards.
  TRequest Finish();
  // Once finished, for a text marked UTF-8 that is not (and so has no lines): the offset in
  // the file of the first byte of the first character that is not UTF-8 (one cut short by
  // the end or by a NUL too); -1 otherwise.
  qint64 InvalidUtf8At() const;

private:
  std::unique_ptr<class TRequestReader> FReader;
};

// Cuts a decoded text into lines at CR, LF or CR LF; a NUL ends the text.
TRequest SplitRequestLines(QStringView text);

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
