// Pages made present ahead of a room's filling: what the room holds stays as it is while a
// filler writes beside the helper, the pages come in up to the allowed end and not much
// further, and a small room is left alone. Read back with mincore.

#include "platform/prefaulter.h"
#include "platform/helperthreads.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstring>
#include <thread>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
constexpr bool Populates = true;

// A mapping of its own, never touched, given back at the end.
class TMapping {
public:
  explicit TMapping(qsizetype bytes) : FBytes(size_t(bytes)) {
    FData = ::mmap(nullptr, FBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (FData == MAP_FAILED) FData = nullptr;
    // Small pages only, as a long line's room gets them.
    if (FData) ::madvise(FData, FBytes, MADV_NOHUGEPAGE);
  }
  ~TMapping() {
    if (FData) ::munmap(FData, FBytes);
  }
  char *Data() const { return static_cast<char *>(FData); }

  // How many of the pages in [from, to) are present.
  qsizetype Present(qsizetype from, qsizetype to) const {
    const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(size_t((to - from) / page));
    if (::mincore(Data() + from, size_t(to - from), in.data()) != 0) return -1;
    qsizetype count = 0;
    for (unsigned char c : in)
      count += c & 1;
    return count;
  }

private:
  size_t FBytes;
  void *FData = nullptr;
};

// Waits until the pages of [from, to) are all present, for a few seconds at most.
bool BecomePresent(const TMapping &room, qsizetype from, qsizetype to) {
  const qsizetype pages = (to - from) / qsizetype(::sysconf(_SC_PAGESIZE));
  QElapsedTimer clock;
  clock.start();
  while (room.Present(from, to) < pages) {
    if (clock.elapsed() > 10000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
#else
constexpr bool Populates = false;
#endif

constexpr qsizetype MB = qsizetype(1) << 20;

} // namespace

class TestFreshPages : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void init() {
    if (!Populates) QSKIP("pages are made present ahead on Linux only");
    if (HelperThreadCount(1) == 0) QSKIP("one core: no helper makes pages present");
  }

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
  void presentAheadOfTheFillingAndNoFurther() {
    const qsizetype bytes = 96 * MB;
    TMapping room(bytes);
    QVERIFY(room.Data());
    TFreshPages fresh;
    fresh.Start(room.Data(), bytes);
    // Nothing filled yet: the first Ahead bytes come in, and the room beyond stays away
    // (the piece the helper holds at the moment aside).
    QVERIFY(BecomePresent(room, 0, TFreshPages::Ahead));
    const qsizetype beyond = TFreshPages::Ahead + 4 * TFreshPages::Piece;
    QCOMPARE(room.Present(beyond, bytes), 0);
    // Filled to 40 MB: up to 56 MB now.
    fresh.Reach(40 * MB);
    QVERIFY(BecomePresent(room, 0, 40 * MB + TFreshPages::Ahead));
    QCOMPARE(room.Present(40 * MB + beyond, bytes), 0);
    fresh.Reach(bytes);
    QVERIFY(BecomePresent(room, 0, bytes));
    fresh.Stop();
    fresh.Stop(); // a second stop returns at once
  }

  void theContentStaysWhileTheHelperWorks() {
    const qsizetype bytes = 64 * MB;
    TMapping room(bytes);
    QVERIFY(room.Data());
    // Not page-aligned, as a room from the allocator may be.
    char *start = room.Data() + 100;
    const qsizetype length = bytes - 200;
    TFreshPages fresh;
    fresh.Start(start, length);
    // Filled in steps of 256 KB as a reader does, each byte its own pattern.
    constexpr qsizetype step = qsizetype(256) << 10;
    for (qsizetype at = 0; at < length; at += step) {
      const qsizetype n = std::min(step, length - at);
      fresh.Reach(at + n);
      for (qsizetype i = 0; i < n; ++i)
        start[at + i] = char((at + i) * 7 % 251);
    }
    fresh.Stop();
    qsizetype wrong = 0;
    for (qsizetype i = 0; i < length; ++i)
      wrong += start[i] != char(i * 7 % 251);
    QCOMPARE(wrong, qsizetype(0));
    QCOMPARE(room.Data()[0], char(0));
  }

  void aSmallRoomOrAStopLeavesTheRestAlone() {
    TMapping room(32 * MB);
    QVERIFY(room.Data());
    {
      TFreshPages fresh;
      fresh.Start(room.Data(), TFreshPages::SmallestRoom - 1);
      fresh.Reach(TFreshPages::SmallestRoom);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      QCOMPARE(room.Present(0, 32 * MB), 0);
    }
    {
      // Stopped at once: whatever came in lies in the first pieces, and no helper goes on.
      TFreshPages fresh;
      fresh.Start(room.Data(), 32 * MB);
      fresh.Stop();
      const qsizetype after = room.Present(0, 32 * MB);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      QCOMPARE(room.Present(0, 32 * MB), after);
      QCOMPARE(room.Present(TFreshPages::Ahead, 32 * MB), 0);
    }
  }
#endif
};

QTEST_GUILESS_MAIN(TestFreshPages)
#include "tst_prefaulter.moc"
