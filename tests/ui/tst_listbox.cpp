// The list box: items shared from the list, single and extended selection, the selected
// indexes of a large list, 13-pixel rows with integral height, the scroll extent, the
// text measure, double click and Enter reaching the dialog.

#include "../core/platform/childcase.h"
#include "controls/listbox.h"
#include "controlstesting.h"
#include "exchange/request.h"
#include "platform/plainpaths.h"

#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace {
// Each text carries its own zero-based index, "Item 0" up to "Item count-1". The filter test
// counts on this: among twelve items, those containing "1" are 1, 10 and 11.
TItemList Numbered(int count) {
  QStringList items;
  items.reserve(count);
  for (int i = 0; i < count; ++i)
    items.append(QStringLiteral("Item %1").arg(i));
  return TItemList::FromStrings(items);
}

// A child's case: a list of `rows` items laid out and shown under an address-space limit
// `headroom` bytes above what the process maps already. It reports "shown" once every row is
// laid out, or "no memory" when the list refused for want of memory; a crash reports nothing.
int RunLayoutChild(const QString &input) {
  const QStringList numbers = input.split(u' ');
  if (numbers.size() != 2) return 2;
  const qsizetype rows = numbers.at(0).toLongLong();
  const qint64 headroom = numbers.at(1).toLongLong();
  // Every large block mapped on its own, as in a program whose heap has no free block of that
  // size left: memory freed before then hides no allocation from the limit.
  ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
  QByteArray value = QByteArray("a;").repeated(rows);
  value.chop(1);
  const TItemList items = TItemList::FromListValue(TRequestLine::FromLatin1(std::move(value)));
  TListBox list;
  list.resize(200, 150);
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1) return 3;
  std::fclose(statm);
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + headroom);
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  try {
    list.SetItems(items);
    list.SetMultiSelect(true);
    list.SetSelectedItems({0});
    list.show();
    QCoreApplication::processEvents();
    const QRect last = list.visualRect(list.model()->index(int(rows - 1), 0));
    ChildCase::Report(last.height() == TListBox::ItemHeight ? QStringLiteral("shown")
                                                            : QStringLiteral("not laid out"));
  } catch (const std::bad_alloc &) {
    ChildCase::Report(QStringLiteral("no memory"));
  }
  return 0;
}

// Both ends are included, so Range(10, 25) yields sixteen numbers; a last below first yields an
// empty vector.
std::vector<qsizetype> Range(qsizetype first, qsizetype last) {
  std::vector<qsizetype> r;
  for (qsizetype i = first; i <= last; ++i)
    r.push_back(i);
  return r;
}
} // namespace

class TestListBox : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void itemsAreReadBack();
  void selectionModes_data();
  void selectionModes();
  void selectedIndexesOfLargeList();
  void selectedItemsAreShownAsSelected_data();
  void selectedItemsAreShownAsSelected();
  void frameShowsTheFocus();
  void currentRowShowsOnAnyRow_data();
  void currentRowShowsOnAnyRow();
  void singleChoiceKeepsItsItem_data();
  void singleChoiceKeepsItsItem();
  void rowsAreThirteenPixelsAndWhole_data();
  void rowsAreThirteenPixelsAndWhole();
  void scrollExtentSetsHorizontalRange_data();
  void scrollExtentSetsHorizontalRange();
  void widthBoundCoversExactWidth_data();
  void widthBoundCoversExactWidth();
  void spacedRowsDrawTheSamePixels();
  void prerenderedRowsDrawTheSamePixels_data();
  void prerenderedRowsDrawTheSamePixels();
  void doubleClickAfterSelection();
  void enterReachesDefaultButton();
  void shortOfAddressSpace();
};

