#include "app/startup.h"

#include "app/application.h"
#include "app/sessionend.h"
#include "controls/accessible.h"
#include "controls/field.h"
#include "controls/focusstyle.h"
#include "exchange/requestdecoder.h"
#include "i18n/gnugettext.h"
#include "i18n/ignorelist.h"
#include "i18n/jvgnugettextinit.h"
#include "i18n/qtbridge.h"
#include "platform/errors.h"
#include "platform/fontwarmup.h"
#include "platform/helperthreads.h"
#include "selector/fxmain.h"
#include "settings/settings.h"
#include "web/webdialog.h"
#include "web/webserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char *const ProgramName = "quillon";

// The threads the toolkit keeps beside the main thread: the display's event reader, the
// accessibility bus's connection and the worker for its images.
constexpr int ToolkitThreads = 3;

// One line on standard error for callers that capture it.
void ReportLine(const QString &text) {
  QString line = text;
  line.replace(u'\n', u' ');
  std::fprintf(stderr, "%s: %s\n", ProgramName, line.trimmed().toLocal8Bit().constData());
  std::fflush(stderr);
}

QString ClassNameOf(const std::exception &error) {
  if (const auto *own = dynamic_cast<const EException *>(&error)) return own->ClassName();
  return QStringLiteral("Exception");
}

QString MessageOf(const std::exception &error) {
  if (const auto *own = dynamic_cast<const EException *>(&error)) return own->Message();
  return QString::fromLocal8Bit(error.what());
}

QString AddressOf(const std::exception &error) {
  quint32 address = 0;
  if (const auto *own = dynamic_cast<const EException *>(&error)) address = own->Address();
  return QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
}

// The last-resort box for an error that escaped the window's creation. Its caption and
// wording are fixed; only the error's own message was translated when it was raised.
void ShowApplicationError(const std::exception &error) {
  const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString text =
      QStringLiteral("Exception %1 in module %2 at %3.\n%4\n")
          .arg(ClassNameOf(error), module, AddressOf(error), MessageWithFullStop(MessageOf(error)));
  ReportLine(
      QStringLiteral("%1: %2").arg(ClassNameOf(error), MessageWithFullStop(MessageOf(error))));
  TApplication::ShowErrorBox(QStringLiteral("Application Error"), text);
}

// The box for an error in a start-up step: the run-time error number and an address only.
void ShowRuntimeError(const std::exception &error, int number) {
  const QString text = QStringLiteral("Runtime error %1 at %2").arg(number).arg(AddressOf(error));
  ReportLine(QStringLiteral("%1 (%2: %3)").arg(text, ClassNameOf(error), MessageOf(error)));
  TApplication::ShowErrorBox(QStringLiteral("Error"), text);
}

// Sends the window to an X display where there is one: Qt itself would prefer Wayland
// beside the X server that the desktop provides, and a Wayland compositor lets no client
// keep its window on top or place it. Wayland stays the second choice, for an X display
// that cannot be reached, and the only one with a compositor alone. A QT_QPA_PLATFORM of
// the user's own is left alone.
void ChooseDisplayPlatform() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (x)
    qputenv("QT_QPA_PLATFORM", wayland ? "xcb;wayland" : "xcb");
  else if (wayland)
    qputenv("QT_QPA_PLATFORM", "wayland");
#endif
}

// Without a display the toolkit would abort; say why and end with 1 instead.
bool DisplayLikelyMissing() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("xcb")) return false;
  return qEnvironmentVariableIsEmpty("DISPLAY") &&
         (!platform.isEmpty() || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
#else
  return false;
#endif
}

QtMessageHandler PreviousHandler = nullptr;

// What the toolkit says while its display platform starts, held back until the start has
// succeeded: when no display can be opened, one line names the display instead.
struct THeldMessage {
  QtMsgType Type;
  QByteArray Category;
  QString Text;
};
bool HoldingMessages = false;
QList<THeldMessage> HeldMessages;

