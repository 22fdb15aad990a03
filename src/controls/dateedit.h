#pragma once
// Date field: a date or empty, shown and typed in the short date form of the field's locale
// (the user's regional settings unless set otherwise) with a four-digit year, with a
// drop-down calendar in the window's language that has "Today" and "Clear".

#include "controls/field.h"

#include <QDate>
#include <optional>

class QToolButton;

class TDateEdit : public TField {
  Q_OBJECT
public:
  explicit TDateEdit(QWidget *parent = nullptr);
  ~TDateEdit() override;

  std::optional<QDate> Date() const;
  void SetDate(const std::optional<QDate> &date);
  void Clear() { SetDate(std::nullopt); }
  bool IsEmpty() const { return !Date().has_value(); }

  // Commit (TField) turns pending typed text into the value; a text that is not a date is
  // refused with "Invalid Date". The editor's object name is "qn_dateedit_edit".

  // The date form the field shows and reads (platform/dateform.h says what else typed entry
  // accepts); the empty field shows it as its placeholder, and the field as its tooltip.
  QString DisplayFormat() const;
  // Sets the placeholder and tooltip anew (the field does so whenever it is shown).
  void UpdateHints();

  QToolButton *DropDownButton() const; // object name "qn_dateedit_dropdown"
  // Opens the calendar pop-up (object name "qn_dateedit_popup", with buttons
  // "qn_dateedit_today" and "qn_dateedit_clear").
  void ShowPopup();
  QWidget *Popup() const; // null until first opened

Q_SIGNALS:
  void DateChanged();

protected:
  void showEvent(QShowEvent *event) override;
  TCommitResult Validate() override;
  void NameButtons() override;
  bool FilterEvent(QObject *watched, QEvent *event) override;

private:
  struct TPrivate;
  TPrivate *d;
};
