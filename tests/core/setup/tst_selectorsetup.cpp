// The set-up plan: the section, border, sizes and limits for each selector type, the
// initial values read from the request, its errors, and the search for the widest item.

#include "platform/errors.h"
#include "setup/selectorsetup.h"

#include <QTest>

#include <limits>
#include <optional>

namespace {

// Ten pixels a character: widths in the tests follow from the texts' lengths.
TTextMeasure TenPerChar() {
  // Only the width function is set. The two other members stay empty, so a list planned with this
  // measure has no upper bound to search by and its widest item is found from exact widths.
  return {[](QStringView s) { return int(s.size()) * 10; }, {}, {}};
}

// A measure with characters of unequal widths, as a proportional font has, and the bound
// a widest character gives; it counts its exact measurements.
struct TCountingMeasure {
  // The widest value here, 12, is also the factor in WidthBound below. Raising a width above 12
  // without raising that factor would make the bound too low, and a search relying on it could
  // then miss the widest item.
  static int CharWidth(QChar c) {
    if (c == u'm' || c == u'W') return 12;
    if (c == u'i' || c == u'l') return 3;
    return 7;
  }
  // Static and uncounted, so a test can work out the expected width itself without disturbing
  // ExactCalls.
  static int Exact(QStringView s) {
    int w = 0;
    for (QChar c : s)
      w += CharWidth(c);
    return w;
  }

  // Goes up by one for each call of the Width function handed out by Measure; calls of the bound
  // are not counted.
  int ExactCalls = 0;
  // The returned measure keeps a pointer to this object, so the object has to outlive it and stay
  // in place. With withBound false, WidthBound stays empty and the search has to do without it.
  TTextMeasure Measure(bool withBound) {
    TTextMeasure m;
    m.Width = [this](QStringView s) {
      ++ExactCalls;
      return Exact(s);
    };
    // Length times the widest character is never below the exact width: "mmm" gives 36 for both,
    // "iii" gives 36 against an exact 9.
    if (withBound) m.WidthBound = [](QStringView s) { return int(s.size()) * 12; };
    return m;
  }
};

QStringList RequestOf(const QString &type, const QStringList &more = {}) {
  QStringList request{QStringLiteral("title=Choose")};
  if (!type.isNull()) request << QStringLiteral("type=") + type;
  return request + more;
}

} // namespace

// Lets TSection values pass through the test data table, which stores its columns by metatype.
Q_DECLARE_METATYPE(TSection)

class TestSelectorSetup : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Qt Test fills the table from a slot named with "_data" and then runs the slot of the same name
  // once per row; slots without such a partner run once.
  void eachTypeGetsItsWindow_data();
  void eachTypeGetsItsWindow();
  void listWindowSizeAndLimits_data();
  void listWindowSizeAndLimits();
  void minimumAboveMaximum_data();
  void minimumAboveMaximum();
  void extremeSizesDoNotOverflow();
  void singleBorderHeightFollowsThePanels_data();
  void singleBorderHeightFollowsThePanels();
  void missingListKeyGivesOneEmptyItem();
  void listItemsAreSpansOfTheRequestLine();
  void datesAreRead();
  void rangeKinds_data();
  void rangeKinds();
  void memoTextIsTheValue();
  void startingSelection_data();
  void startingSelection();
  void rangeStartingValues_data();
  void rangeStartingValues();
  void startingValuesConcernOnlyTheirTypes();
  void unreadableValuesRaise_data();
  void unreadableValuesRaise();
  void widestItemIsExact_data();
  void widestItemIsExact();
  void widestItemSearchMeasuresFewItems();
};

