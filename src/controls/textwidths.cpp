#include "controls/textwidths.h"

#include "platform/helperthreads.h"
#include "platform/textkernels.h"
#include "setup/itemlist.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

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
}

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
  return ToFixed(FMetrics.horizontalAdvance(text));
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
      if (NarrowToLatin1(text, length, reinterpret_cast<char *>(bytes))) return WalkedWidth(bytes, length, unwalked);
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
    return width >= 0 ? width : UnknownWidth;
  });
}

template <typename Char>
bool TTextWidths::HoldsNotPlain(const Char *text, qsizetype length) const {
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

int TTextWidths::Widest(const TItemList &items) {
  // Plain items give their exact widths on the way; the others are kept with their bounds
  // and laid out afterwards, the highest bound first, while a bound tops the widest.
  TWidestPart found;
  const qsizetype count = items.Count();
  const int helpers = WidestHelpers(count);
  if (helpers == 0) {
    LearnWidest(items, 0, count, [](qsizetype k) { return k; }, found);
  } else {
    WidestOnCores(items, helpers, found);
  }
  auto &candidates = found.Candidates;
  int best = found.Best;
  std::sort(candidates.begin(), candidates.end(),
            [](const auto &a, const auto &b) { return a.first > b.first; });
  for (const auto &[bound, index] : candidates) {
    if (bound <= best) break;
    best = std::max(best, items.Visit(index, [&](auto text) { return Width(text); }));
  }
  return best;
}

void TTextWidths::WidestOnCores(const TItemList &items, int helpers, TWidestPart &found) {
  // The first items fill the tables on this thread; the rest are walked on all cores at
  // once with the tables as they are, which only reads them. The items that need a step
  // the tables lack then come back here: the first of them teach the tables what such
  // items share, the others are walked on all cores once more, and those still left over
  // (each with a pair of its own, as a rule) are learnt here.
  const auto inOrder = [](qsizetype k) { return k; };
  LearnWidest(items, 0, WidestLearningItems, inOrder, found);
  for (char16_t c = 0; c < 256; ++c)
    BoundAdvance(c);
  BoundAdvance(256);
  std::vector<qsizetype> unwalked;
  if (!WalkOnCores(items, WidestLearningItems, items.Count(), inOrder, helpers, found, unwalked)) {
    LearnWidest(items, WidestLearningItems, items.Count(), inOrder, found);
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
  LearnWidest(items, 0, qsizetype(stillUnwalked.size()),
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
      const int bound = Bound(chars, text.size());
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
      const qint64 plain = KnownWidth(chars, text.size());
      if (plain >= 0) {
        best = std::max(best, FromFixed(plain));
      } else if (plain == UnknownWidth) {
        found.Unwalked.push_back(i);
      } else {
        const int bound = KnownBound(chars, text.size());
        if (bound > best) found.Candidates.emplace_back(bound, i);
      }
    });
  }
  found.Best = best;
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
  }
  return true;
}
