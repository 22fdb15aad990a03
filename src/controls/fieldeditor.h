#pragma once
// The line editor inside a date or spin field. It is a class of its own so that the
// translation ignore list can name it: what it shows is a value, never language.

#include <QLineEdit>

class TFieldEditor : public QLineEdit {
  Q_OBJECT
public:
  explicit TFieldEditor(QWidget *parent = nullptr) : QLineEdit(parent) {}
};
