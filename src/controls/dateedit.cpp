/*
 * Keeps an optional date in step with the text of a line editor and a calendar pop-up. Typed text
 * arrives through Validate when the base class commits it, a choice in the pop-up through Pick,
 * and a date set by the program through SetDate. All three end in TakeOver, which stores the
 * value, rewrites the text and signals a change. The pop-up is built at the first opening and then
 * reused, with its texts, language and date form renewed each time.
 */
#include "controls/dateedit.h"

#include "controls/accessible.h"
#include "controls/boundary.h"
#include "controls/calendarentry.h"
#include "controls/fieldbutton.h"
#include "i18n/gnugettext.h"
#include "platform/dateform.h"
#include "platform/platformtexts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {
// The calendar pop-up: a month calendar with "Today" and "Clear" below it.
class TDatePopup : public QFrame {
public:
  explicit TDatePopup(QWidget *owner) : QFrame(owner, Qt::Popup) {
    setObjectName(QStringLiteral("qn_dateedit_popup"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // A pop-up is a window of its own, and without this attribute it would not inherit the field's
    // font and palette.
    setAttribute(Qt::WA_WindowPropagation);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("qn_dateedit_calendar"));
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar->setGridVisible(false);
    // Weekends in a dark red that keeps 4.5:1 on white (the calendar's own red does not).
    QTextCharFormat weekend = Calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QColor(176, 0, 0));
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
      Calendar->setWeekdayTextFormat(day, weekend);
    Today = new QPushButton(this);
    Today->setObjectName(QStringLiteral("qn_dateedit_today"));
    Clear = new QPushButton(this);
    Clear->setObjectName(QStringLiteral("qn_dateedit_clear"));
    // Return and Enter press the focused button, as Space does.
    for (QPushButton *b : {Today, Clear}) {
      b->setAutoDefault(true);
      // A mouse click on a button leaves the focus where it is, and Tab still reaches it.
      b->setFocusPolicy(Qt::TabFocus);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 4);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    buttons->addWidget(Today);
    buttons->addWidget(Clear);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(Calendar);
    layout->addLayout(buttons);
  }

  void UpdateTexts() {
    Today->setText(LoadResString(PlatformTexts::SToday));
    Clear->setText(LoadResString(PlatformTexts::SClear));
  }

  // Month and day names in the window's language; a French week starts on Monday.
  void UseWindowLanguage() {
    // Language codes such as fr and fr_CA both select French, and other codes select US English.
    // This sets names and the first weekday only. The order of day, month and year comes from the
    // field's own locale.
    const bool french = GetCurrentLanguage().startsWith(QLatin1String("fr"));
    const QLocale language = french ? QLocale(QLocale::French, QLocale::France)
                                    : QLocale(QLocale::English, QLocale::UnitedStates);
    Calendar->setLocale(language);
    Calendar->setFirstDayOfWeek(language.firstDayOfWeek());
  }

  QCalendarWidget *Calendar;
  QPushButton *Today;
  QPushButton *Clear;
};
} // namespace

struct TDateEdit::TPrivate {
  TDateEdit *Q = nullptr;
  TFieldButton *Button = nullptr;
  TDatePopup *Popup = nullptr;
  TCalendarEntry *Entry = nullptr;
  // No value means an empty field. SetDate and Validate keep invalid dates out.
  std::optional<QDate> Value;

  // The field's form: that of its locale (by default the user's regional settings).
  TDateForm Form() const { return TDateForm(Q->locale()); }

  // The form is built from the field's locale at each call, so a changed locale counts from the
  // next read or display.
  QDate Read(const QString &text) const { return Form().Read(text); }

  QString Text(const std::optional<QDate> &date) const {
    return date ? Form().Text(*date) : QString();
  }

