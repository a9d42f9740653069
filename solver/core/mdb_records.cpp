// Record copy and sweep operations over the model database: single records, whole tables
// and slots, zero-filled tables over an index space, the records of new and deleted nodes
// and elements, and the length scaling of the node coordinates.
//
// State owned: the scaling state of the node coordinates (whether they are scaled, and by
// which factor and offset). MdbReset clears it, because a new model's coordinates start
// unscaled.
//
// Selections: a sweep covers model databases 0..297 (and field databases 0..7 where it says
// so); node-indexed databases have IndexSpace 1, element-indexed ones 25; a database takes
// part in a slot operation only when it keeps the slot (MdbUsesSlot). These operations run
// on the analysis thread outside parallel tasks; only the puts inside them take the lock.
//
// Slot copies never lose what cannot be copied: the name texts live in slot 0 only, so a
// copy into slot 0 keeps them, and copying a slot (or record) onto itself does nothing.
#include "core/mdb.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb_internal.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kFieldDatabaseCount = 8;

struct ScaleState {
    bool scaled = false; // the coordinates carry the scaling
    double factor = 1.0; // factor and offset applied, used to undo it
    double offset = 0.0;
} gScale;

bool isIntType(int db) { return gMdb.props.valueType[db] == 3; }

// The existing record of (db, index, slot) by the database's value type, or null.
const void* sourceRecord(int db, int index, int slot, int* length) {
    *length = 0;
    if (isIntType(db))
        return MdbGetIntsLen(db, index, slot, length);
    return MdbGetDoublesLen(db, index, slot, length);
}

// Puts `count` values of the database's kind from `values` at (db, index, slot).
void putRecord(int db, int index, int slot, const void* values, int count) {
    int n = count;
    if (isIntType(db))
        MdbAccessRecord(db, index, static_cast<int*>(const_cast<void*>(values)), nullptr, &n,
                        slot, MdbModePut);
    else
        MdbAccessRecord(db, index, nullptr, static_cast<double*>(const_cast<void*>(values)),
                        &n, slot, MdbModePut);
}

// A new record holding a copy of `length` values of the database's kind.
void placeCopy(MdbTable& target, int db, int index, const void* values, int length) {
    if (isIntType(db)) {
        int* copy = MemAllocInts(length);
        std::memcpy(copy, values, sizeof(int) * static_cast<size_t>(length));
        target.ints[index] = copy;
    } else {
        double* copy = MemAllocDoubles(length);
        std::memcpy(copy, values, sizeof(double) * static_cast<size_t>(length));
        target.doubles[index] = copy;
    }
    target.lengths[index] = length;
}

// Frees every record of a table but keeps its range, arrays and texts.
void freeRecordsKeepTexts(MdbTable& t) {
    for (int i = 0; i <= t.top; ++i) {
        MemFreeInts(t.ints[i]);
        t.ints[i] = nullptr;
        MemFreeDoubles(t.doubles[i]);
        t.doubles[i] = nullptr;
        t.lengths[i] = 0;
    }
}

bool validDb(int db) { return db >= 0 && db < kMdbDatabaseCount; }

// Deletes the record `index` in every model database 0..297 and field database 0..7 of
// IndexSpace `space` that keeps the slot.
void deleteInSpace(int space, int index, int slot) {
    for (int db = 0; db <= kMdbSweepLast; ++db)
        if (gMdb.props.indexSpace[db] == space && MdbUsesSlot(db, slot))
            MdbDeleteRecord(db, index, slot);
    for (int fdb = 0; fdb < kFieldDatabaseCount; ++fdb)
        if (FdbGetIndexSpace(fdb) == space && FdbUsesSlot(fdb, slot))
            FdbDeleteRecord(fdb, index, slot);
}

// Zero-filled records of RecordSize over the records of the IndexSpace database.
void allocZeroed(int db, int slot, bool ints) {
    if (!validDb(db) || !MdbValidTable(db, slot))
        return;
    const int space = gMdb.props.indexSpace[db];
    if (!validDb(space))
        return; // the index space is a tag, not a database whose records could be followed
    const int top = gMdb.tables[space][slot].top;
    if (top < 0)
        return;
    MdbReserveRecord(db, top, slot, MdbGrowExact, 0, MdbModePut);
    MdbTable& t = gMdb.tables[db][slot];
    const int n = gMdb.props.recordSize[db];
    for (int i = 0; i <= top; ++i) {
        if (!MdbHasRecord(space, i, slot))
            continue;
        if (ints) {
            if (t.lengths[i] != n || !t.ints[i]) {
                MemFreeInts(t.ints[i]);
                t.ints[i] = MemAllocInts(n);
            }
            std::memset(t.ints[i], 0, sizeof(int) * static_cast<size_t>(n > 0 ? n : 0));
        } else {
            if (t.lengths[i] != n || !t.doubles[i]) {
                MemFreeDoubles(t.doubles[i]);
                t.doubles[i] = MemAllocDoubles(n);
            }
            std::memset(t.doubles[i], 0, sizeof(double) * static_cast<size_t>(n > 0 ? n : 0));
        }
        t.lengths[i] = n;
    }
}
} // namespace

