#include "app/sessionend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The handler only ends the process or writes to pipes (a signal handler may call nothing
// that is not async-signal-safe): one that the event loop reads, and one that the watchdog
// thread reads, which ends the process when the event loop does not end in time.
int SignalPipe[2] = {-1, -1};
int WatchdogPipe[2] = {-1, -1};
std::atomic<bool> ToEventLoop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// The process that started the program, watched so that the dialog ends with it; 0 when it
// cannot be told apart from an adoptive parent (init, or a parent in another PID namespace).
pid_t OriginalParent = 0;

// How long the event loop has to end in order once the session ends. An answer being
// written is replaced atomically, so ending the process after this loses nothing.
constexpr int GraceMs = 1500;
// Without a process descriptor of the parent, how often the parent is looked at.
constexpr int ParentCheckMs = 250;

bool MakePipe(int (&fds)[2]) {
  if (::pipe(fds) != 0) {
    fds[0] = fds[1] = -1;
    return false;
  }
  for (int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void Poke(int fd, int signal) {
  if (fd < 0) return;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

extern "C" void OnSessionSignal(int signal) {
  if (!ToEventLoop.load() || SignalPipe[1] < 0) ::_exit(0);
  const int saved = errno;
  Poke(SignalPipe[1], signal);
  Poke(WatchdogPipe[1], signal);
  errno = saved;
}

int OpenProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits for a session-end signal or for the end of the original parent. The parent is
// watched as a process, not as the thread that started the program (as PR_SET_PDEATHSIG
// would): a caller may start the program from a thread that ends long before the dialog.
// Once adopted, the program sees another parent process id.
bool WaitForSessionEnd() {
  const int parentFd = OriginalParent != 0 ? OpenProcessFd(OriginalParent) : -1;
  for (;;) {
    if (OriginalParent != 0 && ::getppid() != OriginalParent) return true;
    pollfd fds[2] = {{WatchdogPipe[0], POLLIN, 0}, {parentFd, POLLIN, 0}};
    const int timeout = OriginalParent != 0 && parentFd < 0 ? ParentCheckMs : -1;
    const int ready = ::poll(fds, parentFd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      // Nothing but an interruption is expected; never end the dialog on an error here.
      if (errno != EINTR) ::usleep(ParentCheckMs * 1000);
      continue;
    }
    if (ready > 0 && fds[0].revents != 0) return false;
    if (ready > 0 && parentFd >= 0 && fds[1].revents != 0) return true;
  }
}

extern "C" void *Watchdog(void *) {
  if (WaitForSessionEnd()) {
    // The caller is gone, and nobody will read an answer: the session of this dialog ends.
    if (!ToEventLoop.load()) ::_exit(0);
    Poke(SignalPipe[1], SIGHUP);
  }
  // The event loop ends the program in order, unless the main thread is held (a slot that
  // never returns, a write that blocks): then the program ends here.
  timespec rest{GraceMs / 1000, (GraceMs % 1000) * 1000000L};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
  ::_exit(0);
}
} // namespace

void InstallSessionEndSignals() {
  const pid_t parent = ::getppid();
  OriginalParent = parent > 1 ? parent : 0;
  MakePipe(SignalPipe);
  if (MakePipe(WatchdogPipe)) {
    // The watchdog takes no signal itself: they reach the main thread's handler.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
      sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Watchdog, nullptr) == 0) pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
  ToEventLoop = true;
}

TSessionEnd::~TSessionEnd() {
  // Shutdown writes nothing: from here a signal may end the process at once again.
  ToEventLoop = false;
}

void TSessionEnd::OnSignal() {
  unsigned char buffer[16];
  while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
  }
  // Ends every running event loop, a modal box's included.
  QCoreApplication::exit(0);
}
