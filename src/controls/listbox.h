#pragma once
// List box: a list view over the items of a list selector with uniform 13-pixel rows,
// single or extended selection, integral height, a horizontal scroll extent and a flat look.
// A filter can narrow the items shown; the selection belongs to the items, shown or not.

#include "match/itemmatcher.h"
#include "setup/itemlist.h"

#include <QFont>
#include <QListView>
#include <memory>
#include <vector>

class QItemSelection;
class QLabel;
class TItemListModel;
class TTextWidths;

class TListBox : public QListView {
  Q_OBJECT
public:
  static constexpr int ItemHeight = 13;
  // Where an item's text starts inside its row; the list scrolls over the scroll extent
  // beyond it, so that the widest item shows whole at the end of the scroll.
  static constexpr int TextInset = 2;

  explicit TListBox(QWidget *parent = nullptr);
  ~TListBox() override;

  // Replaces the items; their texts are shared, not copied.
  void SetItems(TItemList items);
  void ClearItems() { SetItems(TItemList()); }
  qsizetype Count() const;
  QString Item(qsizetype index) const;
  const TItemList &Items() const;

  void SetMultiSelect(bool multi);
  bool MultiSelect() const;
  // Indexes here are those of the items, whether the filter shows them or not.
  bool Selected(qsizetype index) const;
  void SetSelected(qsizetype index, bool selected);
  std::vector<qsizetype> SelectedIndexes() const; // ascending
  // Selects exactly these items (ascending; only the first in a single-choice list).
  void SetSelectedItems(const std::vector<qsizetype> &indexes);
  qsizetype SelectedCount() const { return FSelectedCount; }
  // The words in which a multi-choice list tells a screen reader how many items are
  // selected, "%1" standing for the number (its accessible description).
  void SetSelectionDescription(const QString &format);
  // The filter line's hint, which a screen reader reads with the list.
  void SetFilterHint(const QString &hint);
  // The item the keyboard is on (-1 for none); setting it scrolls it into view and leaves
  // the selection alone.
  qsizetype CurrentItem() const;
  void SetCurrentItem(qsizetype index);

  // Shows only the items that contain text, letter case and accents ignored; a text that
  // holds no letter to match shows every item. Hidden items keep their selection, except
  // in a single-choice list, which selects its first match.
  void SetFilter(const QString &text);
  const QString &Filter() const { return FFilter; }
  qsizetype ShownCount() const;
  qsizetype ShownItem(int row) const; // the item shown in that row

  // Moves the current row by delta rows, within the rows shown; a single-choice list
  // selects it, as its arrow keys do.
  void MoveCurrent(int delta);
  // Turns the current item's selection over (multi-choice lists).
  void ToggleCurrent();
  // Selects every item shown, the hidden ones keeping theirs (multi-choice lists).
  void SelectShown();
  // Rows the visible area holds.
  int VisibleRows() const;

  // Width in pixels of a text in the list's font, exactly as a full layout gives it, and a
  // cheap upper bound of it.
  int TextWidth(QStringView text) const;
  int TextWidthBound(QStringView text) const;
  // The largest TextWidth of the items (0 for none or all empty), in one pass over them.
  int WidestTextWidth(const TItemList &items) const;

  // Horizontal scroll extent in pixels: a horizontal scroll bar shows when it is wider
  // than the visible area.
  void SetScrollWidth(int width);
  int ScrollWidth() const;
  // The size of every row: 13 pixels by the scroll extent and the text's inset.
  QSize RowSize() const;
  // Whether a row's text is drawn as the line of the text and a space after it (on by
  // default): the same pixels, without the right bearing of its last glyph, which costs a
  // glyph load of its own (for an emoji, a decoding of its image); off, the plain twin,
  // the text alone.
  void SetSpacedRows(bool on) { FSpacedRows = on; }
  bool SpacedRows() const { return FSpacedRows; }
  // Whether the rows whose text may hold emoji or other glyphs that are costly to load are
  // drawn from images that helper threads draw ahead for the rows a paint shows (on by
  // default): the same pixels, without the shaping and the glyph loads on this thread;
  // off (QUILLON_PLAIN=1), the plain twin, every row's text drawn in place.
  void SetPrerenderedRows(bool on);
  bool PrerenderedRows() const { return FPrerenderedRows; }
  // Starts drawing the images of the first rows of these items, as they will show once
  // the list holds them; a list about to be shown calls it as early as it can.
  void DrawRowsAhead(const TItemList &items);
  // From this many items on, a window about to show the list draws its first rows ahead
  // once the widest item is measured, not beside that search: setting the list up then
  // (its model and its layout of the rows) outlasts the drawing, which beside the search
  // takes the font database's lock from its measures and cores from its walk. A shorter
  // list's first paint would wait for rows drawn after the search. (A million emoji items:
  // 6 ms sooner; 100,000: 4 ms later.)
  static constexpr qsizetype RowsAheadAfterWidestItems = qsizetype(1) << 19;
  // How many rows were drawn from such images so far, and how many of them from images
  // drawn ahead.
  qsizetype RowsDrawnFromImages() const;
  qsizetype RowsDrawnAhead() const;

Q_SIGNALS:
  void DblClick();
  // A printable key other than the space bar was typed in the list: the start of a filter.
  void FilterTyped(const QString &text);
  void SelectionCountChanged(qsizetype count);

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Typing filters the list instead of jumping to the first item that begins so.
  void keyboardSearch(const QString &) override {}
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void updateGeometries() override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  // A single-choice list that has items keeps one selected: the user moves the selection
  // but never takes it away (Ctrl+click or Ctrl+Space on the selected item does nothing).
  QItemSelectionModel::SelectionFlags
  selectionCommand(const QModelIndex &index, const QEvent *event = nullptr) const override;

private:
  void LayOutRows();
  // Raises std::bad_alloc where the view's layout of rows rows could not get its memory.
  void EnsureLayoutCapacity(qsizetype rows) const;
  void FitGrid();
  void AdjustIntegralHeight();
  void FitScrollBarPolicy();
  void TakeSelection(const QItemSelection &selected, const QItemSelection &deselected);
  void DescribeSelection();
  void ShowSelection();
  void ShowSelection(const std::vector<qsizetype> &items);
  void SelectInView(const QItemSelection &selection);
  void ForgetSelection();
  void SetStored(qsizetype item, bool selected);

  TItemListModel *FModel;
  TItemMatcher FMatcher;
  QString FFilter;
  // The selection of every item, shown or hidden; the view's selection mirrors it for the
  // rows shown.
  std::vector<bool> FSelected;
  qsizetype FSelectedCount = 0;
  QString FSelectionDescription;
  QString FFilterHint;
  QString ItemDescription(qsizetype item) const;
  bool FShowingSelection = false;
  bool FCurrentToggled = false; // the selection change being told of includes the current item
  QLabel *FAnnouncer = nullptr; // a notification that says the count, see AnnounceCount
  void AnnounceCount();
  bool FSpacedRows;
  bool FPrerenderedRows;
  int FScrollWidth = 0;
  int FBottomGap = 0; // the part of the visible area that no whole row fills
  bool FAdjusting = false;
  qsizetype FLayoutCapacity = 0; // the most rows the view has laid out
  // The widths of texts in the list's font; made when first asked, dropped when the font
  // changes.
  TTextWidths &Widths() const;
  mutable std::unique_ptr<TTextWidths> FWidths;
};
