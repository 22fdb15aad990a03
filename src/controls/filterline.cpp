#include "controls/filterline.h"

#include "controls/accessible.h"
#include "controls/boundary.h"
#include "controls/listbox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

TFilterLine::TFilterLine(QWidget *parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FCount(new QLabel(this)),
      FMessage(new QLabel(this)) {
  MakeNotice(FMessage); // heard when it appears, the focus staying in the filter
  FEdit->setObjectName(QStringLiteral("qn_filter_edit"));
  FCount->setObjectName(QStringLiteral("qn_filter_count"));
  FMessage->setObjectName(QStringLiteral("qn_filter_message"));
  FMessage->setText(QStringLiteral("No item matches"));
  FMessage->setWordWrap(true);
  FEdit->setClearButtonEnabled(false);
  FEdit->installEventFilter(this);
  setFocusProxy(FEdit);
  // The text and the count share the first row; the count goes to a row of its own where
  // the window is too narrow for both, and the message takes the last one.
  FGrid = new QGridLayout(this);
  FGrid->setContentsMargins(0, 1, 0, 0);
  FGrid->setHorizontalSpacing(RowSpacing);
  FGrid->setVerticalSpacing(1);
  FGrid->setColumnStretch(0, 1);
  FGrid->addWidget(FEdit, 0, 0);
  FGrid->addWidget(FCount, 0, 1);
  FGrid->addWidget(FMessage, 2, 0, 1, 2);
  FCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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

QString TFilterLine::PlaceholderText() const {
  return FEdit->placeholderText();
}

void TFilterLine::SetPlaceholderText(const QString &text) {
  FEdit->setPlaceholderText(text);
}

void TFilterLine::SetCountText(const QString &text) {
  FCountText = text;
  ShowCount();
}

QString TFilterLine::NoMatchText() const {
  return FMessage->text();
}

void TFilterLine::SetNoMatchText(const QString &text) {
  FMessage->setText(text);
}

bool TFilterLine::ShowsNoItem() const {
  return FList && isVisible() && !FEdit->text().isEmpty() && FList->ShownCount() == 0;
}

void TFilterLine::Open(const QString &text) {
  show();
  FEdit->setFocus(Qt::OtherFocusReason);
  // Appends, since the line may already be open: with "ab" in it, typing c in the list gives
  // "abc".
  FEdit->setText(FEdit->text() + text);
}

void TFilterLine::TextChanged(const QString &text) {
  if (!FList) return;
  FList->SetFilter(text);
  ShowMessage();
  if (!text.isEmpty()) {
    ShowCount();
    return;
  }
  // An empty filter goes, and the keyboard is back in the list.
  const bool focused = FEdit->hasFocus();
  hide();
  if (focused) FList->setFocus(Qt::OtherFocusReason);
}

void TFilterLine::ShowCount() {
  const bool shown = FList && FList->MultiSelect();
  FCount->setVisible(shown);
  if (shown)
    FCount->setText(
        QString(FCountText).replace(QStringLiteral("%1"), QString::number(FList->SelectedCount())));
  Arrange();
}

void TFilterLine::ShowMessage() {
  const bool shown = FList && !FEdit->text().isEmpty() && FList->ShownCount() == 0;
  FMessage->setVisible(shown);
  FEdit->setAccessibleDescription(shown ? FMessage->text() : QString());
  Arrange();
}

// The width of the widest count this list can show: its text with as many of the widest
// digit as the number of items has digits. The count keeps it, so that neither the count
// nor the text beside it moves as the number changes.
int TFilterLine::CountWidth() const {
  const QFontMetrics metrics(FCount->font());
  const QString digits = QString::number(FList ? FList->Count() : 0);
  int widest = 0;
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    const QString number(digits.size(), QChar(digit));
    widest = std::max(widest, metrics.horizontalAdvance(
                                  QString(FCountText).replace(QStringLiteral("%1"), number)));
  }
  return widest + 2 * FCount->margin() + 1;
}

// Places the count beside the text or under it, and gives the line the height of its rows:
// the layout that holds it lays the list out again around it.
void TFilterLine::Arrange() {
  if (FArranging) return;
  FArranging = true;
  const bool count = FCount->isVisibleTo(this);
  bool below = false;
  if (count) {
    const int width = CountWidth();
    FCount->setFixedWidth(width);
    below = this->width() - width - RowSpacing < MinTextWidth;
    const int row = below ? 1 : 0;
    const int column = below ? 0 : 1;
    int atRow = -1, atColumn = -1, rows = 0, columns = 0;
    FGrid->getItemPosition(FGrid->indexOf(FCount), &atRow, &atColumn, &rows, &columns);
    if (atRow != row || atColumn != column) {
      FGrid->removeWidget(FCount);
      FGrid->addWidget(FCount, row, column, Qt::AlignRight);
      FGrid->activate();
    }
  }
  const bool message = FMessage->isVisibleTo(this);
  // Nothing has grown the line before it first shows.
  if (FLineHeight < 0 && isVisible()) FLineHeight = height();
  if (FLineHeight >= 0) {
    // The design's height for the text alone; the rows' own height under rows that follow.
    const int rows = FGrid->hasHeightForWidth() ? FGrid->totalHeightForWidth(width())
                                                : FGrid->totalSizeHint().height();
    const int height = below || message ? std::max(FLineHeight + 1, rows) : FLineHeight;
    if (height != this->height()) setFixedHeight(height);
  }
  FArranging = false;
}

void TFilterLine::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Guard([this] { Arrange(); });
}

bool TFilterLine::eventFilter(QObject *watched, QEvent *event) {
  return Guard(
      false, [&] { return FilterKey(watched, event); }, TimingFor(event));
}

bool TFilterLine::FilterKey(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress || !FList) return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  if (watched == FList) {
    // Back in the list with the filter still open, Escape closes the filter first there too.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isVisible()) {
      FEdit->clear();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  if (watched != FEdit) return QWidget::eventFilter(watched, event);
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
