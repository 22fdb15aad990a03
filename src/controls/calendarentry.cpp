/*
 * Turns key presses on a month calendar into a typed date. The event filter hands keys to Key, and
 * the first digit starts an entry from the selected date. Type gathers digits in FBuffer and
 * stores them as day, month or year, Apply clamps those parts and selects the result in the
 * calendar, and Show redraws the entry line. The calendar holds the date in effect, while FDay,
 * FMonth and FYear keep the numbers as typed. SetForm must have laid out the sections before
 * digits are accepted, and the constructor does so with a first form.
 */
#include "controls/calendarentry.h"

#include "controls/boundary.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

TCalendarEntry::TCalendarEntry(QCalendarWidget *calendar)
    : QObject(calendar), FCalendar(calendar), FLine(new QLabel(calendar)), FForm(QLocale::c()) {
  setObjectName(QStringLiteral("qn_dateedit_entry"));
  FCalendar->setDateEditEnabled(false);
  FLine->setObjectName(QStringLiteral("qn_dateedit_typed"));
  FLine->setFrameShape(QFrame::Box);
  FLine->setAutoFillBackground(true);
  FLine->setBackgroundRole(QPalette::Base);
  FLine->setForegroundRole(QPalette::Text);
  FLine->setAlignment(Qt::AlignCenter);
  FLine->hide();
  // Both the calendar and its inner day view are filtered, since either may be the object that
  // receives the key.
  FCalendar->installEventFilter(this);
  for (QWidget *child : FCalendar->findChildren<QWidget *>())
    if (child->objectName() == QLatin1String("qt_calendar_calendarview"))
      child->installEventFilter(this);
  SetForm(FForm);
}

// The entry under way ends first, because FCurrent and the pieces index the sections rebuilt here.
// The runs dd, /, MM, /, yyyy give three sections of widths 2, 2 and 4, and five pieces.
void TCalendarEntry::SetForm(const TDateForm &form) {
  Cancel();
  FForm = form;
  FSections.clear();
  FPieces.clear();
  for (const TDateFormatRun &run : DateFormatRuns(form.Format())) {
    const QChar c = run.Letter;
    const bool numeric =
        (c == u'd' && run.Text.size() <= 2) || (c == u'M' && run.Text.size() <= 2) || c == u'y';
    if (c.isNull()) {
      FPieces.push_back({run.Text, -1, {}});
    } else if (numeric) {
      // The width is the number of digits typed, not written: a single d still takes two digits,
      // and a year takes four.
      FSections.push_back({c, c == u'y' ? 4 : 2});
      FPieces.push_back({{}, int(FSections.size()) - 1, run.Text});
    } else {
      FPieces.push_back({{}, -1, run.Text});
    }
  }
}

void TCalendarEntry::Cancel() {
  if (!FTyping) return;
  FTyping = false;
  FLine->hide();
  if (FStartDate.isValid()) FCalendar->setSelectedDate(FStartDate);
}

bool TCalendarEntry::eventFilter(QObject *watched, QEvent *event) {
  // Hiding the calendar gives up an unfinished entry. The event itself goes on.
  if (event->type() == QEvent::Hide && watched == FCalendar) {
    Guard([this] { Cancel(); });
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  return Guard(false, [&] { return Key(key->key(), key->text()); });
}

bool TCalendarEntry::Key(int key, const QString &text) {
  const QChar typed = text.size() == 1 ? text.front() : QChar();
  if (!FTyping) {
    // Without a numeric section no entry starts, so FSections[FCurrent] in Type stays in range.
    if (!typed.isDigit() || FSections.empty()) return false;
    Start();
  }
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // The calendar takes its selected date, now the typed one, as its own Return does.
    FTyping = false;
    // With FTyping already false, the Hide that follows when the pop-up closes cannot put the old
    // date back.
    FLine->hide();
    return false;
  case Qt::Key_Escape:
    Cancel();
    return true;
  case Qt::Key_Backspace:
    Erase();
    return true;
  default:
    break;
  }
  if (typed.isDigit()) {
    Type(typed.digitValue());
    return true;
  }
  if (typed.isPrint() && !typed.isLetter()) {
    // A separator ends the section.
    if (!FBuffer.isEmpty()) NextSection();
    return true;
  }
  // Anything else (the arrows, Tab) ends the entry with the date it made.
  FTyping = false;
  FLine->hide();
  return false;
}

