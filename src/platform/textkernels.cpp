#include "platform/textkernels.h"

#include "platform/plainpaths.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__GNUC__) && defined(__x86_64__)
#define QUILLON_UTF8_BLOCKS 1
#include <immintrin.h>
#endif

bool DecideVectorKernels() {
#ifdef __SSE2__
  return !PlainPaths();
#else
  return false;
#endif
}

#ifdef QUILLON_UTF8_BLOCKS
namespace {

// Byte shuffles that gather the kept units of an 8-unit half, by the mask of the kept ones:
// units of one byte (Latin-1) or of two bytes (UTF-16); the rest of the vector is zeros.
template <int UnitBytes> constexpr std::array<std::array<char, 16>, 256> MakeGatherTable() {
  std::array<std::array<char, 16>, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    std::array<char, 16> &shuffle = table[size_t(mask)];
    shuffle.fill(char(0x80));
    int to = 0;
    for (int unit = 0; unit < 8; ++unit) {
      if ((mask >> unit & 1) == 0) continue;
      for (int b = 0; b < UnitBytes; ++b)
        shuffle[size_t(to * UnitBytes + b)] = char(unit * UnitBytes + b);
      ++to;
    }
  }
  return table;
}

alignas(16) constexpr auto GatherBytes = MakeGatherTable<1>();
alignas(16) constexpr auto GatherUnits = MakeGatherTable<2>();

bool CanShuffle() {
  static const bool can =
      UseVectorKernels() && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return can;
}

#define QUILLON_SHUFFLE __attribute__((target("ssse3,popcnt")))

QUILLON_SHUFFLE inline __m128i Gather(const std::array<std::array<char, 16>, 256> &table,
                                      __m128i values, unsigned mask) {
  return _mm_shuffle_epi8(values,
                          _mm_load_si128(reinterpret_cast<const __m128i *>(table[mask].data())));
}

// How many bytes of a block are decoded: 16, or 15 when the last byte is a lead whose
// continuation lies in the next block; 0 when the block holds anything but ASCII from
// U+000E on, the given leads, and a continuation byte exactly after each lead.
//
// Where two-byte forms are rare (accents in Latin text) a lead in the last byte is too:
// Rare then takes a branch, which the processor predicts, so that the next block's loads
// need not wait for this block's bytes. Left to itself the compiler computes the length
// from the lead mask, which puts the whole block on the loop's path (almost twice as slow);
// the empty statement, which it cannot look through, keeps the branch. In Greek or Cyrillic
// every other byte is a lead and the branch would be a guess: the decoding into UTF-16 takes
// only the check from here and the length from the block's last bytes (Advance).
template <bool Rare>
QUILLON_SHUFFLE inline int BlockLength(__m128i chunk, unsigned leads, unsigned &continuations) {
  const auto plain = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(0x0D))));
  continuations = unsigned(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)))));
  if ((plain | leads | continuations) != 0xFFFFu || continuations != ((leads << 1) & 0xFFFFu))
    return 0;
  if constexpr (Rare) {
    if (leads & 0x8000u) {
      int length = 15;
      asm("" : "+r"(length));
      return length;
    }
    return 16;
  } else {
    return 16 - int(leads >> 15);
  }
}

QUILLON_SHUFFLE TBlocksEnd Latin1Blocks(const uchar *p, qsizetype i, qsizetype n, char *out,
                                        qsizetype o) {
  while (n - i >= 17) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 1));
    // Leads C2 and C3 only: the forms of U+0080 to U+00FF.
    const __m128i leads =
        _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xC2)));
    unsigned continuations = 0;
    const int length = BlockLength<true>(chunk, unsigned(_mm_movemask_epi8(leads)), continuations);
    if (length == 0) break;
    // At a lead, its character: the lead's low two bits above the continuation's six.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(chunk, _mm_set1_epi8(0x03)), 6);
    const __m128i character = _mm_or_si128(high, _mm_and_si128(next, _mm_set1_epi8(0x3F)));
    const __m128i values =
        _mm_or_si128(_mm_and_si128(leads, character), _mm_andnot_si128(leads, chunk));
    const unsigned keep = ~continuations & (0xFFFFu >> (16 - length));
    const unsigned low = keep & 0xFF;
    const unsigned high8 = keep >> 8;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + o), Gather(GatherBytes, values, low));
    o += std::popcount(low);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + o),
                     Gather(GatherBytes, _mm_srli_si128(values, 8), high8));
    o += std::popcount(high8);
    i += length;
  }
  return {i, o};
}

