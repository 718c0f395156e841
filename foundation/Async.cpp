// Thread, delegate, mutex, condition, semaphore and barrier wrappers over POSIX threads.
#include "foundation/Async.h"

#include <cxxabi.h>
#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// ------------------------------------------------------------ CAsyncThread

CAsyncThread::CAsyncThread(const char*, bool bFlag)
    : m_bJoined(true), m_nStatus(0), m_hThread(0), m_nStackSize(0), m_bPaused(false), m_bRunning(false),
      m_bNeedTerminate(false), m_bCreationFlag(bFlag), m_bDetached(false) {
    pthread_mutex_init(&m_lock, nullptr);
    pthread_cond_init(&m_condEnded, nullptr);
}

CAsyncThread::~CAsyncThread() {
    Shutdown();
    pthread_cond_destroy(&m_condEnded);
    pthread_mutex_destroy(&m_lock);
}

void CAsyncThread::Shutdown() {
    Terminate();
    if (m_hThread != 0 && !m_bJoined && !m_bDetached) {
        pthread_join(m_hThread, nullptr);
        m_bJoined = true;
        ForgetHandle();
    }
}

void CAsyncThread::ForgetHandle() {
    m_hThread = 0;
    m_nStatus = 0;
}

int CAsyncThread::BeginInvoke() {
    if (m_hThread != 0) {
        if (isRunning()) return ASYNC_RUNNING;
        if (!m_bJoined && !m_bDetached) pthread_join(m_hThread, nullptr);
        m_hThread = 0;
    }

    pthread_mutex_lock(&m_lock);
    m_bRunning = true;
    m_bJoined = false;
    m_bDetached = false;
    pthread_mutex_unlock(&m_lock);

    int rc;
    pthread_attr_t attr;
    bool bAttr = false;
    if (m_nStackSize > 0 && pthread_attr_init(&attr) == 0) {
        bAttr = true;
        // A request at or above the default is ignored: the default serves.
        size_t nDefault = 0;
        pthread_attr_getstacksize(&attr, &nDefault);
        if (m_nStackSize < nDefault) pthread_attr_setstacksize(&attr, m_nStackSize);
    }
    pthread_t h = 0;
    rc = pthread_create(&h, bAttr ? &attr : nullptr, &CAsyncThread::thread2, this);
    if (bAttr) pthread_attr_destroy(&attr);

    if (rc == 0) {
        m_hThread = h;
        m_nStatus = static_cast<uint32_t>(syscall(SYS_gettid));
        return ASYNC_DONE;
    }
    pthread_mutex_lock(&m_lock);
    m_nStatus = static_cast<uint32_t>(rc);
    m_bJoined = true;
    m_bRunning = false;
    pthread_mutex_unlock(&m_lock);
    return ASYNC_CREATE_FAILED;
}

int CAsyncThread::EndInvoke(int) {
    if (m_bDetached) return ASYNC_DETACHED;
    if (m_hThread != 0 && !m_bJoined) {
        pthread_join(m_hThread, nullptr);
        m_bJoined = true;
    }
    ForgetHandle();
    return ASYNC_DONE;
}

int CAsyncThread::Invoke() {
    return ThreadRun();
}

int CAsyncThread::Terminate() {
    pthread_mutex_lock(&m_lock);
    if (m_hThread == 0 || m_bJoined) {
        pthread_mutex_unlock(&m_lock);
        return ASYNC_DONE;
    }
    // A detached thread that has ended may no longer exist: leave it alone.
    if (m_bDetached && !m_bRunning) {
        pthread_mutex_unlock(&m_lock);
        return ASYNC_DONE;
    }
    if (pthread_cancel(m_hThread) != 0) {
        pthread_mutex_unlock(&m_lock);
        return ASYNC_NOT_STOPPED;
    }
    m_bRunning = false;
    const bool bDetached = m_bDetached;
    // Not held while joining: the ending thread takes it to clear its flag.
    pthread_mutex_unlock(&m_lock);
    if (!bDetached) pthread_join(m_hThread, nullptr);
    m_bJoined = true;
    ForgetHandle();
    return ASYNC_DONE;
}

