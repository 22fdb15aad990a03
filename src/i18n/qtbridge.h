#pragma once
// Routes Qt's own texts (message-box buttons, context menus, the calendar) through the
// program's catalogue in the current language.

#include <QTranslator>

class TGettextQtTranslator : public QTranslator {
  Q_OBJECT
public:
  explicit TGettextQtTranslator(QObject *parent = nullptr);

  // The entry recorded under context first (msgctxt = the Qt class), then the text
  // alone; an empty text when the catalogue has neither, so Qt keeps its own.
  QString translate(const char *context, const char *sourceText,
                    const char *disambiguation = nullptr, int n = -1) const override;
  // Always false: Qt asks an installed translator only when it reports texts.
  bool isEmpty() const override;
};
