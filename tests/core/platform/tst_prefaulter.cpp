// Pages prefaulted ahead of a buffer's filling: what the buffer holds stays as it is while a
// filler writes beside the helper, the pages come in up to the allowed end and not much
// further, and a small buffer is left alone. Read back with mincore.

#include "platform/helperthreads.h"
#include "platform/prefaulter.h"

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
    // Small pages only, as a long line's buffer gets them.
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
bool BecomePresent(const TMapping &buffer, qsizetype from, qsizetype to) {
  const qsizetype pages = (to - from) / qsizetype(::sysconf(_SC_PAGESIZE));
  QElapsedTimer clock;
  clock.start();
  while (buffer.Present(from, to) < pages) {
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

class TestPrefaulter : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void init() {
    if (!Populates) QSKIP("pages are prefaulted on Linux only");
    if (HelperThreadCount(1) == 0) QSKIP("one core: no helper prefaults pages");
  }

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
  void presentAheadOfTheFillingAndNoFurther() {
    const qsizetype bytes = 96 * MB;
    TMapping buffer(bytes);
    QVERIFY(buffer.Data());
    TPrefaulter prefaulter;
    prefaulter.Start(buffer.Data(), bytes);
    // Nothing filled yet: the first Ahead bytes come in, and the buffer beyond stays away
    // (the piece the helper holds at the moment aside).
    QVERIFY(BecomePresent(buffer, 0, TPrefaulter::Ahead));
    const qsizetype beyond = TPrefaulter::Ahead + 4 * TPrefaulter::Piece;
    QCOMPARE(buffer.Present(beyond, bytes), 0);
    // Filled to 40 MB: up to 56 MB now.
    prefaulter.Reach(40 * MB);
    QVERIFY(BecomePresent(buffer, 0, 40 * MB + TPrefaulter::Ahead));
    QCOMPARE(buffer.Present(40 * MB + beyond, bytes), 0);
    prefaulter.Reach(bytes);
    QVERIFY(BecomePresent(buffer, 0, bytes));
    prefaulter.Stop();
    prefaulter.Stop(); // a second stop returns at once
  }

  void theContentStaysWhileTheHelperWorks() {
    const qsizetype bytes = 64 * MB;
    TMapping buffer(bytes);
    QVERIFY(buffer.Data());
    // Not page-aligned, as a buffer from the allocator may be.
    char *start = buffer.Data() + 100;
    const qsizetype length = bytes - 200;
    TPrefaulter prefaulter;
    prefaulter.Start(start, length);
    // Filled in steps of 256 KB as a reader does, each byte its own pattern.
    constexpr qsizetype step = qsizetype(256) << 10;
    for (qsizetype at = 0; at < length; at += step) {
      const qsizetype n = std::min(step, length - at);
      prefaulter.Reach(at + n);
      for (qsizetype i = 0; i < n; ++i)
        start[at + i] = char((at + i) * 7 % 251);
    }
    prefaulter.Stop();
    qsizetype wrong = 0;
    for (qsizetype i = 0; i < length; ++i)
      wrong += start[i] != char(i * 7 % 251);
    QCOMPARE(wrong, qsizetype(0));
    QCOMPARE(buffer.Data()[0], char(0));
  }

  void aSmallRoomOrAStopLeavesTheRestAlone() {
    TMapping buffer(32 * MB);
    QVERIFY(buffer.Data());
    {
      TPrefaulter prefaulter;
      prefaulter.Start(buffer.Data(), TPrefaulter::SmallestBuffer - 1);
      prefaulter.Reach(TPrefaulter::SmallestBuffer);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      QCOMPARE(buffer.Present(0, 32 * MB), 0);
    }
    {
      // Stopped at once: whatever came in lies in the first pieces, and no helper goes on.
      TPrefaulter prefaulter;
      prefaulter.Start(buffer.Data(), 32 * MB);
      prefaulter.Stop();
      const qsizetype after = buffer.Present(0, 32 * MB);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      QCOMPARE(buffer.Present(0, 32 * MB), after);
      QCOMPARE(buffer.Present(TPrefaulter::Ahead, 32 * MB), 0);
    }
  }
#endif
};

QTEST_GUILESS_MAIN(TestPrefaulter)
#include "tst_prefaulter.moc"
