#pragma once
// List box: a list view over the items of a list selector with uniform 13-pixel rows,
// single or extended selection, integral height, a horizontal scroll extent and a flat look.

#include "setup/itemlist.h"

#include <QFont>
#include <QListView>
#include <vector>

class TItemListModel;

class TListBox : public QListView {
  Q_OBJECT
public:
  static constexpr int ItemHeight = 13;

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
  bool Selected(qsizetype index) const;
  void SetSelected(qsizetype index, bool selected);
  std::vector<qsizetype> SelectedIndexes() const; // ascending

  // Width in pixels of a text in the list's font, and a cheap upper bound of it.
  int TextWidth(QStringView text) const;
  int TextWidthBound(QStringView text) const;

  // Horizontal scroll extent in pixels: a horizontal scroll bar shows when it is wider
  // than the visible area.
  void SetScrollWidth(int width);
  int ScrollWidth() const;

Q_SIGNALS:
  void DblClick();

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void updateGeometries() override;

private:
  void AdjustIntegralHeight();

  TItemListModel *FModel;
  int FScrollWidth = 0;
  int FBottomGap = 0;      // the part of the visible area that no whole row fills
  bool FAdjusting = false;
  // Advances of U+0000 to U+00FF and a bound for any other character in the list's font;
  // emptied when the font changes.
  mutable std::vector<qreal> FAdvances;
  mutable qreal FWideAdvance = 0;
};
