#pragma once
// Widths of texts in one font, as a full text layout gives them, at the cost of a table
// look-up per character wherever the font does not shape the text.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

class QTextLayout;
class TItemList;
class THelperPool;

class TTextWidths {
public:
  explicit TTextWidths(const QFont &font);
  ~TTextWidths();

  // Width in pixels of a single-line text: always what a full layout of it gives
  // (QFontMetrics::horizontalAdvance), found from the tables when the text is plain.
  int Width(QStringView text);
  int Width(QLatin1StringView text);
  // An upper bound of Width, cheap for every text; exact for a plain text.
  int WidthBound(QStringView text);
  int WidthBound(QLatin1StringView text);
  // Width by a full layout, without the tables.
  int LayoutWidth(QStringView text) const;
  // The largest Width of the items (0 for none or all empty), in one pass over them: plain
  // items are summed from the tables, and the others laid out only while the bound says
  // that they can be wider than the widest so far.
  int Widest(const TItemList &items);

  // Whether the text takes the table path: characters of one left-to-right script (Latin,
  // Greek or Cyrillic, with digits and punctuation) that the font itself holds, no marks, tabs or
  // controls, and no two interacting character pairs in a row. For tests and profiles.
  bool IsPlain(QStringView text);
  bool IsPlain(QLatin1StringView text);

  // Whether Widest bounds the texts off the table path by the advances of their characters
  // and clusters as the fonts they fall back to give them (on by default), or by this
  // font's widest advance alone, the plain twin (which the plain paths take).
  void SetShapedBounds(bool on) { FShapedBounds = on; }
  // The shaped bound of a text, in pixels: at least what a full layout of it gives; -1 where
  // it holds a character whose shaping the bound does not follow (a complex script, a
  // control). For tests and profiles.
  int ShapedBound(QStringView text);
  // Whether the shaped bound measures a character or cluster that falls in another font laid
  // out before a space (on by default), which spares the glyph load of its right bearing, or
  // laid out alone, the plain twin; and how many it measured so. For tests and profiles.
  void SetMeasureBeforeSpace(bool on) { FMeasureBeforeSpace = on; }
  int MeasuredBeforeSpace() const { return FSpacedMeasures.load(std::memory_order_relaxed); }
  // Whether the characters and clusters that are laid out one by one are laid out on helper
  // threads beside this one (on by default where the machine has more than one core), or all
  // on this thread, the plain twin; and how many were laid out on helpers. For tests and
  // profiles.
  void SetMeasureOnHelpers(bool on) { FMeasureOnHelpers = on; }
  // Whether this thread lays texts out beside the helpers (on by default), or leaves them
  // every one it can: for tests, where this thread would otherwise do them all before the
  // helpers have made their fonts.
  void SetMeasureHere(bool on) { FMeasureHere = on; }
  // Whether the one-pass sum of a text's bound from the tables of its characters also takes
  // emoji clusters (from a table of their own) and common characters at the start (on by
  // default), or leaves such texts to the cluster-by-cluster walk, the plain twin; and
  // whether a text's bound is summed so, once what it holds is measured. For tests and
  // profiles.
  void SetSimpleClusters(bool on) { FSimpleClusters = on; }
  bool TakesSimpleBound(QStringView text);
  int MeasuredOnHelpers() const { return FHelperMeasures.load(std::memory_order_relaxed); }
  // Whether Widest, on a long list, enters the letters of a script whose fallback font is
  // predicted a page of 256 characters at a time, the page of each letter met (on by
  // default), or only the letters that the items hold, the plain twin.
  void SetEnterPages(bool on) { FEnterPages = on; }
  int EnteredByPage() const { return FEnteredByPage; } // letters so entered
  // Whether the shaped bound sums a text of the common run (Latin with marks, digits and
  // punctuation) from one table of steps (on by default), or from the tables of letters,
  // marks and common characters one after the other, the plain twin.
  void SetCommonRunSteps(bool on) { FCommonRunStepsOn = on; }
  // Whether Widest, on a long list, ends learning its first items on this thread once they
  // teach the tables nothing more (on by default), or learns a fixed number of them, the
  // plain twin.
  void SetLearnUntilSettled(bool on) { FLearnUntilSettled = on; }
  // The coarser bound by which Widest leaves most such items on the cores: at least the
  // shaped bound, in pixels; -1 where the steps do not serve the text. For tests.
  int CoarseBound(QStringView text) const;
  // Whether Widest, before laying out an item whose bound tops the widest so far, bounds it
  // once more with its longest plain Latin part taken exactly from the tables (on by
  // default), or lays it out at once, the plain twin; how many items the last Widest laid
  // out; and that split bound of a text, in pixels, -1 where the text does not split so:
  // learning what it lacks, or from the tables as they are, as the cores find it. For tests
  // and profiles.
  void SetSplitBounds(bool on) { FSplitBounds = on; }
  qsizetype WidestLaidOut() const { return FWidestLaidOut; }
  int SplitBound(QStringView text, bool learn = true);

private:
  // A character's entry: its advance in 1/64 pixel shifted left by two, then the run its
  // script makes (0 common, 1 Latin, 2 Greek, 3 Cyrillic); or one of the two marks below.
  static constexpr qint32 Unknown = -1;
  static constexpr qint32 NotPlain = -2;
  using TPage = std::array<qint32, 256>;
  struct TFree {
    void operator()(void *p) const { std::free(p); }
  };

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
  qint64 LayoutWidth64(const QString &text) const;
  static qint64 LayoutWidth64(const QFontMetricsF &metrics, const QString &text);
  // The advance that bounds a character's share of a text that is not plain.
  qreal BoundAdvance(char16_t c);

