// The model database store: records, ranges, texts, properties and freeing.
//
// Tables owned (all in `gMdb`, see mdb_internal.h):
// - one MdbTable per (database 0..304, slot 0..2): top index, length array, int and double
//   record arrays, and the text array in slot 0 of HasTexts databases;
// - the ten property tables; the set-up mark.
//
// Invariants:
// 1. top == -1 exactly when the table has no arrays; otherwise every array has top + 1
//    entries. Both record arrays always exist together, so a value-type change after growth
//    finds the array it needs.
// 2. A record exists when its pointer in the array of the database's current value type is
//    set (every index in range of an int presence switch, SingleRecord 2). lengths[i] is the
//    number of valid values; the allocation may be larger (a shorter put keeps it).
// 3. At most one of ints[i] and doubles[i] is set: allocating a record of one kind frees the
//    other kind at that index.
// 4. Growth moves the arrays, never the records or texts, so record and text pointers stay
//    valid across growth; they die only when their record is reallocated or deleted.
//
// Concurrency: the range test, growth, record sizing and allocation run under MdbLock (a
// recursive lock taken only inside parallel tasks). A put takes the record pointer while it
// still holds the lock and copies afterwards, so another task growing the same slot cannot
// pull the arrays from under it. Reads take no lock.
#include "core/mdb.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb_internal.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"
#include "core/thr.h"
#include "core/unit.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

MdbStore gMdb = [] {
    MdbStore store;
    // The property defaults hold from program start, before any MdbReset.
    for (int db = 0; db < kMdbDatabaseCount; ++db) {
        store.props.multiSlot[db] = 0;
        store.props.indexSpace[db] = -1;
        store.props.recordSize[db] = 1;
        store.props.variableLength[db] = 1;
        store.props.singleRecord[db] = 0;
        store.props.valueType[db] = 3;
        store.props.keywordClass[db] = 2;
        store.props.fileGroup[db] = 0;
        store.props.hasMultiplier[db] = 0;
        store.props.hasTexts[db] = 0;
    }
    return store;
}();