// The type has to match exactly: another case or a blank on either side gives TSection::None, with
// no border, no limits and the height left alone. The types with a single border have no limits,
// and the list types the reverse.
void TestSelectorSetup::eachTypeGetsItsWindow_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<TSection>("section");
  QTest::addColumn<bool>("singleBorder");
  QTest::addColumn<bool>("hasLimits");
  QTest::addColumn<int>("height"); // -1: left as it is
  QTest::addColumn<bool>("multiSelect");
  QTest::addColumn<int>("scrollWidth");

  // The list "ab;abcd" has its widest item 40 pixels wide.
  QTest::newRow("multi.list") << "multi.list" << TSection::List << false << true << 200 << true
                              << 40;
  // The one-choice list scrolls 5 pixels further than its widest item: "abcd" is 4 * 10 = 40 wide,
  // which gives 45. The multi.list row above adds nothing.
  QTest::newRow("list") << "list" << TSection::List << false << true << 200 << false << 45;
  QTest::newRow("period") << "period" << TSection::Period << true << false << 150 << false << 0;
  QTest::newRow("date") << "date" << TSection::Date << true << false << 127 << false << 0;
  QTest::newRow("range") << "range" << TSection::Range << true << false << 149 << false << 0;
  QTest::newRow("memo") << "memo" << TSection::Memo << true << false << 234 << false << 0;
  QTest::newRow("capital letter") << "List" << TSection::None << false << false << -1 << false << 0;
  QTest::newRow("leading blank") << " list" << TSection::None << false << false << -1 << false << 0;
  QTest::newRow("trailing blank") << "date " << TSection::None << false << false << -1 << false
                                  << 0;
  QTest::newRow("other word") << "combo" << TSection::None << false << false << -1 << false << 0;
  QTest::newRow("empty type") << "" << TSection::None << false << false << -1 << false << 0;
  // The null string makes RequestOf leave out the type line, unlike the empty type one row up;
  // both end in no section.
  QTest::newRow("no type key") << QString() << TSection::None << false << false << -1 << false << 0;
}

void TestSelectorSetup::eachTypeGetsItsWindow() {
  QFETCH(QString, type);
  QFETCH(TSection, section);
  QFETCH(bool, singleBorder);
  QFETCH(bool, hasLimits);
  QFETCH(int, height);
  QFETCH(bool, multiSelect);
  QFETCH(int, scrollWidth);

  // Every key any type reads, all readable, so only the type decides.
  const QStringList request =
      RequestOf(type, {"list=ab;abcd", "period.from=NA", "period.to=NA", "date=NA", "range.min=1",
                       "range.max=2", "memo=note"});
  const TSelectorSetup setup = ComputeSelectorSetup(request, TSetupWindow(), TenPerChar());

  QCOMPARE(setup.Section, section);
  // The type lookup on its own has to agree with the section that the whole plan arrives at.
  QCOMPARE(SectionOfType(type), section);
  QCOMPARE(setup.SingleBorder, singleBorder);
  QCOMPARE(setup.HasLimits, hasLimits);
  // A height of -1 in the table stands for no height in the plan, which is not the same as a
  // height of 0.
  QCOMPARE(setup.Height, height < 0 ? std::nullopt : std::optional<int>(height));
  QCOMPARE(setup.MultiSelect, multiSelect);
  QCOMPARE(setup.ScrollWidth, scrollWidth);
  // Only the list types have items and a width of their own; only the memo its text.
  QCOMPARE(setup.Items.Count(), section == TSection::List ? 2 : 0);
  QCOMPARE(setup.Width.has_value(), section == TSection::List);
  QCOMPARE(setup.MemoText, section == TSection::Memo ? QStringLiteral("note") : QString());
}

// The heights follow 100 + 17 per item, held between 200 and 550: 5 items give 185, raised to 200;
// 6 give 202; 26 give 542; 27 give 559, held at 550. The widths follow the widest item plus 25,
// held between the width limits: 20 characters give 200 + 25 = 225, and 50 give 525, held at 400.
void TestSelectorSetup::listWindowSizeAndLimits_data() {
  QTest::addColumn<int>("itemCount");
  QTest::addColumn<int>("longest"); // characters of the first item; the others have one
  QTest::addColumn<bool>("autoWidth");
  QTest::addColumn<int>("maxWidth");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("width"); // -1: none
  QTest::addColumn<int>("limitMinWidth");
  QTest::addColumn<int>("limitMaxWidth");

  QTest::newRow("3 items raised to the minimum")
      << 3 << 1 << true << 400 << 200 << 150 << 150 << 400;
  QTest::newRow("5 items") << 5 << 1 << true << 400 << 200 << 150 << 150 << 400;
  QTest::newRow("6 items") << 6 << 1 << true << 400 << 202 << 150 << 150 << 400;
  QTest::newRow("26 items") << 26 << 1 << true << 400 << 542 << 150 << 150 << 400;
  QTest::newRow("27 items held at the maximum")
      << 27 << 1 << true << 400 << 550 << 150 << 150 << 400;
  QTest::newRow("30 items") << 30 << 1 << true << 400 << 550 << 150 << 150 << 400;
  QTest::newRow("width follows the widest item")
      << 3 << 20 << true << 400 << 200 << 225 << 150 << 400;
  QTest::newRow("width held at the maximum") << 3 << 50 << true << 400 << 200 << 400 << 150 << 400;
  // Without automatic width the plan sets no width, but the limits still follow the given maximum:
  // 140 lies below the usual minimum of 150, so both limits become 140.
  QTest::newRow("narrow title.width") << 3 << 20 << false << 140 << 200 << -1 << 140 << 140;
  QTest::newRow("wide title.width") << 3 << 20 << false << 600 << 200 << -1 << 150 << 600;
  // The item asks for 10 + 25 = 35 pixels. The minimum has first been lowered from 150 to 120, so
  // the width is raised to 120 and not to 150.
  QTest::newRow("lowered minimum applies to the width")
      << 3 << 1 << true << 120 << 200 << 120 << 120 << 120;
}

