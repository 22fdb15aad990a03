#pragma once
// Runs one case of a test executable in a child process of itself: as an unprivileged user
// (permission bits stop nothing when the tests run as root) or in a generated locale.

#include "../../common/unprivileged.h"
#include <QByteArray>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace ChildCase {

inline constexpr const char *CaseVariable = "QUILLON_CHILD_CASE";
inline constexpr const char *DirVariable = "QUILLON_CHILD_DIR";
// Free for a case's own input (hex-encoded bytes, say).
inline constexpr const char *InputVariable = "QUILLON_CHILD_INPUT";

// The user and group a child runs as when the tests run as root.
inline constexpr uid_t NobodyId = 65534;

inline bool IsRoot() {
  return ::geteuid() == 0;
}

// For a test's static initMain(): when this process was started as a child, runs the case
// named by the environment and ends the process with its exit code; returns otherwise.
// The case gets its name and its folder, and writes its findings to standard output.
// withApplication false runs the case before any application object exists.
inline void RunIfChild(const std::function<int(const QString &, const QString &)> &run,
                       bool withApplication = true) {
  const QByteArray name = qgetenv(CaseVariable);
  if (name.isEmpty()) return;
  std::setlocale(LC_ALL, "");
  const QString caseName = QString::fromUtf8(name);
  const QString dir = QString::fromUtf8(qgetenv(DirVariable));
  int code = 0;
  if (withApplication) {
    int argc = 1;
    char arg0[] = "child";
    char *argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    code = run(caseName, dir);
  } else {
    code = run(caseName, dir);
  }
  std::fflush(stdout);
  std::exit(code);
}

// Writes a finding of a child case, as UTF-8 whatever the child's locale.
inline void Report(const QString &text) {
  const QByteArray bytes = text.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

struct TResult {
  int ExitCode = -1;
  QString Output; // what the case reported, UTF-8 decoded
  QString Errors;
};

// Starts this executable again to run one case in the folder dir; unprivileged runs it as
// uid and gid 65534 when this process is root. extra adds to the environment.
inline TResult Run(const QString &caseName, const QString &dir, bool unprivileged,
                   const QProcessEnvironment &extra = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(CaseVariable), caseName);
  env.insert(QString::fromLatin1(DirVariable), dir);
  for (const QString &key : extra.keys())
    env.insert(key, extra.value(key));
  QString program = QCoreApplication::applicationFilePath();
  QStringList arguments;
  if (unprivileged && IsRoot()) {
    // That user may not be able to enter the build: it runs a copy it may read.
    const QString copy = Unprivileged::Share(program, QFileInfo(program).fileName(), true);
    Unprivileged::ShareSanitizerOptions(env);
    arguments = {QStringLiteral("--reuid=%1").arg(NobodyId),
                 QStringLiteral("--regid=%1").arg(NobodyId), QStringLiteral("--clear-groups"),
                 copy.isEmpty() ? program : copy};
    program = QStringLiteral("setpriv");
  }
  QProcess process;
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(dir);
  process.start(program, arguments);
  TResult result;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    result.Errors = QStringLiteral("child did not finish: ") + process.errorString();
    return result;
  }
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.Output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  result.Errors = QString::fromUtf8(process.readAllStandardError());
  return result;
}

// Hands a path to the user an unprivileged child runs as (a no-op unless root).
inline bool GiveToChild(const QString &path) {
  if (!IsRoot()) return true;
  return ::chown(QFile::encodeName(path).constData(), NobodyId, NobodyId) == 0;
}

inline bool SetMode(const QString &path, mode_t mode) {
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Compiles the locale input (e.g. "fr_FR") with a charmap (e.g. "ISO-8859-15") into
// dir/<input>.<charmap>, for a child started with LOCPATH=dir and LC_ALL=<input>.<charmap>.
inline QString MakeLocale(const QString &dir, const QString &input, const QString &charmap,
                          QString *error) {
  const QString name = input + u'.' + charmap;
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"),
                  {QStringLiteral("-i"), input, QStringLiteral("-f"), charmap, dir + u'/' + name});
  // localedef may end with 1 for mere warnings; what counts is the compiled locale.
  const bool finished = localedef.waitForFinished(120000);
  if (!finished || !QFile::exists(dir + u'/' + name + QStringLiteral("/LC_CTYPE"))) {
    if (error)
      *error = QStringLiteral("localedef failed: ") + localedef.errorString() + u' ' +
               QString::fromLocal8Bit(localedef.readAllStandardError());
    return {};
  }
  return name;
}

// The environment of a child that runs in a generated locale.
inline QProcessEnvironment LocaleEnvironment(const QString &dir, const QString &name) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("LOCPATH"), dir);
  env.insert(QStringLiteral("LC_ALL"), name);
  return env;
}

} // namespace ChildCase
