// The table path of the text widths against the full layout: every item of every list
// corpus, and texts that the font kerns, joins or shapes, in more than one font.

#include "controls/textwidths.h"
#include "platform/helperthreads.h"
#include "platform/plainpaths.h"
#include "requests.h"
#include "setup/itemlist.h"
#include "setup/selectorsetup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QTest>

#include <algorithm>

namespace {

constexpr std::size_t CorpusItems = 300;

// Texts where a sum of advances would go wrong: kerned pairs, kerned pairs in a row,
// ligatures, combining marks, CJK, emoji, right-to-left text, tabs, invisible characters.
const QStringList Tricky = {
    QStringLiteral("AV"),
    QStringLiteral("To"),
    QStringLiteral("Wa"),
    QStringLiteral("AVAVA"),
    QStringLiteral("LTA Yo P."),
    QStringLiteral("Tokyo, Wawa, Volta"),
    QStringLiteral("\"Te\" 'Ty' (f) [j] 7/4 1111"),
    QStringLiteral("Office affiné, fjord, ffl"),
    QStringLiteral("\uFB01nal \uFB02eur"),
    QStringLiteral("e\u0301te\u0301 A\u030A n\u0303"),
    QStringLiteral("Crème brûlée, Ærø, Łódź, Ǆemal"),
    QStringLiteral("東京都中央区"),
    QStringLiteral("Station 東京 12"),
    QStringLiteral("Plage 🏖 👍🏽 🇫🇷"),
    QStringLiteral("שלום עולם"),
    QStringLiteral("مرحبا بالعالم"),
    QStringLiteral("Station שלום 12"),
    QStringLiteral("abc\tdef"),
    QStringLiteral("\tTo\tWa"),
    QStringLiteral("soft\u00ADhyphen, word\u2060joiner, zero\u200Bwidth"),
    QStringLiteral("Ελληνικά, Αθήνα"),
    QStringLiteral("ΑΥΓΟ ΤΑΥ, \"Λ\" 12/3"),
    QStringLiteral("Привет, Москва"),
    QStringLiteral("ST-000123 To"),
    QStringLiteral("05/03/2012"),
    QStringLiteral("   "),
    QStringLiteral("\u00A0non\u00A0breaking\u00A0"),
    QStringLiteral("x\u009Cafter the separator"),
};

// Texts that hold every pair of two ASCII letters, long texts, and more letters of the
// Latin script than the tables have codes for: the tables fill up, and what they cannot
// hold goes the long way.
QStringList DenseTexts() {
  QStringList texts;
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  for (const QChar a : letters) {
    QString text;
    for (const QChar b : letters)
      text += QString(a) + b;
    texts << text;
  }
  // Longer than a walk takes at once (odd, so that a single step ends it), and longer
  // than the tables take at all.
  texts << QStringLiteral("Tokyo, Wawa, AVA LTA ").repeated(27) + QStringLiteral("Volta.")
        << QStringLiteral("To Wa AV ").repeated(130);
  for (char16_t first = 0x100; first < 0x250; first += 16) {
    QString text;
    for (char16_t c = first; c < first + 16; ++c)
      text += QChar(c) + QStringLiteral("a ");
    texts << text;
  }
  return texts;
}

QStringList CorpusItemsOf(bench::TCorpus corpus) {
  const std::string value = bench::GenerateListValue(CorpusItems, corpus, 7);
  return TItemList::FromListValue(QString::fromStdString(value)).ToStringList();
}

// The list's own font, and faces with more kerning and other sizes.
QList<QPair<QString, QFont>> Fonts() {
  QFont list = QApplication::font();
  list.setPointSize(8);
  QFont serif(QStringLiteral("DejaVu Serif"));
  serif.setPointSize(12);
  QFont bold(QStringLiteral("DejaVu Sans"));
  bold.setPixelSize(15);
  bold.setBold(true);
  return {{QStringLiteral("list font"), list},
          {QStringLiteral("serif 12pt"), serif},
          {QStringLiteral("sans bold 15px"), bold}};
}

} // namespace

class TestTextWidths : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void widthsAreTheLayouts_data();
  void widthsAreTheLayouts();
  void tablePathTakesPlainLists_data();
  void tablePathTakesPlainLists();
  void shapedTextsStayWithTheLayout();
  void shapedBoundsFollowEveryScript_data();
  void shapedBoundsFollowEveryScript();
  void helpersMeasureAsThisThread_data();
  void simpleClustersAsTheWalk_data();
  void simpleClustersAsTheWalk();
  void helpersMeasureAsThisThread();
  void everyLengthAboutTheSplits_data();
  void everyLengthAboutTheSplits();
  void widestOfALongListOnAllCores_data();
  void widestOfALongListOnAllCores();
  void ideographsEnteredByPage();
  void numberedNamesSplitFromWhatTheyHold_data();
  void numberedNamesSplitFromWhatTheyHold();
};

