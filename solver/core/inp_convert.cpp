// Model-file reader, part 3: the conversion of the boundary-condition sets of outdated
// models (bc_combined_set) into sets with their own records at their own index. Offered to
// the add-in's model conversion; the solver does not call it.
#include "core/inp.h"

#include "core/mdb.h"
#include "core/msg.h"

#include <cmath>
#include <cstring>
#include <vector>

void InpSplitTimeTable(int database, int index, int timeTable) {
    int m = 0;
    const double* table = MdbGetDoublesLen(db_bc_timetable, timeTable, 0, &m); // bc_timetable
    if (!table || m <= 0)
        return;
    auto nonZero = [](double v) { return !(v == 0.0); }; // a NaN counts as not 0
    std::vector<double> record;
    if (nonZero(table[0]) || (m > 2 && nonZero(table[2]))) {
        record = {1.0, 0.0};
        record.insert(record.end(), table, table + m);
    } else {
        record = {0.0, 0.0, m > 3 ? table[3] : 0.0};
    }
    int count = static_cast<int>(record.size());
    MdbAccessRecord(database, index, nullptr, record.data(), &count, 0, MdbModePut);
}

void InpConvertCombinedSets() {
    constexpr int kGeometry = 45, kType = 46, kVariables = 47, kValues = 48, kArcLength = 49,
                  kTimeTable = 51, kBcTime = 53, kAuxTime = 54, kBcTable = 56, kSet = 57,
                  kCondition = 58, kSectionLoads = 116, kSectionLoadsTime = 117;
    constexpr int kBcContact = 0x4000000B;
    const int four[4] = {kGeometry, kType, kVariables, kValues};
    auto setValues = [](int j) -> const int* {
        int length = 0;
        const int* set = MdbGetIntsLen(kSet, j, 0, &length);
        return set && length >= 5 ? set : nullptr;
    };
    // The highest set index and whether any set needs converting.
    int n = MdbLastIndex(kSet, nullptr, 0);
    if (n < 0)
        return;
    bool identity = true;
    for (int j = 0; j <= n; ++j) {
        const int* set = setValues(j);
        if (!set)
            continue;
        for (int p = 0; p < 5; ++p) {
            if (set[p] > n)
                n = set[p];
            if (set[p] != p)
                identity = false;
        }
    }
    if (identity)
        return;
    for (int j = 0; j <= n; ++j) {
        const int* set = setValues(j);
        for (int p = 0; set && p < 5; ++p)
            if (set[p] < 0 || set[p] > kInpMaxIndex / 2) {
                MsgPrintInt("Error! Boundary condition set refers to a bad index:", set[p]);
                return;
            }
    }
    const int shift = n + 1;
    // Move every set and its records up by n + 1.
    std::vector<int> moved;
    for (int j = 0; j <= n; ++j) {
        const int* found = setValues(j);
        if (!found)
            continue;
        int set[5];
        std::memcpy(set, found, sizeof set);
        for (int p = 0; p < 4; ++p)
            MdbCopyRecord(four[p], set[p], set[p] + shift);
        MdbCopyTextRecord(kGeometry, set[0], set[0] + shift);
        MdbCopyTextRecord(kSet, j, j + shift);
        int count = 5;
        MdbAccessRecord(kSet, j + shift, set, nullptr, &count, 0, MdbModePut);
        MdbMoveRecord(kBcTable, set[4], set[4] + shift);
        MdbMoveRecord(kArcLength, set[1], set[1] + shift);
        moved.push_back(j + shift);
    }
    // Renumber the moved sets from 0.
    int k = 0;
    std::vector<int> converted;
    for (int movedIndex : moved) {
        int set[5];
        std::memcpy(set, setValues(movedIndex), sizeof set);
        for (int p = 0; p < 4; ++p)
            MdbCopyRecord(four[p], set[p] + shift, k);
        int own[5] = {k, k, k, k, k}, count = 5;
        MdbAccessRecord(kSet, k, own, nullptr, &count, 0, MdbModePut);
        MdbCopyTextRecord(kGeometry, set[0] + shift, k);
        if (const char* name = MdbGetText(kSet, set[0] + shift))
            MdbSetText(kCondition, k, name);
        InpSplitTimeTable(kBcTime, k, set[4]);
        int on = 1, one = 1;
        MdbAccessRecord(kCondition, k, &on, nullptr, &one, 0, MdbModePut);
        MdbCopyRecord(kBcTable, set[4] + shift, k);
        MdbCopyRecord(kArcLength, set[1] + shift, k);
        converted.push_back(k);
        ++k;
    }
    // Contact sets with an auxiliary time table.
    for (int c : converted) {
        int typeLength = 0, valueLength = 0;
        const int* type = MdbGetIntsLen(kType, c, 0, &typeLength);
        double* values = MdbGetDoublesLen(kValues, c, 0, &valueLength);
        if (!type || typeLength < 1 || AbsInt(type[0]) != kBcContact || !values ||
            valueLength < 6)
            continue;
        double first = values[0];
        if (!(std::fabs(first) < 2147483647.0) || !(static_cast<long>(first) & 16))
            continue;
        double table = values[5];
        if (std::fabs(table) < 2147483647.0)
            InpSplitTimeTable(kAuxTime, c, static_cast<int>(table));
        std::vector<double> copy(values, values + valueLength);
        copy[5] = 0.0;
        int count = valueLength;
        MdbAccessRecord(kValues, c, nullptr, copy.data(), &count, 0, MdbModePut);
    }
    // Section loads with a time table.
    int lastSection = MdbLastIndex(kSectionLoads, nullptr, 0);
    for (int i = 0; i <= lastSection; ++i) {
        int length = 0;
        double* loads = MdbGetDoublesLen(kSectionLoads, i, 0, &length);
        if (!loads)
            continue;
        int at = 0;
        while (at < length) {
            int entryLength = loads[at] == 1.0 ? 5 : 4;
            if (at + entryLength > length)
                break;
            if (loads[at] == 1.0) {
                double table = loads[at + 1];
                if (std::fabs(table) < 2147483647.0)
                    InpSplitTimeTable(kSectionLoadsTime, i, static_cast<int>(table));
                std::vector<double> copy(loads, loads + length);
                copy[static_cast<size_t>(at + 1)] = 0.0;
                int count = length;
                MdbAccessRecord(kSectionLoads, i, nullptr, copy.data(), &count, 0, MdbModePut);
                break;
            }
            at += entryLength;
        }
    }
    // Drop what lies beyond the converted sets, and the old tables.
    for (int db : {kGeometry, kType, kVariables, kValues, kBcTable, kArcLength})
        MdbDeleteRecordsFrom(db, k);
    MdbFreeTable(kSet, 0);
    MdbFreeTable(kTimeTable, 0);
}