// "the X display ":239"", "the Wayland display "wayland-0"", for the platforms the start
// tries in turn; empty for a platform of the user's own choice.
QString DisplaysTried() {
  QStringList tried;
  for (const QByteArray &platform : qgetenv("QT_QPA_PLATFORM").split(';')) {
    if (platform.startsWith("xcb"))
      tried << QStringLiteral("the X display \"%1\"").arg(qEnvironmentVariable("DISPLAY"));
    else if (platform.startsWith("wayland"))
      tried << QStringLiteral("the Wayland display \"%1\"")
                   .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")));
    else
      return QString();
  }
  return tried.join(QStringLiteral(" nor "));
}

// The toolkit's word for a thread of its own that the system refused. It goes on without it
// and would wait for good for what that thread does (the display's events, the bus's answers,
// an image worker's part).
bool ToolkitThreadRefused(const QString &message) {
  return message.startsWith(QLatin1String("QThread::start: Thread creation error"));
}

void FatalMessageHandler(QtMsgType type, const QMessageLogContext &context,
                         const QString &message) {
  if (ToolkitThreadRefused(message)) {
    // "QThread::start: Thread creation error (Resource temporarily unavailable)"
    const qsizetype open = message.lastIndexOf(u'(');
    const QString why = open >= 0 && message.endsWith(u')')
                            ? message.mid(open + 1, message.size() - open - 2)
                            : QString::fromLocal8Bit(std::strerror(EAGAIN));
    ReportLine(
        QStringLiteral("cannot show the dialog: the system gives the program no threads (%1)")
            .arg(why));
    std::_Exit(1);
  }
  if (type == QtFatalMsg) {
    // The toolkit's words for a display it could not open speak of reinstalling the program.
    const QString displays = DisplaysTried();
    if (HoldingMessages && !displays.isEmpty() &&
        message.contains(QLatin1String("platform plugin")))
      ReportLine(QStringLiteral("cannot show the dialog: cannot open %1").arg(displays));
    else
      ReportLine(QStringLiteral("cannot show the dialog: %1").arg(message));
    std::_Exit(1);
  }
  if (HoldingMessages) {
    HeldMessages.append({type, QByteArray(context.category), message});
    return;
  }
  if (PreviousHandler) PreviousHandler(type, context, message);
}

// Holds the toolkit's messages back while the application object starts, and passes them on
// once it has.
class THeldPlatformMessages {
public:
  THeldPlatformMessages() { HoldingMessages = true; }
  ~THeldPlatformMessages() {
    HoldingMessages = false;
    for (const THeldMessage &held : std::as_const(HeldMessages)) {
      const QMessageLogContext context(nullptr, 0, nullptr, held.Category.constData());
      if (PreviousHandler) PreviousHandler(held.Type, context, held.Text);
    }
    HeldMessages.clear();
  }
  THeldPlatformMessages(const THeldPlatformMessages &) = delete;
  THeldPlatformMessages &operator=(const THeldPlatformMessages &) = delete;
};

void ShowLocalizationProblem(const QString &caption, const QString &text) {
  ReportLine(text);
  TApplication::ShowBox(QMessageBox::Warning, caption, text);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Whether a folder is one the session could have named as its runtime folder: a real
// folder (no link) of this user that only this user may enter.
bool IsPrivateFolder(const QByteArray &path) {
  struct stat info {};
  return !path.isEmpty() && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}
#endif

// The toolkit's platform start looks for a sandbox marker in the session's runtime folder.
// Without XDG_RUNTIME_DIR (ssh, cron, a service) it would make up a folder in the temporary
// folder and warn on standard error. While the application object starts, name a private
// folder that exists already instead: the system's per-user runtime folder, else the home
// folder when only its owner may enter it. Neither holds the marker unless the session is
// sandboxed. Where neither is private, a fresh private folder serves for the start and is
// removed right after it. Afterwards the environment is as it was.
class TRuntimeFolderForStart {
public:
  TRuntimeFolderForStart() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qgetenv("XDG_RUNTIME_DIR").startsWith('/')) return;
    const QByteArray candidates[] = {QByteArray("/run/user/") + QByteArray::number(::geteuid()),
                                     qgetenv("HOME")};
    for (const QByteArray &folder : candidates) {
      if (IsPrivateFolder(folder)) {
        Name(folder);
        return;
      }
    }
    // An empty folder only this user may enter, which nothing else will ever use.
    if (FPrivateFolder.emplace().isValid()) Name(QFile::encodeName(FPrivateFolder->path()));
#endif
  }
  ~TRuntimeFolderForStart() {
    if (!FSet) return;
    if (FHadValue)
      qputenv("XDG_RUNTIME_DIR", FValue);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }
  TRuntimeFolderForStart(const TRuntimeFolderForStart &) = delete;
  TRuntimeFolderForStart &operator=(const TRuntimeFolderForStart &) = delete;

