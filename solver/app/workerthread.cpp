// Worker thread with event handlers.
//
// Table: `handlers_`, entry 0 always the stop event with no callback; further entries in
// registration order. The thread copies the event list when it starts and reads callbacks
// and contexts from the live list at each dispatch, so the list is fixed while it runs.
// The stop and finished events are the only synchronisation between the stopper and the
// thread. A handler that does not return keeps the thread alive: it is waited for, never
// killed.
#include "app/workerthread.h"

#include <cstdio>

CWorkerThread::CWorkerThread() { handlers_.push_back({&stopEvent_, nullptr, nullptr}); }

CWorkerThread::~CWorkerThread() {
    if (!Stop())
        thread_.Join(-1);
}

void CWorkerThread::AddHandler(win::Event* event, Callback callback, void* context) {
    if (thread_.IsRunning())
        return;
    handlers_.push_back({event, callback, context});
}

bool CWorkerThread::Start(win::Priority priority) {
    if (thread_.IsRunning())
        return false;
    thread_.Join(-1); // a thread that ended by itself is joined before a new start
    stopEvent_.Reset();
    finishedEvent_.Reset();
    waitFailed_ = false;
    return thread_.Start([this] { ThreadProc(); }, priority);
}

void CWorkerThread::ThreadProc() {
    std::vector<win::Event*> events;
    for (const Handler& h : handlers_)
        events.push_back(h.event);
    for (;;) {
        int i = win::WaitAny(events, -1);
        if (i == 0)
            break;
        if (i > 0 && i < static_cast<int>(handlers_.size())) {
            const Handler& h = handlers_[static_cast<size_t>(i)];
            if (h.callback)
                h.callback(h.context);
            continue;
        }
        // A failed wait (an event closed under the thread): end rather than spin.
        waitFailed_ = true;
        std::fprintf(stderr, "Worker thread: waiting for its events failed; it ends.\n");
        break;
    }
    finishedEvent_.Set();
}

bool CWorkerThread::Stop() {
    if (thread_.Id() == 0)
        return true;
    thread_.SetPriority(win::Priority::TimeCritical);
    stopEvent_.Set();
    if (!finishedEvent_.Wait(500) && thread_.IsRunning())
        return false;
    thread_.Join(-1);
    return true;
}
