// Model-wide element sizes, from the element table and the integration rules.
#include "elements/elemsvc.h"

#include "core/mdb.h"

#include <algorithm>

namespace {
constexpr int kElementTable = 25; // element records: type, then the node list
}

int ElemLargestNodeSetCount() {
    int largest = 1;
    int last = MdbLastIndex(kElementTable, nullptr, 0);
    for (int e = 0; e <= last; e++)
        largest = std::max(largest, MdbRecordLength(kElementTable, e, 0) - 1);
    return largest;
}

