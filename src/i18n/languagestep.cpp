/*
 * Sets the language before translating, because the walk writes texts of the current language into
 * the window's properties.
 */
#include "i18n/languagestep.h"

#include "i18n/gnugettext.h"
#include "i18n/translatecomponent.h"

#include <QString>

QString LanguageForRequest(QStringView langValue) {
  return langValue == u"us" ? QStringLiteral("en") : QStringLiteral("fr");
}

void RunLanguageStep(QStringView langValue, QObject *window) {
  UseLanguage(LanguageForRequest(langValue));
  TranslateComponent(window);
}
