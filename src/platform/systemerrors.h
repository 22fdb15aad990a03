#pragma once
// The system's descriptions of why a file operation failed, as the error boxes show them:
// declared once, like the platform's other texts, so that each has its translation.

#include <QString>
#include <vector>

// The description of an error number, in the current language; the system's own wording
// for a number this program never meets.
QString SystemErrorText(int code);

// Why a file that exists cannot be read or written as a file: it is a device, a pipe or
// a socket.
QString NotARegularFileText();

// Every error number that has a text of its own here, for the catalogues' tests.
std::vector<int> KnownSystemErrors();
