#include "controls/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The places where the text's segments of a kind begin, from 0 to the text's length
// (included). Single-line text is one line, one paragraph. Every loop moves forward, so a
// query ends whatever the text.
std::vector<int> SegmentStarts(const QString &text, QAccessible::TextBoundaryType type) {
  const int length = int(text.size());
  std::vector<int> starts{0};
  if (length == 0) return starts;
  QTextBoundaryFinder::BoundaryType kind = QTextBoundaryFinder::Grapheme;
  switch (type) {
  case QAccessible::CharBoundary:
    break;
  case QAccessible::WordBoundary:
    kind = QTextBoundaryFinder::Word;
    break;
  case QAccessible::SentenceBoundary:
    kind = QTextBoundaryFinder::Sentence;
    break;
  default:
    starts.push_back(length);
    return starts;
  }
  QTextBoundaryFinder finder(kind, text);
  for (int last = 0;;) {
    const qsizetype next = finder.toNextBoundary();
    if (next <= last || next >= length) break;
    last = int(next);
    // A word segment runs from the start of a word to the start of the next one.
    if (kind != QTextBoundaryFinder::Word ||
        (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
      starts.push_back(last);
  }
  starts.push_back(length);
  return starts;
}

// The segment that holds offset (shift 0), the one before it (-1) or after it (+1). At the
// end of the text, the last word, sentence or line is the one there, as a screen reader
// asks for it when the cursor has reached the end; a character there is none.
QString Segment(const QString &text, QAccessible::TextBoundaryType type, int offset, int shift,
                int *start, int *end) {
  const int length = int(text.size());
  *start = *end = -1;
  if (offset < 0 || offset > length) return {};
  const std::vector<int> starts = SegmentStarts(text, type);
  const int segments = int(starts.size()) - 1;
  int index = int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  if (index >= segments) index = type == QAccessible::CharBoundary ? segments : segments - 1;
  index += shift;
  if (index < 0 || segments == 0) {
    *start = *end = 0;
    return {};
  }
  if (index >= segments) {
    *start = *end = length;
    return {};
  }
  *start = starts[size_t(index)];
  *end = starts[size_t(index) + 1];
  return text.mid(*start, *end - *start);
}

// A line editor: the text, editable-text and (for a spin field's editor) value interfaces.
class TAccessibleLineEdit : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface,
                            public QAccessibleValueInterface {
public:
  TAccessibleLineEdit(QLineEdit *edit, ISpinValue *spin)
      : QAccessibleWidget(edit, spin ? QAccessible::SpinBox : QAccessible::EditableText),
        FSpin(spin) {}

  QLineEdit *Edit() const { return static_cast<QLineEdit *>(widget()); }

  void *interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
    case QAccessible::TextInterface:
      return static_cast<QAccessibleTextInterface *>(this);
    case QAccessible::EditableTextInterface:
      return static_cast<QAccessibleEditableTextInterface *>(this);
    case QAccessible::ValueInterface:
      return FSpin ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
    default:
      return QAccessibleWidget::interface_cast(type);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (Edit()->isReadOnly())
      state.readOnly = true;
    else
      state.editable = true;
    state.selectableText = true;
    return state;
  }

  // The value is the text; the description says what the field expects (its placeholder,
  // as a date field's form) after what the field says of its text ("empty").
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Edit()->text();
    QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Description) {
      const QString hint = Edit()->placeholderText();
      if (!hint.isEmpty() && !text.contains(hint))
        text = text.isEmpty() ? hint : text + QStringLiteral(", ") + hint;
    }
    return text;
  }
  void setText(QAccessible::Text kind, const QString &text) override {
    if (kind == QAccessible::Value && !Edit()->isReadOnly())
      Edit()->setText(text);
    else
      QAccessibleWidget::setText(kind, text);
  }

  // Text.
  void selection(int index, int *start, int *end) const override {
    *start = *end = 0;
    if (index != 0 || !Edit()->hasSelectedText()) return;
    *start = Edit()->selectionStart();
    *end = *start + int(Edit()->selectedText().size());
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const int length = characterCount();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    Edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    const QString text = Edit()->text();
    start = std::clamp(start, 0, int(text.size()));
    end = end < 0 ? int(text.size()) : std::clamp(end, start, int(text.size()));
    return text.mid(start, end - start);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                           int *end) const override {
    return Segment(Edit()->text(), type, Offset(offset), -1, start, end);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                       int *end) const override {
    return Segment(Edit()->text(), type, Offset(offset), 0, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                          int *end) const override {
    return Segment(Edit()->text(), type, Offset(offset), 1, start, end);
  }
  int characterCount() const override { return int(Edit()->text().size()); }
  QRect characterRect(int offset) const override {
    const QLineEdit *edit = Edit();
    const QString text = edit->text();
    if (offset < 0 || offset >= text.size()) return {};
    // The text's origin follows from where the cursor is drawn, scrolled as it is.
    const QFontMetrics metrics = edit->fontMetrics();
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int origin =
        cursor.center().x() - metrics.horizontalAdvance(text.left(edit->cursorPosition()));
    const QRect rect(origin + metrics.horizontalAdvance(text.left(offset)), cursor.top(),
                     metrics.horizontalAdvance(text.mid(offset, 1)), cursor.height());
    return QRect(edit->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint &point) const override {
    const QPoint local = Edit()->mapFromGlobal(point);
    return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
  }
  void scrollToSubstring(int start, int) override { Edit()->setCursorPosition(start); }
  // The whole text is one run of attributes: a reader that reads run by run reads it whole.
  QString attributes(int offset, int *start, int *end) const override {
    const int length = characterCount();
    if (offset < 0 || offset > length) {
      *start = *end = -1;
      return {};
    }
    *start = 0;
    *end = length;
    return {};
  }

  // Editable text.
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString &text) override {
    if (Edit()->isReadOnly()) return;
    QString now = Edit()->text();
    start = std::clamp(start, 0, int(now.size()));
    end = std::clamp(end, start, int(now.size()));
    Edit()->setText(now.replace(start, end - start, text));
  }

  // Value (spin fields).
  QVariant currentValue() const override { return FSpin->AccessibleValue(); }
  void setCurrentValue(const QVariant &value) override {
    if (!Edit()->isReadOnly()) FSpin->SetAccessibleValue(value.toDouble());
  }
  QVariant maximumValue() const override { return FSpin->AccessibleMaximum(); }
  QVariant minimumValue() const override { return FSpin->AccessibleMinimum(); }
  QVariant minimumStepSize() const override { return FSpin->AccessibleStep(); }

private:
  // -2 asks for the cursor's place.
  int Offset(int offset) const { return offset == -2 ? cursorPosition() : offset; }

  ISpinValue *FSpin;
};

