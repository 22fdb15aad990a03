#include "controls/textwidths.h"

#include "platform/helperthreads.h"
#include "platform/plainpaths.h"
#include "platform/textkernels.h"
#include "setup/itemlist.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QScopeGuard>
#include <QSet>
#include <QTextLayout>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

// The step tables. A text is walked as a state machine: its state is what the next
// character's step depends on (the start, the previous character, or the previous pair when
// that pair is adjusted), and the step of a state and a character code says what the
// character adds to the text and which state follows. A step is one 64-bit word, so that
// the walk adds the steps up and finds the next row in the last one:
//   bits  0..22  the next state shifted left by PairCodeBits: its row in the pair steps
//   bits 23..31  0
//   bits 32..55  what the character adds, in 1/64 pixel: its advance and the adjustment of
//                its pair with the previous character (below 2^16)
//   bits 56..63  1 when the character is a letter of the run's script
// A second table has the steps of two characters at once, by state and the code of the
// character pair: the two steps added, with the state after the second; the walk takes
// two characters per load. State 0 is the dead end: an unmeasured step is 0, and the step
// of a character or pair that the tables cannot serve leads to state 0 too, whose rows
// are never filled, so that a walk that went wrong ends in state 0. Over a chunk of at most
// WalkChunk characters the fields of the sum cannot overflow into one another: the rows
// add up to less than 2^30, the widths to less than 2^24, the letters to less than 2^8.
constexpr int CodeBits = 9; // 512 character codes
constexpr quint32 Codes = 1u << CodeBits;
constexpr int PairCodeBits = 12; // 4096 codes of character pairs; 0 is none
constexpr quint32 PairCodes = 1u << PairCodeBits;
constexpr int StateBits = 11;
constexpr quint64 RowMask = (quint64(1) << (StateBits + PairCodeBits)) - 1;
constexpr int WidthShift = 32;
constexpr int LetterShift = 56;
constexpr quint64 WidthMask = (quint64(1) << (LetterShift - WidthShift)) - 1;
constexpr qsizetype WalkChunk = 254; // even, so that the pairs of a chunk stay in it
constexpr qint64 LargestStep = qint64(1) << 16;
// States: 0..511 after a character of that code whose pair with the one before is not
// adjusted, StartState before the first character, and from there on after an adjusted pair.
constexpr quint32 StartState = Codes;
constexpr quint32 States = 1u << StateBits;
// The code of U+0001, never plain, which other characters that are not plain share.
constexpr quint16 NotPlainCode = 1;
// A step that the tables cannot serve: not zero (measured), leading to state 0.
constexpr quint64 RejectedStep = quint64(1) << LetterShift;

// The row of the next state in the pair steps, and in the single steps.
quint32 PairRow(quint64 step) {
  return quint32(step);
}

quint32 SingleRow(quint64 step) {
  return quint32(step) >> (PairCodeBits - CodeBits);
}

quint64 StateStep(quint32 state) {
  return quint64(state) << PairCodeBits;
}

// Texts from this length on are walked in two halves at once, split at an even place.
constexpr qsizetype SplitLength = 16;

qsizetype SplitAt(qsizetype length) {
  return length / 2 & ~qsizetype(1);
}

// From this length on in four parts, the first three of the same even length: a long text's
// walk then waits on four loads at a time rather than two.
constexpr qsizetype FourWayLength = 32;

qsizetype QuarterAt(qsizetype length) {
  return length / 4 & ~qsizetype(1);
}

// Beyond this the table path gains nothing worth its risks with very long runs.
constexpr qsizetype LongestPlainText = 1024;

// A layout's width in 1/64 pixel, the unit in which the text engine adds advances; a
// qreal width is that sum divided by 64, so the conversion back is exact.
qint64 ToFixed(qreal width) {
  return qRound64(width * 64);
}

// Pixels as the font metrics round a width: half a pixel up.
int FromFixed(qint64 width) {
  return int((width + 32) >> 6);
}

quint64 PairKey(char16_t a, char16_t b, int run) {
  return quint64(run) << 32 | quint64(a) << 16 | b;
}

quint64 TripleKey(char16_t a, char16_t b, char16_t c, int run) {
  return quint64(run) << 48 | quint64(a) << 32 | quint64(b) << 16 | c;
}

// The scripts whose runs the tables follow, as a character's entry and a run hold them.
enum : int { CommonRun = 0, LatinRun = 1, GreekRun = 2, CyrillicRun = 3 };

int RunOfScript(QChar::Script script) {
  switch (script) {
  case QChar::Script_Latin:
    return LatinRun;
  case QChar::Script_Greek:
    return GreekRun;
  case QChar::Script_Cyrillic:
    return CyrillicRun;
  default:
    return CommonRun;
  }
}

// A letter of each script, to lay common characters out inside a run of that script.
constexpr char16_t RunLetters[4] = {0, u'n', u'\u03BD', u'\u043D'};

// Characters that the text engine lays out one after the other in a single left-to-right
// run of the Latin, Greek or Cyrillic script: no marks, controls, format characters, separators of
// lines or paragraphs, surrogates, tabs (laid out against tab stops) or object placeholders.
bool IsPlainCharacter(QChar c) {
  switch (c.category()) {
  case QChar::Mark_NonSpacing:
  case QChar::Mark_SpacingCombining:
  case QChar::Mark_Enclosing:
  case QChar::Other_Control:
  case QChar::Other_Format:
  case QChar::Other_Surrogate:
  case QChar::Other_PrivateUse:
  case QChar::Other_NotAssigned:
  case QChar::Separator_Line:
  case QChar::Separator_Paragraph:
    return false;
  default:
    break;
  }
  if (c == QChar::ObjectReplacementCharacter) return false;
  if (c.script() != QChar::Script_Common && RunOfScript(c.script()) == CommonRun) return false;
  switch (c.direction()) {
  case QChar::DirL:
  case QChar::DirEN:
  case QChar::DirES:
  case QChar::DirET:
  case QChar::DirCS:
  case QChar::DirWS:
  case QChar::DirON:
    return true;
  default:
    return false;
  }
}

const char16_t *CharsOf(QStringView text) {
  return text.utf16();
}

const uchar *CharsOf(QLatin1StringView text) {
  return reinterpret_cast<const uchar *>(text.data());
}

} // namespace

TTextWidths::TTextWidths(const QFont &font)
    : FFont(font), FMetrics(font), FRaw(QRawFont::fromFont(font)) {
  FLatin1Entries.fill(Unknown);
  FCodes.reset(static_cast<quint16 *>(std::calloc(65536, sizeof(quint16))));
  FPairCodes.reset(
      static_cast<quint16 *>(std::calloc(size_t(1) << (2 * CodeBits), sizeof(quint16))));
  FLatin1PairCodes.reset(static_cast<quint16 *>(std::calloc(65536, sizeof(quint16))));
  if (!FCodes || !FPairCodes || !FLatin1PairCodes) throw std::bad_alloc();
  FCodeChars.reserve(Codes);
  for (char16_t c = 0; c < 256; ++c) {
    FCodeChars.push_back(c);
    FCodeRuns[c] = quint8(RunOfScript(QChar(c).script()));
  }
  // Greek and Cyrillic runs take the tables only when the font for them is the same font,
  // so that a common character has the same advance in them as alone.
  const auto same = [&](QFontDatabase::WritingSystem system) {
    const QRawFont raw = QRawFont::fromFont(font, system);
    return raw.isValid() && FRaw.isValid() && raw.familyName() == FRaw.familyName() &&
           raw.styleName() == FRaw.styleName() && raw.pixelSize() == FRaw.pixelSize();
  };
  FRunTaken = {true, true, same(QFontDatabase::Greek), same(QFontDatabase::Cyrillic)};
  FBoundAdvances.fill(-1);
  FShapedBounds = !PlainPaths();
  FMeasureBeforeSpace = !PlainPaths();
  FMeasureOnHelpers = !PlainPaths();
  FSimpleClusters = !PlainPaths();
  FSplitBounds = !PlainPaths();
  FEnterPages = !PlainPaths();
  FCommonRunStepsOn = !PlainPaths();
  FLearnUntilSettled = !PlainPaths();
  if (FRaw.isValid()) {
    const QChar space(u' ');
    quint32 glyph = 0;
    int count = 1;
    if (FRaw.glyphIndexesForChars(&space, 1, &glyph, &count) && count == 1 && glyph != 0) {
      FSpaceGlyph = glyph;
      FSpaceAdvance = LayoutWidth64(QString(space));
    }
  }
}

TTextWidths::~TTextWidths() = default;

qreal TTextWidths::BoundAdvance(char16_t c) {
  if (c >= 256) {
    // A character of another font substituted for a missing one can be wider than any of
    // this font's own: take the line height too, which bounds the usual square glyphs.
    if (FWideAdvance < 0) FWideAdvance = std::max(FMetrics.maxWidth(), FMetrics.height());
    return FWideAdvance;
  }
  qreal &advance = FBoundAdvances[c];
  if (advance < 0) {
    advance = FMetrics.horizontalAdvance(QChar(c));
    // A tab reaches the next tab stop, up to a whole tab stop distance away.
    if (c == u'\t') advance = std::max(advance, FMetrics.horizontalAdvance(QStringLiteral("\t")));
  }
  return advance;
}

qint64 TTextWidths::LayoutWidth64(const QString &text) const {
  return LayoutWidth64(FMetrics, text);
}

qint64 TTextWidths::LayoutWidth64(const QFontMetricsF &metrics, const QString &text) {
  return ToFixed(metrics.horizontalAdvance(text));
}

int TTextWidths::LayoutWidth(QStringView text) const {
  return QFontMetrics(FFont).horizontalAdvance(text.toString());
}

qint32 TTextWidths::MeasureEntry(char16_t c) const {
  const QChar ch(c);
  if (!IsPlainCharacter(ch) || !FRaw.isValid() || !FRaw.supportsCharacter(ch)) return NotPlain;
  const int run = RunOfScript(ch.script());
  if (!FRunTaken[size_t(run)]) return NotPlain;
  const qint64 advance = LayoutWidth64(QString(ch));
  if (advance < 0 || advance > (std::numeric_limits<qint32>::max() >> 4)) return NotPlain;
  return qint32(advance << 2) | run;
}

qint32 TTextWidths::Entry(char16_t c) {
  if (c < 256) {
    qint32 &entry = FLatin1Entries[c];
    if (entry == Unknown) entry = MeasureEntry(c);
    return entry;
  }
  std::unique_ptr<TPage> &page = FPages[c >> 8];
  if (!page) {
    page = std::make_unique<TPage>();
    page->fill(Unknown);
  }
  qint32 &entry = (*page)[c & 0xFF];
  if (entry == Unknown) entry = MeasureEntry(c);
  return entry;
}

qint64 TTextWidths::RunWidth64(QStringView text, int run) {
  if (run == CommonRun || std::any_of(text.begin(), text.end(),
                                      [&](QChar c) { return (Entry(c.unicode()) & 3) == run; }))
    return LayoutWidth64(text.toString());
  // Common characters alone would make a run of their own; inside a run of a script the
  // font's rules for that script apply. A letter of the script before them gives that run,
  // and its own pair with the first character cancels out in the difference.
  const QString context = QChar(RunLetters[run]) + text.toString();
  return LayoutWidth64(context) - LayoutWidth64(context.left(2)) + (Entry(text[0].unicode()) >> 2);
}

qint32 TTextWidths::PairAdjustment(char16_t a, char16_t b, int run) {
  const quint64 key = PairKey(a, b, run);
  const auto found = FPairs.constFind(key);
  if (found != FPairs.constEnd()) return *found;
  const char16_t pair[2] = {a, b};
  const qint64 adjustment =
      RunWidth64(QStringView(pair, 2), run) - (Entry(a) >> 2) - (Entry(b) >> 2);
  const qint32 value = qint32(std::clamp<qint64>(adjustment, -(1 << 24), 1 << 24));
  FPairs.insert(key, value);
  return value;
}

bool TTextWidths::TripleAdds(char16_t a, char16_t b, char16_t c, int run) {
  const quint64 key = TripleKey(a, b, c, run);
  const auto found = FTriples.constFind(key);
  if (found != FTriples.constEnd()) return *found;
  const char16_t triple[3] = {a, b, c};
  const qint64 sum = (Entry(a) >> 2) + (Entry(b) >> 2) + (Entry(c) >> 2) +
                     PairAdjustment(a, b, run) + PairAdjustment(b, c, run);
  const bool adds = RunWidth64(QStringView(triple, 3), run) == sum;
  FTriples.insert(key, adds);
  return adds;
}

template <typename Char> quint32 TTextWidths::CodeOf(Char c) const {
  if constexpr (sizeof(Char) == 1)
    return c;
  else
    return FCodes[c];
}

template <typename Char> Q_ALWAYS_INLINE quint32 TTextWidths::PairCodeOf(const Char *pair) const {
  if constexpr (sizeof(Char) == 1)
    return FLatin1PairCodes[qFromLittleEndian<quint16>(pair)];
  else
    return FPairCodes[quint32(FCodes[pair[0]]) << CodeBits | FCodes[pair[1]]];
}

template <typename Char>
Q_ALWAYS_INLINE quint64 TTextWidths::Walk(const quint64 *steps, const quint64 *pairSteps,
                                          quint64 &step, const Char *text, qsizetype length) const {
  // Called for every item of a long list: per two characters one pair code, one load of
  // their step and one addition, with no test.
  quint64 sum = 0;
  qsizetype i = 0;
  for (; i + 4 <= length; i += 4) {
    step = pairSteps[PairRow(step) | PairCodeOf(text + i)];
    sum += step;
    step = pairSteps[PairRow(step) | PairCodeOf(text + i + 2)];
    sum += step;
  }
  if (i + 2 <= length) {
    step = pairSteps[PairRow(step) | PairCodeOf(text + i)];
    sum += step;
    i += 2;
  }
  if (i < length) {
    step = steps[SingleRow(step) | CodeOf(text[i])];
    sum += step;
  }
  return sum;
}

template <typename Char>
Q_ALWAYS_INLINE quint64 TTextWidths::WalkTwo(const quint64 *steps, const quint64 *pairSteps,
                                             quint64 &first, quint64 &second, const Char *text,
                                             qsizetype half, qsizetype length) const {
  // The two halves at once: the loads of one do not wait for those of the other.
  quint64 firstSum = 0;
  quint64 secondSum = 0;
  const Char *rest = text + half;
  for (qsizetype i = 0; i < half; i += 2) {
    first = pairSteps[PairRow(first) | PairCodeOf(text + i)];
    firstSum += first;
    second = pairSteps[PairRow(second) | PairCodeOf(rest + i)];
    secondSum += second;
  }
  return firstSum + secondSum + Walk(steps, pairSteps, second, rest + half, length - 2 * half);
}

