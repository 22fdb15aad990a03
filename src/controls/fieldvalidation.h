#pragma once
// What the fields share when an entry is rejected.

#include <QString>

class QWidget;
class QLineEdit;

// How many entries the fields have rejected so far; an operation that moved the focus
// compares it before and after to learn whether a field refused to let go.
quint64 FieldRejectionCount();

// Rejects an entry: the field takes the focus back, its whole text is selected, the
// count goes up, and EEditValidateError with the message is raised.
[[noreturn]] void RejectEntry(QWidget *field, QLineEdit *edit, const QString &message);

class QEvent;

// Whether an event is the focus leaving a field for another control of its window. The
// focus going to another window (an error box, a pop-up, another program) is no leaving.
bool IsFieldLeft(const QEvent *event);

// Marks the handling of a focus-out: a rejection raised inside it takes the focus back
// only once the focus change is over, so the toolkit's focus handling is not re-entered.
class TFocusOutScope {
public:
  TFocusOutScope();
  ~TFocusOutScope();
  TFocusOutScope(const TFocusOutScope &) = delete;
  TFocusOutScope &operator=(const TFocusOutScope &) = delete;
  static bool Active();
};
