// Timers on a clock the test advances.
#include "win/timer.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct TimerWindow {
    std::vector<uintptr_t> fired;
    win::Window window{[this](unsigned msg, uintptr_t wParam, intptr_t) -> intptr_t {
        if (msg == win::kMsgTimer)
            fired.push_back(wParam);
        return 0;
    }};
    void pump() {
        while (window.PumpOne(false)) {
        }
    }
};
} // namespace

TEST(WinTimers, FireWhenDueOnceEvenWhenLate) {
    win::ManualClock clock;
    win::Timers timers(clock);
    TimerWindow w;
    timers.Set(w.window, 7, 1000);
    EXPECT_EQ(timers.NextDueInMs(), 1000);
    clock.Advance(999);
    EXPECT_EQ(timers.Poll(), 0);
    clock.Advance(1);
    EXPECT_EQ(timers.Poll(), 1);
    w.pump();
    EXPECT_EQ(w.fired, std::vector<uintptr_t>({7}));
    // Three periods late: one message, due again one interval from now.
    clock.Advance(3500);
    EXPECT_EQ(timers.Poll(), 1);
    EXPECT_EQ(timers.NextDueInMs(), 1000);
    EXPECT_TRUE(timers.Kill(w.window, 7));
    EXPECT_FALSE(timers.Kill(w.window, 7));
    clock.Advance(5000);
    EXPECT_EQ(timers.Poll(), 0);
    EXPECT_EQ(timers.NextDueInMs(), -1);
}

TEST(WinTimers, TimerOfADestroyedWindowIsDropped) {
    win::ManualClock clock;
    win::Timers timers(clock);
    TimerWindow w;
    timers.Set(w.window, 1, 10);
    w.window.Destroy();
    clock.Advance(10);
    EXPECT_EQ(timers.Poll(), 0);
    EXPECT_EQ(timers.NextDueInMs(), -1);
}

TEST(WinTimers, TickerPostsOnTheSystemClock) {
    win::Timers timers;
    TimerWindow w;
    timers.Set(w.window, 3, 5);
    timers.StartTicking();
    w.window.PumpUntil([&] { return !w.fired.empty(); });
    EXPECT_EQ(w.fired.front(), 3u);
}

TEST(WinProcessClock, VirtualClockMovesOnlyWhenAdvancedAndDrivesTheTickCount) {
    win::ManualClock& clock = win::UseVirtualClock(1000);
    EXPECT_TRUE(win::ProcessClockIsVirtual());
    EXPECT_EQ(win::GetTickCount(), 1000u);
    clock.Advance(5000);
    EXPECT_EQ(win::GetTickCount(), 6000u);
    EXPECT_EQ(win::ProcessClock().NowMs(), 6000);
    clock.Set(int64_t(1) << 32); // the tick count wraps at 32 bits
    EXPECT_EQ(win::GetTickCount(), 0u);
    win::UseSystemClock();
    EXPECT_FALSE(win::ProcessClockIsVirtual());
    EXPECT_EQ(&win::ProcessClock(), &win::SystemClock());
}
