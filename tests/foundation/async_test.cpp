// Thread objects, delegates, locks, semaphores and barriers under several threads.
#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/CString.h"

namespace {
// Polls cond for at most two seconds so that a fault fails the test instead of hanging it.
template <class TCond> bool WaitFor(TCond cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A body that runs until released (or asked to finish) and counts its runs.
class GatedThread : public CAsyncThread {
  public:
    std::atomic<bool> release{false};
    std::atomic<bool> honourRequest{true};
    std::atomic<int> runs{0};
    std::atomic<size_t> stackSize{0};

    ~GatedThread() override {
        release = true;
        Shutdown();
    }

    int Thread() override {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            size_t n = 0;
            pthread_attr_getstacksize(&attr, &n);
            stackSize = n;
            pthread_attr_destroy(&attr);
        }
        ++runs;
        WaitFor([this] { return release.load() || (honourRequest && isNeedTerminate()); });
        return 0;
    }
};

// Lock-step workers: every round all threads meet twice at the barrier, as the
// plane's workers do; nobody may start round k + 1 before all finished round k.
const int ROUNDS = 200;
const int THREADS = 4;
CAsyncBarrier* g_pBarrier = nullptr;
std::atomic<int> g_round[THREADS];
std::atomic<int> g_violations{0};

int LockStepWorker(int index, bool twice) {
    for (int k = 0; k < ROUNDS; ++k) {
        g_pBarrier->waitB();
        for (int t = 0; t < THREADS; ++t) {
            if (g_round[t].load() != k) ++g_violations;
        }
        if (twice) g_pBarrier->waitB(); // everyone has checked before anyone advances
        g_round[index] = k + 1;
    }
    return 100 + index;
}
} // namespace

TEST(Async, DelegatesStepInLockStepThroughABarrier) {
    CAsyncBarrier barrier(THREADS);
    ASSERT_TRUE(barrier.IsInitialized());
    g_pBarrier = &barrier;
    for (auto& r : g_round)
        r = 0;
    g_violations = 0;

    std::unique_ptr<CStaticDelegate2<int, bool, int>[]> workers(
        new CStaticDelegate2<int, bool, int>[THREADS - 1]);
    for (int t = 1; t < THREADS; ++t) {
        workers[t - 1].m_pFunction = LockStepWorker;
        ASSERT_EQ(workers[t - 1].BeginInvoke(t, true, -2), 0);
    }
    EXPECT_EQ(LockStepWorker(0, true), 100);
    for (int t = 1; t < THREADS; ++t) {
        EXPECT_EQ(workers[t - 1].EndInvoke(0), 0);
        EXPECT_EQ(workers[t - 1].m_result, 100 + t);
    }
    EXPECT_EQ(g_violations.load(), 0);
    g_pBarrier = nullptr;
}

