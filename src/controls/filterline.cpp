#include "controls/filterline.h"

#include "controls/boundary.h"
#include "controls/listbox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TFilterLine::TFilterLine(QWidget *parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FCount(new QLabel(this)),
      FMessage(new QLabel(this)) {
  FEdit->setObjectName(QStringLiteral("qn_filter_edit"));
  FCount->setObjectName(QStringLiteral("qn_filter_count"));
  FMessage->setObjectName(QStringLiteral("qn_filter_message"));
  FMessage->setText(QStringLiteral("No item matches"));
  FMessage->setWordWrap(true);
  FEdit->setClearButtonEnabled(false);
  FEdit->installEventFilter(this);
  setFocusProxy(FEdit);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 1, 0, 0);
  layout->setSpacing(1);
  auto *row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(FEdit, 1);
  row->addWidget(FCount);
  layout->addLayout(row);
  layout->addWidget(FMessage);
  FCount->hide();
  FMessage->hide();
  hide();
  connect(FEdit, &QLineEdit::textChanged, this,
          Guarded([this](const QString &text) { TextChanged(text); }));
}

void TFilterLine::Attach(TListBox *list) {
  FList = list;
  list->installEventFilter(this);
  connect(list, &TListBox::FilterTyped, this, Guarded([this](const QString &text) { Open(text); }));
  connect(list, &TListBox::SelectionCountChanged, this, Guarded([this] { ShowCount(); }));
}

QString TFilterLine::PlaceholderText() const { return FEdit->placeholderText(); }

void TFilterLine::SetPlaceholderText(const QString &text) { FEdit->setPlaceholderText(text); }

void TFilterLine::SetCountText(const QString &text) {
  FCountText = text;
  ShowCount();
}

QString TFilterLine::NoMatchText() const { return FMessage->text(); }

void TFilterLine::SetNoMatchText(const QString &text) { FMessage->setText(text); }

bool TFilterLine::ShowsNoItem() const {
  return FList && isVisible() && !FEdit->text().isEmpty() && FList->ShownCount() == 0;
}

void TFilterLine::Open(const QString &text) {
  show();
  FEdit->setFocus(Qt::OtherFocusReason);
  FEdit->setText(FEdit->text() + text);
}

void TFilterLine::TextChanged(const QString &text) {
  if (!FList)
    return;
  FList->SetFilter(text);
  ShowMessage();
  if (!text.isEmpty()) {
    ShowCount();
    return;
  }
  // An empty filter goes, and the keyboard is back in the list.
  const bool focused = FEdit->hasFocus();
  hide();
  if (focused)
    FList->setFocus(Qt::OtherFocusReason);
}

void TFilterLine::ShowCount() {
  const bool shown = FList && FList->MultiSelect();
  FCount->setVisible(shown);
  if (shown)
    FCount->setText(QString(FCountText).replace(QStringLiteral("%1"),
                                                QString::number(FList->SelectedCount())));
}

// The message takes a line or two under the text; the line grows by them, and the list
// above gives up that height (the panel lays them out again on the resize).
void TFilterLine::ShowMessage() {
  const bool shown = FList && !FEdit->text().isEmpty() && FList->ShownCount() == 0;
  if (shown == FMessage->isVisibleTo(this))
    return;
  if (FLineHeight < 0)
    FLineHeight = height();
  FMessage->setVisible(shown);
  FEdit->setAccessibleDescription(shown ? FMessage->text() : QString());
  const int extra = shown ? layout()->spacing() + FMessage->heightForWidth(width()) : 0;
  resize(width(), FLineHeight + extra);
}

bool TFilterLine::eventFilter(QObject *watched, QEvent *event) {
  return Guard(false, [&] { return FilterKey(watched, event); }, TimingFor(event));
}

bool TFilterLine::FilterKey(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress || !FList)
    return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  if (watched == FList) {
    // Back in the list with the filter still open, Escape closes the filter first there too.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isVisible()) {
      FEdit->clear();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  if (watched != FEdit)
    return QWidget::eventFilter(watched, event);
  // Ctrl+Space turns the current item on or off, as in the list; the space bar alone types
  // a space, which names of places hold.
  if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
    FList->ToggleCurrent();
    return true;
  }
  // Ctrl+A selects every item the filter shows (the hidden ones keep their selection).
  if (key->matches(QKeySequence::SelectAll) && FList->MultiSelect()) {
    FList->SelectShown();
    return true;
  }
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return QWidget::eventFilter(watched, event);
  switch (key->key()) {
  case Qt::Key_Down:
    FList->MoveCurrent(1);
    return true;
  case Qt::Key_Up:
    FList->MoveCurrent(-1);
    return true;
  case Qt::Key_PageDown:
    FList->MoveCurrent(FList->VisibleRows());
    return true;
  case Qt::Key_PageUp:
    FList->MoveCurrent(-FList->VisibleRows());
    return true;
  case Qt::Key_Escape:
    // Escape closes the filter; only the next one reaches the window and cancels.
    FEdit->clear();
    return true;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}
