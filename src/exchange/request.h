#pragma once
// The request: out.data read from the working directory, decoded by its first bytes,
// cut into lines, and the look-up of a value by its key.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// The request file's name, relative to the working directory.
inline constexpr const char *RequestFileName = "out.data";

// Loads the request: the lines of the named file, or no lines when no file of that name
// exists (a folder does not count). Raises EFOpenError when the file cannot be reached or
// read, or is no regular file (a device or a pipe); a link counts as what it leads to.
QStringList LoadRequest(const QString &fileName = QString::fromLatin1(RequestFileName));

// Decodes the bytes of a request file: UTF-8 with its marker (strictly: invalid gives
// an empty text), UTF-16 LE or BE with their markers, else the ANSI code page stand-in;
// then cuts the text into lines (a NUL ends the text).
QStringList DecodeRequestLines(QByteArrayView bytes);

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
  // The next bytes of the file; a piece may end anywhere, inside a character too.
  void Feed(QByteArrayView bytes);
  // The lines, once all bytes are fed; the decoder is spent afterwards.
  QStringList Finish();

private:
  std::unique_ptr<class TRequestReader> FReader;
};

// Cuts a decoded text into lines at CR, LF or CR LF; a NUL ends the text.
QStringList SplitRequestLines(QStringView text);

// The value of the first line whose name (the text before its first "=") equals the key,
// ignoring letter case; a view into that line, or an empty view when no line matches.
QStringView LookupValueView(const QStringList &request, QStringView key);

// As LookupValueView, as a text of its own.
QString LookupValue(const QStringList &request, QStringView key);

// Index of the line LookupValueView found and the offset of its value in that line;
// -1 when no line matches. Lets a large value be used without a copy.
struct TValuePlace {
  qsizetype Line = -1;
  qsizetype Offset = 0;
};
TValuePlace LookupValuePlace(const QStringList &request, QStringView key);