void TestListBox::itemsAreReadBack() {
  TListBox list;
  // The empty text must stay an item of its own, and the semicolon must not split the last one,
  // hence three items.
  list.SetItems(TItemList::FromStrings({"Red", "", "Blue;Green"}));
  QCOMPARE(list.Count(), 3);
  QCOMPARE(list.Item(0), QStringLiteral("Red"));
  // QString treats null and empty as equal, so this passes whichever of the two the list returns.
  QCOMPARE(list.Item(1), QString());
  QCOMPARE(list.Item(2), QStringLiteral("Blue;Green"));
  QCOMPARE(list.model()->rowCount(), 3);
  QCOMPARE(list.model()->index(2, 0).data().toString(), QStringLiteral("Blue;Green"));
  // Something has to be selected before the clearing, or the empty selection checked afterwards
  // would prove nothing.
  list.SetSelected(0, true);
  list.ClearItems();
  QCOMPARE(list.Count(), 0);
  QVERIFY(list.SelectedIndexes().empty());
}

void TestListBox::selectionModes_data() {
  QTest::addColumn<bool>("multi");
  QTest::addColumn<bool>("ctrlClick"); // select by Ctrl+click instead of SetSelected
  QTest::addColumn<std::vector<qsizetype>>("expected");
  QTest::newRow("single keeps the last") << false << false << std::vector<qsizetype>{3};
  QTest::newRow("multi keeps all") << true << false << std::vector<qsizetype>{1, 3};
  QTest::newRow("single by clicks") << false << true << std::vector<qsizetype>{3};
  QTest::newRow("multi by Ctrl+clicks") << true << true << std::vector<qsizetype>{1, 3};
}

// Items 1 and 3 are selected in turn, by code or by mouse. With single choice the second replaces
// the first, leaving {3}; with multiple choice both stay, in ascending order.
void TestListBox::selectionModes() {
  QFETCH(bool, multi);
  QFETCH(bool, ctrlClick);
  QFETCH(std::vector<qsizetype>, expected);
  TListBox list;
  list.resize(150, 150);
  list.SetItems(Numbered(6));
  // The %1 is filled with the number of selected items: two selected must read "2 of them".
  list.SetSelectionDescription(QStringLiteral("%1 of them"));
  list.SetMultiSelect(multi);
  QCOMPARE(list.MultiSelect(), multi);
  QVERIFY(ShowActive(&list));
  for (int i : {1, 3}) {
    if (ctrlClick) {
      // visualRect answers in viewport coordinates, so the click below goes to the viewport and
      // not to the list widget around it.
      const QPoint at = list.visualRect(list.model()->index(i, 0)).center();
      QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    } else {
      list.SetSelected(i, true);
    }
  }
  QCOMPARE(list.SelectedIndexes(), expected);
  // Asks item by item as well, so that Selected and SelectedIndexes are held to the same answer
  // for unselected items too.
  for (qsizetype i = 0; i < 6; ++i)
    QCOMPARE(list.Selected(i), std::find(expected.begin(), expected.end(), i) != expected.end());
  // A screen reader hears the count of a multi-choice list only.
  QCOMPARE(list.accessibleDescription(),
           multi ? QStringLiteral("%1 of them").arg(expected.size()) : QString());
  // Switching a multiple selection to single keeps at most the current item.
  list.SetMultiSelect(false);
  QCOMPARE(list.accessibleDescription(), QString());
  QVERIFY(list.SelectedIndexes().size() <= 1);
  // Code may empty a single-choice list, though the user may not. An empty result here also shows
  // that if an item outlived the switch of mode, it was item 3 and not item 1.
  list.SetSelected(3, false);
  QVERIFY(list.SelectedIndexes().empty());
}

// The frame marks the keyboard focus (the current row's mark hides in a single choice's
// highlight).
void TestListBox::frameShowsTheFocus() {
  QDialog dialog;
  auto *list = new TListBox(&dialog);
  // A second widget that takes focus is needed so the list can be drawn without it first.
  auto *other = new QPushButton(QStringLiteral("Other"), &dialog);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(other);
  list->SetItems(Numbered(3));
  QVERIFY(ShowActive(&dialog));
  other->setFocus(Qt::TabFocusReason);
  // Focus moves through window events, so the check retries for a while before it fails.
  QTRY_VERIFY(other->hasFocus());
  // Column 0 at half height lies on the left edge, clear of the corners. The same pixel is read
  // again with focus, and it only has to differ; no particular colour is required.
  const QColor without = list->grab().toImage().pixelColor(0, list->height() / 2);
  list->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(list->hasFocus());
  QVERIFY(list->grab().toImage().pixelColor(0, list->height() / 2) != without);
}