void TestSelectorSetup::listWindowSizeAndLimits() {
  QFETCH(int, itemCount);
  QFETCH(int, longest);
  QFETCH(bool, autoWidth);
  QFETCH(int, maxWidth);
  QFETCH(int, height);
  QFETCH(int, width);
  QFETCH(int, limitMinWidth);
  QFETCH(int, limitMaxWidth);

  // Only the first item has the length under test; the one-character items after it change the
  // count, and so the height, but not the widest width.
  QStringList items{QString(longest, u'w')};
  while (items.size() < itemCount)
    items << QStringLiteral("x");
  TSetupWindow window;
  window.AutoWidth = autoWidth;
  window.MaxWidth = maxWidth;
  window.TitleHeight = 80; // the list window's height does not depend on the title panel

  // Both list types have to give the same window size and limits; the 5 pixels by which they
  // differ concern the scroll width alone.
  for (const char *type : {SelectorTypes::MultiList, SelectorTypes::List}) {
    const TSelectorSetup setup =
        ComputeSelectorSetup(RequestOf(type, {"list=" + items.join(u';')}), window, TenPerChar());
    QCOMPARE(setup.Items.Count(), itemCount);
    QCOMPARE(setup.Height, height);
    QCOMPARE(setup.Width, width < 0 ? std::nullopt : std::optional<int>(width));
    QCOMPARE(setup.LimitMinWidth, limitMinWidth);
    QCOMPARE(setup.LimitMaxWidth, limitMaxWidth);
    QCOMPARE(setup.LimitMinHeight, 200);
    QCOMPARE(setup.LimitMaxHeight, 550);
  }
}

// The maximum is tested first: with a minimum above the maximum, few items give the
// minimum and many the maximum; the width's minimum is lowered to its maximum instead.
void TestSelectorSetup::minimumAboveMaximum_data() {
  QTest::addColumn<int>("itemCount");
  QTest::addColumn<int>("height");
  // Two items need 100 + 2 * 17 = 134 pixels, which is not above 300 but is below 600, so the
  // minimum is taken.
  QTest::newRow("2 items") << 2 << 600;
  // Eighteen items need 100 + 18 * 17 = 406 pixels. That is above 300, so the maximum is taken and
  // the minimum of 600 is not applied afterwards.
  QTest::newRow("18 items") << 18 << 300;
}

void TestSelectorSetup::minimumAboveMaximum() {
  QFETCH(int, itemCount);
  QFETCH(int, height);
  TSetupWindow window;
  window.MinHeight = 600;
  window.MaxHeight = 300;
  window.MinWidth = 300;
  window.MaxWidth = 200;
  const TSelectorSetup setup = ComputeSelectorSetup(
      RequestOf("list", {"list=" + QStringList(itemCount, QStringLiteral("x")).join(u';')}), window,
      TenPerChar());
  QCOMPARE(setup.Height, height);
  // The height limit keeps its 600 although the maximum is 300, while the width limit comes down
  // from 300 to 200. The one-character item needs 35 pixels, so the width is raised to that
  // lowered 200.
  QCOMPARE(setup.LimitMinHeight, 600);
  QCOMPARE(setup.LimitMinWidth, 200);
  QCOMPARE(setup.Width, 200);
}