private:
  void Name(const QByteArray &folder) {
    FHadValue = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    FValue = qgetenv("XDG_RUNTIME_DIR");
    FSet = qputenv("XDG_RUNTIME_DIR", folder);
  }

  bool FSet = false;
  bool FHadValue = false;
  QByteArray FValue;
  std::optional<QTemporaryDir> FPrivateFolder;
};

} // namespace

namespace {

// Whether the program was asked to serve the dialog as a page rather than open a window.
bool BrowserRequested(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--browser") == 0) return true;
  return false;
}

// The port the page is served at: QUILLON_PORT when set (1 to 65535), else 0, which lets
// the system choose; nullopt for a value that names no port.
std::optional<quint16> PagePort() {
  if (!qEnvironmentVariableIsSet("QUILLON_PORT")) return quint16(0);
  bool ok = false;
  const uint port = qEnvironmentVariable("QUILLON_PORT").trimmed().toUInt(&ok, 10);
  if (!ok || port == 0 || port > 65535) return std::nullopt;
  return quint16(port);
}

// The dialog as a page: the same start-up steps, request, plan, answer and exit codes as
// the window's, without a display. The errors that the window shows in a box go to
// standard error only, as their line does there too.
int RunQuillonPage(char *programName) {
  QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
  int toolkitArgc = 1;
  char *toolkitArgv[] = {programName, nullptr};
  QCoreApplication app(toolkitArgc, toolkitArgv);
  InitGnuGettext();
  SetLocalizationProblemHandler([](const QString &, const QString &text) { ReportLine(text); });

  try {
    JvGnuGettextInitStartup();
    SettingsStartup(&app);
  } catch (const std::exception &error) {
    SettingsShutdown();
    ReportLine(QStringLiteral("Runtime error 217 at %1 (%2: %3)")
                   .arg(AddressOf(error), ClassNameOf(error), MessageOf(error)));
    DoneGnuGettext();
    return 217;
  }

  int exitCode = 0;
  std::unique_ptr<TWebDialog> dialog;
  try {
    dialog = std::make_unique<TWebDialog>(LoadRequest());
  } catch (const std::exception &error) {
    ReportLine(
        QStringLiteral("%1: %2").arg(ClassNameOf(error), MessageWithFullStop(MessageOf(error))));
    exitCode = 1;
  }

  if (dialog) {
    TWebServer server(*dialog);
    const std::optional<quint16> port = PagePort();
    if (!port) {
      ReportLine(QStringLiteral(
          "cannot serve the dialog: QUILLON_PORT is not a port number (1 to 65535)"));
      exitCode = 1;
    } else if (!server.Listen(*port)) {
      ReportLine(
          QStringLiteral("cannot serve the dialog: cannot listen on 127.0.0.1:%1").arg(*port));
      exitCode = 1;
    } else {
      // The caller reads the page's address from this one line.
      std::fputs(server.Address().append('\n').constData(), stdout);
      std::fflush(stdout);
      const TSessionEnd sessionEnd;
      QObject::connect(&server, &TWebServer::Answered, &app, &QCoreApplication::quit);
      QObject::connect(&server, &TWebServer::Closed, &app, &QCoreApplication::quit);
      app.exec();
    }
  }

  dialog.reset();
  SettingsShutdown();
  DoneGnuGettext();
  return exitCode;
}

} // namespace