// The user cannot take the one selection of a single-choice list away; in a multi-choice
// list the same keys and clicks deselect.
// The focus frame of the current row shows in the row's own text colour, on a selected
// row's highlight as on a plain row.
void TestListBox::currentRowShowsOnAnyRow_data() {
  QTest::addColumn<bool>("selected");
  QTest::newRow("selected row") << true;
  QTest::newRow("plain row") << false;
}

void TestListBox::currentRowShowsOnAnyRow() {
  QFETCH(bool, selected);
  QDialog dialog;
  auto *list = new TListBox(&dialog);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  list->SetMultiSelect(true);
  list->SetItems(Numbered(5));
  list->SetScrollWidth(100);
  list->SetSelected(1, selected);
  list->SetCurrentItem(2);
  list->SetCurrentItem(1);
  QVERIFY(ShowActive(&dialog));
  list->setFocus();
  QTRY_VERIFY(list->hasFocus());
  const QRect row = list->visualRect(list->model()->index(1, 0));
  const QImage shown = list->viewport()->grab().toImage();
  const QPalette palette = list->palette();
  const QColor ink =
      palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
  const QColor ground =
      palette.color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base);
  // Along the row's top and bottom edges, away from its text: dots of ink on the ground.
  int inked = 0;
  int grounded = 0;
  for (int y : {row.top(), row.bottom()}) {
    for (int x = row.left() + 1; x < shown.width() - 1; ++x) {
      const QColor c = shown.pixelColor(x, y);
      inked += c == ink;
      grounded += c == ground;
    }
  }
  QVERIFY2(inked >= 10, qPrintable(QString::number(inked)));
  QVERIFY(grounded >= 10);
}

// The user cannot take the one selection of a single-choice list away; in a multi-choice
// list the same keys and clicks deselect.
void TestListBox::singleChoiceKeepsItsItem_data() {
  QTest::addColumn<bool>("multi");
  QTest::addColumn<bool>("byKey"); // Ctrl+Space on the current item, else Ctrl+click on it
  QTest::newRow("single, Ctrl+click") << false << false;
  QTest::newRow("single, Ctrl+Space") << false << true;
  QTest::newRow("multi, Ctrl+click") << true << false;
  QTest::newRow("multi, Ctrl+Space") << true << true;
}

void TestListBox::singleChoiceKeepsItsItem() {
  QFETCH(bool, multi);
  QFETCH(bool, byKey);
  TListBox list;
  list.resize(150, 150);
  list.SetItems(Numbered(4));
  list.SetMultiSelect(multi);
  QVERIFY(ShowActive(&list));
  const QModelIndex second = list.model()->index(2, 0);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                    list.visualRect(second).center());
  QCOMPARE(list.SelectedIndexes(), std::vector<qsizetype>{2});
  if (byKey)
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
  else
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualRect(second).center());
  QCOMPARE(list.SelectedIndexes(), multi ? std::vector<qsizetype>{} : std::vector<qsizetype>{2});
  // Another item is still reached the usual way.
  QTest::keyClick(&list, Qt::Key_Down);
  if (!multi) QCOMPARE(list.SelectedIndexes(), std::vector<qsizetype>{3});
}

