/*
 * Derives the settings folder from the executable's path in three steps: the folder of the
 * executable, the base folder, and "properties" beneath it. The steps are pure text rules that
 * take the path syntax as an argument, and the test for an existing folder is passed in. Paths are
 * split into a root and names, changed as lists and joined again. The Get functions at the end
 * feed these rules with the running program's path and the native syntax.
 */
#include "settings/utils.h"

#include "platform/modulepath.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// A path taken apart: what stands before the first component ("C:\", "C:", "\\", "\",
// "/" or nothing) and the names between the separators.
struct TPathParts {
  QString Root;
  QStringList Components;
};

bool IsSeparator(QChar c, TPathSyntax syntax) {
  return c == u'/' || (syntax == TPathSyntax::Windows && c == u'\\');
}

QChar Separator(TPathSyntax syntax) {
  return syntax == TPathSyntax::Windows ? u'\\' : u'/';
}

bool IsDriveLetter(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Repeated and trailing separators vanish because empty names are dropped, and a Windows root is
// always stored with backslashes. "C:/a//b/" gives the root "C:\" and the names "a" and "b"; "C:a"
// gives the root "C:" and the name "a".
TPathParts Split(const QString &path, TPathSyntax syntax) {
  TPathParts parts;
  qsizetype pos = 0;
  if (syntax == TPathSyntax::Windows) {
    // The double separator is tested before the single one, which would otherwise match every UNC
    // path.
    if (path.size() >= 2 && IsSeparator(path[0], syntax) && IsSeparator(path[1], syntax)) {
      // UNC: the server and the share follow as ordinary components.
      parts.Root = QStringLiteral("\\\\");
      pos = 2;
    } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
      parts.Root = path.left(2);
      pos = 2;
      if (pos < path.size() && IsSeparator(path[pos], syntax)) {
        parts.Root += u'\\';
        ++pos;
      }
    } else if (!path.isEmpty() && IsSeparator(path[0], syntax)) {
      parts.Root = QStringLiteral("\\");
      pos = 1;
    }
  } else if (path.startsWith(u'/')) {
    parts.Root = QStringLiteral("/");
    pos = 1;
  }

  QString name;
  // The loop runs one step past the last character, so the end of the path closes the last name as
  // a separator does.
  for (; pos <= path.size(); ++pos) {
    if (pos == path.size() || IsSeparator(path[pos], syntax)) {
      if (!name.isEmpty()) parts.Components.append(name);
      name.clear();
    } else {
      name += path[pos];
    }
  }
  return parts;
}

QString Join(const TPathParts &parts, TPathSyntax syntax) {
  return parts.Root + parts.Components.join(Separator(syntax));
}

void Normalise(TPathParts &parts) {
  QStringList kept;
  for (const QString &name : std::as_const(parts.Components)) {
    if (name == u".") continue;
    if (name == u"..") {
      // At the root there is nothing left to remove, so "/../a" becomes "/a".
      if (!kept.isEmpty()) kept.removeLast();
      continue;
    }
    kept.append(name);
  }
  parts.Components = kept;
}

} // namespace

TPathSyntax NativePathSyntax() {
  return TPathSyntax::Posix;
}

QString ExeDirectoryOf(const QString &exeFilePath, TPathSyntax syntax) {
  // The folder part: everything up to the last separator, or up to a drive's colon.
  qsizetype cut = -1;
  for (qsizetype i = exeFilePath.size() - 1; i >= 0; --i) {
    const QChar c = exeFilePath[i];
    if (IsSeparator(c, syntax) || (syntax == TPathSyntax::Windows && c == u':')) {
      cut = i;
      break;
    }
  }
  // The separator or colon stays in the part that is split, so a root survives: "/prog" gives "/"
  // and "/opt/bin/../prog" gives "/opt". Without any separator the result is empty.
  TPathParts parts = Split(exeFilePath.left(cut + 1), syntax);
  Normalise(parts);
  return Join(parts, syntax);
}

QString BaseDirectoryOf(const QString &exeDirectory, TPathSyntax syntax,
                        const TDirectoryExists &directoryExists) {
  TPathParts grand = Split(exeDirectory, syntax);
  // Two names must be there to remove. "/src/build/linux/release" loses "release" and "linux" and
  // leaves "/src/build", which is then looked up on disk.
  if (grand.Components.size() < 2) return exeDirectory;
  grand.Components.removeLast();
  grand.Components.removeLast();
  // A bare drive or root has no name, so it is never the "build" folder.
  if (grand.Components.isEmpty() || grand.Components.last() != u"build") return exeDirectory;
  const QString candidate = Join(grand, syntax);
  return directoryExists(candidate) ? candidate : exeDirectory;
}

QString SettingsDirectoryOf(const QString &baseDirectory, TPathSyntax syntax) {
  const QString name = QStringLiteral("properties");
  // A base that ends in a separator or a drive's colon gets no second one: "/" gives
  // "/properties", and "C:" gives "C:properties", still relative to that drive.
  if (baseDirectory.isEmpty() || IsSeparator(baseDirectory.back(), syntax) ||
      (syntax == TPathSyntax::Windows && baseDirectory.back() == u':'))
    return baseDirectory + name;
  return baseDirectory + Separator(syntax) + name;
}

QString GetExeDirectory() {
  return ExeDirectoryOf(GetModuleFileName(), NativePathSyntax());
}

QString GetBaseDirectory() {
  return BaseDirectoryOf(GetExeDirectory(), NativePathSyntax(),
                         [](const QString &path) { return QFileInfo(path).isDir(); });
}

QString GetSettingsDirectory() {
  return SettingsDirectoryOf(GetBaseDirectory(), NativePathSyntax());
}
