// Model-wide element sizes, from the element table and the integration rules.
#include "elements/elemsvc.h"

#include "core/mdb.h"
#include "elements/descriptor.h"

#include <algorithm>

int ElemLargestNodeSetCount() {
    int largest = 1;
    int last = MdbLastIndex(25, nullptr, 0);
    for (int e = 0; e <= last; e++)
        largest = std::max(largest, MdbRecordLength(25, e, 0) - 1);
    return largest;
}

int ElemMaxIntegrationPoints() {
    int largest = 1;
    int last = MdbLastIndex(25, nullptr, 0);
    for (int e = 0; e <= last; e++) {
        int* record = MdbGetInts(25, e, 0);
        if (record)
            largest = std::max(largest, ElemPointCountOfType(record[0]));
    }
    return largest;
}

int TopoCountMaterialTypes() { return std::max(1, MdbLastIndex(65, nullptr, 0) + 1); }

void EnrTransferNodalValues() {}
