// Arbitrary bytes as a catalogue: read from memory with its header checked and texts
// looked up, then placed as the French catalogue and opened by the translation machinery
// the way the program opens it, with the window's texts, the toolkit's and the platform's
// messages looked up through it.

#include "../core/i18n/designtexts.h"
#include "fuzzcheck.h"

#include "i18n/gnugettext.h"
#include "i18n/mocatalog.h"
#include "i18n/qtbridge.h"
#include "platform/platformtexts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString CatalogueRoot;
volatile unsigned Sink = 0;

// The texts the program looks up: the window's (from its design), then some of the
// platform's.
QStringList Texts;

void CheckCatalogue(const TMoCatalog &catalog, QByteArrayView bytes) {
  const std::optional<QString> contentType = catalog.ContentType();
  FUZZ_CHECK(catalog.DeclaresUtf8() ==
                 (contentType && contentType->toUpper().contains(QStringLiteral("CHARSET=UTF-8"))),
             "DeclaresUtf8 does not follow the Content-Type line");
  if (contentType)
    FUZZ_CHECK(catalog.Header().contains(*contentType), "the Content-Type is not the header's");
  FUZZ_CHECK(catalog.Count() >= 0, "a negative entry count");

  for (const QString &source : Texts) {
    const std::optional<QByteArrayView> raw = catalog.Find(source.toUtf8());
    const std::optional<QString> translated = catalog.Translate(source);
    FUZZ_CHECK(raw.has_value() == translated.has_value(), "Find and Translate disagree");
  }
  // Identifiers taken from the bytes themselves: the NUL-ended strings a catalogue holds.
  qsizetype start = 0;
  for (int n = 0; n < 256 && start < bytes.size(); ++n) {
    qsizetype end = bytes.indexOf('\0', start);
    if (end < 0) end = bytes.size();
    // Every byte of a translation found is read, so one that reaches past the data shows.
    if (const auto value = catalog.Find(bytes.sliced(start, end - start)))
      for (const char c : *value)
        Sink = Sink + quint8(c);
    start = end + 1;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char pattern[] = "/tmp/quillon-fuzz-catalogue-XXXXXX";
  const char *dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  CatalogueRoot = QString::fromLocal8Bit(dir);
  QDir().mkpath(CatalogueRoot + QStringLiteral("/fr/LC_MESSAGES"));
  std::atexit([] { QDir(CatalogueRoot).removeRecursively(); });
  Texts = DesignTexts::OfWindow();
  if (Texts.isEmpty()) std::abort(); // the design file was not found
  for (const char *text :
       {PlatformTexts::SFOpenErrorEx, PlatformTexts::SToday, PlatformTexts::SInvalidInteger})
    Texts << QString::fromUtf8(text);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

  const std::optional<TMoCatalog> catalog = TMoCatalog::FromData(bytes);
  if (catalog) CheckCatalogue(*catalog, bytes);

  // The same bytes at the French catalogue's place, opened by the machinery.
  {
    QFile file(CatalogueRoot + QStringLiteral("/fr/LC_MESSAGES/default.mo"));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(bytes) == bytes.size(),
               "the catalogue could not be placed");
  }
  InitGnuGettext();
  SetCatalogueDirectory(CatalogueRoot);
  int problems = 0;
  SetLocalizationProblemHandler([&problems](const QString &, const QString &) { ++problems; });
  UseLanguage(QStringLiteral("fr"));

  for (const QString &source : Texts) {
    const QString shown = GetText(source);
    if (!catalog || !catalog->DeclaresUtf8()) {
      FUZZ_CHECK(shown == source, "a text was translated without a usable catalogue");
    } else {
      const std::optional<QString> entry = catalog->Translate(source);
      FUZZ_CHECK(shown == (entry && !entry->isEmpty() ? *entry : source),
                 "the machinery's translation is not the catalogue's");
    }
  }
  FUZZ_CHECK(problems == (catalog && !catalog->DeclaresUtf8() ? 1 : 0),
             "the charset problem was not reported exactly once");
  FUZZ_CHECK(TranslationsTurnedOff() == (problems == 1),
             "translations not turned off after the problem");

  // Platform messages and the toolkit's texts through the same catalogue.
  (void)FormatResString(LoadResString(PlatformTexts::SFOpenErrorEx),
                        {QStringLiteral("/x"), QStringLiteral("y")});
  (void)FormatResString(LoadResString(PlatformTexts::SInvalidInteger), {QStringLiteral("5/")});
  TGettextQtTranslator translator;
  (void)translator.translate("QPlatformTheme", "OK");
  (void)translator.translate("QLineEdit", "&Copy", nullptr, -1);

  DoneGnuGettext();
  return 0;
}