template <typename Char>
Q_ALWAYS_INLINE quint64 TTextWidths::WalkFour(const quint64 *steps, const quint64 *pairSteps,
                                              quint64 (&chains)[4], const Char *text,
                                              qsizetype quarter, qsizetype length) const {
  quint64 a = chains[0], b = chains[1], c = chains[2], d = chains[3];
  quint64 sumA = 0, sumB = 0, sumC = 0, sumD = 0;
  const Char *second = text + quarter;
  const Char *third = second + quarter;
  const Char *fourth = third + quarter;
  for (qsizetype i = 0; i < quarter; i += 2) {
    a = pairSteps[PairRow(a) | PairCodeOf(text + i)];
    b = pairSteps[PairRow(b) | PairCodeOf(second + i)];
    c = pairSteps[PairRow(c) | PairCodeOf(third + i)];
    d = pairSteps[PairRow(d) | PairCodeOf(fourth + i)];
    sumA += a;
    sumB += b;
    sumC += c;
    sumD += d;
  }
  const quint64 rest = Walk(steps, pairSteps, d, fourth + quarter, length - 4 * quarter);
  chains[0] = a;
  chains[1] = b;
  chains[2] = c;
  chains[3] = d;
  return sumA + sumB + sumC + sumD + rest;
}

template <typename Char>
quint64 TTextWidths::WalkSingly(const quint64 *steps, quint64 &step, const Char *text,
                                qsizetype length) const {
  quint64 sum = 0;
  for (qsizetype i = 0; i < length; ++i) {
    step = steps[SingleRow(step) | CodeOf(text[i])];
    sum += step;
  }
  return sum;
}

template <typename Char>
Q_ALWAYS_INLINE qint64 TTextWidths::TryRun(int run, const Char *text, qsizetype length,
                                           bool pairs) const {
  const quint64 *steps = FSteps[size_t(run)].get();
  const quint64 *pairSteps = FPairSteps[size_t(run)].get();
  if (!steps || (pairs && !pairSteps)) return -1;
  quint64 step = StateStep(StartState);
  // The state that the step into the character before `at` leads to after the one before
  // that: where a part of the walk that starts at `at` starts. The parts make the whole walk
  // when each ends in the state where the next one starts.
  const auto stateBefore = [&](qsizetype at) {
    return steps[SingleRow(StateStep(CodeOf(text[at - 2]))) | CodeOf(text[at - 1])] & RowMask;
  };
  // Every step known (the walk did not end in state 0), and a run of a script holds at
  // least one of its letters (without one the text is a run of common characters, laid out
  // by other rules).
  if (pairs && length >= FourWayLength && length <= WalkChunk) {
    const qsizetype quarter = QuarterAt(length);
    const quint64 starts[3] = {stateBefore(quarter), stateBefore(2 * quarter),
                               stateBefore(3 * quarter)};
    quint64 chains[4] = {step, starts[0], starts[1], starts[2]};
    const quint64 sum = WalkFour(steps, pairSteps, chains, text, quarter, length);
    if ((chains[0] & RowMask) != starts[0] || (chains[1] & RowMask) != starts[1] ||
        (chains[2] & RowMask) != starts[2] || (chains[3] & RowMask) == 0)
      return -1;
    if (run != CommonRun && (sum >> LetterShift) == 0) return -1;
    return qint64(sum >> WidthShift & WidthMask);
  }
  if (pairs && length >= SplitLength && length <= WalkChunk) {
    // The second half is walked beside the first.
    const qsizetype half = SplitAt(length);
    const quint64 into = stateBefore(half);
    quint64 second = into;
    const quint64 sum = WalkTwo(steps, pairSteps, step, second, text, half, length);
    if ((step & RowMask) != into || (second & RowMask) == 0) return -1;
    if (run != CommonRun && (sum >> LetterShift) == 0) return -1;
    return qint64(sum >> WidthShift & WidthMask);
  }
  if (length <= WalkChunk) {
    const quint64 sum =
        pairs ? Walk(steps, pairSteps, step, text, length) : WalkSingly(steps, step, text, length);
    if ((step & RowMask) == 0) return -1;
    if (run != CommonRun && (sum >> LetterShift) == 0) return -1;
    return qint64(sum >> WidthShift & WidthMask);
  }
  quint64 width = 0;
  quint64 letters = 0;
  for (qsizetype done = 0; done < length; done += WalkChunk) {
    const qsizetype chunk = std::min(WalkChunk, length - done);
    const quint64 sum = pairs ? Walk(steps, pairSteps, step, text + done, chunk)
                              : WalkSingly(steps, step, text + done, chunk);
    letters |= sum >> LetterShift;
    width += sum >> WidthShift & WidthMask;
  }
  if ((step & RowMask) == 0) return -1;
  if (run != CommonRun && letters == 0) return -1;
  return qint64(width);
}

template <typename Char, typename TUnwalked>
Q_ALWAYS_INLINE qint64 TTextWidths::WalkedWidth(const Char *text, qsizetype length,
                                                TUnwalked &&unwalked) const {
  if (length == 0) return 0;
  if (length > LongestPlainText) return -1;
  if constexpr (sizeof(Char) == 2) {
    // A text of Latin-1 characters takes the faster walk over bytes. One that starts with
    // a Latin-1 character and holds another (a symbol, an ideograph, Greek in a Latin text)
    // is first looked at for a character already found not plain, which saves the walk.
    uchar bytes[LongestPlainText];
    if (text[0] < 256) {
      if (NarrowToLatin1(text, length, reinterpret_cast<char *>(bytes)))
        return WalkedWidth(bytes, length, unwalked);
      if (HoldsNotPlain(text, length)) return -1;
    } else if (FCodeNotPlain[CodeOf(text[0])]) {
      return -1;
    }
  }
  // The run is that of the first character's script; a text that starts with a common
  // character is tried first in the run that served the last such text.
  const int firstRun = FCodeRuns[CodeOf(text[0])];
  const int run = firstRun == CommonRun ? FCommonStartRun : firstRun;
  const qint64 width = TryRun(run, text, length, true);
  if (width >= 0) return width;
  return unwalked(text, length, run);
}

template <typename Char>
Q_ALWAYS_INLINE qint64 TTextWidths::PlainWidth(const Char *text, qsizetype length) {
  return WalkedWidth(text, length, [this](const auto *chars, qsizetype n, int run) {
    return FilledWidth(chars, n, run);
  });
}

template <typename Char>
Q_ALWAYS_INLINE qint64 TTextWidths::KnownWidth(const Char *text, qsizetype length) const {
  // A text with a character already found not plain is not plain. One whose pairs the
  // tables lack may still find each of its characters' steps there, as learning it would
  // (a place name's own pair of letters); any other may need what the tables lack.
  return WalkedWidth(text, length, [this](const auto *chars, qsizetype n, int run) {
    if (HoldsNotPlain(chars, n)) return qint64(-1);
    const qint64 width = TryRun(run, chars, n, false);
    if (width >= 0) return width;
    // A text that cannot be plain whatever the tables learn takes its shaped bound at once:
    // one with a character measured not plain (an ideograph, a mark, a selector) or never
    // plain (a surrogate, of an emoji), or with letters of two scripts (a Greek word after a
    // Latin one). Otherwise each would come back from the cores to be learnt here.
    int letters = -1;
    for (qsizetype i = 0; i < n; ++i) {
      const auto c = chars[i];
      if (sizeof(c) == 2 && QChar::isSurrogate(char16_t(c))) return qint64(-1);
      const qint32 entry = KnownEntry(char16_t(c));
      if (entry == NotPlain) return qint64(-1);
      if (entry < 0 || (entry & 3) == CommonRun) continue;
      if (letters >= 0 && letters != (entry & 3)) return qint64(-1);
      letters = entry & 3;
    }
    return UnknownWidth;
  });
}

template <typename Char> bool TTextWidths::HoldsNotPlain(const Char *text, qsizetype length) const {
  for (qsizetype i = 0; i < length; ++i)
    if (FCodeNotPlain[CodeOf(text[i])]) return true;
  return false;
}

template <typename Char>
qint64 TTextWidths::FilledWidth(const Char *text, qsizetype length, int run) {
  // A text with a character already found not plain goes no further.
  if (HoldsNotPlain(text, length)) return -1;
  qint64 width = TryRun(run, text, length, false);
  if (width < 0) {
    ++FTaught;
    if (!Fill(text, length, run)) return -1;
    if (FCodeRuns[CodeOf(text[0])] == CommonRun) FCommonStartRun = run;
    width = TryRun(run, text, length, false);
    if (width < 0) return -1;
  }
  FillPairs(text, length, run);
  // The steps that give the states where the parts of the walk start.
  const auto enterStart = [&](qsizetype at) {
    const quint32 state = CodeOf(text[at - 2]);
    const quint32 code = CodeOf(text[at - 1]);
    quint64 &into = FSteps[size_t(run)][SingleRow(StateStep(state)) | code];
    if (into == 0) into = MakeStep(run, state, code);
  };
  if (length >= FourWayLength) {
    const qsizetype quarter = QuarterAt(length);
    for (int part = 1; part < 4; ++part)
      enterStart(part * quarter);
  } else if (length >= SplitLength) {
    enterStart(SplitAt(length));
  }
  return width;
}

template <typename Char> void TTextWidths::FillPairs(const Char *text, qsizetype length, int run) {
  // The steps of each pair at its place in the text, from the single steps, which are all
  // known here.
  std::unique_ptr<quint64[], TFree> &pairSteps = FPairSteps[size_t(run)];
  if (!pairSteps) {
    pairSteps.reset(
        static_cast<quint64 *>(std::calloc(size_t(States) << PairCodeBits, sizeof(quint64))));
    if (!pairSteps) throw std::bad_alloc();
  }
  const quint64 *steps = FSteps[size_t(run)].get();
  quint64 step = StateStep(StartState);
  for (qsizetype i = 0; i + 2 <= length; i += 2) {
    const quint32 first = CodeOf(text[i]);
    const quint32 second = CodeOf(text[i + 1]);
    quint16 &pairCode = FPairCodes[first << CodeBits | second];
    if (pairCode == 0) {
      if (FPairCodeCount + 1 >= PairCodes) return;
      pairCode = ++FPairCodeCount;
      if (first < 256 && second < 256) FLatin1PairCodes[second << 8 | first] = pairCode;
    }
    const quint32 row = PairRow(step);
    const quint64 firstStep = steps[SingleRow(step) | first];
    step = steps[SingleRow(firstStep) | second];
    pairSteps[row | pairCode] = ((firstStep & ~RowMask) + (step & ~RowMask)) | (step & RowMask);
  }
}

template <typename Char> bool TTextWidths::Fill(const Char *text, qsizetype length, int &run) {
  // The run: that of the first letter of a script, or of common characters only.
  run = CommonRun;
  for (qsizetype i = 0; i < length; ++i) {
    const qint32 entry = Entry(text[i]);
    if (entry < 0) return MarkNotPlain(text[i]);
    if ((entry & 3) != CommonRun) {
      run = entry & 3;
      break;
    }
  }
  if (!FRunTaken[size_t(run)]) return false;
  std::unique_ptr<quint64[], TFree> &steps = FSteps[size_t(run)];
  if (!steps) {
    // Zeroed pages that the walks never reach are never touched.
    steps.reset(static_cast<quint64 *>(std::calloc(size_t(States) << CodeBits, sizeof(quint64))));
    if (!steps) throw std::bad_alloc();
  }
  quint32 state = StartState;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (Entry(c) < 0) return MarkNotPlain(c);
    quint32 code = CodeOf(text[i]);
    if (code == 0 && c != 0) {
      if (FCodeChars.size() >= Codes) return false;
      code = quint32(FCodeChars.size());
      FCodeChars.push_back(c);
      FCodes[c] = quint16(code);
      FCodeRuns[code] = quint8(Entry(c) & 3);
    }
    quint64 &step = steps[size_t(state) << CodeBits | code];
    if (step == 0) step = MakeStep(run, state, code);
    if ((step & RowMask) == 0) return false;
    state = quint32((step & RowMask) >> PairCodeBits);
  }
  return true;
}

bool TTextWidths::MarkNotPlain(char16_t c) {
  // In UTF-16 texts the characters that are not plain share the code of a control
  // character; in 8-bit texts a Latin-1 character is its own code. (Code 0 is no mark: in
  // UTF-16 texts it stands for every character not met yet.)
  FCodes[c] = NotPlainCode;
  FCodeNotPlain[NotPlainCode] = true;
  if (c != 0 && c < 256) FCodeNotPlain[c] = true;
  return false;
}

quint64 TTextWidths::MakeStep(int run, quint32 state, quint32 code) {
  const char16_t c = FCodeChars[code];
  const qint32 entry = Entry(c);
  if (entry < 0) return RejectedStep;
  const int script = entry & 3;
  if (script != CommonRun && script != run) return RejectedStep;
  qint64 step = entry >> 2;
  quint32 next = code;
  if (state != StartState) {
    const bool afterAdjusted = state > StartState;
    const quint32 previousPair =
        afterAdjusted ? FStatePairs[size_t(run)][state - StartState - 1] : 0;
    const char16_t b = afterAdjusted ? char16_t(previousPair) : FCodeChars[state];
    // Each pair adds its own adjustment. Where a character takes part in two adjusted pairs
    // ("LA-", "AVA"), the three are laid out together once: a font may adjust the second
    // glyph of a pair and then skip the next pair, or join the three, and such texts are
    // left to the layout.
    const qint32 adjustment = PairAdjustment(b, c, run);
    if (adjustment != 0) {
      if (afterAdjusted && !TripleAdds(char16_t(previousPair >> 16), b, c, run))
        return RejectedStep;
      const quint32 pair = quint32(b) << 16 | c;
      QHash<quint32, quint32> &pairStates = FPairStates[size_t(run)];
      const auto found = pairStates.constFind(pair);
      if (found != pairStates.constEnd()) {
        next = *found;
      } else {
        std::vector<quint32> &statePairs = FStatePairs[size_t(run)];
        if (statePairs.size() >= States - StartState - 1) return RejectedStep;
        next = StartState + 1 + quint32(statePairs.size());
        statePairs.push_back(pair);
        pairStates.insert(pair, next);
      }
      step += adjustment;
    }
  }
  if (step < 0 || step >= LargestStep) return RejectedStep;
  const quint64 letter = script == run && run != CommonRun ? 1 : 0;
  return quint64(step) << WidthShift | letter << LetterShift | StateStep(next);
}