void MdbResetScaling() { gScale = ScaleState{}; }

// Single records --------------------------------------------------------------------------

int MdbCopyRecord(int db, int from, int to) {
    if (!validDb(db))
        return 0;
    const int valueType = gMdb.props.valueType[db];
    int length = 0;
    const void* record = nullptr;
    if (valueType == 3 || valueType == 4 || valueType == 5)
        record = sourceRecord(db, from, 0, &length);
    if (!record || length < 1) {
        if (from != to)
            MdbDeleteRecord(db, to, 0);
        return 0;
    }
    if (from != to)
        putRecord(db, to, 0, record, length);
    return 1;
}

int MdbMoveRecord(int db, int from, int to) {
    const int copied = MdbCopyRecord(db, from, to);
    if (copied && from != to)
        MdbDeleteRecord(db, from, 0);
    return copied;
}

void MdbCopyTextRecord(int db, int from, int to) {
    if (from == to)
        return;
    if (const char* text = MdbGetText(db, from))
        MdbSetText(db, to, text); // the text stays valid: growth moves only the arrays
    else
        MdbDeleteText(db, to);
}

void MdbDeleteRecordsFrom(int db, int first) {
    if (!validDb(db))
        return;
    const int last = MdbLastIndex(db, nullptr, 0);
    for (int i = first < 0 ? 0 : first; i <= last; ++i)
        MdbDeleteRecord(db, i, 0);
}

// Tables and slots ------------------------------------------------------------------------

void MdbCopyTable(int source, int target, int slot) {
    if (!MdbValidTable(source, slot) || !MdbValidTable(target, slot))
        return;
    // Nothing to copy.
    const int last = MdbLastIndex(source, nullptr, slot);
    if (last < 0 || source == target)
        return;
    // The tables must hold records of one shape and kind.
    if (gMdb.props.recordSize[source] != gMdb.props.recordSize[target] ||
        isIntType(source) != isIntType(target))
        MdbReportMissing(target, -1, 1);
    // A fresh target range 0..last.
    MdbFreeTable(target, slot);
    MdbReserveRecord(target, last, slot, MdbGrowExact, 0, MdbModePut);
    // Every record.
    MdbTable& t = gMdb.tables[target][slot];
    for (int i = 0; i <= last; ++i) {
        int length = 0;
        const void* record = sourceRecord(source, i, slot, &length);
        if (record && length > 0)
            placeCopy(t, target, i, record, length);
    }
    // The texts of slot 0.
    if (slot == 0 && gMdb.props.hasTexts[source] && gMdb.props.hasTexts[target]) {
        const MdbTable& s = gMdb.tables[source][0];
        for (int i = 0; i <= last; ++i)
            if (s.texts && s.texts[i])
                MdbSetText(target, i, s.texts[i]);
    }
}

void MdbCopySlot(int db, int from, int to) {
    if (!validDb(db) || !gMdb.props.multiSlot[db] || from == to || !MdbValidTable(db, from) ||
        !MdbValidTable(db, to))
        return;
    const int last = MdbLastIndex(db, nullptr, from);
    if (last < 0)
        return; // slot `to` keeps what it held
    MdbTable& t = gMdb.tables[db][to];
    if (t.texts)
        freeRecordsKeepTexts(t); // the texts of slot 0 cannot be copied back from elsewhere
    else
        MdbFreeTable(db, to);
    MdbReserveRecord(db, last, to, MdbGrowExact, 0, MdbModePut);
    for (int i = 0; i <= last; ++i) {
        int length = 0;
        const void* record = sourceRecord(db, i, from, &length);
        if (record && length > 0)
            placeCopy(t, db, i, record, length);
    }
}

void MdbCopySlotAll(int from, int to) {
    for (int db = 0; db <= kMdbSweepLast; ++db)
        MdbCopySlot(db, from, to);
    FdbCopySlotAll(from, to);
}

void MdbFreeSlotAll(int slot) {
    for (int db = 0; db <= kMdbSweepLast; ++db)
        if (MdbUsesSlot(db, slot))
            MdbFreeTable(db, slot);
}

// Zero-filled tables ----------------------------------------------------------------------

void MdbAllocZeroedDoubles(int db, int slot) { allocZeroed(db, slot, false); }

void MdbAllocZeroedInts(int db, int slot) {
    MdbFreeTable(db, slot);
    allocZeroed(db, slot, true);
}

void MdbReserveInSpace(int space, int index, int slot) {
    if (index < 0)
        return;
    for (int db = 0; db <= kMdbSweepLast; ++db)
        if (gMdb.props.indexSpace[db] == space && MdbUsesSlot(db, slot))
            MdbReserveRecord(db, index, slot, MdbGrowExact, 0, MdbModePut);
}

