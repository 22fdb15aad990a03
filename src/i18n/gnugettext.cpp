/*
 * Finds translations in catalogue files kept per domain, for one current language. A resource
 * string goes through the translator set by InitGnuGettext to GetText, DGetText and FindText,
 * which asks CatalogueOf; that opens a file at the first look-up in a domain and remembers the
 * outcome, a miss included. The functions share one state, and a change of language or directory
 * empties the remembered catalogues. A catalogue that does not declare UTF-8 stops translation
 * until InitGnuGettext or DoneGnuGettext resets the state.
 */
#include "i18n/gnugettext.h"

#include "i18n/mocatalog.h"
#include "platform/modulepath.h"
#include "platform/platformtexts.h"

#include <QFileInfo>
#include <QThread>
#include <clocale>
#include <cstdio>
#include <map>
#include <string>

namespace {

// What is known of one domain's catalogue for the current language.
struct TDomainCatalogue {
  // Tells a domain not yet looked for from one without a catalogue, so that a missing file is not
  // searched for at each look-up.
  bool Tried = false;
  std::optional<TMoCatalog> Catalog;
};

struct TGettextState {
  QString Language;
  QString Domain = QString::fromLatin1(DefaultTextDomain);
  QString Directory;
  std::map<QString, TDomainCatalogue> Domains;
  bool TurnedOff = false;
  // The thread that set the machinery up; look-ups from any other are not translated.
  QThread *Owner = nullptr;
  TLocalizationProblemHandler ProblemHandler;
  TLookupObserver Observer;
};

TGettextState &State() {
  static TGettextState state;
  return state;
}

// "de_DE" fits; "C" and "POSIX" do not, nor does a name with a modifier such as "de_DE@euro".
bool IsLanguageCode(QStringView code) {
  const auto isLetter = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  };
  return code.size() == 5 && isLetter(code[0]) && isLetter(code[1]) && code[2] == u'_' &&
         isLetter(code[3]) && isLetter(code[4]);
}

QString BeforeFirstDot(const QString &text) {
  return text.left(text.indexOf(u'.'));
}

// The user's message locale, without changing the process's own setting.
QString UserMessageLocale() {
  const char *current = std::setlocale(LC_MESSAGES, nullptr);
  // Copied, because a later setlocale may overwrite the returned characters; user is turned into a
  // QString before the restoring call for the same reason.
  const std::string saved = current ? current : "C";
  const char *user = std::setlocale(LC_MESSAGES, "");
  const QString result = user ? QString::fromLocal8Bit(user) : QString();
  std::setlocale(LC_MESSAGES, saved.c_str());
  return result;
}

