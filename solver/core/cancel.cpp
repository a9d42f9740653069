// Cooperative cancel. One process-wide atomic flag (the analysis state is process-wide, so
// at most one run exists) and a second flag so that the notice is printed once per request
// even when several task threads reach a check together.
#include "core/cancel.h"

#include "core/msg.h"
#include "core/runtime.h"

#include <atomic>

namespace {
std::atomic<bool> cancelRequested{false};
std::atomic<bool> cancelReported{false};
} // namespace

void AnaRequestCancel() { cancelRequested.store(true); }

bool AnaCancelRequested() { return cancelRequested.load(); }

void AnaClearCancel() {
    cancelRequested.store(false);
    cancelReported.store(false);
}

void AnaCheckCancel() {
    if (!cancelRequested.load())
        return;
    if (!cancelReported.exchange(true))
        MsgPrint("Execution aborted by the user.\n");
    FatalStop(StopInput);
}
