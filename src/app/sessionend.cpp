#include "app/sessionend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The handler only ends the process or writes to a pipe that the event loop reads (a signal
// handler may call nothing that is not async-signal-safe).
int SignalPipe[2] = {-1, -1};
volatile sig_atomic_t ToEventLoop = 0;

extern "C" void OnSessionSignal(int signal) {
  if (!ToEventLoop || SignalPipe[1] < 0) ::_exit(0);
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
  errno = saved;
}
} // namespace

void InstallSessionEndSignals() {
  if (::pipe(SignalPipe) == 0) {
    for (int fd : SignalPipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  } else {
    SignalPipe[0] = SignalPipe[1] = -1;
  }
  struct sigaction action = {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT})
    ::sigaction(signal, &action, nullptr);
}

TSessionEnd::TSessionEnd(QObject *parent) : QObject(parent) {
  if (SignalPipe[0] < 0) return;
  FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TSessionEnd::OnSignal);
  ToEventLoop = 1;
}

TSessionEnd::~TSessionEnd() {
  // Shutdown writes nothing: from here a signal may end the process at once again.
  ToEventLoop = 0;
}

void TSessionEnd::OnSignal() {
  unsigned char buffer[16];
  while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
  }
  // Ends every running event loop, a modal box's included.
  QCoreApplication::exit(0);
}