  // The step tables (see the source): one walk over a text's character codes, one load
  // and one addition per two characters, a long text in two or four parts at once.
  template <typename Char> quint32 CodeOf(Char c) const;
  template <typename Char> quint32 PairCodeOf(const Char *pair) const;
  template <typename Char>
  quint64 Walk(const quint64 *steps, const quint64 *pairSteps, quint64 &step, const Char *text,
               qsizetype length) const;
  template <typename Char>
  quint64 WalkTwo(const quint64 *steps, const quint64 *pairSteps, quint64 &first, quint64 &second,
                  const Char *text, qsizetype half, qsizetype length) const;
  template <typename Char>
  quint64 WalkFour(const quint64 *steps, const quint64 *pairSteps, quint64 (&chains)[4],
                   const Char *text, qsizetype quarter, qsizetype length) const;
  template <typename Char>
  quint64 WalkSingly(const quint64 *steps, quint64 &step, const Char *text, qsizetype length) const;
  template <typename Char>
  qint64 TryRun(int run, const Char *text, qsizetype length, bool pairs) const;
  // The sum of the advances and pair adjustments in 1/64 pixel, or -1 when the text is not
  // plain.
  template <typename Char> qint64 PlainWidth(const Char *text, qsizetype length);
  // The same with the tables as they are: UnknownWidth where a step is missing.
  static constexpr qint64 UnknownWidth = -2;
  template <typename Char> qint64 KnownWidth(const Char *text, qsizetype length) const;
  // The walk of both: unwalked(text, length, run) gives the width when the walk fails.
  template <typename Char, typename TUnwalked>
  qint64 WalkedWidth(const Char *text, qsizetype length, TUnwalked &&unwalked) const;
  template <typename Char> qint64 FilledWidth(const Char *text, qsizetype length, int run);
  // Whether the text holds a character already found not plain.
  template <typename Char> bool HoldsNotPlain(const Char *text, qsizetype length) const;
  // Measures what the steps of the text need and enters it; false when the text is not
  // plain or the tables are full.
  template <typename Char> bool Fill(const Char *text, qsizetype length, int &run);
  // Enters the steps of the text's character pairs, from its single steps.
  template <typename Char> void FillPairs(const Char *text, qsizetype length, int run);
  // Gives the character the mark of one that is not plain; false.
  bool MarkNotPlain(char16_t c);
  quint64 MakeStep(int run, quint32 state, quint32 code);
  template <typename Char> int Bound(const Char *text, qsizetype length);
  // Bound once every advance it needs is measured.
  template <typename Char> int KnownBound(const Char *text, qsizetype length) const;

