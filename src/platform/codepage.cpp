#include "platform/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>

#include <algorithm>

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace {

constexpr QStringConverter::Flags CodecFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

void DecodeUtf8(QByteArrayView bytes, QString &text) {
  QStringDecoder decoder(QStringConverter::Utf8, CodecFlags);
  const qsizetype old = text.size();
  // A UTF-8 byte never yields more than one UTF-16 unit.
  text.resize(old + bytes.size());
  QChar *end = decoder.appendToBuffer(text.data() + old, bytes);
  text.resize(end - text.constData());
}

// How many bytes at the end of a piece begin a UTF-8 sequence that the piece cuts off.
qsizetype Utf8CutTail(QByteArrayView bytes) {
  const qsizetype n = bytes.size();
  for (qsizetype k = 1; k <= std::min<qsizetype>(3, n); ++k) {
    const auto b = static_cast<unsigned char>(bytes[n - k]);
    if ((b & 0xC0) == 0x80) continue;
    const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > k ? k : 0;
  }
  return 0;
}

void EncodeUtf8(QStringView text, QByteArray &bytes) {
  QStringEncoder encoder(QStringConverter::Utf8, CodecFlags);
  const qsizetype old = bytes.size();
  bytes.resize(old + 3 * text.size());
  char *end = encoder.appendToBuffer(bytes.data() + old, text);
  bytes.resize(end - bytes.constData());
}

// UTF-16 in the host's byte order, without a marker.
constexpr const char *HostUtf16 =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

bool IsAsciiCharset(const QByteArray &name) {
  // The plain C and POSIX locales report plain ASCII; text there is taken as UTF-8.
  return name.isEmpty() || name == "ANSI_X3.4-1968" ||
         name.compare("ASCII", Qt::CaseInsensitive) == 0 ||
         name.compare("US-ASCII", Qt::CaseInsensitive) == 0;
}

bool IsUtf8Name(const QByteArray &name) {
  return name.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
         name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

QByteArray LocaleCharset() {
  return QByteArray(nl_langinfo(CODESET));
}

iconv_t Descriptor(void *handle) {
  return static_cast<iconv_t>(handle);
}
const iconv_t InvalidDescriptor = reinterpret_cast<iconv_t>(-1);

} // namespace

QByteArray AnsiCharsetName() {
  const QByteArray name = LocaleCharset();
  return IsAsciiCharset(name) || IsUtf8Name(name) ? QByteArray("UTF-8") : name;
}

TAnsiCodec::TAnsiCodec() {
  FCharset = AnsiCharsetName();
  FUtf8 = FCharset == "UTF-8";
}

TAnsiCodec::~TAnsiCodec() {
  if (FToUnicode) iconv_close(Descriptor(FToUnicode));
  if (FFromUnicode) iconv_close(Descriptor(FFromUnicode));
}

void TAnsiCodec::Decode(QByteArrayView bytes, QString &text) {
  DecodePart(bytes, text, true);
}

qsizetype TAnsiCodec::DecodePart(QByteArrayView bytes, QString &text, bool last) {
  if (bytes.isEmpty()) return 0;
  if (FUtf8) {
    const qsizetype used = last ? bytes.size() : bytes.size() - Utf8CutTail(bytes);
    DecodeUtf8(bytes.first(used), text);
    return used;
  }
  if (!FToUnicode) {
    iconv_t cd = iconv_open(HostUtf16, FCharset.constData());
    if (cd == InvalidDescriptor) {
      // A charset iconv does not know: keep the ASCII bytes, mark the others.
      for (const char c : bytes)
        text +=
            static_cast<unsigned char>(c) < 0x80 ? QChar(c) : QChar(QChar::ReplacementCharacter);
      return bytes.size();
    }
    FToUnicode = cd;
  }
  iconv_t cd = Descriptor(FToUnicode);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  qsizetype used = text.size(); // UTF-16 units of text that hold output
  text.resize(used + bytes.size() + 2);
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = static_cast<size_t>(bytes.size());
  while (inLeft > 0) {
    char *out = reinterpret_cast<char *>(text.data() + used);
    size_t outLeft = static_cast<size_t>(text.size() - used) * 2;
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    used = reinterpret_cast<QChar *>(out) - text.constData();
    if (result != static_cast<size_t>(-1)) continue;
    if (error == E2BIG) {
      text.resize(text.size() + text.size() / 2 + 16);
      continue;
    }
    if (error == EINVAL && !last) break; // the rest of the character comes with the next piece
    // An invalid or incomplete sequence: one replacement character per offending byte.
    if (text.size() - used < 1) text.resize(text.size() + 16);
    text[used++] = QChar(QChar::ReplacementCharacter);
    ++in;
    --inLeft;
  }
  text.resize(used);
  return in - bytes.data();
}

QString TAnsiCodec::Decode(QByteArrayView bytes) {
  QString text;
  Decode(bytes, text);
  return text;
}

void TAnsiCodec::Encode(QStringView text, QByteArray &bytes) {
  if (text.isEmpty()) return;
  if (FUtf8) {
    EncodeUtf8(text, bytes);
    return;
  }
  if (!FFromUnicode) {
    // Transliteration stands in for the best-fit characters of a Windows code page.
    iconv_t cd = iconv_open((FCharset + "//TRANSLIT").constData(), HostUtf16);
    if (cd == InvalidDescriptor) {
      for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? char(c.unicode()) : '?';
      return;
    }
    FFromUnicode = cd;
  }
  iconv_t cd = Descriptor(FFromUnicode);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  qsizetype used = bytes.size();
  bytes.resize(used + text.size() + 16);
  char *in = reinterpret_cast<char *>(const_cast<char16_t *>(text.utf16()));
  size_t inLeft = static_cast<size_t>(text.size()) * 2;
  bool flushed = false;
  while (true) {
    char *out = bytes.data() + used;
    size_t outLeft = static_cast<size_t>(bytes.size() - used);
    // Once the input is used up, one more call writes what a stateful charset still owes.
    const size_t result = iconv(cd, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
    const int error = errno;
    used = out - bytes.constData();
    if (result != static_cast<size_t>(-1)) {
      if (inLeft == 0) {
        if (flushed) break;
        flushed = true;
      }
      continue;
    }
    if (error == E2BIG) {
      bytes.resize(bytes.size() + bytes.size() / 2 + 16);
      continue;
    }
    // Not even transliteration has a substitute: the default character, for the whole
    // character (both halves of a surrogate pair).
    if (bytes.size() - used < 1) bytes.resize(bytes.size() + 16);
    bytes[used++] = '?';
    const auto *unit = reinterpret_cast<const char16_t *>(in);
    size_t skip = 2;
    if (QChar::isHighSurrogate(unit[0]) && inLeft >= 4 && QChar::isLowSurrogate(unit[1])) skip = 4;
    in += skip;
    inLeft -= std::min(skip, inLeft);
  }
  bytes.resize(used);
}

QByteArray TAnsiCodec::Encode(QStringView text) {
  QByteArray bytes;
  Encode(text, bytes);
  return bytes;
}

QString AnsiToUnicode(QByteArrayView bytes) {
  TAnsiCodec codec;
  return codec.Decode(bytes);
}

QByteArray UnicodeToAnsi(QStringView text) {
  TAnsiCodec codec;
  return codec.Encode(text);
}

bool AnsiIsUtf8() {
  return AnsiCharsetName() == "UTF-8";
}
