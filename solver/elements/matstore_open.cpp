// Element matrix stores: opening and freeing the two stores of an iteration.
//
// State: which stores the last ElemOpenMatrixStores created, so that ElemFreeMatrixStores
// frees exactly those even when the step driver's wishes changed in between.
#include "elements/matstore.h"

#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "elements/geometry.h"

namespace {

constexpr int kReserveOnly = 0x400000EF;
constexpr int kPut = 0x40000109;

struct StoreState {
    bool systemOpen = false; // field database 2 created for this iteration
    bool secondOpen = false; // field database 3 created for this iteration
};
StoreState stores;

void openStore(int fdb, int recordSize, int last) {
    FdbCreateTable(fdb, 0, recordSize);
    if (last >= 0)
        FdbReserveRecord(fdb, last, 0, kReserveOnly, 0, kPut);
}

} // namespace

int ElemMatrixRecordSize() {
    int largest = 0;
    int last = -1;
    MdbLastIndex(db_elements, &last, 0);
    for (int e = 0; e <= last; e++) {
        int type, count;
        int* nodes;
        if (MdbGetElement(e, type, count, nodes) > largest)
            largest = count;
    }
    last = -1;
    MdbLastIndex(db_element_node_sets, &last, 0);
    for (int s = 0; s <= last; s++) {
        int first, count;
        int* list;
        if (MdbGetEnrichedElement(s, first, count, list) > largest)
            largest = count;
    }
    // Elements under ties store their matrices over the extended node list of database 266.
    last = MdbLastIndex(db_tied_node_sets, nullptr, 1);
    for (int s = 0; s <= last; s++) {
        int length = 0;
        const int* tied = MdbGetIntsLen(db_tied_node_sets, s, 1, &length);
        if (tied && length >= 1 && tied[0] > largest && tied[0] < length)
            largest = tied[0];
    }
    const long long N = static_cast<long long>(NDOF) * (largest + 1);
    return static_cast<int>(N * (N + 1) / 2);
}

void ElemOpenMatrixStores(const ElemLoopSettings& settings) {
    stores.systemOpen = settings.tangentUpdate != 0;
    stores.secondOpen = settings.needsMassMatrix != 0 || settings.geometricStiffness != 0;
    if (!stores.systemOpen && !stores.secondOpen)
        return;
    int lastElement = -1, lastSet = -1;
    MdbLastIndex(db_elements, &lastElement, 0);
    MdbLastIndex(db_element_node_sets, &lastSet, 0);
    const int last = lastElement > lastSet ? lastElement : lastSet;
    const int size = ElemMatrixRecordSize();
    if (stores.systemOpen)
        openStore(2, size, last);
    if (stores.secondOpen)
        openStore(3, size, last);
}

int ElemMatrixStoreOpen(int fdb) {
    if (fdb == 2)
        return stores.systemOpen ? 1 : 0;
    if (fdb == 3)
        return stores.secondOpen ? 1 : 0;
    return 0;
}

void ElemFreeMatrixStores() {
    if (stores.systemOpen)
        FdbFreeTable(fdb_stiffness, 0);
    if (stores.secondOpen)
        FdbFreeTable(fdb_mass, 0);
    stores = StoreState();
}