int RunQuillon(int &argc, char **argv) {
  if (BrowserRequested(argc, argv))
    return RunQuillonPage(argc > 0 ? argv[0] : const_cast<char *>(ProgramName));
  ChooseDisplayPlatform();
  if (DisplayLikelyMissing()) {
    ReportLine(QStringLiteral("cannot show the dialog: no display (DISPLAY is not set)"));
    return 1;
  }
  // The toolkit starts threads of its own (the display's event reader, the connection to
  // the accessibility bus, a worker for its images) and waits for good where the system
  // refuses one of them. Where the system would not give that many now (a limit on the
  // user's processes), the program says so and ends, instead of hanging; where it refuses
  // one later, the message handler below does the same. The program's own helpers do their
  // work without threads.
  int threadError = 0;
  if (!CanStartThreads(ToolkitThreads, threadError)) {
    ReportLine(
        QStringLiteral("cannot show the dialog: the system gives the program no threads (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(threadError))));
    return 1;
  }
  PreviousHandler = qInstallMessageHandler(FatalMessageHandler);
  // The font configuration is read beside the toolkit's start; the window's first text needs it.
  TFontConfigWarmUp fontConfig;

  // The task-bar identity: WM_CLASS "quillon", "Quillon" and the desktop entry. The
  // window's own caption stays "Selector".
  QCoreApplication::setApplicationName(QStringLiteral("Quillon"));

  // Platform start: the application object, then the translation machinery, which from
  // now on routes the platform's texts and the toolkit's own through the catalogue. The
  // program reads no command-line arguments, and the toolkit gets none either (it would take
  // options such as -reverse from them): only the program's name.
  int toolkitArgc = 1;
  char *toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char *>(ProgramName), nullptr};
  std::optional<TRuntimeFolderForStart> runtimeFolder(std::in_place);
  std::optional<THeldPlatformMessages> heldMessages(std::in_place);
  TApplication app(toolkitArgc, toolkitArgv);
  heldMessages.reset();
  runtimeFolder.reset();
  // One worker for the toolkit's images, kept once started: a worker that the system refuses
  // later would leave the part of an image it was given undone, and its caller waiting.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
  // The focus on a button shows, and differs from the default button's look.
  QApplication::setStyle(new TFocusMarkStyle);
  InstallAccessibleInterfaces();
  QGuiApplication::setDesktopFileName(QStringLiteral("quillon"));
  InitGnuGettext();
  SetLocalizationProblemHandler(ShowLocalizationProblem);
  TGettextQtTranslator qtTranslator;
  QCoreApplication::installTranslator(&qtTranslator);

  // The program's own start-up steps.
  try {
    JvGnuGettextInitStartup();
    // The fields' editors show values (numbers, dates), never language.
    TP_GlobalIgnoreClass(QString::fromLatin1(TFieldEditor::staticMetaObject.className()));
    SettingsStartup(&app);
  } catch (const std::exception &error) {
    SettingsShutdown();
    ShowRuntimeError(error, 217);
    DoneGnuGettext();
    return 217;
  }

  TApplication::SetTitle(QStringLiteral("Quillon"));

  int exitCode = 0;
  std::unique_ptr<TFrmMain> window;
  fontConfig.Wait();
  try {
    window = std::make_unique<TFrmMain>();
    FrmMain = window.get();
  } catch (const std::exception &error) {
    // The partly built window is gone already; nothing was shown and nothing is written.
    FrmMain = nullptr;
    ShowApplicationError(error);
    exitCode = 1;
  }

  if (window) {
    const TSessionEnd sessionEnd;
    window->show();
    app.exec();
  }

  // Shutdown, in the reverse order of the start.
  FrmMain = nullptr;
  window.reset();
  SettingsShutdown();
  QCoreApplication::removeTranslator(&qtTranslator);
  DoneGnuGettext();
  return exitCode;
}
