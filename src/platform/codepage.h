#pragma once
// The ANSI code page, which on this system is the character set of the user's locale (the
// plain C locale counting as UTF-8): "the code page" below.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Decodes bytes in the code page; never fails (what cannot be decoded becomes U+FFFD).
QString AnsiToUnicode(QByteArrayView bytes);

// Encodes text in the code page; a character it cannot hold becomes its best-fit
// substitute where there is one, else "?".
QByteArray UnicodeToAnsi(QStringView text);

// True when the code page is UTF-8.
bool AnsiIsUtf8();

// The name of the code page's character set as the system reports it ("UTF-8" for the plain
// C locale).
QByteArray AnsiCharsetName();

// A converter bound to the code page as it is when the converter is made, for callers that
// convert many pieces (a request's lines, an answer's lines) without setting up each time.
// Every piece is converted on its own: a piece that ends in the middle of a multi-byte
// character decodes that rest as U+FFFD.
class TAnsiCodec {
public:
  TAnsiCodec();
  ~TAnsiCodec();
  TAnsiCodec(const TAnsiCodec &) = delete;
  TAnsiCodec &operator=(const TAnsiCodec &) = delete;

  // Appends the decoded bytes to the text.
  void Decode(QByteArrayView bytes, QString &text);
  // Decodes one piece of a longer text and returns how many bytes it used: a character
  // cut off at the end of the piece waits for the next piece, unless this is the last.
  qsizetype DecodePart(QByteArrayView bytes, QString &text, bool last);
  QString Decode(QByteArrayView bytes);
  // Appends the encoded text to the bytes.
  void Encode(QStringView text, QByteArray &bytes);
  QByteArray Encode(QStringView text);

private:
  bool FUtf8 = true;
  void *FToUnicode = nullptr; // iconv descriptors, opened on first use
  void *FFromUnicode = nullptr;
  QByteArray FCharset;
};
