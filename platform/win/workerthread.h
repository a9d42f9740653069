// A worker thread that waits on a list of events and runs the handler registered with each
// one when it is signalled. One class serves the solver program and the add-in.
//
// Nothing here ever ends a thread from outside: `Stop` asks the thread to end and waits a
// short while; a handler that keeps running past that wait is reported on standard error and
// then waited for, never killed.
#pragma once

#include "win/sync.h"

#include <cstdint>
#include <vector>

namespace win {

class CWorkerThread {
public:
    // A handler takes its context; its result is not used.
    using Callback = void (*)(void* context);

    // How long `Stop` waits for the thread before it reports it as still running.
    static constexpr int64_t kStopWaitMs = 500;

    // No thread yet; the handler list holds the built-in stop event alone.
    CWorkerThread();
    // Stops the thread; a handler that still runs after the stop wait is reported and then
    // waited for without limit.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Registers `callback(context)` for `event` (lent: it must outlive the thread). Only
    // before Start: the list must not change while the thread runs.
    void AddHandler(Event* event, Callback callback, void* context);
    // Starts the thread; false when it runs already or cannot be started.
    bool Start(Priority priority = Priority::Normal);
    // Asks the thread to end and waits up to kStopWaitMs for it. True when no thread is left
    // (also when none was started); false when a handler still runs after the wait: the
    // thread is left to end by itself when the handler returns.
    bool Stop();
    bool IsRunning() const { return thread_.IsRunning(); }
    // The id of the running thread, 0 when none.
    uint32_t ThreadId() const { return thread_.Id(); }
    // True when the last run ended because a wait failed (an event was closed).
    bool WaitFailed() const { return waitFailed_; }

private:
    struct Handler {
        Event* event;
        Callback callback;
        void* context;
    };
    void ThreadProc();

    Event stopEvent_{true, false};
    Event finishedEvent_{true, false};
    std::vector<Handler> handlers_;
    Thread thread_;
    bool waitFailed_ = false;
};

} // namespace win