void TCalendarEntry::Start() {
  FTyping = true;
  // Kept for Cancel. The parts not typed keep the values of this date, or of today when none is
  // selected.
  FStartDate = FCalendar->selectedDate();
  const QDate from = FStartDate.isValid() ? FStartDate : QDate::currentDate();
  FDay = from.day();
  FMonth = from.month();
  FYear = from.year();
  FCurrent = 0;
  FBuffer.clear();
}

void TCalendarEntry::Type(int digit) {
  FBuffer += QChar(u'0' + digit);
  const TSection &section = FSections[size_t(FCurrent)];
  const int value = FBuffer.toInt();
  // A year counts only once all four digits are there, so the calendar does not jump to the years
  // 2, 20 and 202 on the way to 2025.
  if (section.Letter == u'd')
    FDay = value;
  else if (section.Letter == u'M')
    FMonth = value;
  else if (FBuffer.size() == section.Width)
    FYear = value;
  // A section is whole at its width, or when no further digit could follow.
  const int most = section.Letter == u'd' ? 31 : section.Letter == u'M' ? 12 : 9999;
  // Day 4 ends at once because 40 is over 31, while day 3 waits for a second digit because 30 is
  // not.
  if (FBuffer.size() >= section.Width || value * 10 > most) NextSection();
  Apply();
}

void TCalendarEntry::NextSection() {
  FBuffer.clear();
  if (FCurrent + 1 < int(FSections.size())) ++FCurrent;
  Show();
}

// Takes back a digit, or steps to the previous section when none is typed in this one. The
// selected date stays until the next digit.
void TCalendarEntry::Erase() {
  if (FBuffer.isEmpty()) {
    if (FCurrent == 0) return;
    --FCurrent;
  } else {
    FBuffer.chop(1);
  }
  Show();
}

// The calendar shows the date typed so far: a day beyond the month's end is its last day,
// a zero day or month the first.
void TCalendarEntry::Apply() {
  // The clamped values are local, so a typed 31 survives a short month: with February shown it
  // selects the last day, and a 3 typed next for the month gives 31 March.
  const int month = std::clamp(FMonth, 1, 12);
  const int year = std::clamp(FYear, 1, 9999);
  const int day = std::clamp(FDay, 1, QDate(year, month, 1).daysInMonth());
  const QDate date(year, month, day);
  if (date.isValid()) FCalendar->setSelectedDate(date);
  Show();
}

int TCalendarEntry::Value(QChar letter) const {
  const QDate shown = FCalendar->selectedDate();
  if (letter == u'd') return shown.day();
  if (letter == u'M') return shown.month();
  return shown.year();
}

// The entry line at the foot of the calendar: the form with the digits typed so far in the
// section being typed and the calendar's date in the others.
void TCalendarEntry::Show() {
  QString text;
  for (const TPiece &piece : FPieces) {
    if (piece.Section < 0) {
      text += piece.Pattern.isEmpty()
                  ? piece.Literal
                  : FCalendar->locale().toString(FCalendar->selectedDate(), piece.Pattern);
      continue;
    }
    const TSection &section = FSections[size_t(piece.Section)];
    if (piece.Section == FCurrent && !FBuffer.isEmpty())
      text += FBuffer;
    else
      text += QString::number(Value(section.Letter))
                  .rightJustified(section.Letter == u'y' ? 4 : int(piece.Pattern.size()), u'0');
  }
  FLine->setText(text);
  // The line belongs to no layout, so its place is worked out at each call from the calendar's
  // present size.
  const int height = FLine->sizeHint().height() + 4;
  FLine->setGeometry(0, FCalendar->height() - height, FCalendar->width(), height);
  FLine->raise();
  FLine->show();
}
