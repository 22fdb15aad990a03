#pragma once
// Memo: multi-line text with word wrap and no scroll bars; Enter inserts a line break,
// Tab moves the focus on; read with CR LF between lines.

#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TMemo(QWidget *parent = nullptr);
  // The whole text with CR LF between lines; until it is edited, exactly the text given,
  // broken into lines only where that had CR, LF or CR LF.
  QString Text() const;
  // Takes lines separated by CR LF, LF or CR.
  void SetText(const QString &text);

private:
  QString FGivenText;
};
