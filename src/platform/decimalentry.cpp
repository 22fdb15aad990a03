/*
 * Normalises a typed decimal number in one pass over its trimmed characters, without checking that
 * the others are digits.
 */
#include "platform/decimalentry.h"

QString DecimalEntryText(QStringView typed, QChar regionalSeparator, QChar regionalGroup,
                         bool commaAndPoint) {
  // With regional "," and group ".", "1.5" is refused unless commaAndPoint is set, rather than
  // guessed at.
  const bool point = commaAndPoint || regionalGroup != u'.';
  QString text = typed.trimmed().toString();
  int separators = 0;
  for (QChar &c : text) {
    const bool accepted =
        c == regionalSeparator || (point && c == u'.') || (commaAndPoint && c == u',');
    if (accepted) {
      c = u'.';
      ++separators;
    } else if (c == u',' || c == u'.' || c == regionalSeparator) {
      return QString();
    }
  }
  return separators > 1 ? QString() : text;
}