  // What a pass of Widest over some of the items found: the widest plain item, the others
  // that may be wider with their bounds, and those the tables could not walk yet.
  struct alignas(64) TWidestPart {
    int Best = 0;
    std::vector<std::pair<int, qsizetype>> Candidates;
    std::vector<qsizetype> Unwalked;
    std::vector<qsizetype> Unmeasured; // off the table path, with characters not measured yet
  };
  // Lists from this many items on are walked on several cores, after their first items
  // have filled the tables.
  static constexpr qsizetype WidestParallelItems = 65536;
  static constexpr qsizetype WidestLearningItems = 16384;
  // The first items are learnt in chunks of this many, and learning ends early, from
  // WidestSettledItems on, after a chunk that taught the tables nothing (a list of emoji
  // whose clusters the first items brought): the rest goes to the cores, which send back
  // what they cannot walk.
  static constexpr qsizetype WidestLearningChunk = 1024;
  static constexpr qsizetype WidestSettledItems = 4096;
  quint64 FTaught = 0; // items that the tables could not take as they were
  bool FLearnUntilSettled = true;
  static constexpr qsizetype WidestRelearningItems = 2048;
  static constexpr int WidestMostHelpers = 14;
  static int WidestHelpers(qsizetype count);
  void WidestOnCores(const TItemList &items, int helpers, TWidestPart &found);
  // The items index(k) for k in [from, to); the tables learn what they lack.
  template <typename TIndex>
  void LearnWidest(const TItemList &items, qsizetype from, qsizetype to, TIndex index,
                   TWidestPart &found);
  // The same with the tables as they are.
  template <typename TIndex>
  void WalkWidest(const TItemList &items, qsizetype from, qsizetype to, TIndex index,
                  TWidestPart &found) const;
  // The same on this thread and the helpers; the items the tables could not walk go to
  // unwalked. False when a part could not be done (no memory), and found is left as it was.
  template <typename TIndex>
  bool WalkOnCores(const TItemList &items, qsizetype from, qsizetype to, TIndex index, int helpers,
                   TWidestPart &found, std::vector<qsizetype> &unwalked) const;
  int LaidOutWidth(const QString &text);
  // The split bound (see the source) in 1/64 pixel, or -1: from what the tables hold and
  // learn on this thread, or from what they hold alone, on any thread.
  qint64 SplitBound64(const char16_t *text, qsizetype length);
  qint64 KnownSplitBound64(const char16_t *text, qsizetype length) const;
  template <typename TEntryOf, typename TPrimaryHolds, typename TPlainWidth>
  qint64 SplitBoundWith(const char16_t *text, qsizetype length, TEntryOf &&entryOf,
                        TPrimaryHolds &&primaryHolds, TPlainWidth &&plainWidth) const;
  qint32 KnownEntry(char16_t c) const {
    if (c < 256) return FLatin1Entries[c];
    const auto &page = FPages[c >> 8];
    return page ? (*page)[c & 0xFF] : Unknown;
  }
  // Whether this font holds the character (1) or not (0), or -1 where not looked up yet:
  // looked up on this thread for every character and cluster measured, and read on any.
  int PrimaryHolds(char32_t c) const;
  void NotePrimaryHolds(char32_t c);
  void NotePrimaryHolds(QStringView text);
  std::unique_ptr<qint8[], TFree> FPrimaryHoldsBmp;
  QHash<char32_t, bool> FPrimaryHoldsOthers;
  // From this many candidates on, their split bounds are found on the cores.
  static constexpr size_t SplitOnCoresCandidates = 16384;
  bool FSplitBounds = true;
  qsizetype FWidestLaidOut = 0;
  // The bound of an item off the table path, or -1 when it waits in found.Unmeasured.
  template <typename Char>
  int ItemBound(const Char *text, qsizetype length, qsizetype index, TWidestPart &found);
  template <typename Char>
  int KnownItemBound(const Char *text, qsizetype length, qsizetype index, TWidestPart &found,
                     bool commonRunTried = false) const;
  // Measures what the items waiting in found.Unmeasured hold, and bounds them.
  void BoundUnmeasured(const TItemList &items, TWidestPart &found);
  // Measures what the items bounded so far lacked. The first batch is small: its letters
  // are the samples that let the scripts' fallback fonts be predicted for the others.
  // lettersOnly: the first batch, whose texts laid out one by one (clusters, characters in
  // contexts) wait for the next, larger one, which helpers share.
  void MeasurePending(bool lettersOnly = false);
  QList<QString> FPendingMissing;
  qsizetype FPendingBatch = ScriptSamples;

