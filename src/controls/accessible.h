#pragma once
// The window's own accessible interfaces where the toolkit's cannot be relied on: the line
// editors of the fields and of the filter answer every text query (the toolkit's loop for
// ever on a word asked for at the end of the text) and report their text as one attribute
// run, and the editor of a spin field is a spin button with a value.

#include <QString>

class QCalendarWidget;
class QLineEdit;
class QWidget;

// Installs the interfaces' factory; once, after the application object exists.
void InstallAccessibleInterfaces();

// What a spin button's value interface reads from its field; the spin field provides it.
class ISpinValue {
public:
  virtual ~ISpinValue() = default;
  virtual double AccessibleValue() const = 0;
  virtual void SetAccessibleValue(double value) = 0;
  // The bounds in force; no bound reads as the largest number of that sign.
  virtual double AccessibleMinimum() const = 0;
  virtual double AccessibleMaximum() const = 0;
  virtual double AccessibleStep() const = 0;
};

// Tells a screen reader of a changed value, as the field shows it (editor: a spin field's).
void NotifyValueChanged(QLineEdit *editor, double value);
// Tells a screen reader that the item in this row is focused, as when the list gets the focus.
void NotifyItemFocused(QWidget *view, int row);

// Names the calendar after the month and year it shows, in its locale's words, and its
// navigation buttons; keeps the name as the month changes.
void NameCalendar(QCalendarWidget *calendar, const QString &previousMonth,
                  const QString &nextMonth);
