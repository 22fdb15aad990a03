#pragma once
// The full path of the running executable, as the system reports it for the process.

#include <QString>

// The executable's full path in the system's own syntax.
QString GetModuleFileName();

// The folder that holds the executable, without a trailing separator.
QString GetModuleDirectory();