// The calendar's grid as a screen reader needs it: named after the month shown, with one
// item, the selected day, named in full ("mardi 5 mars 2012"). The toolkit's grid is read
// as a table of day numbers, a whole week at each move. Each day is an object of its own,
// so that moving to another day moves a screen reader's focus.
class TAccessibleCalendarDay;

class TAccessibleCalendarGrid : public QAccessibleWidget {
public:
  TAccessibleCalendarGrid(QWidget *view, QCalendarWidget *calendar)
      : QAccessibleWidget(view, QAccessible::List), FCalendar(calendar) {}
  ~TAccessibleCalendarGrid() override;

  QCalendarWidget *Calendar() const { return FCalendar; }
  QWidget *View() const { return widget(); }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && FCalendar) {
      const QLocale locale = FCalendar->locale();
      return QStringLiteral("%1 %2").arg(
          locale.standaloneMonthName(FCalendar->monthShown(), QLocale::LongFormat),
          QString::number(FCalendar->yearShown()));
    }
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return FCalendar ? 1 : 0; }
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *focusChild() const override {
    return widget()->hasFocus() ? child(0) : nullptr;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    return rect().contains(x, y) ? child(0) : nullptr;
  }

private:
  QPointer<QCalendarWidget> FCalendar;
  mutable QAccessible::Id FDay = 0;
  mutable QDate FDayDate;
};

class TAccessibleCalendarDay : public QAccessibleInterface {
public:
  TAccessibleCalendarDay(TAccessibleCalendarGrid *grid, QDate date) : FGrid(grid), FDate(date) {}
  bool isValid() const override { return FGrid->isValid() && FGrid->Calendar() != nullptr; }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return FGrid->window(); }
  QAccessibleInterface *parent() const override { return FGrid; }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    const QCalendarWidget *calendar = FGrid->Calendar();
    if (kind != QAccessible::Name || calendar == nullptr) return {};
    return calendar->locale().toString(FDate, QLocale::LongFormat);
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override { return FGrid->rect(); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.selectable = true;
    state.selected = true;
    state.focused = FGrid->View()->hasFocus();
    state.invisible = !FGrid->View()->isVisible();
    return state;
  }

private:
  TAccessibleCalendarGrid *FGrid;
  QDate FDate;
};

TAccessibleCalendarGrid::~TAccessibleCalendarGrid() {
  if (FDay != 0) QAccessible::deleteAccessibleInterface(FDay);
}

