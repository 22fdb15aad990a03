#pragma once
// Prefaults the buffer of a very long text on a helper thread just ahead of the text that
// fills it: a request of a million items fills tens of megabytes at once, and the system clears
// each fresh page at its first touch, a page fault for every 4 KB on the thread that touches it.
//
// Small pages on purpose: on virtual machines that give free memory back to their host, a
// fresh large page cost several times the same memory in small pages (the host backs it anew
// while the guest clears it).

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

class THelperThread;

class TPrefaulter {
public:
  // Buffers below this size are left to the first touch.
  static constexpr qsizetype SmallestBuffer = qsizetype(8) << 20;
  // How far beyond the filled part pages are prefaulted: a text that ends early (at a NUL,
  // with most of its buffer unused) holds at most this much more memory.
  static constexpr qsizetype Ahead = qsizetype(16) << 20;
  // Pages are prefaulted in pieces of this size.
  static constexpr qsizetype Piece = qsizetype(1) << 20;

  TPrefaulter() = default;
  ~TPrefaulter();
  TPrefaulter(const TPrefaulter &) = delete;
  TPrefaulter &operator=(const TPrefaulter &) = delete;

  // Stops for the buffer before, then starts prefaulting the pages of [start, start + bytes),
  // up to Ahead beyond the `filled` bytes at its start. Nothing happens for a buffer below
  // SmallestBuffer, on one core, or where the system cannot do it.
  void Start(void *start, qsizetype bytes, qsizetype filled = 0);
  // The buffer is filled (or about to be) up to `filled` bytes from its start.
  void Reach(qsizetype filled);
  // Stops the helper (it finishes its piece) and waits for it. Call it before the buffer is
  // given back or moves; the content of the buffer is never changed.
  void Stop();

private:
  void Run();

  std::mutex FLock;
  std::condition_variable FMoved; // more of the buffer may be prefaulted, or the end
  quintptr FStart = 0;            // the buffer as given
  quintptr FNext = 0;             // the first page the helper has not taken yet
  quintptr FEnd = 0;              // the end of the buffer's whole pages
  quintptr FAllowed = 0;          // pages below this may be prefaulted
  bool FStopping = false;
  std::unique_ptr<THelperThread> FHelper;
};