// Ranges go straight to the selection model, out of order and overlapping, and SelectedIndexes
// must still return each index once, ascending.
void TestListBox::selectedIndexesOfLargeList() {
  TListBox list;
  list.SetItems(Numbered(1000000));
  list.SetMultiSelect(true);
  QItemSelection selection;
  // Adds one more block of rows, both ends included, to the selection that is applied in a single
  // step below.
  auto rows = [&](int top, int bottom) {
    selection.select(list.model()->index(top, 0), list.model()->index(bottom, 0));
  };
  rows(999990, 999999);
  rows(10, 20);
  rows(15, 25); // overlaps the range before
  rows(500000, 500000);
  list.selectionModel()->select(selection, QItemSelectionModel::Select);
  // 10 to 20 and 15 to 25 join into 10 to 25, sixteen indexes; with 500000 and the last ten that
  // makes 27.
  std::vector<qsizetype> expected = Range(10, 25);
  expected.push_back(500000);
  const auto tail = Range(999990, 999999);
  expected.insert(expected.end(), tail.begin(), tail.end());
  QCOMPARE(list.SelectedIndexes(), expected);
  QVERIFY(list.Selected(999999));
  // 26 is the first row past the joined range, so this catches an end that is off by one.
  QVERIFY(!list.Selected(26));

  // A whole million selected at once.
  list.selectAll();
  const auto all = list.SelectedIndexes();
  QCOMPARE(all.size(), size_t(1000000));
  QCOMPARE(all.front(), qsizetype(0));
  QCOMPARE(all.back(), qsizetype(999999));
}

void TestListBox::selectedItemsAreShownAsSelected_data() {
  QTest::addColumn<bool>("multi");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<std::vector<qsizetype>>("indexes");
  QTest::addColumn<std::vector<qsizetype>>("expected");
  QTest::addColumn<std::vector<qsizetype>>("marked"); // the items the view marks
  using V = std::vector<qsizetype>;
  QTest::newRow("runs and a repeat")
      << true << "" << V{2, 3, 4, 7, 7, 9} << V{2, 3, 4, 7, 9} << V{2, 3, 4, 7, 9};
  QTest::newRow("outside the list") << true << "" << V{-1, 0, 11, 12} << V{0, 11} << V{0, 11};
  QTest::newRow("some hidden by the filter")
      << true << "1" << V{0, 1, 9, 10, 11} << V{0, 1, 9, 10, 11} << V{1, 10, 11};
  QTest::newRow("single, the first") << false << "" << V{5, 8} << V{5} << V{5};
}

// Starting selections given at once end up both in the items and in the view's marks.
void TestListBox::selectedItemsAreShownAsSelected() {
  QFETCH(bool, multi);
  QFETCH(QString, filter);
  QFETCH(std::vector<qsizetype>, indexes);
  QFETCH(std::vector<qsizetype>, expected);
  QFETCH(std::vector<qsizetype>, marked);
  TListBox list;
  list.SetMultiSelect(multi);
  list.SetItems(Numbered(12));
  list.SetFilter(filter);
  // The selection comes last, once the mode, the items and the filter it is applied to are in
  // place.
  list.SetSelectedItems(indexes);
  QCOMPARE(list.SelectedIndexes(), expected);
  QCOMPARE(list.SelectedCount(), qsizetype(expected.size()));
  std::vector<qsizetype> inView;
  // Under a filter a view row is not an item index: with "1" the rows 0, 1 and 2 stand for items
  // 1, 10 and 11. ShownItem translates back before the comparison.
  for (const QModelIndex &index : list.selectionModel()->selectedIndexes())
    inView.push_back(list.ShownItem(index.row()));
  // The selection model promises no order for its indexes, so they are sorted to match the
  // ascending list.
  std::sort(inView.begin(), inView.end());
  QCOMPARE(inView, marked);
}

void TestListBox::rowsAreThirteenPixelsAndWhole_data() {
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("scrollWidth");
  QTest::addColumn<int>("count");
  QTest::newRow("148 high") << 148 << 0 << 100;
  // Seven rows take 91 pixels, leaving 2 of the 93 over; the next case is one pixel lower, where a
  // seventh row would no longer fit beside those 2.
  QTest::newRow("just one row more") << 2 + 13 * 7 << 0 << 100;
  QTest::newRow("one pixel short of a row") << 1 + 13 * 7 << 0 << 100;
  QTest::newRow("with a horizontal bar") << 148 << 1000 << 100;
  QTest::newRow("tall, with a horizontal bar") << 421 << 1000 << 100;
  QTest::newRow("all rows in view") << 148 << 0 << 8;
  // Eight items with seven rows in view is the smallest overflow: the vertical bar must appear
  // with a maximum of 1.
  QTest::newRow("one row more than the view") << 2 + 13 * 7 << 0 << 8;
}