bool TTextWidths::IsPlain(QStringView text) {
  return PlainWidth(CharsOf(text), text.size()) >= 0;
}

bool TTextWidths::IsPlain(QLatin1StringView text) {
  return PlainWidth(CharsOf(text), text.size()) >= 0;
}

int TTextWidths::LaidOutWidth(const QString &text) {
  // Lists repeat their items: a text laid out once is not laid out again.
  const auto found = FLaidOut.constFind(text);
  if (found != FLaidOut.constEnd()) return *found;
  const int width = QFontMetrics(FFont).horizontalAdvance(text);
  if (FLaidOut.size() < 100000) FLaidOut.insert(text, width);
  return width;
}

int TTextWidths::Width(QStringView text) {
  const qint64 plain = PlainWidth(CharsOf(text), text.size());
  return plain >= 0 ? FromFixed(plain) : LaidOutWidth(text.toString());
}

int TTextWidths::Width(QLatin1StringView text) {
  const qint64 plain = PlainWidth(CharsOf(text), text.size());
  return plain >= 0 ? FromFixed(plain) : LaidOutWidth(QString(text));
}

template <typename Char> int TTextWidths::KnownBound(const Char *text, qsizetype length) const {
  qreal sum = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = text[i];
    sum += c < 256 ? FBoundAdvances[c] : FWideAdvance;
  }
  return int(std::ceil(sum)) + 2;
}

template <typename Char> int TTextWidths::Bound(const Char *text, qsizetype length) {
  qreal sum = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = text[i];
    const qreal known = c < 256 ? FBoundAdvances[c] : FWideAdvance;
    sum += known >= 0 ? known : BoundAdvance(c);
  }
  // Slack for kerning and for the rounding of the whole run.
  return int(std::ceil(sum)) + 2;
}

int TTextWidths::WidthBound(QStringView text) {
  const qint64 plain = PlainWidth(CharsOf(text), text.size());
  return plain >= 0 ? FromFixed(plain) : Bound(CharsOf(text), text.size());
}

int TTextWidths::WidthBound(QLatin1StringView text) {
  const qint64 plain = PlainWidth(CharsOf(text), text.size());
  return plain >= 0 ? FromFixed(plain) : Bound(CharsOf(text), text.size());
}

// The shaped bound of a text off the table path. Every character, or every cluster that
// shaping turns into one glyph (an emoji sequence, a flag), gets once the widest advance
// that a layout of a longer text can give it: its advance laid out alone, in the font it
// falls back to, plus what the positioning rules of that font (kerning pairs, single
// adjustments) can add to its glyphs; for a letter of a joining script the widest of its
// joining forms; for a common character that falls back to another font, the widest after
// a letter of each script that can choose another fallback font for it. Ligatures and
// marks only narrow a text. Scripts whose shapers reorder, insert or stack glyphs are not
// followed: texts that hold them are bounded by this font's widest advance alone.
namespace {

// Big-endian fields of a font table; reading beyond its end marks it bad.
struct TTableReader {
  const uchar *Data;
  qsizetype Size;
  bool Bad = false;
  quint16 U16(qsizetype at) {
    if (at < 0 || at + 2 > Size) {
      Bad = true;
      return 0;
    }
    return qFromBigEndian<quint16>(Data + at);
  }
  qint16 S16(qsizetype at) { return qint16(U16(at)); }
  quint32 U32(qsizetype at) { return quint32(U16(at)) << 16 | U16(at + 2); }
};

constexpr quint16 XAdvanceFormat = 0x0004;
constexpr quint16 XAdvanceDeviceFormat = 0x0040;

qsizetype ValueRecordSize(quint16 format) {
  return 2 * qPopulationCount(quint32(format & 0xFF));
}

qint32 XAdvanceOf(TTableReader &table, qsizetype record, quint16 format) {
  if (!(format & XAdvanceFormat)) return 0;
  return table.S16(record + 2 * qPopulationCount(quint32(format & 0x0003)));
}

// Calls f(coverage index, glyph) for the glyphs of a coverage table.
template <typename F> void ForCoverage(TTableReader &table, qsizetype at, F &&f) {
  const quint16 format = table.U16(at);
  const quint16 count = table.U16(at + 2);
  for (quint32 i = 0; i < count && !table.Bad; ++i) {
    if (format == 1) {
      f(i, table.U16(at + 4 + 2 * qsizetype(i)));
    } else if (format == 2) {
      const qsizetype range = at + 4 + 6 * qsizetype(i);
      const quint16 first = table.U16(range);
      const quint16 last = table.U16(range + 2);
      const quint16 index = table.U16(range + 4);
      for (quint32 g = first; g <= last; ++g)
        f(index + g - first, quint16(g));
    } else {
      table.Bad = true;
    }
  }
}

// Calls f(glyph, class) for the glyphs that a class definition table lists.
template <typename F> void ForClasses(TTableReader &table, qsizetype at, F &&f) {
  const quint16 format = table.U16(at);
  if (format == 1) {
    const quint16 first = table.U16(at + 2);
    const quint16 count = table.U16(at + 4);
    for (quint32 i = 0; i < count && !table.Bad; ++i)
      f(quint16(first + i), table.U16(at + 6 + 2 * qsizetype(i)));
  } else if (format == 2) {
    const quint16 count = table.U16(at + 2);
    for (quint32 i = 0; i < count && !table.Bad; ++i) {
      const qsizetype range = at + 4 + 6 * qsizetype(i);
      const quint16 value = table.U16(range + 4);
      for (quint32 g = table.U16(range); g <= table.U16(range + 2); ++g)
        f(quint16(g), value);
    }
  } else {
    table.Bad = true;
  }
}

} // namespace

struct TTextWidths::TFontAllowances {
  // In font units: the most that each glyph's advance can grow, summed over the lookups,
  // and what every glyph can get besides.
  QHash<quint16, qint32> Glyphs;
  qint32 Every = 0;
  QByteArray Hmtx; // the horizontal metrics, read when first needed
  quint16 HMetrics = 0;
  qint64 XScale = 0;             // 16.16 pixels per font unit, as the font engine scales
  int ExactAdvances = -1;        // whether layouts take its advances unrounded; -1 not seen yet
  QSet<quint16> UnboundedGlyphs; // cursive attachment
  bool Unbounded = false;        // rules that are not followed, or a malformed table
  qreal Scale = 0;               // 1/64 pixel per font unit

  qint32 Of(quint16 glyph) const {
    if (Unbounded || UnboundedGlyphs.contains(glyph)) return qint32(BoundUnbounded);
    const qint32 units = Glyphs.value(glyph) + Every;
    // A rounding of the scaled value, and one of the position, at most.
    return units <= 0 ? 0 : qint32(std::ceil(units * Scale)) + 2;
  }

  // One lookup's most for each glyph, added to the totals.
  void Add(const QHash<quint16, qint32> &lookup, qint32 every) {
    for (auto it = lookup.cbegin(); it != lookup.cend(); ++it)
      Glyphs[it.key()] += it.value();
    Every += every;
  }

  void Subtable(TTableReader &t, quint16 type, qsizetype at, QHash<quint16, qint32> &most,
                qint32 &every) {
    const auto raise = [&](quint16 glyph, qint32 value) {
      if (value > 0) {
        qint32 &m = most[glyph];
        m = std::max(m, value);
      }
    };
    const quint16 format = t.U16(at);
    const qsizetype coverage = at + t.U16(at + 2);
    switch (type) {
    case 1: { // single adjustment
      const quint16 valueFormat = t.U16(at + 4);
      if (valueFormat & XAdvanceDeviceFormat) Unbounded = true;
      if (format == 1) {
        const qint32 x = XAdvanceOf(t, at + 6, valueFormat);
        ForCoverage(t, coverage, [&](quint32, quint16 g) { raise(g, x); });
      } else if (format == 2) {
        const qsizetype size = ValueRecordSize(valueFormat);
        ForCoverage(t, coverage, [&](quint32 i, quint16 g) {
          raise(g, XAdvanceOf(t, at + 8 + size * qsizetype(i), valueFormat));
        });
      }
      break;
    }
    case 2: { // pair adjustment: value 1 goes to the first glyph, value 2 to the second
      const quint16 format1 = t.U16(at + 4);
      const quint16 format2 = t.U16(at + 6);
      if ((format1 | format2) & XAdvanceDeviceFormat) Unbounded = true;
      const qsizetype size1 = ValueRecordSize(format1);
      const qsizetype size2 = ValueRecordSize(format2);
      if (!((format1 | format2) & XAdvanceFormat)) break;
      if (format == 1) {
        ForCoverage(t, coverage, [&](quint32 i, quint16 g) {
          const qsizetype set = at + t.U16(at + 10 + 2 * qsizetype(i));
          const quint16 count = t.U16(set);
          for (quint32 k = 0; k < count && !t.Bad; ++k) {
            const qsizetype record = set + 2 + qsizetype(k) * (2 + size1 + size2);
            raise(g, XAdvanceOf(t, record + 2, format1));
            raise(t.U16(record), XAdvanceOf(t, record + 2 + size1, format2));
          }
        });
      } else if (format == 2) {
        const qsizetype classes1 = at + t.U16(at + 8);
        const qsizetype classes2 = at + t.U16(at + 10);
        const quint16 count1 = t.U16(at + 12);
        const quint16 count2 = t.U16(at + 14);
        std::vector<qint32> most1(count1 + 1u, 0), most2(count2 + 1u, 0);
        for (quint32 c1 = 0; c1 < count1 && !t.Bad; ++c1) {
          for (quint32 c2 = 0; c2 < count2; ++c2) {
            const qsizetype record = at + 16 + (qsizetype(c1) * count2 + c2) * (size1 + size2);
            most1[c1] = std::max(most1[c1], XAdvanceOf(t, record, format1));
            most2[c2] = std::max(most2[c2], XAdvanceOf(t, record + size1, format2));
          }
        }
        // Glyphs that a class definition does not list are in class 0.
        QHash<quint16, quint16> first;
        ForClasses(t, classes1, [&](quint16 g, quint16 c) { first.insert(g, c); });
        ForCoverage(t, coverage, [&](quint32, quint16 g) {
          const quint16 c = first.value(g);
          if (c < count1) raise(g, most1[c]);
        });
        ForClasses(t, classes2, [&](quint16 g, quint16 c) {
          if (c < count2) raise(g, most2[c]);
        });
        if (count2 > 0) every = std::max(every, most2[0]);
      }
      break;
    }
    case 3: // cursive attachment moves the glyphs it joins by their anchors
      ForCoverage(t, coverage, [&](quint32, quint16 g) { UnboundedGlyphs.insert(g); });
      break;
    default:
      break; // marks and contexts: marks keep no advance, contexts apply the lookups above
    }
  }

  void ReadGpos(const QByteArray &gpos) {
    TTableReader t{reinterpret_cast<const uchar *>(gpos.constData()), gpos.size()};
    const qsizetype list = t.U16(8);
    const quint16 lookups = t.U16(list);
    for (quint32 l = 0; l < lookups && !t.Bad; ++l) {
      const qsizetype lookup = list + t.U16(list + 2 + 2 * qsizetype(l));
      const quint16 type = t.U16(lookup);
      const quint16 subtables = t.U16(lookup + 4);
      QHash<quint16, qint32> most;
      qint32 every = 0;
      for (quint32 s = 0; s < subtables && !t.Bad; ++s) {
        const qsizetype at = lookup + t.U16(lookup + 6 + 2 * qsizetype(s));
        if (type == 9) // extension: the real type and a 32-bit offset
          Subtable(t, t.U16(at + 2), at + qsizetype(t.U32(at + 4)), most, every);
        else
          Subtable(t, type, at, most, every);
      }
      Add(most, every);
    }
    if (t.Bad) Unbounded = true;
  }

  void ReadKern(const QByteArray &kern) {
    TTableReader t{reinterpret_cast<const uchar *>(kern.constData()), kern.size()};
    if (t.U16(0) != 0) {
      Unbounded = true; // the other version of the table
      return;
    }
    const quint16 tables = t.U16(2);
    qsizetype at = 4;
    for (quint32 i = 0; i < tables && !t.Bad; ++i) {
      const quint16 length = t.U16(at + 2);
      const quint16 coverage = t.U16(at + 4);
      const bool horizontal = coverage & 1;
      if (horizontal && (coverage >> 8 != 0 || (coverage & 0x6))) Unbounded = true;
      if (horizontal && coverage >> 8 == 0) {
        QHash<quint16, qint32> most;
        const quint16 pairs = t.U16(at + 6);
        for (quint32 k = 0; k < pairs && !t.Bad; ++k) {
          const qsizetype pair = at + 14 + 6 * qsizetype(k);
          const qint32 value = t.S16(pair + 4);
          if (value > 0) {
            qint32 &m = most[t.U16(pair)];
            m = std::max(m, value);
          }
        }
        Add(most, 0);
      }
      if (length < 6) break;
      at += length;
    }
    if (t.Bad) Unbounded = true;
  }
};

