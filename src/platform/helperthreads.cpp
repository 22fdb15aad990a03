#include "platform/helperthreads.h"

#include "platform/plainpaths.h"

#include <algorithm>
#include <chrono>
#include <cstring>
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
  // The plain paths run on one thread.
  static const int cores = PlainPaths() ? 1 : UsableCores();
  return std::clamp(cores - 1, 0, std::max(0, most));
}

bool CanStartThreads(int count, int &error) {
  error = 0;
#if defined(__unix__)
  // Each thread waits until the test is over, so that all are alive at once.
  struct TGate {
    std::mutex Lock;
    std::condition_variable Open;
    bool Opened = false;
  } gate;
  const auto wait = [](void *argument) -> void * {
    auto *waiting = static_cast<TGate *>(argument);
    std::unique_lock<std::mutex> lock(waiting->Lock);
    waiting->Open.wait(lock, [waiting] { return waiting->Opened; });
    return nullptr;
  };
  std::vector<pthread_t> threads;
  {
    const TSignalsBlocked blocked;
    for (int k = 0; k < count; ++k) {
      pthread_t thread{};
      error = ::pthread_create(&thread, nullptr, wait, &gate);
      if (error != 0) break;
      threads.push_back(thread);
    }
  }
  {
    const std::lock_guard<std::mutex> guard(gate.Lock);
    gate.Opened = true;
  }
  gate.Open.notify_all();
  for (const pthread_t thread : threads)
    ::pthread_join(thread, nullptr);
#else
  Q_UNUSED(count);
#endif
  return error == 0;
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

THelperThread::~THelperThread() {
  Wait();
}

void THelperThread::Wait() {
  if (FThread.joinable()) FThread.join();
}

namespace {

// How long a thread pool's threads wait awake: for the next round, or for the helpers to end
// theirs.
constexpr std::chrono::microseconds PoolAwake{1000};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Whether done() comes true within PoolAwake, looked at without sleeping.
template <typename TDone> bool AwakeUntil(TDone done) {
  const auto until = std::chrono::steady_clock::now() + PoolAwake;
  while (true) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

} // namespace

THelperPool::THelperPool(int helpers) {
  const TSignalsBlocked blocked;
  for (int part = 1; part <= helpers; ++part) {
    try {
      FThreads.emplace_back([this, part] { Serve(part); });
    } catch (...) {
      break; // a smaller pool
    }
  }
}

THelperPool::~THelperPool() {
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FStopping.store(true);
  }
  FWake.notify_all();
  for (std::thread &thread : FThreads)
    thread.join();
}

void THelperPool::Run(const std::function<void(int)> &work) {
  if (FThreads.empty()) {
    work(0);
    return;
  }
  FWork = &work;
  FBusy.store(int(FThreads.size()));
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FRound.fetch_add(1);
  }
  FWake.notify_all();
  work(0);
  const auto done = [this] { return FBusy.load() == 0; };
  if (!AwakeUntil(done)) {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, done);
  }
  FWork = nullptr;
}

void THelperPool::Serve(int part) {
  // Awake only between rounds: until the first, the helper sleeps.
  unsigned done = 0;
  const auto called = [&] { return FRound.load() != done || FStopping.load(); };
  while (true) {
    if (done == 0 || !AwakeUntil(called)) {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, called);
    }
    if (FStopping.load()) return;
    done = FRound.load();
    (*FWork)(part);
    if (FBusy.fetch_sub(1) == 1) {
      const std::lock_guard<std::mutex> guard(FLock);
      FDone.notify_one();
    }
  }
}

TPieceCopier::~TPieceCopier() {
  if (!FHelper) return;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FStopping = true;
  }
  FWake.notify_one();
  FHelper.reset();
}

void TPieceCopier::Copy(char *to, const char *from, qsizetype n) {
  // The helper waits for pieces from this thread: run here, it would wait for good.
  if (!FHelper)
    FHelper = std::make_unique<THelperThread>([this] { Run(); }, THelperThread::NoThreadSkip);
  if (!FHelper->Started()) {
    std::memcpy(to, from, size_t(n));
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FTo = to;
    FFrom = from;
    FBytes = n;
    FBusy = true;
  }
  FWake.notify_one();
}

void TPieceCopier::Wait() {
  if (!FHelper) return;
  std::unique_lock<std::mutex> lock(FLock);
  FIdle.wait(lock, [this] { return !FBusy; });
}

void TPieceCopier::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    FWake.wait(lock, [this] { return FBusy || FStopping; });
    if (FBusy) {
      lock.unlock();
      std::memcpy(FTo, FFrom, size_t(FBytes));
      lock.lock();
      FBusy = false;
      FIdle.notify_one();
    } else {
      return;
    }
  }
}
