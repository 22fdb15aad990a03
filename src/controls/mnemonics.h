#pragma once
// Captions as a screen reader should say them: without the marks of accelerator letters.

#include <QString>

// The caption without its accelerator marks: "&" before a letter goes, "&&" is one "&".
QString WithoutMnemonics(const QString &caption);