namespace {

// Scripts whose layout the shaped bound follows: one glyph per character or cluster, in
// logical or reversed order, joined forms where the script joins.
bool IsFollowedScript(QChar::Script script) {
  switch (script) {
  case QChar::Script_Common:
  case QChar::Script_Inherited:
  case QChar::Script_Latin:
  case QChar::Script_Greek:
  case QChar::Script_Cyrillic:
  case QChar::Script_Armenian:
  case QChar::Script_Georgian:
  case QChar::Script_Hebrew:
  case QChar::Script_Arabic:
  case QChar::Script_Han:
  case QChar::Script_Hiragana:
  case QChar::Script_Katakana:
  case QChar::Script_Hangul:
  case QChar::Script_Bopomofo:
  case QChar::Script_Yi:
    return true;
  default:
    return false;
  }
}

bool IsJoining(char32_t c) {
  switch (QChar::joiningType(c)) {
  case QChar::Joining_Causing:
  case QChar::Joining_Dual:
  case QChar::Joining_Right:
  case QChar::Joining_Left:
    return true;
  default:
    return false;
  }
}

bool IsRegionalIndicator(char32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// What continues an emoji cluster: variation selectors, skin tones, the keycap, tags.
bool ExtendsCluster(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 ||
         (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

constexpr char32_t ZeroWidthJoiner = 0x200D;

// The code point at text[k], and in size the units it takes (2 for a surrogate pair).
Q_ALWAYS_INLINE char32_t CodePointAt(const char16_t *text, qsizetype k, qsizetype length,
                                     qsizetype &size) {
  size = 1;
  if (QChar::isHighSurrogate(text[k]) && k + 1 < length && QChar::isLowSurrogate(text[k + 1])) {
    size = 2;
    return QChar::surrogateToUcs4(text[k], text[k + 1]);
  }
  return text[k];
}

// The script of the run a character takes in a layout as the font engine chooses fonts
// by it: Latin shares the engine of the common characters.
int EngineScript(QChar::Script script) {
  return script <= QChar::Script_Latin ? int(QChar::Script_Common) : int(script);
}

// A letter of each script whose run can choose another fallback font for a common
// character than a Latin run does.
const char16_t *ContextLetter(int script) {
  switch (script) {
  case QChar::Script_Greek:
    return u"\u03BD";
  case QChar::Script_Cyrillic:
    return u"\u043D";
  case QChar::Script_Armenian:
    return u"\u0561";
  case QChar::Script_Georgian:
    return u"\u10D0";
  case QChar::Script_Hebrew:
    return u"\u05D0";
  case QChar::Script_Arabic:
    return u"\u0628";
  case QChar::Script_Han:
    return u"\u4E00";
  case QChar::Script_Hiragana:
    return u"\u3042";
  case QChar::Script_Katakana:
    return u"\u30A2";
  case QChar::Script_Hangul:
    return u"\uAC00";
  case QChar::Script_Bopomofo:
    return u"\u3105";
  case QChar::Script_Yi:
    return u"\uA000";
  default:
    return nullptr;
  }
}

// The precomposed characters whose canonical decomposition starts with the character.
const QList<char32_t> &ComposedForms(char32_t base) {
  static const QHash<char32_t, QList<char32_t>> forms = [] {
    QHash<char32_t, QList<char32_t>> byBase;
    for (char32_t c = 0xC0; c < 0x30000; ++c) {
      if ((c >= 0x3400 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xD800 && c < 0xF900))
        continue; // no canonical decompositions, or Hangul syllables made of jamo
      if (QChar::decompositionTag(c) != QChar::Canonical) continue;
      char32_t first = c;
      while (QChar::decompositionTag(first) == QChar::Canonical)
        first = QChar::decomposition(first).toUcs4().value(0, 0);
      if (first != 0 && first != c) byBase[first].append(c);
    }
    return byBase;
  }();
  static const QList<char32_t> none;
  const auto found = forms.constFind(base);
  return found == forms.constEnd() ? none : *found;
}

bool IsMark(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

// The script of a character, and whether it is a combining mark, from a table of all the
// code points filled a page at a time, on any thread (a call into the character tables
// costs more than the rest of a character's bound; emoji, tags and the ideographs of the
// supplementary planes are as common in lists as the letters of the first).
constexpr quint16 MarkBit = 0x100;

quint16 LookUpScriptAndMark(char32_t c) {
  return quint16(QChar::script(c)) | (IsMark(c) ? MarkBit : 0);
}

constexpr char32_t ScriptPageCount = (QChar::LastValidCodePoint + 1) >> 8;
std::array<std::atomic<quint16 *>, ScriptPageCount> ScriptPages{};

Q_NEVER_INLINE quint16 FillScriptPage(char32_t c) {
  if (c > QChar::LastValidCodePoint) return LookUpScriptAndMark(c);
  std::atomic<quint16 *> &slot = ScriptPages[c >> 8];
  auto fresh = std::make_unique<quint16[]>(256);
  for (char32_t k = 0; k < 256; ++k)
    fresh[k] = LookUpScriptAndMark((c & ~char32_t(0xFF)) | k);
  quint16 *page = nullptr;
  if (slot.compare_exchange_strong(page, fresh.get(), std::memory_order_acq_rel))
    page = fresh.release(); // kept for the life of the process
  return page[c & 0xFF];
}

Q_ALWAYS_INLINE quint16 ScriptAndMark(char32_t c) {
  if (c <= QChar::LastValidCodePoint) {
    if (const quint16 *page = ScriptPages[c >> 8].load(std::memory_order_acquire))
      return page[c & 0xFF];
  }
  return FillScriptPage(c);
}

Q_ALWAYS_INLINE QChar::Script ScriptOf(char32_t c) {
  return QChar::Script(ScriptAndMark(c) & 0xFF);
}

Q_ALWAYS_INLINE bool IsMarkFast(char32_t c) {
  return c >= 0x300 && (ScriptAndMark(c) & MarkBit);
}

// Where the emoji cluster of c, whose code point ends at end, ends: what extends it, ZWJ
// sequences of common characters, flag pairs.
Q_ALWAYS_INLINE qsizetype EmojiClusterEnd(const char16_t *text, qsizetype length, qsizetype end,
                                          char32_t c) {
  const qsizetype start = end;
  bool pairedFlag = false;
  while (end < length) {
    qsizetype next;
    const char32_t d = CodePointAt(text, end, length, next);
    if (ExtendsCluster(d)) {
      end += next;
    } else if (d == ZeroWidthJoiner && end + next < length && ScriptOf(c) == QChar::Script_Common) {
      qsizetype after;
      CodePointAt(text, end + next, length, after);
      end += next + after;
    } else if (IsRegionalIndicator(c) && IsRegionalIndicator(d) && !pairedFlag && end == start) {
      end += next;
      pairedFlag = true;
    } else {
      break;
    }
  }
  return end;
}

// Whether a unit after a common character can make a cluster of it (a low surrogate, a
// selector, a skin tone, the keycap, a tag or the joiner): the units of the code points
// that EmojiClusterEnd takes after a first one.
Q_ALWAYS_INLINE bool MayExtend(char16_t next) {
  return (next >= 0xFE00 && next <= 0xFE0F) || next == 0x20E3 || next == ZeroWidthJoiner ||
         QChar::isSurrogate(next);
}

// The marks that end the keys of a letter's bound with its precomposed forms, and of a
// common character's bound in a run of another script.
constexpr char16_t ComposedKeyMark = 0xFFFF;
constexpr char16_t ContextKeyMark = 0xFFFE;

// A character's step in a common run: its bound in the low 32 bits; bit 32 set where a mark
// may follow it (a letter whose precomposed forms are bounded, or a mark), bit 33 where it
// is bounded at all; from bit 34 on, signed, for a letter, what a first mark after it adds
// to the mark's own bound (that of the precomposed forms over the letter's own); bit 62 for
// a letter, bit 63 for a mark.
constexpr quint64 StepMarkFollows = quint64(1) << 32;
constexpr quint64 StepKnown = quint64(1) << 33;
constexpr int StepDeltaShift = 34;
constexpr int StepDeltaBits = 28;
constexpr quint64 StepDeltaMask = ((quint64(1) << StepDeltaBits) - 1) << StepDeltaShift;
constexpr quint64 StepLetter = quint64(1) << 62;
constexpr quint64 StepMark = quint64(1) << 63;

Q_ALWAYS_INLINE qint64 StepDelta(quint64 step) {
  return qint64(step << (64 - StepDeltaShift - StepDeltaBits)) >> (64 - StepDeltaBits);
}

// The same in 32 bits, for a coarser bound: a letter's bound is the wider of its own and
// its precomposed forms', whether a mark follows it or not. Below bit 29 the bound; then the
// marks of being bounded, of a character that a mark may follow, and of a mark.
constexpr quint32 CoarseBoundMask = (quint32(1) << 29) - 1;
constexpr quint32 CoarseKnown = quint32(1) << 29;
constexpr quint32 CoarseMarkFollows = quint32(1) << 30;
constexpr quint32 CoarseMark = quint32(1) << 31;
constexpr qint64 StepDeltaLimit = qint64(1) << 26;

} // namespace

void TTextWidths::SetCharBound(char32_t c, qint32 bound) {
  // Whether this font holds it, for the split bounds that the cores find.
  if (ScriptOf(c) <= QChar::Script_Latin) NotePrimaryHolds(c);
  if (c >= 0x10000) {
    FSupplementaryBounds.insert(c, bound);
    const char16_t units[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
    FSimpleClusterBounds.Insert(units, 2, bound);
    return;
  }
  auto &page = FCharBounds[c >> 8];
  if (!page) {
    page = std::make_unique<std::array<qint32, 256>>();
    page->fill(qint32(BoundUnknown));
  }
  (*page)[c & 0xFF] = bound;
  // A letter of a script that does not join, and no mark: a text of nothing but such
  // letters is the sum of their bounds, which one load per character finds.
  const quint16 scriptAndMark = ScriptAndMark(c);
  const auto script = QChar::Script(scriptAndMark & 0xFF);
  if (bound >= 0 && bound + 1 < SimpleBoundLimit && script != QChar::Script_Common &&
      script != QChar::Script_Inherited && script != QChar::Script_Arabic &&
      !(scriptAndMark & MarkBit) && !QChar::isSurrogate(c)) {
    if (!FSimpleBounds) {
      FSimpleBounds.reset(static_cast<quint32 *>(std::calloc(65536, sizeof(quint32))));
      if (!FSimpleBounds) throw std::bad_alloc();
    }
    FSimpleBounds[c] = quint32(EngineScript(script)) << SimpleScriptShift | quint32(bound + 1);
  } else if (script == QChar::Script_Common) {
    EnterCommon(c, QChar::Script_Common, bound);
  } else if (bound >= 0 && script == QChar::Script_Inherited && (scriptAndMark & MarkBit) &&
             !ExtendsCluster(c) && !QChar::isSurrogate(c)) {
    // A mark as it bounds in a common run, after a letter.
    if (!FMarkBounds) {
      FMarkBounds.reset(static_cast<qint32 *>(std::calloc(65536, sizeof(qint32))));
      if (!FMarkBounds) throw std::bad_alloc();
    }
    FMarkBounds[c] = bound + 1;
  }
  EnterCommonRunStep(c);
}

void TTextWidths::EnterCommonRunStep(char32_t c) {
  // The step that the loop over the three tables would take in a common run, in one word.
  if (c >= 0x10000) return;
  const quint32 simple = FSimpleBounds ? FSimpleBounds[c] : 0;
  const qint32 mark = FMarkBounds ? FMarkBounds[c] : 0;
  const qint32 *common = FCommonInScript[size_t(QChar::Script_Common)].get();
  quint64 step = 0;
  if (simple != 0) {
    if (int(simple >> SimpleScriptShift) == QChar::Script_Common) {
      const qint64 own = qint64(simple & (SimpleBoundLimit - 1)) - 1;
      const qint32 composed = FComposedCommonBounds ? FComposedCommonBounds[c] : 0;
      const qint64 delta = composed > 0 ? composed - 1 - own : 0;
      step = quint64(own) | StepKnown | StepLetter;
      if (composed > 0 && delta > -StepDeltaLimit && delta < StepDeltaLimit)
        step |= StepMarkFollows | (quint64(delta) << StepDeltaShift & StepDeltaMask);
    }
  } else if (mark > 0) {
    step = quint64(mark - 1) | StepMarkFollows | StepKnown | StepMark;
  } else if (common && common[c] > 0) {
    step = quint64(common[c] - 1) | StepKnown;
  }
  if (!FCommonRunSteps) {
    if (step == 0) return;
    FCommonRunSteps.reset(static_cast<quint64 *>(std::calloc(65536, sizeof(quint64))));
    FCoarseSteps.reset(static_cast<quint32 *>(std::calloc(65536, sizeof(quint32))));
    if (!FCommonRunSteps || !FCoarseSteps) throw std::bad_alloc();
  }
  FCommonRunSteps[c] = step;
  const qint64 delta = StepDelta(step);
  const qint64 coarse = qint64(step & 0xFFFFFFFF) + std::max<qint64>(delta, 0);
  quint32 entry = 0;
  if ((step & StepKnown) && coarse <= qint64(CoarseBoundMask))
    entry = quint32(coarse) | CoarseKnown | (step & StepMarkFollows ? CoarseMarkFollows : 0) |
            (step & StepMark ? CoarseMark : 0);
  FCoarseSteps[c] = entry;
  // A known step too large for the coarse bound: the coarse bound then fails where the steps'
  // sum does not.
  if ((step & StepKnown) && entry == 0) FCoarseStepsComplete = false;
}

Q_ALWAYS_INLINE bool TTextWidths::StartsCommonRun(const char16_t *text, qsizetype length) const {
  return FCommonRunStepsOn && FCommonRunSteps && length > 0 &&
         (FCommonRunSteps[text[0]] & StepLetter);
}

Q_ALWAYS_INLINE qint64 TTextWidths::CommonRunBound64(const char16_t *text, qsizetype length) const {
  // A text of the common run that starts with a letter: the sum that the loop over the
  // three tables in ShapedBound64 gives, or -1 where it gives up, from one load per
  // character and no branch on what the character is (in names with marks, marks follow
  // letters at random). Each character's share depends on the one before it alone: a mark
  // adds what the letter before it gives (0 after a mark), and is stray after a character
  // that no mark may follow.
  qint64 simple = 0;
  quint64 known = ~quint64(0);
  quint64 stray = 0;
  quint64 previous = 0; // before the first character, none that a mark may follow
  for (qsizetype k = 0; k < length; ++k) {
    const quint64 step = FCommonRunSteps[text[k]];
    const qint64 after = StepDelta(previous);
    simple += qint64(step & 0xFFFFFFFF) + (after & (qint64(step) >> 63));
    known &= step;
    stray |= step & ~(previous << 31);
    previous = step;
  }
  return (known & StepKnown) && !(stray & StepMark) ? simple : -1;
}

Q_ALWAYS_INLINE qint64 TTextWidths::CoarseBound64(const char16_t *text, qsizetype length) const {
  // At least CommonRunBound64 where that gives a bound, and -1 where it does not, from fewer
  // operations per character: for the items that it keeps below the widest.
  qint64 coarse = 0;
  quint32 known = ~quint32(0);
  quint32 stray = 0;
  quint32 previous = 0;
  for (qsizetype k = 0; k < length; ++k) {
    const quint32 entry = FCoarseSteps[text[k]];
    coarse += entry & CoarseBoundMask;
    known &= entry;
    stray |= entry & ~(previous << 1);
    previous = entry;
  }
  return (known & CoarseKnown) && !(stray & CoarseMark) ? coarse : -1;
}

template <typename Char>
qint64 TTextWidths::ShapedBound64(const Char *text, qsizetype length, QList<QString> *missing,
                                  bool commonRunTried) const {
  if constexpr (sizeof(Char) == 2) {
    // Names of the common run with marks, from one table of steps; then letters of one
    // script, common characters and emoji clusters, from the tables of each.
    if (!commonRunTried && StartsCommonRun(text, length)) {
      const qint64 simple = CommonRunBound64(text, length);
      if (simple >= 0) return simple;
    }
    if (FSimpleBounds || FSimpleClusters) {
      const qint64 simple = SimpleBound64(text, length);
      if (simple >= 0) return simple;
    }
  }
  qint64 sum = 0;
  bool unknown = false;
  const auto add = [&](qint64 bound, auto &&what) {
    if (bound == BoundUnknown) {
      unknown = true;
      if (missing && sizeof(Char) == 1) missing->append(what());
    } else if (bound == BoundUnbounded) {
      return false;
    }
    sum += std::max<qint64>(bound, 0);
    return true;
  };
  // The script of the run so far, and the next character of a script and where it is.
  int previousStrong = QChar::Script_Common;
  int nextStrong = QChar::Script_Common;
  qsizetype nextStrongAt = -1;
  for (qsizetype i = 0; i < length;) {
    if constexpr (sizeof(Char) == 1) {
      const char32_t c = text[i++];
      if (!add(KnownCharBound(c), [c] { return QString(QChar(char16_t(c))); }))
        return BoundUnbounded;
      continue;
    } else {
      const auto at = [&](qsizetype k, qsizetype &size) -> char32_t {
        size = 1;
        if (QChar::isHighSurrogate(text[k]) && k + 1 < length &&
            QChar::isLowSurrogate(text[k + 1])) {
          size = 2;
          return QChar::surrogateToUcs4(text[k], text[k + 1]);
        }
        return text[k];
      };
      if (!QChar::isSurrogate(text[i])) {
        // A letter of a script that does not join, with no mark, joiner or selector after
        // it: no cluster, and its own run. Most characters of most lists.
        const char16_t c = text[i];
        const quint16 scriptAndMark = ScriptAndMark(c);
        const auto script = QChar::Script(scriptAndMark & 0xFF);
        const char16_t next = i + 1 < length ? text[i + 1] : 0;
        if (script != QChar::Script_Common && script != QChar::Script_Inherited &&
            script != QChar::Script_Arabic && !(scriptAndMark & MarkBit) &&
            (next < 0x300 || (!QChar::isSurrogate(next) && next != ZeroWidthJoiner &&
                              !(ScriptAndMark(next) & MarkBit)))) {
          previousStrong = EngineScript(script);
          const auto &page = FCharBounds[c >> 8];
          const qint64 bound = page ? (*page)[c & 0xFF] : qint32(BoundUnknown);
          if (bound == BoundUnknown && missing) missing->append(QString(QChar(c)));
          if (!add(bound, [] { return QString(); })) return BoundUnbounded;
          ++i;
          continue;
        }
      }
      qsizetype size;
      const char32_t c = at(i, size);
      if (QChar::isSurrogate(c)) return BoundUnbounded;
      // An emoji cluster: what extends it, ZWJ sequences of common characters, flag pairs.
      qsizetype end = i + size;
      // A word of a joining script: its letters take their forms from one another, and
      // a word laid out alone has the width it has among other words.
      if (c >= 0x600 && ScriptOf(c) == QChar::Script_Arabic) {
        while (end < length) {
          qsizetype next;
          const char32_t d = at(end, next);
          if (d < 0x300 ||
              (ScriptOf(d) != QChar::Script_Arabic &&
               QChar::category(d) != QChar::Mark_NonSpacing && d != ZeroWidthJoiner && d != 0x200C))
            break;
          end += next;
        }
      }
      if (end == i + size) end = EmojiClusterEnd(text, length, end, c);
      // A letter with marks is bounded by the widest of its precomposed forms.
      qsizetype markSize;
      const bool composed =
          end == i + size && end < length && IsMarkFast(at(end, markSize)) && !IsMarkFast(c);
      const bool single = end == i + size && !composed;
      const QChar *unitChars = reinterpret_cast<const QChar *>(text + i);
      const qsizetype unitSize = end - i;
      const auto keyOf = [&](int context) {
        QString key(unitChars, unitSize);
        if (composed) key += QChar(ComposedKeyMark);
        if (context != QChar::Script_Common) {
          key += QChar(ContextKeyMark);
          key += QChar(char16_t(context));
        }
        return key;
      };
      const auto boundIn = [&](int context) -> qint64 {
        qint64 bound;
        if (composed && context == QChar::Script_Common && c < 0x10000)
          bound = FComposedCommonBounds ? qint64(FComposedCommonBounds[c]) - 1 : BoundUnknown;
        else if (composed)
          bound = FComposedBounds.value(quint64(context) << 32 | c, qint32(BoundUnknown));
        else if (context == QChar::Script_Common && single)
          bound = KnownCharBound(c);
        else if (context == QChar::Script_Common)
          bound =
              FClusterBounds.value(QString::fromRawData(unitChars, unitSize), qint32(BoundUnknown));
        else if (single)
          bound = FContextCharBounds.value(quint64(context) << 32 | c, qint32(BoundUnknown));
        else
          bound = FClusterBounds.value(keyOf(context), qint32(BoundUnknown));
        if (bound == BoundUnknown && missing) missing->append(keyOf(context));
        return bound;
      };
      const QChar::Script script = ScriptOf(c);
      qint64 bound;
      if (script == QChar::Script_Common || script == QChar::Script_Inherited) {
        // A common character takes the run of the script before it, or at the start that
        // of the script after it: either can choose its font.
        if (nextStrongAt < end) {
          nextStrong = QChar::Script_Common;
          nextStrongAt = length;
          for (qsizetype k = end; k < length;) {
            qsizetype step;
            const QChar::Script s = ScriptOf(at(k, step));
            if (s != QChar::Script_Common && s != QChar::Script_Inherited) {
              nextStrong = EngineScript(s);
              nextStrongAt = k;
              break;
            }
            k += step;
          }
        }
        bound = boundIn(previousStrong);
        if (nextStrong != previousStrong && bound != BoundUnbounded) {
          const qint64 other = boundIn(nextStrong);
          bound = other == BoundUnbounded || bound == BoundUnknown || other == BoundUnknown
                      ? std::min(bound, other)
                      : std::max(bound, other);
        }
      } else {
        bound = boundIn(QChar::Script_Common);
        previousStrong = EngineScript(script);
      }
      if (!add(bound, [] { return QString(); })) return BoundUnbounded;
      i = end;
      if (composed && script != QChar::Script_Common && script != QChar::Script_Inherited) {
        // The marks of a letter take the run of its script.
        const int context = previousStrong;
        while (i < length) {
          qsizetype step;
          const char32_t m = at(i, step);
          if (!IsMarkFast(m) || ExtendsCluster(m)) break;
          const qint64 markBound =
              context == QChar::Script_Common
                  ? KnownCharBound(m)
                  : FContextCharBounds.value(quint64(context) << 32 | m, qint32(BoundUnknown));
          if (markBound == BoundUnknown && missing) {
            QString key = QString::fromUcs4(&m, 1);
            if (context != QChar::Script_Common) {
              key += QChar(ContextKeyMark);
              key += QChar(char16_t(context));
            }
            missing->append(key);
          }
          if (!add(markBound, [] { return QString(); })) return BoundUnbounded;
          i += step;
        }
      }
    }
  }
  return unknown ? BoundUnknown : sum;
}

Q_ALWAYS_INLINE TTextWidths::TClusterTable::TKey
TTextWidths::TClusterTable::KeyOf(const char16_t *units, qsizetype length) {
  TKey key{0, 0};
  if (length >= 4) {
    std::memcpy(&key.Head, units, sizeof key.Head);
    if (length > 4) std::memcpy(&key.Tail, units + length - 4, sizeof key.Tail);
  } else {
    for (qsizetype k = 0; k < length; ++k)
      key.Head |= quint64(units[k]) << (16 * k);
  }
  return key;
}

Q_ALWAYS_INLINE quint32 TTextWidths::TClusterTable::HashOf(const TKey &key, qsizetype length) {
  // The words and the length mixed by multiplications; the high bits, which depend on all
  // of them, pick the slot.
  const quint64 mixed =
      (key.Head * 0x9E3779B97F4A7C15ull) ^ (key.Tail * 0xC2B2AE3D27D4EB4Full) ^ quint64(length);
  return quint32((mixed * 0xFF51AFD7ED558CCDull) >> 32);
}

Q_ALWAYS_INLINE qint32 TTextWidths::TClusterTable::Find(const char16_t *units,
                                                        qsizetype length) const {
  if (FSlots.empty()) return qint32(BoundUnknown);
  const TKey key = KeyOf(units, length);
  const quint32 hash = HashOf(key, length);
  const size_t mask = FSlots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const quint32 index = FSlots[slot];
    if (index == 0) return qint32(BoundUnknown);
    const TEntry &entry = FEntries[index - 1];
    if (entry.Key.Head != key.Head || entry.Key.Tail != key.Tail || entry.Length != quint32(length))
      continue;
    // Beyond eight units, the middle ones too.
    const char16_t *stored = FUnits.data() + entry.At;
    qsizetype k = 4;
    while (k < length - 4 && units[k] == stored[k])
      ++k;
    if (k >= length - 4) return entry.Bound;
  }
}

qint64 TTextWidths::SimpleBound64(const char16_t *text, qsizetype length) const {
  // Letters of one script and the common characters between and after them, none
  // starting a cluster; in a common run, letters with marks too, by their precomposed
  // forms, and emoji clusters. What comes before the first letter takes the run of that
  // letter: summed here only where that run is a common one (Latin letters, or none), in
  // which the walk bounds it as here.
  qint64 simple = 0;
  const quint32 *simpleBounds = FSimpleBounds.get();
  const qint32 *common = nullptr;
  int run = -1;
  bool commonRunOnly = false; // what came before the first letter needs a common run
  char16_t letter = 0;        // the letter that marks may follow, 0 after another character
  qint32 letterBound = -1;    // its own bound, until its first mark replaces it
  for (qsizetype k = 0; k < length; ++k) {
    const char16_t u = text[k];
    if (const quint32 entry = simpleBounds ? simpleBounds[u] : 0) {
      const int script = int(entry >> SimpleScriptShift);
      if (script != run) {
        if (run >= 0 || (commonRunOnly && script != QChar::Script_Common)) return -1;
        run = script;
        common = FCommonInScript[size_t(run)].get();
      }
      letterBound = qint32(entry & (SimpleBoundLimit - 1)) - 1;
      simple += letterBound;
      letter = u;
    } else if (const qint32 mark =
                   FMarkBounds && run == QChar::Script_Common ? FMarkBounds[u] : 0) {
      if (letter == 0) return -1;
      if (letterBound >= 0) {
        const qint32 composed = FComposedCommonBounds ? FComposedCommonBounds[letter] : 0;
        if (composed <= 0) return -1;
        simple += composed - 1 - letterBound;
        letterBound = -1;
      }
      simple += mark - 1;
    } else {
      if (FSimpleClusters && (run < 0 || run == QChar::Script_Common) &&
          (QChar::isSurrogate(u) || (k + 1 < length && MayExtend(text[k + 1])))) {
        // An emoji cluster, or a supplementary character, of the common script; a character
        // of the first plane that makes none is taken below.
        qsizetype size;
        const char32_t c = CodePointAt(text, k, length, size);
        if (QChar::isSurrogate(c) || ScriptOf(c) != QChar::Script_Common) return -1;
        const qsizetype end = EmojiClusterEnd(text, length, k + size, c);
        if (end > k + 1) {
          // A character that marks follow takes its precomposed forms: left to the walk.
          qsizetype markSize;
          if (end == k + size && end < length &&
              IsMarkFast(CodePointAt(text, end, length, markSize)))
            return -1;
          const qint32 bound = FSimpleClusterBounds.Find(text + k, end - k);
          if (bound < 0) return -1;
          simple += bound;
          if (run < 0) commonRunOnly = true;
          letter = 0;
          k = end - 1;
          continue;
        }
      }
      const qint32 *table = common;
      if (run < 0 && FSimpleClusters) {
        table = FCommonInScript[size_t(QChar::Script_Common)].get();
        commonRunOnly = true;
      }
      const qint32 commonEntry = table ? table[u] : 0;
      if (commonEntry == 0) return -1;
      simple += commonEntry - 1;
      letter = 0;
    }
  }
  return simple;
}

void TTextWidths::TClusterTable::Insert(const char16_t *units, qsizetype length, qint32 bound) {
  if (length <= 0 || length > 0xFFFF || FUnits.size() + size_t(length) > 0x7FFFFFFF) return;
  const TKey key = KeyOf(units, length);
  const quint32 hash = HashOf(key, length);
  if (!FSlots.empty()) {
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = hash & mask; FSlots[slot] != 0; slot = (slot + 1) & mask) {
      TEntry &entry = FEntries[FSlots[slot] - 1];
      if (entry.Hash == hash && entry.Length == quint32(length) &&
          std::equal(units, units + length, FUnits.begin() + entry.At)) {
        entry.Bound = bound;
        return;
      }
    }
  }
  FEntries.push_back({key, quint32(FUnits.size()), quint32(length), hash, bound});
  FUnits.insert(FUnits.end(), units, units + length);
  if (FEntries.size() * 2 > FSlots.size()) {
    // At most half full: the slots again, twice as many.
    FSlots.assign(std::max<size_t>(64, FSlots.size() * 2), 0);
    const size_t mask = FSlots.size() - 1;
    for (size_t index = 0; index < FEntries.size(); ++index) {
      size_t slot = FEntries[index].Hash & mask;
      while (FSlots[slot] != 0)
        slot = (slot + 1) & mask;
      FSlots[slot] = quint32(index + 1);
    }
  } else {
    const size_t mask = FSlots.size() - 1;
    size_t slot = hash & mask;
    while (FSlots[slot] != 0)
      slot = (slot + 1) & mask;
    FSlots[slot] = quint32(FEntries.size());
  }
}

bool TTextWidths::TakesSimpleBound(QStringView text) {
  ShapedBound(text);
  return (FSimpleBounds || FSimpleClusters) && SimpleBound64(CharsOf(text), text.size()) >= 0;
}

const TTextWidths::TFontAllowances &TTextWidths::AllowancesOf(const QRawFont &font) {
  const QString key = font.familyName() + u'|' + font.styleName() + u'|' +
                      QString::number(font.weight()) + u'|' + QString::number(font.pixelSize());
  // Each thread reads the tables from its own raw font; the first to meet a font builds
  // its allowances, which no one changes afterwards.
  const std::lock_guard<std::mutex> guard(FAllowancesLock);
  std::shared_ptr<TFontAllowances> &found = FAllowances[key];
  if (!found) {
    found = std::make_shared<TFontAllowances>();
    found->Scale = font.unitsPerEm() > 0 ? font.pixelSize() * 64 / font.unitsPerEm() : 0;
    if (found->Scale <= 0) found->Unbounded = true;
    const QByteArray gpos = font.fontTable("GPOS");
    if (!gpos.isEmpty()) found->ReadGpos(gpos);
    const QByteArray kern = font.fontTable("kern");
    if (!kern.isEmpty()) found->ReadKern(kern);
  }
  return *found;
}

qint64 TTextWidths::GlyphsBound64(const QTextLayout &layout) {
  qint64 sum = 0;
  for (const QGlyphRun &run : layout.glyphRuns()) {
    const TFontAllowances &allowances = AllowancesOf(run.rawFont());
    for (const quint32 glyph : run.glyphIndexes()) {
      const qint32 allowance =
          glyph > 0xFFFF ? qint32(BoundUnbounded) : allowances.Of(quint16(glyph));
      if (allowance == BoundUnbounded) return BoundUnbounded;
      sum += allowance;
    }
  }
  return sum;
}

bool TTextWidths::ExactAdvances(const TThreadFont &own, const QRawFont &font,
                                const TFontAllowances &allowances, const QString &chars) {
  const std::lock_guard<std::mutex> guard(FAllowancesLock);
  TFontAllowances &checked = const_cast<TFontAllowances &>(allowances);
  if (checked.ExactAdvances < 0) {
    checked.ExactAdvances = 0;
    for (const QChar ch : chars) {
      quint32 glyph = 0;
      int count = 1;
      if (!font.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1 || glyph == 0) continue;
      const QList<QPointF> alone = font.advancesForGlyphIndexes(QList<quint32>{glyph});
      checked.ExactAdvances =
          alone.size() == 1 && ToFixed(alone[0].x()) == LayoutWidth64(*own.Metrics, QString(ch));
      break;
    }
  }
  return checked.ExactAdvances > 0;
}

qint32 TTextWidths::MeasureAlone(const TThreadFont &own, const QString &text, bool composed,
                                 int context) {
  // The text laid out alone gives its width; laid out between other characters (a joiner,
  // a letter of the script whose run it takes), the advances of its own glyphs, those of
  // the context taken out by the fonts' character maps, each rounded as the engine may
  // round it: what kerning with the context adds is in the allowances, and what it takes
  // away must not lower the bound.
  const auto laidOut = [&](const QString &before, const QString &after) -> qint64 {
    QTextLayout layout(before + text + after, *own.Font);
    // Kept shaped after the layout: the glyph runs would shape the text again.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (before.isEmpty() && after.isEmpty()) {
      const qint64 allowances = GlyphsBound64(layout);
      if (allowances == BoundUnbounded) return BoundUnbounded;
      return ToFixed(line.naturalTextWidth()) + allowances;
    }
    const QString contextChars = before + after;
    qint64 sum = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
      const QRawFont font = run.rawFont();
      const TFontAllowances &allowances = AllowancesOf(font);
      QList<quint32> glyphs = run.glyphIndexes();
      for (const QChar ch : contextChars) {
        quint32 glyph = 0;
        int count = 1;
        if (font.glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1 && glyph != 0)
          glyphs.removeOne(glyph);
      }
      const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
      if (advances.size() != glyphs.size()) return BoundUnbounded;
      const bool exact = ExactAdvances(own, font, allowances, text + contextChars);
      for (qsizetype k = 0; k < glyphs.size(); ++k) {
        const qint32 allowance =
            glyphs[k] > 0xFFFF ? qint32(BoundUnbounded) : allowances.Of(quint16(glyphs[k]));
        if (allowance == BoundUnbounded) return BoundUnbounded;
        const qint64 advance = ToFixed(advances[k].x());
        sum += (exact ? advance : std::max(advance, (advance + 32) & ~qint64(63))) + allowance;
      }
    }
    return sum;
  };
  // The text laid out alone, but before a space, where its glyphs fall in other fonts than
  // this one: a line that ends in white space leaves out the right bearing of its last
  // glyph, which costs a glyph load of its own, and a glyph of a colour bitmap font is
  // decoded again for every metric asked of it (the font engine keeps no glyph cache for
  // fonts without outlines). The space takes a run of its own in this font, where no rule
  // positions it against the text's glyphs: the width less the space's advance is the
  // advances of the text's glyphs. BoundUnknown where the space shares a run with them.
  const auto laidOutBeforeSpace = [&]() -> qint64 {
    QTextLayout layout(text + u' ', *own.Font);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    qint64 allowances = 0;
    int ownGlyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
      const QRawFont font = run.rawFont();
      const QList<quint32> glyphs = run.glyphIndexes();
      const QRawFont &raw = *own.Raw;
      if (font.familyName() == raw.familyName() && font.styleName() == raw.styleName() &&
          font.pixelSize() == raw.pixelSize() && font.weight() == raw.weight()) {
        ownGlyphs += int(glyphs.size());
        if (glyphs.size() != 1 || glyphs[0] != FSpaceGlyph) return BoundUnknown;
        continue;
      }
      const TFontAllowances &fontAllowances = AllowancesOf(font);
      for (const quint32 glyph : glyphs) {
        const qint32 allowance =
            glyph > 0xFFFF ? qint32(BoundUnbounded) : fontAllowances.Of(quint16(glyph));
        if (allowance == BoundUnbounded) return BoundUnknown;
        allowances += allowance;
      }
    }
    if (ownGlyphs != 1) return BoundUnknown;
    FSpacedMeasures.fetch_add(1, std::memory_order_relaxed);
    return std::max<qint64>(ToFixed(line.naturalTextWidth()) - FSpaceAdvance, 0) + allowances;
  };
  const char32_t c = text.at(0).isHighSurrogate() && text.size() > 1
                         ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                         : text.at(0).unicode();
  const QChar::Script script = QChar::script(c);
  const QChar::Category category = QChar::category(c);
  if (!IsFollowedScript(script) || category == QChar::Other_Control ||
      category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
      category == QChar::Other_Surrogate || c == QChar::ObjectReplacementCharacter)
    return qint32(BoundUnbounded);
  qint64 bound = BoundUnknown;
  if (context == QChar::Script_Common) {
    // A text that this font holds entirely would share the space's run.
    const auto held = [&] {
      for (const char32_t u : text.toUcs4())
        if (!own.Raw->supportsCharacter(u)) return false;
      return true;
    };
    bound =
        FMeasureBeforeSpace && FSpaceGlyph != 0 && !held() ? laidOutBeforeSpace() : BoundUnknown;
    if (bound == BoundUnknown) bound = laidOut({}, {});
  } else {
    const char16_t *letter = ContextLetter(context);
    if (!letter) return qint32(BoundUnbounded);
    bound = laidOut(QString::fromUtf16(letter), {});
  }
  if (bound == BoundUnbounded) return qint32(BoundUnbounded);
  if (IsJoining(c) && text.size() <= 2) {
    // The joined forms, between joiners: the zero width joiner, and the tatweel, which
    // joins where the joiner falls in another font than the letter and cannot join it.
    for (const char16_t joinerChar : {char16_t(ZeroWidthJoiner), u'\u0640'}) {
      const QString joiner = QString(QChar(joinerChar));
      const std::pair<QString, QString> forms[] = {{joiner, {}}, {{}, joiner}, {joiner, joiner}};
      for (const auto &[before, after] : forms) {
        const qint64 form = laidOut(before, after);
        if (form == BoundUnbounded) return qint32(BoundUnbounded);
        bound = std::max(bound, form);
      }
    }
  }
  // A letter that combining marks follow can become one of its precomposed forms.
  if (composed) {
    for (const char32_t form : ComposedForms(c)) {
      const qint64 formBound = MeasureAlone(own, QString::fromUcs4(&form, 1), false, context);
      if (formBound == BoundUnbounded) return qint32(BoundUnbounded);
      bound = std::max(bound, formBound);
    }
  }
  return qint32(std::clamp<qint64>(bound, 0, std::numeric_limits<qint32>::max() / 4));
}