void TestTextWidths::widthsAreTheLayouts_data() {
  QTest::addColumn<QFont>("font");
  QTest::addColumn<QStringList>("items");
  for (const auto &[fontName, font] : Fonts()) {
    for (const bench::TCorpusInfo &corpus : bench::Corpora())
      QTest::newRow(qPrintable(fontName + QStringLiteral(", ") + QString::fromLatin1(corpus.Name)))
          << font << CorpusItemsOf(corpus.Corpus);
    QTest::newRow(qPrintable(fontName + QStringLiteral(", tricky texts"))) << font << Tricky;
    QTest::newRow(qPrintable(fontName + QStringLiteral(", dense texts"))) << font << DenseTexts();
  }
}

void TestTextWidths::widthsAreTheLayouts() {
  QFETCH(QFont, font);
  QFETCH(QStringList, items);
  const QFontMetrics metrics(font);
  TTextWidths widths(font);
  // The 8-bit entry fills tables of its own.
  TTextWidths narrow(font);
  int widest = 0;
  for (const QString &item : items) {
    const int layout = metrics.horizontalAdvance(item);
    widest = std::max(widest, layout);
    QCOMPARE(widths.Width(item), layout);
    QVERIFY2(widths.WidthBound(item) >= layout, qPrintable(item));
    const int shaped = widths.ShapedBound(item);
    QVERIFY2(shaped < 0 || shaped >= layout,
             qPrintable(item + QStringLiteral(": %1 < %2").arg(shaped).arg(layout)));
    if (std::all_of(item.begin(), item.end(), [](QChar c) { return c.unicode() < 256; })) {
      const QByteArray latin1 = item.toLatin1();
      QCOMPARE(narrow.Width(QLatin1StringView(latin1)), layout);
      QVERIFY2(narrow.WidthBound(QLatin1StringView(latin1)) >= layout, qPrintable(item));
    }
  }
  // The search for the widest item finds the widest layout: in one pass of fresh tables,
  // and through the text measure with the bound.
  const TItemList list = TItemList::FromStrings(items);
  QCOMPARE(TTextWidths(font).Widest(list), widest);
  TTextWidths plainTwin(font);
  plainTwin.SetShapedBounds(false);
  QCOMPARE(plainTwin.Widest(list), widest);
  TTextMeasure measure;
  TTextWidths fresh(font);
  measure.Width = [&](QStringView text) { return fresh.Width(text); };
  measure.WidthBound = [&](QStringView text) { return fresh.WidthBound(text); };
  QCOMPARE(WidestItemWidth(list, measure), widest);
}

void TestTextWidths::tablePathTakesPlainLists_data() {
  QTest::addColumn<int>("corpus");
  QTest::newRow("codes") << int(bench::TCorpus::Codes);
  QTest::newRow("numbered names") << int(bench::TCorpus::Stations);
  QTest::newRow("dates") << int(bench::TCorpus::Dates);
  QTest::newRow("labels") << int(bench::TCorpus::Labels);
  QTest::newRow("varied names") << int(bench::TCorpus::Varied);
}

// Without this the comparisons above would hold for a table path that never runs.
void TestTextWidths::tablePathTakesPlainLists() {
  QFETCH(int, corpus);
  QFont font = QApplication::font();
  font.setPointSize(8);
  TTextWidths widths(font);
  TTextWidths narrow(font);
  for (const QString &item : CorpusItemsOf(bench::TCorpus(corpus))) {
    QVERIFY2(widths.IsPlain(item), qPrintable(item));
    QVERIFY2(narrow.IsPlain(QLatin1StringView(item.toLatin1())), qPrintable(item));
  }
  for (const QString &text :
       {QStringLiteral("Θεσσαλονίκη, Δωδεκάνησα 12"), QStringLiteral("Привет, Москва (3)")})
    QVERIFY2(widths.IsPlain(text), qPrintable(text));
}

