// Node search and element ordering.
//
// Design note. The search state (centroid, extents, tolerance) lives here from the search's
// first call to NodeSearchFree; the sorted list and the keys live in work databases 294
// (ints: record k, k = 1 .. count, the entry number of the k-th smallest key) and 295
// (doubles: record e, the key of entry e); record 0 of both holds 0. Every read stays within
// the caller's count, so records of an earlier search above it are never seen.
#include "core/nodesearch.h"

#include <algorithm>
#include <vector>

#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"

namespace {


struct NodeSearchStateRecord {
    double centroid[3] = {};
    double largest[3] = {};
    double smallest[3] = {};
    double tolerance = 0.0;
};
NodeSearchStateRecord state;

int Dimension() {
    return std::clamp(ModelDimension, 1, 3);
}

double KeyOf(const double* point) {
    double d = 0;
    for (int k = 0; k < Dimension(); ++k)
        d += (point[k] - state.centroid[k]) * (point[k] - state.centroid[k]);
    return d;
}

void PutInt(int db, int index, int value) {
    int count = 1;
    MdbAccessRecord(db, index, &value, nullptr, &count, 0, MdbModePut);
}
void PutDouble(int db, int index, double value) {
    int count = 1;
    MdbAccessRecord(db, index, nullptr, &value, &count, 0, MdbModePut);
}
int EntryAt(int position) {
    const int* v = MdbGetInts(db_search_order, position, 0);
    return v ? v[0] : 0;
}
double KeyOfEntry(int entry) {
    const double* v = MdbGetDoubles(db_search_keys, entry, 0);
    return v ? v[0] : 0.0;
}

} // namespace

void NodeSearchBounds() {
    const int D = Dimension();
    double sums[3] = {};
    for (int k = 0; k < 3; ++k) {
        state.largest[k] = -1e50;
        state.smallest[k] = 1e50;
    }
    int count = 0;
    const int last = MdbLastIndex(db_node, nullptr, 0);
    for (int node = 0; node <= last; ++node) {
        int length = 0;
        const double* x = MdbGetDoublesLen(db_node, node, 0, &length);
        if (!x)
            continue;
        ++count;
        for (int k = 0; k < D && k < length; ++k) {
            sums[k] += x[k];
            state.largest[k] = std::max(state.largest[k], x[k]);
            state.smallest[k] = std::min(state.smallest[k], x[k]);
        }
    }
    state.tolerance = 0.0;
    if (count >= 2) {
        double extent = 0;
        for (int k = 0; k < D; ++k) {
            sums[k] /= count;
            extent += state.largest[k] - state.smallest[k];
        }
        state.tolerance = 1e-9 * extent;
    }
    for (int k = 0; k < 3; ++k)
        state.centroid[k] = k < D ? sums[k] : 0.0;
}

void NodeSearchSetUp() {
    MdbSetRecordSize(db_search_order, 1);
    MdbSetValueType(db_search_order, 3);
    MdbSetRecordSize(db_search_keys, 1);
    MdbSetValueType(db_search_keys, 4);
    NodeSearchBounds();
}

void NodeSearchFree() {
    MdbFreeTable(db_search_order, 0);
    MdbFreeTable(db_search_keys, 0);
}

double NodeSearchTolerance() {
    return state.tolerance;
}
double NodeSearchCentroid(int d) {
    return d >= 0 && d < 3 ? state.centroid[d] : 0.0;
}

int NodeSearch(int count, const double* point, double ignored, int* found, int mode) {
    (void)ignored;
    *found = -1;
    if (count <= 0) {
        NodeSearchSetUp();
        PutInt(db_search_order, 0, 0);
        PutDouble(db_search_keys, 0, 0.0);
        PutDouble(db_search_keys, 1, KeyOf(point));
        PutInt(db_search_order, 1, 1);
        return 0;
    }
    const double d = KeyOf(point);
    const double tol = state.tolerance;
    // Bisection over the sorted list.
    int low = 1, high = count + 1;
    for (;;) {
        int mid = (low + high) / 2;
        double key = KeyOfEntry(EntryAt(mid));
        if (high == low + 1)
            break;
        if (d > key)
            low = mid;
        else if (d < key)
            high = mid;
        else
            break;
    }
    // Only entries whose key does not exceed d are compared with the point.
    int last = 0;
    const int D = Dimension();
    for (int position = low; position <= std::min(high, count); ++position) {
        int entry = EntryAt(position);
        double key = KeyOfEntry(entry);
        if (key > d)
            break;
        last = position;
        if (key > d - tol && key < d + tol) {
            int length = 0;
            const double* x = MdbGetDoublesLen(db_node, entry, 2, &length);
            if (!x)
                continue;
            double distance = 0;
            for (int k = 0; k < D && k < length; ++k)
                distance += (x[k] - point[k]) * (x[k] - point[k]);
            if (distance < tol) {
                *found = entry;
                break;
            }
        }
    }
    if (mode == kNodeSearchEnter && *found < 0) {
        for (int position = count; position >= last + 1; --position)
            PutInt(db_search_order, position + 1, EntryAt(position));
        PutInt(db_search_order, last + 1, count + 1);
        PutDouble(db_search_keys, count + 1, d);
    }
    return 0;
}

void ReorderInitLists(const int* newNodeNumber, int* elementOrder, const int* elementCount,
                      const int* nodeCount) {
    const int n = *elementCount;
    for (int i = 0; i < n; ++i)
        elementOrder[i] = -1;
    if (n <= 1)
        return;
    // The elements of each new node number, so that the order costs one pass over the
    // element table instead of one pass per node.
    const int nodes = *nodeCount;
    std::vector<std::vector<int>> elementsOf((size_t)std::max(nodes, 0));
    for (int i = 0; i < n; ++i) {
        int length = 0;
        const int* record = MdbGetIntsLen(db_elements, i, 0, &length);
        if (!record)
            continue;
        for (int k = 1; k < length; ++k) {
            int node = record[k];
            if (node < 0 || node >= nodes)
                continue;
            int v = newNodeNumber[node];
            if (v >= 0 && v < nodes &&
                (elementsOf[(size_t)v].empty() || elementsOf[(size_t)v].back() != i))
                elementsOf[(size_t)v].push_back(i);
        }
    }
    int next = 0;
    for (int v = 0; v < nodes; ++v)
        for (int i : elementsOf[(size_t)v]) {
            if (elementOrder[i] != -1)
                continue;
            elementOrder[i] = ++next;
            if (next == n - 1)
                return;
        }
}
