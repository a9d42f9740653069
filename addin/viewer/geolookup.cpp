// Geometry association lookups over the model database: linear scans, no state.
#include "addin/viewer/geolookup.h"

#include "core/mdb.h"

#include <functional>

namespace {


// The first record of `db` whose ints satisfy `matches`; -1 when none.
int FirstRecord(int db, const std::function<bool(const int*, int)>& matches) {
    // Without a loaded model the search ends at -1 before any database call, so each lookup below
    // inherits that answer.
    if (!MdbIsInitialized())
        return -1;
    // This is an index, not a count, so the loop runs up to and including it; a negative value
    // skips the loop and gives -1.
    const int last = MdbLastIndex(db, nullptr, 0);
    for (int index = 0; index <= last; ++index) {
        int length = 0;
        const int* values = MdbGetIntsLen(db, index, 0, &length);
        // Records that are absent or empty are passed over, so the predicates always receive a
        // valid pointer and at least one int.
        if (values && length > 0 && matches(values, length))
            return index;
    }
    return -1;
}

int FirstHolding(int db, int id) {
    return FirstRecord(db, [id](const int* v, int n) {
        for (int k = 0; k < n; ++k)
            if (v[k] == id)
                return true;
        return false;
    });
}

} // namespace

int FindBodyOfElement(int element) {
    return FirstHolding(db_bodyelement, element);
}
int FindFaceOfElement(int element) {
    return FirstHolding(db_faceelement, element);
}
int FindLineOfElement(int element) {
    return FirstHolding(db_lineelement, element);
}
int FindFaceOfNode(int node) {
    return FirstHolding(db_facenode, node);
}
int FindVertexOfNode(int node) {
    return FirstHolding(db_vertexnode, node);
}

int FindFaceOfElementSide(int element, int localFace) {
    // Stepping by two keeps elements and side numbers apart: in {12, 3, 15, 1} side 3 of element
    // 12 matches, but the neighbours 3 and 15 are never tried as a pair. An unpaired last int is
    // ignored.
    return FirstRecord(db_faceelface, [=](const int* v, int n) {
        for (int k = 0; k + 1 < n; k += 2)
            if (v[k] == element && v[k + 1] == localFace)
                return true;
        return false;
    });
}

int FindEdgeOfNodes(int a, int b) {
    return FirstRecord(db_edgenode, [=](const int* v, int n) {
        bool hasA = false, hasB = false;
        for (int k = 0; k < n; ++k) {
            hasA = hasA || v[k] == a;
            hasB = hasB || v[k] == b;
        }
        return hasA && hasB;
    });
}

int FindEdgeOfNodePair(int a, int b) {
    return FirstRecord(db_edgenode, [=](const int* v, int n) {
        // Positions must differ, not values: with a = b = 5 the record {5, 9} fails and {5, 5}
        // matches.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && v[i] == a && v[j] == b)
                    return true;
        return false;
    });
}
