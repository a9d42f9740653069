// Model-wide element sizes, from the element table and the integration rules.
#include "elements/elemsvc.h"

#include "core/mdb.h"

#include <algorithm>
#include <atomic>

namespace {
// Node count of the largest element appended during a run (contact elements); raised from
// any thread, only ever grows until the next reset.
std::atomic<int> raisedLargest{0};
}

void ElemRaiseLargestNodeSetCount(int count) {
    int current = raisedLargest.load();
    while (count > current && !raisedLargest.compare_exchange_weak(current, count)) {
    }
}

void ElemResetLargestNodeSetCount() { raisedLargest.store(0); }

int ElemLargestNodeSetCount() {
    int largest = std::max(1, raisedLargest.load());
    int last = MdbLastIndex(db_elements, nullptr, 0);
    for (int e = 0; e <= last; e++)
        largest = std::max(largest, MdbRecordLength(db_elements, e, 0) - 1);
    return largest;
}