// Sizes that would pass the largest int have to stop there; a sum that wrapped round would give a
// negative window size.
void TestSelectorSetup::extremeSizesDoNotOverflow() {
  const int largest = std::numeric_limits<int>::max();
  TSetupWindow window;
  window.TitleHeight = largest;
  const QStringList request = RequestOf("period", {"period.from=NA", "period.to=NA"});
  QCOMPARE(ComputeSelectorSetup(request, window, TenPerChar()).Height, largest);

  // Each text already measures the largest int, so the pixels added for the scroll width and for
  // the window width have no room left. The scroll width stays at the largest int and the window
  // width at its maximum of 400.
  const TTextMeasure widest{[largest](QStringView) { return largest; }, {}, {}};
  const TSelectorSetup list = ComputeSelectorSetup(RequestOf("list", {"list=a;b"}), {}, widest);
  QCOMPARE(list.ScrollWidth, largest);
  QCOMPARE(list.Width, 400);
}

// Each height is 39 above that of the same type in eachTypeGetsItsWindow_data, as only the title
// panel has changed and it counts in full.
void TestSelectorSetup::singleBorderHeightFollowsThePanels_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<int>("titleHeight");
  QTest::addColumn<int>("height");

  QTest::newRow("date with title.height 80") << "date" << 80 << 166;
  QTest::newRow("period with title.height 80") << "period" << 80 << 189;
  QTest::newRow("range with title.height 80") << "range" << 80 << 188;
  QTest::newRow("memo with title.height 80") << "memo" << 80 << 273;
}

void TestSelectorSetup::singleBorderHeightFollowsThePanels() {
  QFETCH(QString, type);
  QFETCH(int, titleHeight);
  QFETCH(int, height);

  // One request serves all four types, since a type does not read the keys of the others. The memo
  // row has no memo key, and its height does not depend on one.
  const QStringList request =
      RequestOf(type, {"period.from=NA", "period.to=NA", "date=NA", "range.min=0", "range.max=1"});
  TSetupWindow window;
  window.TitleHeight = titleHeight;
  QCOMPARE(ComputeSelectorSetup(request, window, TenPerChar()).Height, height);

  // Panels at twice their design height (a denser screen): the 30 pixels stay as they are.
  window.PeriodHeight *= 2;
  // The panels of the other sections are doubled as well, so that one calculation holds for each
  // row; they do not count towards the height of the type under test.
  window.DateHeight *= 2;
  window.RangeHeight *= 2;
  window.MemoHeight *= 2;
  window.BottomHeight *= 2;
  window.TitleHeight *= 2;
  // The height is the panels plus a fixed 30. For the date row 166 is 136 + 30, and doubled panels
  // give 272 + 30 = 302, which is 2 * 166 - 30.
  QCOMPARE(ComputeSelectorSetup(request, window, TenPerChar()).Height, 2 * height - 30);
}

// A request without a list key is treated like an empty list value: one empty item, not an empty
// list and not an error.
void TestSelectorSetup::missingListKeyGivesOneEmptyItem() {
  TCountingMeasure counting;
  const TSelectorSetup setup =
      ComputeSelectorSetup(RequestOf("list"), TSetupWindow(), counting.Measure(true));
  QCOMPARE(setup.Items.ToStringList(), QStringList{""});
  // The empty item is 0 wide: the one-choice list adds 5 for scrolling, and the window's 0 + 25 is
  // raised to the minimum of 150.
  QCOMPARE(setup.ScrollWidth, 5);
  QCOMPARE(setup.Width, 150);
  // An empty item is known to have no width, so it costs no exact measurement.
  QCOMPARE(counting.ExactCalls, 0);
}

// The key is written in capitals here and still found, so key names are compared without regard to
// case. The count of items is large enough for copies of each text to matter.
void TestSelectorSetup::listItemsAreSpansOfTheRequestLine() {
  QString line = QStringLiteral("LIST=");
  constexpr int count = 50000;
  for (int i = 0; i < count; ++i)
    line += (i ? QStringLiteral(";item ") : QStringLiteral("item ")) + QString::number(i);
  // A later line of the same name is never read.
  const TRequest request(RequestOf("multi.list", {line, "list=other"}));
  const QByteArray &held = request.Line(2).Latin1();

  const TSelectorSetup setup = ComputeSelectorSetup(request, TSetupWindow(), TenPerChar());
  QCOMPARE(setup.Items.Count(), count);
  QVERIFY(setup.Items.IsNarrow());
  // Comparing addresses, and not only texts, proves that an item is a stretch of the request line;
  // a copy would have the same text but lie outside it.
  for (int i : {0, 1, count / 3, count - 1}) {
    const QLatin1StringView item = setup.Items.NarrowAt(i);
    QCOMPARE(item, QStringLiteral("item ") + QString::number(i));
    QVERIFY(item.data() >= held.constData());
    QVERIFY(item.data() + item.size() <= held.constData() + held.size());
  }
  // Ten characters of 10 pixels each, with nothing added for multi.list.
  QCOMPARE(setup.ScrollWidth, 100); // "item 10000" is the first of the longest
}

