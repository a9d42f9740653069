// Model-wide element sizes, from the element table and the integration rules.
#include "elements/elemsvc.h"

#include "core/mdb.h"
#include "elements/geometry.h"

#include <algorithm>
#include <set>
#include <utility>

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

int ElemMaxIntegrationPoints() {
    // The rule depends on the type and the material's integration kind: ask the geometry
    // kernel for the size of each distinct pair once.
    std::set<std::pair<int, int>> seen;
    int largest = 1;
    int last = MdbLastIndex(kElementTable, nullptr, 0);
    for (int e = 0; e <= last; e++) {
        int length = 0;
        int* record = MdbGetIntsLen(kElementTable, e, 0, &length);
        if (!record || length < 2)
            continue;
        int type = record[0];
        int* material = MdbGetInts(db_element_materialtype, e, 0);
        int m = material ? material[0] : 0;
        if (type < 6 || type > 23 || !seen.insert({type, m}).second)
            continue;
        ElemGeometryInput in;
        in.element = e;
        in.material = m;
        in.type = type;
        in.ne = in.ns = length - 1;
        in.nodes = record + 1;
        in.sizeQuery = 1;
        ElemGeometryOutput out;
        ElemPointGeometry(in, out);
        largest = std::max(largest, out.P + out.E);
    }
    return largest;
}

int TopoCountMaterialTypes() {
    return std::max(1, MdbLastIndex(db_material_type, nullptr, 0) + 1);
}

void EnrTransferNodalValues() {}
