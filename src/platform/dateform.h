#pragma once
// The form in which the date fields show and read dates: the short date form of the user's
// regional settings with a four-digit year, and the other forms typed entry accepts.

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

// A run of one letter of a date format ("dd", "MMM", "yyyy"), or the literal text between
// runs (Letter null; quotes taken off).
struct TDateFormatRun {
  QChar Letter;
  QString Text;
};
QList<TDateFormatRun> DateFormatRuns(const QString &format);

class TDateForm {
public:
  // regional: the locale of the user's date settings (LC_TIME; QLocale::system() in the
  // program). The plain C/POSIX locale has no date form of its own: day/month/year with
  // "/" and two-digit day and month, the request's own form.
  explicit TDateForm(const QLocale &regional);

  // The display form in the toolkit's notation, for instance "dd/MM/yyyy" or "M/d/yyyy".
  const QString &Format() const { return FFormat; }

  QString Text(const QDate &date) const;

  // Reads a typed date: the display form (a day or month of the form's two digits may also
  // come with one), a numeric day/month/year with "/", "-" or "." where the display form
  // puts the day first, and yyyy-mm-dd everywhere. Anything else is an invalid date.
  QDate Read(QStringView text) const;

  // The display form as a hint for the user, its letters in the current language (the
  // catalogue's forms of "dd", "mm" and "yyyy"): "jj/mm/aaaa" in French.
  QString Pattern() const;

private:
  QLocale FRegional;
  QString FFormat;
  bool FDayFirst = true;
};
