// Thread pool and spin locks.
//
// Globals (all in `ThrGlobals g`, reset by ThrReset):
//   task state  - next item, last, wrap, slot counter, sequence counter; valid while
//                 ThrRunTask runs. ThrRunningCount (runtime.h) holds the copies still
//                 counted as working.
//   config      - pooling flag, wait time, configured flag, start stagger.
//   start gate  - the copies of the running task that have begun; the analysis thread starts
//                 the next copy once the previous one has begun, waiting at most the start
//                 stagger for it (copies start one after the other, never all at once, and
//                 no copy waits for a fixed pause it does not need).
//   pool        - up to 64 persistent workers, each waiting on its own condition variable
//                 for a new start generation or the stop flag.
//
// Invariants:
//   1. Only the analysis thread runs ThrRunTask, ThrConfigure and the pool functions, one
//      task at a time; ThrParallelFlag and the task state change only while no copy runs.
//   2. Every copy of a task runs inside runCopy, which catches whatever escapes the task,
//      releases every lock of this file the thread still holds and counts the copy as
//      failed. A copy therefore always ends and always signals its end: the analysis thread
//      never waits for a copy that cannot finish, and no copy leaves a lock held.
//   3. After the copies have ended, a running count below the task's thread count fails the
//      task: the run stops with "Error found!" rather than going on with dropped items.
//   4. The item counter is 64-bit, so counting past the largest int never overflows.
#include "core/thr.h"

#include "core/cancel.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

SpinLock ThrItemLock;
std::atomic<int> ThrParallelFlag{0};

namespace {

constexpr int kMaxThreads = 64;
constexpr size_t kStackBytes = 4096000;
const char kThreadLabel[] = "VESK Th";

// One persistent worker of the pool.
struct PoolSlot {
    char label[12] = {};          // the slot number as "%d" (any int fits)
    bool started = false;         // its thread exists
    pthread_t thread{};           // the worker thread
    std::condition_variable wake; // start generation changed, or stop
    unsigned long startGen = 0;   // counted up for each task the slot is to run
    bool busy = false;            // running the callback
    bool finished = true;         // has ended the task of the latest start generation
};

struct ThrGlobals {
    // Task state.
    long long nextItem = 0; // next number ThrNextItem hands out
    int lastItem = INT_MAX; // numbers above it become wrap + 1
    int wrap = 0;
    int slotCounter = -1;    // last slot number handed out
    int sequence = 0;        // last sequence number handed out
    int taskThreads = 0;     // copies of the running task
    int overrideThreads = 0; // test hook: the model's thread count, 0 when not set
    SpinLock slotLock;       // guards slotCounter while parallel
    SpinLock sequenceLock;   // guards sequence while parallel
    // Configuration.
    int poolFlag = 0; // VESK_MTHREAD_POOL (kept for the process)
    int waitMs = 0;   // VESK_MTHREAD_WAIT (kept for the process)
    bool configured = false;
    int staggerMs = 10; // longest pause between starting two copies
    // Start gate (startMutex guards begun).
    std::mutex startMutex;
    std::condition_variable startCv;
    int begun = 0; // copies of the running task that have begun
    // Pool (poolMutex guards the slots' flags, the callback and stopping).
    std::mutex poolMutex;
    std::condition_variable finishedCv;
    int poolSize = 0;
    bool stopping = false;
    ThreadPoolTask callback = nullptr;
    PoolSlot slots[kMaxThreads];
};

ThrGlobals g;
std::atomic<int> nextThreadId{0};

// Ends and joins every pool worker; returns how many there were.
int stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(g.poolMutex);
        g.stopping = true;
        for (PoolSlot& slot : g.slots)
            slot.wake.notify_all();
    }
    int count = 0;
    for (PoolSlot& slot : g.slots) {
        if (!slot.started)
            continue;
        pthread_join(slot.thread, nullptr);
        slot.started = false;
        count++;
    }
    {
        std::lock_guard<std::mutex> lock(g.poolMutex);
        g.stopping = false;
        g.callback = nullptr;
    }
    g.poolSize = 0;
    return count;
}

// A pool still alive when the program ends is stopped before its mutex and condition
// variables go away.
struct PoolAtExit {
    ~PoolAtExit() {
        if (g.poolSize > 0)
            stopWorkers();
    }
} poolAtExit;

