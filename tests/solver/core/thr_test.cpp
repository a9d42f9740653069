// Thread pool: item hand-out, failure handling of task copies, pooled workers, spin locks.
#include "core/cancel.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/thr.h"

#include "win/window.h"

#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Number of threads of this process.
int ProcessThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                count++;
        closedir(dir);
    }
    return count;
}

// The thread count once it has not changed for 30 ms.
int StableThreadCount() {
    int count = ProcessThreadCount(), same = 0;
    while (same < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int now = ProcessThreadCount();
        same = now == count ? same + 1 : 0;
        count = now;
    }
    return count;
}

// The thread count once threads that were joined have left the process list (the kernel
// removes them a moment after the join returns): polls for up to two seconds.
int SettledThreadCount(int expected) {
    int count = ProcessThreadCount();
    for (int i = 0; i < 200 && count != expected; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ProcessThreadCount();
    }
    return count;
}

constexpr int kItems = 20000;
std::atomic<int> handedOut[kItems + 1];
std::atomic<int> slotsSeen[64];
std::atomic<int> idsSeen[kItems + 1];

// A well-behaved task: takes its slot, then every item up to kItems, marking each, and
// a sequence id for every tenth item.
unsigned CountingTask(void*) {
    int slot = -1;
    ThrNextCounter(&slot);
    if (slot >= 0 && slot < 64)
        slotsSeen[slot]++;
    for (;;) {
        int item;
        ThrNextItem(&item);
        if (item >= kItems)
            break;
        handedOut[item]++;
        if (item % 10 == 0) {
            int record[1], id;
            ThrNextId(record, &id);
            if (id >= 1 && id <= kItems && record[0] == id)
                idsSeen[id]++;
        }
    }
    return 0;
}

// Every copy stops fatally at its first item.
unsigned AllFailTask(void*) {
    int item;
    ThrNextItem(&item);
    FatalStop(0);
}

// The copy that draws item 100 stops fatally while it holds the database lock; the others
// keep taking that lock for every item, so a lock left held would hang them.
std::atomic<int> lockedItems{0};
unsigned OneFailsHoldingLockTask(void*) {
    for (;;) {
        int item;
        ThrNextItem(&item);
        if (item >= 2000)
            break;
        MdbLock();
        if (item == 100) {
            MdbLock(); // nested hold as well
            FatalStop(0);
        }
        lockedItems++;
        MdbUnlock();
    }
    return 0;
}

// Lets a non-fatal exception escape.
unsigned ThrowingTask(void*) {
    int slot;
    ThrNextCounter(&slot);
    if (slot == 0)
        throw std::runtime_error("Unexpected thread-id in release");
    return 0;
}

// Keeps the contract of catching its own failure and lowering the running count.
unsigned CatchingTask(void*) {
    int slot;
    ThrNextCounter(&slot);
    try {
        if (slot == 1)
            FatalStop(0);
    } catch (const FailureText&) {
        ThrRunningCount--;
    }
    return 0;
}

class ThrTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ThrReset();
        ThrSetStartStagger(0);
        ThrOverrideThreadCount(8);
        for (auto& c : handedOut)
            c = 0;
        for (auto& c : slotsSeen)
            c = 0;
        for (auto& c : idsSeen)
            c = 0;
        if (GetParam())
            setenv("VESK_MTHREAD_POOL", "1", 1);
        else
            unsetenv("VESK_MTHREAD_POOL");
        int baseline = StableThreadCount(); // this thread and any of the libraries
        ThrConfigure();
        threadsBefore_ = baseline + ThrPoolSize();
        ASSERT_EQ(SettledThreadCount(threadsBefore_), threadsBefore_);
    }
    void TearDown() override {
        ThrReset();
        unsetenv("VESK_MTHREAD_POOL");
    }
    // The task is over and left nothing behind.
    void ExpectCleanState() {
        EXPECT_EQ(ThrItemLock.owner.load(), 0);
        EXPECT_EQ(ThrParallelFlag.load(), 0);
        EXPECT_EQ(ThrRunningCount.load(), 0);
        EXPECT_EQ(SettledThreadCount(threadsBefore_), threadsBefore_);
    }
    int threadsBefore_ = 0;
};

} // namespace

TEST_P(ThrTest, NextItemHandsOutEveryItemExactlyOnceOnEightThreads) {
    ThrRunTask(CountingTask, 0, 0, 2147483647, 0);
    for (int i = 0; i < kItems; i++)
        ASSERT_EQ(handedOut[i].load(), 1) << "item " << i;
    for (int s = 0; s < 8; s++)
        EXPECT_EQ(slotsSeen[s].load(), 1) << "slot " << s;
    for (int id = 1; id <= kItems / 10; id++)
        ASSERT_EQ(idsSeen[id].load(), 1) << "id " << id;
    ExpectCleanState();
}

