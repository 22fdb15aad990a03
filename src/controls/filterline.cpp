#include "controls/filterline.h"

#include "controls/boundary.h"
#include "controls/listbox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TFilterLine::TFilterLine(QWidget *parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FCount(new QLabel(this)) {
  FEdit->setObjectName(QStringLiteral("qn_filter_edit"));
  FCount->setObjectName(QStringLiteral("qn_filter_count"));
  FEdit->setClearButtonEnabled(false);
  FEdit->installEventFilter(this);
  setFocusProxy(FEdit);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 1, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FCount);
  FCount->hide();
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

void TFilterLine::Open(const QString &text) {
  show();
  FEdit->setFocus(Qt::OtherFocusReason);
  FEdit->setText(FEdit->text() + text);
}

void TFilterLine::TextChanged(const QString &text) {
  if (!FList)
    return;
  FList->SetFilter(text);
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
