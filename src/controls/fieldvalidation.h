#pragma once
// What the fields share when an entry is rejected.

#include <QString>

class QWidget;
class QLineEdit;

// How many entries the fields have rejected so far; an operation that moved the focus
// compares it before and after to learn whether a field refused to let go.
quint64 FieldRejectionCount();

// Rejects an entry: the field takes the focus back, its whole text is selected, the
// count goes up, and EEditValidateError with the message is raised.
[[noreturn]] void RejectEntry(QWidget *field, QLineEdit *edit, const QString &message);