// What the font shapes, or the layout places against tab stops, stays with the layout.
void TestTextWidths::shapedTextsStayWithTheLayout() {
  QFont font = QApplication::font();
  font.setPointSize(8);
  TTextWidths widths(font);
  for (const QString &text :
       {QStringLiteral("e\u0301te\u0301"), QStringLiteral("東京都"), QStringLiteral("Plage 🏖"),
        QStringLiteral("שלום"), QStringLiteral("Station مرحبا"), QStringLiteral("abc\tdef"),
        QStringLiteral("soft\u00ADhyphen"), QStringLiteral("x\u009Cy"),
        QStringLiteral("Αθήνα Athens")})
    QVERIFY2(!widths.IsPlain(text), qPrintable(text));
  // Such a character, in either form of text, takes only the texts that hold it off the
  // table path: texts met afterwards take it as they would have before.
  for (const QString &text : {QStringLiteral("Ω\tdelta"), QStringLiteral("€­€")})
    QVERIFY2(!widths.IsPlain(text), qPrintable(text));
  TTextWidths fresh(font);
  for (const QString &text : {QStringLiteral("Θεσσαλονίκη, Ρόδος"), QStringLiteral("Zoé à 5 €"),
                              QStringLiteral("Привет, Москва")}) {
    QVERIFY2(fresh.IsPlain(text), qPrintable(text));
    QVERIFY2(widths.IsPlain(text), qPrintable(text));
  }
}

void TestTextWidths::shapedBoundsFollowEveryScript_data() {
  // Every item is bounded, and a share of them by their very width: where the fonts neither
  // kern nor join, all of them, so that no item of the widest length is laid out only to be
  // sure. A letter with marks is bounded by its widest precomposed form.
  QTest::addColumn<int>("corpus");
  QTest::addColumn<double>("exactShare");
  // Whether characters or clusters of it are measured before a space: the emoji fall in a
  // font of their own; the letters of the other scripts are laid out together, or in
  // their joining forms, or fall in this font.
  QTest::addColumn<bool>("beforeSpace");
  QTest::newRow("ideographs") << int(bench::TCorpus::Cjk) << 1.0 << false;
  QTest::newRow("Hangul") << int(bench::TCorpus::Hangul) << 0.5 << false;
  QTest::newRow("kana and kanji") << int(bench::TCorpus::Kana) << 0.3 << false;
  QTest::newRow("emoji") << int(bench::TCorpus::Emoji) << 0.5 << true;
  QTest::newRow("combining marks") << int(bench::TCorpus::Marks) << 0.0 << false;
  QTest::newRow("Arabic and Hebrew") << int(bench::TCorpus::Rtl) << 0.3 << false;
  QTest::newRow("mixed scripts") << int(bench::TCorpus::Mixed) << 0.3 << true;
}

// Without this the bound path could give up on every item and still pass the tests above.
void TestTextWidths::shapedBoundsFollowEveryScript() {
  QFETCH(int, corpus);
  QFETCH(double, exactShare);
  QFETCH(bool, beforeSpace);
  QFont font = QApplication::font();
  font.setPointSize(8);
  const QFontMetrics metrics(font);
  TTextWidths widths(font);
  // The twin that lays every character and cluster out alone, its last glyph's right
  // bearing included: measured before a space, a bound may only lose that bearing.
  TTextWidths alone(font);
  alone.SetMeasureBeforeSpace(false);
  // The twin that sums the texts of the common run from the tables one after the other:
  // the same bounds.
  TTextWidths steps(font);
  steps.SetCommonRunSteps(false);
  const QStringList items = CorpusItemsOf(bench::TCorpus(corpus));
  int exact = 0;
  int coarseBounds = 0;
  int splitBounds = 0;
  for (const QString &item : items) {
    const int bound = widths.ShapedBound(item);
    QVERIFY2(bound >= metrics.horizontalAdvance(item), qPrintable(item));
    exact += bound == metrics.horizontalAdvance(item);
    QCOMPARE(steps.ShapedBound(item), bound);
    const int coarse = widths.CoarseBound(item);
    QVERIFY2(coarse < 0 || coarse >= bound,
             qPrintable(item + QStringLiteral(": coarse %1 < %2").arg(coarse).arg(bound)));
    coarseBounds += coarse >= 0;
    const int aloneBound = alone.ShapedBound(item);
    QVERIFY2(aloneBound >= bound && (bound >= 0) == (aloneBound >= 0),
             qPrintable(item + QStringLiteral(": %1, alone %2").arg(bound).arg(aloneBound)));
    // The bound split at the item's plain Latin part, where it splits.
    const int split = widths.SplitBound(item);
    QVERIFY2(split < 0 || split >= metrics.horizontalAdvance(item),
             qPrintable(item + QStringLiteral(": split %1").arg(split)));
    splitBounds += split >= 0;
  }
  QVERIFY2(exact >= exactShare * double(items.size()),
           qPrintable(QStringLiteral("%1 of %2 exact").arg(exact).arg(items.size())));
  QCOMPARE(alone.MeasuredBeforeSpace(), 0);
  if (corpus == int(bench::TCorpus::Emoji)) QVERIFY(splitBounds > 0);
  // The names with marks take the steps of the common run, but on the plain paths.
  if (corpus == int(bench::TCorpus::Marks)) QCOMPARE(coarseBounds > 0, !PlainPaths());
  // The plain paths lay every one out alone.
  if (PlainPaths())
    QCOMPARE(widths.MeasuredBeforeSpace(), 0);
  else if (beforeSpace)
    QVERIFY(widths.MeasuredBeforeSpace() > 0);
  // Characters the bound does not follow, and the controls, leave the text to the layout.
  for (const QString &text : {QStringLiteral("\u0915\u094D\u0937"), QStringLiteral("a\u2028b"),
                              QStringLiteral("\u0E01\u0E33")})
    QCOMPARE(widths.ShapedBound(text), -1);
}