  // The shaped bound (see the source): in 1/64 pixel, per character or cluster, measured once.
  static constexpr qint64 BoundUnknown = -1;   // something in the text is not measured yet
  static constexpr qint64 BoundUnbounded = -2; // shaping not followed: the text is laid out
  struct TFontAllowances;
  // The bound of a text in 1/64 pixel from what is measured, or one of the two marks above;
  // with missing, the characters and clusters it lacks are listed there.
  template <typename Char>
  // commonRunTried: the text's coarse bound from the common run's steps failed already, which
  // the sum from those steps then would too (it needs every step the coarse one needs).
  qint64 ShapedBound64(const Char *text, qsizetype length, QList<QString> *missing,
                       bool commonRunTried = false) const;
  qint32 KnownCharBound(char32_t c) const {
    if (c < 0x10000) {
      const auto &page = FCharBounds[c >> 8];
      return page ? (*page)[c & 0xFF] : qint32(BoundUnknown);
    }
    return FSupplementaryBounds.value(c, qint32(BoundUnknown));
  }
  // Measures the characters and clusters (at most a few thousand distinct texts at once).
  // deferred: where given, the texts to be laid out one by one go there instead.
  void MeasureShaped(const QList<QString> &texts, QList<QString> *deferred = nullptr);
  void SetCharBound(char32_t c, qint32 bound);
  // The font as one thread lays texts out in it: a font shared between threads would make
  // each drop the font engines of the others, and a raw font belongs to its thread.
  struct TThreadFont {
    const QFont *Font;
    const QFontMetricsF *Metrics;
    const QRawFont *Raw;
  };
  TThreadFont OwnFont() const { return {&FFont, &FMetrics, &FRaw}; }
  // composed: the widest of the character's precomposed forms too, for a letter with marks;
  // context: the script of the run that the text takes, where it is a common character.
  // Safe on several threads at once, each with a font of its own.
  qint32 MeasureAlone(const TThreadFont &font, const QString &text, bool composed = false,
                      int context = QChar::Script_Common);
  // The texts laid out one by one, each measured as MeasureAlone measures it.
  struct TAloneMeasure {
    QString Text;
    bool Composed = false;
    int Context = QChar::Script_Common;
    qint32 Bound = 0;
    bool Done = false;
  };
  void MeasureAllAlone(std::vector<TAloneMeasure> &measures);
  // From this many texts on, they are laid out on helper threads too. A helper loads the
  // font engines of its own thread first, one thread at a time (the font database has one
  // lock), which costs about as much as a few dozen layouts: more than two helpers lose
  // more on it than they gain (a list of emoji: 76 clusters in 6.4 ms alone, in 4.4 ms with
  // two helpers, 5.2 ms with four).
  static constexpr qsizetype HelperMeasures = 32;
  static constexpr int MeasureMostHelpers = 2;
  std::unique_ptr<THelperPool> FMeasurePool;
  bool FMeasureOnHelpers = true;
  bool FMeasureHere = true;
  std::atomic<int> FHelperMeasures{0};
  // The widest a text's glyphs can be in a layout of a longer text, from the glyphs of a
  // layout of it: their advances and what the positioning rules of their fonts can add.
  qint64 GlyphsBound64(const QTextLayout &layout);
  // Whether layouts take the advances of a font as they are, or round them to whole pixels:
  // seen once per font, on a character of the text that the font holds, laid out alone.
  bool ExactAdvances(const TThreadFont &own, const QRawFont &font,
                     const TFontAllowances &allowances, const QString &chars);
  // What the positioning rules of a font can add to a glyph's advance beyond the glyph laid
  // out alone, from its GPOS and kern tables, in 1/64 pixel; BoundUnbounded where they are
  // not followed.
  const TFontAllowances &AllowancesOf(const QRawFont &font);
  // The fallback font of a script's letters, predicted once samples of them agree with it.
  struct TScriptFallback {
    enum { Sampling, Predicted, LaidOut } State = Sampling;
    int Samples = 0;
    int Agreed = 0;
    QRawFont Font; // where this font does not hold a letter
    const TFontAllowances *Allowances = nullptr;
    std::array<bool, 256> EnteredPages{}; // by high byte: its letters entered at once
  };
  static constexpr int ScriptSamples = 32;
  qint64 PredictedBound(char32_t c, TScriptFallback &fallback);
  // The same from the character's glyphs in this font and in the fallback font (0: none).
  qint64 PredictedBound(quint32 primaryGlyph, quint32 fallbackGlyph, TScriptFallback &fallback);
  // Enters the letters of the scripts whose fallback fonts are predicted, on the pages
  // where their letters were met (see the source).
  void EnterPredictedPages();
  bool FEnteringPages = false; // while Widest learns a long list
  bool FEnterPages = true;
  int FEnteredByPage = 0;
  // Lays the letters out together and enters their bounds from the glyph runs; the samples
  // among them confirm or refute their scripts' fallback fonts.
  void LayOutLetters(const QList<char32_t> &laidOut, const QList<char32_t> &samples);
  // The advance of a glyph of a font from its metrics, in 1/64 pixel; -1 without them.
  static qint64 MetricsAdvance(const QRawFont &font, const TFontAllowances &allowances,
                               quint32 glyph);
  const TFontAllowances *FPrimaryAllowances = nullptr;
  QHash<int, TScriptFallback> FScriptFallbacks;
  bool FShapedBounds = true;
  bool FMeasureBeforeSpace = true;
  std::atomic<int> FSpacedMeasures{0};
  quint32 FSpaceGlyph = 0;  // of this font, 0 without one
  qint64 FSpaceAdvance = 0; // laid out alone, in 1/64 pixel
  std::array<std::unique_ptr<std::array<qint32, 256>>, 256> FCharBounds; // BMP, by high byte
  // By character, for letters that make no cluster with others, the script of their run
  // in the top byte and their bound plus one below; 0 for the others.
  static constexpr int SimpleScriptShift = 24;
  static constexpr qint32 SimpleBoundLimit = 1 << SimpleScriptShift;
  std::unique_ptr<quint32[], TFree> FSimpleBounds;
  // By letter, the bound plus one of it with its precomposed forms in a common run.
  std::unique_ptr<qint32[], TFree> FComposedCommonBounds;
  std::unique_ptr<qint32[], TFree> FMarkBounds; // the same of marks, in a common run
  // Enters the bound of a common character in a run of a script.
  void MeasureInContexts(char32_t c, int context, qint32 bound);
  void EnterCommon(char32_t c, int context, qint32 bound);
  // By character, its step in a common run (see the source), from the three tables above.
  std::unique_ptr<quint64[], TFree> FCommonRunSteps;
  bool FCommonRunStepsOn = true;
  void EnterCommonRunStep(char32_t c);
  // Whether a text starts with a letter of the common run that the steps hold, and its
  // bound from them, in 1/64 pixel: -1 where the loop over the three tables gives up.
  bool StartsCommonRun(const char16_t *text, qsizetype length) const;
  qint64 CommonRunBound64(const char16_t *text, qsizetype length) const;
  std::unique_ptr<quint32[], TFree> FCoarseSteps; // the same, for a coarser bound
  // Whether the coarse steps hold every known step: the coarse bound then fails exactly
  // where the steps' sum does.
  bool FCoarseStepsComplete = true;
  qint64 CoarseBound64(const char16_t *text, qsizetype length) const;
  // By script, the bound plus one of common characters in its runs.
  std::array<std::unique_ptr<qint32[], TFree>, QChar::ScriptCount> FCommonInScript;
  QHash<char32_t, qint32> FSupplementaryBounds;
  QHash<QString, qint32> FClusterBounds;
  // The bounds of emoji clusters and supplementary characters in a common run, by their
  // UTF-16 units, looked up without a string: open addressing over a power of two of slots.
  class TClusterTable {
  public:
    qint32 Find(const char16_t *units, qsizetype length) const;
    void Insert(const char16_t *units, qsizetype length, qint32 bound);

