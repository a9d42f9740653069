// Element matrix stores: creating and freeing the two stores of an iteration.
//
// Field database 2 (stiffness) is created when the step driver wants a new system matrix,
// field database 3 (mass or stress stiffness) when it wants a second matrix; both in slot 0
// with the fixed record size and the index range reserved up to the last element or node-set
// index, so that element tasks only put records of their own index.
#include "elements/matstore.h"

#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "elements/elemsvc.h"

#include <algorithm>

namespace {
constexpr int kReserveOnly = 0x400000EF;
// What the last ElemOpenMatrixStores created (the wishes may change before the free).
bool openStiffness = false, openSecond = false;

bool secondMatrixWanted() {
    return AnaControl.needsMassMatrix != 0 || AnaControl.geometricStiffness != 0;
}

void openStore(int fdb, int lastIndex) {
    FdbCreateTable(fdb, 0, ElemMatrixRecordSize());
    if (lastIndex >= 0)
        FdbReserveRecord(fdb, lastIndex, 0, kReserveOnly, 0, MdbModePut);
}
} // namespace

int ElemMatrixRecordSize() {
    const long long N = static_cast<long long>(std::max(NDOF, 1)) * (ElemLargestNodeSetCount() + 1);
    return static_cast<int>(std::min<long long>(N * (N + 1) / 2, 0x7FFFFFFF));
}

void ElemOpenMatrixStores() {
    const int last = std::max(MdbLastIndex(25, nullptr, 0), MdbLastIndex(224, nullptr, 0));
    openStiffness = AnaControl.tangentUpdate != 0;
    openSecond = secondMatrixWanted();
    if (openStiffness)
        openStore(2, last);
    if (openSecond)
        openStore(3, last);
}

void ElemFreeMatrixStores() {
    if (openStiffness)
        FdbFreeTable(2, 0);
    if (openSecond)
        FdbFreeTable(3, 0);
    openStiffness = openSecond = false;
}
