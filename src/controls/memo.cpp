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
  // Untouched, the memo answers the text it was given: the editor would turn line and
  // paragraph separators and NEL in it into line breaks of its own.
  if (!document()->isModified()) return FGivenText;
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

namespace {

// Breaking a line at a word boundary, Qt looks for the next boundary as far as the end of
// the paragraph: a run of many thousands of characters without a blank makes the layout
// quadratic (a 10 MB memo value takes hours). A run that long is broken anywhere anyway.
constexpr qsizetype LongestWordWrapped = 4096;

bool HasOverlongWord(QStringView text) {
  qsizetype run = 0;
  for (const QChar c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n')
      run = 0;
    else if (++run > LongestWordWrapped)
      return true;
  }
  return false;
}

} // namespace

void TMemo::SetText(const QString &text) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(u'\r', u'\n');
  const QTextOption::WrapMode mode = HasOverlongWord(plain)
                                         ? QTextOption::WrapAnywhere
                                         : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (mode != wordWrapMode()) {
    // The old text goes first, so that it is never laid out again in the new mode.
    clear();
    setWordWrapMode(mode);
  }
  setPlainText(plain);
  document()->setModified(false);
  FGivenText = plain;
  FGivenText.replace(u'\n', QStringLiteral("\r\n"));
}