// NA gives no date. Other values are read as day/month/year, so 05/03/2012 is 5 March, and a time
// of day after the date is dropped.
void TestSelectorSetup::datesAreRead() {
  const TSelectorSetup period =
      ComputeSelectorSetup(RequestOf("period", {"period.from=NA", "period.to=31/12/2012"}),
                           TSetupWindow(), TenPerChar());
  QCOMPARE(period.FromDate, std::nullopt);
  QCOMPARE(period.ToDate, QDate(2012, 12, 31));
  QCOMPARE(period.SingleDate, std::nullopt);

  // period.from is unreadable on purpose: a date selector does not read it, so it neither raises
  // an error nor fills FromDate.
  const TSelectorSetup date =
      ComputeSelectorSetup(RequestOf("date", {"date=05/03/2012 10:30", "period.from=bad"}),
                           TSetupWindow(), TenPerChar());
  QCOMPARE(date.SingleDate, QDate(2012, 3, 5));
  QCOMPARE(date.FromDate, std::nullopt);

  const TSelectorSetup noDate =
      ComputeSelectorSetup(RequestOf("date", {"date=NA"}), TSetupWindow(), TenPerChar());
  QCOMPARE(noDate.SingleDate, std::nullopt);
}

// Fractions are chosen only by the exact text "1" in range.type; a missing key, "0" or "1.0" gives
// whole numbers. The bounds themselves are read as numbers with a point or an exponent, so 1e3 is
// 1000.
void TestSelectorSetup::rangeKinds_data() {
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<bool>("fractional");
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");

  QTest::newRow("fractions") << QStringList{"range.type=1", "range.min=0.5", "range.max=2.5"}
                             << true << 0.5 << 2.5;
  QTest::newRow("whole numbers") << QStringList{"range.type=0", "range.min=1", "range.max=10"}
                                 << false << 1.0 << 10.0;
  QTest::newRow("no range.type") << QStringList{"range.min=-3", "range.max=1e3"} << false << -3.0
                                 << 1000.0;
  QTest::newRow("1.0 is not 1") << QStringList{"range.type=1.0", "range.min=0", "range.max=1"}
                                << false << 0.0 << 1.0;
  // The lower bound is above the upper one, and the plan neither swaps them nor raises an error.
  // Whoever uses the plan cannot count on LowBound being the smaller.
  QTest::newRow("bounds passed on unordered")
      << QStringList{"range.type=1", "range.min=7.25", "range.max=-2"} << true << 7.25 << -2.0;
}

void TestSelectorSetup::rangeKinds() {
  QFETCH(QStringList, keys);
  QFETCH(bool, fractional);
  QFETCH(double, low);
  QFETCH(double, high);
  const TSelectorSetup setup =
      ComputeSelectorSetup(RequestOf("range", keys), TSetupWindow(), TenPerChar());
  QCOMPARE(setup.Fractional, fractional);
  QCOMPARE(setup.LowBound, low);
  QCOMPARE(setup.HighBound, high);
}

// The value is all that follows the first "=": the leading blank, the later "=", the ";" and the
// quotes stay, as a memo is not cut into items. A missing key gives an empty text and no error.
void TestSelectorSetup::memoTextIsTheValue() {
  const auto memoOf = [](const QStringList &keys) {
    return ComputeSelectorSetup(RequestOf("memo", keys), TSetupWindow(), TenPerChar()).MemoText;
  };
  QCOMPARE(memoOf({"memo= a=b ;\"c\""}), QStringLiteral(" a=b ;\"c\""));
  QCOMPARE(memoOf({}), QString());
}

