#pragma once
// Where the settings live: the executable's folder, the base folder derived from it (a
// "build" folder two levels up wins), and the settings folder beneath that.

#include <QString>
#include <functional>

// The two path syntaxes the rule reads: drive designations, "\" and UNC prefixes, or
// "/" alone with the root "/" in the part of a drive's root.
enum class TPathSyntax { Windows, Posix };

// Tells whether a folder exists; the rule asks it about one folder at most.
using TDirectoryExists = std::function<bool(const QString &)>;

// The syntax of the system the program runs on.
TPathSyntax NativePathSyntax();

// The folder part of an executable's full path, normalised ("." dropped, ".." applied),
// without a trailing separator except a root (C:\, /).
QString ExeDirectoryOf(const QString &exeFilePath, TPathSyntax syntax);

// The base folder for an executable folder: the folder two levels above it when that
// folder exists and is named exactly "build", else the executable folder itself.
QString BaseDirectoryOf(const QString &exeDirectory, TPathSyntax syntax,
                        const TDirectoryExists &directoryExists);

// The settings folder under a base folder: "properties" with exactly one separator.
QString SettingsDirectoryOf(const QString &baseDirectory, TPathSyntax syntax);

// The same three, for the running executable; computed anew on each call, and nothing
// on disk is created or changed.
QString GetExeDirectory();
QString GetBaseDirectory();
QString GetSettingsDirectory();