QAccessibleInterface *TAccessibleCalendarGrid::child(int index) const {
  // Every cell of the grid stands for the selected day: the grid's own focus events name
  // the cell that the keyboard moved to.
  if (index < 0 || !FCalendar) return nullptr;
  const QDate date = FCalendar->selectedDate();
  if (FDay != 0 && date != FDayDate) {
    QAccessible::deleteAccessibleInterface(FDay);
    FDay = 0;
  }
  if (FDay == 0) {
    FDayDate = date;
    FDay = QAccessible::registerAccessibleInterface(
        new TAccessibleCalendarDay(const_cast<TAccessibleCalendarGrid *>(this), date));
  }
  return QAccessible::accessibleInterface(FDay);
}

int TAccessibleCalendarGrid::indexOfChild(const QAccessibleInterface *child) const {
  return child != nullptr && FDay != 0 && child == QAccessible::accessibleInterface(FDay) ? 0 : -1;
}

QCalendarWidget *CalendarOf(QObject *view) {
  for (QObject *o = view ? view->parent() : nullptr; o != nullptr; o = o->parent())
    if (auto *calendar = qobject_cast<QCalendarWidget *>(o)) return calendar;
  return nullptr;
}

QAccessibleInterface *CreateInterface(const QString &className, QObject *object) {
  if (className == QLatin1String("TFieldEditor") || className == QLatin1String("QLineEdit")) {
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (edit == nullptr) return nullptr;
    return new TAccessibleLineEdit(edit, dynamic_cast<ISpinValue *>(edit->parentWidget()));
  }
  if (className == QLatin1String("QCalendarView")) {
    auto *view = qobject_cast<QWidget *>(object);
    if (QCalendarWidget *calendar = CalendarOf(object); view != nullptr && calendar != nullptr)
      return new TAccessibleCalendarGrid(view, calendar);
  }
  return nullptr;
}

void Notify(QObject *object, QAccessible::Event type, int child) {
  if (!QAccessible::isActive() || object == nullptr) return;
  QAccessibleEvent event(object, type);
  if (child >= 0) event.setChild(child);
  QAccessible::updateAccessibility(&event);
}

// Tells a screen reader of the calendar's changes: the day item gets the focus with the
// grid, and its name changes with the selected date.
class TCalendarNotifier : public QObject {
public:
  TCalendarNotifier(QCalendarWidget *calendar, QWidget *view) : QObject(calendar), FView(view) {
    view->installEventFilter(this);
    connect(calendar, &QCalendarWidget::selectionChanged, this, [this] {
      if (FView && FView->hasFocus()) Notify(FView, QAccessible::Focus, 0);
    });
    connect(calendar, &QCalendarWidget::currentPageChanged, this,
            [this] { Notify(FView, QAccessible::NameChanged, -1); });
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FView && event->type() == QEvent::FocusIn) {
      // After the grid's own focus event, which the toolkit sends once the change is over.
      QTimer::singleShot(0, this, [this] {
        if (FView && FView->hasFocus()) Notify(FView, QAccessible::Focus, 0);
      });
    }
    return false;
  }

private:
  QPointer<QWidget> FView;
};

} // namespace

void InstallAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(CreateInterface);
}

void NotifyValueChanged(QLineEdit *editor, double value) {
  if (!QAccessible::isActive() || editor == nullptr) return;
  QAccessibleValueChangeEvent event(editor, value);
  QAccessible::updateAccessibility(&event);
}

void NotifyItemFocused(QWidget *view, int row) {
  if (row >= 0) Notify(view, QAccessible::Focus, row);
}

void NameCalendar(QCalendarWidget *calendar, const QString &previousMonth,
                  const QString &nextMonth) {
  const std::pair<const char *, QString> buttons[] = {{"qt_calendar_prevmonth", previousMonth},
                                                      {"qt_calendar_nextmonth", nextMonth},
                                                      {"qt_calendar_monthbutton", QString()},
                                                      {"qt_calendar_yearbutton", QString()}};
  // Every button of the navigation bar is reached with Tab; the month and year buttons are
  // named by the month and year they show.
  for (const auto &[name, text] : buttons) {
    if (auto *button = calendar->findChild<QToolButton *>(QLatin1String(name))) {
      if (!text.isEmpty()) button->setAccessibleName(text);
      button->setFocusPolicy(Qt::TabFocus);
    }
  }
  const char *const notified = "qn_accessible_notifier";
  if (calendar->property(notified).toBool()) return;
  if (auto *view = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"))) {
    new TCalendarNotifier(calendar, view);
    calendar->setProperty(notified, true);
  }
}
