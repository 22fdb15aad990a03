#pragma once
// Work spread over the processor's cores: the caller's thread does its share, and helper
// threads do the others.

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// How many helpers work beside the caller's thread on this machine: one for each further
// core, at most `most`; 0 on a single core and on the plain paths (QUILLON_PLAIN=1), where
// the thread pools, the decoding and cutting on several cores and the prefaulting all
// give way to their one-thread fallbacks.
int HelperThreadCount(int most);

// Whether the system gives `count` more threads at once now: they are started, all alive
// together, and ended. Otherwise false, with the system's reason in error (an errno).
bool CanStartThreads(int count, int &error);

// Calls work(0) on this thread and work(1) to work(parts - 1) on helper threads at once,
// and returns when all have returned. The helpers take no signal (the program's handlers
// expect them on its own threads). A part whose helper the system cannot start runs on
// this thread afterwards. work must not throw.
void RunOnHelpers(int parts, const std::function<void(int)> &work);

// One piece of work on a helper thread of its own (with no signals, as above), from its
// start to Wait or the end of the object, which wait for it. Where the system cannot start
// a thread, the work is done at once on this one, or not at all (NoThreadSkip: work that
// only helps, or that waits for this thread).
class THelperThread {
public:
  enum TNoThread { NoThreadRunHere, NoThreadSkip };
  explicit THelperThread(std::function<void()> work, TNoThread noThread = NoThreadRunHere);
  ~THelperThread();
  THelperThread(const THelperThread &) = delete;
  THelperThread &operator=(const THelperThread &) = delete;
  void Wait();
  // Whether the work got a thread of its own (and has not been waited for).
  bool Started() const { return FThread.joinable(); }

private:
  std::thread FThread;
};

// A thread pool for work that comes in many short rounds, each too short to start threads
// for: a round wakes its workers, and between rounds that follow each other closely they
// wait awake, as a sleeping core can take longer to wake than such a round takes. Where the
// system cannot start them all, the pool is smaller; with none, every round runs on the
// caller's thread alone.
class THelperPool {
public:
  // Starts up to helpers threads (no signals, as above).
  explicit THelperPool(int helpers);
  ~THelperPool();
  THelperPool(const THelperPool &) = delete;
  THelperPool &operator=(const THelperPool &) = delete;

  // The parts of a round: this thread and each helper.
  int Parts() const { return int(FThreads.size()) + 1; }
  // Calls work(0) on this thread and work(1) to work(Parts() - 1) on the helpers at once,
  // and returns when all have returned. work must not throw.
  void Run(const std::function<void(int)> &work);

private:
  void Serve(int part);

  std::mutex FLock;
  std::condition_variable FWake; // a round or the end
  std::condition_variable FDone; // the helpers' parts of the round done
  const std::function<void(int)> *FWork = nullptr;
  std::atomic<unsigned> FRound{0};
  std::atomic<int> FBusy{0};
  std::atomic<bool> FStopping{false};
  std::vector<std::thread> FThreads;
};

// Copies pieces of a long text into its buffer on a helper thread, one piece at a time: the
// system clears every fresh page of the buffer at its first touch, and that and the copy then
// run beside the caller's work on the next piece instead of after it.
class TPieceCopier {
public:
  TPieceCopier() = default;
  ~TPieceCopier();
  TPieceCopier(const TPieceCopier &) = delete;
  TPieceCopier &operator=(const TPieceCopier &) = delete;

  // Whether pieces can be copied beside this thread's work on this machine.
  static bool Available() { return HelperThreadCount(1) > 0; }

  // Starts copying n bytes from `from` to `to`; both must stay as they are until Wait.
  // Where the system gives no thread for it, the piece is copied at once, here.
  void Copy(char *to, const char *from, qsizetype n);
  // Waits until the last piece is copied (at once when none is on its way).
  void Wait();

private:
  void Run();

  std::mutex FLock;
  std::condition_variable FWake; // a piece or the end
  std::condition_variable FIdle; // the piece copied
  char *FTo = nullptr;
  const char *FFrom = nullptr;
  qsizetype FBytes = 0;
  bool FBusy = false;
  bool FStopping = false;
  std::unique_ptr<THelperThread> FHelper; // last: it stops before the rest goes
};