int CAsyncThread::TerminateGrace(int nMs) {
    if (m_hThread == 0 || !isRunning()) return ASYNC_DONE;

    pthread_mutex_lock(&m_lock);
    m_bNeedTerminate = true;
    pthread_mutex_unlock(&m_lock);

    if (nMs != -1) {
        int rc = 0;
        pthread_mutex_lock(&m_lock);
        if (nMs > 0) {
            // Absolute deadline on the clock the condition uses by default.
            timeval now;
            gettimeofday(&now, nullptr);
            timespec deadline;
            long usec = now.tv_usec + static_cast<long>(nMs % 1000) * 1000L;
            deadline.tv_sec = now.tv_sec + nMs / 1000 + usec / 1000000;
            deadline.tv_nsec = (usec % 1000000) * 1000L;
            while (m_bRunning && rc == 0)
                rc = pthread_cond_timedwait(&m_condEnded, &m_lock, &deadline);
        } else if (nMs == 0) {
            while (m_bRunning && rc == 0)
                rc = pthread_cond_wait(&m_condEnded, &m_lock);
        }
        pthread_mutex_unlock(&m_lock);
        if (rc != 0) return ASYNC_WAIT_FAILED;
    }

    if (isRunning()) return ASYNC_NOT_STOPPED;
    if (!m_bJoined && !m_bDetached) {
        pthread_join(m_hThread, nullptr);
        m_bJoined = true;
    }
    ForgetHandle();
    return ASYNC_DONE;
}

int CAsyncThread::Detach() {
    if (m_hThread == 0) return ASYNC_NO_THREAD;
    if (m_bDetached) return ASYNC_DETACHED;
    if (m_bJoined) return ASYNC_JOINED;
    if (pthread_detach(m_hThread) != 0) return ASYNC_CREATE_FAILED;
    m_bDetached = true;
    return ASYNC_DONE;
}

int CAsyncThread::Suspend() {
    if (m_hThread == 0) return ASYNC_NO_THREAD;
    pthread_mutex_lock(&m_lock);
    pthread_mutex_unlock(&m_lock);
    return ASYNC_DONE;
}

int CAsyncThread::Resume() {
    return Suspend();
}

int CAsyncThread::SetStackSize(int nBytes) {
    if (isRunning()) return ASYNC_RUNNING;
    m_nStackSize = nBytes < 1 ? 0 : static_cast<size_t>(nBytes);
    return ASYNC_DONE;
}

bool CAsyncThread::isRunning() {
    pthread_mutex_lock(&m_lock);
    const bool b = m_bRunning;
    pthread_mutex_unlock(&m_lock);
    return b;
}

bool CAsyncThread::isPaused() {
    pthread_mutex_lock(&m_lock);
    const bool b = m_bPaused;
    pthread_mutex_unlock(&m_lock);
    return b;
}

int CAsyncThread::Thread() {
    return 1;
}

void* CAsyncThread::thread2(void* pObject) {
    int nOld = 0;
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &nOld);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &nOld);
    static_cast<CAsyncThread*>(pObject)->ThreadRun();
    return nullptr;
}

namespace {
// The body with its exceptions turned into -1. Cancellation unwinds the thread
// with a forced unwind that must pass through; the sanitizers misjudge that
// unwind (a reference to its absent exception object, stale poisoning of the
// cancelled frames), so this small function is left uninstrumented.
__attribute__((no_sanitize("address", "undefined"))) int RunGuarded(CAsyncThread& thread) {
    try {
        return thread.Thread();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return -1;
    }
}
} // namespace

