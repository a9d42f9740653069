// Events and threads.
//
// All events share one mutex and one condition variable: a wait on several events must see
// a signal of any of them, and a process has few events, so one wake-up list is simplest.
// Invariant: `signalled_` and `closed_` of every event change only under that mutex, and
// every change that can end a wait notifies all waiters.
#include "win/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace win {

namespace {
std::mutex& eventMutex() {
    static std::mutex mutex;
    return mutex;
}
std::condition_variable& eventChanged() {
    static std::condition_variable cv;
    return cv;
}
std::atomic<uint32_t> nextThreadId{1};
std::atomic<int> runningThreads{0};
} // namespace

int RunningThreadCount() { return runningThreads.load(); }

Event::Event(bool autoReset, bool signalled) : autoReset_(autoReset), signalled_(signalled) {}

Event::~Event() { Close(); }

void Event::Set() {
    std::lock_guard<std::mutex> lock(eventMutex());
    signalled_ = true;
    eventChanged().notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(eventMutex());
    signalled_ = false;
}

void Event::Close() {
    std::lock_guard<std::mutex> lock(eventMutex());
    closed_ = true;
    eventChanged().notify_all();
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(eventMutex());
    return signalled_;
}

bool Event::Wait(int64_t timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

int WaitAny(const std::vector<Event*>& events, int64_t timeoutMs) {
    if (events.empty())
        return kWaitFailed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(eventMutex());
    for (;;) {
        for (size_t i = 0; i < events.size(); i++) {
            if (!events[i] || events[i]->closed_)
                return kWaitFailed;
        }
        for (size_t i = 0; i < events.size(); i++) {
            if (events[i]->signalled_) {
                if (events[i]->autoReset_)
                    events[i]->signalled_ = false;
                return static_cast<int>(i);
            }
        }
        if (timeoutMs < 0)
            eventChanged().wait(lock);
        else if (eventChanged().wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline) {
            // One last look: a signal may have come with the time-out.
            for (size_t i = 0; i < events.size(); i++) {
                if (!events[i]->closed_ && events[i]->signalled_) {
                    if (events[i]->autoReset_)
                        events[i]->signalled_ = false;
                    return static_cast<int>(i);
                }
            }
            return kWaitTimeout;
        }
    }
}

Thread::~Thread() { Join(-1); }

bool Thread::Start(std::function<void()> body, Priority priority) {
    if (thread_.joinable())
        return false;
    auto finished = std::make_shared<Event>(false, false);
    runningThreads++;
    try {
        thread_ = std::thread([body = std::move(body), finished] {
            body();
            runningThreads--;
            finished->Set();
        });
    } catch (const std::system_error&) {
        runningThreads--;
        return false;
    }
    finished_ = std::move(finished);
    id_ = nextThreadId.fetch_add(1);
    priority_ = priority;
    return true;
}

bool Thread::IsRunning() const { return thread_.joinable() && !finished_->IsSet(); }

bool Thread::Join(int64_t timeoutMs) {
    if (!thread_.joinable())
        return true;
    if (!finished_->Wait(timeoutMs))
        return false;
    thread_.join();
    finished_.reset();
    id_ = 0;
    return true;
}

} // namespace win