void TestListBox::rowsAreThirteenPixelsAndWhole() {
  QFETCH(int, height);
  QFETCH(int, scrollWidth);
  QFETCH(int, count);
  TListBox list;
  list.SetItems(Numbered(count));
  list.resize(172, height);
  list.SetScrollWidth(scrollWidth);
  QVERIFY(ShowActive(&list));
  QCOMPARE(list.visualRect(list.model()->index(0, 0)).height(), TListBox::ItemHeight);
  QCOMPARE(list.visualRect(list.model()->index(1, 0)).top(),
           list.visualRect(list.model()->index(0, 0)).top() + TListBox::ItemHeight);
  QCOMPARE(list.horizontalScrollBar()->isVisible(), scrollWidth > 0);
  const int visible = list.viewport()->height();
  QCOMPARE(visible % TListBox::ItemHeight, 0);
  // No more is cut than a part row: what the frame and scroll bar leave is used.
  int viewHeight = list.contentsRect().height();
  if (list.horizontalScrollBar()->isVisible()) viewHeight -= list.horizontalScrollBar()->height();
  QVERIFY2(viewHeight - visible < TListBox::ItemHeight,
           qPrintable(QString::number(viewHeight - visible)));
  // The list scrolls by whole rows: the vertical bar counts them, a page is the rows in
  // view, and it reaches the last row at the bottom.
  const int inView = visible / TListBox::ItemHeight;
  QScrollBar *bar = list.verticalScrollBar();
  QCOMPARE(bar->isVisible(), count > inView);
  QCOMPARE(bar->maximum(), std::max(0, count - inView));
  QCOMPARE(bar->singleStep(), 1);
  if (count > inView) {
    QCOMPARE(bar->pageStep(), inView);
    const int top = std::min(5, bar->maximum());
    bar->setValue(top);
    QCOMPARE(list.indexAt(QPoint(2, 1)).row(), top);
    bar->setValue(bar->maximum());
    QCOMPARE(list.indexAt(QPoint(2, visible - 1)).row(), count - 1);
  }
}

void TestListBox::scrollExtentSetsHorizontalRange_data() {
  QTest::addColumn<int>("extent");
  QTest::addColumn<bool>("longItem");
  QTest::newRow("wider than the view") << 500 << false;
  QTest::newRow("narrower than the view") << 100 << false;
  // The range comes from the extent alone: with 0 there is no bar, however far the long item runs
  // past the edge.
  QTest::newRow("none, with a long item") << 0 << true;
  QTest::newRow("wider, with a long item") << 300 << true;
}

void TestListBox::scrollExtentSetsHorizontalRange() {
  QFETCH(int, extent);
  QFETCH(bool, longItem);
  TListBox list;
  QStringList items{QStringLiteral("short")};
  if (longItem) items.append(QString(200, u'W'));
  list.SetItems(TItemList::FromStrings(items));
  list.resize(172, 148);
  list.SetScrollWidth(extent);
  QVERIFY(ShowActive(&list));
  QCOMPARE(list.ScrollWidth(), extent);
  // The text starts TextInset in: the range reaches the extent's end beyond it.
  const int expected = std::max(0, TListBox::TextInset + extent - list.viewport()->width());
  QCOMPARE(list.horizontalScrollBar()->maximum(), expected);
  QCOMPARE(list.horizontalScrollBar()->isVisible(), expected > 0);
  // The range holds after the view lays itself out again (a resize, new items), and while
  // a filter shows no row.
  list.resize(190, 148);
  list.SetItems(TItemList::FromStrings(items));
  QCoreApplication::processEvents();
  QCOMPARE(list.horizontalScrollBar()->maximum(),
           std::max(0, TListBox::TextInset + extent - list.viewport()->width()));
  list.SetFilter(QStringLiteral("qqq"));
  QCoreApplication::processEvents();
  QCOMPARE(list.ShownCount(), qsizetype(0));
  QCOMPARE(list.horizontalScrollBar()->maximum(),
           std::max(0, TListBox::TextInset + extent - list.viewport()->width()));
}