TEST_P(ThrTest, RequestedCountLowersTheThreadCount) {
    ThrRunTask(CountingTask, 3, 0, 2147483647, 0);
    EXPECT_EQ(slotsSeen[0] + slotsSeen[1] + slotsSeen[2], 3);
    EXPECT_EQ(slotsSeen[3].load(), 0);
    ExpectCleanState();
}

TEST_P(ThrTest, TaskWhoseCopiesAllFailStopsTheRun) {
    for (int threads : {1, 8}) {
        MessageCapture log;
        try {
            ThrRunTask(AllFailTask, threads, 0, 2147483647, 0);
            ADD_FAILURE() << "the task did not fail";
        } catch (const FailureText& failure) {
            EXPECT_STREQ(failure.what(), "Error found!");
        }
        std::string text = log.Text();
        EXPECT_NE(text.find("Warning! Thread porcess early finish count ="), std::string::npos);
        EXPECT_NE(text.find("Error encounterred in multithread task! Possibly due to system too "
                            "busy!\n"),
                  std::string::npos);
        ExpectCleanState();
    }
    // The pool (or the fresh-thread path) still works afterwards.
    ThrRunTask(CountingTask, 0, 0, 2147483647, 0);
    EXPECT_EQ(handedOut[kItems - 1].load(), 1);
}

TEST_P(ThrTest, OneFailingCopyReleasesItsLocksAndFailsTheRun) {
    lockedItems = 0;
    MessageCapture log;
    EXPECT_THROW(ThrRunTask(OneFailsHoldingLockTask, 0, 0, 2147483647, 0), FailureText);
    EXPECT_NE(log.Text().find("Error encounterred in multithread task!"), std::string::npos);
    // Every item but the one the failed copy held was processed by the others.
    EXPECT_EQ(lockedItems.load(), 2000 - 1);
    ExpectCleanState();
}

TEST_P(ThrTest, EscapingExceptionAndCaughtFailureBothFailTheRun) {
    // An exception escaping one copy counts that copy; a fatal stop on a worker of a
    // multi-thread task marks the task (-99) before the copy lowers the count itself.
    struct Case {
        ThreadPoolTask task;
        const char* warning;
    } cases[] = {
        {ThrowingTask, "Warning! Thread porcess early finish count = 1\n"},
        {CatchingTask, "Warning! Thread porcess early finish count = 104\n"},
    };
    for (const Case& c : cases) {
        MessageCapture log;
        EXPECT_THROW(ThrRunTask(c.task, 4, 0, 2147483647, 0), FailureText);
        std::string text = log.Text();
        EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        ExpectCleanState();
    }
}