  // The comparison comes before the assignment, and the signal comes last, so that a listener
  // finds value, text and modified state already settled. The text is rewritten even for an equal
  // date, which brings a differently typed spelling into the field's form without a signal.
  void TakeOver(const std::optional<QDate> &date) {
    const bool changed = date != Value;
    Value = date;
    Q->SetModified(false);
    Q->ShowText(Text(date));
    if (changed) Q_EMIT Q->DateChanged();
  }

  // Reads the typed text: empty is no date, anything else must be a date.
  TCommitResult Validate() {
    const QString typed = Q->Text().trimmed();
    if (typed.isEmpty()) {
      TakeOver(std::nullopt);
      return {};
    }
    const QDate date = Read(typed);
    // A refusal leaves before TakeOver, so the old value stays and the text remains pending for
    // the next commit.
    if (!date.isValid()) return TCommitResult::Refused(LoadResString(PlatformTexts::SInvalidDate));
    TakeOver(date);
    return {};
  }

  // Hiding the pop-up cancels a typed entry and moves the calendar back to its starting date. The
  // chosen date was passed in separately and is not affected.
  void Pick(const std::optional<QDate> &date) {
    if (Popup != nullptr) Popup->hide();
    TakeOver(date);
    Q->LineEdit()->setFocus(Qt::PopupFocusReason);
  }

