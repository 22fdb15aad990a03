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

// The units of a block with forms of up to four bytes, at the place of each form's first
// byte, as their low and their high bytes: worked out once for the 16 places in bytes, not
// for each half of the block in 16 bits. A four-byte form gives a surrogate pair, the high
// surrogate at its lead and the low one at its third byte (`lows` marks those). The shifts
// are of 16 bits, and move bits across the two bytes of a pair, which the masks after them
// clear.
QUILLON_SHUFFLE inline void UnitBytes(__m128i chunk, __m128i next, __m128i after, __m128i ascii,
                                      __m128i leads2, __m128i leads3, __m128i leads4, __m128i lows,
                                      __m128i &low, __m128i &high) {
  // The low byte of the character a two-byte lead starts, and of the low surrogate at a
  // third byte: the lead's (or third byte's) low two bits above the next byte's six. A
  // three-byte form's is the same at the place after its lead.
  const __m128i pairLow =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(chunk, 6), _mm_set1_epi8(char(0xC0))),
                   _mm_and_si128(next, _mm_set1_epi8(0x3F)));
  const __m128i threeLow = _mm_srli_si128(pairLow, 1);
  // The high surrogate's low byte: the code point's bits from the tenth up, less 0x10000;
  // only the first continuation's two bits that count planes take the subtraction.
  const __m128i surrogateLow =
      _mm_or_si128(_mm_sub_epi8(_mm_and_si128(_mm_slli_epi16(next, 2), _mm_set1_epi8(char(0xFC))),
                                _mm_set1_epi8(0x40)),
                   _mm_and_si128(_mm_srli_epi16(after, 4), _mm_set1_epi8(0x03)));
  low =
      _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_or_si128(leads2, lows), pairLow),
                                _mm_and_si128(leads3, threeLow)),
                   _mm_or_si128(_mm_and_si128(leads4, surrogateLow), _mm_and_si128(ascii, chunk)));

  const __m128i byTwo = _mm_srli_epi16(chunk, 2);
  // Two bytes: the lead's bits above the low byte's.
  const __m128i twoHigh = _mm_and_si128(byTwo, _mm_set1_epi8(0x07));
  // The low surrogate: DC and the third byte's bits above the low byte's.
  const __m128i lowSurrogateHigh =
      _mm_or_si128(_mm_and_si128(byTwo, _mm_set1_epi8(0x03)), _mm_set1_epi8(char(0xDC)));
  // Three bytes: the lead's four bits above the first continuation's four upper ones.
  const __m128i threeHigh =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(chunk, 4), _mm_set1_epi8(char(0xF0))),
                   _mm_and_si128(_mm_srli_epi16(next, 2), _mm_set1_epi8(0x0F)));
  // The high surrogate: D8 and the plane less one, above the low byte's bits.
  const __m128i plane =
      _mm_sub_epi8(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(chunk, 2), _mm_set1_epi8(0x1C)),
                                _mm_and_si128(_mm_srli_epi16(next, 4), _mm_set1_epi8(0x03))),
                   _mm_set1_epi8(1));
  const __m128i surrogateHigh = _mm_or_si128(
      _mm_and_si128(_mm_srli_epi16(plane, 2), _mm_set1_epi8(0x03)), _mm_set1_epi8(char(0xD8)));
  high = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(leads2, twoHigh), _mm_and_si128(lows, lowSurrogateHigh)),
      _mm_or_si128(_mm_and_si128(leads3, threeHigh), _mm_and_si128(leads4, surrogateHigh)));
}

// How far a well-formed block of 16 bytes takes the decoding when it may hold four-byte
// forms: a form that goes on past the block is left to the next one (a lead in its last
// byte, a lead of three or four bytes in the one before, or one of four in the one before
// that). In a well-formed block at most one of these holds.
inline int FourByteAdvance(const uchar *block) {
  return 16 - int(block[15] >= 0xC0) - 2 * int(block[14] >= 0xE0) - 3 * int(block[13] >= 0xF0);
}

