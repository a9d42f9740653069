// Field database.
//
// Tables (all in `FdbGlobals g`, set by FdbReset):
//   tables[fdb][slot] - top index, a length and a reference per index, the buffer handle
//                       that holds the values, and the fill position: the byte of the
//                       handle's item stream where the next new record goes.
//   properties        - per database: MultiSlot, IndexSpace, RecordSize, VariableLength,
//                       SingleRecord, ValueType and a name.
//
// Packing: the handle's item size is RecordSize x value width when the table is created, so
// one item holds a record of the largest length. Records are laid end to end in the item
// stream; a record may run over item boundaries but never over a page boundary (it then
// starts at the next item). A record that grows moves to the end of the stream; space of
// moved and deleted records comes back only when the table is freed.
//
// Invariants:
//   1. A record exists iff its reference's item is >= 0; its length is then > 0 or was put
//      as 0 values into a record that kept its place.
//   2. Every record lies inside one page of its handle: offset + bytes <= item size x
//      (items left in the page) + the unused tail of the page.
//   3. Placement and copying run under the model-database lock, so parallel tasks may put
//      and get records; the pointer accessors take no lock.
#include "core/fdb.h"

#include "core/buf.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/thr.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFdbCount = 8;
constexpr int kSlots = 3;
constexpr int kPut = MdbModePut;
constexpr int kGet = MdbModeGet;
constexpr int kGetIfPresent = MdbModeGetIfPresent;
constexpr int kGrow = MdbGrowHeadroom;
constexpr int kReserve = MdbGrowExact;

struct FdbTable {
    int top = -1;                 // highest index of the range, -1 when empty
    int* lengths = nullptr;       // top + 1 stored lengths
    FdbRecordRef* refs = nullptr; // top + 1 references (item -1: absent)
    BufHandle* handle = nullptr;  // the values, or none before FdbCreateTable
    long long fill = 0;           // byte position of the next new record
};

struct FdbGlobals {
    FdbTable tables[kFdbCount][kSlots];
    int multiSlot[kFdbCount];
    int indexSpace[kFdbCount];
    std::atomic<int> recordSize[kFdbCount]; // raised by parallel puts, read without lock
    int variableLength[kFdbCount];
    int singleRecord[kFdbCount];
    int valueType[kFdbCount];
    char names[kFdbCount][256];
    bool setUp = false;
    double* bounce = nullptr; // FdbCopySlotAll's buffer
    int bounceSize = 0;
};

FdbGlobals g;

// Holds the model-database lock for a scope.
struct LockScope {
    LockScope() { MdbLock(); }
    ~LockScope() { MdbUnlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};

int width(int db) {
    return g.valueType[db] == 3 ? 4 : 8;
}

// The database index of a (possibly negated) number; a number outside 0..7 or a slot outside
// 0..2 stops the run with the missing-record report.
int checkedDb(int fdb, int index, int slot) {
    int db = std::abs(fdb);
    if (db >= kFdbCount || slot < 0 || slot >= kSlots)
        FdbReportMissing(fdb, index, 1);
    return db;
}

// The table of (fdb, slot), or null when the numbers are out of range.
FdbTable* table(int fdb, int slot) {
    int db = std::abs(fdb);
    if (db >= kFdbCount || slot < 0 || slot >= kSlots)
        return nullptr;
    return &g.tables[db][slot];
}

bool present(const FdbTable* t, int index) {
    return t && index >= 0 && index <= t->top && t->refs[index].item >= 0;
}

// The address of an existing record's values (no lock; see the pointer accessors).
char* recordAddress(FdbTable* t, int index, bool forWrite) {
    const FdbRecordRef& ref = t->refs[index];
    char* item = forWrite ? t->handle->ItemForWrite(ref.item) : t->handle->ItemForRead(ref.item);
    return item + ref.offset;
}

// The new top index when the range must grow to hold `index` (growth rule of the model
// database: the whole mesh range at once once the mesh is known, else headroom).
int grownTop(int db, int index, int growCode) {
    if (growCode != kGrow || g.singleRecord[db] != 0)
        return index;
    if (InpMeshRead) {
        int top = -1;
        if (g.indexSpace[db] == 25) {
            int elements = -1, sets = -1;
            MdbAccessCount(db_elements, &elements, 0, kGet);
            MdbAccessCount(db_element_node_sets, &sets, 0, kGet);
            top = std::max(elements, sets);
        } else if (g.indexSpace[db] == 1) {
            MdbAccessCount(db_node, &top, 0, kGet);
        }
        if (top > index)
            return top;
    }
    return index + std::max(100, index / 10);
}

void growRange(FdbTable& t, int newTop) {
    auto* refs = static_cast<FdbRecordRef*>(FdbAlloc(newTop + 1));
    int* lengths = MemAllocInts(newTop + 1);
    for (int i = 0; i <= newTop; i++) {
        refs[i] = i <= t.top ? t.refs[i] : FdbRecordRef{-1, 0};
        lengths[i] = i <= t.top ? t.lengths[i] : 0;
    }
    std::free(t.refs);
    MemFreeInts(t.lengths);
    t.refs = refs;
    t.lengths = lengths;
    t.top = newTop;
}

[[noreturn]] void recordTooLong(int fdb, int index) {
    MsgPrintInt("Variable data nlength record exceeding max record nlength specified, dat=", fdb);
    FdbReportMissing(fdb, index, 1);
    FatalStop(StopInput); // not reached: the report stops the run
}

} // namespace

