// The large-page hint lands on the large-page-aligned part of a room, and only on a large
// room: read back from the system's own map of the process.

#include "platform/largepages.h"

#include <QFile>
#include <QTest>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

constexpr quintptr Large = quintptr(1) << 21;

// Whether the mapping that holds the address carries the large-page hint ("hg").
bool Hinted(quintptr address) {
  QFile maps(QStringLiteral("/proc/self/smaps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  bool inside = false;
  // The file tells no size, so it is read to its end rather than up to one.
  const QList<QByteArray> lines = maps.readAll().split('\n');
  for (const QByteArray &line : lines) {
    const qsizetype dash = line.indexOf('-');
    const qsizetype space = line.indexOf(' ');
    if (dash > 0 && space > dash && !line.contains(": ")) {
      bool ok = false;
      const quintptr begin = line.left(dash).toULongLong(&ok, 16);
      const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
      inside = ok && begin <= address && address < end;
    } else if (inside && line.startsWith("VmFlags:")) {
      return line.simplified().split(' ').contains("hg");
    }
  }
  return false;
}

} // namespace

class TestLargePages : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void hintsTheAlignedPartOfALargeRoom_data() {
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("hinted");
    QTest::newRow("large, unaligned") << qsizetype(100) << qsizetype(12 * Large) << true;
    QTest::newRow("large, aligned") << qsizetype(0) << qsizetype(8 * Large) << true;
    QTest::newRow("small") << qsizetype(100) << qsizetype(3 * Large) << false;
  }

  void hintsTheAlignedPartOfALargeRoom() {
#if !defined(Q_OS_LINUX)
    QSKIP("large pages are asked for on Linux only");
#else
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
      QSKIP("this system has no large pages for ordinary memory");
    QFETCH(qsizetype, offset);
    QFETCH(qsizetype, bytes);
    QFETCH(bool, hinted);
    // A mapping of its own, aligned to a large page, with a large page to spare each side.
    const size_t length = size_t(bytes) + 4 * Large;
    void *mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(mapped != MAP_FAILED);
    const quintptr base = (quintptr(mapped) + 2 * Large - 1) & ~(Large - 1);
    const quintptr start = base + quintptr(offset);
    AdviseLargePages(reinterpret_cast<void *>(start), bytes);
    const quintptr first = (start + Large - 1) & ~(Large - 1);
    const quintptr last = ((start + quintptr(bytes)) & ~(Large - 1)) - 1;
    const bool firstHinted = Hinted(first);
    const bool lastHinted = Hinted(last);
    const bool beforeHinted = Hinted(first - 1);
    const bool afterHinted = Hinted(last + 1);
    ::munmap(mapped, length);
    QCOMPARE(firstHinted, hinted);
    QCOMPARE(lastHinted, hinted);
    QVERIFY(!beforeHinted);
    QVERIFY(!afterHinted);
#endif
  }
};

QTEST_GUILESS_MAIN(TestLargePages)
#include "tst_largepages.moc"
