/*
 * Takes the regional short date form, widens its year to four digits and uses the result to write
 * dates, read typed ones and build an input hint. DateFormatRuns splits a format into letter runs
 * and literals, and the widening, the reading and the hint all walk those runs. The constructor
 * settles the form and whether the day comes first; the const methods only read them. Reading
 * tries the display form, then a numeric day-first form, then year-month-day, and the first
 * numeric pattern that matches decides, even when the date it yields is invalid.
 */
#include "platform/dateform.h"

#include "platform/platformtexts.h"

#include <QRegularExpression>

namespace {

// The short form with its year widened to four digits.
QString FourDigitYear(const QString &format) {
  QString widened;
  // The runs arrive without their quotes, so a literal that holds a letter or a quote is quoted
  // again; otherwise its letters would turn into fields. "d 'de' MMM yy" becomes "d 'de' MMM
  // yyyy".
  for (const TDateFormatRun &run : DateFormatRuns(format)) {
    if (run.Letter == u'y')
      widened += QStringLiteral("yyyy");
    else if (run.Letter.isNull())
      widened += run.Text.contains(u'\'') ||
                         run.Text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))
                     ? u'\'' + QString(run.Text).replace(u'\'', QStringLiteral("''")) + u'\''
                     : run.Text;
    else
      widened += run.Text;
  }
  return widened;
}

// day, month and year are capture group numbers. An impossible date such as 31/02/2024 gives an
// invalid QDate.
QDate DayMonthYear(const QRegularExpressionMatch &match, int day, int month, int year) {
  return QDate(match.captured(year).toInt(), match.captured(month).toInt(),
               match.captured(day).toInt());
}

} // namespace

QList<TDateFormatRun> DateFormatRuns(const QString &format) {
  QList<TDateFormatRun> runs;
  // end starts one past i, so each pass consumes at least one character: "dd/MM" gives "dd", "/"
  // and "MM".
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    qsizetype end = i + 1;
    if (c == u'\'') {
      // A quoted literal ('' is a quote).
      QString literal;
      // A literal that is never closed runs to the end of the format.
      for (; end < format.size(); ++end) {
        if (format[end] == u'\'') {
          if (end + 1 < format.size() && format[end + 1] == u'\'') {
            literal += u'\'';
            ++end;
            continue;
          }
          ++end;
          break;
        }
        literal += format[end];
      }
      runs.append({QChar(), literal});
    } else if (c.isLetter()) {
      while (end < format.size() && format[end] == c)
        ++end;
      runs.append({c, format.mid(i, end - i)});
    } else {
      while (end < format.size() && !format[end].isLetter() && format[end] != u'\'')
        ++end;
      runs.append({QChar(), format.mid(i, end - i)});
    }
    i = end;
  }
  return runs;
}

TDateForm::TDateForm(const QLocale &regional) : FRegional(regional) {
  // The C locale's own short form is the toolkit's neutral "d MMM yyyy"; the system locale
  // reports it for the date settings alone, whatever the other categories say.
  if (regional.dateFormat(QLocale::ShortFormat) == QLocale::c().dateFormat(QLocale::ShortFormat))
    FFormat = QStringLiteral("dd/MM/yyyy");
  else
    FFormat = FourDigitYear(regional.dateFormat(QLocale::ShortFormat));
  const qsizetype day = FFormat.indexOf(u'd');
  const qsizetype month = FFormat.indexOf(u'M');
  FDayFirst = day >= 0 && (month < 0 || day < month);
}

QString TDateForm::Text(const QDate &date) const {
  return FRegional.toString(date, FFormat);
}

QDate TDateForm::Read(QStringView typed) const {
  const QString text = typed.trimmed().toString();

  // The display form. Numeric fields are matched here (one or two digits for a day or
  // month, exactly four for the year); names of months or days are left to the locale.
  QString pattern;
  // Groups count from 1, so 0 means the field is absent. "M/d/yyyy" gives month 1, day 2 and year
  // 3.
  int dayGroup = 0, monthGroup = 0, yearGroup = 0, groups = 0;
  bool numeric = true;
  for (const TDateFormatRun &run : DateFormatRuns(FFormat)) {
    if (run.Letter.isNull()) {
      pattern += QRegularExpression::escape(run.Text);
    } else if (run.Letter == u'd' && run.Text.size() <= 2) {
      pattern += QStringLiteral("(\\d{1,2})");
      dayGroup = ++groups;
    } else if (run.Letter == u'M' && run.Text.size() <= 2) {
      pattern += QStringLiteral("(\\d{1,2})");
      monthGroup = ++groups;
    } else if (run.Letter == u'y' && run.Text.size() == 4) {
      pattern += QStringLiteral("(\\d{4})");
      yearGroup = ++groups;
    } else {
      numeric = false;
    }
  }
  if (numeric && dayGroup && monthGroup && yearGroup) {
    const QRegularExpression shown(QRegularExpression::anchoredPattern(pattern));
    const QRegularExpressionMatch match = shown.match(text);
    if (match.hasMatch()) return DayMonthYear(match, dayGroup, monthGroup, yearGroup);
  } else if (!numeric) {
    const QDate date = FRegional.toDate(text, FFormat);
    // Four digits in a row are required, so a year typed with two digits is not accepted here.
    if (date.isValid() && text.contains(QRegularExpression(QStringLiteral("\\d{4}")))) return date;
  }

  // The request's own order, wherever the display form puts the day first.
  if (FDayFirst) {
    // The \2 demands the same separator twice: 5-3-2024 matches, 5/3-2024 does not. The separator
    // is group 2, hence groups 1, 3 and 4 below.
    static const QRegularExpression dayFirst(
        QStringLiteral("^(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{4})$"));
    const QRegularExpressionMatch match = dayFirst.match(text);
    if (match.hasMatch()) return DayMonthYear(match, 1, 3, 4);
  }

  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
  const QRegularExpressionMatch match = iso.match(text);
  if (match.hasMatch()) return DayMonthYear(match, 3, 2, 1);
  return QDate();
}

QString TDateForm::Pattern() const {
  QString hint;
  // A month shown by name, such as "MMM", keeps its own letters in the hint.
  for (const TDateFormatRun &run : DateFormatRuns(FFormat)) {
    if (run.Letter == u'd')
      hint += LoadResString(PlatformTexts::SDayPlaceholder);
    else if (run.Letter == u'M')
      hint += run.Text.size() <= 2 ? LoadResString(PlatformTexts::SMonthPlaceholder) : run.Text;
    else if (run.Letter == u'y')
      hint += LoadResString(PlatformTexts::SYearPlaceholder);
    else
      hint += run.Text;
  }
  return hint;
}
