#include "platform/prefaulter.h"

#include "platform/helperthreads.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
#define QUILLON_POPULATE 1
#endif

TPrefaulter::~TPrefaulter() {
  Stop();
}

void TPrefaulter::Start(void *start, qsizetype bytes, qsizetype filled) {
  Stop();
#ifdef QUILLON_POPULATE
  static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
  if (start == nullptr || bytes < SmallestBuffer || page == 0 || (page & (page - 1)) != 0) return;
  // One helper: it keeps ahead of a decoder on its own, cleared memory or not, and more of
  // them slowed the thread that fills the buffer (the system's page bookkeeping is shared): a
  // 1,000,000-item list of mixed scripts loaded in 26-37 ms beside one, 34-37 ms beside
  // three and 40-45 ms beside five.
  if (HelperThreadCount(1) == 0) return;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FStart = quintptr(start);
    // Whole pages only: the page that holds the buffer's first or last byte may hold other
    // data too, which is being touched anyway.
    FNext = (FStart + page - 1) & ~(page - 1);
    FEnd = (FStart + quintptr(bytes)) & ~(page - 1);
    FAllowed = std::min(FEnd, FStart + quintptr(filled) + quintptr(Ahead));
  }
  FHelper = std::make_unique<THelperThread>([this] { Run(); }, THelperThread::NoThreadSkip);
#else
  Q_UNUSED(start);
  Q_UNUSED(bytes);
  Q_UNUSED(filled);
#endif
}

void TPrefaulter::Reach(qsizetype filled) {
  if (!FHelper) return;
  bool moved = false;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    const quintptr allowed = std::min(FEnd, FStart + quintptr(filled) + quintptr(Ahead));
    // The helper waits only for a whole piece: a smaller step does not wake it.
    if (allowed >= FAllowed + quintptr(Piece) || (allowed == FEnd && allowed > FAllowed)) {
      FAllowed = allowed;
      moved = true;
    }
  }
  if (moved) FMoved.notify_one();
}

void TPrefaulter::Stop() {
  if (!FHelper) return;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FStopping = true;
  }
  FMoved.notify_one();
  FHelper.reset(); // waits for its thread
  const std::lock_guard<std::mutex> guard(FLock);
  FStopping = false;
  FStart = FNext = FEnd = FAllowed = 0;
}

void TPrefaulter::Run() {
#ifdef QUILLON_POPULATE
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    FMoved.wait(lock, [this] {
      return FStopping || FNext >= FEnd || FNext + quintptr(Piece) <= FAllowed || FAllowed == FEnd;
    });
    if (FStopping || FNext >= FEnd) return;
    const quintptr from = FNext;
    const quintptr to = std::min({FEnd, FAllowed, from + quintptr(Piece)});
    FNext = to;
    lock.unlock();
    // Faults the pages in as a write would, without writing: what is there stays. A system
    // without it (before Linux 5.14) refuses, and the first touch does the work as before.
    const bool done =
        ::madvise(reinterpret_cast<void *>(from), size_t(to - from), MADV_POPULATE_WRITE) == 0;
    lock.lock();
    if (!done) return; // nor would another piece be
  }
#endif
}
