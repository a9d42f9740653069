// The node list of one element edge or side (see topo_element_sides.h).
#include "core/topo_element_sides.h"

#include "core/mdb.h"
#include "core/topo_tables.h"

namespace {
// Large enough for the longest edge or side of any type.
int SideBuffer[16];
} // namespace

void TopoGetElementFaceNodes(int element, int nodeA, int nodeB, int* edge, int* count,
                             const int** nodes) {
    *count = 0;
    *nodes = nullptr;
    int type = 0, length = 0;
    int* connectivity = nullptr;
    if (!MdbIsInitialized() || MdbGetElement(element, type, length, connectivity) == 0)
        return;
    // Solids answer their edges; 2-D families and shells their sides.
    int edges = 0, perEdge = 0, corners = 0;
    const int* table = nullptr;
    const int* cornerTable = nullptr;
    TopoGetFaces(type, &edges, &perEdge, &table, &corners, &cornerTable, 0, 1);
    if (edges <= 0 || !table || perEdge <= 0 || perEdge > int(sizeof SideBuffer / sizeof(int)))
        return;
    auto globalNode = [&](int e, int k) {
        const int local = table[e * perEdge + k];
        return local >= 0 && local < length ? connectivity[local] : -1;
    };
    int chosen = *edge;
    if (chosen >= edges)
        return;
    if (chosen < 0) {
        for (int e = 0; e < edges && chosen < 0; ++e) {
            bool hasA = false, hasB = false;
            for (int k = 0; k < perEdge; ++k) {
                const int n = globalNode(e, k);
                hasA = hasA || n == nodeA;
                hasB = hasB || n == nodeB;
            }
            if (hasA && hasB)
                chosen = e;
        }
        if (chosen < 0)
            return;
        *edge = chosen;
    }
    for (int k = 0; k < perEdge; ++k)
        SideBuffer[k] = globalNode(chosen, k);
    *count = perEdge;
    *nodes = SideBuffer;
}