  private:
    // A key's first four units and its last four (zeros where it is shorter), one load each:
    // with the length, the whole of a key of up to eight units, which most clusters are.
    struct TKey {
      quint64 Head;
      quint64 Tail;
    };
    static TKey KeyOf(const char16_t *units, qsizetype length);
    static quint32 HashOf(const TKey &key, qsizetype length);
    struct TEntry {
      TKey Key;
      quint32 At; // in FUnits
      quint32 Length;
      quint32 Hash;
      qint32 Bound;
    };
    std::vector<quint32> FSlots; // entry + 1, 0 for none
    std::vector<TEntry> FEntries;
    std::vector<char16_t> FUnits;
  };
  TClusterTable FSimpleClusterBounds;
  bool FSimpleClusters = true;
  // The bound from the tables of single characters and FSimpleClusterBounds in one pass, or
  // -1 where the text needs the cluster-by-cluster walk.
  qint64 SimpleBound64(const char16_t *text, qsizetype length) const;
  QHash<quint64, qint32> FContextCharBounds; // by script << 32 | character
  QHash<quint64, qint32> FComposedBounds;    // the same, of letters that marks follow
  QHash<QString, std::shared_ptr<TFontAllowances>> FAllowances; // by face and size
  std::mutex FAllowancesLock; // the fonts' allowances, built as the threads first meet them

