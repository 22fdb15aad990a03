/*
 * Refuses a field's entry by bringing the focus back and raising an error. TFocusOutScope marks a
 * focus change in progress, and RejectEntry then puts off the focus move until control returns to
 * the event loop.
 */
#include "controls/fieldvalidation.h"

#include "platform/errors.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
quint64 &RejectionCount() {
  static quint64 count = 0;
  return count;
}
// A depth and not a flag, so that the end of a nested scope leaves the outer one active.
int &FocusOutDepth() {
  static int depth = 0;
  return depth;
}

void TakeFocusBack(QLineEdit *edit) {
  if (!edit->hasFocus())
    edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}
} // namespace

TFocusOutScope::TFocusOutScope() { ++FocusOutDepth(); }
TFocusOutScope::~TFocusOutScope() { --FocusOutDepth(); }
bool TFocusOutScope::Active() { return FocusOutDepth() > 0; }

bool IsFieldLeft(const QEvent *event) {
  if (event->type() != QEvent::FocusOut)
    return false;
  const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

quint64 FieldRejectionCount() { return RejectionCount(); }

void RejectEntry(QWidget *field, QLineEdit *edit, const QString &message) {
  ++RejectionCount();
  QLineEdit *target = edit;
  // Without an editor the field's first line edit serves; with neither, the entry is still counted
  // and the error raised.
  if (target == nullptr && field != nullptr)
    target = field->findChild<QLineEdit *>();
  if (target != nullptr) {
    if (TFocusOutScope::Active()) {
      // The focus is on its way to another widget: take it back after that change.
      QPointer<QLineEdit> guarded(target);
      // With target as its context, the timer's call is dropped if the editor is deleted first.
      QTimer::singleShot(0, target, [guarded] {
        if (guarded)
          TakeFocusBack(guarded);
      });
      target->selectAll();
    } else {
      TakeFocusBack(target);
    }
  }
  throw EEditValidateError(message);
}
