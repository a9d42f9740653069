// Events and threads: wait order, auto/manual reset, time-outs, closed events.
#include "win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

TEST(WinEvent, LowestSignalledIndexWinsAndAutoResetClears) {
    win::Event a, b, c;
    b.Set();
    c.Set();
    EXPECT_EQ(win::WaitAny({&a, &b, &c}, 0), 1);
    EXPECT_FALSE(b.IsSet()); // auto-reset: the wait took it
    EXPECT_TRUE(c.IsSet());
    EXPECT_EQ(win::WaitAny({&a, &b, &c}, 0), 2);
    EXPECT_EQ(win::WaitAny({&a, &b, &c}, 0), win::kWaitTimeout);
}

TEST(WinEvent, ManualResetStaysSignalled) {
    win::Event manual(false, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));
}

TEST(WinEvent, SignalFromAnotherThreadEndsTheWait) {
    win::Event event;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_TRUE(event.Wait(5000));
    other.join();
}

TEST(WinEvent, ClosedEventMakesTheWaitFail) {
    win::Event a, b;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Close();
    });
    EXPECT_EQ(win::WaitAny({&a, &b}, -1), win::kWaitFailed);
    closer.join();
    EXPECT_EQ(win::WaitAny({}, 0), win::kWaitFailed);
}

TEST(WinThread, RunsOnceAndJoins) {
    win::Thread thread;
    win::Event release;
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.Start([&] {
        release.Wait();
        runs++;
    }));
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start([] {})); // one body at a time
    EXPECT_FALSE(thread.Join(20));     // still waiting for the release
    release.Set();
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(thread.Id(), 0u);
    EXPECT_TRUE(thread.Start([&] { runs++; })); // joined: may start again
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(runs.load(), 2);
}