int CAsyncThread::ThreadRun() {
    // The joined and detached flags belong to the owning thread (BeginInvoke
    // clears them before the start); resetting them here would undo a Detach
    // made before this thread got going.
    pthread_mutex_lock(&m_lock);
    m_bRunning = true;
    m_bPaused = false;
    m_bNeedTerminate = false;
    pthread_mutex_unlock(&m_lock);

    const int nResult = RunGuarded(*this);

    pthread_mutex_lock(&m_lock);
    m_bRunning = false;
    pthread_cond_broadcast(&m_condEnded);
    pthread_mutex_unlock(&m_lock);
    return nResult;
}

// ------------------------------------------------------------ CAsyncDelegate

int CAsyncDelegate::Thread() {
    if (!m_pFunction) {
        m_nResult = 0;
        return 0;
    }
    m_nResult = -1;
    m_nResult = m_pFunction(m_pArgument);
    return m_nResult;
}

// ------------------------------------------------------------ CAsyncLock

CAsyncLock::CAsyncLock() {
    pthread_mutex_init(&m_mutex, nullptr);
}

CAsyncLock::~CAsyncLock() {
    pthread_mutex_destroy(&m_mutex);
}

int CAsyncLock::Acquire() {
    pthread_mutex_lock(&m_mutex);
    return 0;
}

int CAsyncLock::Release() {
    pthread_mutex_unlock(&m_mutex);
    return 0;
}

bool CAsyncLock::TryAcquire(int) {
    return pthread_mutex_trylock(&m_mutex) == 0;
}

