#pragma once
// Memo: multi-line text with word wrap and no scroll bars; Enter inserts a line break,
// Tab moves the focus on; read with CR LF between lines.

#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TMemo(QWidget *parent = nullptr);
  // The whole text with CR LF between lines.
  QString Text() const;
  // Takes lines separated by CR LF, LF or CR.
  void SetText(const QString &text);
};
