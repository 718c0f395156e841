// Thread, delegate, mutex, condition, semaphore and barrier wrappers over POSIX threads.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>

// Result codes of CAsyncThread.
enum {
    ASYNC_DONE = 0,
    ASYNC_NO_THREAD = 100,     // never started or already joined away
    ASYNC_RUNNING = 101,       // the thread is running
    ASYNC_JOINED = 102,        // the thread has already been joined
    ASYNC_CREATE_FAILED = 103, // creating (or detaching) the thread failed
    ASYNC_NOT_STOPPED = 105,   // cancellation refused, or still running after the wait
    ASYNC_WAIT_FAILED = 106,   // waiting for the end failed or timed out
    ASYNC_DETACHED = 107       // the thread is detached
};

// A thread object with a start/join/cancel protocol. The body (Thread) runs on
// the started thread with deferred cancellation; the flags below are written
// under m_lock by that thread and read under it by isRunning/isPaused.
class CAsyncThread {
  public:
    CAsyncThread(const char* szName = nullptr, bool bFlag = false);
    // Cancels a live thread and joins a finished one. Virtual so that a
    // delegate deleted through a base pointer is destroyed whole.
    virtual ~CAsyncThread();
    CAsyncThread(const CAsyncThread&) = delete;
    CAsyncThread& operator=(const CAsyncThread&) = delete;

    int BeginInvoke();
    // Waits for the thread to end and joins it; 107 for a detached thread, else 0.
    int EndInvoke(int nUnused = 0);
    // Runs the body synchronously on the calling thread; returns its result.
    int Invoke();
    int Terminate();
    // Asks the body to finish (it polls isNeedTerminate) and waits:
    // -1 no waiting, 0 without a time limit, above 0 at most nMs milliseconds.
    int TerminateGrace(int nMs);
    int Detach();
    int Suspend();
    int Resume();
    int SetStackSize(int nBytes);
    bool isRunning();
    bool isPaused();
    // Read without the lock: the body polls it.
    bool isNeedTerminate() const { return m_bNeedTerminate.load(); }

    // The thread body; the base version returns 1.
    virtual int Thread();
    // Thread entry: enables deferred cancellation and runs ThreadRun on the object.
    static void* thread2(void* pObject);
    // Wrapper around the body: flags, exception guard, end signal.
    int ThreadRun();

  protected:
    // The destructor's work, callable earlier by derived destructors so the
    // body stops before the derived members it uses are destroyed.
    void Shutdown();
    void ForgetHandle();

    bool m_bJoined;
    uint32_t m_nStatus;
    pthread_t m_hThread;
    pthread_mutex_t m_lock;
    pthread_cond_t m_condEnded;
    size_t m_nStackSize;
    bool m_bPaused;
    bool m_bRunning;
    std::atomic<bool> m_bNeedTerminate;
    bool m_bCreationFlag;
    bool m_bDetached;
};

// Runs the plain function m_pFunction(m_arg1, m_arg2) on its own thread; set
// m_pFunction before BeginInvoke, read m_result after EndInvoke.
template <class TArg1, class TArg2, class TResult> class CStaticDelegate2 : public CAsyncThread {
  public:
    typedef TResult (*Function)(TArg1, TArg2);

    Function m_pFunction;
    TArg1 m_arg1;
    TArg2 m_arg2;
    TResult m_result;

    CStaticDelegate2() : CAsyncThread(nullptr, false), m_pFunction(nullptr), m_arg1(), m_arg2(), m_result() {}
    ~CStaticDelegate2() override { Shutdown(); }

    // Stores the arguments, presets the result, starts the thread; returns the start code.
    int BeginInvoke(TArg1 a, TArg2 b, TResult initial) {
        m_arg1 = a;
        m_arg2 = b;
        m_result = initial;
        return CAsyncThread::BeginInvoke();
    }

    // Without a function the preset result stays and the body returns 1.
    int Thread() override {
        if (!m_pFunction) return 1;
        m_result = m_pFunction(m_arg1, m_arg2);
        return 0;
    }
};

