// Timers. The table maps (window, id) to the interval and the next due time on the set's
// clock; it is guarded by one mutex, and every change wakes the ticker so it re-computes
// its sleep.
#include "win/timer.h"

#include "win/window.h"

#include <chrono>
#include <vector>

namespace win {

namespace {
class SteadyClock : public Clock {
public:
    int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};
} // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

namespace {
ManualClock& virtualClock() {
    static ManualClock clock;
    return clock;
}
std::atomic<Clock*> processClock{nullptr};
} // namespace

Clock& ProcessClock() {
    Clock* clock = processClock.load();
    return clock ? *clock : SystemClock();
}

ManualClock& UseVirtualClock(int64_t startMs) {
    virtualClock().Set(startMs);
    processClock.store(&virtualClock());
    return virtualClock();
}

void UseSystemClock() { processClock.store(nullptr); }

bool ProcessClockIsVirtual() { return processClock.load() != nullptr; }

uint32_t GetTickCount() { return static_cast<uint32_t>(ProcessClock().NowMs()); }

Timers::Timers(Clock& clock) : clock_(clock) {}

Timers::~Timers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (ticker_.joinable())
        ticker_.join();
}

void Timers::Set(Window& window, unsigned id, int64_t intervalMs) {
    if (intervalMs < 1)
        intervalMs = 1;
    std::lock_guard<std::mutex> lock(mutex_);
    timers_[{&window, id}] = Entry{intervalMs, clock_.NowMs() + intervalMs};
    changed_.notify_all();
}

bool Timers::Kill(Window& window, unsigned id) {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
    return timers_.erase({&window, id}) > 0;
}

int Timers::Poll() {
    std::vector<Key> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t now = clock_.NowMs();
        for (auto& [key, entry] : timers_) {
            if (entry.due <= now) {
                due.push_back(key);
                entry.due = now + entry.interval;
            }
        }
    }
    int posted = 0;
    for (const Key& key : due) {
        if (key.first->Post(kMsgTimer, key.second, 0))
            posted++;
        else
            Kill(*key.first, key.second);
    }
    return posted;
}

int64_t Timers::NextDueInMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nextDueLocked();
}

int64_t Timers::nextDueLocked() const {
    if (timers_.empty())
        return -1;
    int64_t now = clock_.NowMs();
    int64_t next = INT64_MAX;
    for (const auto& [key, entry] : timers_)
        next = std::min(next, entry.due);
    return next <= now ? 0 : next - now;
}

void Timers::StartTicking() {
    if (ticker_.joinable())
        return;
    ticker_ = std::thread([this] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                int64_t wait = nextDueLocked();
                if (stopping_)
                    return;
                if (wait < 0)
                    changed_.wait(lock);
                else if (wait > 0)
                    changed_.wait_for(lock, std::chrono::milliseconds(wait));
                if (stopping_)
                    return;
            }
            Poll();
        }
    });
}

} // namespace win