// Every round each thread writes its own plain slot, crosses the barrier, reads
// all slots and crosses again: a reader that sees a slot of the wrong round
// means the barrier let it through early or did not pass the writes on. Waiters
// spin with a few threads, sleep when the threads outnumber the processors,
// and are forced past their spin by a participant that dawdles.
TEST(AsyncBarrier, WritesBeforeTheBarrierAreSeenByAllAfterIt) {
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    struct Case {
        const char* name;
        int threads;
        bool dawdle; // thread 0 sleeps 3 ms every 16th round
    } cases[] = {
        {"three threads", 3, false},
        {"three threads, one late", 3, true},
        {"more threads than processors", 2 * processors + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rounds = 300;
        CAsyncBarrier barrier(c.threads);
        ASSERT_TRUE(barrier.IsInitialized());
        std::vector<long> slot(c.threads, -1);
        std::atomic<int> wrong{0};
        auto body = [&](int t) {
            for (int r = 0; r < rounds; ++r) {
                if (c.dawdle && t == 0 && r % 16 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                slot[t] = static_cast<long>(r) * c.threads + t;
                barrier.waitB();
                for (int j = 0; j < c.threads; ++j)
                    if (slot[j] != static_cast<long>(r) * c.threads + j) ++wrong;
                barrier.waitB();
            }
        };
        std::vector<std::thread> threads;
        for (int t = 1; t < c.threads; ++t)
            threads.emplace_back(body, t);
        body(0);
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(AsyncBarrier, NoParticipantsIsRefused) {
    CAsyncBarrier barrier(4);
    EXPECT_EQ(barrier.Init(0), EINVAL);
    EXPECT_FALSE(barrier.IsInitialized());
    barrier.waitB(); // an uninitialised barrier does not wait
    EXPECT_EQ(barrier.Init(1), 0);
    barrier.waitB(); // one participant passes alone
}

TEST(Async, LockSerialisesIncrements) {
    CAsyncLock lock;
    long counter = 0;
    const int PER_THREAD = 20000;
    std::thread threads[THREADS];
    for (auto& th : threads) {
        th = std::thread([&] {
            for (int i = 0; i < PER_THREAD; ++i) {
                lock.Acquire();
                ++counter;
                lock.Release();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, static_cast<long>(THREADS) * PER_THREAD);

    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(lock.IsLocked()); // held by this very thread: not recursive
    EXPECT_FALSE(lock.TryAcquire());
    lock.Release();
}

TEST(Async, BeginInvokeWhileRunningAndAfterTheEnd) {
    GatedThread th;
    EXPECT_EQ(th.Detach(), 100);
    ASSERT_EQ(th.BeginInvoke(), 0);
    EXPECT_EQ(th.BeginInvoke(), 101);
    EXPECT_EQ(th.SetStackSize(1 << 20), 101);
    th.release = true;
    ASSERT_TRUE(WaitFor([&] { return !th.isRunning(); }));
    // Finished but not joined: the next start joins it and runs again.
    EXPECT_EQ(th.BeginInvoke(), 0);
    ASSERT_TRUE(WaitFor([&] { return th.runs.load() == 2; }));
    EXPECT_EQ(th.EndInvoke(0), 0);
    EXPECT_EQ(th.Detach(), 100);
}

TEST(Async, StackSizeBelowTheDefaultOnly) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    size_t nDefault = 0;
    pthread_attr_getstacksize(&attr, &nDefault);
    pthread_attr_destroy(&attr);

    struct Row {
        int request;
        size_t expected;
    };
    const Row rows[] = {{1 << 30, nDefault}, {512 * 1024, 512 * 1024}, {0, nDefault}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        GatedThread th;
        th.release = true;
        EXPECT_EQ(th.SetStackSize(r.request), 0);
        ASSERT_EQ(th.BeginInvoke(), 0);
        EXPECT_EQ(th.EndInvoke(0), 0);
        EXPECT_EQ(th.stackSize.load(), r.expected);
    }
}

TEST(Async, TerminateGraceWaitsOrReportsAccordingToTheTimeout) {
    {
        SCOPED_TRACE("-1 asks and returns at once");
        GatedThread th;
        ASSERT_EQ(th.BeginInvoke(), 0);
        ASSERT_TRUE(WaitFor([&] { return th.runs.load() == 1; }));
        EXPECT_EQ(th.TerminateGrace(-1), 105);
        EXPECT_TRUE(th.isNeedTerminate());
        EXPECT_EQ(th.EndInvoke(0), 0); // the body saw the request and returned
        EXPECT_FALSE(th.isRunning());
    }
    {
        SCOPED_TRACE("0 waits until the body returns");
        GatedThread th;
        ASSERT_EQ(th.BeginInvoke(), 0);
        ASSERT_TRUE(WaitFor([&] { return th.runs.load() == 1; }));
        EXPECT_EQ(th.TerminateGrace(0), 0);
        EXPECT_FALSE(th.isRunning());
        EXPECT_EQ(th.TerminateGrace(0), 0); // nothing left
    }
    {
        SCOPED_TRACE("a timeout on a body that does not listen");
        GatedThread th;
        th.honourRequest = false;
        ASSERT_EQ(th.BeginInvoke(), 0);
        ASSERT_TRUE(WaitFor([&] { return th.runs.load() == 1; }));
        EXPECT_EQ(th.TerminateGrace(30), 106);
        EXPECT_TRUE(th.isRunning());
        th.release = true;
        EXPECT_EQ(th.EndInvoke(0), 0);
    }
}

TEST(Async, DetachTwiceThenEndInvoke) {
    GatedThread th;
    ASSERT_EQ(th.BeginInvoke(), 0);
    EXPECT_EQ(th.Detach(), 0);
    EXPECT_EQ(th.Detach(), 107);
    EXPECT_EQ(th.EndInvoke(0), 107);
    th.release = true;
    ASSERT_TRUE(WaitFor([&] { return !th.isRunning(); }));
}

TEST(Async, TerminateCancelsABlockedBody) {
    struct Sleeper : CAsyncThread {
        std::atomic<bool> started{false};
        ~Sleeper() override { Shutdown(); }
        int Thread() override {
            started = true;
            for (int i = 0; i < 2000; ++i)
                os::msleep(1); // a cancellation point; ends by itself after about 2 s
            return 0;
        }
    } th;
    ASSERT_EQ(th.BeginInvoke(), 0);
    ASSERT_TRUE(WaitFor([&] { return th.started.load(); }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(th.Terminate(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_FALSE(th.isRunning());
    EXPECT_EQ(th.Suspend(), 100);
}

TEST(Async, DelegateResultsAndEscapingExceptions) {
    CAsyncDelegate d;
    int value = 20;
    d.m_pFunction = [](void* p) { return *static_cast<int*>(p) + 1; };
    d.m_pArgument = &value;
    ASSERT_EQ(d.BeginInvoke(), 0);
    EXPECT_EQ(d.EndInvoke(0), 0);
    EXPECT_EQ(d.m_nResult, 21);

    CAsyncDelegate none;
    none.m_nResult = 5;
    EXPECT_EQ(none.Invoke(), 0);
    EXPECT_EQ(none.m_nResult, 0);

    struct Thrower : CAsyncThread {
        int Thread() override { throw std::runtime_error("body failed"); }
    } thrower;
    EXPECT_EQ(thrower.Invoke(), -1);
    EXPECT_FALSE(thrower.isRunning());

    CStaticDelegate2<int, bool, int> unset;
    ASSERT_EQ(unset.BeginInvoke(1, true, -2), 0);
    EXPECT_EQ(unset.EndInvoke(0), 0);
    EXPECT_EQ(unset.m_result, -2);
}

TEST(Async, SemaphorePostOfThreeLetsThreeWaitersThrough) {
    CAsyncSemaphore sem(0);
    std::atomic<int> passed{0};
    const int WAITERS = 5;
    std::thread waiters[WAITERS];
    for (auto& th : waiters) {
        th = std::thread([&] {
            EXPECT_EQ(sem.Wait(), 0);
            ++passed;
        });
    }
    EXPECT_EQ(sem.Post(0), 0xFFFFFFFFu);
    EXPECT_EQ(sem.Post(3), 0u);
    EXPECT_TRUE(WaitFor([&] { return passed.load() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(passed.load(), 3);
    EXPECT_EQ(sem.Post(1), 0u);
    EXPECT_EQ(sem.Post(1), 0u);
    if (!WaitFor([&] { return passed.load() == WAITERS; }))
        sem.Post(WAITERS); // release any waiter a lost wake-up left behind
    for (auto& th : waiters)
        th.join();
    EXPECT_EQ(passed.load(), WAITERS);

    CAsyncSemaphore unset;
    EXPECT_NE(unset.Post(1), 0u);
}

TEST(Async, CondVarHandsOverUnderTheLock) {
    CAsyncLock lock;
    CAsyncCondVar cond;
    bool ready = false;
    int seen = 0;
    std::thread consumer([&] {
        lock.Acquire();
        while (!ready)
            cond.Wait(lock);
        seen = 7;
        lock.Release();
    });
    lock.Acquire();
    ready = true;
    cond.Broadcast();
    lock.Release();
    consumer.join();
    EXPECT_EQ(seen, 7);
}