void TTextWidths::MeasureShaped(const QList<QString> &texts, QList<QString> *deferred) {
  // Characters of scripts that neither join nor share characters with other scripts are
  // laid out together, thousands in one layout, and read off its glyph runs by their
  // fonts' character maps; the others one by one, in each context that matters.
  // Those laid out one by one are first gathered, then laid out on the cores at once, and
  // their bounds entered afterwards on this thread.
  QList<char32_t> batched;
  QSet<QString> done;
  std::vector<TAloneMeasure> alone;
  for (const QString &text : texts) {
    if (done.contains(text)) continue;
    done.insert(text);
    const char32_t c = text.at(0).isHighSurrogate() && text.size() > 1
                           ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                           : text.at(0).unicode();
    const bool single = text.size() == (c >= 0x10000 ? 2 : 1);
    // Keys: the text, then the mark of the precomposed forms, then that of a context.
    QString body = text;
    int context = QChar::Script_Common;
    if (body.size() > 2 && body.at(body.size() - 2) == QChar(ContextKeyMark)) {
      context = body.back().unicode();
      body.chop(2);
    }
    const bool composed = body.endsWith(QChar(ComposedKeyMark));
    if (composed) body.chop(1);
    if (composed || context != QChar::Script_Common || !single) {
      if (deferred)
        deferred->append(text);
      else
        alone.push_back({body, composed, context});
      continue;
    }
    const QChar::Script script = QChar::script(c);
    const QChar::Category category = QChar::category(c);
    const bool plainLetter =
        script != QChar::Script_Common && script != QChar::Script_Inherited &&
        IsFollowedScript(script) && !IsJoining(c) &&
        (category == QChar::Letter_Other || category == QChar::Letter_Lowercase ||
         category == QChar::Letter_Uppercase) &&
        c < 0x10000;
    if (plainLetter) {
      batched.append(c);
    } else if (deferred) {
      deferred->append(text);
    } else {
      alone.push_back({text});
    }
  }
  MeasureAllAlone(alone);
  for (const TAloneMeasure &measure : alone) {
    const QString &body = measure.Text;
    const qint32 bound = measure.Bound;
    const bool singleChar = body.size() == (body.at(0).isHighSurrogate() ? 2 : 1);
    const char32_t first = body.toUcs4().value(0);
    if (measure.Composed && measure.Context == QChar::Script_Common && first < 0x10000) {
      if (!FComposedCommonBounds) {
        FComposedCommonBounds.reset(static_cast<qint32 *>(std::calloc(65536, sizeof(qint32))));
        if (!FComposedCommonBounds) throw std::bad_alloc();
      }
      FComposedCommonBounds[first] = bound + 1; // 0 stays unknown; an unbounded one is -1
      EnterCommonRunStep(first);
    } else if (measure.Composed) {
      FComposedBounds.insert(quint64(measure.Context) << 32 | first, bound);
    } else if (singleChar && measure.Context != QChar::Script_Common) {
      MeasureInContexts(first, measure.Context, bound);
    } else if (singleChar) {
      SetCharBound(first, bound);
    } else if (measure.Context == QChar::Script_Common) {
      FClusterBounds.insert(body, bound);
      FSimpleClusterBounds.Insert(CharsOf(QStringView(body)), body.size(), bound);
      NotePrimaryHolds(body);
    } else {
      FClusterBounds.insert(body + QChar(ContextKeyMark) + QChar(char16_t(measure.Context)), bound);
    }
  }
  if (batched.isEmpty()) return;
  // A script whose samples all fell back as predicted, to the advances of the font's own
  // metrics, gives the bounds of its other letters without a layout: laying out thousands
  // of new glyphs costs a glyph load each, which reading the metrics does not. The samples
  // are laid out first, so that the others of the same batch can be predicted.
  QList<char32_t> samples;
  QList<char32_t> others;
  for (const char32_t c : batched) {
    TScriptFallback &fallback = FScriptFallbacks[int(QChar::script(c))];
    if (fallback.State == TScriptFallback::Sampling && fallback.Samples < ScriptSamples) {
      ++fallback.Samples;
      samples.append(c);
    } else {
      others.append(c);
    }
  }
  LayOutLetters(samples, samples);
  QList<char32_t> laidOut;
  for (const char32_t c : others) {
    TScriptFallback &fallback = FScriptFallbacks[int(QChar::script(c))];
    if (fallback.State == TScriptFallback::Predicted) {
      const qint64 bound = PredictedBound(c, fallback);
      if (bound >= 0) {
        SetCharBound(c, qint32(bound));
        continue;
      }
    }
    laidOut.append(c);
  }
  LayOutLetters(laidOut, {});
}

