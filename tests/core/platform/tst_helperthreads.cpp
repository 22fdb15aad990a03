// Work spread over helper threads: every part done once, the helpers on threads of their
// own that take no signal, the caller's own signal mask left as it was, and a wait that
// waits.

#include "platform/helperthreads.h"

#include <QTest>

#include <atomic>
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

} // namespace

class TestHelperThreads : public QObject {
  Q_OBJECT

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
};

QTEST_GUILESS_MAIN(TestHelperThreads)
#include "tst_helperthreads.moc"