INSTANTIATE_TEST_SUITE_P(FreshAndPooled, ThrTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pooled" : "Fresh"; });

TEST(ThrNextItem, NumbersAboveLastBecomeWrapPlusOne) {
    ThrReset();
    // Outside a task the counters run on the calling thread without locks.
    static std::vector<int> got;
    got.clear();
    ThrOverrideThreadCount(1);
    ThrRunTask(
        [](void*) -> unsigned {
            for (int i = 0; i < 5; i++) {
                int item;
                ThrNextItem(&item);
                got.push_back(item);
            }
            return 0;
        },
        0, 5, 7, 3);
    EXPECT_EQ(got, (std::vector<int>{5, 6, 7, 4, 4}));
    ThrReset();
}

TEST(SpinLock, IsRecursiveAndCounted) {
    SpinLock lock;
    lock.Acquire();
    lock.Acquire();
    lock.Release();
    EXPECT_TRUE(lock.HeldByCaller()); // the outer hold survives the inner release
    std::atomic<bool> took{false};
    std::thread other([&] {
        EXPECT_THROW(lock.Release(), std::runtime_error);
        lock.Acquire();
        took = true;
        lock.Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(took.load());
    lock.Release();
    other.join();
    EXPECT_TRUE(took.load());
    EXPECT_EQ(lock.owner.load(), 0);
}

TEST(MdbLock, TakesNothingOutsideParallelTasks) {
    ThrReset();
    MdbLock();
    EXPECT_EQ(ThrItemLock.owner.load(), 0);
    MdbUnlock();
    ThrSetParallel(1);
    MdbLock();
    EXPECT_TRUE(ThrItemLock.HeldByCaller());
    MdbUnlock();
    EXPECT_EQ(ThrItemLock.owner.load(), 0);
    ThrReset();
}

TEST(ThrConfigure, PoolIsCreatedAndReleasedWithItsCounts) {
    ThrReset();
    ThrOverrideThreadCount(3);
    setenv("VESK_MTHREAD_POOL", "1", 1);
    MessageCapture log;
    ThrConfigure();
    EXPECT_EQ(ThrPoolSize(), 3);
    ThrShutdown();
    EXPECT_EQ(ThrPoolSize(), 0);
    unsetenv("VESK_MTHREAD_POOL");
    std::string text = log.Text();
    EXPECT_NE(text.find("User requested multithread pooling = 1\n"), std::string::npos);
    EXPECT_NE(text.find("Multithread pool total threads initialized = 3\n"), std::string::npos);
    EXPECT_NE(text.find("Maximum parallel multithread size = 3\n"), std::string::npos);
    EXPECT_NE(text.find("Multithread pool total threads released = 3\n"), std::string::npos);
    ThrReset();
}

TEST(ThrRunTask, PostsUsedAndMaximumThreadCounts) {
    ThrReset();
    ThrSetStartStagger(0);
    ThrOverrideThreadCount(8);
    std::vector<std::pair<uintptr_t, intptr_t>> posted;
    win::Window window([&](unsigned msg, uintptr_t w, intptr_t l) -> intptr_t {
        if (msg == kMsgThreadCount)
            posted.emplace_back(w, l);
        return 0;
    });
    MsgSetMainWindow(nullptr, &window);
    ThrConfigure();
    ThrRunTask([](void*) -> unsigned { return 0; }, 0, 0, 2147483647, 0);
    ThrRunTask([](void*) -> unsigned { return 0; }, 2, 0, 2147483647, 0);
    while (window.PumpOne(false)) {
    }
    MsgSetMainWindow(nullptr, nullptr);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (std::pair<uintptr_t, intptr_t>{8, 8}));
    EXPECT_EQ(posted[1], (std::pair<uintptr_t, intptr_t>{2, 8}));
    ThrReset();
}

TEST(ThrModelThreadCount, ComesFromTheModelRecord) {
    ThrReset();
    ThrSetStartStagger(0);
    EXPECT_EQ(ThrModelThreadCount(), 1); // no model
    // Pooling asked for before the model exists: no pool, the task runs on fresh threads.
    setenv("VESK_MTHREAD_POOL", "1", 1);
    ThrConfigure();
    EXPECT_EQ(ThrPoolSize(), 0);
    for (auto& c : slotsSeen)
        c = 0;
    ThrRunTask(CountingTask, 0, 0, 2147483647, 0);
    EXPECT_EQ(slotsSeen[0].load(), 1);
    ThrShutdown();

    MdbReset();
    int three = 3;
    MdbSetInts(db_opt_multithread, 0, &three, 1);
    EXPECT_EQ(ThrModelThreadCount(), 3);
    ThrConfigure();
    EXPECT_EQ(ThrPoolSize(), 3);
    for (auto& c : slotsSeen)
        c = 0;
    ThrRunTask(CountingTask, 0, 0, 2147483647, 0);
    EXPECT_EQ(slotsSeen[0] + slotsSeen[1] + slotsSeen[2], 3);
    EXPECT_EQ(slotsSeen[3].load(), 0);
    ThrShutdown();
    MdbFreeAll();
    unsetenv("VESK_MTHREAD_POOL");
    ThrReset();
}

TEST(ThrRunTask, ACancelRequestStopsTheRunBeforeTheTaskStarts) {
    ThrReset();
    ThrSetStartStagger(0);
    ThrOverrideThreadCount(4);
    for (auto& c : slotsSeen)
        c = 0;
    AnaRequestCancel();
    {
        MessageCapture log;
        EXPECT_THROW(ThrRunTask(CountingTask, 0, 0, 2147483647, 0), FailureText);
    }
    AnaClearCancel();
    EXPECT_EQ(slotsSeen[0].load(), 0);
    EXPECT_EQ(ThrParallelFlag.load(), 0);
    ThrReset();
}

TEST(ThrPoolDeathTest, APoolLeftRunningEndsCleanlyWithTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ThrReset();
            ThrOverrideThreadCount(3);
            setenv("VESK_MTHREAD_POOL", "1", 1);
            ThrConfigure();
            std::exit(ThrPoolSize() == 3 ? 0 : 2); // no ThrShutdown
        },
        ::testing::ExitedWithCode(0), "");
}