void TTextWidths::MeasureAllAlone(std::vector<TAloneMeasure> &measures) {
  const qsizetype count = qsizetype(measures.size());
  const int helpers =
      FMeasureOnHelpers && count >= HelperMeasures ? HelperThreadCount(MeasureMostHelpers) : 0;
  if (helpers > 0) {
    // A pool kept for the next batches of the search: its threads keep the font engines
    // they loaded.
    if (!FMeasurePool) FMeasurePool = std::make_unique<THelperPool>(helpers);
    std::atomic<qsizetype> next{0};
    FMeasurePool->Run([&](int part) {
      if (part == 0 && !FMeasureHere) return;
      try {
        // A helper lays out in a font of its own, and leaves what it cannot do (no memory)
        // to this thread.
        std::optional<QFont> font;
        std::optional<QFontMetricsF> metrics;
        std::optional<QRawFont> raw;
        TThreadFont threadFont = OwnFont();
        for (qsizetype k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
          if (part != 0 && !font) {
            font.emplace(FFont);
            // Changed and changed back: a font of its own, with the same request.
            const int stretch = font->stretch();
            font->setStretch(stretch == 100 ? 101 : 100);
            font->setStretch(stretch);
            font->setResolveMask(FFont.resolveMask());
            metrics.emplace(*font);
            raw.emplace(QRawFont::fromFont(*font));
            threadFont = {&*font, &*metrics, &*raw};
          }
          TAloneMeasure &measure = measures[size_t(k)];
          measure.Bound = MeasureAlone(threadFont, measure.Text, measure.Composed, measure.Context);
          measure.Done = true;
          if (part != 0) FHelperMeasures.fetch_add(1, std::memory_order_relaxed);
        }
      } catch (...) {
      }
    });
  }
  for (TAloneMeasure &measure : measures) {
    if (measure.Done) continue;
    measure.Bound = MeasureAlone(OwnFont(), measure.Text, measure.Composed, measure.Context);
    measure.Done = true;
  }
}

