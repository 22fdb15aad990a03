#pragma once
// The texts of a window's design file (.ui) that the translation shows in another language:
// every caption, text and tool tip, except a string marked comment="not translated" (a
// design placeholder that the set-up replaces). scripts/update-po extracts the same ones.

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

namespace DesignTexts {

inline const QStringList TranslatedProperties = {
    QStringLiteral("windowTitle"), QStringLiteral("text"), QStringLiteral("toolTip"),
    QStringLiteral("statusTip"), QStringLiteral("whatsThis")};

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
    } else if (xml.isStartElement() && xml.name() == u"string" &&
               TranslatedProperties.contains(property) &&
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
