/*
 * Drops each marking "&"; "A&&B" gives "A&B", and a lone final "&" vanishes.
 */
#include "controls/mnemonics.h"

QString WithoutMnemonics(const QString &caption) {
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (++i == caption.size()) break;
    }
    text += caption[i];
  }
  return text;
}
