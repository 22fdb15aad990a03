#pragma once
// Work spread over the processor's cores: the caller's thread does its share, and helper
// threads do the others.

#include <functional>
#include <thread>

// How many helpers work beside the caller's thread on this machine: one for each further
// core, at most `most`; 0 on a single core.
int HelperThreadCount(int most);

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

private:
  std::thread FThread;
};
