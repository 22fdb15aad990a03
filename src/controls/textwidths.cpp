#include "controls/textwidths.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint32 UnknownPair = std::numeric_limits<qint32>::min();

// A step of the Latin-1 steps table: what the second character of a pair adds to the run
// (its advance and the pair's adjustment) shifted left by StepShift, and flags below it.
constexpr int StepShift = 3;
constexpr qint32 StepAdjusted = 1; // the pair is adjusted
constexpr qint32 StepUnknown = 2;  // not measured yet
constexpr int StepLatinShift = 2;
constexpr qint32 StepLatin = 1 << StepLatinShift; // the second character is a Latin letter
constexpr qint32 StepUnknownPair = -1;            // every flag set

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

// Beyond this the table path gains nothing worth its risks with very long runs.
constexpr qsizetype LongestPlainText = 1024;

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

} // namespace

TTextWidths::TTextWidths(const QFont &font)
    : FFont(font), FMetrics(font), FRaw(QRawFont::fromFont(font)) {
  FLatin1Entries.fill(Unknown);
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
  qint32 *slot = nullptr;
  TPairSlot *cached = nullptr;
  if (a < 256 && b < 256) {
    std::unique_ptr<qint32[]> &table = FLatin1Pairs[size_t(run)];
    if (!table) {
      table = std::make_unique<qint32[]>(65536);
      std::fill_n(table.get(), 65536, UnknownPair);
    }
    slot = &table[size_t(a) << 8 | b];
    if (*slot != UnknownPair) return *slot;
  } else {
    // The pairs of a Greek or Cyrillic list come by the million: most are answered by a
    // small cache in front of the hash.
    cached = &FPairCache[size_t((PairKey(a, b, run) * 0x9E3779B97F4A7C15ull) >> 52)];
    if (cached->Key == PairKey(a, b, run)) return cached->Value;
    const auto found = FPairs.constFind(PairKey(a, b, run));
    if (found != FPairs.constEnd()) {
      *cached = {PairKey(a, b, run), *found};
      return *found;
    }
  }
  const char16_t pair[2] = {a, b};
  const qint64 adjustment =
      RunWidth64(QStringView(pair, 2), run) - (Entry(a) >> 2) - (Entry(b) >> 2);
  const qint32 value = qint32(std::clamp<qint64>(adjustment, -(1 << 24), 1 << 24));
  if (slot) {
    *slot = value;
    // What the pair adds to the run: the second advance and the adjustment, with the
    // second character's Latin bit and whether the pair is adjusted.
    // Latin-1 characters are common or Latin, so that their steps serve those two runs.
    if (run <= LatinRun) {
      std::unique_ptr<qint32[]> &steps = FLatin1Steps[size_t(run)];
      if (!steps) {
        steps = std::make_unique<qint32[]>(65536);
        std::fill_n(steps.get(), 65536, StepUnknownPair);
      }
      steps[size_t(a) << 8 | b] = qint32(((Entry(b) >> 2) + value) << StepShift) |
                                  (Entry(b) & 1) << StepLatinShift |
                                  (value != 0 ? StepAdjusted : 0);
    }
  } else {
    FPairs.insert(PairKey(a, b, run), value);
    *cached = {PairKey(a, b, run), value};
  }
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

qint64 TTextWidths::Latin1Width(QStringView text, bool latinRun) const {
  // Called for every item of a long list: one load and one test per character while every
  // character and pair has been met before; anything else goes the long way.
  const qint32 *steps = FLatin1Steps[latinRun ? 1 : 0].get();
  const char16_t *chars = text.utf16();
  const qsizetype length = text.size();
  if (!steps || length == 0) return -1;
  char16_t all = 0;
  for (qsizetype i = 0; i < length; ++i)
    all |= chars[i];
  if (all >= 256 || FLatin1Entries[chars[0]] < 0) return -1;
  qint64 sum = FLatin1Entries[chars[0]] >> 2;
  qint32 bits = (FLatin1Entries[chars[0]] & 1) << StepLatinShift;
  qint32 previous = 0;
  for (qsizetype i = 1; i < length; ++i) {
    const qint32 step = steps[chars[i - 1] << 8 | chars[i]];
    // An unknown pair, or a character in two adjusted pairs: the three must have been
    // found to add up.
    if (step & (previous | StepUnknown) & (StepUnknown | StepAdjusted)) {
      if (step & StepUnknown) return -1;
      const auto found = FTriples.constFind(
          TripleKey(chars[i - 2], chars[i - 1], chars[i], latinRun ? LatinRun : CommonRun));
      if (found == FTriples.constEnd() || !*found) return -1;
    }
    sum += step >> StepShift;
    bits |= step;
    previous = step;
  }
  if (bool(bits & StepLatin) != latinRun) return latinRun ? Latin1Width(text, false) : -1;
  return sum;
}

qint64 TTextWidths::PlainWidth(QStringView text) {
  const qsizetype length = text.size();
  if (length > LongestPlainText) return -1;
  const qint64 latin1 = Latin1Width(text, true);
  if (latin1 >= 0) return latin1;
  const char16_t *chars = text.utf16();
  qint64 sum = 0;
  int run = CommonRun;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = chars[i];
    const TPage *page = c < 256 ? nullptr : FPages[c >> 8].get();
    qint32 entry = c < 256 ? FLatin1Entries[c] : page ? (*page)[c & 0xFF] : Unknown;
    if (entry < 0) {
      entry = Entry(c);
      if (entry < 0) return -1;
    }
    sum += entry >> 2;
    // One run: common characters and the letters of one script.
    const int script = entry & 3;
    if (script != CommonRun) {
      if (run != CommonRun && run != script) return -1;
      run = script;
    }
  }

  // Each pair adds its own adjustment. Where a character takes part in two adjusted pairs
  // ("LA-", "AVA"), the three are laid out together once: a font may adjust the second
  // glyph of a pair and then skip the next pair, or join the three, and such texts are
  // left to the layout.
  const qint32 *latin1Pairs = FLatin1Pairs[size_t(run)].get();
  qint32 previous = 0;
  for (qsizetype i = 1; i < length; ++i) {
    const char16_t a = chars[i - 1];
    const char16_t b = chars[i];
    qint32 adjustment = latin1Pairs && (a | b) < 256 ? latin1Pairs[a << 8 | b] : UnknownPair;
    if (adjustment == UnknownPair) {
      adjustment = PairAdjustment(a, b, run);
      latin1Pairs = FLatin1Pairs[size_t(run)].get();
    }
    if (adjustment != 0) {
      if (previous != 0 && !TripleAdds(chars[i - 2], a, b, run)) return -1;
      sum += adjustment;
    }
    previous = adjustment;
  }
  return sum;
}

bool TTextWidths::IsPlain(QStringView text) {
  return text.isEmpty() || PlainWidth(text) >= 0;
}

int TTextWidths::Width(QStringView text) {
  if (text.isEmpty()) return 0;
  const qint64 plain = PlainWidth(text);
  if (plain >= 0) return FromFixed(plain);
  // Lists repeat their items: a text laid out once is not laid out again.
  const QString key = text.toString();
  const auto found = FLaidOut.constFind(key);
  if (found != FLaidOut.constEnd()) return *found;
  const int width = QFontMetrics(FFont).horizontalAdvance(key);
  if (FLaidOut.size() < 100000) FLaidOut.insert(key, width);
  return width;
}

int TTextWidths::WidthBound(QStringView text) {
  const qint64 plain = PlainWidth(text);
  if (plain >= 0) return FromFixed(plain);
  qreal sum = 0;
  for (const QChar c : text)
    sum += BoundAdvance(c.unicode());
  // Slack for kerning and for the rounding of the whole run.
  return int(std::ceil(sum)) + 2;
}