// Mesh refinement -------------------------------------------------------------------------

void MdbCopyElementRecords(int oldElement, int newElement, const int* elementRecord,
                           int count, int fromSlot, int toSlot) {
    for (int db = 0; db <= kMdbSweepLast; ++db) {
        if (gMdb.props.indexSpace[db] != 25 || !MdbUsesSlot(db, fromSlot) ||
            !MdbUsesSlot(db, toSlot))
            continue;
        if (db == 25) {
            putRecord(25, newElement, toSlot, elementRecord, count);
            continue;
        }
        if (!MdbHasRecord(db, oldElement, fromSlot))
            continue;
        int length = 0;
        const void* record = sourceRecord(db, oldElement, fromSlot, &length);
        putRecord(db, newElement, toSlot, record, length);
    }
}

void MdbCreateNodeFromParents(const int* parents, int parentCount, int newNode,
                              const double* coordinates, const double* solution, int, int,
                              int fromSlot, int toSlot) {
    if (!parents || parentCount < 1)
        return;
    for (int db = 0; db <= kMdbSweepLast; ++db) {
        if (gMdb.props.indexSpace[db] != 1 || !MdbUsesSlot(db, fromSlot) ||
            !MdbUsesSlot(db, toSlot))
            continue;
        bool everyParent = true;
        for (int p = 0; p < parentCount && everyParent; ++p)
            everyParent = MdbHasRecord(db, parents[p], fromSlot) == 1;
        if (!everyParent)
            continue;
        int length = 0;
        const void* record = sourceRecord(db, parents[0], fromSlot, &length);
        if (db == 1)
            record = coordinates;
        else if (db == 250)
            record = solution;
        putRecord(db, newNode, toSlot, record, length);
    }
}

void MdbCreateNodeFromParent(int parent, int, int newNode, const double* coordinates,
                             const double* solution, int fromSlot, int toSlot) {
    // A parent without a record in some table gives the new node none there, rather than a
    // copy read from a record that does not exist.
    MdbCreateNodeFromParents(&parent, 1, newNode, coordinates, solution, 0, 0, fromSlot,
                             toSlot);
}

void MdbDeleteElementRecords(int element, int slot) { deleteInSpace(25, element, slot); }

void MdbDeleteNodeRecords(int node, int slot) { deleteInSpace(1, node, slot); }

int MdbReloadMesh() {
    for (int db = 0; db <= kMdbSweepLast; ++db) {
        const int space = gMdb.props.indexSpace[db];
        if (space == 1 || space == 25)
            MdbFreeTable(db, 0);
    }
    for (int fdb = 0; fdb < kFieldDatabaseCount; ++fdb) {
        const int space = FdbGetIndexSpace(fdb);
        if (space == 1 || space == 25)
            FdbFreeTable(fdb, 0);
    }
    return InpReadMeshFile() ? 1 : 0;
}

// Coordinates -----------------------------------------------------------------------------

void MdbScaleNodeCoordinates(int undo) {
    int length = 0;
    const double* scaling = MdbGetDoublesLen(db_unit_length_scaling, 0, 0, &length);
    if (!scaling || length < 1)
        return;
    if (undo == 0 && gScale.scaled)
        return; // applied already
    if (undo != 0 && !gScale.scaled)
        return; // nothing to undo
    double a = scaling[0];
    double b = length >= 2 ? scaling[1] : 0.0;
    if (undo != 0) {
        a = gScale.factor; // undo exactly what was applied
        b = gScale.offset;
    } else if (!std::isfinite(a) || !std::isfinite(b) || !(a > 0.0)) {
        // x = a x + b could not be undone (a = 0), would destroy every coordinate (NaN) or
        // would mirror the mesh (a < 0: every element inside out).
        MsgPrintReal("Error! unit_length_scaling needs a finite positive factor and a finite "
                     "offset; factor =",
                     a);
        FatalStop(StopInput);
    }
    if (a != 1.0 || b != 0.0) {
        const int d = InpSpaceWidth();
        const MdbTable& t = gMdb.tables[1][0];
        for (int i = 0; i <= t.top; ++i) {
            double* x = t.doubles[i];
            if (!x)
                continue;
            const int n = t.lengths[i] < d ? t.lengths[i] : d;
            for (int k = 0; k < n; ++k)
                x[k] = undo == 0 ? a * x[k] + b : (x[k] - b) / a;
        }
    }
    gScale.scaled = undo == 0;
    gScale.factor = a;
    gScale.offset = b;
}

// Further ---------------------------------------------------------------------------------

int MdbHasNodalValues() { return gMdb.layoutNvt != 0 ? 1 : 0; }

void MdbHookA() {}
void MdbHookB() {}