// Each wanted text takes the next equal item not yet taken, and the result is in list order
// whatever the order of the wanted texts. If nothing matches, item 0 is selected, so the selection
// has at least one entry in each row.
void TestSelectorSetup::startingSelection_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("list");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QList<qsizetype>>("selected");

  const QString multi = QStringLiteral("multi.list");
  const QString single = QStringLiteral("list");
  const QString abc = QStringLiteral("a;b;c");
  QTest::newRow("no key: the first item") << multi << abc << QStringList{} << QList<qsizetype>{0};
  QTest::newRow("empty value counts as none")
      << single << abc << QStringList{"list.selected="} << QList<qsizetype>{0};
  QTest::newRow("several, in list order")
      << multi << abc << QStringList{"list.selected=c;b"} << QList<qsizetype>{1, 2};
  // "c" is named first, but "b" stands earlier in the list, so the single choice is item 1.
  QTest::newRow("one list: first in list order")
      << single << abc << QStringList{"list.selected=c;b"} << QList<qsizetype>{1};
  // Two wanted "a" take the items 0 and 2; the third equal item, 3, stays unselected because
  // nothing is left to claim it.
  QTest::newRow("repeats pick the next equal item")
      << multi << QStringLiteral("a;b;a;a") << QStringList{"list.selected=a;a"}
      << QList<qsizetype>{0, 2};
  // "z" matches nothing, and the second "c" finds no further equal item, so only item 2 remains.
  QTest::newRow("unmatched texts ignored")
      << multi << abc << QStringList{"list.selected=z;c;c"} << QList<qsizetype>{2};
  // Neither "B" nor " c" equals an item, so this row ends at the first item by the fallback and
  // not by a match.
  QTest::newRow("exact: case and blanks count")
      << multi << abc << QStringList{"list.selected=B; c"} << QList<qsizetype>{0};
  QTest::newRow("quote pairs undone on both sides")
      << multi << QStringLiteral("x\"\"y;z") << QStringList{"list.selected=x\"\"y"}
      << QList<qsizetype>{0};
  // "axc" agrees with "abc" in length, first and last character, so a comparison of those alone
  // would wrongly take item 0; "ab" and "abbc" differ in length.
  QTest::newRow("same length and ends, other middle")
      << multi << QStringLiteral("axc;abc;abc;ab;abbc") << QStringList{"list.selected=abc;abc"}
      << QList<qsizetype>{1, 2};
  // Two texts are wanted and two items equal "a", but "z" must not use up the second one: only
  // item 0 is selected.
  QTest::newRow("a repeat only once named, beside a text that matches nothing")
      << multi << QStringLiteral("a;a;b") << QStringList{"list.selected=a;z"}
      << QList<qsizetype>{0};
  // An empty value names no empty item: it is no key at all.
  QTest::newRow("empty value, an empty item in the list")
      << multi << QStringLiteral("a;;b") << QStringList{"list.selected="} << QList<qsizetype>{0};
  QTest::newRow("empty value, an empty item in a one-choice list")
      << single << QStringLiteral("a;;b") << QStringList{"list.selected="} << QList<qsizetype>{0};
  // "b;" is cut into "b" and an empty text, so here the empty item 1 is really asked for, unlike
  // in the two rows above.
  QTest::newRow("an empty item named") << multi << QStringLiteral("a;;b")
                                       << QStringList{"list.selected=b;"} << QList<qsizetype>{1, 2};
  // The items and the wanted texts are each held in 8 bits or in UTF-16, as they fit.
  QTest::newRow("wanted in 8 bits, items wide")
      << multi << QStringLiteral("é;ü;€") << QStringList{"list.selected=ü;€"}
      << QList<qsizetype>{1, 2};
  // The euro sign forces the wanted texts into UTF-16 and matches nothing itself; the two letters
  // still have to be found among items held in 8 bits.
  QTest::newRow("wanted wide, items in 8 bits")
      << multi << QStringLiteral("é;ü;a") << QStringList{"list.selected=€;ü;é"}
      << QList<qsizetype>{0, 1};
}

void TestSelectorSetup::startingSelection() {
  QFETCH(QString, type);
  QFETCH(QString, list);
  QFETCH(QStringList, keys);
  QFETCH(QList<qsizetype>, selected);
  const TSelectorSetup setup =
      ComputeSelectorSetup(RequestOf(type, QStringList{QStringLiteral("list=") + list} + keys),
                           TSetupWindow(), TenPerChar());
  QCOMPARE(QList<qsizetype>(setup.SelectedItems.begin(), setup.SelectedItems.end()), selected);
  // The current item is the first selected one in list order, also when several are selected.
  QCOMPARE(setup.CurrentItem, selected.first());
}