// Half a block into UTF-16: its bytes and the ones after them widened to 16 bits, the lead
// marks widened, and the mask of the units to keep.
QUILLON_SHUFFLE inline void StoreUnits(__m128i bytes, __m128i following, __m128i leads,
                                       unsigned kept, char16_t *out, qsizetype &o) {
  // At a lead, its character: the lead's five bits above the continuation's six.
  const __m128i character =
      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6),
                   _mm_and_si128(following, _mm_set1_epi16(0x3F)));
  const __m128i values =
      _mm_or_si128(_mm_and_si128(leads, character), _mm_andnot_si128(leads, bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), Gather(GatherUnits, values, kept));
  o += std::popcount(kept);
}

// The same with forms of three bytes: the two bytes after each, and the marks of both kinds
// of lead.
QUILLON_SHUFFLE inline void StoreThreeUnits(__m128i bytes, __m128i following, __m128i after,
                                            __m128i leads2, __m128i leads3, unsigned kept,
                                            char16_t *out, qsizetype &o) {
  const __m128i low6 = _mm_set1_epi16(0x3F);
  // At a lead of two bytes, its character: the lead's five bits above the continuation's six.
  const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6),
                                   _mm_and_si128(following, low6));
  // The lead's four bits above the two continuations' six each.
  const __m128i three = _mm_or_si128(
      _mm_or_si128(_mm_slli_epi16(bytes, 12), _mm_slli_epi16(_mm_and_si128(following, low6), 6)),
      _mm_and_si128(after, low6));
  __m128i values = _mm_or_si128(_mm_and_si128(leads2, two), _mm_andnot_si128(leads2, bytes));
  values = _mm_or_si128(_mm_and_si128(leads3, three), _mm_andnot_si128(leads3, values));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), Gather(GatherUnits, values, kept));
  o += std::popcount(kept);
}

// A block of ASCII and forms of two and three bytes (CJK, symbols) into UTF-16, its first
// `advance` bytes (see Advance); false, and nothing written, for a block with anything else
// in it: a line end, a control, a four-byte form, a stray or overlong byte, or a surrogate's
// form. It reads 18 bytes, and tells whether the block held a three-byte form.
QUILLON_SHUFFLE inline bool ThreeByteBlock(const uchar *p, int advance, char16_t *out, qsizetype &o,
                                           bool &held) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
  const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
  const __m128i leads2 = _mm_andnot_si128(
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xC0))),
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xE0))), _mm_set1_epi8(char(0xC0))));
  const __m128i leads3 =
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xF0))), _mm_set1_epi8(char(0xE0)));
  const auto plain = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(0x0D))));
  const auto continuations = unsigned(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)))));
  const auto two = unsigned(_mm_movemask_epi8(leads2));
  const auto three = unsigned(_mm_movemask_epi8(leads3));
  if ((plain | two | three | continuations) != 0xFFFFu ||
      continuations != (((two | three) << 1 | three << 2) & 0xFFFFu))
    return false;
  // E0 needs a second byte from A0 on (below, the form is overlong), ED one below A0 (from
  // A0 on, it is a surrogate's).
  const __m128i fromA0 = _mm_cmpeq_epi8(_mm_max_epu8(next, _mm_set1_epi8(char(0xA0))), next);
  const __m128i overlong =
      _mm_andnot_si128(fromA0, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xE0))));
  const __m128i surrogate = _mm_and_si128(fromA0, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xED))));
  if (_mm_movemask_epi8(_mm_or_si128(overlong, surrogate)) != 0) return false;
  held = three != 0;
  const unsigned keep = ~continuations & (0xFFFFu >> (16 - advance));
  const __m128i zero = _mm_setzero_si128();
  StoreThreeUnits(_mm_unpacklo_epi8(chunk, zero), _mm_unpacklo_epi8(next, zero),
                  _mm_unpacklo_epi8(after, zero), _mm_unpacklo_epi8(leads2, leads2),
                  _mm_unpacklo_epi8(leads3, leads3), keep & 0xFF, out, o);
  StoreThreeUnits(_mm_unpackhi_epi8(chunk, zero), _mm_unpackhi_epi8(next, zero),
                  _mm_unpackhi_epi8(after, zero), _mm_unpackhi_epi8(leads2, leads2),
                  _mm_unpackhi_epi8(leads3, leads3), keep >> 8, out, o);
  return true;
}

