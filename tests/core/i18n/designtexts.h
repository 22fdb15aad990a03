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

inline QStringList OfWindow() {
  return Read(QStringLiteral(QUILLON_SOURCE_DIR "/src/selector/fxmain.ui"));
}

} // namespace DesignTexts
