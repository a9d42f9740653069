// A worker thread that waits on a list of events and runs the handler registered with each
// one when it is signalled. Also built into the add-in (it needs only the platform's threads
// and events).
#pragma once

#include "win/sync.h"

#include <cstdint>
#include <vector>

class CWorkerThread {
public:
    // A handler takes its context; its result is not used.
    using Callback = void (*)(void* context);

    // No thread yet; the handler list holds the built-in stop event alone.
    CWorkerThread();
    // Stops the thread (waiting, without limit, for a handler that is still running).
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Registers `callback(context)` for `event` (lent: it must outlive the thread). Only
    // before Start: the list must not change while the thread runs.
    void AddHandler(win::Event* event, Callback callback, void* context);
    // Starts the thread; false when it runs already or cannot be started.
    bool Start(win::Priority priority = win::Priority::Normal);
    // Asks the thread to end and waits up to 500 ms for it. True when no thread is left
    // (also when none was started); false when a handler still runs after the wait: the
    // thread is left to end by itself when the handler returns, never ended from outside.
    bool Stop();
    bool IsRunning() const { return thread_.IsRunning(); }
    // The id of the running thread, 0 when none.
    uint32_t ThreadId() const { return thread_.Id(); }
    // True when the last run ended because a wait failed (an event was closed).
    bool WaitFailed() const { return waitFailed_; }

private:
    struct Handler {
        win::Event* event;
        Callback callback;
        void* context;
    };
    void ThreadProc();

    win::Event stopEvent_{true, false};
    win::Event finishedEvent_{true, false};
    std::vector<Handler> handlers_;
    win::Thread thread_;
    bool waitFailed_ = false;
};