// Set-up and tables -------------------------------------------------------------------------

void FdbReset() {
    BufInit(0);
    for (int db = 0; db < kFdbCount; db++) {
        for (FdbTable& t : g.tables[db])
            t = FdbTable{};
        g.multiSlot[db] = 0;
        g.indexSpace[db] = -1;
        g.recordSize[db] = 1;
        g.variableLength[db] = 1;
        g.singleRecord[db] = 0;
        g.valueType[db] = db == 0 ? 0 : 4;
        std::strcpy(g.names[db], " ");
    }
#ifndef QX_ADDIN_BUILD
    g.multiSlot[1] = 1; // element history: committed, attempt and spare states
#endif                  // (the add-in only reads results: one slot everywhere)
    for (int db : {1, 2, 3, 6, 7})
        g.indexSpace[db] = 25;
    for (int db : {4, 5}) {
        g.indexSpace[db] = 1;
        g.variableLength[db] = 0;
    }
    g.setUp = true;
}

int FdbIsInitialized() {
    return g.setUp ? 1 : 0;
}

void FdbCreateTable(int fdb, int slot, int recordSize) {
    int db = checkedDb(fdb, 0, slot);
    FdbTable& t = g.tables[db][slot];
    if (t.handle)
        FdbFreeTable(db, slot);
    int size = std::max(recordSize, 1);
    if (static_cast<long long>(size) * width(db) > kBufPageBytes) {
        MsgPrintInt("Internal memory buffer record size too short, need at least ",
                    size * width(db));
        BufFatalError(0);
    }
    LockScope lock;
    t.handle = BufCreate(size * width(db), 1);
    g.recordSize[db] = size;
    t.fill = 0;
}

void FdbFreeTable(int fdb, int slot) {
    FdbTable* t = table(fdb, slot);
    if (!t)
        return;
    LockScope lock;
    std::free(t->refs);
    MemFreeInts(t->lengths);
    t->refs = nullptr;
    t->lengths = nullptr;
    t->top = -1;
    if (t->handle)
        t->handle->Release();
    t->handle = nullptr;
    t->fill = 0;
}

void FdbFreeSlotAll(int slot) {
    for (int db = 0; db < kFdbCount; db++)
        if (FdbUsesSlot(db, slot))
            FdbFreeTable(db, slot);
}

void FdbFreeAll() {
    if (g.setUp) {
        for (int db = 0; db < kFdbCount; db++)
            for (int slot = 0; slot < kSlots; slot++)
                if (FdbUsesSlot(db, slot))
                    FdbFreeTable(db, slot);
        g.setUp = false;
    }
    std::free(g.bounce);
    g.bounce = nullptr;
    g.bounceSize = 0;
    // Always: the scratch file goes with the buffers, also after a failed run.
    BufShutdown();
}