// Gives up every hold the calling thread has on a lock of this file.
void releaseHeldLocks() {
    for (SpinLock* lock : {&ThrItemLock, &g.slotLock, &g.sequenceLock}) {
        if (lock->HeldByCaller()) {
            lock->depth = 0;
            lock->owner.store(0, std::memory_order_release);
        }
    }
}

// Counts a copy as begun and wakes the analysis thread waiting to start the next one.
void markBegun() {
    {
        std::lock_guard<std::mutex> lock(g.startMutex);
        g.begun++;
    }
    g.startCv.notify_all();
}

// Waits until `count` copies have begun, at most the start stagger (only while parallel, as
// ThrSleep).
void awaitBegun(int count) {
    if (!ThrParallelFlag.load(std::memory_order_relaxed) || g.staggerMs <= 0)
        return;
    std::unique_lock<std::mutex> lock(g.startMutex);
    g.startCv.wait_for(lock, std::chrono::milliseconds(g.staggerMs),
                       [&] { return g.begun >= count; });
}

// Runs one copy of a task on the calling thread (invariant 2).
void runCopy(ThreadPoolTask task, int threads) {
    markBegun();
    ThrSetWorkerContext(threads);
    try {
        task(const_cast<char*>(kThreadLabel));
    } catch (const FailureText&) {
        ThrRunningCount.fetch_sub(1);
    } catch (const std::exception& e) {
        MsgPrintf("%s\n", e.what());
        ThrRunningCount.fetch_sub(1);
    } catch (...) {
        ThrRunningCount.fetch_sub(1);
    }
    releaseHeldLocks();
    ThrSetWorkerContext(0);
}

// Starts `body(arg)` on a new thread with the workers' stack size; false when refused.
bool startThread(pthread_t* thread, void* (*body)(void*), void* arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setstacksize(&attr, kStackBytes);
    bool ok = pthread_create(thread, &attr, body, arg) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

// A fresh thread's argument: the task and its thread count.
struct FreshCopy {
    ThreadPoolTask task;
    int threads;
};

void* freshThreadMain(void* arg) {
    auto* copy = static_cast<FreshCopy*>(arg);
    runCopy(copy->task, copy->threads);
    return nullptr;
}

// The body of a pool worker: runs the callback once per start generation until stopped.
void* ThrWorkerMain(void* arg) {
    PoolSlot& slot = *static_cast<PoolSlot*>(arg);
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(g.poolMutex);
    for (;;) {
        slot.wake.wait(lock, [&] { return g.stopping || slot.startGen != seen; });
        if (g.stopping)
            break;
        seen = slot.startGen;
        if (!slot.busy && g.callback) {
            ThreadPoolTask task = g.callback;
            int threads = g.taskThreads;
            slot.busy = true;
            lock.unlock();
            runCopy(task, threads);
            lock.lock();
            slot.busy = false;
        }
        slot.finished = true;
        g.finishedCv.notify_all();
    }
    return nullptr;
}

// Runs n copies on fresh threads; returns the number that could not be started (0 or 1:
// starting stops at the first refusal).
int runFresh(ThreadPoolTask task, int n) {
    FreshCopy copy{task, n};
    std::vector<pthread_t> threads;
    threads.reserve(static_cast<size_t>(n));
    int refused = 0;
    for (int i = 0; i < n; i++) {
        pthread_t thread;
        if (!startThread(&thread, freshThreadMain, &copy)) {
            refused = 1;
            // The copies that never started count as failed; those running finish.
            ThrRunningCount.fetch_sub(n - i);
            break;
        }
        threads.push_back(thread);
        awaitBegun(i + 1);
    }
    if (!refused && g.waitMs > 0 && n > 1)
        ThrSleep(g.waitMs);
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
    return refused;
}

// Runs n copies on the pool's first n workers and waits until each has signalled its end.
void runPooled(ThreadPoolTask task, int n) {
    {
        std::lock_guard<std::mutex> lock(g.poolMutex);
        g.callback = task;
    }
    for (int i = 0; i < n; i++) {
        {
            std::lock_guard<std::mutex> lock(g.poolMutex);
            PoolSlot& slot = g.slots[i];
            slot.finished = false;
            slot.busy = false;
            slot.startGen++;
            slot.wake.notify_one();
        }
        awaitBegun(i + 1);
    }
    std::unique_lock<std::mutex> lock(g.poolMutex);
    g.finishedCv.wait(lock, [&] {
        for (int i = 0; i < n; i++)
            if (!g.slots[i].finished)
                return false;
        return true;
    });
    g.callback = nullptr;
}

// Puts the task state back to "no task" on every way out of ThrRunTask.
struct TaskStateReset {
    ~TaskStateReset() {
        if (ProgCounting) {
            ProgCounting = false;
        }
        ThrParallelFlag.store(0);
        ThrRunningCount.store(0);
        g.taskThreads = 0;
    }
};

} // namespace

