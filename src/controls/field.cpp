/*
 * Frames a line editor and manages its pending entry. A text change not made through ShowText
 * marks the entry as modified, and Commit or a loss of focus passes it to the subclass's Validate.
 * A refused entry stays pending, gets the focus back with its text selected, and is reported by
 * the caller. Focus events of the editor are dealt with in eventFilter, and other filtered events
 * go to the subclass through FilterEvent.
 */
#include "controls/field.h"

#include "controls/boundary.h"
#include "controls/fieldbutton.h"
#include "controls/mnemonics.h"
#include "platform/errors.h"
#include "platform/platformtexts.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {
void TakeFocusBack(QLineEdit *edit) {
  if (!edit->hasFocus()) edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}
} // namespace

TField::TField(QWidget *parent, const QString &editorName, int minimumTextWidth)
    : QWidget(parent), FEdit(new TFieldEditor(this)), FRow(new QHBoxLayout(this)),
      FMinimumTextWidth(minimumTextWidth) {
  FEdit->setObjectName(editorName);
  FEdit->setFrame(false);
  FRow->setContentsMargins(1, 1, 1, 1);
  FRow->setSpacing(0);
  FRow->addWidget(FEdit, 1);
  // Focus given to the field lands in the editor, and hasFocus() on the field then answers for the
  // editor, which paintEvent relies on.
  setFocusProxy(FEdit);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FEdit->installEventFilter(this);
  connect(FEdit, &QLineEdit::textChanged, this, Guarded([this] {
            if (!FSetting) FModified = true;
            DescribeText();
          }));
}

TField::~TField() = default;

QString TField::Text() const {
  return FEdit->text();
}

void TField::ShowText(const QString &text) {
  // setText emits textChanged before it returns, so the flag must be up around the call or the
  // field's own text would count as typed. FModified is not cleared here; the subclass does that.
  FSetting = true;
  FEdit->setText(text);
  FSetting = false;
}

void TField::NameAfterLabel(const QString &caption) {
  FEdit->setAccessibleName(WithoutMnemonics(caption));
  FNamed = true;
  DescribeText();
  NameButtons();
}

// An empty editor says nothing to a screen reader: it says so in words.
void TField::DescribeText() {
  if (!FNamed) return;
  const QString description =
      FEdit->text().isEmpty() ? LoadResString(PlatformTexts::SEmptyField) : QString();
  // Set only on a difference, so typing within a filled field does not announce a new description
  // at each key.
  if (description != FEdit->accessibleDescription()) FEdit->setAccessibleDescription(description);
}

bool TField::IsFieldLeft(const QEvent *event) {
  if (event->type() != QEvent::FocusOut) return false;
  const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

TCommitResult TField::Commit() {
  return FModified ? CommitPending(false) : TCommitResult();
}

TCommitResult TField::CommitPending(bool duringFocusChange) {
  // A successful Validate is expected to clear the modified mark itself, as nothing here does.
  TCommitResult result = Validate();
  if (result) return result;
  if (duringFocusChange) {
    // The focus is on its way to another widget: take it back after that change.
    QPointer<QLineEdit> edit(FEdit);
    // The zero timer fires once control is back in the event loop. The editor is also the timer's
    // context, so no call comes after its deletion.
    QTimer::singleShot(0, FEdit, Guarded([edit] {
                         if (edit) TakeFocusBack(edit);
                       }));
    FEdit->selectAll();
  } else {
    TakeFocusBack(FEdit);
  }
  return result;
}

void TField::ReportRefusal(const TCommitResult &result, bool afterEvent) {
  if (!result)
    ReportError(EEditValidateError(result.Message, result.Spoken),
                afterEvent ? TReportTiming::AfterEvent : TReportTiming::Now);
}

QSize TField::sizeHint() const {
  int height = FEdit->sizeHint().height();
  for (const TFieldButton *button : findChildren<TFieldButton *>(Qt::FindDirectChildrenOnly))
    height = std::max(height, button->sizeHint().height());
  // The 2 is the frame's row above and below, matching the layout's margins of 1: an editor 20
  // high beside a button 22 high gives 24.
  return QSize(123, height + 2);
}

QSize TField::minimumSizeHint() const {
  int width = FMinimumTextWidth;
  for (const TFieldButton *button : findChildren<TFieldButton *>(Qt::FindDirectChildrenOnly))
    width += button->sizeHint().width();
  return QSize(width, sizeHint().height());
}

// The field's background and its one-line frame, which shows whether it has the focus.
void TField::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // An enabled field uses the Active colours even in a window that is not active.
  p.fillRect(rect(),
             palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
  p.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
  // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle's size, so
  // both are pulled in by 1.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TField::FilterEvent(QObject *, QEvent *) {
  return false;
}

bool TField::eventFilter(QObject *watched, QEvent *event) {
  return Guard(
      false,
      [&] {
        if (watched == FEdit &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
          update(); // the frame shows the focus
          // The report waits until the focus event is over. Returning false afterwards lets the
          // editor process the event as usual.
          if (FModified && IsFieldLeft(event)) ReportRefusal(CommitPending(true), true);
          return false;
        }
        return FilterEvent(watched, event);
      },
      TimingFor(event));
}