// Starting values are optional: a missing or empty key gives no value, and not 0. Blanks around
// the number are accepted, so " 1e1 " is 10.
void TestSelectorSetup::rangeStartingValues_data() {
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<std::optional<double>>("low");
  QTest::addColumn<std::optional<double>>("high");

  QTest::newRow("both") << QStringList{"range.value.min=2.5", "range.value.max= 1e1 "}
                        << std::optional<double>(2.5) << std::optional<double>(10.0);
  // -50 lies below the range.min of 0 and is handed on unchanged; the plan does not pull starting
  // values into the bounds.
  QTest::newRow("outside the bounds, passed on")
      << QStringList{"range.value.min=-50"} << std::optional<double>(-50.0)
      << std::optional<double>();
  QTest::newRow("none") << QStringList{} << std::optional<double>() << std::optional<double>();
  QTest::newRow("empty counts as none")
      << QStringList{"range.value.max="} << std::optional<double>() << std::optional<double>();
}

void TestSelectorSetup::rangeStartingValues() {
  QFETCH(QStringList, keys);
  QFETCH(std::optional<double>, low);
  QFETCH(std::optional<double>, high);
  const TSelectorSetup setup =
      ComputeSelectorSetup(RequestOf("range", QStringList{"range.min=0", "range.max=20"} + keys),
                           TSetupWindow(), TenPerChar());
  QCOMPARE(setup.LowValue, low);
  QCOMPARE(setup.HighValue, high);
  QCOMPARE(setup.LowBound, 0.0);
  QCOMPARE(setup.HighBound, 20.0);
}

// "none" is not a number and would raise an error for a range, so getting through the loop shows
// that the other types leave these keys unread. "histogram" stands for a type that has no section.
void TestSelectorSetup::startingValuesConcernOnlyTheirTypes() {
  for (const char *type : {"multi.list", "list", "period", "date", "memo", "histogram"}) {
    const TSelectorSetup setup = ComputeSelectorSetup(
        RequestOf(type, {"list=a;b", "period.from=NA", "period.to=NA", "date=NA",
                         "range.value.min=none", "range.value.max=none", "list.selected=b"}),
        TSetupWindow(), TenPerChar());
    QVERIFY(!setup.LowValue && !setup.HighValue);
    // list.selected=b names item 1 of "a;b" for both list types; for the others the selection has
    // to stay empty, without even the fallback to item 0.
    const bool list = setup.Section == TSection::List;
    QCOMPARE(setup.SelectedItems, list ? std::vector<qsizetype>{1} : std::vector<qsizetype>{});
  }
}

// Rows with two bad values fix the order of reading, since the message must quote the one read
// first. An empty text in the last column is contained in any message, so those rows check only
// that an error is raised.
void TestSelectorSetup::unreadableValuesRaise_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("named"); // what the message must quote

  QTest::newRow("period.from read first")
      << "period" << QStringList{"period.from=xx/01/2012", "period.to=yy/01/2012"} << "xx";
  QTest::newRow("bad period.to") << "period" << QStringList{"period.from=NA", "period.to=yy"}
                                 << "yy";
  // A date key that is missing raises an error; having no date has to be said with NA, in capitals
  // as the next row shows.
  QTest::newRow("no period.to") << "period" << QStringList{"period.from=NA"} << QString();
  QTest::newRow("lower-case na") << "date" << QStringList{"date=na"} << "na";
  QTest::newRow("day without leading zero") << "date" << QStringList{"date=5/3/2012"} << "5/";
  QTest::newRow("no such day") << "date" << QStringList{"date=31/02/2012"} << QString();
  QTest::newRow("range.min read first")
      << "range" << QStringList{"range.min=abc", "range.max=def"} << "abc";
  QTest::newRow("no range.min") << "range" << QStringList{"range.max=10"} << QString();
  QTest::newRow("comma in range.max")
      << "range" << QStringList{"range.min=1", "range.max=1,5"} << "1,5";
  QTest::newRow("bad range.value.min")
      << "range" << QStringList{"range.min=1", "range.max=9", "range.value.min=two"} << "two";
  QTest::newRow("comma in range.value.max")
      << "range" << QStringList{"range.min=1", "range.max=9", "range.value.max=2,5"} << "2,5";
  QTest::newRow("bounds read before starting values")
      << "range" << QStringList{"range.min=low", "range.max=9", "range.value.min=two"} << "low";
}