// Spin locks ------------------------------------------------------------------------------

int ThrThreadId() {
    thread_local int id = 0;
    if (id == 0)
        id = nextThreadId.fetch_add(1) + 1;
    return id;
}

bool SpinLimitReached(unsigned spins) {
    return spins >= 30;
}

void SpinLock::Acquire() {
    int me = ThrThreadId();
    if (owner.load(std::memory_order_relaxed) == me) {
        depth++;
        return;
    }
    unsigned spins = 0;
    for (;;) {
        int expected = 0;
        if (owner.compare_exchange_weak(expected, me, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            depth = 1;
            return;
        }
        while (owner.load(std::memory_order_relaxed) != 0) {
            if (SpinLimitReached(spins)) {
                spins = 0;
                sched_yield();
            }
            spins++;
            if (ThrRunningCount.load(std::memory_order_relaxed) > 1) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                sched_yield();
            }
        }
    }
}

void SpinLock::Release() {
    if (owner.load(std::memory_order_relaxed) != ThrThreadId())
        throw std::runtime_error("Unexpected thread-id in release");
    if (--depth > 0)
        return;
    depth = 0;
    owner.store(0, std::memory_order_release);
}

bool SpinLock::HeldByCaller() const {
    return owner.load(std::memory_order_relaxed) == ThrThreadId();
}

void MdbLock() {
    if (ThrParallelFlag.load(std::memory_order_relaxed))
        ThrItemLock.Acquire();
}

void MdbUnlock() {
    if (ThrItemLock.HeldByCaller())
        ThrItemLock.Release();
}

// Task counters ---------------------------------------------------------------------------

void ThrNextItem(int* item) {
    long long number;
    if (ThrParallelFlag.load(std::memory_order_relaxed)) {
        ThrItemLock.Acquire();
        number = g.nextItem++;
        if (ProgCounting)
            ProgTick();
        ThrItemLock.Release();
    } else {
        number = g.nextItem++;
        if (ProgCounting)
            ProgStep();
    }
    *item = number > g.lastItem ? g.wrap + 1 : static_cast<int>(number);
}

int ThrNextCounter(int* slot) {
    bool parallel = ThrParallelFlag.load(std::memory_order_relaxed);
    if (parallel)
        g.slotLock.Acquire();
    int value = ++g.slotCounter;
    if (parallel)
        g.slotLock.Release();
    if (slot)
        *slot = value;
    return value;
}

void ThrNextId(int* record, int* id) {
    bool parallel = ThrParallelFlag.load(std::memory_order_relaxed);
    if (parallel)
        g.sequenceLock.Acquire();
    int value = ++g.sequence;
    if (parallel)
        g.sequenceLock.Release();
    if (record)
        record[0] = value;
    if (id)
        *id = value;
}