void TestTextWidths::helpersMeasureAsThisThread_data() {
  QTest::addColumn<int>("corpus");
  QTest::newRow("emoji") << int(bench::TCorpus::Emoji);
  QTest::newRow("combining marks") << int(bench::TCorpus::Marks);
  QTest::newRow("Arabic and Hebrew") << int(bench::TCorpus::Rtl);
}

// The search lays the characters and clusters it meets out on helper threads, each in a font
// of its own: every bound they give is the one this thread gives, and the widest is the
// layout's.
void TestTextWidths::helpersMeasureAsThisThread() {
  QFETCH(int, corpus);
  for (const auto &[fontName, font] : Fonts()) {
    const QStringList items = CorpusItemsOf(bench::TCorpus(corpus));
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &item : items)
      widest = std::max(widest, metrics.horizontalAdvance(item));
    const TItemList list = TItemList::FromStrings(items);
    TTextWidths onHelpers(font);
    // The helpers take every text: this thread would often do them all before the helpers
    // have made their fonts.
    onHelpers.SetMeasureHere(false);
    TTextWidths here(font);
    here.SetMeasureOnHelpers(false);
    QCOMPARE(onHelpers.Widest(list), widest);
    QCOMPARE(here.Widest(list), widest);
    QCOMPARE(here.MeasuredOnHelpers(), 0);
    // The plain paths and a single core keep to this thread.
    if (PlainPaths() || HelperThreadCount(1) == 0)
      QCOMPARE(onHelpers.MeasuredOnHelpers(), 0);
    else
      QVERIFY2(onHelpers.MeasuredOnHelpers() > 0, qPrintable(fontName));
    for (const QString &item : items)
      QVERIFY2(onHelpers.ShapedBound(item) == here.ShapedBound(item),
               qPrintable(fontName + QStringLiteral(": ") + item +
                          QStringLiteral(": %1, here %2")
                              .arg(onHelpers.ShapedBound(item))
                              .arg(here.ShapedBound(item))));
  }
}

