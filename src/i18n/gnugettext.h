#pragma once
// The translation machinery: the current language, the text domain, where catalogues
// lie, the lazy opening of a language's catalogue and the look-up of texts in it.

#include <QString>
#include <functional>
#include <optional>

// The only text domain of the program.
inline constexpr const char *DefaultTextDomain = "default";

// Platform start: sets the start-up language, the domain "default" and the catalogue
// directory (the executable's directory + "/locale"), and routes the platform's texts
// through the catalogue from now on. Look-ups are answered only on the calling thread.
void InitGnuGettext();
// Undoes InitGnuGettext: closes catalogues, removes the platform texts' route and forgets
// the language, the directory, the handlers and a charset problem met so far.
void DoneGnuGettext();

// The language the environment asks for: "LANG" up to its first ".", else the user's
// message locale when it reads ll_CC, else "C".
QString GetStartupLanguage();

QString GetCurrentLanguage();
// Makes code the current language; catalogues open so far are closed and the next
// look-up opens the new language's catalogue.
void UseLanguage(const QString &code);

// The folder that holds <language>/LC_MESSAGES/<domain>.mo; changing it closes the
// catalogues open so far.
QString GetCatalogueDirectory();
void SetCatalogueDirectory(const QString &directory);
// The file that holds the catalogue of domain for language code.
QString CataloguePath(const QString &code, const QString &domain);

// The translation of text in domain "default", or text itself.
QString GetText(const QString &text);
// The translation of text in domain (empty: "default"), or text itself.
QString DGetText(const QString &domain, const QString &text);
// The translation of text recorded under context ("context\x04text") if there is one,
// else that of text alone; nothing when the catalogue has neither or no catalogue is in
// use. An empty text is never looked up.
std::optional<QString> FindText(const QString &domain, const QString &context, const QString &text);

// Whether a catalogue without the UTF-8 charset has turned translation off for the run.
bool TranslationsTurnedOff();

// Shows the problem of a catalogue that cannot be used (caption, text). Without a
// handler the problem goes to standard error.
using TLocalizationProblemHandler =
    std::function<void(const QString &caption, const QString &text)>;
void SetLocalizationProblemHandler(TLocalizationProblemHandler handler);

// Called with every text before it is looked up (for tests that count look-ups).
using TLookupObserver = std::function<void(const QString &text)>;
void SetLookupObserver(TLookupObserver observer);