// Runs m_pFunction(m_pArgument) on its own thread; m_nResult holds its result.
class CAsyncDelegate : public CAsyncThread {
  public:
    int (*m_pFunction)(void*);
    void* m_pArgument;
    int m_nResult;

    CAsyncDelegate()
        : CAsyncThread(nullptr, false), m_pFunction(nullptr), m_pArgument(nullptr), m_nResult(0) {}
    ~CAsyncDelegate() override { Shutdown(); }
    int Thread() override;
};

// A mutex with default attributes (not recursive).
class CAsyncLock {
  public:
    CAsyncLock();
    ~CAsyncLock();
    CAsyncLock(const CAsyncLock&) = delete;
    CAsyncLock& operator=(const CAsyncLock&) = delete;

    int Acquire();
    int Release();
    // True when the lock was taken without waiting.
    bool TryAcquire(int nUnused = 0);
    // True when some thread (the caller included) holds the lock.
    bool IsLocked();

  private:
    friend class CAsyncCondVar;
    pthread_mutex_t m_mutex;
};

// A condition variable used with a CAsyncLock.
class CAsyncCondVar {
  public:
    CAsyncCondVar();
    ~CAsyncCondVar();
    CAsyncCondVar(const CAsyncCondVar&) = delete;
    CAsyncCondVar& operator=(const CAsyncCondVar&) = delete;

    int Signal();
    int Broadcast();
    // Waits with the lock held by the caller; returns 0.
    int Wait(CAsyncLock& lock);

  private:
    pthread_cond_t m_cond;
};

// A counting semaphore built from a mutex and a condition variable.
class CAsyncSemaphore {
  public:
    CAsyncSemaphore();
    explicit CAsyncSemaphore(unsigned short nCount);
    ~CAsyncSemaphore();
    CAsyncSemaphore(const CAsyncSemaphore&) = delete;
    CAsyncSemaphore& operator=(const CAsyncSemaphore&) = delete;

    // Returns 0, or the OR of the initialisation errors (then uninitialised).
    int Init(unsigned short nCount);
    // Adds n; wakes one waiter for n = 1, all otherwise. n = 0 returns 0xFFFFFFFF.
    unsigned int Post(unsigned short n = 1);
    // Waits until the count is above 0, then takes one.
    int Wait();
    int Clear();

  private:
    bool m_bInitialized;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    unsigned short m_nCount;
};

// A barrier for a fixed number of threads, set by the owner at construction or
// Init. A waiter first spins for a short while, because the threads of a plane
// usually arrive close together and a sleeping thread takes far longer to
// wake; then it keeps looking while yielding its processor to whoever needs
// it; only then it sleeps on a futex. With more participants than processors
// this thread may run on, nobody spins: the thread still to arrive needs the
// processor.
class CAsyncBarrier {
  public:
    CAsyncBarrier();
    explicit CAsyncBarrier(unsigned int nThreads);
    ~CAsyncBarrier();
    CAsyncBarrier(const CAsyncBarrier&) = delete;
    CAsyncBarrier& operator=(const CAsyncBarrier&) = delete;

    // (Re)initialises for nThreads participants while no thread waits; returns
    // 0, or EINVAL for 0 participants (then uninitialised).
    int Init(unsigned int nThreads);
    bool IsInitialized() const { return m_bInitialized; }
    // Waits until all participants have arrived. Everything a participant wrote
    // before its arrival is visible to every participant after the wait.
    void waitB();

  private:
    bool m_bInitialized;
    unsigned int m_nThreads;
    bool m_bSpin;                   // spin before sleeping
    std::atomic<int> m_nSpinBudget; // current spin, microseconds
    // Arrivals in the current round.
    alignas(64) std::atomic<unsigned int> m_nArrived;
    // Round number times 2, plus 1 while a waiter sleeps (or is about to) on it.
    alignas(64) std::atomic<unsigned int> m_nRound;
};
