#include "platform/helperthreads.h"

#include <algorithm>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__unix__)
#include <csignal>
#include <pthread.h>
#define QUILLON_SIGNAL_MASK 1
#endif

namespace {

// Blocks every signal on this thread while it lives; threads started meanwhile keep the
// mask.
class TSignalsBlocked {
public:
  TSignalsBlocked() {
#ifdef QUILLON_SIGNAL_MASK
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &FPrevious);
#endif
  }
  ~TSignalsBlocked() {
#ifdef QUILLON_SIGNAL_MASK
    pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
#endif
  }
  TSignalsBlocked(const TSignalsBlocked &) = delete;
  TSignalsBlocked &operator=(const TSignalsBlocked &) = delete;

private:
#ifdef QUILLON_SIGNAL_MASK
  sigset_t FPrevious{};
#endif
};

} // namespace

namespace {

// The cores this process may run on: a process held to some of the machine's cores (a
// container, taskset) counts only those.
int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return int(std::thread::hardware_concurrency());
}

} // namespace

int HelperThreadCount(int most) {
  static const int cores = UsableCores();
  return std::clamp(cores - 1, 0, std::max(0, most));
}

void RunOnHelpers(int parts, const std::function<void(int)> &work) {
  std::vector<std::thread> helpers;
  int started = 1;
  {
    const TSignalsBlocked blocked;
    for (; started < parts; ++started) {
      try {
        helpers.emplace_back(work, started);
      } catch (...) {
        break; // no thread (or no memory for one): the part runs here below
      }
    }
  }
  work(0);
  for (int part = started; part < parts; ++part)
    work(part);
  for (std::thread &helper : helpers)
    helper.join();
}

THelperThread::THelperThread(std::function<void()> work, TNoThread noThread) {
  {
    const TSignalsBlocked blocked;
    try {
      FThread = std::thread(work);
    } catch (...) {
      // no thread: the work is done here below
    }
  }
  if (!FThread.joinable() && noThread == NoThreadRunHere) work();
}

THelperThread::~THelperThread() { Wait(); }

void THelperThread::Wait() {
  if (FThread.joinable()) FThread.join();
}
