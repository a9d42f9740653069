// Timers: the stand-in for SetTimer / KillTimer and WM_TIMER, on a clock that tests can
// advance by hand.
//
// A `Timers` set posts kMsgTimer (wParam = timer id) to a window each time a timer falls
// due. `Poll` does the posting for the clock's present time; with the system clock a
// background ticker calls it (`StartTicking`); with a `ManualClock` the test advances the
// clock and calls `Poll` itself. Missed periods are not made up: a timer that is late fires
// once and is due again one interval after the present time, as WM_TIMER coalesces.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace win {

class Window;

constexpr unsigned kMsgTimer = 0x0113; // WM_TIMER: wParam is the timer id

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, never decreasing.
    virtual int64_t NowMs() const = 0;
};

// The process's steady clock.
Clock& SystemClock();

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    int64_t NowMs() const override { return now_.load(); }
    void Advance(int64_t ms) { now_ += ms; }
    void Set(int64_t nowMs) { now_ = nowMs; }

private:
    std::atomic<int64_t> now_{0};
};

// The process clock: what timers of the user interface and the tick count read. It is the
// system clock unless tests or scripts make it virtual, so that time moves only when they
// advance it.
Clock& ProcessClock();
// Makes the process clock the virtual clock, set to `startMs`, and returns it.
ManualClock& UseVirtualClock(int64_t startMs = 0);
// Makes the process clock the system clock again.
void UseSystemClock();
bool ProcessClockIsVirtual();
// Milliseconds on the process clock as a 32-bit count that wraps (GetTickCount).
uint32_t GetTickCount();

class Timers {
public:
    explicit Timers(Clock& clock = SystemClock());
    ~Timers(); // stops the ticker
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // (Re)starts timer `id` of `window`: first due `intervalMs` (at least 1) from now.
    void Set(Window& window, unsigned id, int64_t intervalMs);
    // Stops the timer; false when it was not set.
    bool Kill(Window& window, unsigned id);
    // Posts kMsgTimer for every timer due at the clock's present time; returns how many.
    // A timer whose window is destroyed is dropped.
    int Poll();
    // Milliseconds until the next timer falls due (0 when one is due), -1 when none is set.
    int64_t NextDueInMs() const;
    // Starts a background thread that polls whenever a timer falls due (system clock use).
    void StartTicking();

private:
    using Key = std::pair<Window*, unsigned>;
    int64_t nextDueLocked() const;
    struct Entry {
        int64_t interval;
        int64_t due;
    };
    Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, Entry> timers_;
    std::thread ticker_;
    bool stopping_ = false;
};

} // namespace win
