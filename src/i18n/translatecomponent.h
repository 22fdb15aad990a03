#pragma once
// Translates an object tree in place: every writable text property that the meta-object
// system reports, string lists line by line, minus what the ignore list and the user's
// data exclude.

#include <QString>

class QObject;

// Visits root, its children and every object reachable through an object-valued
// property, each once, and sets each non-empty text to its translation in domain (empty:
// "default") where that differs.
void TranslateComponent(QObject *root, const QString &domain = QString());
