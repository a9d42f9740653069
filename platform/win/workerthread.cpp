// Worker thread with event handlers.
//
// Table: `handlers_`, entry 0 always the stop event with no callback; further entries in
// registration order. The thread copies the event list when it starts and reads callbacks
// and contexts from the live list at each dispatch, so the list is fixed while it runs.
// The stop and finished events are the only synchronisation between the stopper and the
// thread. A handler that does not return keeps the thread alive: it is waited for, never
// killed.
#include "win/workerthread.h"

#include <cstdio>

namespace win {

CWorkerThread::CWorkerThread() { handlers_.push_back({&stopEvent_, nullptr, nullptr}); }

CWorkerThread::~CWorkerThread() {
    if (!Stop()) {
        std::fprintf(stderr,
                     "Worker thread %u still runs a handler %lld ms after the stop request; "
                     "waiting for it to return.\n",
                     thread_.Id(), static_cast<long long>(kStopWaitMs));
        thread_.Join(-1);
    }
}

void CWorkerThread::AddHandler(Event* event, Callback callback, void* context) {
    if (thread_.IsRunning())
        return;
    handlers_.push_back({event, callback, context});
}

bool CWorkerThread::Start(Priority priority) {
    if (thread_.IsRunning())
        return false;
    thread_.Join(-1); // a thread that ended by itself is joined before a new start
    stopEvent_.Reset();
    finishedEvent_.Reset();
    waitFailed_ = false;
    return thread_.Start([this] { ThreadProc(); }, priority);
}

void CWorkerThread::ThreadProc() {
    std::vector<Event*> events;
    for (const Handler& h : handlers_)
        events.push_back(h.event);
    for (;;) {
        int i = WaitAny(events, -1);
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
    thread_.SetPriority(Priority::TimeCritical);
    stopEvent_.Set();
    if (!finishedEvent_.Wait(kStopWaitMs) && thread_.IsRunning())
        return false;
    thread_.Join(-1);
    return true;
}

} // namespace win