// Kerning, ligatures and combining marks make a text's width differ from the sum of its
// characters' widths, which is where a bound could fall short. The 600-character case lets small
// errors per character add up.
void TestListBox::widthBoundCoversExactWidth_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << "";
  QTest::newRow("kerning pairs") << "AVATAR To Ty WA LT";
  QTest::newRow("ligatures") << "office affluent ffi fl";
  QTest::newRow("Latin-1 accents") << QStringLiteral("Éléphant déjà vu ÿ Æ ß");
  QTest::newRow("combining marks") << QStringLiteral("e\u0301a\u0300o\u0308");
  QTest::newRow("Greek and Cyrillic") << QStringLiteral("Αλφα Ωμέγα Жук Щит");
  QTest::newRow("CJK") << QStringLiteral("漢字かなカナ한글");
  QTest::newRow("long Latin") << QString(300, u'm') + QString(300, u'i');
}

void TestListBox::widthBoundCoversExactWidth() {
  QFETCH(QString, text);
  TListBox list;
  const int exact = list.TextWidth(text);
  const int bound = list.TextWidthBound(text);
  QVERIFY2(bound >= exact, qPrintable(QStringLiteral("%1 < %2").arg(bound).arg(exact)));
  // For Latin-1 text the bound stays close: it is meant to skip measuring most items.
  bool latin1 = true;
  for (const QChar c : text)
    latin1 = latin1 && c.unicode() < 256;
  if (latin1)
    QVERIFY2(bound <= exact + exact / 10 + 4,
             qPrintable(QStringLiteral("%1 vs %2").arg(bound).arg(exact)));
  // The measure is taken in the list's own 8-point font, whatever its parent's font.
  QWidget parent;
  QFont big = parent.font();
  big.setPixelSize(30);
  parent.setFont(big);
  TListBox child(&parent);
  QCOMPARE(child.font().pointSize(), 8);
  QCOMPARE(child.TextWidth(text), exact);
}

// Rows drawn with a space after their text show the same pixels as the text alone: emoji
// and flags, marks, right-to-left words, glyphs that reach past their advance, a text that
// ends in a space already, on plain, selected and current rows, scrolled or not.
void TestListBox::spacedRowsDrawTheSamePixels() {
  const QStringList texts = {
      QStringLiteral("Relev\u00E9 \U0001F44D\U0001F3FC\U0001F43B\u200D\u2744\uFE0F\u2744\uFE0F"),
      QStringLiteral("\U0001F1E9\U0001F1EA"),
      QStringLiteral("\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1 42"),
      QStringLiteral("\u0627\u0644\u0642\u0627\u0647\u0631\u0629"),
      QStringLiteral("Station \u05D9\u05E8\u05D5\u05E9\u05DC\u05D9\u05DD"),
      QStringLiteral("e\u0301\u0323 Ha\u0308\u0331"),
      QStringLiteral("\u6771\u4EAC\u90FD"),
      QStringLiteral("Staff ff f"),
      QStringLiteral("ends in a space "),
      QStringLiteral("italic \u0192"),
      QString()};
  TListBox list;
  list.resize(240, 13 * int(texts.size()) + 8);
  list.SetMultiSelect(true);
  list.SetItems(TItemList::FromStrings(texts));
  list.SetScrollWidth(400);
  list.SetSelected(0, true);
  list.SetSelected(3, true);
  list.SetCurrentItem(4);
  list.show();
  QVERIFY(QTest::qWaitForWindowExposed(&list));
  for (const int scrolled : {0, 37}) {
    list.horizontalScrollBar()->setValue(scrolled);
    list.SetSpacedRows(false);
    const QImage alone = list.viewport()->grab().toImage();
    list.SetSpacedRows(true);
    const QImage spaced = list.viewport()->grab().toImage();
    QCOMPARE(spaced, alone);
  }
}

