#include "app/sessionend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The handler only writes to a pipe; the event loop reads it (a signal handler may call
// nothing that is not async-signal-safe).
int SignalPipe[2] = {-1, -1};

extern "C" void OnSessionSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
  errno = saved;
}
} // namespace
#endif

TSessionEnd::TSessionEnd(QObject *parent) : QObject(parent) {
#ifndef _WIN32
  if (::pipe(SignalPipe) != 0)
    return;
  for (int fd : SignalPipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TSessionEnd::OnSignal);
  struct sigaction action = {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT})
    ::sigaction(signal, &action, nullptr);
#endif
}

TSessionEnd::~TSessionEnd() {
#ifndef _WIN32
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  for (int signal : {SIGTERM, SIGHUP, SIGINT})
    ::sigaction(signal, &action, nullptr);
  for (int &fd : SignalPipe) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
#endif
}

void TSessionEnd::OnSignal() {
#ifndef _WIN32
  unsigned char buffer[16];
  while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
  }
#endif
  FEnded = true;
  // Ends every running event loop, a modal box's included.
  QCoreApplication::exit(0);
}
