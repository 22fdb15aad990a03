#pragma once
// Filter line: the line under a list box that typing in the list opens. Its text filters the
// list; Up and Down move in the filtered list, Ctrl+Space turns the current item's selection
// over and Ctrl+A selects the items shown in a multi-choice list, Escape or an emptied text
// closes it, Return is left to the window. For a multi-choice list it shows how many items are selected in all.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class TListBox;

class TFilterLine : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString placeholderText READ PlaceholderText WRITE SetPlaceholderText)
  // The count's text, "%1" standing for the number of selected items.
  Q_PROPERTY(QString countText READ CountText WRITE SetCountText)
public:
  explicit TFilterLine(QWidget *parent = nullptr);

  // The list this line filters; typing in it opens the line.
  void Attach(TListBox *list);

  QString PlaceholderText() const;
  void SetPlaceholderText(const QString &text);
  QString CountText() const { return FCountText; }
  void SetCountText(const QString &text);

  // Inner parts: "qn_filter_edit" and "qn_filter_count".
  QLineEdit *LineEdit() const { return FEdit; }
  QLabel *CountLabel() const { return FCount; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Open(const QString &text);
  void TextChanged(const QString &text);
  void ShowCount();
  bool FilterKey(QObject *watched, QEvent *event);

  TListBox *FList = nullptr;
  QLineEdit *FEdit;
  QLabel *FCount;
  QString FCountText = QStringLiteral("%1");
};