void TTextWidths::LayOutLetters(const QList<char32_t> &laidOut, const QList<char32_t> &samples) {
  if (laidOut.isEmpty()) return;
  QString together;
  for (const char32_t c : laidOut)
    together += QChar(char16_t(c));
  QTextLayout layout(together, FFont);
  // Kept shaped after the layout: the glyph runs would shape the letters again.
  layout.setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  struct TRunFont {
    QRawFont Font;
    QSet<quint32> Glyphs;
    bool Checked = false;
  };
  std::vector<TRunFont> fonts;
  for (const QGlyphRun &run : layout.glyphRuns()) {
    const QRawFont font = run.rawFont();
    auto same =
        std::find_if(fonts.begin(), fonts.end(), [&](const TRunFont &f) { return f.Font == font; });
    if (same == fonts.end()) same = fonts.insert(fonts.end(), TRunFont{font, {}});
    for (const quint32 glyph : run.glyphIndexes())
      same->Glyphs.insert(glyph);
  }
  for (const char32_t c : laidOut) {
    // Every font of the layout that maps the character to a glyph the layout shows: as a
    // rule one, else the widest.
    qint64 bound = BoundUnknown;
    const QChar ch = QChar(char16_t(c));
    const QRawFont *font = nullptr;
    qint64 fontAdvance = 0;
    bool ambiguous = false;
    for (TRunFont &f : fonts) {
      quint32 glyph = 0;
      int count = 1;
      if (!f.Font.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1 || glyph == 0 ||
          !f.Glyphs.contains(glyph))
        continue;
      const QList<QPointF> advances = f.Font.advancesForGlyphIndexes(QList<quint32>{glyph});
      const qint32 allowance =
          glyph > 0xFFFF ? qint32(BoundUnbounded) : AllowancesOf(f.Font).Of(quint16(glyph));
      if (advances.size() != 1 || allowance == BoundUnbounded) {
        bound = BoundUnbounded;
        break;
      }
      const qint64 advance = ToFixed(advances[0].x());
      if (!f.Checked) {
        // The layout of one character gives the advance of its font as it is: were it
        // rounded to whole pixels, the fonts' own advances would not bound it.
        f.Checked = true;
        if (LayoutWidth64(QString(ch)) != advance) f.Font = QRawFont();
      }
      if (!f.Font.isValid()) {
        bound = BoundUnknown;
        break;
      }
      ambiguous = font != nullptr;
      font = &f.Font;
      fontAdvance = advance;
      bound = std::max(bound, advance + allowance);
    }
    SetCharBound(c, bound >= 0 ? qint32(bound) : MeasureAlone(OwnFont(), QString(ch)));
    if (samples.contains(c)) {
      // The prediction must name the font the layout took, and its metrics the advance.
      TScriptFallback &fallback = FScriptFallbacks[int(QChar::script(c))];
      if (fallback.State != TScriptFallback::Sampling) continue;
      bool agrees = font && !ambiguous;
      if (agrees && !FRaw.supportsCharacter(ch)) {
        if (!fallback.Font.isValid()) fallback.Font = *font;
        agrees = fallback.Font == *font;
      }
      if (agrees) {
        quint32 glyph = 0;
        int count = 1;
        agrees = font->glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1 &&
                 MetricsAdvance(*font, AllowancesOf(*font), glyph) == fontAdvance;
      }
      if (!agrees) {
        fallback.State = TScriptFallback::LaidOut;
      } else if (++fallback.Agreed == ScriptSamples) {
        fallback.State = TScriptFallback::Predicted;
      }
    }
  }
}

qint64 TTextWidths::PredictedBound(char32_t c, TScriptFallback &fallback) {
  // The font's own character map says whether it holds the character: glyph 0 is none.
  const QChar ch = QChar(char16_t(c));
  const auto glyphOf = [&](const QRawFont &font) {
    quint32 glyph = 0;
    int count = 1;
    return font.isValid() && font.glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1 ? glyph
                                                                                             : 0u;
  };
  const quint32 primaryGlyph = glyphOf(FRaw);
  return PredictedBound(primaryGlyph, primaryGlyph != 0 ? 0 : glyphOf(fallback.Font), fallback);
}

qint64 TTextWidths::PredictedBound(quint32 primaryGlyph, quint32 fallbackGlyph,
                                   TScriptFallback &fallback) {
  const bool primary = primaryGlyph != 0;
  const quint32 glyph = primary ? primaryGlyph : fallbackGlyph;
  if (glyph == 0 || glyph > 0xFFFF) return BoundUnknown;
  const QRawFont &font = primary ? FRaw : fallback.Font;
  const TFontAllowances *&allowances = primary ? FPrimaryAllowances : fallback.Allowances;
  if (!allowances) allowances = &AllowancesOf(font);
  const qint64 advance = MetricsAdvance(font, *allowances, glyph);
  const qint32 allowance = allowances->Of(quint16(glyph));
  if (advance < 0 || allowance == BoundUnbounded) return BoundUnknown;
  return advance + allowance;
}

qint64 TTextWidths::MetricsAdvance(const QRawFont &font, const TFontAllowances &allowances,
                                   quint32 glyph) {
  // The advance as the text engine takes it from a scalable font with unhinted metrics:
  // the horizontal metrics scaled to the size in 16.16 pixels, then cut to 1/64 pixel.
  TFontAllowances &metrics = const_cast<TFontAllowances &>(allowances);
  if (metrics.Hmtx.isNull()) {
    metrics.Hmtx = font.fontTable("hmtx");
    const QByteArray hhea = font.fontTable("hhea");
    metrics.Hmtx.detach();
    TTableReader t{reinterpret_cast<const uchar *>(hhea.constData()), hhea.size()};
    metrics.HMetrics = t.U16(34);
    if (t.Bad || metrics.Hmtx.size() < 4 * qsizetype(metrics.HMetrics)) metrics.HMetrics = 0;
    const qint64 emUnits = qint64(font.unitsPerEm());
    const qint64 size = qRound64(font.pixelSize() * 64);
    metrics.XScale = emUnits > 0 ? ((size << 16) + emUnits / 2) / emUnits : 0;
  }
  if (metrics.HMetrics == 0 || metrics.XScale <= 0) return -1;
  TTableReader t{reinterpret_cast<const uchar *>(metrics.Hmtx.constData()), metrics.Hmtx.size()};
  const qint64 units = t.U16(4 * qsizetype(std::min<quint32>(glyph, metrics.HMetrics - 1u)));
  return ((units * metrics.XScale + 32) / 64) >> 10;
}

void TTextWidths::MeasureInContexts(char32_t c, int context, qint32 bound) {
  FContextCharBounds.insert(quint64(context) << 32 | c, bound);
  EnterCommon(c, context, bound);
}

void TTextWidths::EnterCommon(char32_t c, int context, qint32 bound) {
  // A common character that starts no cluster, for the sum of one load per character of
  // texts in one script.
  const QChar::Category category = QChar::category(c);
  if (bound < 0 || c >= 0x10000 || QChar::script(c) != QChar::Script_Common || IsMark(c) ||
      category == QChar::Other_Format || category == QChar::Other_Control || context < 0 ||
      context >= int(FCommonInScript.size()))
    return;
  auto &table = FCommonInScript[size_t(context)];
  if (!table) {
    table.reset(static_cast<qint32 *>(std::calloc(65536, sizeof(qint32))));
    if (!table) throw std::bad_alloc();
  }
  table[c] = bound + 1;
  if (context == QChar::Script_Common) EnterCommonRunStep(c);
}

int TTextWidths::CoarseBound(QStringView text) const {
  if (!StartsCommonRun(CharsOf(text), text.size())) return -1;
  const qint64 coarse = CoarseBound64(CharsOf(text), text.size());
  return coarse >= 0 ? FromFixed(coarse) : -1;
}

int TTextWidths::ShapedBound(QStringView text) {
  QList<QString> missing;
  qint64 bound = ShapedBound64(CharsOf(text), text.size(), &missing);
  if (bound == BoundUnknown) {
    MeasureShaped(missing);
    bound = ShapedBound64(CharsOf(text), text.size(), nullptr);
  }
  return bound >= 0 ? FromFixed(bound) : -1;
}

template <typename Char>
int TTextWidths::ItemBound(const Char *text, qsizetype length, qsizetype index,
                           TWidestPart &found) {
  if (FShapedBounds) {
    // What the item lacks is measured with what the next items lack, and the item bounded
    // afterwards.
    const qint64 bound = ShapedBound64(text, length, &FPendingMissing);
    if (bound >= 0) return FromFixed(bound);
    if (bound == BoundUnknown) {
      ++FTaught;
      found.Unmeasured.push_back(index);
      if (FPendingMissing.size() >= FPendingBatch) MeasurePending(FPendingBatch == ScriptSamples);
      return -1;
    }
  }
  return Bound(text, length);
}

template <typename Char>
int TTextWidths::KnownItemBound(const Char *text, qsizetype length, qsizetype index,
                                TWidestPart &found, bool commonRunTried) const {
  if (FShapedBounds) {
    const qint64 bound = ShapedBound64(text, length, nullptr, commonRunTried);
    if (bound >= 0) return FromFixed(bound);
    if (bound == BoundUnknown) {
      found.Unmeasured.push_back(index);
      return -1;
    }
  }
  return KnownBound(text, length);
}

void TTextWidths::MeasurePending(bool lettersOnly) {
  if (FPendingMissing.isEmpty()) return;
  QList<QString> deferred;
  MeasureShaped(FPendingMissing, lettersOnly ? &deferred : nullptr);
  FPendingMissing = std::move(deferred);
  FPendingBatch = 4096;
  if (FEnteringPages) EnterPredictedPages();
}

void TTextWidths::EnterPredictedPages() {
  // A long list in a script of thousands of letters (random ideographs) keeps bringing
  // letters that its first items lacked, and each item that holds one would come back from
  // the cores to be bounded here. Where the script's fallback font is predicted, the other
  // letters of the pages of 256 characters that its letters met so far are entered at once
  // from the fonts' character maps and metrics, as their first meeting would enter them.
  for (auto it = FScriptFallbacks.begin(); it != FScriptFallbacks.end(); ++it) {
    TScriptFallback &fallback = it.value();
    const auto script = QChar::Script(it.key());
    // Letters of the scripts of the table path can be plain; they are left to it.
    if (fallback.State != TScriptFallback::Predicted || RunOfScript(script) != CommonRun ||
        !IsFollowedScript(script))
      continue;
    for (int high = 0; high < 256; ++high) {
      if (!FCharBounds[size_t(high)] || fallback.EnteredPages[size_t(high)]) continue;
      // A page with a letter of the script bounded.
      const auto &page = *FCharBounds[size_t(high)];
      bool met = false;
      for (int low = 0; low < 256 && !met; ++low)
        met = page[size_t(low)] >= 0 && ScriptOf(char32_t(high << 8 | low)) == script;
      if (!met) continue;
      fallback.EnteredPages[size_t(high)] = true;
      QString letters;
      for (int low = 0; low < 256; ++low) {
        const char32_t c = char32_t(high << 8 | low);
        const QChar::Category category = QChar::category(c);
        if (page[size_t(low)] == BoundUnknown && ScriptOf(c) == script && !IsJoining(c) &&
            !QChar::isSurrogate(c) &&
            (category == QChar::Letter_Other || category == QChar::Letter_Lowercase ||
             category == QChar::Letter_Uppercase))
          letters += QChar(char16_t(c));
      }
      if (letters.isEmpty()) continue;
      const auto glyphsOf = [&](const QRawFont &font) {
        std::vector<quint32> glyphs(size_t(letters.size()), 0);
        int count = int(letters.size());
        if (!font.isValid() ||
            !font.glyphIndexesForChars(letters.constData(), int(letters.size()), glyphs.data(),
                                       &count) ||
            count != letters.size())
          std::fill(glyphs.begin(), glyphs.end(), 0);
        return glyphs;
      };
      const std::vector<quint32> primary = glyphsOf(FRaw);
      const std::vector<quint32> fallen = glyphsOf(fallback.Font);
      for (qsizetype k = 0; k < letters.size(); ++k) {
        const qint64 bound = PredictedBound(primary[size_t(k)], fallen[size_t(k)], fallback);
        if (bound < 0) continue;
        const char16_t c = letters.at(k).unicode();
        SetCharBound(c, qint32(bound));
        ++FEnteredByPage;
        // Not plain, as its first meeting would find it: the walk gives such items up at once.
        MarkNotPlain(c);
      }
    }
  }
}

void TTextWidths::BoundUnmeasured(const TItemList &items, TWidestPart &found) {
  // What the waiting items lack, a few thousand texts at a time: the items that follow
  // mostly hold what the first ones brought.
  MeasurePending();
  std::vector<qsizetype> waiting;
  const auto bound = [&](qsizetype i, QList<QString> *missing) {
    return items.Visit(i, [&](auto text) {
      const qint64 shaped = ShapedBound64(CharsOf(text), text.size(), missing);
      if (shaped == BoundUnknown) return false;
      const int bound = shaped >= 0 ? FromFixed(shaped) : Bound(CharsOf(text), text.size());
      if (bound > found.Best) found.Candidates.emplace_back(bound, i);
      return true;
    });
  };
  const auto measure = [&] {
    MeasurePending();
    for (const qsizetype i : waiting)
      if (!bound(i, nullptr)) found.Candidates.emplace_back(std::numeric_limits<int>::max(), i);
    waiting.clear();
  };
  for (const qsizetype i : found.Unmeasured) {
    if (bound(i, &FPendingMissing)) continue;
    waiting.push_back(i);
    if (FPendingMissing.size() >= FPendingBatch) measure();
  }
  measure();
  found.Unmeasured.clear();
}