  void BuildPopup() {
    Popup = new TDatePopup(Q);
    // Qt calls the filter installed last first. The field's filters therefore go in before the
    // entry's, and Escape during typing reaches the entry, which consumes it; a second Escape
    // closes the pop-up.
    Popup->installEventFilter(Q);
    Popup->Calendar->installEventFilter(Q);
    if (auto *view =
            Popup->Calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview")))
      view->installEventFilter(Q);
    // Typed into after the filters above, so that it sees the keys first.
    Entry = new TCalendarEntry(Popup->Calendar);
    QObject::connect(Popup->Calendar, &QCalendarWidget::clicked, Q,
                     Guarded([this](QDate date) { Pick(date); }));
    // Return and Enter in the calendar arrive here. Should both signals come for one date, the
    // second Pick finds it equal to the value and DateChanged is not emitted again.
    QObject::connect(Popup->Calendar, &QCalendarWidget::activated, Q,
                     Guarded([this](QDate date) { Pick(date); }));
    QObject::connect(Popup->Today, &QPushButton::clicked, Q,
                     Guarded([this] { Pick(QDate::currentDate()); }));
    QObject::connect(Popup->Clear, &QPushButton::clicked, Q,
                     Guarded([this] { Pick(std::nullopt); }));
  }
};

TDateEdit::TDateEdit(QWidget *parent)
    : TField(parent, QStringLiteral("qn_dateedit_edit"), 30), d(new TPrivate) {
  d->Q = this;
  d->Button = new TFieldButton(TFieldButton::TGlyph::Down, this);
  d->Button->setObjectName(QStringLiteral("qn_dateedit_dropdown"));
  Row()->addWidget(d->Button);
  setFocusPolicy(Qt::StrongFocus);
  connect(d->Button, &QToolButton::clicked, this, Guarded([this] { ShowPopup(); }));
}

TDateEdit::~TDateEdit() {
  // Only the private record is freed here. The button and the pop-up are children of the field,
  // and Qt deletes them with it.
  delete d;
}

std::optional<QDate> TDateEdit::Date() const {
  return d->Value;
}

void TDateEdit::SetDate(const std::optional<QDate> &date) {
  // An invalid date empties the field. A pending typed text is dropped in either case.
  d->TakeOver(date && date->isValid() ? date : std::nullopt);
}

QString TDateEdit::DisplayFormat() const {
  return d->Form().Format();
}

void TDateEdit::UpdateHints() {
  // The empty field names the form it expects, and so does its tooltip, in the window's
  // language.
  const QString pattern = d->Form().Pattern();
  LineEdit()->setPlaceholderText(pattern);
  setToolTip(pattern);
}

void TDateEdit::showEvent(QShowEvent *event) {
  // The guard covers the hints alone, so the base class still handles the event when they fail.
  Guard([this] { UpdateHints(); });
  TField::showEvent(event);
}

TCommitResult TDateEdit::Validate() {
  return d->Validate();
}

QToolButton *TDateEdit::DropDownButton() const {
  return d->Button;
}

void TDateEdit::NameButtons() {
  d->Button->setAccessibleName(LoadResString(PlatformTexts::SOpenCalendar));
}

QWidget *TDateEdit::Popup() const {
  return d->Popup;
}

void TDateEdit::ShowPopup() {
  if (d->Popup == nullptr) d->BuildPopup();
  // Repeated at each opening, so that a language or locale changed since the last one takes
  // effect. The form is set before the date is selected below, because SetForm may cancel an entry
  // and restore an older date.
  d->Popup->UpdateTexts();
  d->Popup->UseWindowLanguage();
  // Dates typed into the calendar are read as the field reads them.
  d->Entry->SetForm(d->Form());
  NameCalendar(d->Popup->Calendar, LoadResString(PlatformTexts::SPreviousMonth),
               LoadResString(PlatformTexts::SNextMonth));
  // The calendar opens at the date typed so far, else at the value, else at today.
  QDate shown;
  // The pending text is only read here, not committed: closing the pop-up without a choice leaves
  // it pending. Text that is no date falls through to the value.
  if (IsModified()) shown = d->Read(Text().trimmed());
  if (!shown.isValid() && d->Value) shown = *d->Value;
  if (!shown.isValid()) shown = QDate::currentDate();
  d->Popup->Calendar->setSelectedDate(shown);
  d->Popup->adjustSize();

  const QSize size = d->Popup->sizeHint();
  // Right edges are aligned, just below the field: a field 120 wide with a pop-up 250 wide starts
  // it 130 to the left of the field.
  QPoint at = mapToGlobal(QPoint(width() - size.width(), height()));
  if (const QScreen *screen = this->screen()) {
    const QRect avail = screen->availableGeometry();
    // QRect::bottom() is the last row inside, hence the + 1. With a screen area ending at 1040, a
    // pop-up 220 high placed at 830 would reach 1050, so it goes above the field instead.
    if (at.y() + size.height() > avail.bottom() + 1)
      at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
    // The inner max keeps the upper bound from falling below the lower one when the pop-up is
    // wider than the screen, which std::clamp does not allow.
    at.setX(
        std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - size.width())));
    // Applied last, so a pop-up too tall for the space keeps its top edge visible.
    at.setY(std::max(at.y(), avail.top()));
  }
  d->Popup->move(at);
  d->Popup->show();
  d->Popup->Calendar->setFocus(Qt::PopupFocusReason);
}

bool TDateEdit::FilterEvent(QObject *watched, QEvent *event) {
  if (watched == LineEdit()) {
    switch (event->type()) {
    case QEvent::KeyPress: {
      const auto *key = static_cast<QKeyEvent *>(event);
      const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
      // F4 counts only without modifiers, which leaves Alt+F4 to the window.
      const bool f4 = key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier;
      if (altDown || f4) {
        ShowPopup();
        return true;
      }
      break;
    }
    default:
      break;
    }
    return false;
  }
  // The pop-up is null until first opened, and the widget check must precede the cast. Events of
  // widgets outside the pop-up fall through unhandled.
  if (d->Popup != nullptr && watched->isWidgetType() &&
      (watched == d->Popup || d->Popup->isAncestorOf(static_cast<QWidget *>(watched))) &&
      event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape ||
        (key->key() == Qt::Key_Up && (key->modifiers() & Qt::AltModifier)) ||
        key->key() == Qt::Key_F4) {
      // Closes without a change.
      d->Popup->hide();
      LineEdit()->setFocus(Qt::PopupFocusReason);
      return true;
    }
  }
  return false;
}
