// Test support for the material laws: a fresh model database per test and record puts.
#pragma once

#include "core/inp.h"
#include "core/mdb.h"

#include <initializer_list>
#include <vector>

// Frees the model database and sets it up again for a 3-D model without a node layout.
inline void MatTestResetModel() {
    if (MdbIsInitialized())
        MdbFreeAll();
    ModelDimension = 3;
    InpMeshRead = 0;
    MdbSetRecordSizes(0, 0);
    MdbReset();
}

// Stores a double record (slot 0).
inline void MatTestPutDoubles(int db, int index, std::initializer_list<double> values) {
    std::vector<double> v(values);
    int count = (int)v.size();
    MdbAccessRecord(db, index, nullptr, v.data(), &count, 0, MdbModePut);
}

// Stores an int record (slot 0, or `slot`).
inline void MatTestPutInts(int db, int index, std::initializer_list<int> values, int slot = 0) {
    std::vector<int> v(values);
    int count = (int)v.size();
    MdbAccessRecord(db, index, v.data(), nullptr, &count, slot, MdbModePut);
}

// Switches an option database on (record 0 with the code of `on`).
inline void MatTestPutSwitch(int db) {
    MatTestPutInts(db, 0, {kw_on});
}