int TTextWidths::Widest(const TItemList &items) {
  // Plain items give their exact widths on the way; the others are kept with their bounds
  // and laid out afterwards, the highest bound first, while a bound tops the widest.
  TWidestPart found;
  const qsizetype count = items.Count();
  const int helpers = WidestHelpers(count);
  if (helpers == 0) {
    LearnWidest(
        items, 0, count, [](qsizetype k) { return k; }, found);
  } else {
    WidestOnCores(items, helpers, found);
  }
  BoundUnmeasured(items, found);
  auto &candidates = found.Candidates;
  int best = found.Best;
  // Many items over the widest so far (numbered names with an emoji, all of one bound): their
  // split bounds, on the cores, leave the few that the loop below lays out.
  const int splitHelpers = HelperThreadCount(WidestMostHelpers);
  if (FSplitBounds && candidates.size() >= SplitOnCoresCandidates && splitHelpers > 0) {
    constexpr size_t block = 4096;
    std::atomic<size_t> next{0};
    RunOnHelpers(splitHelpers + 1, [&](int) {
      for (size_t start;
           (start = next.fetch_add(block, std::memory_order_relaxed)) < candidates.size();) {
        for (size_t k = start; k < std::min(candidates.size(), start + block); ++k) {
          auto &[bound, index] = candidates[k];
          items.Visit(index, [&](auto text) {
            if constexpr (sizeof(*CharsOf(text)) == 2) {
              const qint64 split = KnownSplitBound64(CharsOf(text), text.size());
              if (split >= 0) bound = std::min(bound, FromFixed(split));
            }
          });
        }
      }
    });
  }
  if (candidates.size() > 64) {
    // The item of the highest bound first: as a rule its width leaves few others to sort.
    const auto highest = std::max_element(candidates.begin(), candidates.end());
    best = std::max(best, items.Visit(highest->second, [&](auto text) { return Width(text); }));
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [best](const auto &c) { return c.first <= best; }),
                     candidates.end());
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const auto &a, const auto &b) { return a.first > b.first; });
  FWidestLaidOut = 0;
  for (const auto &[bound, index] : candidates) {
    if (bound <= best) break;
    best = std::max(best, items.Visit(index, [&](auto text) {
      // Numbered names with an emoji, an ideograph or a Greek word share one bound, and
      // the letters' allowances keep it above the widest: without the split bound each
      // of them would be laid out, and each emoji's image decoded once more.
      if constexpr (sizeof(*CharsOf(text)) == 2) {
        if (FSplitBounds) {
          const qint64 split = SplitBound64(CharsOf(text), text.size());
          if (split >= 0 && FromFixed(split) <= best) return 0;
        }
      }
      ++FWidestLaidOut;
      return Width(text);
    }));
  }
  // The helpers' threads end, and the font engines and glyphs they loaded with them.
  FMeasurePool.reset();
  return best;
}

void TTextWidths::WidestOnCores(const TItemList &items, int helpers, TWidestPart &found) {
  // The first items fill the tables on this thread; the rest are walked on all cores at
  // once with the tables as they are, which only reads them. The items that need a step
  // the tables lack then come back here: the first of them teach the tables what such
  // items share, the others are walked on all cores once more, and those still left over
  // (each with a pair of its own, as a rule) are learnt here.
  const auto inOrder = [](qsizetype k) { return k; };
  FEnteringPages = FEnterPages;
  const auto learnt = qScopeGuard([this] { FEnteringPages = false; });
  qsizetype learnedTo = 0;
  while (learnedTo < WidestLearningItems) {
    const quint64 taught = FTaught;
    const qsizetype to = std::min(WidestLearningItems, learnedTo + WidestLearningChunk);
    LearnWidest(items, learnedTo, to, inOrder, found);
    learnedTo = to;
    if (FLearnUntilSettled && learnedTo >= WidestSettledItems && FTaught == taught) break;
  }
  // The widest of the first items off the table path laid out now: the cores then keep
  // only the items whose bounds top a width found, not every item of a list in CJK.
  BoundUnmeasured(items, found);
  if (!found.Candidates.empty()) {
    const auto highest = std::max_element(found.Candidates.begin(), found.Candidates.end());
    found.Best =
        std::max(found.Best, items.Visit(highest->second, [&](auto text) { return Width(text); }));
    const int best = found.Best;
    found.Candidates.erase(std::remove_if(found.Candidates.begin(), found.Candidates.end(),
                                          [best](const auto &c) { return c.first <= best; }),
                           found.Candidates.end());
  }
  for (char16_t c = 0; c < 256; ++c)
    BoundAdvance(c);
  BoundAdvance(256);
  std::vector<qsizetype> unwalked;
  if (!WalkOnCores(items, learnedTo, items.Count(), inOrder, helpers, found, unwalked)) {
    LearnWidest(items, learnedTo, items.Count(), inOrder, found);
    return;
  }
  const auto listed = [&unwalked](qsizetype k) { return unwalked[size_t(k)]; };
  const qsizetype left = qsizetype(unwalked.size());
  if (left <= 2 * WidestRelearningItems) {
    LearnWidest(items, 0, left, listed, found);
    return;
  }
  LearnWidest(items, 0, WidestRelearningItems, listed, found);
  std::vector<qsizetype> stillUnwalked;
  if (!WalkOnCores(items, WidestRelearningItems, left, listed, helpers, found, stillUnwalked)) {
    LearnWidest(items, WidestRelearningItems, left, listed, found);
    return;
  }
  LearnWidest(
      items, 0, qsizetype(stillUnwalked.size()),
      [&stillUnwalked](qsizetype k) { return stillUnwalked[size_t(k)]; }, found);
}

template <typename TIndex>
void TTextWidths::LearnWidest(const TItemList &items, qsizetype from, qsizetype to, TIndex index,
                              TWidestPart &found) {
  for (qsizetype k = from; k < to; ++k) {
    const qsizetype i = index(k);
    items.Visit(i, [&](auto text) {
      const auto *chars = CharsOf(text);
      const qint64 plain = PlainWidth(chars, text.size());
      if (plain >= 0) {
        found.Best = std::max(found.Best, FromFixed(plain));
        return;
      }
      const int bound = ItemBound(chars, text.size(), i, found);
      if (bound > found.Best) found.Candidates.emplace_back(bound, i);
    });
  }
}

template <typename TIndex>
void TTextWidths::WalkWidest(const TItemList &items, qsizetype from, qsizetype to, TIndex index,
                             TWidestPart &found) const {
  // The widest so far in a local: the parts of the other threads lie close by in memory.
  int best = found.Best;
  for (qsizetype k = from; k < to; ++k) {
    const qsizetype i = index(k);
    items.Visit(i, [&](auto text) {
      const auto *chars = CharsOf(text);
      // Whether the common run's steps fail the item (an emoji, a letter of another script):
      // its shaped bound then starts from the other tables.
      bool commonRunFailed = false;
      if constexpr (sizeof(*chars) == 2) {
        // An item of the common run that its shaped bound keeps below the widest so far
        // goes no further (most items of a long list of names with marks).
        if (FShapedBounds && StartsCommonRun(chars, text.size())) {
          const qint64 coarse = CoarseBound64(chars, text.size());
          if (coarse >= 0 && FromFixed(coarse) <= best) return;
          commonRunFailed = coarse < 0 && FCoarseStepsComplete;
          const qint64 bound = commonRunFailed ? -1 : CommonRunBound64(chars, text.size());
          if (bound >= 0 && FromFixed(bound) <= best) return;
        }
      }
      const qint64 plain = KnownWidth(chars, text.size());
      if (plain >= 0) {
        best = std::max(best, FromFixed(plain));
      } else if (plain == UnknownWidth) {
        // A plain item whose steps the tables lack, left here where its shaped bound says
        // that it cannot be wider than the widest so far: in a list of names with marks the
        // first items teach few of the steps of the names without.
        const qint64 bound = FShapedBounds ? ShapedBound64(chars, text.size(), nullptr) : -1;
        if (bound < 0 || FromFixed(bound) > best) found.Unwalked.push_back(i);
      } else {
        const int bound = KnownItemBound(chars, text.size(), i, found, commonRunFailed);
        if (bound > best) found.Candidates.emplace_back(bound, i);
      }
    });
  }
  found.Best = best;
}

int TTextWidths::SplitBound(QStringView text, bool learn) {
  const qint64 split = learn ? SplitBound64(CharsOf(text), text.size())
                             : KnownSplitBound64(CharsOf(text), text.size());
  return split >= 0 ? FromFixed(split) : -1;
}

template <typename TEntryOf, typename TPrimaryHolds, typename TPlainWidth>
qint64 TTextWidths::SplitBoundWith(const char16_t *text, qsizetype length, TEntryOf &&entryOf,
                                   TPrimaryHolds &&primaryHolds, TPlainWidth &&plainWidth) const {
  // The text's longest part P of characters that the tables take in a run of the Latin
  // script, a Latin letter among them, between what comes before it (L) and after it (R):
  // L's shaped bound, P's exact width from the tables and R's shaped bound. That bounds the
  // text where P is laid out as it is alone:
  // - Next to P, L and R fall in other fonts or in runs of other scripts, which the text
  //   engine shapes apart from P: no positioning or substitution rule of P's font sees them.
  //   Marks, joiners and selectors, which would make one cluster with P's first or last
  //   character, do not end P so.
  // - P's common characters take the Latin run, as they do alone: those at its start
  //   follow no letter of another script in L, and R's at its start take the run of no
  //   letter of another script either.
  // - Right-to-left characters anywhere would give parts of P levels of their own.
  // L and R's bounds hold in any text, as every shaped bound does.
  qsizetype from = 0;
  qsizetype to = 0;
  for (qsizetype k = 0; k < length;) {
    qsizetype end = k;
    bool letter = false;
    while (end < length) {
      const qint32 entry = entryOf(text[end]);
      if (entry < 0 || (entry & 3) > LatinRun) break;
      letter = letter || (entry & 3) == LatinRun;
      ++end;
    }
    if (letter && end - k > to - from) {
      from = k;
      to = end;
    }
    k = end + 1;
  }
  if (to == from || (from == 0 && to == length)) return -1;
  const auto strongOf = [](char32_t c) {
    const QChar::Script script = ScriptOf(c);
    return script == QChar::Script_Common || script == QChar::Script_Inherited
               ? QChar::Script_Common
               : script;
  };
  const auto apart = [&](char32_t c) {
    const QChar::Category category = QChar::category(c);
    if (IsMark(c) || category == QChar::Other_Format || ExtendsCluster(c) ||
        category == QChar::Other_Control || category == QChar::Other_Surrogate)
      return false;
    const QChar::Script script = strongOf(c);
    return (script != QChar::Script_Common && script != QChar::Script_Latin) ||
           primaryHolds(c) == 0;
  };
  QChar::Script firstStrongInR = QChar::Script_Common;
  bool rStartsCommon = false;
  for (qsizetype k = 0; k < length;) {
    qsizetype size;
    const char32_t c = CodePointAt(text, k, length, size);
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return -1;
    default:
      break;
    }
    const QChar::Script script = strongOf(c);
    if (k < from && script != QChar::Script_Common && script != QChar::Script_Latin &&
        strongOf(text[from]) == QChar::Script_Common)
      return -1;
    if (k == to) rStartsCommon = script == QChar::Script_Common;
    if (k >= to && firstStrongInR == QChar::Script_Common) firstStrongInR = script;
    k += size;
  }
  if (rStartsCommon && firstStrongInR != QChar::Script_Common &&
      firstStrongInR != QChar::Script_Latin)
    return -1;
  qint64 bound = 0;
  if (from > 0) {
    const bool pair = from >= 2 && QChar::isLowSurrogate(text[from - 1]) &&
                      QChar::isHighSurrogate(text[from - 2]);
    qsizetype size;
    if (!apart(CodePointAt(text, from - (pair ? 2 : 1), length, size))) return -1;
    const qint64 before = ShapedBound64(text, from, nullptr);
    if (before < 0) return -1;
    bound += before;
  }
  if (to < length) {
    qsizetype size;
    if (!apart(CodePointAt(text, to, length, size))) return -1;
    const qint64 after = ShapedBound64(text + to, length - to, nullptr);
    if (after < 0) return -1;
    bound += after;
  }
  const qint64 plain = plainWidth(text + from, to - from);
  if (plain < 0) return -1;
  return bound + plain;
}

qint64 TTextWidths::SplitBound64(const char16_t *text, qsizetype length) {
  return SplitBoundWith(
      text, length, [this](char16_t c) { return Entry(c); },
      [this](char32_t c) {
        NotePrimaryHolds(c);
        return PrimaryHolds(c);
      },
      [this](const char16_t *part, qsizetype n) { return PlainWidth(part, n); });
}

qint64 TTextWidths::KnownSplitBound64(const char16_t *text, qsizetype length) const {
  return SplitBoundWith(
      text, length, [this](char16_t c) { return KnownEntry(c); },
      [this](char32_t c) { return PrimaryHolds(c); },
      [this](const char16_t *part, qsizetype n) {
        const qint64 width = KnownWidth(part, n);
        return width >= 0 ? width : qint64(-1);
      });
}

int TTextWidths::PrimaryHolds(char32_t c) const {
  if (c < 0x10000) return FPrimaryHoldsBmp ? int(FPrimaryHoldsBmp[c]) : -1;
  const auto found = FPrimaryHoldsOthers.constFind(c);
  return found == FPrimaryHoldsOthers.cend() ? -1 : int(*found);
}

void TTextWidths::NotePrimaryHolds(char32_t c) {
  if (PrimaryHolds(c) >= 0) return;
  if (!FPrimaryHoldsBmp) {
    FPrimaryHoldsBmp.reset(static_cast<qint8 *>(std::malloc(65536)));
    if (!FPrimaryHoldsBmp) throw std::bad_alloc();
    std::memset(FPrimaryHoldsBmp.get(), -1, 65536);
  }
  const bool holds = FRaw.isValid() && FRaw.supportsCharacter(c);
  if (c < 0x10000)
    FPrimaryHoldsBmp[c] = qint8(holds);
  else
    FPrimaryHoldsOthers.insert(c, holds);
}

void TTextWidths::NotePrimaryHolds(QStringView text) {
  for (qsizetype k = 0; k < text.size();) {
    qsizetype size;
    NotePrimaryHolds(CodePointAt(CharsOf(text), k, text.size(), size));
    k += size;
  }
}

int TTextWidths::WidestHelpers(qsizetype count) {
  return count < WidestParallelItems ? 0 : HelperThreadCount(WidestMostHelpers);
}

template <typename TIndex>
bool TTextWidths::WalkOnCores(const TItemList &items, qsizetype from, qsizetype to, TIndex index,
                              int helpers, TWidestPart &found,
                              std::vector<qsizetype> &unwalked) const {
  // Blocks of items from a shared counter, so that a slower core takes fewer.
  constexpr qsizetype block = 8192;
  std::vector<TWidestPart> parts(size_t(helpers) + 1);
  for (TWidestPart &part : parts)
    part.Best = found.Best;
  std::atomic<qsizetype> next{from};
  std::atomic<bool> failed{false};
  RunOnHelpers(int(parts.size()), [&](int part) {
    try {
      for (qsizetype start; (start = next.fetch_add(block, std::memory_order_relaxed)) < to;)
        WalkWidest(items, start, std::min(to, start + block), index, parts[size_t(part)]);
    } catch (...) {
      failed.store(true, std::memory_order_relaxed); // no memory: this thread does it all
    }
  });
  if (failed.load(std::memory_order_relaxed)) return false;
  for (TWidestPart &part : parts) {
    found.Best = std::max(found.Best, part.Best);
    found.Candidates.insert(found.Candidates.end(), part.Candidates.begin(), part.Candidates.end());
    unwalked.insert(unwalked.end(), part.Unwalked.begin(), part.Unwalked.end());
    found.Unmeasured.insert(found.Unmeasured.end(), part.Unmeasured.begin(), part.Unmeasured.end());
  }
  return true;
}