void ReportProblem(const QString &caption, const QString &text) {
  // Copied: the handler may show a box whose own texts come back here.
  const TLocalizationProblemHandler handler = State().ProblemHandler;
  if (handler) {
    handler(caption, text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Opens the catalogue of the current language for domain: the full code first, then its
// first two characters. A file that is not a catalogue counts as none.
std::optional<TMoCatalog> OpenCatalogue(const QString &domain) {
  auto &state = State();
  // "de_DE" tries de_DE, then de; "C" is tried alone, and an empty language opens nothing.
  QStringList codes;
  if (!state.Language.isEmpty()) codes << state.Language;
  if (state.Language.size() > 2) codes << state.Language.left(2);
  for (const QString &code : codes) {
    const QString path = CataloguePath(code, domain);
    if (!QFileInfo(path).isFile()) continue;
    auto catalog = TMoCatalog::FromFile(path);
    if (!catalog) continue;
    if (!catalog->DeclaresUtf8()) {
      // Off before the box: the box's own texts are looked up while it is shown.
      state.TurnedOff = true;
      state.Domains.clear();
      ReportProblem(QStringLiteral("Localization problem"),
                    QStringLiteral("The translation for the language code %1 (in %2) does not "
                                   "have charset=utf-8 in its Content-Type. Translations are "
                                   "turned off.")
                        .arg(state.Language, path));
      return std::nullopt;
    }
    return catalog;
  }
  return std::nullopt;
}

const TMoCatalog *CatalogueOf(const QString &domain) {
  auto &state = State();
  {
    // This reference must end before OpenCatalogue runs, which may clear the map. Tried is set
    // first, so a look-up that comes back in meanwhile finds no catalogue instead of opening it
    // again.
    auto &entry = state.Domains[domain];
    if (entry.Tried) return entry.Catalog ? &*entry.Catalog : nullptr;
    entry.Tried = true;
  }
  auto catalog = OpenCatalogue(domain);
  // Returns before Domains[domain] would put an entry back into the map just cleared.
  if (state.TurnedOff) return nullptr;
  auto &entry = state.Domains[domain];
  entry.Catalog = std::move(catalog);
  return entry.Catalog ? &*entry.Catalog : nullptr;
}

void CloseCatalogues() {
  State().Domains.clear();
}

} // namespace

void InitGnuGettext() {
  // Resets everything, so a problem handler or observer set earlier is gone and has to be set
  // again after InitGnuGettext.
  DoneGnuGettext();
  auto &state = State();
  state.Language = GetStartupLanguage();
  state.Directory = GetModuleDirectory() + QStringLiteral("/locale");
  state.Owner = QThread::currentThread();
  SetResStringTranslator([](const QString &text) { return GetText(text); });
}

void DoneGnuGettext() {
  SetResStringTranslator({});
  State() = TGettextState();
}

QString GetStartupLanguage() {
  const QString lang = qEnvironmentVariable("LANG");
  // LANG wins and is not checked for its form: "de_DE.UTF-8" gives "de_DE". The message locale is
  // asked only when LANG is empty, and must look like a language code.
  if (!lang.isEmpty()) return BeforeFirstDot(lang);
  const QString user = BeforeFirstDot(UserMessageLocale());
  if (IsLanguageCode(user)) return user;
  return QStringLiteral("C");
}

QString GetCurrentLanguage() {
  return State().Language;
}

void UseLanguage(const QString &code) {
  State().Language = code;
  // Without this, look-ups would go on using the catalogues of the former language. TurnedOff
  // stays as it is.
  CloseCatalogues();
}

QString GetCatalogueDirectory() {
  return State().Directory;
}

void SetCatalogueDirectory(const QString &directory) {
  State().Directory = directory;
  CloseCatalogues();
}

QString CataloguePath(const QString &code, const QString &domain) {
  return State().Directory + u'/' + code + QStringLiteral("/LC_MESSAGES/") + domain +
         QStringLiteral(".mo");
}

std::optional<QString> FindText(const QString &domain, const QString &context,
                                const QString &text) {
  // In a catalogue the empty text is the key of the header entry, which must not come out as a
  // translation.
  if (text.isEmpty()) return std::nullopt;
  auto &state = State();
  if (state.Owner && QThread::currentThread() != state.Owner) return std::nullopt;
  if (state.Observer) state.Observer(text);
  if (state.TurnedOff) return std::nullopt;
  const TMoCatalog *catalog = CatalogueOf(domain.isEmpty() ? state.Domain : domain);
  if (!catalog) return std::nullopt;
  // An entry whose translation is empty stands for no translation.
  if (!context.isEmpty()) {
    // Catalogues store a text with context as context, U+0004, text. When that gives no
    // translation, the text is tried without its context below.
    auto found = catalog->Translate(context + QChar(0x04) + text);
    if (found && !found->isEmpty()) return found;
  }
  auto found = catalog->Translate(text);
  if (found && found->isEmpty()) return std::nullopt;
  return found;
}

QString DGetText(const QString &domain, const QString &text) {
  // Whatever the reason for finding nothing, the caller gets its own text back.
  return FindText(domain, QString(), text).value_or(text);
}

QString GetText(const QString &text) {
  return DGetText(QString(), text);
}

bool TranslationsTurnedOff() {
  return State().TurnedOff;
}

void SetLocalizationProblemHandler(TLocalizationProblemHandler handler) {
  State().ProblemHandler = std::move(handler);
}

void SetLookupObserver(TLookupObserver observer) {
  State().Observer = std::move(observer);
}
