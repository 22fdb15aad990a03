#pragma once
// Widths of texts in one font, as a full text layout gives them, at the cost of a table
// look-up per character wherever the font does not shape the text.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>

class TTextWidths {
public:
  explicit TTextWidths(const QFont &font);

  // Width in pixels of a single-line text: always what a full layout of it gives
  // (QFontMetrics::horizontalAdvance), found from the tables when the text is plain.
  int Width(QStringView text);
  // An upper bound of Width, cheap for every text; exact for a plain text.
  int WidthBound(QStringView text);
  // Width by a full layout, without the tables.
  int LayoutWidth(QStringView text) const;

  // Whether the text takes the table path: characters of one left-to-right script (Latin,
  // Greek or Cyrillic, with digits and punctuation) that the font itself holds, no marks, tabs or
  // controls, and no two interacting character pairs in a row. For tests and profiles.
  bool IsPlain(QStringView text);

private:
  // A character's entry: its advance in 1/64 pixel shifted left by two, then the run its
  // script makes (0 common, 1 Latin, 2 Greek, 3 Cyrillic); or one of the two marks below.
  static constexpr qint32 Unknown = -1;
  static constexpr qint32 NotPlain = -2;
  using TPage = std::array<qint32, 256>;

  qint32 Entry(char16_t c);
  qint32 MeasureEntry(char16_t c) const;
  // The width of a few plain characters laid out together, in 1/64 pixel, as they are
  // inside a run of that script, or of common characters only.
  qint64 RunWidth64(QStringView text, int run);
  // What a pair of plain characters adds to the sum of their advances (kerning, a
  // ligature), in 1/64 pixel.
  qint32 PairAdjustment(char16_t a, char16_t b, int run);
  // Whether three plain characters laid out together are as wide as their advances and
  // the adjustments of their two pairs.
  bool TripleAdds(char16_t a, char16_t b, char16_t c, int run);
  // The sum of the advances and pair adjustments in 1/64 pixel, or -1 when the text is not
  // plain.
  qint64 PlainWidth(QStringView text);
  // The same from the tables alone, for Latin-1 characters whose pairs are known in a
  // Latin run or a run of common characters, or -1.
  qint64 Latin1Width(QStringView text, bool latinRun) const;
  qint64 LayoutWidth64(const QString &text) const;
  // The advance that bounds a character's share of a text that is not plain.
  qreal BoundAdvance(char16_t c);

  QFont FFont;
  QFontMetricsF FMetrics;
  QRawFont FRaw; // the font itself, without the fonts that stand in for missing characters
  std::array<bool, 4> FRunTaken{}; // by run: whether the tables serve it
  std::array<qint32, 256> FLatin1Entries;
  std::array<std::unique_ptr<TPage>, 256> FPages; // by the character's high byte, from 1
  // Pair adjustments of two Latin-1 characters, by a << 8 | b, for each run; other pairs in
  // FPairs by run << 32 | a << 16 | b.
  std::array<std::unique_ptr<qint32[]>, 4> FLatin1Pairs;
  // The same pairs as steps, in common and Latin runs: the second character's advance plus
  // the adjustment, shifted left by two, then the second character's Latin bit and whether
  // the pair is adjusted.
  std::array<std::unique_ptr<qint32[]>, 2> FLatin1Steps;
  QHash<quint64, qint32> FPairs;
  // A direct-mapped cache in front of FPairs; a key of 0 (a NUL pair) is never asked for.
  struct TPairSlot {
    quint64 Key = 0;
    qint32 Value = 0;
  };
  std::array<TPairSlot, 4096> FPairCache{};
  QHash<quint64, bool> FTriples;
  QHash<QString, int> FLaidOut; // texts off the table path already laid out
  // For the bound of a text that is not plain, measured when first needed (-1 before):
  // advances of U+0000 to U+00FF, and a bound for any other character.
  std::array<qreal, 256> FBoundAdvances{};
  qreal FWideAdvance = -1;
};
