// Work spread over helper threads: every part done once, the helpers on threads of their
// own that take no signal, the caller's own signal mask left as it was, a wait that waits,
// and every helper working on where the system refuses threads.

#include "childcase.h"
#include "platform/helperthreads.h"
#include "platform/prefaulter.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <pthread.h>
#endif

namespace {

// Whether SIGTERM, which the program handles, is blocked on the calling thread.
bool TermBlocked() {
#if defined(Q_OS_UNIX)
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGTERM) == 1;
#else
  return true;
#endif
}

// The child's case: each kind of helper at work where threads may be refused (the shim in
// LD_PRELOAD), its findings on standard output, one a line; a hang ends it by the alarm.
int RunWithoutThreads(const QString &, const QString &) {
  ::alarm(10);
  // Whether three threads can be had at once, before any other is asked for.
  int error = 0;
  const bool three = CanStartThreads(3, error);
  ChildCase::Report(
      QStringLiteral("three threads at once: %1")
          .arg(three ? QStringLiteral("yes") : QString::fromLocal8Bit(std::strerror(error))));
  std::mutex lock;
  // Parts spread at once: each part once.
  std::vector<std::atomic<int>> calls(4);
  std::set<std::thread::id> threads;
  RunOnHelpers(4, [&](int part) {
    ++calls[size_t(part)];
    const std::lock_guard<std::mutex> guard(lock);
    threads.insert(std::this_thread::get_id());
  });
  bool once = true;
  for (const std::atomic<int> &count : calls)
    once = once && count == 1;
  ChildCase::Report(QStringLiteral("spread: %1 on %2 threads")
                        .arg(once ? "each part once" : "parts lost")
                        .arg(threads.size()));

  // One piece of work: done here when it must be, left when it only helps.
  bool done = false;
  {
    THelperThread helper([&] { done = true; });
    helper.Wait();
  }
  bool skipped = false;
  bool started = false;
  {
    THelperThread helper([&] { skipped = true; }, THelperThread::NoThreadSkip);
    started = helper.Started();
    helper.Wait();
  }
  ChildCase::Report(QStringLiteral("helper: %1, optional %2")
                        .arg(done ? "done" : "not done")
                        .arg(skipped == started ? "as started" : "wrong"));

  // Rounds of a thread pool, however small it came out.
  THelperPool pool(3);
  bool rounds = pool.Parts() >= 1 && pool.Parts() <= 4;
  for (int round = 0; round < 50 && rounds; ++round) {
    std::vector<std::atomic<int>> parts(size_t(pool.Parts()));
    pool.Run([&](int part) { ++parts[size_t(part)]; });
    for (const std::atomic<int> &count : parts)
      rounds = rounds && count == 1;
  }
  ChildCase::Report(
      QStringLiteral("pool: %1").arg(rounds ? "every part of every round" : "parts lost"));

  // Pieces copied beside this thread's work, into a buffer prefaulted ahead of them.
  QByteArray source(TPrefaulter::SmallestBuffer * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < source.size(); ++i)
    source[i] = char(i * 7 % 251);
  QByteArray target(source.size(), '\0');
  {
    TPrefaulter fresh;
    fresh.Start(target.data(), target.size());
    TPieceCopier copier;
    const qsizetype piece = source.size() / 8;
    for (qsizetype at = 0; at < source.size(); at += piece) {
      copier.Wait();
      fresh.Reach(at + piece);
      copier.Copy(target.data() + at, source.constData() + at, piece);
    }
    copier.Wait();
    fresh.Stop();
  }
  ChildCase::Report(
      QStringLiteral("copier: %1").arg(target == source ? "every piece" : "pieces lost"));
  return 0;
}

// This executable run as a child with pthread_create refused from the given call on (0: never).
ChildCase::TResult RunRefusing(int from) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_REFUSE_THREADS));
  env.insert(QStringLiteral("QUILLON_REFUSE_THREADS_FROM"), QString::number(from));
  return ChildCase::Run(QStringLiteral("threads"), QDir::tempPath(), false, env);
}

} // namespace