bool CAsyncLock::IsLocked() {
    if (pthread_mutex_trylock(&m_mutex) == 0) {
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ CAsyncCondVar

CAsyncCondVar::CAsyncCondVar() {
    pthread_cond_init(&m_cond, nullptr);
}

CAsyncCondVar::~CAsyncCondVar() {
    pthread_cond_destroy(&m_cond);
}

int CAsyncCondVar::Signal() {
    return pthread_cond_signal(&m_cond);
}

int CAsyncCondVar::Broadcast() {
    return pthread_cond_broadcast(&m_cond);
}

int CAsyncCondVar::Wait(CAsyncLock& lock) {
    pthread_cond_wait(&m_cond, &lock.m_mutex);
    return 0;
}

// ------------------------------------------------------------ CAsyncSemaphore

CAsyncSemaphore::CAsyncSemaphore() : m_bInitialized(false), m_nCount(0) {}

CAsyncSemaphore::CAsyncSemaphore(unsigned short nCount) : m_bInitialized(false), m_nCount(0) {
    Init(nCount);
}

CAsyncSemaphore::~CAsyncSemaphore() {
    Clear();
}

int CAsyncSemaphore::Init(unsigned short nCount) {
    Clear();
    const int rcMutex = pthread_mutex_init(&m_mutex, nullptr);
    const int rcCond = pthread_cond_init(&m_cond, nullptr);
    if (rcMutex != 0 || rcCond != 0) {
        if (rcMutex == 0) pthread_mutex_destroy(&m_mutex);
        if (rcCond == 0) pthread_cond_destroy(&m_cond);
        return rcMutex | rcCond;
    }
    m_nCount = nCount;
    m_bInitialized = true;
    return 0;
}

unsigned int CAsyncSemaphore::Post(unsigned short n) {
    if (n == 0) return 0xFFFFFFFFu;
    if (!m_bInitialized) return EINVAL;
    unsigned int rc = static_cast<unsigned int>(pthread_mutex_lock(&m_mutex));
    m_nCount = static_cast<unsigned short>(m_nCount + n);
    rc |= static_cast<unsigned int>(n == 1 ? pthread_cond_signal(&m_cond) : pthread_cond_broadcast(&m_cond));
    rc |= static_cast<unsigned int>(pthread_mutex_unlock(&m_mutex));
    return rc;
}

int CAsyncSemaphore::Wait() {
    if (!m_bInitialized) return EINVAL;
    int rc = pthread_mutex_lock(&m_mutex);
    while (m_nCount == 0) {
        const int rcWait = pthread_cond_wait(&m_cond, &m_mutex);
        if (rcWait != 0) {
            rc |= rcWait;
            break;
        }
    }
    if (m_nCount > 0) --m_nCount;
    rc |= pthread_mutex_unlock(&m_mutex);
    return rc;
}

int CAsyncSemaphore::Clear() {
    if (m_bInitialized) {
        pthread_mutex_destroy(&m_mutex);
        pthread_cond_destroy(&m_cond);
        m_bInitialized = false;
    }
    return 0;
}

// ------------------------------------------------------------ CAsyncBarrier

namespace {

// How long a waiter keeps its processor before it sleeps, in microseconds:
// first spinning, about as long as threads of a balanced phase arrive apart;
// then yielding the processor between looks, so that a participant that lost
// its processor (to another process, on a shared machine) gets it back, while
// a wake from sleep, which costs far more on a virtual machine, is still
// avoided for the usual waits. Timed on a shared 32-processor machine.
constexpr double kSpinMicroseconds = 30.0;
constexpr double kYieldMicroseconds = 300.0;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

double NowMicroseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Processors this thread may run on.
unsigned int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned int>(CPU_COUNT(&set));
}

int* FutexWord(std::atomic<unsigned int>& word) {
    static_assert(sizeof(std::atomic<unsigned int>) == sizeof(int), "a futex is one int");
    return reinterpret_cast<int*>(&word);
}

void FutexWait(std::atomic<unsigned int>& word, unsigned int expected) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, static_cast<int>(expected), nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<unsigned int>& word) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

CAsyncBarrier::CAsyncBarrier()
    : m_bInitialized(false), m_nThreads(0), m_bSpin(false), m_nArrived(0), m_nRound(0) {}

CAsyncBarrier::CAsyncBarrier(unsigned int nThreads) : CAsyncBarrier() {
    Init(nThreads);
}

CAsyncBarrier::~CAsyncBarrier() = default;

int CAsyncBarrier::Init(unsigned int nThreads) {
    m_bInitialized = false;
    if (nThreads == 0) return EINVAL;
    m_nThreads = nThreads;
    m_bSpin = nThreads <= UsableProcessors();
    m_nArrived.store(0);
    m_nRound.store(0);
    m_bInitialized = true;
    return 0;
}

void CAsyncBarrier::waitB() {
    if (!m_bInitialized) return;
    // The round cannot end before this thread arrives, so this is its round.
    const unsigned int round = m_nRound.load(std::memory_order_acquire) >> 1;
    if (m_nArrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_nThreads) {
        // Last to arrive: open the next round (acquire-release passes every
        // participant's writes on) and wake the sleepers, if any.
        m_nArrived.store(0, std::memory_order_relaxed);
        const unsigned int before = m_nRound.exchange((round + 1) << 1, std::memory_order_acq_rel);
        if (before & 1u) FutexWakeAll(m_nRound);
        return;
    }
    if (m_bSpin) {
        const double spinUntil = NowMicroseconds() + kSpinMicroseconds;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if ((m_nRound.load(std::memory_order_acquire) >> 1) != round) return;
                CpuRelax();
            }
            if (NowMicroseconds() > spinUntil) break;
        }
        const double yieldUntil = NowMicroseconds() + kYieldMicroseconds;
        while (NowMicroseconds() < yieldUntil) {
            if ((m_nRound.load(std::memory_order_acquire) >> 1) != round) return;
            sched_yield();
        }
    }
    // Mark the word before sleeping on it, so the last arrival knows to wake;
    // the futex returns at once if the round has moved on meanwhile.
    unsigned int word = m_nRound.load(std::memory_order_acquire);
    while ((word >> 1) == round) {
        if (!(word & 1u)) {
            if (!m_nRound.compare_exchange_weak(word, word | 1u, std::memory_order_acq_rel,
                                                std::memory_order_acquire))
                continue;
            word |= 1u;
        }
        FutexWait(m_nRound, word);
        word = m_nRound.load(std::memory_order_acquire);
    }
}
