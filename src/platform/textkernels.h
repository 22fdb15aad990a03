#pragma once
// The text kernels: the scans and conversions that long requests and lists spend their time
// in, each in a vector form (SSE2) beside its scalar twin, which gives the same result on
// any processor. The functions at the end pick the form by UseVectorKernels(); both twins
// are public, so that a test holds one to the other.
//
// The UTF-8 block decoders at the end decode UTF-8 that mixes ASCII with two-byte characters
// (accented Latin, Greek, Cyrillic), and into UTF-16 with three- and four-byte ones too
// (CJK, symbols, emoji), 16 bytes at a time with no branch on where the next longer
// character lies: a word with an accent every few letters costs no more than plain ASCII.
// Their scalar twin is the caller's own decoding, which reads whatever they leave.

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Whether the vector forms run: the processor has them, and the plain paths
// (QUILLON_PLAIN=1) are not asked for. Decided once, by the first call.
bool DecideVectorKernels();
inline bool UseVectorKernels() {
  static const bool use = DecideVectorKernels();
  return use;
}

namespace ScalarKernels {

// The index of the first character beyond U+00FF in data[0, n), or n.
inline qsizetype FirstBeyondLatin1(const char16_t *data, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (data[i] > 0xFF) return i;
  return n;
}

// Writes the low byte of each of the n characters to `to`; whether every character was at
// most U+00FF (the bytes written for the others differ between the twins).
inline bool NarrowToLatin1(const char16_t *from, qsizetype n, char *to) {
  char16_t all = 0;
  for (qsizetype i = 0; i < n; ++i) {
    all |= from[i];
    to[i] = char(from[i]);
  }
  return all <= 0xFF;
}

// The place of the first CR, LF or NUL in data[from, n), or n.
inline qsizetype NextLineEnd(const char16_t *data, qsizetype from, qsizetype n) {
  for (qsizetype i = from; i < n; ++i)
    if (data[i] == u'\r' || data[i] == u'\n' || data[i] == u'\0') return i;
  return n;
}

// The number of characters `counted` in [from, to), or -1 when the text holds `refused`.
template <typename TChar>
qsizetype CountUnless(const TChar *from, const TChar *to, char16_t counted, char16_t refused) {
  qsizetype count = 0;
  for (; from < to; ++from) {
    if (*from == TChar(refused)) return -1;
    count += *from == TChar(counted);
  }
  return count;
}

// Calls found(i) for each i in [from, to) where data[i] is c, in order.
template <typename TChar, typename TFound>
void ForEachOf(const TChar *data, qsizetype from, qsizetype to, char16_t c, TFound &&found) {
  for (qsizetype i = from; i < to; ++i)
    if (data[i] == TChar(c)) found(i);
}

// A step of UTF-8 decoding through ASCII: writes p[0, 16) to out[0, 16) and returns how many
// of those bytes come before the first one beyond ASCII or up to CR (the controls that hold
// both line ends); 16 when there is none.
inline int AsciiToLatin1(const uchar *p, char *out) {
  std::memcpy(out, p, 16);
  int plain = 0;
  while (plain < 16 && p[plain] > '\r' && p[plain] < 0x80)
    ++plain;
  return plain;
}

// The same into UTF-16, each byte widened to a unit; it stops at a byte beyond ASCII, at a
// CR and at an LF only.
inline int AsciiToUtf16(const uchar *p, char16_t *out) {
  for (int k = 0; k < 16; ++k)
    out[k] = p[k];
  int plain = 0;
  while (plain < 16 && p[plain] < 0x80 && p[plain] != '\r' && p[plain] != '\n')
    ++plain;
  return plain;
}

} // namespace ScalarKernels

#ifdef __SSE2__
// The same, 8 UTF-16 characters or 16 bytes at a time: a request line or a list may run to
// hundreds of megabytes. A mask of a comparison has one bit per byte, so two per UTF-16
// character.
namespace VectorKernels {

inline qsizetype FirstBeyondLatin1(const char16_t *data, qsizetype n) {
  qsizetype i = 0;
  const __m128i high = _mm_set1_epi16(short(0xFF00));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    const unsigned fits =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chunk, high), zero)));
    if (fits != 0xFFFF) return i + std::countr_zero(~fits) / 2;
  }
  return i + ScalarKernels::FirstBeyondLatin1(data + i, n - i);
}