namespace {

// Holds the model-database lock for a scope.
struct LockScope {
    LockScope() { MdbLock(); }
    ~LockScope() { MdbUnlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};

bool validDb(int db) { return db >= 0 && db < kMdbDatabaseCount; }

bool isIntType(int db) { return gMdb.props.valueType[db] == 3; }

// The table of a valid (db, slot); null otherwise.
MdbTable* tableOf(int db, int slot) {
    if (!MdbValidTable(db, slot))
        return nullptr;
    MdbTable* t = &gMdb.tables[db][slot];
    // Invariant 1: the arrays exist, all of them, exactly when the table has a range.
    assert((t->top == -1) == (t->lengths == nullptr));
    assert(t->top == -1 || (t->ints != nullptr && t->doubles != nullptr));
    return t;
}

bool keepsTexts(int db, int slot) { return slot == 0 && gMdb.props.hasTexts[db] == 1; }

// A pointer array of n entries, all null; stops the run (code 100) when refused.
template <typename T> T** allocPointerArray(int db, int n) {
    void* p = std::calloc(static_cast<size_t>(n), sizeof(T*));
    if (!p) {
        MsgPrintInt("Error! System memory allocation failed: MDB index table of database", db);
        FatalStop(StopResources);
    }
    return static_cast<T**>(p);
}

// Frees whichever record is set at index i.
void freeRecordAt(MdbTable& t, int i) {
    MemFreeInts(t.ints[i]);
    t.ints[i] = nullptr;
    MemFreeDoubles(t.doubles[i]);
    t.doubles[i] = nullptr;
    t.lengths[i] = 0;
}

// Grows the table to newTop (> top): new arrays of newTop + 1 entries, old entries moved
// over, new entries null and 0. Caller holds the lock.
void growTable(int db, int slot, MdbTable& t, int newTop) {
    const int n = newTop + 1;
    const int old = t.top + 1;
    int* lengths = MemAllocInts(n);
    int** ints = allocPointerArray<int>(db, n);
    double** doubles = allocPointerArray<double>(db, n);
    char** texts = keepsTexts(db, slot) ? allocPointerArray<char>(db, n) : nullptr;
    for (int i = 0; i < old; ++i) {
        lengths[i] = t.lengths[i];
        ints[i] = t.ints[i];
        doubles[i] = t.doubles[i];
        if (texts && t.texts)
            texts[i] = t.texts[i];
    }
    for (int i = old; i < n; ++i)
        lengths[i] = 0;
    MemFreeInts(t.lengths);
    std::free(t.ints);
    std::free(t.doubles);
    std::free(t.texts);
    t.lengths = lengths;
    t.ints = ints;
    t.doubles = doubles;
    t.texts = texts;
    t.top = newTop;
}

// The top index a growth to `index` aims at (growth rule with headroom or exact).
int grownTop(int db, int index, int growCode) {
    if (growCode != MdbGrowHeadroom || gMdb.props.singleRecord[db] != 0)
        return index;
    const int space = gMdb.props.indexSpace[db];
    if (InpMeshRead && (space == 25 || space == 224 || space == 1)) {
        const int meshTop = gMdb.tables[space][0].top;
        if (meshTop > index)
            return meshTop; // the whole node, element or enriched-set range at once
    }
    const long long headroom = index / 10 > 100 ? index / 10 : 100;
    const long long top = static_cast<long long>(index) + headroom;
    return top > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(top);
}

// Stops the run for a put that names no valid (database, slot, index).
[[noreturn]] void invalidPut(int db, int index) {
    MdbReportMissing(db, index, 1);
    FatalStop(StopInput); // not reached: the report stops the run
}

// The reserve algorithm under the lock. For mode put with the headroom grow code it sizes
// and (re)allocates the record and returns it with its size in *size; otherwise returns
// null. Caller holds the lock.
void* reserveLocked(int db, int index, int slot, int growCode, int count, int mode,
                    int* size) {
    MdbTable* t = tableOf(db, slot);
    if (!t || index < 0)
        invalidPut(db, index);
    // Grow the range.
    if (index > t->top)
        growTable(db, slot, *t, grownTop(db, index, growCode));
    // A pure reserve stops here.
    if (growCode == MdbGrowExact)
        return nullptr;
    // Decide the record size.
    if (count < 0)
        count = 0;
    int n;
    if (gMdb.props.variableLength[db]) {
        if (count == 0) {
            t->lengths[index] = 0;
            n = 0;
        } else {
            if (gMdb.props.recordSize[db] < count)
                gMdb.props.recordSize[db] = count;
            n = count;
        }
    } else {
        n = gMdb.props.recordSize[db];
        if (count > n) {
            // Copying more values than a fixed-length record holds would overrun it.
            MsgPrintInt("Error! Record length exceeds the fixed record length of MDB database",
                        db);
            MsgPrintInt("Values given", count);
            MsgPrintInt("Fixed record length", n);
            MdbReportMissing(db, index, 1);
        }
    }
    if (size)
        *size = n;
    if (mode != MdbModePut)
        return nullptr;
    // Reallocate only when the record must hold more than it does (or is of the other
    //    kind after a value-type change).
    const bool ints = isIntType(db);
    void* record = ints ? static_cast<void*>(t->ints[index]) : t->doubles[index];
    if (t->lengths[index] < n || (!record && n > 0)) {
        freeRecordAt(*t, index);
        if (ints) {
            t->ints[index] = MemAllocInts(n);
            std::memset(t->ints[index], 0, sizeof(int) * static_cast<size_t>(n));
            record = t->ints[index];
        } else {
            t->doubles[index] = MemAllocDoubles(n);
            std::memset(t->doubles[index], 0, sizeof(double) * static_cast<size_t>(n));
            record = t->doubles[index];
        }
    }
    if (record)
        t->lengths[index] = n;
    return record;
}

// The record pointer of an existing record by the database's value type; null otherwise.
void* recordOf(int db, int index, int slot, int* length) {
    if (length)
        *length = 0;
    const MdbTable* t = tableOf(db, slot);
    if (!t || index < 0 || index > t->top)
        return nullptr;
    void* record = isIntType(db) ? static_cast<void*>(t->ints[index]) : t->doubles[index];
    if (record && length)
        *length = t->lengths[index] > 0 ? t->lengths[index] : 0;
    return record;
}

// Puts count values of one kind at (db, index, slot); `lockedCopy` keeps the lock held
// through the copy. Returns 1.
int putValues(int db, int index, int slot, const void* values, size_t valueBytes, int count,
              bool lockedCopy) {
    if (count < 0)
        count = 0;
    const size_t bytes = valueBytes * static_cast<size_t>(count);
    void* record;
    {
        LockScope lock;
        record = reserveLocked(db, index, slot, MdbGrowHeadroom, count, MdbModePut, nullptr);
        if (lockedCopy) {
            if (record && bytes)
                std::memmove(record, values, bytes);
            return 1;
        }
    }
    // The record does not move when the slot grows (only the arrays do), so the copy needs
    // no lock unless another task puts at the same index.
    if (record && bytes)
        std::memmove(record, values, bytes);
    return 1;
}

// Stops the run for a buffer the call needs but was not given.
[[noreturn]] void missingBuffer(int db, int index) {
    MsgPrintInt("Error! No value buffer given for MDB database", db);
    MdbReportMissing(db, index, 1);
    FatalStop(StopInput);
}

} // namespace

// Whole-record access ---------------------------------------------------------------------

int MdbAccessRecord(int db, int index, int* ints, double* doubles, int* count, int slot,
                    int mode) {
    const bool intValues = validDb(db) && isIntType(db);
    if (mode == MdbModePut) {
        const int n = *count;
        if (n > 0 && (intValues ? ints == nullptr : doubles == nullptr))
            missingBuffer(db, index);
        if (intValues)
            return putValues(db, index, slot, ints, sizeof(int), n, false);
        return putValues(db, index, slot, doubles, sizeof(double), n, false);
    }
    if (!MdbHasRecord(db, index, slot)) {
        if (mode == MdbModeGetIfPresent) {
            *count = 0;
            return 0;
        }
        MdbReportMissing(db, index, 1);
    }
    int length = 0;
    const void* record = recordOf(db, index, slot, &length);
    *count = length;
    if (length > 0 && record) {
        if (intValues) {
            if (!ints)
                missingBuffer(db, index);
            std::memcpy(ints, record, sizeof(int) * static_cast<size_t>(length));
        } else {
            if (!doubles)
                missingBuffer(db, index);
            std::memcpy(doubles, record, sizeof(double) * static_cast<size_t>(length));
        }
    }
    return 1;
}

int MdbSetDoubles(int signedDb, int index, const double* values, int count) {
    const int db = AbsInt(signedDb);
    if (validDb(db) && isIntType(db)) {
        MsgPrintInt("Error! Double values put into the int MDB database", db);
        MdbReportMissing(db, index, 1);
    }
    if (count > 0 && !values)
        missingBuffer(db, index);
    return putValues(db, index, 0, values, sizeof(double), count, true);
}

int MdbSetInts(int signedDb, int index, const int* values, int count) {
    const int db = AbsInt(signedDb);
    if (validDb(db) && !isIntType(db)) {
        MsgPrintInt("Error! Int values put into the double MDB database", db);
        MdbReportMissing(db, index, 1);
    }
    if (count > 0 && !values)
        missingBuffer(db, index);
    return putValues(db, index, 0, values, sizeof(int), count, true);
}

int MdbAccessRecordChecked(int db, int index, int* ints, double* doubles, int* count,
                           int slot, int mode) {
    const int found = MdbAccessRecord(db, index, ints, doubles, count, slot, mode);
    if (mode == MdbModeGetIfPresent && found == 0)
        return 1;
    int pass = InpCheckCommandDimension(db, 0x400000FD) ? 1 : 0;
    if (validDb(db) && isIntType(db) && ints) {
        for (int i = 0; i < *count; ++i)
            pass = InpCheckCommandDimension(ints[i], 0x400000FD) && pass ? 1 : 0;
    }
    return pass;
}

// Pointer accessors -----------------------------------------------------------------------

double* MdbGetDoubles(int db, int index, int slot) { return MdbGetDoublesLen(db, index, slot, nullptr); }

double* MdbGetDoublesLen(int db, int index, int slot, int* length) {
    if (length)
        *length = 0;
    if (!validDb(db) || isIntType(db))
        return nullptr;
    return static_cast<double*>(recordOf(db, index, slot, length));
}

void* MdbGetRecord(int db, int index, int slot) { return MdbGetRecordLen(db, index, slot, nullptr); }

void* MdbGetRecordLen(int db, int index, int slot, int* length) {
    return MdbGetDoublesLen(db, index, slot, length);
}

int* MdbGetInts(int db, int index, int slot) { return MdbGetIntsLen(db, index, slot, nullptr); }

int* MdbGetIntsLen(int db, int index, int slot, int* length) {
    if (length)
        *length = 0;
    if (!validDb(db) || !isIntType(db))
        return nullptr;
    return static_cast<int*>(recordOf(db, index, slot, length));
}

int MdbRecordLength(int db, int index, int slot) {
    const MdbTable* t = tableOf(db, slot);
    if (!t || index < 0 || index > t->top)
        return 0;
    return t->lengths[index] > 0 ? t->lengths[index] : 0;
}

// Index range -----------------------------------------------------------------------------

int MdbAccessCount(int db, int* count, int slot, int mode) {
    MdbTable* t = tableOf(db, slot);
    if (mode == MdbModeGet) {
        *count = t ? t->top : -1;
        return *count;
    }
    if (!t)
        return *count;
    const int target = *count < -1 ? -1 : *count;
    if (target == -1) {
        MdbFreeTable(db, slot);
    } else if (target > t->top) {
        LockScope lock;
        growTable(db, slot, *t, target);
    } else {
        // Lowering the top index: the records above it go, so that none is left behind
        // outside the range (the arrays keep their size, which growth tolerates).
        for (int i = target + 1; i <= t->top; ++i) {
            freeRecordAt(*t, i);
            if (t->texts) {
                std::free(t->texts[i]);
                t->texts[i] = nullptr;
            }
        }
        t->top = target;
    }
    return target;
}

int MdbLastIndex(int db, int* out, int slot) {
    const MdbTable* t = tableOf(db, slot);
    int last = -1;
    if (t) {
        for (int i = t->top; i >= 0; --i) {
            if (MdbHasRecord(db, i, slot)) {
                last = i;
                break;
            }
        }
    }
    if (out)
        *out = last;
    return last;
}

int MdbFirstIndex(int db, int* out, int slot) {
    const MdbTable* t = tableOf(db, slot);
    int first = t ? t->top + 1 : 0;
    if (t) {
        for (int i = 0; i <= t->top; ++i) {
            if (MdbHasRecord(db, i, slot)) {
                first = i;
                break;
            }
        }
    }
    if (out)
        *out = first;
    return first;
}

int MdbReserveRecord(int db, int index, int slot, int growCode, int count, int mode) {
    LockScope lock;
    reserveLocked(db, index, slot, growCode, count, mode, nullptr);
    return 1;
}

int MdbHasRecord(int db, int index, int slot) {
    const MdbTable* t = tableOf(db, slot);
    if (!t || index < 0 || index > t->top)
        return 0;
    if (isIntType(db)) {
        if (gMdb.props.singleRecord[db] == 2)
            return 1; // presence switch: the whole range counts as present
        return t->ints[index] ? 1 : 0;
    }
    return t->doubles[index] ? 1 : 0;
}

// Properties ------------------------------------------------------------------------------

int MdbGetIndexSpace(int db) { return validDb(db) ? gMdb.props.indexSpace[db] : -1; }
int MdbGetRecordSize(int db) { return validDb(db) ? gMdb.props.recordSize[db] : 1; }
void MdbSetRecordSize(int db, int size) {
    if (validDb(db))
        gMdb.props.recordSize[db] = size;
}
int MdbIsVariableLength(int db) { return validDb(db) ? gMdb.props.variableLength[db] : 1; }
int MdbGetSingleRecord(int db) { return validDb(db) ? gMdb.props.singleRecord[db] : 0; }
int MdbGetValueType(int db) { return validDb(db) ? gMdb.props.valueType[db] : 3; }
void MdbSetValueType(int db, int valueType) {
    if (validDb(db))
        gMdb.props.valueType[db] = valueType;
}
int MdbGetFileGroup(int db) { return validDb(db) ? gMdb.props.fileGroup[db] : 0; }
int MdbHasTexts(int db) { return validDb(db) ? gMdb.props.hasTexts[db] : 0; }
int MdbHasMultiplier(int db) {
    if (db < 0)
        return -1;
    return validDb(db) ? gMdb.props.hasMultiplier[db] : 0;
}
int MdbIsMultiSlot(int db) { return validDb(db) ? gMdb.props.multiSlot[db] : 0; }
int MdbUsesSlot(int db, int slot) {
    if (!MdbValidTable(db, slot))
        return 0;
    return gMdb.props.multiSlot[db] == 1 || slot == 0 ? 1 : 0;
}

void MdbDefineDatabase(int db, int valueType) {
    if (!validDb(db))
        return;
    gMdb.props.multiSlot[db] = 0;
    gMdb.props.indexSpace[db] = -1;
    gMdb.props.recordSize[db] = 0;
    gMdb.props.variableLength[db] = 1;
    gMdb.props.singleRecord[db] = 0;
    gMdb.props.valueType[db] = valueType;
    gMdb.props.keywordClass[db] = 2;
    gMdb.props.fileGroup[db] = 0;
    gMdb.props.hasMultiplier[db] = 0;
}

void MdbDefineDatabaseInRange(int db, int valueType) {
    if (db < 0 || db > 298) {
        MsgPrint("Error! Data entry number out of specified range!");
        FatalStop(StopInput);
    }
    MdbDefineDatabase(db, valueType);
}

int MdbIsInitialized() { return gMdb.initialized ? 1 : 0; }

void MdbSetDefaultProps() {
    for (int db = 0; db < kMdbDatabaseCount; ++db) {
        MdbDefineDatabase(db, 3);
        gMdb.props.hasTexts[db] = 0;
    }
}

// Signed-number accessors -----------------------------------------------------------------

int MdbHasKeywordRecord(int signedDb, int index) {
    const int db = AbsInt(signedDb);
    const MdbTable* t = tableOf(db, 0);
    if (!t || index < 0 || index > t->top)
        return 0;
    if (!isIntType(db))
        return t->doubles[index] ? 1 : 0;
    if (gMdb.props.singleRecord[db] == 2)
        return t->top == 0 ? 1 : 0;
    return 1;
}

double* MdbGetKeywordDoubles(int signedDb, int index, int* length) {
    return MdbGetDoublesLen(AbsInt(signedDb), index, 0, length);
}

int* MdbGetKeywordInts(int signedDb, int index, int* length) {
    return MdbGetIntsLen(AbsInt(signedDb), index, 0, length);
}

int MdbKeywordRecordLength(int signedDb, int index) {
    return MdbRecordLength(AbsInt(signedDb), index, 0);
}

int MdbLastKeywordIndex(int signedDb) { return MdbLastIndex(AbsInt(signedDb), nullptr, 0); }
int MdbKeywordSingleRecord(int signedDb) { return MdbGetSingleRecord(AbsInt(signedDb)); }
int MdbKeywordValueType(int signedDb) { return MdbGetValueType(AbsInt(signedDb)); }

int AbsInt(int v) {
    if (v == INT_MIN)
        return INT_MAX;
    return v < 0 ? -v : v;
}
int IdentityInt(int v) { return v; }
int IsKeywordCode(int v) { return v > 0x3FFFFFFF ? 1 : 0; }
float AbsFloat(float x) { return static_cast<float>(std::fabs(static_cast<double>(x))); }

// Deletion and freeing --------------------------------------------------------------------

void MdbDeleteRecord(int db, int index, int slot) {
    if (!MdbHasRecord(db, index, slot))
        return;
    MdbTable& t = gMdb.tables[db][slot];
    freeRecordAt(t, index);
    if (t.texts) {
        std::free(t.texts[index]);
        t.texts[index] = nullptr;
    }
}

void MdbDeleteRecord0(int db, int index) { MdbDeleteRecord(db, index, 0); }

void MdbFreeTable(int db, int slot) {
    MdbTable* t = tableOf(db, slot);
    if (!t || t->top < 0)
        return;
    for (int i = 0; i <= t->top; ++i) {
        MemFreeInts(t->ints[i]);
        MemFreeDoubles(t->doubles[i]);
        if (t->texts)
            std::free(t->texts[i]);
    }
    std::free(t->ints);
    std::free(t->doubles);
    std::free(t->texts);
    MemFreeInts(t->lengths);
    *t = MdbTable{};
}

void MdbFreeTable0(int db) { MdbFreeTable(db, 0); }

void MdbFreeAllTables() {
    for (int db = 0; db < kMdbDatabaseCount; ++db)
        for (int slot = 0; slot < kMdbSlotCount; ++slot)
            MdbFreeTable(db, slot);
}

void MdbClearTables() {
    for (int db = 0; db < kMdbDatabaseCount; ++db)
        for (int slot = 0; slot < kMdbSlotCount; ++slot)
            gMdb.tables[db][slot] = MdbTable{};
}

void MdbFreeAll() {
    // Every slot is freed, also of databases that are not MultiSlot: a record put there by
    // mistake is released rather than leaked.
    MdbFreeAllTables();
    UnitFreeAll();
    gMdb.initialized = false;
    FdbFreeAll();
}

// Name texts ------------------------------------------------------------------------------

int MdbSetText(int db, int index, const char* text) {
    if (!validDb(db) || !gMdb.props.hasTexts[db] || index < 0)
        return 0;
    LockScope lock;
    reserveLocked(db, index, 0, MdbGrowExact, 0, 0, nullptr);
    MdbTable& t = gMdb.tables[db][0];
    // Copy before freeing: `text` may be the stored text itself.
    char* copy = nullptr;
    if (text) {
        const size_t n = std::strlen(text);
        copy = MemAllocChars(static_cast<int>(n + 1));
        std::memcpy(copy, text, n + 1);
    }
    std::free(t.texts[index]);
    t.texts[index] = copy;
    return 1;
}

int MdbSetTextW(int db, int index, const wchar_t* text) {
    if (!text)
        return MdbSetText(db, index, nullptr);
    std::string narrow;
    TxtWideToNarrow(text, narrow);
    return MdbSetText(db, index, narrow.c_str());
}

const char* MdbGetText(int db, int index) {
    if (!validDb(db) || !gMdb.props.hasTexts[db] || !MdbHasRecord(db, index, 0))
        return nullptr;
    const MdbTable& t = gMdb.tables[db][0];
    return t.texts ? t.texts[index] : nullptr;
}

const wchar_t* MdbGetTextW(int db, int index) {
    static thread_local wchar_t buffer[1024];
    const char* text = MdbGetText(db, index);
    if (!text)
        return nullptr;
    std::wstring wide;
    if (!TxtNarrowToWide(text, wide)) {
        wide.clear(); // not valid UTF-8: widen byte by byte
        for (const char* p = text; *p; ++p)
            wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    const size_t n = wide.size() < 1023 ? wide.size() : 1023;
    std::wmemcpy(buffer, wide.data(), n);
    buffer[n] = L'\0';
    return buffer;
}

void MdbDeleteText(int db, int index) {
    // A text stored for an index whose record does not exist yet is also removed, so it
    // cannot reappear when the record is created later.
    if (!validDb(db) || !gMdb.props.hasTexts[db])
        return;
    MdbTable& t = gMdb.tables[db][0];
    if (index < 0 || index > t.top || !t.texts)
        return;
    std::free(t.texts[index]);
    t.texts[index] = nullptr;
}

// Missing-record report -------------------------------------------------------------------

void MdbReportMissing(int db, int index, int fatal) {
    MsgPrintInt("Error! Missing or undefined MDB database number", db);
    MsgPrintText("The database name is", MdbKeywordName(db));
    MsgPrintInt("The error is at index", index);
    if (fatal)
        FatalStop(StopInput);
}

// Element records -------------------------------------------------------------------------

int MdbGetElement(int element, int& type, int& count, int*& nodes) {
    int length = 0;
    int* record = MdbGetIntsLen(db_elements, element, 0, &length);
    if (!record || length < 1) {
        count = 0;
        return 0;
    }
    type = record[0];
    nodes = record + 1;
    count = length - 1;
    return count;
}

int MdbGetEnrichedElement(int set, int& first, int& count, int*& list) {
    int length = 0;
    int* record = MdbGetIntsLen(db_element_node_sets, set, 0, &length);
    if (!record || length < 1) {
        count = 0;
        return 0;
    }
    first = record[0];
    list = record + 1;
    count = length - 1;
    return count;
}

int MdbFindFaceElementEntry(int index, int value) {
    int length = 0;
    const int* record = MdbGetIntsLen(db_faceelement, index, 0, &length);
    for (int i = 0; record && i < length; ++i)
        if (record[i] == value)
            return i;
    return -1;
}