  QFont FFont;
  QFontMetricsF FMetrics;
  QRawFont FRaw; // the font itself, without the fallback fonts for missing characters
  std::array<bool, 4> FRunTaken{}; // by run: whether the tables serve it
  std::array<qint32, 256> FLatin1Entries;
  std::array<std::unique_ptr<TPage>, 256> FPages; // by the character's high byte, from 1
  QHash<quint64, qint32> FPairs;                  // by run << 32 | a << 16 | b
  QHash<quint64, bool> FTriples;

  // Character codes: Latin-1 characters are their own code, other plain characters get the
  // codes from 256 on as they are met.
  std::unique_ptr<quint16[], TFree> FCodes; // by character; 0: none yet
  std::vector<char16_t> FCodeChars;         // by code
  std::array<quint8, 512> FCodeRuns{};      // by code: the run of the character's script
  std::array<bool, 512> FCodeNotPlain{};    // by code: found not plain
  // By run: the steps, by state and code, allocated when the run is first met (untouched
  // rows cost no memory), the same for pairs of characters, and the adjusted pairs that are states,
  // by a << 16 | b.
  std::array<std::unique_ptr<quint64[], TFree>, 4> FSteps;
  std::array<std::unique_ptr<quint64[], TFree>, 4> FPairSteps; // by state and pair code
  // Pair codes by the two character codes, and by two Latin-1 characters as they lie in
  // memory (the first in the low byte).
  std::unique_ptr<quint16[], TFree> FPairCodes;
  std::unique_ptr<quint16[], TFree> FLatin1PairCodes;
  quint32 FPairCodeCount = 0;
  std::array<QHash<quint32, quint32>, 4> FPairStates;
  std::array<std::vector<quint32>, 4> FStatePairs;
  int FCommonStartRun = 1; // the run that served the last text starting with a common character

  QHash<QString, int> FLaidOut; // texts off the table path already laid out
  // For the bound of a text that is not plain, measured when first needed (-1 before):
  // advances of U+0000 to U+00FF, and a bound for any other character.
  std::array<qreal, 256> FBoundAdvances{};
  qreal FWideAdvance = -1;
};
