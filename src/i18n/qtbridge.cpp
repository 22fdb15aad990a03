/*
 * Passes Qt's requests to FindText in the default domain and turns a miss into a null string. The
 * count n is ignored, so plural entries answer with their first form.
 */
#include "i18n/qtbridge.h"

#include "i18n/gnugettext.h"

TGettextQtTranslator::TGettextQtTranslator(QObject *parent) : QTranslator(parent) {}

QString TGettextQtTranslator::translate(const char *context, const char *sourceText,
                                        const char *disambiguation, int n) const {
  Q_UNUSED(disambiguation);
  Q_UNUSED(n);
  if (!sourceText || !*sourceText) return QString();
  return FindText(QString(), QString::fromUtf8(context), QString::fromUtf8(sourceText))
      .value_or(QString());
}

bool TGettextQtTranslator::isEmpty() const {
  return false;
}