// An exception of another type is not caught here and so fails the test as well.
void TestSelectorSetup::unreadableValuesRaise() {
  QFETCH(QString, type);
  QFETCH(QStringList, keys);
  QFETCH(QString, named);
  try {
    ComputeSelectorSetup(RequestOf(type, keys), TSetupWindow(), TenPerChar());
    QFAIL("no error raised");
  } catch (const EConvertError &e) {
    QCOMPARE(e.ClassName(), QStringLiteral("EConvertError"));
    QVERIFY2(e.Message().contains(named), qPrintable(e.Message()));
  }
}

// The widths come from TCountingMeasure. In "narrow letters lose", eight "i" have the highest
// bound, 8 * 12 = 96, but are only 24 wide; "mmmm" is 48 wide and wins, so the search may not
// simply take the longest item.
void TestSelectorSetup::widestItemIsExact_data() {
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("widest");

  QTest::newRow("none") << QStringList{} << 0;
  QTest::newRow("all empty") << QStringList{"", ""} << 0;
  // The longest item is not the widest: its bound is highest, its width is not.
  QTest::newRow("narrow letters lose") << QStringList{"iiiiiiii", "mmmm", "aaa"} << 48;
  // The bounds are 108, 96, 36 and 60, the exact widths 27, 24, 36 and 35. After "aaaaa" the best
  // is 35, and "mmm" with its bound of 36 still has to be measured; stopping one step early would
  // give 35.
  QTest::newRow("widest after many bounds")
      << QStringList{"lllllllll", "iiiiiiii", "mmm", "aaaaa"} << 36;
  QTest::newRow("equal widths") << QStringList{"ab", "ba", ""} << 14;
}

void TestSelectorSetup::widestItemIsExact() {
  QFETCH(QStringList, items);
  QFETCH(int, widest);
  const TItemList list = TItemList::FromStrings(items);
  for (bool withBound : {true, false}) {
    TCountingMeasure counting;
    QCOMPARE(WidestItemWidth(list, counting.Measure(withBound)), widest);
    // Without a bound no item can be ruled out, so each one that is not empty is measured exactly
    // once; empty ones are skipped.
    if (!withBound) QCOMPARE(counting.ExactCalls, qsizetype(items.size() - items.count(QString())));
  }
}

void TestSelectorSetup::widestItemSearchMeasuresFewItems() {
  // Items of varied letters, mostly short with a long one here and there, as real lists
  // are; the widest is worked out here item by item.
  QStringList texts;
  int expected = 0;
  // A fixed seed gives the same texts in each run, so the limit on the number of measurements
  // below cannot fail by chance. The unsigned arithmetic wraps round by design.
  quint32 seed = 12345;
  const QString letters = QStringLiteral("ailmWxyz ");
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    QString s;
    // Every 997th item has 40 to 49 characters, the others 0 to 15. A short item's bound is at
    // most 15 * 12 = 180, while 40 mixed letters come to roughly 280 pixels, so the bounds can
    // rule out the short items once a long one is measured.
    const int length = i % 997 == 0 ? 40 + int((seed >> 16) % 10) : int((seed >> 16) % 16);
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The upper bits are taken because the low bits of such a generator repeat after short
      // cycles.
      s += letters[int((seed >> 16) % letters.size())];
    }
    expected = std::max(expected, TCountingMeasure::Exact(s));
    texts << s;
  }
  const TItemList list = TItemList::FromStrings(texts);

  TCountingMeasure counting;
  QCOMPARE(WidestItemWidth(list, counting.Measure(true)), expected);
  // The limit is one in a hundred of the items, well above the 101 long ones. It would be passed
  // if the search fell back to measuring the list item by item.
  QVERIFY2(counting.ExactCalls < 1000, qPrintable(QString::number(counting.ExactCalls)));
}

// Runs without a GUI application, which is enough because the widths come from the functions above
// and not from a font.
QTEST_GUILESS_MAIN(TestSelectorSetup)
#include "tst_selectorsetup.moc"