// A block of ASCII and forms of two, three and four bytes (emoji among text) into UTF-16,
// its first FourByteAdvance bytes; false, and nothing written, for a block with anything
// else in it: a line end, a control, a stray or overlong byte, a surrogate's form, a lead
// from F5 on or a form beyond U+10FFFF. It reads 18 bytes, and tells whether the block held
// a three-byte form and whether it held a four-byte one.
QUILLON_SHUFFLE inline bool FourByteBlock(const uchar *p, int advance, char16_t *out, qsizetype &o,
                                          bool &heldThree, bool &heldFour) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
  const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
  const __m128i leads2 = _mm_andnot_si128(
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xC0))),
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xE0))), _mm_set1_epi8(char(0xC0))));
  const __m128i leads3 =
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xF0))), _mm_set1_epi8(char(0xE0)));
  // F0 to F4: F5 to F7 would start forms beyond U+10FFFF.
  const __m128i leads4 = _mm_and_si128(
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xF8))), _mm_set1_epi8(char(0xF0))),
      _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(char(0xF4))), chunk));
  const __m128i ascii = _mm_cmpgt_epi8(chunk, _mm_set1_epi8(0x0D));
  const auto plain = unsigned(_mm_movemask_epi8(ascii));
  const auto continuations = unsigned(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)))));
  const auto two = unsigned(_mm_movemask_epi8(leads2));
  const auto three = unsigned(_mm_movemask_epi8(leads3));
  const auto four = unsigned(_mm_movemask_epi8(leads4));
  if ((plain | two | three | four | continuations) != 0xFFFFu ||
      continuations != (((two | three | four) << 1 | (three | four) << 2 | four << 3) & 0xFFFFu))
    return false;
  // E0 needs a second byte from A0 on (below, the form is overlong), ED one below A0 (from
  // A0 on, it is a surrogate's); F0 one from 90 on (overlong below), F4 one below 90 (from
  // 90 on, beyond U+10FFFF).
  const __m128i fromA0 = _mm_cmpeq_epi8(_mm_max_epu8(next, _mm_set1_epi8(char(0xA0))), next);
  const __m128i from90 = _mm_cmpeq_epi8(_mm_max_epu8(next, _mm_set1_epi8(char(0x90))), next);
  const __m128i overlong =
      _mm_or_si128(_mm_andnot_si128(fromA0, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xE0)))),
                   _mm_andnot_si128(from90, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xF0)))));
  const __m128i beyond =
      _mm_or_si128(_mm_and_si128(fromA0, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xED)))),
                   _mm_and_si128(from90, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xF4)))));
  if (_mm_movemask_epi8(_mm_or_si128(overlong, beyond)) != 0) return false;
  heldThree = three != 0;
  heldFour = four != 0;
  // The third byte of each four-byte form is kept too, for the low surrogate.
  const unsigned keep = (~continuations | four << 2) & (0xFFFFu >> (16 - advance));
  const __m128i lows = _mm_slli_si128(leads4, 2);
  __m128i low;
  __m128i high;
  UnitBytes(chunk, next, after, ascii, leads2, leads3, leads4, lows, low, high);
  const unsigned first = keep & 0xFF;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o),
                   Gather(GatherUnits, _mm_unpacklo_epi8(low, high), first));
  o += std::popcount(first);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o),
                   Gather(GatherUnits, _mm_unpackhi_epi8(low, high), keep >> 8));
  o += std::popcount(keep >> 8);
  return true;
}

// How far a well-formed block of 16 bytes takes the decoding: a form that goes on past it is
// left to the next block, a lead in its last byte or a three-byte lead in the one before.
// Read from those two bytes alone, not from the block's masks: the next block's loads then
// need not wait for this block's checks, which a branch the processor predicts stands for.
inline int Advance(const uchar *block) {
  return 16 - int(block[15] >= 0xC0) - 2 * int((block[14] & 0xF0) == 0xE0);
}

// How many blocks keep the three-byte step after a block with a three-byte form, and the
// four-byte step after one with a four-byte form.
constexpr int ThreeByteStepBlocks = 8;
constexpr int FourByteStepBlocks = 8;

// The blocks of ASCII and forms of two and three bytes, the text of most scripts, up to the
// first block that holds anything else. Blocks of two-byte forms take the cheaper step
// below, blocks with three-byte ones the other. After a three-byte form the other step is
// kept for a while, also for blocks of two-byte forms: text of one script keeps to its own
// step, and text that mixes scripts item by item does not change steps at every other block
// (a guess the processor misses). threes: the blocks still to take the three-byte step,
// given back as the state. A loop of its own, apart from the four-byte step's, so that
// neither loop's constants and places crowd the other's registers.
__attribute__((noinline)) QUILLON_SHUFFLE TBlocksEnd ShortFormBlocks(const uchar *p, qsizetype i,
                                                                     qsizetype n, char16_t *out,
                                                                     qsizetype o, int threes) {
  const __m128i zero = _mm_setzero_si128();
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

// The blocks that may hold four-byte forms, from one that the other steps refused: while a
// four-byte form came in the last FourByteStepBlocks blocks (fours counts the blocks still
// to come, given back as the state), up to a block that this step refuses too, which sets
// refused.
__attribute__((noinline)) QUILLON_SHUFFLE TBlocksEnd FourByteBlocks(const uchar *p, qsizetype i,
                                                                    qsizetype n, char16_t *out,
                                                                    qsizetype o, int &threes,
                                                                    int fours, bool &refused) {
  int threesLeft = threes;
  bool stopped = false;
  do {
    bool heldThree = false;
    bool heldFour = false;
    const int advance = FourByteAdvance(p + i);
    if (!FourByteBlock(p + i, advance, out, o, heldThree, heldFour)) {
      stopped = true;
      break;
    }
    threesLeft = heldThree ? ThreeByteStepBlocks : std::max(0, threesLeft - 1);
    fours = heldFour ? FourByteStepBlocks : std::max(0, fours - 1);
    i += advance;
  } while (fours > 0 && n - i >= 18);
  threes = threesLeft;
  refused = stopped;
  return {i, o, fours};
}

// The state handed from call to call holds both counts of blocks still to come.
constexpr int FourByteStateShift = 8;

QUILLON_SHUFFLE TBlocksEnd Utf16Blocks(const uchar *p, qsizetype i, qsizetype n, char16_t *out,
                                       qsizetype o, int state) {
  // Blocks with four-byte forms (emoji) take a step dearer than the others, and so do the
  // blocks after one for a while, as after three-byte forms.
  int threes = state & ((1 << FourByteStateShift) - 1);
  int fours = state >> FourByteStateShift;
  while (true) {
    if (fours == 0) {
      const TBlocksEnd shorter = ShortFormBlocks(p, i, n, out, o, threes);
      i = shorter.In;
      o = shorter.Out;
      threes = shorter.State;
    }
    if (n - i < 18) break;
    bool refused = false;
    const TBlocksEnd longer = FourByteBlocks(p, i, n, out, o, threes, fours, refused);
    i = longer.In;
    o = longer.Out;
    fours = longer.State;
    if (refused) break;
  }
  return {i, o, threes | fours << FourByteStateShift};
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