// How far a well-formed block of 16 bytes takes the decoding: a form that goes on past it is
// left to the next block, a lead in its last byte or a three-byte lead in the one before.
// Read from those two bytes alone, not from the block's masks: the next block's loads then
// need not wait for this block's checks, which a branch the processor predicts stands for.
inline int Advance(const uchar *block) {
  return 16 - int(block[15] >= 0xC0) - 2 * int((block[14] & 0xF0) == 0xE0);
}

// How many blocks keep the three-byte step after a block with a three-byte form.
constexpr int ThreeByteStepBlocks = 8;

QUILLON_SHUFFLE TBlocksEnd Utf16Blocks(const uchar *p, qsizetype i, qsizetype n, char16_t *out,
                                       qsizetype o, int threes) {
  const __m128i zero = _mm_setzero_si128();
  // Blocks of two-byte forms take the cheaper step below, blocks with three-byte ones the
  // other. After a three-byte form the other step is kept for a while, also for blocks of
  // two-byte forms: text of one script keeps to its own step, and text that mixes scripts
  // item by item does not change steps at every other block (a guess the processor misses).
  // threes: the blocks still to take the three-byte step.
  while (n - i >= 17) {
    if (threes == 0) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 1));
      // Leads C2 to DF (C0 and C1 would be overlong forms).
      const __m128i leads =
          _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xFE))),
                                          _mm_set1_epi8(char(0xC0))),
                           _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xE0))),
                                          _mm_set1_epi8(char(0xC0))));
      unsigned continuations = 0;
      if (BlockLength<false>(chunk, unsigned(_mm_movemask_epi8(leads)), continuations) != 0) {
        const int length = Advance(p + i);
        const unsigned keep = ~continuations & (0xFFFFu >> (16 - length));
        StoreUnits(_mm_unpacklo_epi8(chunk, zero), _mm_unpacklo_epi8(next, zero),
                   _mm_unpacklo_epi8(leads, leads), keep & 0xFF, out, o);
        StoreUnits(_mm_unpackhi_epi8(chunk, zero), _mm_unpackhi_epi8(next, zero),
                   _mm_unpackhi_epi8(leads, leads), keep >> 8, out, o);
        i += length;
        continue;
      }
    }
    bool held = false;
    const int advance = Advance(p + i);
    if (n - i < 18 || !ThreeByteBlock(p + i, advance, out, o, held)) break;
    threes = held ? ThreeByteStepBlocks : std::max(0, threes - 1);
    i += advance;
  }
  return {i, o, threes};
}

} // namespace

TBlocksEnd DecodeLatin1Blocks(const uchar *p, qsizetype i, qsizetype n, char *out, qsizetype o) {
  return CanShuffle() ? Latin1Blocks(p, i, n, out, o) : TBlocksEnd{i, o};
}

TBlocksEnd DecodeUtf16Blocks(const uchar *p, qsizetype i, qsizetype n, char16_t *out, qsizetype o,
                             int state) {
  return CanShuffle() ? Utf16Blocks(p, i, n, out, o, state) : TBlocksEnd{i, o};
}

#else

TBlocksEnd DecodeLatin1Blocks(const uchar *, qsizetype i, qsizetype, char *, qsizetype o) {
  return {i, o};
}
TBlocksEnd DecodeUtf16Blocks(const uchar *, qsizetype i, qsizetype, char16_t *, qsizetype o, int) {
  return {i, o};
}

#endif