class TestHelperThreads : public QObject {
  Q_OBJECT

public:
  static void initMain() { ChildCase::RunIfChild(RunWithoutThreads, false); }

private Q_SLOTS:
  void everyPartOnceHelpersWithoutSignals() {
    QVERIFY(!TermBlocked());
    constexpr int parts = 4;
    std::vector<std::atomic<int>> calls(parts);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> blockedHelpers{0};
    const std::thread::id caller = std::this_thread::get_id();
    RunOnHelpers(parts, [&](int part) {
      ++calls[size_t(part)];
      const std::thread::id self = std::this_thread::get_id();
      if (self != caller && TermBlocked()) ++blockedHelpers;
      const std::lock_guard<std::mutex> guard(lock);
      threads.insert(self);
    });
    for (int part = 0; part < parts; ++part)
      QCOMPARE(calls[size_t(part)].load(), 1);
    // The caller did part 0; each other part ran on a helper of its own.
    QCOMPARE(int(threads.size()), parts);
    QCOMPARE(blockedHelpers.load(), parts - 1);
    QVERIFY(!TermBlocked());
  }

  void aHelperThreadIsWaitedFor() {
    std::atomic<bool> done{false};
    std::atomic<bool> blocked{false};
    std::thread::id ranOn;
    {
      THelperThread helper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ranOn = std::this_thread::get_id();
        blocked = TermBlocked();
        done = true;
      });
      QVERIFY(!TermBlocked());
      helper.Wait();
      QVERIFY(done);
      helper.Wait(); // a second wait returns at once
    }
    QVERIFY(ranOn != std::this_thread::get_id());
    QVERIFY(blocked);
    // The end of the object waits as well.
    std::atomic<bool> later{false};
    {
      THelperThread helper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later = true;
      });
    }
    QVERIFY(later);
  }

  // Rounds that follow each other at once and after a pause, when the helpers sleep: each
  // part once per round, each helper on a thread of its own without signals, and every
  // round over when Run returns.
  void aThreadPoolServesEveryRound() {
    constexpr int rounds = 300;
    THelperPool pool(3);
    QCOMPARE(pool.Parts(), 4);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::vector<int>> calls(rounds, std::vector<int>(4));
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> blocked{0};
    for (int round = 0; round < rounds; ++round) {
      if (round % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pool.Run([&](int part) {
        ++calls[size_t(round)][size_t(part)];
        const std::thread::id self = std::this_thread::get_id();
        if ((part == 0) != (self == caller)) return;
        if (part != 0 && TermBlocked()) ++blocked;
        const std::lock_guard<std::mutex> guard(lock);
        threads.insert(self);
      });
      QCOMPARE(calls[size_t(round)], std::vector<int>(4, 1));
    }
    QCOMPARE(int(threads.size()), 4);
    QCOMPARE(blocked.load(), 3 * rounds);
    QVERIFY(!TermBlocked());

    THelperPool alone(0);
    QCOMPARE(alone.Parts(), 1);
    int ran = 0;
    alone.Run([&](int part) { ran += part == 0 && std::this_thread::get_id() == caller; });
    QCOMPARE(ran, 1);
  }

  // Where the system refuses a thread, from the first call on or from a later one, every
  // helper works on: its parts on the threads it has, or here.
  void workOnWithoutThreads_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("spreadThreads"); // the threads the spread parts ran on
    QTest::addColumn<bool>("three");            // three threads at once were there
    const int cores = HelperThreadCount(3) + 1;
    QTest::newRow("every thread there") << 0 << QString::number(cores) << true;
    QTest::newRow("none from the first call") << 1 << u"1"_qs << false;
    for (const int from : {2, 3, 4, 5, 6, 8, 10, 12})
      QTest::newRow(qPrintable(u"none from call %1"_qs.arg(from)))
          << from << QString() << (from > 3);
  }
  void workOnWithoutThreads() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's runtime must be the first library loaded: no shim in LD_PRELOAD");
#endif
    QFETCH(int, from);
    QFETCH(QString, spreadThreads);
    QFETCH(bool, three);
    const ChildCase::TResult result = RunRefusing(from);
    QVERIFY2(result.ExitCode == 0,
             qPrintable(u"exit %1: "_qs.arg(result.ExitCode) + result.Errors));
    QStringList lines = result.Output.split(u'\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.takeFirst(),
             three ? u"three threads at once: yes"_qs
                   : u"three threads at once: Resource temporarily unavailable"_qs);
    QVERIFY2(lines[0].startsWith(u"spread: each part once on "_qs), qPrintable(lines[0]));
    if (!spreadThreads.isEmpty())
      QCOMPARE(lines[0], u"spread: each part once on %1 threads"_qs.arg(spreadThreads));
    QCOMPARE(lines[1], u"helper: done, optional as started"_qs);
    QCOMPARE(lines[2], u"pool: every part of every round"_qs);
    QCOMPARE(lines[3], u"copier: every piece"_qs);
  }
};

QTEST_GUILESS_MAIN(TestHelperThreads)
#include "tst_helperthreads.moc"
