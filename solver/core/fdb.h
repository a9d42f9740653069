// Field database: eight numbered databases with the interface of the model database, whose
// records are packed end to end into the items of a buffer handle (core/buf.h), so that
// element histories, packed element matrices, mode shapes and solver work tables can spill
// to the scratch file.
//
// Databases (as FdbReset sets them): 0 and 7 unused; 1 element history (slots 0, 1, 2);
// 2 and 3 packed element stiffness and mass matrices; 4 node values read back from a result
// file (fixed length); 5 mode shapes (fixed length); 6 assembly work table. All hold doubles.
//
// A database number may be passed negated: its absolute value is used. Failures end the run
// through FdbReportMissing or the buffer memory system's own errors.
#pragma once

// The field databases by use (FdbReset sets their properties).
enum FieldDatabase {
    fdb_history = 1,       // element and domain histories (slots 0, 1 and 2)
    fdb_stiffness = 2,     // packed element stiffness matrices
    fdb_mass = 3,          // packed element mass matrices
    fdb_read_values = 4,   // node values read back from a result file (fixed length)
    fdb_modes = 5,         // mode shapes (fixed length)
    fdb_assembly_work = 6, // assembly work table
};

// One record's place: its values start `offset` bytes into item `item` of the table's handle
// (item -1: no record).
struct FdbRecordRef {
    int item;
    int offset;
};

// Set-up and tables -------------------------------------------------------------------------

// Sets the field database up: a buffer pool of two pages, empty tables, the reset
// properties of the eight databases.
void FdbReset();
// 1 between FdbReset and FdbFreeAll, else 0.
int FdbIsInitialized();
// Creates (recreating: frees first) the table of (fdb, slot) for records of at most
// recordSize values (below 1 counts as 1); sets the database's RecordSize to it. Every table
// must be created before records are put into it.
void FdbCreateTable(int fdb, int slot, int recordSize);
// Frees the table's references and lengths and releases its buffer handle.
void FdbFreeTable(int fdb, int slot);
// FdbFreeTable of `slot` in every database that keeps it.
void FdbFreeSlotAll(int slot);
// Frees every table, clears the set-up state and shuts the buffer memory system down (its
// scratch file is deleted). Safe to call when not set up.
void FdbFreeAll();
// Copies slot `from` into slot `to` of every multi-slot database with a table in `from`
// (slot `to` gets a fresh table).
void FdbCopySlotAll(int from, int to);

// Records -----------------------------------------------------------------------------------

// Whole-record access with the model database's modes: put (0x40000109) stores *count
// values; get (0x4000010A) copies the record and sets *count to its length, and stops the
// run with the missing-record report when it is absent; get-if-present (0x4000010B) returns
// 0 with *count 0 when absent. Values go through `ints` for an int database, else through
// `doubles`; a get copies the whole record, so the buffer must hold RecordSize values.
// Returns 1 when values were copied.
int FdbAccessRecord(int fdb, int index, int* ints, double* doubles, int* count, int slot, int mode);
// Grows the index range to `index` (growCode 0x400000EF: only that) and, for put, gives the
// record a place for `count` values (a fixed-length database: RecordSize values). A record
// longer than the table's items: "Variable data nlength record exceeding max record nlength
// specified, dat=" and the fatal missing-record report; so is a put into a table that was
// not created, or at a negative index.
void FdbReserveRecord(int fdb, int index, int slot, int growCode, int count, int mode);
// 1 when the record exists (an int database with SingleRecord 2: when the range is set).
int FdbHasRecord(int fdb, int index, int slot);
// Frees the record's reference; its bytes in the buffer are not reused.
void FdbDeleteRecord(int fdb, int index, int slot);
// The stored length (0 when absent or out of range).
int FdbRecordLength(int fdb, int index, int slot);
// Mode get: stores and returns the top index. Otherwise sets the top index to *count (a
// value above the range grows it) and returns it.
int FdbAccessCount(int fdb, int* count, int slot, int mode);
// The highest index whose record exists, -1 when none; stored in *out and returned.
int FdbLastIndex(int fdb, int* out, int slot);

// Pointer accessors (no copy, no lock): the record's address in its buffer page, or null
// when absent; the Len forms also store the length (0 when absent). The address is valid
// only until the next access to any buffer handle.
double* FdbGetDoubles(int fdb, int index, int slot);
int* FdbGetInts(int fdb, int index, int slot);
double* FdbGetDoublesLen(int fdb, int index, int* length, int slot);
int* FdbGetIntsLen(int fdb, int index, int* length, int slot);
double* FdbGetDoublesLen0(int fdb, int index, int* length);
int* FdbGetIntsLen0(int fdb, int index, int* length);
// The record's place in its table's item stream ({-1, 0} when absent).
FdbRecordRef FdbGetRecordRef(int fdb, int index, int slot);
// Marks the record's page dirty after a change made through a pointer (nothing when absent).
void FdbMarkDirty(int fdb, int index, int slot);

// Properties --------------------------------------------------------------------------------

int FdbGetRecordSize(int fdb);
void FdbSetRecordSize(int fdb, int value);
int FdbGetValueType(int fdb);  // 3 int, otherwise double
int FdbGetIndexSpace(int fdb); // 25 elements, 1 nodes, -1 none
int FdbIsVariableLength(int fdb);
int FdbUsesSlot(int fdb, int slot); // 1 when multi-slot or slot 0
const char* FdbGetName(int fdb);    // the 256-byte name slot (a single blank)

// Failures ----------------------------------------------------------------------------------

// Prints "Error! Missing or undefined MDB database number " with fdb (as passed), "The
// database name is" with the name, "The error is at index " with the index; with fatal not
// 0 then FatalStop(StopInput).
void FdbReportMissing(int fdb, int index, int fatal);
// n (at least 1) zeroed 8-byte entries for reference arrays; failure: "Error! fdb memory
// allocation failed, size " with n and FatalStop(StopInput).
void* FdbAlloc(int n);
