#include "controls/memo.h"

#include <QTextDocument>

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
}

QString TMemo::Text() const {
  // The raw text keeps the user's characters (toPlainText would turn no-break spaces into
  // blanks); blocks are separated by U+2029, soft line breaks (Shift+Enter) are U+2028.
  QString text = document()->toRawText();
  QString result;
  result.reserve(text.size() + text.size() / 16);
  for (const QChar c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      result += QStringLiteral("\r\n");
    else
      result += c;
  }
  return result;
}

void TMemo::SetText(const QString &text) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(u'\r', u'\n');
  setPlainText(plain);
}
