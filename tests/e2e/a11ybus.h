#pragma once
// A private session bus with the accessibility bus started on it, for the end-to-end tests
// that read the program as a screen reader does.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace e2e {

// The accessibility bus's launcher, or empty when at-spi2-core is missing.
inline QString BusLauncher() {
  for (const char *path :
       {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
    if (QFile::exists(QLatin1String(path))) return QLatin1String(path);
  }
  return QString();
}

// A private session bus on which the accessibility bus is started, for the X display given;
// its runtime folder is private to it.
class TAccessibilityBus {
public:
  bool Start(const QString &display) {
    if (!FRuntime.isValid()) return false;
    QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    FSession.setProcessEnvironment(env);
    FSession.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!FSession.waitForStarted(5000)) return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (!out.contains('\n') && timer.elapsed() < 10000 &&
           FSession.state() == QProcess::Running) {
      FSession.waitForReadyRead(100);
      out += FSession.readAllStandardOutput();
    }
    FAddress = QString::fromLatin1(out.trimmed());
    if (FAddress.isEmpty()) return false;
    // The launcher starts the accessibility bus and puts its address on the session bus
    // and on the display; the registry is started on that bus when the program asks.
    FLauncher.setProcessEnvironment(Environment());
    FLauncher.start(BusLauncher(), {QStringLiteral("--launch-immediately")});
    if (!FLauncher.waitForStarted(5000)) return false;
    timer.restart();
    while (timer.elapsed() < 10000) {
      QProcess ask;
      ask.setProcessEnvironment(Environment());
      ask.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--reply-timeout=2000"), QStringLiteral("--dest=org.a11y.Bus"),
                 QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
      if (ask.waitForFinished(5000) && ask.exitCode() == 0 &&
          ask.readAllStandardOutput().contains("unix:"))
        return true;
      QThread::msleep(100);
    }
    return false;
  }
  ~TAccessibilityBus() {
    for (QProcess *p : {&FLauncher, &FSession}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
  }
  // What a client needs to find the buses.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = FSession.processEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress);
    return env;
  }

private:
  QTemporaryDir FRuntime;
  QProcess FSession;
  QProcess FLauncher;
  QString FAddress;
};

} // namespace e2e
