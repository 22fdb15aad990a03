#pragma once
// Date field: a date or empty, shown and typed in the user's short date form with a
// four-digit year, with a drop-down calendar that has "Today" and "Clear".

#include <QDate>
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

class TDateEdit : public QWidget {
  Q_OBJECT
public:
  explicit TDateEdit(QWidget *parent = nullptr);
  ~TDateEdit() override;

  std::optional<QDate> Date() const;
  void SetDate(const std::optional<QDate> &date);
  void Clear() { SetDate(std::nullopt); }
  bool IsEmpty() const { return !Date().has_value(); }

  // Turns pending typed text into the value; a text that is not a date is rejected with
  // "Invalid Date" (the field takes the focus back, selects its text, and the error is
  // raised as EEditValidateError).
  void Commit();

  // The text shown, and the date form it is shown and read in (the user's short date
  // form with a four-digit year).
  QString Text() const;
  static QString DisplayFormat();

  QLineEdit *LineEdit() const;     // object name "qn_dateedit_edit"
  QToolButton *DropDownButton() const; // object name "qn_dateedit_dropdown"
  // Opens the calendar pop-up (object name "qn_dateedit_popup", with buttons
  // "qn_dateedit_today" and "qn_dateedit_clear").
  void ShowPopup();
  QWidget *Popup() const; // null until first opened

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

Q_SIGNALS:
  void DateChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct TPrivate;
  TPrivate *d;
};