void TestTextWidths::simpleClustersAsTheWalk_data() {
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<double>("simpleShare"); // of the items summed in one pass
  QTest::newRow("emoji") << CorpusItemsOf(bench::TCorpus::Emoji) << 0.9;
  QTest::newRow("mixed scripts") << CorpusItemsOf(bench::TCorpus::Mixed) << 0.5;
  QTest::newRow("combining marks") << CorpusItemsOf(bench::TCorpus::Marks) << 0.0;
  // Where the run of what comes first is another script's, a cluster that marks follow or
  // that the joiner ends, flags and lone regional indicators, keycaps, tags, selectors,
  // lone surrogates, supplementary characters of a script and of none; joined sequences
  // alike but for a unit in the middle.
  QTest::newRow("edges") << QStringList{QStringLiteral("🏖 Αθήνα"),
                                        QStringLiteral("Αθήνα 🏖"),
                                        QStringLiteral("12 Ωμέγα"),
                                        QStringLiteral("12 Station"),
                                        QStringLiteral("🏖 Жук 1"),
                                        QStringLiteral("東京 👩‍❤️‍👨"),
                                        QStringLiteral("👩‍❤️‍👨 東京"),
                                        QStringLiteral("شكرا 🏖"),
                                        QStringLiteral("🏖 شكرا"),
                                        QStringLiteral("👍🏽́ a"),
                                        QStringLiteral("🏖́"),
                                        QStringLiteral("Port 🏖‍"),
                                        QStringLiteral("a‍🏖"),
                                        QStringLiteral("🇫🇷🇯🇵🇧 x"),
                                        QStringLiteral("🇫"),
                                        QStringLiteral("x ☀️ 12"),
                                        QStringLiteral("☀️️"),
                                        QStringLiteral("1️⃣ #️⃣"),
                                        QStringLiteral("©️ 2024"),
                                        QStringLiteral("🏴󠁧󠁢󠁳"
                                                       "󠁣󠁴󠁿"),
                                        QStringLiteral("Quai 𝔸𝔹"),
                                        QStringLiteral("𠀀𠀁 1"),
                                        QString(QChar(0xD83D)) + QStringLiteral(" a"),
                                        QStringLiteral("a ") + QChar(0xDC00),
                                        QStringLiteral("🐻‍❄️🐻‍❄️ Relevé"),
                                        QStringLiteral("x 1\u200D2\u200D3\u200D4\u200D5"),
                                        QStringLiteral("x 1\u200D2\u200D%\u200D4\u200D5")}
                         << 0.0;
}

// The one-pass sum takes emoji clusters and what precedes the first letter only where the
// walk would bound them in a common run: both give every text the same bound, and most of
// a list of emoji take the one pass.
void TestTextWidths::simpleClustersAsTheWalk() {
  QFETCH(QStringList, items);
  QFETCH(double, simpleShare);
  for (const auto &[fontName, font] : Fonts()) {
    const QFontMetrics metrics(font);
    TTextWidths simple(font);
    simple.SetSimpleClusters(true);
    TTextWidths walked(font);
    walked.SetSimpleClusters(false);
    int simpleItems = 0;
    for (const QString &item : items) {
      const int bound = simple.ShapedBound(item);
      const QByteArray at = (fontName + QStringLiteral(": ") + item).toUtf8();
      QVERIFY2(bound == walked.ShapedBound(item), at.constData());
      QVERIFY2(bound < 0 || bound >= metrics.horizontalAdvance(item), at.constData());
      simpleItems += simple.TakesSimpleBound(item);
    }
    QVERIFY2(
        simpleItems >= simpleShare * double(items.size()),
        qPrintable(fontName + QStringLiteral(": %1 of %2").arg(simpleItems).arg(items.size())));
  }
}

void TestTextWidths::everyLengthAboutTheSplits_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("one letter") << QStringLiteral("a").repeated(40);
  QTest::newRow("kerned pairs") << QStringLiteral("Tokyo, Wawa, AVA LTA Volta 12 ").repeated(2);
  QTest::newRow("Greek, in UTF-16") << QStringLiteral("Σταθμός Αθήνα, Ρόδος 12 ").repeated(2);
}

// A walk takes texts of 16 characters or more in two parts and of 32 or more in four, each
// of an even length, and a short rest: every length up to 40 (odd ones from 17 to 31 end
// in a rest of one or three) gives the layout's width, measured the first time (the tables
// learn it), again (the walk alone), as the widest item of a list of it alone, in either
// form of text.
void TestTextWidths::everyLengthAboutTheSplits() {
  QFETCH(QString, text);
  QFont font = QApplication::font();
  font.setPointSize(8);
  const QFontMetrics metrics(font);
  for (qsizetype length = 1; length <= 40; ++length) {
    const QString part = text.first(length);
    const int layout = metrics.horizontalAdvance(part);
    const QByteArray at = QStringLiteral("\"%1\"").arg(part).toUtf8();
    TTextWidths widths(font);
    QVERIFY2(widths.Width(part) == layout, at.constData());
    QVERIFY2(widths.Width(part) == layout, at.constData());
    QVERIFY2(TTextWidths(font).Widest(TItemList::FromStrings({part})) == layout, at.constData());
    QVERIFY2(widths.Widest(TItemList::FromStrings({part, part.first(length / 2)})) == layout,
             at.constData());
    if (part.front().unicode() < 256) {
      const QByteArray latin1 = part.toLatin1();
      TTextWidths narrow(font);
      QVERIFY2(narrow.Width(QLatin1StringView(latin1)) == layout, at.constData());
      QVERIFY2(narrow.Width(QLatin1StringView(latin1)) == layout, at.constData());
    }
  }
}

