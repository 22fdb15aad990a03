#pragma once
// Typed entry in a month calendar: digits typed into the calendar edit the date it shows,
// section by section in the date field's own form, from the date shown; the calendar
// follows each change, Return takes the date, Escape gives up the entry.

#include "platform/dateform.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <vector>

class QCalendarWidget;
class QLabel;

class TCalendarEntry : public QObject {
  Q_OBJECT
public:
  // Replaces the calendar's own typed entry, which reads the calendar's locale (its
  // language) and starts from today. The entry line is "qn_dateedit_typed".
  explicit TCalendarEntry(QCalendarWidget *calendar);

  // The form typed dates are read in; a change ends an entry under way.
  void SetForm(const TDateForm &form);
  bool Typing() const { return FTyping; }
  // Ends an entry under way, the calendar back at the date it showed before.
  void Cancel();
  QLabel *Line() const { return FLine; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // A numeric part of the form: its letter ('d', 'M' or 'y') and its width in the form.
  struct TSection {
    QChar Letter;
    int Width = 0;
  };
  // The form as literal texts and sections, in order; a section's index is into FSections.
  struct TPiece {
    QString Literal;
    int Section = -1;
    QString Pattern; // a part that is not typed (a month's name), as the form writes it
  };

  bool Key(int key, const QString &text);
  void Start();
  void Type(int digit);
  void NextSection();
  void Erase();
  void Apply();
  int Value(QChar letter) const;
  void Show();

  QCalendarWidget *FCalendar;
  QLabel *FLine;
  TDateForm FForm;
  std::vector<TSection> FSections;
  std::vector<TPiece> FPieces;
  bool FTyping = false;
  QDate FStartDate;
  int FDay = 1, FMonth = 1, FYear = 2000;
  int FCurrent = 0; // the section being typed
  QString FBuffer;  // the digits typed into it so far
};
