#pragma once
// UTF-8 for the decoders' tests: a straightforward strict decoder into UTF-16, one character
// at a time, that the fast decoders are held to, and generated text of forms of every length.

#include <QByteArray>
#include <QtGlobal>

#include <iterator>

namespace ReferenceUtf8 {

// The character at p[i]: its length, with its units in units[0, count); 0 when it is no
// UTF-8 (an overlong form, a surrogate's, one beyond U+10FFFF, a missing continuation byte,
// a stray byte) or is cut off by n.
inline int Character(const uchar *p, qsizetype i, qsizetype n, char16_t units[2], int &count) {
  const uchar b = p[i];
  int length = 0;
  char32_t code = 0;
  char32_t lowest = 0;
  if (b < 0x80) {
    units[0] = b;
    count = 1;
    return 1;
  }
  if (b >= 0xC0 && b < 0xE0) {
    length = 2;
    code = b & 0x1F;
    lowest = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    length = 3;
    code = b & 0x0F;
    lowest = 0x800;
  } else if (b >= 0xF0 && b < 0xF8) {
    length = 4;
    code = b & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (n - i < length) return 0;
  for (int k = 1; k < length; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i + k] & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code < 0x10000) {
    units[0] = char16_t(code);
    count = 1;
  } else {
    units[0] = char16_t(0xD800 + ((code - 0x10000) >> 10));
    units[1] = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    count = 2;
  }
  return length;
}

// Where the UTF-8 in p[0, n) stops being valid: the first byte of the first character that
// is not UTF-8 or is cut off by n; n when all is valid.
inline qsizetype InvalidAt(const uchar *p, qsizetype n) {
  char16_t units[2];
  int count = 0;
  qsizetype i = 0;
  while (i < n) {
    const int length = Character(p, i, n, units, count);
    if (length == 0) return i;
    i += length;
  }
  return n;
}

// Valid UTF-8 of exactly `length` bytes from forms of every length and the edges of their
// ranges, the first one picked by `first`; ASCII fills the rest where the next form would
// not fit.
inline QByteArray MixedText(qsizetype length, int first) {
  static const QByteArray forms[] = {"a",
                                     "\xF0\x9F\x91\x8D",
                                     "\xC3\xA9",
                                     "\xE2\x80\x8D",
                                     "Relev",
                                     "\xF0\x90\x80\x80",
                                     "\xEF\xB8\x8F",
                                     "\xF4\x8F\xBF\xBF",
                                     ";",
                                     "\xE0\xA0\x80",
                                     "\xC2\x80",
                                     "\xF3\xA0\x80\x81",
                                     "\xED\x9F\xBF",
                                     "\xDF\xBF",
                                     "\xEE\x80\x80",
                                     "\xEF\xBF\xBF",
                                     "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                     " ",
                                     "\xE6\x9D\xB1"};
  constexpr int count = int(std::size(forms));
  QByteArray text;
  for (int k = first; text.size() < length; ++k) {
    const QByteArray &form = forms[k % count];
    text += text.size() + form.size() <= length ? form : QByteArray("x");
  }
  return text;
}

} // namespace ReferenceUtf8