void TestTextWidths::widestOfALongListOnAllCores_data() {
  // A list long enough to be walked on several cores (where the machine has them), with
  // its widest item in each of the ways the search can meet it. "Quixo" brings pairs that
  // the first items lack, in one item or in thousands; an early item can make a character
  // known as not plain before the list is shared out.
  QTest::addColumn<QString>("base");
  QTest::addColumn<int>("lateItems");
  QTest::addColumn<QString>("early");
  QTest::addColumn<int>("widestAt");
  QTest::addColumn<QString>("widest");
  const QString station = QStringLiteral("Station %1");
  const QString greek = QStringLiteral("Σταθμός %1");
  const QString none;
  QTest::newRow("among the first items")
      << station << 0 << none << 100 << QStringLiteral("Station 99999999 9");
  QTest::newRow("walked on the cores")
      << station << 0 << none << 50000 << QStringLiteral("Station 8888888888");
  // Among the first 16,384, after the chunk from which the first items taught nothing.
  QTest::newRow("walked on the cores once learning settled")
      << station << 0 << none << 10000 << QStringLiteral("Station 8888888888");
  QTest::newRow("with pairs met late")
      << station << 0 << none << 60000 << QStringLiteral("Station Quixo 99999999");
  QTest::newRow("among many with pairs met late")
      << station << 6000 << none << 65500 << QStringLiteral("Station Quixo 99999999999");
  // Its pairs are new, but each step from one of its characters to the next is known.
  QTest::newRow("with pairs met late, of steps known early")
      << station << 0 << QStringLiteral("Station 1 Station 11 Station") << 50000
      << QStringLiteral("Station 11 Station 1 Station 11 Station 1");
  QTest::newRow("not plain, met late")
      << station << 0 << none << 61000 << QStringLiteral("Station 東京都 東京都東京都");
  QTest::newRow("not plain, known early") << station << 0 << QStringLiteral("東京 1") << 61000
                                          << QStringLiteral("Station 東京都 東京都東京都");
  QTest::newRow("a tab, known early, among many with pairs met late")
      << station << 6000 << QStringLiteral("a\tb") << 64000 << QStringLiteral("Station\t\t 1");
  QTest::newRow("in UTF-16, walked on the cores")
      << greek << 0 << none << 40000 << QStringLiteral("Σταθμός 8888888888");
  QTest::newRow("in UTF-16, among many with pairs met late")
      << greek << 6000 << none << 65800 << QStringLiteral("Σταθμός Quixo 99999999999");
  // Numbered names with an emoji share one bound over their widths: the split bounds, found
  // on the cores for so many, leave little more than the widest to be laid out.
  QTest::newRow("numbered names with an emoji, split on the cores")
      << QStringLiteral("Reef %1 \U0001F420") << 0 << none << 40000
      << QStringLiteral("Reef 8888888 \U0001F420");
  // Off the table path: bounded on the cores, and the ideographs that the first items lack
  // measured afterwards.
  const QString ideographs = QStringLiteral("観測所 %1");
  QTest::newRow("ideographs, walked on the cores")
      << ideographs << 0 << none << 50000 << QStringLiteral("観測所 東京都 88888");
  QTest::newRow("ideographs, met late")
      << ideographs << 0 << none << 65900 << QStringLiteral("観測所 龍鶴鷹 88888");
  // Letters with marks: most items go no further than their shaped bounds on the cores.
  // The widest, a digit wider than the others, has marks, or none and pairs that no item
  // before it had, or an ideograph that the bound of the common run gives up on.
  const QString marks = QStringLiteral("Sa\u0301\u0323int-Je\u0302an %1");
  QTest::newRow("with marks, walked on the cores")
      << marks << 0 << none << 50000 << QStringLiteral("Sa\u0301\u0323int-Je\u0302an 999999");
  QTest::newRow("without marks among marks")
      << marks << 0 << none << 60000 << QStringLiteral("Saint-Saint 99999");
  QTest::newRow("with marks and an ideograph")
      << marks << 0 << none << 60000
      << QStringLiteral("Sa\u0301\u0323int-Je\u0302an \u6771\u4EAC 999");
  // A name followed by emoji, its letters and clusters known early: the common run's steps
  // give up on it at once, and the emoji clusters' sum bounds it.
  QTest::newRow("emoji after a name, walked on the cores")
      << station << 0 << QStringLiteral("R\u00E9cif \U0001F420\U0001F44D\U0001F3FC 1") << 50000
      << QStringLiteral("R\u00E9cif \U0001F420\U0001F420\U0001F44D\U0001F3FC 99999");
}

