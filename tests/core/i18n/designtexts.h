#pragma once
// The texts of a window's design file (.ui) that the translation shows in another language:
// every string property but the design's layout keys (qn...), the properties that never
// hold language, and a string marked comment="not translated" (a design placeholder that
// the set-up replaces). scripts/update-po extracts the same ones.

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

namespace DesignTexts {

inline bool HoldsLanguage(const QString &property) {
  static const QStringList never = {QStringLiteral("objectName"), QStringLiteral("styleSheet"),
                                    QStringLiteral("inputMask"), QStringLiteral("displayFormat"),
                                    QStringLiteral("windowFilePath")};
  return !property.isEmpty() && !property.startsWith(u"qn") && !never.contains(property);
}

// The texts in the order of the file, each once; empty when the file cannot be read.
inline QStringList Read(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList texts;
  QXmlStreamReader xml(&file);
  QString property;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"property") {
      property = xml.attributes().value(QLatin1StringView("name")).toString();
    } else if (xml.isEndElement() && xml.name() == u"property") {
      property.clear();
    } else if (xml.isStartElement() && xml.name() == u"string" && HoldsLanguage(property) &&
               xml.attributes().value(QLatin1StringView("comment")) != u"not translated") {
      const QString text = xml.readElementText();
      if (!text.isEmpty() && !texts.contains(text)) texts << text;
    }
  }
  return xml.hasError() ? QStringList() : texts;
}

// The texts of the Selector window's design: its frame, then its sections, each once.
inline QStringList OfWindow() {
  QStringList texts;
  for (const char *part : {"", "_period", "_date", "_range", "_memo", "_list"}) {
    for (const QString &text : Read(QStringLiteral(QUILLON_SOURCE_DIR "/src/selector/fxmain%1.ui")
                                        .arg(QLatin1StringView(part))))
      if (!texts.contains(text)) texts << text;
  }
  return texts;
}

} // namespace DesignTexts
