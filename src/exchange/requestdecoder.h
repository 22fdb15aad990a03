#pragma once
// The request's decoder: out.data read from the working directory as it arrives, decoded by
// its first bytes and cut into lines.

#include "exchange/request.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

// The request file's name, relative to the working directory.
inline constexpr const char *RequestFileName = "out.data";

// Loads the request: the lines of the named file, or no lines when no file of that name
// exists (a folder does not count). Raises EFOpenError when the file cannot be reached or
// read, or is no regular file (a device or a pipe); a link counts as what it leads to.
// A file marked UTF-8 that is not valid UTF-8 has no lines, and says so on standard error in
// one line, with the byte offset where it stops being valid.
TRequest LoadRequest(const QString &fileName = QString::fromLatin1(RequestFileName));

// Decodes the bytes of a request file: UTF-8 with its marker (strictly: invalid gives
// an empty text), UTF-16 LE or BE with their markers, else the locale's code page (the ANSI code
// page); then cuts the text into lines (a NUL ends the text).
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