void FdbCopySlotAll(int from, int to) {
    for (int db = 0; db < kFdbCount; db++) {
        if (!g.multiSlot[db] || !g.tables[db][from].handle)
            continue;
        int last = FdbLastIndex(db, nullptr, from);
        FdbCreateTable(db, to, g.recordSize[db]);
        if (last < 0)
            continue;
        if (g.bounceSize < g.recordSize[db]) {
            std::free(g.bounce);
            g.bounce = MemAllocDoubles(g.recordSize[db]);
            g.bounceSize = g.recordSize[db];
        }
        FdbReserveRecord(db, last, to, kReserve, 0, kPut);
        FdbTable& target = g.tables[db][to];
        int* ints = reinterpret_cast<int*>(g.bounce);
        for (int i = 0; i <= last; i++) {
            int count = 0;
            if (FdbAccessRecord(db, i, ints, g.bounce, &count, from, kGetIfPresent) == 0 ||
                count == 0) {
                target.refs[i] = FdbRecordRef{-1, 0};
                target.lengths[i] = 0;
                continue;
            }
            FdbAccessRecord(db, i, ints, g.bounce, &count, to, kPut);
        }
    }
    std::free(g.bounce);
    g.bounce = nullptr;
    g.bounceSize = 0;
}

// Records -----------------------------------------------------------------------------------

int FdbAccessRecord(int fdb, int index, int* ints, double* doubles, int* count, int slot,
                    int mode) {
    int db = checkedDb(fdb, index, slot);
    FdbTable& t = g.tables[db][slot];
    LockScope lock; // the range may grow under another task's put
    if (mode == kGet || mode == kGetIfPresent) {
        if (!present(&t, index)) {
            if (mode == kGet)
                FdbReportMissing(fdb, index, 1);
            *count = 0;
            return 0;
        }
        *count = t.lengths[index];
    } else if (mode == kPut) {
        FdbReserveRecord(fdb, index, slot, kGrow, *count, kPut);
        if (!present(&t, index))
            return 1; // a put of 0 values into a record that never existed
    } else {
        return 0;
    }
    int n = std::min(*count, t.lengths[index]);
    if (n <= 0)
        return 1;
    char* address = recordAddress(&t, index, mode == kPut);
    size_t bytes = static_cast<size_t>(n) * width(db);
    void* values = g.valueType[db] == 3 ? static_cast<void*>(ints) : static_cast<void*>(doubles);
    if (mode == kPut)
        std::memcpy(address, values, bytes);
    else
        std::memcpy(values, address, bytes);
    return 1;
}

void FdbReserveRecord(int fdb, int index, int slot, int growCode, int count, int mode) {
    int db = checkedDb(fdb, index, slot);
    FdbTable& t = g.tables[db][slot];
    if (index < 0)
        FdbReportMissing(fdb, index, 1);
    LockScope lock;
    // Range growth.
    if (index > t.top)
        growRange(t, grownTop(db, index, growCode));
    // Range only.
    if (growCode == kReserve)
        return;
    // Size of the record.
    int size;
    if (g.variableLength[db]) {
        if (count == 0) {
            t.lengths[index] = 0;
            return;
        }
        size = count;
    } else {
        size = g.recordSize[db];
        if (count > size) // more values than a fixed-length record holds
            recordTooLong(fdb, index);
    }
    if (mode != kPut)
        return;
    if (!t.handle)
        FdbReportMissing(fdb, index, 1);
    long long bytes = static_cast<long long>(size) * width(db);
    if (bytes > t.handle->itemSize)
        recordTooLong(fdb, index);
    if (g.variableLength[db])
        g.recordSize[db] = std::max(g.recordSize[db].load(), size);
    // Keep the place, or take a new one at the end of the stream.
    if (t.refs[index].item >= 0 && t.lengths[index] >= size) {
        t.lengths[index] = size;
        return;
    }
    long long itemSize = t.handle->itemSize;
    long long item = t.fill / itemSize;
    long long offset = t.fill - item * itemSize;
    if (offset + bytes + (item % t.handle->itemsPerPage) * itemSize > kBufPageBytes) {
        item++;
        offset = 0;
        t.fill = item * itemSize;
    }
    if (item > 2147483647LL) {
        MsgPrint("Error! fdb record stream exceeds the item range\n");
        FdbReportMissing(fdb, index, 1);
    }
    t.refs[index] = FdbRecordRef{static_cast<int>(item), static_cast<int>(offset)};
    t.fill += bytes;
    t.lengths[index] = size;
}

int FdbHasRecord(int fdb, int index, int slot) {
    FdbTable* t = table(fdb, slot);
    if (!t)
        return 0;
    int db = std::abs(fdb);
    if (g.valueType[db] == 3 && g.singleRecord[db] == 2)
        return t->top >= 0 ? 1 : 0;
    return present(t, index) ? 1 : 0;
}