// Saturates a character beyond U+00FF to 0xFF. A text of 8 characters or more ends with a
// step over its last 8, which may overlap the one before.
inline bool NarrowToLatin1(const char16_t *from, qsizetype n, char *to) {
  if (n < 8) return ScalarKernels::NarrowToLatin1(from, n, to);
  __m128i all = _mm_setzero_si128();
  qsizetype i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 8));
    all = _mm_or_si128(all, _mm_or_si128(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(low, high));
  }
  const auto eight = [&](qsizetype at) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
    all = _mm_or_si128(all, chars);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + at), _mm_packus_epi16(chars, chars));
  };
  if (i + 8 <= n) {
    eight(i);
    i += 8;
  }
  if (i < n) eight(n - 8);
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(all, 8), _mm_setzero_si128())) == 0xFFFF;
}

inline qsizetype NextLineEnd(const char16_t *data, qsizetype from, qsizetype n) {
  qsizetype i = from;
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i lf = _mm_set1_epi16(u'\n');
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, cr), _mm_cmpeq_epi16(chunk, lf)),
                     _mm_cmpeq_epi16(chunk, zero));
    if (const int mask = _mm_movemask_epi8(hit)) return i + std::countr_zero(unsigned(mask)) / 2;
  }
  return ScalarKernels::NextLineEnd(data, i, n);
}

// Per lane of 8 or 16 bits, all ones where the character at `at` is c.
template <typename TChar> __m128i LanesEqual(const TChar *at, __m128i c) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  if constexpr (sizeof(TChar) == 1)
    return _mm_cmpeq_epi8(chunk, c);
  else
    return _mm_cmpeq_epi16(chunk, c);
}

// A vector of c in every lane of 8 or 16 bits.
template <typename TChar> __m128i Lanes(char16_t c) {
  if constexpr (sizeof(TChar) == 1)
    return _mm_set1_epi8(char(c));
  else
    return _mm_set1_epi16(short(c));
}

// The characters of one vector.
template <typename TChar> constexpr qsizetype Width = 16 / qsizetype(sizeof(TChar));

// The counts are kept per lane of the vector, which a lane's width lets run for 255 steps;
// four vectors are looked at in each.
template <typename TChar>
qsizetype CountUnless(const TChar *from, const TChar *to, char16_t counted, char16_t refused) {
  constexpr qsizetype width = Width<TChar>;
  constexpr bool narrow = sizeof(TChar) == 1;
  const __m128i wanted = Lanes<TChar>(counted);
  const __m128i stops = Lanes<TChar>(refused);
  const auto add = [](__m128i a, __m128i b) {
    return narrow ? _mm_add_epi8(a, b) : _mm_add_epi16(a, b);
  };
  qsizetype count = 0;
  while (to - from >= width) {
    __m128i lanes = _mm_setzero_si128(); // minus the count of each lane
    __m128i refusedSeen = _mm_setzero_si128();
    qsizetype steps = std::min<qsizetype>((to - from) / width, 252);
    for (; steps >= 4; steps -= 4, from += 4 * width) {
      const __m128i found =
          add(add(LanesEqual(from, wanted), LanesEqual(from + width, wanted)),
              add(LanesEqual(from + 2 * width, wanted), LanesEqual(from + 3 * width, wanted)));
      lanes = add(lanes, found);
      refusedSeen = _mm_or_si128(
          refusedSeen,
          _mm_or_si128(_mm_or_si128(LanesEqual(from, stops), LanesEqual(from + width, stops)),
                       _mm_or_si128(LanesEqual(from + 2 * width, stops),
                                    LanesEqual(from + 3 * width, stops))));
    }
    for (; steps > 0; --steps, from += width) {
      lanes = add(lanes, LanesEqual(from, wanted));
      refusedSeen = _mm_or_si128(refusedSeen, LanesEqual(from, stops));
    }
    if (_mm_movemask_epi8(refusedSeen)) return -1;
    // Every lane holds minus at most 252; negated, each fits its low byte, so the byte sums
    // of both forms give the count.
    lanes = narrow ? _mm_sub_epi8(_mm_setzero_si128(), lanes)
                   : _mm_sub_epi16(_mm_setzero_si128(), lanes);
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  }
  const qsizetype rest = ScalarKernels::CountUnless(from, to, counted, refused);
  return rest < 0 ? -1 : count + rest;
}

