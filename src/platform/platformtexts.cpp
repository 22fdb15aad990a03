/*
 * Keeps one replaceable translator that each load of a text consults, and fills the gaps in
 * formats.
 */
#include "platform/platformtexts.h"

namespace {
TResStringTranslator &Translator() {
  // Built at first use, so even a static initialiser elsewhere may install one.
  static TResStringTranslator translator;
  return translator;
}
} // namespace

void SetResStringTranslator(TResStringTranslator translator) {
  Translator() = std::move(translator);
}

QString LoadResString(const char *text) {
  const QString source = QString::fromUtf8(text);
  const auto &translator = Translator();
  return translator ? translator(source) : source;
}

QString FormatResString(const QString &format, const QStringList &args) {
  QString result;
  result.reserve(format.size());
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      // A gap without an argument becomes empty; a "%s" inside an argument stays, as only format
      // is scanned.
      if (next < args.size()) result += args[next];
      ++next;
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}
