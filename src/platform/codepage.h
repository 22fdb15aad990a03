#pragma once
// The ANSI code page stand-in: the system's ANSI code page on Windows, the character set
// of the user's locale elsewhere (the plain C locale counting as UTF-8).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Decodes bytes in the stand-in; never fails (what cannot be decoded becomes U+FFFD).
QString AnsiToUnicode(QByteArrayView bytes);

// Encodes text in the stand-in; a character it cannot hold becomes its best-fit
// substitute where there is one, else "?".
QByteArray UnicodeToAnsi(QStringView text);

// True when the stand-in is UTF-8.
bool AnsiIsUtf8();

// The bytes an answer file begins with: the UTF-8 marker on Windows when the code page is
// UTF-8, nothing otherwise (text files on POSIX carry no marker).
QByteArray AnsiPreamble();