// Rows drawn from images made ahead show the pixels of rows drawn in place: emoji alone, in
// sequences, as flags, with skin tones, after words and before digits, keycaps, a symbol
// without its emoji selector, a right-to-left word, rows with no emoji; on plain, selected
// and current rows, scrolled or not, in several palettes and on both kinds of image.
void TestListBox::prerenderedRowsDrawTheSamePixels_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<QImage::Format>("format");
  QPalette dark;
  dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x28));
  dark.setColor(QPalette::Text, QColor(0xE8, 0xE6, 0xE3));
  dark.setColor(QPalette::Highlight, QColor(0xF0, 0xC0, 0x40));
  dark.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
  QPalette tinted;
  tinted.setColor(QPalette::Base, QColor(0xFF, 0xF4, 0xD8));
  tinted.setColor(QPalette::Text, QColor(0x70, 0x10, 0x30));
  tinted.setColor(QPalette::Highlight, QColor(0x00, 0x60, 0x20));
  tinted.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
  QTest::newRow("default palette, opaque") << QPalette() << QImage::Format_RGB32;
  QTest::newRow("default palette, premultiplied")
      << QPalette() << QImage::Format_ARGB32_Premultiplied;
  QTest::newRow("dark palette") << dark << QImage::Format_RGB32;
  QTest::newRow("tinted palette, premultiplied") << tinted << QImage::Format_ARGB32_Premultiplied;
}

void TestListBox::prerenderedRowsDrawTheSamePixels() {
  QFETCH(QPalette, palette);
  QFETCH(QImage::Format, format);
  const QStringList texts = {
      QStringLiteral("\U0001F600"),
      QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
      QStringLiteral("\U0001F1EB\U0001F1F7 \U0001F1EF\U0001F1F5"),
      QStringLiteral("\U0001F44B\U0001F3FD\U0001F44D\U0001F3FF"),
      QStringLiteral("Caf\u00E9 \U0001F375 42"), QStringLiteral("\U0001F3C6123 x"),
      QStringLiteral("1\uFE0F\u20E3 #\uFE0F\u20E3 *\u20E3"),
      QStringLiteral("\u2744 snow \u2744\uFE0F"),
      QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F31F abc"), QStringLiteral("Plain text row"),
      QStringLiteral("\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1"), QString(),
      // Wider than its row, which cuts it: drawn in place.
      QStringLiteral("Long ").repeated(4) + QStringLiteral("\U0001F30D").repeated(30)};
  TListBox list;
  // The plain paths draw every row in place.
  QCOMPARE(list.PrerenderedRows(), !PlainPaths());
  list.setPalette(palette);
  list.resize(200, 13 * int(texts.size()) + 24);
  list.SetMultiSelect(true);
  const TItemList items = TItemList::FromStrings(texts);
  list.SetPrerenderedRows(true);
  list.DrawRowsAhead(items);
  list.SetItems(items);
  list.SetScrollWidth(300);
  list.SetSelected(1, true);
  list.SetSelected(4, true);
  list.SetSelected(8, true);
  list.SetCurrentItem(4);
  QVERIFY(ShowActive(&list));
  list.setFocus();
  const auto draw = [&](bool prerendered) {
    list.SetPrerenderedRows(prerendered);
    QImage image(list.viewport()->size(), format);
    image.fill(Qt::transparent);
    list.viewport()->render(&image);
    return image;
  };
  for (const int scrolled : {0, 23}) {
    list.horizontalScrollBar()->setValue(scrolled);
    const QImage plain = draw(false);
    const qsizetype before = list.RowsDrawnFromImages();
    const QImage prerendered = draw(true);
    // Every row whose text holds an emoji or a symbol and fits in its row came from an image.
    QCOMPARE(list.RowsDrawnFromImages() - before, 10);
    QCOMPARE(prerendered, plain);
  }
}