void TestTextWidths::widestOfALongListOnAllCores() {
  QFETCH(QString, base);
  QFETCH(int, lateItems);
  QFETCH(QString, early);
  QFETCH(int, widestAt);
  QFETCH(QString, widest);
  constexpr int count = 66000;
  QStringList items;
  items.reserve(count);
  for (int i = 0; i < count; ++i)
    items << (i >= count - lateItems ? QStringLiteral("Station Quixo %1").arg(i) : base.arg(i));
  if (!early.isEmpty()) items[10] = early;
  QFont font = QApplication::font();
  font.setPointSize(8);
  const QFontMetrics metrics(font);
  // The rows share most of their items: each text is laid out once.
  static QHash<QString, int> layouts;
  int others = 0;
  for (const QString &item : items) {
    auto known = layouts.find(item);
    if (known == layouts.end()) known = layouts.insert(item, metrics.horizontalAdvance(item));
    others = std::max(others, *known);
  }
  // The placed item is the only one of its width, so that a search that misses it fails.
  const int expected = metrics.horizontalAdvance(widest);
  QVERIFY(others < expected);
  items[widestAt] = widest;
  const TItemList list = TItemList::FromStrings(items);
  TTextWidths widths(font);
  QCOMPARE(widths.Widest(list), expected);
  if (QByteArray(QTest::currentDataTag()).startsWith("numbered names") && !PlainPaths())
    QVERIFY2(widths.WidestLaidOut() < 100, qPrintable(QString::number(widths.WidestLaidOut())));
  // Learning the first items to the fixed end, the plain twin of ending once they teach
  // nothing more (which the plain paths take already).
  if (!PlainPaths()) {
    TTextWidths fixedLearning(font);
    fixedLearning.SetLearnUntilSettled(false);
    QCOMPARE(fixedLearning.Widest(list), expected);
  }
  // The plain twin of the shaped bound, on the cores too (its bounds let it lay out most
  // of such a list: one row is enough).
  if (QByteArray(QTest::currentDataTag()) == "not plain, met late") {
    TTextWidths plainTwin(font);
    plainTwin.SetShapedBounds(false);
    QCOMPARE(plainTwin.Widest(list), expected);
  }
}

// A long list of random ideographs, walked on the cores where the machine has them: once
// the fallback font of the ideographs is predicted, the letters of the pages met are entered
// at once from its metrics, those that no item holds among them. Each of these must bound
// its layout too, and the widest item stay the widest layout, with and without the entry.
void TestTextWidths::ideographsEnteredByPage() {
  constexpr std::size_t count = 66000;
  QStringList items =
      TItemList::FromListValue(
          QString::fromStdString(bench::GenerateListValue(count, bench::TCorpus::Cjk, 11)))
          .ToStringList();
  QFont font = QApplication::font();
  font.setPointSize(8);
  const QFontMetrics metrics(font);
  // Every seventh ideograph is held by no item, and the widest item comes late, longer
  // than any other, of ideographs of a page that no other item holds.
  for (QString &item : items)
    for (QChar &c : item)
      if (c.unicode() % 7 == 0) c = QChar(char16_t(c.unicode() + 1));
  items[65000] = QStringLiteral("\u3400\u3401\u3402\u3403\u3404\u3405\u3406\u3407\u3408\u3409");
  int widest = 0;
  for (const QString &item : items)
    widest = std::max(widest, metrics.horizontalAdvance(item));
  const TItemList list = TItemList::FromStrings(items);
  TTextWidths plainTwin(font);
  plainTwin.SetEnterPages(false);
  QCOMPARE(plainTwin.Widest(list), widest);
  QCOMPARE(plainTwin.EnteredByPage(), 0);
  TTextWidths widths(font);
  QCOMPARE(widths.Widest(list), widest);
  if (PlainPaths() || HelperThreadCount(1) == 0) {
    QCOMPARE(widths.EnteredByPage(), 0);
    return;
  }
  QVERIFY(widths.EnteredByPage() > 0);
  // The ideographs that no item holds, sixteen to a text.
  QString text;
  int checked = 0;
  for (char16_t c = 0x4E00; c < 0x9FA6; ++c) {
    if (c % 7 != 0) continue;
    text += QChar(c);
    if (text.size() < 16) continue;
    const int bound = widths.ShapedBound(text);
    QVERIFY2(
        bound >= metrics.horizontalAdvance(text),
        qPrintable(text +
                   QStringLiteral(": %1 < %2").arg(bound).arg(metrics.horizontalAdvance(text))));
    text.clear();
    ++checked;
  }
  QVERIFY(checked > 0);
}