// Two vectors at a time, from one 32-bit mask.
template <typename TChar, typename TFound>
void ForEachOf(const TChar *data, qsizetype from, qsizetype to, char16_t c, TFound &&found) {
  constexpr qsizetype width = Width<TChar>;
  constexpr int bits = int(sizeof(TChar));
  const __m128i wanted = Lanes<TChar>(c);
  qsizetype i = from;
  for (; i + 2 * width <= to; i += 2 * width) {
    quint32 at = quint32(_mm_movemask_epi8(LanesEqual(data + i, wanted))) |
                 quint32(_mm_movemask_epi8(LanesEqual(data + i + width, wanted))) << 16;
    while (at) {
      found(i + qsizetype(std::countr_zero(at) / bits));
      for (int b = 0; b < bits; ++b)
        at &= at - 1;
    }
  }
  ScalarKernels::ForEachOf(data, i, to, c, found);
}

// One signed comparison stops at a byte beyond ASCII and at the controls up to CR.
inline int AsciiToLatin1(const uchar *p, char *out) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
  const unsigned marks =
      unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, _mm_set1_epi8('\r' + 1))));
  return marks == 0 ? 16 : std::countr_zero(marks);
}

inline int AsciiToUtf16(const uchar *p, char16_t *out) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
  const unsigned marks = unsigned(_mm_movemask_epi8(_mm_or_si128(chunk, ends)));
  return marks == 0 ? 16 : std::countr_zero(marks);
}

} // namespace VectorKernels
#else
// Without SSE2 the vector forms are the scalar ones.
namespace VectorKernels {
using namespace ScalarKernels;
}
#endif

// The kernels in the form that UseVectorKernels() picks.

inline qsizetype FirstBeyondLatin1(const char16_t *data, qsizetype n) {
  return UseVectorKernels() ? VectorKernels::FirstBeyondLatin1(data, n)
                            : ScalarKernels::FirstBeyondLatin1(data, n);
}

inline bool NarrowToLatin1(const char16_t *from, qsizetype n, char *to) {
  return UseVectorKernels() ? VectorKernels::NarrowToLatin1(from, n, to)
                            : ScalarKernels::NarrowToLatin1(from, n, to);
}

inline qsizetype NextLineEnd(const char16_t *data, qsizetype from, qsizetype n) {
  return UseVectorKernels() ? VectorKernels::NextLineEnd(data, from, n)
                            : ScalarKernels::NextLineEnd(data, from, n);
}

template <typename TChar>
qsizetype CountUnless(const TChar *from, const TChar *to, char16_t counted, char16_t refused) {
  return UseVectorKernels() ? VectorKernels::CountUnless(from, to, counted, refused)
                            : ScalarKernels::CountUnless(from, to, counted, refused);
}

template <typename TChar, typename TFound>
void ForEachOf(const TChar *data, qsizetype from, qsizetype to, char16_t c, TFound &&found) {
  if (UseVectorKernels())
    VectorKernels::ForEachOf(data, from, to, c, found);
  else
    ScalarKernels::ForEachOf(data, from, to, c, found);
}

// Where a decoding stopped: the next byte to read and the next unit to write.
struct TBlocksEnd {
  qsizetype In;
  qsizetype Out;
  // Into UTF-16: the state of the step choice (see below), handed to the next call.
  int State = 0;
};

// The UTF-8 block decoders. Both decode from p[i] (the start of a character) into out[o...]
// while at least 17 bytes (into UTF-16: 18) are left and the next 16 bytes hold nothing but
// ASCII from U+000E on and well-formed forms of two bytes (into UTF-16: of three and four
// bytes too), and stop at the first block that holds anything else (a line end, a control, a longer
// form, a stray byte), which the caller's own decoding then reads. out needs space for
// n - i + 16 units from o. Where the processor cannot do it (SSSE3 and POPCNT), or the
// vector kernels are not used, nothing is decoded. The places go in and out by value: a store of a
// char may alias anything, and a place held by reference would be reloaded after every block.

// Into Latin-1: the two-byte forms of U+0080 to U+00FF only.
TBlocksEnd DecodeLatin1Blocks(const uchar *p, qsizetype i, qsizetype n, char *out, qsizetype o);
// Into UTF-16: every form of two, three or four bytes (U+0080 to U+10FFFF but the
// surrogates; a four-byte form gives a surrogate pair). Blocks of two-byte forms take a
// cheaper step than blocks with three-byte ones, and those a cheaper one than blocks with
// four-byte ones; after a longer form the dearer step is kept for some blocks, which the
// state counts: a call that goes on where the last one stopped, after a character the
// caller read itself, takes the state that that call gave back.
TBlocksEnd DecodeUtf16Blocks(const uchar *p, qsizetype i, qsizetype n, char16_t *out, qsizetype o,
                             int state = 0);
