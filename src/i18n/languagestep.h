#pragma once
// The language step of the window's creation: the request's "lang" chooses English or
// French, then the window is translated once.

#include <QString>
#include <QStringView>

class QObject;

// "en" when langValue is exactly "us", "fr" for anything else.
QString LanguageForRequest(QStringView langValue);

// UseLanguage(LanguageForRequest(langValue)), then TranslateComponent(window).
void RunLanguageStep(QStringView langValue, QObject *window);