QTEST_MAIN(TestTextWidths)
// Numbered names that hold one emoji, flag, ideograph or Greek word share one bound, which the
// allowances of their letters keep above their widths: each would be laid out, and each
// emoji's image decoded once more. Their bound split at the plain Latin part, which the
// tables give exactly, leaves almost all of them; it must bound every item, and where the
// split does not hold (right-to-left text, a mark or a joiner next to the part, a common
// character that another script's run would take, a character of the same font) it gives
// none.
void TestTextWidths::numberedNamesSplitFromWhatTheyHold_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("splits");
  QTest::newRow("emoji after") << QStringLiteral("Reef %1 \U0001F420") << true;
  QTest::newRow("emoji before") << QStringLiteral("\U0001F420 Reef %1") << true;
  QTest::newRow("flag between") << QStringLiteral("Port %1 \U0001F1E9\U0001F1EA quay") << true;
  QTest::newRow("ideograph after") << QStringLiteral("Reef %1 \u5F20") << true;
  QTest::newRow("Greek word after")
      << QStringLiteral("Reef %1 \u03A9\u03BC\u03B5\u03B3\u03B1") << true;
  QTest::newRow("Hebrew after") << QStringLiteral("Reef %1 \u05E9\u05DC\u05D5\u05DD") << false;
  QTest::newRow("mark after the part") << QStringLiteral("Reef %1 e\u0301") << false;
  QTest::newRow("joiner after the part") << QStringLiteral("Reef %1\u200D\U0001F420") << false;
  QTest::newRow("digits after a Greek word")
      << QStringLiteral("\u03A9\u03BC\u03B5\u03B3\u03B1 %1 Reef") << false;
  QTest::newRow("emoji before a Greek word")
      << QStringLiteral("Reef %1 \U0001F420 \u03A9\u03BC\u03B5\u03B3\u03B1") << false;
}

void TestTextWidths::numberedNamesSplitFromWhatTheyHold() {
  QFETCH(QString, pattern);
  QFETCH(bool, splits);
  constexpr int count = 1500;
  QStringList items;
  for (int i = 1; i <= count; ++i)
    items << pattern.arg(i);
  const TItemList list = TItemList::FromStrings(items);
  for (const auto &[name, font] : Fonts()) {
    const QFontMetrics metrics(font);
    std::vector<int> layouts;
    for (const QString &item : items)
      layouts.push_back(metrics.horizontalAdvance(item));
    const int expected = *std::max_element(layouts.begin(), layouts.end());
    TTextWidths split(font);
    split.SetSplitBounds(true);
    QCOMPARE(split.Widest(list), expected);
    const qsizetype laidOut = split.WidestLaidOut();
    TTextWidths whole(font);
    whole.SetSplitBounds(false);
    QCOMPARE(whole.Widest(list), expected);
    int bounded = 0;
    int knownBounded = 0;
    for (int i = 0; i < count; ++i) {
      // As the cores find it from the tables, and as this thread does.
      const int known = split.SplitBound(items[i], false);
      const int bound = split.SplitBound(items[i]);
      QVERIFY2(bound < 0 || bound >= layouts[size_t(i)],
               qPrintable(name + u' ' + items[i] +
                          QStringLiteral(": %1 < %2").arg(bound).arg(layouts[size_t(i)])));
      QVERIFY2(known < 0 || known == bound, qPrintable(items[i]));
      bounded += bound >= 0;
      knownBounded += known >= 0;
    }
    if (!splits) {
      QCOMPARE(bounded, 0);
      continue;
    }
    // The plain paths measure nothing for the shaped bounds, which the split takes.
    if (PlainPaths()) continue;
    QCOMPARE(bounded, count);
    QVERIFY2(knownBounded > count / 2, qPrintable(QString::number(knownBounded)));
    // On the shaped bounds alone, in the list's font, the 501 items of four digits would all
    // be laid out.
    if (name == QLatin1String("list font"))
      QVERIFY2(whole.WidestLaidOut() > 400, qPrintable(QString::number(whole.WidestLaidOut())));
    QVERIFY2(laidOut < 20, qPrintable(name + u' ' + QString::number(laidOut)));
  }
}

#include "tst_textwidths.moc"
