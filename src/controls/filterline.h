#pragma once
// Filter line: the line under a list box that typing in the list opens. Its text filters the
// list; Up and Down move in the filtered list, Ctrl+Space turns the current item's selection
// over and Ctrl+A selects the items shown in a multi-choice list, Escape or an emptied text
// closes it, Return is left to the window. For a multi-choice list it shows how many items
// are selected in all; while its text matches no item, it says so under the text.

#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class TListBox;

class TFilterLine : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString placeholderText READ PlaceholderText WRITE SetPlaceholderText)
  // The count's text, "%1" standing for the number of selected items.
  Q_PROPERTY(QString countText READ CountText WRITE SetCountText)
  // What the line says while its text matches no item.
  Q_PROPERTY(QString noMatchText READ NoMatchText WRITE SetNoMatchText)
public:
  explicit TFilterLine(QWidget *parent = nullptr);

  // The list this line filters; typing in it opens the line.
  void Attach(TListBox *list);

  QString PlaceholderText() const;
  void SetPlaceholderText(const QString &text);
  QString CountText() const { return FCountText; }
  void SetCountText(const QString &text);
  QString NoMatchText() const;
  void SetNoMatchText(const QString &text);
  // Whether the line is open with a text that matches no item: the list shows none.
  bool ShowsNoItem() const;

  // Inner parts: "qn_filter_edit", "qn_filter_count" and "qn_filter_message".
  QLineEdit *LineEdit() const { return FEdit; }
  QLabel *CountLabel() const { return FCount; }
  QLabel *MessageLabel() const { return FMessage; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void Open(const QString &text);
  void TextChanged(const QString &text);
  void ShowCount();
  void ShowMessage();
  int CountWidth() const;
  void Arrange();
  bool FilterKey(QObject *watched, QEvent *event);

  TListBox *FList = nullptr;
  QLineEdit *FEdit;
  QLabel *FCount;
  QLabel *FMessage;
  QGridLayout *FGrid;
  // The narrowest the text may be beside the count, and the gap between them.
  static constexpr int MinTextWidth = 60;
  static constexpr int RowSpacing = 4;
  // The height of the line's first row (its design height), taken when it first shows.
  int FLineHeight = -1;
  bool FArranging = false;
  QString FCountText = QStringLiteral("%1");
};