void ThrSleep(int milliseconds) {
    if (ThrParallelFlag.load(std::memory_order_relaxed) && milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ThrSetParallel(int value) {
    ThrParallelFlag.store(value);
}

int ThrModelThreadCount() {
    if (g.overrideThreads > 0)
        return g.overrideThreads;
    if (!MdbIsInitialized())
        return 1;
    int length = 0;
    const int* request = MdbGetIntsLen(db_opt_multithread, 0, 0, &length);
    if (!request || length < 1)
        return 1;
    return std::clamp(request[0], 1, kMaxThreads);
}

void ThrOverrideThreadCount(int n) {
    g.overrideThreads = std::clamp(n, 0, kMaxThreads);
}
void ThrSetStartStagger(int milliseconds) {
    g.staggerMs = std::max(milliseconds, 0);
}

// Tasks -----------------------------------------------------------------------------------

void ThrRunTask(ThreadPoolTask task, int requested, int first, int last, int wrap) {
    AnaCheckCancel(); // a task boundary: a requested cancel ends the run before it starts
    g.slotCounter = -1;
    int m = ThrModelThreadCount();
    int n = requested > 0 ? std::min(requested, m) : m;
    if (!g.configured)
        ThrConfigure();
    MsgPostThreadCount(n, m);
    g.nextItem = first;
    g.lastItem = last;
    g.wrap = wrap;
    g.sequence = 0;
    if (g.poolFlag != 0 && g.poolSize == 0)
        ThrCreatePool();
    // Without a pool (none can be made before the model is set up) fresh threads run it.
    bool pooled = g.poolFlag != 0 && g.poolSize > 0;
    if (pooled)
        n = std::min(n, g.poolSize);
    TaskStateReset reset;
    g.taskThreads = n;
    {
        std::lock_guard<std::mutex> lock(g.startMutex);
        g.begun = 0;
    }
    ThrRunningCount.store(n);
    if (n > 1)
        ThrParallelFlag.store(1);

    int refused = 0;
    if (pooled)
        runPooled(task, n);
    else
        refused = runFresh(task, n);
    // Every copy has ended here.
    ThrParallelFlag.store(0);
    if (ProgCounting) {
        MsgPostThreadCount(1, n);
        ProgEnd();
        ProgCounting = false;
    }
    if (refused) {
        MsgPrint("Error! The system cannot create a multithread task!");
        FatalStop(StopInput);
    }
    int running = ThrRunningCount.load();
    if (running < n) {
        MsgPrintInt("Warning! Thread porcess early finish count =", n - running);
        MsgPrint("Error encounterred in multithread task! Possibly due to system too busy!\n");
        throw FailureText("Error found!");
    }
}

// Configuration and pool ------------------------------------------------------------------

void ThrConfigure() {
    if (g.configured)
        return;
    int v = EnvGetInt("VESK_MTHREAD_SPIN");
    if (v > 0)
        MsgPrintInt("User requested multithread wait time (in milliseconds) = ", v);
    v = EnvGetInt("VESK_MTHREAD_POOL");
    if (v >= 0) {
        g.poolFlag = v;
        MsgPrintInt("User requested multithread pooling =", v);
    }
    if (g.poolFlag != 0)
        ThrCreatePool();
    MsgPrintInt("Maximum parallel multithread size =", ThrModelThreadCount());
    v = EnvGetInt("VESK_MTHREAD_WAIT");
    if (v >= 0) {
        g.waitMs = v;
        MsgPrintInt("User requested multithread wait time (in milliseconds) = ", v);
    }
    g.configured = true;
}

void ThrShutdown() {
    if (g.poolFlag != 0)
        ThrReleasePool();
    g.configured = false;
}

void ThrCreatePool() {
    if (g.poolSize > 0 || (!MdbIsInitialized() && g.overrideThreads == 0))
        return;
    int size = std::clamp(ThrModelThreadCount(), 1, kMaxThreads);
    {
        std::lock_guard<std::mutex> lock(g.poolMutex);
        g.callback = nullptr;
        g.stopping = false;
    }
    for (int i = 0; i < size; i++) {
        PoolSlot& slot = g.slots[i];
        std::snprintf(slot.label, sizeof slot.label, "%d", i);
        slot.busy = false;
        slot.finished = true;
        slot.startGen = 0;
        if (!startThread(&slot.thread, ThrWorkerMain, &slot)) {
            g.poolSize = i;
            ThrReleasePool();
            MsgPrint("Error! The system can not create a multithread pool task!");
            FatalStop(StopInput);
        }
        slot.started = true;
    }
    g.poolSize = size;
    MsgPrintInt("Multithread pool total threads initialized =", size);
}

void ThrReleasePool() {
    int count = stopWorkers();
    MsgPrintInt("Multithread pool total threads released =", count);
}

int ThrPoolSize() {
    return g.poolSize;
}

void ThrReset() {
    if (g.poolSize > 0)
        ThrReleasePool();
    g.poolFlag = 0;
    g.waitMs = 0;
    g.configured = false;
    g.staggerMs = 10;
    g.overrideThreads = 0;
    g.nextItem = 0;
    g.lastItem = INT_MAX;
    g.wrap = 0;
    g.slotCounter = -1;
    g.sequence = 0;
    g.taskThreads = 0;
    for (SpinLock* lock : {&ThrItemLock, &g.slotLock, &g.sequenceLock}) {
        lock->depth = 0;
        lock->owner.store(0);
    }
    ThrParallelFlag.store(0);
    ThrRunningCount.store(0);
}