void TestListBox::doubleClickAfterSelection() {
  TListBox list;
  list.resize(150, 150);
  list.SetItems(Numbered(6));
  // Starts on another item, so that {4} at the end can only come from the mouse.
  list.SetSelected(0, true);
  QVERIFY(ShowActive(&list));
  std::vector<qsizetype> selectedAtSignal;
  // Copies the selection while the signal is being sent; reading it after the double click would
  // not show whether the item was already selected when a receiver ran.
  connect(&list, &TListBox::DblClick, &list, [&] { selectedAtSignal = list.SelectedIndexes(); });
  QSignalSpy spy(&list, &TListBox::DblClick);
  const QPoint at = list.visualRect(list.model()->index(4, 0)).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  // One plain click selects but must not signal.
  QCOMPARE(spy.count(), 0);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(selectedAtSignal, std::vector<qsizetype>{4});
}

// A key press the list leaves unhandled travels up to the dialog, which clicks its default button.
// If the list kept Enter for itself, the count would stay at 0.
void TestListBox::enterReachesDefaultButton() {
  QDialog dialog;
  auto *layout = new QVBoxLayout(&dialog);
  auto *list = new TListBox(&dialog);
  auto *ok = new QPushButton(QStringLiteral("Ok"), &dialog);
  layout->addWidget(list);
  layout->addWidget(ok);
  ok->setDefault(true);
  list->SetItems(Numbered(3));
  list->SetSelected(1, true);
  QVERIFY(ShowActive(&dialog));
  list->setFocus();
  QSignalSpy clicked(ok, &QPushButton::clicked);
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(clicked.count(), 1);
  // QDialog accepts the keypad's Enter only along with the keypad modifier, so it is sent as a
  // real keypad would send it. The spy's count runs on, hence 2.
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(clicked.count(), 2);
}

// Under an address-space limit (ulimit -v) of any size the list either lays out and shows
// all its rows or refuses for want of memory, which the window reports: the toolkit's layout,
// which does not survive a failed allocation, is never asked for more than there is.
void TestListBox::shortOfAddressSpace() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  QSKIP("the sanitizer maps terabytes of shadow memory: no address-space limit can hold");
#endif
  // As many rows as a request of 100 MB has items of ten characters: the view's lists then
  // outgrow any free memory the heap has spare.
  constexpr qsizetype rows = 9000000;
  QStringList outcomes;
  for (qint64 headroom = qint64(8) << 20; headroom <= qint64(328) << 20;
       headroom += qint64(32) << 20) {
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(ChildCase::InputVariable), u"%1 %2"_qs.arg(rows).arg(headroom));
    const ChildCase::TResult result =
        ChildCase::Run(QStringLiteral("layout"), QDir::tempPath(), false, env);
    const QString at = u"%1 MiB: "_qs.arg(headroom >> 20);
    QVERIFY2(result.ExitCode == 0,
             qPrintable(at + u"exit %1, "_qs.arg(result.ExitCode) + result.Errors.right(2000)));
    QVERIFY2(result.Output == u"shown" || result.Output == u"no memory",
             qPrintable(at + result.Output));
    outcomes << at + result.Output;
  }
  qInfo("%s", qPrintable(outcomes.join(u", ")));
  // Neither end of the range is idle: the smallest limit refuses, the most shows every row.
  QVERIFY2(outcomes.first().endsWith(u"no memory"), qPrintable(outcomes.first()));
  QVERIFY2(outcomes.last().endsWith(u"shown"), qPrintable(outcomes.last()));
}

int main(int argc, char **argv) {
  TApplication app(argc, argv);
  TApplication::SetTitle(QStringLiteral("Quillon"));
  if (qEnvironmentVariable(ChildCase::CaseVariable) == u"layout") {
    const int code = RunLayoutChild(qEnvironmentVariable(ChildCase::InputVariable));
    std::fflush(stdout);
    return code;
  }
  TBoxRecorder::Install();
  TestListBox test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_listbox.moc"