void FdbDeleteRecord(int fdb, int index, int slot) {
    FdbTable* t = table(fdb, slot);
    if (!present(t, index))
        return;
    t->refs[index] = FdbRecordRef{-1, 0};
    t->lengths[index] = 0;
}

int FdbRecordLength(int fdb, int index, int slot) {
    FdbTable* t = table(fdb, slot);
    if (!t || index < 0 || index > t->top)
        return 0;
    return std::max(t->lengths[index], 0);
}

int FdbAccessCount(int fdb, int* count, int slot, int mode) {
    int db = checkedDb(fdb, 0, slot);
    FdbTable& t = g.tables[db][slot];
    if (mode == kGet) {
        *count = t.top;
        return t.top;
    }
    if (*count > t.top) {
        LockScope lock;
        growRange(t, *count);
    } else {
        t.top = std::max(*count, -1);
    }
    return t.top;
}

int FdbLastIndex(int fdb, int* out, int slot) {
    FdbTable* t = table(fdb, slot);
    int last = -1;
    if (t)
        for (int i = t->top; i >= 0 && last < 0; i--)
            if (t->refs[i].item >= 0)
                last = i;
    if (out)
        *out = last;
    return last;
}

double* FdbGetDoublesLen(int fdb, int index, int* length, int slot) {
    FdbTable* t = table(fdb, slot);
    if (!present(t, index)) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = t->lengths[index];
    return reinterpret_cast<double*>(recordAddress(t, index, false));
}

int* FdbGetIntsLen(int fdb, int index, int* length, int slot) {
    return reinterpret_cast<int*>(FdbGetDoublesLen(fdb, index, length, slot));
}

double* FdbGetDoubles(int fdb, int index, int slot) {
    return FdbGetDoublesLen(fdb, index, nullptr, slot);
}
int* FdbGetInts(int fdb, int index, int slot) {
    return FdbGetIntsLen(fdb, index, nullptr, slot);
}
double* FdbGetDoublesLen0(int fdb, int index, int* length) {
    return FdbGetDoublesLen(fdb, index, length, 0);
}
int* FdbGetIntsLen0(int fdb, int index, int* length) {
    return FdbGetIntsLen(fdb, index, length, 0);
}

FdbRecordRef FdbGetRecordRef(int fdb, int index, int slot) {
    FdbTable* t = table(fdb, slot);
    return present(t, index) ? t->refs[index] : FdbRecordRef{-1, 0};
}

void FdbMarkDirty(int fdb, int index, int slot) {
    FdbTable* t = table(fdb, slot);
    if (present(t, index))
        t->handle->MarkDirty(t->refs[index].item);
}

// Properties --------------------------------------------------------------------------------

namespace {
int dbOf(int fdb) {
    return std::min(std::abs(fdb), kFdbCount - 1);
}
} // namespace

int FdbGetRecordSize(int fdb) {
    return g.recordSize[dbOf(fdb)];
}
void FdbSetRecordSize(int fdb, int value) {
    g.recordSize[dbOf(fdb)] = value;
}
int FdbGetValueType(int fdb) {
    return g.valueType[dbOf(fdb)];
}
int FdbGetIndexSpace(int fdb) {
    return g.indexSpace[dbOf(fdb)];
}
int FdbIsVariableLength(int fdb) {
    return g.variableLength[dbOf(fdb)];
}
int FdbUsesSlot(int fdb, int slot) {
    return (g.multiSlot[dbOf(fdb)] != 0 || slot == 0) ? 1 : 0;
}
const char* FdbGetName(int fdb) {
    return g.names[dbOf(fdb)];
}

// Failures ----------------------------------------------------------------------------------

void FdbReportMissing(int fdb, int index, int fatal) {
    MsgPrintInt("Error! Missing or undefined MDB database number ", fdb);
    int db = std::abs(fdb);
    MsgPrintText("The database name is", db < kFdbCount ? g.names[db] : " ");
    MsgPrintInt("The error is at index ", index);
    if (fatal)
        FatalStop(StopInput);
}

void* FdbAlloc(int n) {
    size_t count = static_cast<size_t>(std::max(n, 1));
    void* p = std::calloc(count, 8);
    if (!p) {
        MsgPrintInt("Error! fdb memory allocation failed, size ", n);
        FatalStop(StopInput);
    }
    return p;
}
