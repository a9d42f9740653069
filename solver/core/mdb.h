// The model database: the solver's in-memory store of the model and of most analysis state.
//
// 305 numbered databases (0..304), each with three slots (0 working state; 1 and 2 only for
// MultiSlot databases). A (database, slot) pair is a table of records indexed 0..top index;
// a record is a plain array of 4-byte ints (ValueType 3) or 8-byte doubles (ValueType 4, and
// 5 for doubles that may hold keyword codes). Slot 0 of a HasTexts database also carries one
// name text per index. Which database holds what, and its properties, is the catalogue
// (MdbReset). Databases 0..297 take part in sweeps; 298..304 hold nothing.
//
// Pointers: a pointer handed out by an accessor stays valid until that record is
// reallocated (a put of more values than it holds) or deleted, or its table is freed. Growth
// of a slot's index range moves the pointer and length arrays but never the records.
//
// Threads: puts may run concurrently from pool tasks (range growth and record allocation are
// serialised by the model-database lock); reads take no lock, so a slot whose range can grow
// must not be read through earlier pointers while another task puts into it.
//
// Failures: a missing record fetched with the must-exist mode, an invalid database number or
// slot, and a put that cannot be stored print a report and end the run through FatalStop.
#pragma once

#include "core/mdb_keywords.h" // db_<keyword> numbers and kw_<word> codes

// Mode and grow codes (members of the keyword-code space) ---------------------------------

enum MdbMode : int {
    MdbModePut = 0x40000109,        // store a record
    MdbModeGet = 0x4000010A,        // fetch a record that must exist
    MdbModeGetIfPresent = 0x4000010B // fetch a record when it exists
};

enum MdbGrowCode : int {
    MdbGrowHeadroom = 0x400000EE, // grow the range with headroom and allocate the record
    MdbGrowExact = 0x400000EF     // extend the range to exactly the index, allocate nothing
};

constexpr int kMdbDatabaseCount = 305; // database numbers 0..304
constexpr int kMdbSweepLast = 297;     // sweeps over all databases cover 0..297
constexpr int kMdbSlotCount = 3;       // slots 0, 1, 2

// What the three slots of a MultiSlot database hold during an analysis step.
enum MdbSlot : int {
    MdbSlotCommitted = 0, // the last converged state
    MdbSlotAttempt = 1,   // the state of the iteration in progress
    MdbSlotSpare = 2      // a saved copy (predictor, frequency-domain step, refinement)
};

// Whole-record access ---------------------------------------------------------------------

// Stores or fetches the record (db, index, slot). `ints` is used for ValueType 3, `doubles`
// otherwise. Put: stores *count values (a fixed-length database stores RecordSize values,
// the ones not copied are 0 in a new record and keep their contents in an old one). Get:
// copies the whole stored record and sets *count to its length (the buffer must hold
// RecordSize values); a missing record prints the missing-record report and ends the run.
// Get-if-present: as get, but a missing record gives *count = 0 and result 0.
// Returns 1 when done, 0 for an absent record in get-if-present mode. A put with an invalid
// database, slot or index, or of more values than a fixed-length record holds, prints a
// report and ends the run.
int MdbAccessRecord(int db, int index, int* ints, double* doubles, int* count, int slot,
                    int mode);
// Puts `count` values at `index` of slot 0 of database |signedDb|, copying under the lock.
// The database must have the matching value type (doubles: 4 or 5, ints: 3), else the run
// ends. Return 1.
int MdbSetDoubles(int signedDb, int index, const double* values, int count);
int MdbSetInts(int signedDb, int index, const int* values, int count);
// MdbAccessRecord, then the keyword dimension check (checking mode) on the database and, for
// an int database, on every value of the record. Returns 1 when every check passes (and
// when a get-if-present found nothing), else 0.
int MdbAccessRecordChecked(int db, int index, int* ints, double* doubles, int* count,
                           int slot, int mode);

// Pointer accessors (no copy, no lock; null when the record does not exist) -------------
// The forms with `length` also store the record's length there (0 when absent; may be null).

double* MdbGetDoubles(int db, int index, int slot);
double* MdbGetDoublesLen(int db, int index, int slot, int* length);
void* MdbGetRecord(int db, int index, int slot); // the double-table record, untyped
void* MdbGetRecordLen(int db, int index, int slot, int* length);
int* MdbGetInts(int db, int index, int slot);
int* MdbGetIntsLen(int db, int index, int slot, int* length);
// Stored length of the record (negative read as 0); 0 outside the slot's range.
int MdbRecordLength(int db, int index, int slot);

// Index range -----------------------------------------------------------------------------

// Mode get: stores the slot's top index in *count and returns it (-1 without range). Any
// other mode sets the top index to *count and returns it: -1 (or below) frees the slot,
// a lower value deletes the records above it, a higher one extends the range.
int MdbAccessCount(int db, int* count, int slot, int mode);
// Highest index whose record exists, -1 when none; stored in *out (may be null).
int MdbLastIndex(int db, int* out, int slot);
// Lowest index whose record exists; top index + 1 when none (0 without range); stored in
// *out (may be null).
int MdbFirstIndex(int db, int* out, int slot);
// Makes `index` part of the slot's range (growCode MdbGrowHeadroom: with headroom; any
// other: exactly) and, for MdbGrowHeadroom with mode put, makes the record hold `count`
// values. Returns 1. An invalid database, slot or index ends the run with the report.
int MdbReserveRecord(int db, int index, int slot, int growCode, int count, int mode);
// 1 when the record exists (index in range and record set; every index in range of an int
// presence-switch database, SingleRecord 2), else 0. Never fails.
int MdbHasRecord(int db, int index, int slot);

// Properties (a database number outside 0..304 reads as the defaults) -------------------

int MdbGetIndexSpace(int db);
int MdbGetRecordSize(int db);
void MdbSetRecordSize(int db, int size);
int MdbIsVariableLength(int db);
int MdbGetSingleRecord(int db);
int MdbGetValueType(int db);
void MdbSetValueType(int db, int valueType);
int MdbGetFileGroup(int db);
int MdbHasTexts(int db);
int MdbHasMultiplier(int db);    // -1 for a negative database number
int MdbIsMultiSlot(int db);
int MdbUsesSlot(int db, int slot); // 1 when the database keeps the slot (MultiSlot or slot 0)
// Sets one database's properties back to the defaults with the given ValueType (HasTexts is
// kept).
void MdbDefineDatabase(int db, int valueType);
// The same for db up to 298; above prints "Error! Data entry number out of specified range!"
// and ends the run.
void MdbDefineDatabaseInRange(int db, int valueType);
// 1 while the store is set up (MdbReset ran, MdbFreeAll not yet).
int MdbIsInitialized();

// Signed-number accessors (slot 0 of database |signedDb|) ------------------------------

// 1 when the index lies in the range and: a double database has the record; an int
// presence switch (SingleRecord 2) has top index exactly 0; any other int database always.
int MdbHasKeywordRecord(int signedDb, int index);
double* MdbGetKeywordDoubles(int signedDb, int index, int* length);
int* MdbGetKeywordInts(int signedDb, int index, int* length);
int MdbKeywordRecordLength(int signedDb, int index);
int MdbLastKeywordIndex(int signedDb);
int MdbKeywordSingleRecord(int signedDb);
int MdbKeywordValueType(int signedDb);

// Small helpers for signed numbers and keyword codes.
int AbsInt(int v);
int IdentityInt(int v);
int IsKeywordCode(int v); // 1 when v is above 0x3FFFFFFF
float AbsFloat(float x);

// Deletion and freeing --------------------------------------------------------------------

// Frees the record when it exists (and its text, slot 0 of a HasTexts database).
void MdbDeleteRecord(int db, int index, int slot);
void MdbDeleteRecord0(int db, int index);
// Frees every record, text and array of the slot and marks it without range (top -1).
void MdbFreeTable(int db, int slot);
void MdbFreeTable0(int db);
// When set up: frees every table and the unit lists and clears the set-up mark. In every
// case then frees the field database.
void MdbFreeAll();

// Name texts (slot 0 of HasTexts databases; narrow texts in the system code page) -------

// Extends the range to the index (no record) and stores a copy of `text` (null clears it).
// Returns 1; 0 (nothing stored) for a database without texts or an invalid index.
int MdbSetText(int db, int index, const char* text);
int MdbSetTextW(int db, int index, const wchar_t* text);
// The stored text; null when the database has no texts, the record does not exist or has
// no text.
const char* MdbGetText(int db, int index);
// The same text as wide characters in a per-thread buffer of 1024 characters (the next
// call on the thread overwrites it; longer texts are cut).
const wchar_t* MdbGetTextW(int db, int index);
void MdbDeleteText(int db, int index);

// Missing-record report -------------------------------------------------------------------

// Prints the three-line report (database number, its keyword name, the index); with fatal
// not 0 then ends the run through FatalStop(StopInput).
void MdbReportMissing(int db, int index, int fatal);

// Element records (slot 0) ----------------------------------------------------------------

// Element record of database 25: sets type (first value), nodes (the rest) and count, and
// returns count; 0 (count 0, type and nodes untouched) when the element does not exist.
int MdbGetElement(int element, int& type, int& count, int*& nodes);
// The same on database 224 (enriched element sets: a leading value, then the node list).
int MdbGetEnrichedElement(int set, int& first, int& count, int*& list);
// Position of `value` in the record `index` of database 33 (faceelement); -1 when absent.
int MdbFindFaceElementEntry(int index, int value);

// Catalogue: set-up, keyword names and properties ---------------------------------------

// Sets the store up for a new model: frees what an earlier model left, clears the tables,
// sets every property from the catalogue (sizes from the model dimension and the current
// node layout), registers the names and unit lists, resets the field database.
void MdbReset();
// Fills both name tables and registers the unit lists; called by MdbReset.
void MdbRegisterKeywords();
// Sets the record sizes that depend on the node layout: NV variables and NVT values per
// node (D from the model dimension). Remembered for later resets.
void MdbSetRecordSizes(int nv, int nvt);
// Copies `name` (at most 59 characters are kept) into the slot of a database number
// (0..304) or keyword code (0x40000000..0x40000151); other numbers are ignored.
void MdbSetKeywordName(int number, const char* name);
// The name of a database number or keyword code; "" for an unnamed or other number.
const char* MdbKeywordName(int number);
// The same for the absolute value of `number`.
const char* MdbGetKeywordName(int number);
// The database number whose name equals `word`, else the keyword code, else -1. A word
// that is empty or starts with a digit or "-" gives -1.
int MdbLookupKeyword(const char* word);
// The same search without the first-character test (header keywords); "" gives -1.
int MdbFindKeyword(const char* word);
// KeywordClass of a database number (1: starts a command only at a line start; 2:
// anywhere); 0 for a keyword code; -1 for a negative number or one between 305 and
// 0x3FFFFFFF.
int MdbGetKeywordClass(int number);

// Record copy and sweep operations -------------------------------------------------------

// Copies the record `from` to `to` (slot 0). Returns 1 when copied; 0 when the source is
// empty or absent (the target is then deleted) or db is negative.
int MdbCopyRecord(int db, int from, int to);
// MdbCopyRecord, then deletes `from` when it copied (from == to: nothing moves).
int MdbMoveRecord(int db, int from, int to);
// Copies the name text of `from` to `to`, or deletes the text at `to` when `from` has none.
void MdbCopyTextRecord(int db, int from, int to);
// Deletes the records first, first + 1, ... up to the last existing index.
void MdbDeleteRecordsFrom(int db, int first);
// Copies every record of the slot from `source` to `target` (same RecordSize and value
// kind; otherwise the missing-record report with index -1 ends the run), with the texts of
// slot 0 when both carry texts. source == target does nothing.
void MdbCopyTable(int source, int target, int slot);
// Copies slot `from` into slot `to` of a MultiSlot database (texts of slot 0 are kept when
// `to` is 0). Nothing when the database is not MultiSlot, from == to, or slot `from` has
// no record.
void MdbCopySlot(int db, int from, int to);
// MdbCopySlot for every model database 0..297, then the field database.
void MdbCopySlotAll(int from, int to);
// Frees the slot of every model database 0..297 that keeps it.
void MdbFreeSlotAll(int slot);
// For every index where the database named by db's IndexSpace has a record in the slot,
// makes db's record there RecordSize zeros (doubles / ints). The int form first frees db's
// slot. Nothing when the IndexSpace is not a database number.
void MdbAllocZeroedDoubles(int db, int slot);
void MdbAllocZeroedInts(int db, int slot);
// Extends the range of every model database 0..297 with IndexSpace `space` that keeps the
// slot to at least `index`.
void MdbReserveInSpace(int space, int index, int slot);
// Creates the records of a new element: database 25 gets `elementRecord` (count ints),
// every other element-indexed database keeping both slots a copy of oldElement's record.
void MdbCopyElementRecords(int oldElement, int newElement, const int* elementRecord,
                           int count, int fromSlot, int toSlot);
// Creates the records of a new node in every node-indexed database keeping both slots
// where every parent has a record: database 1 gets `coordinates`, 250 `solution`, the
// others a copy of the first parent's record. The one-parent form skips the existence test.
void MdbCreateNodeFromParents(const int* parents, int parentCount, int newNode,
                              const double* coordinates, const double* solution, int spare1,
                              int spare2, int fromSlot, int toSlot);
void MdbCreateNodeFromParent(int parent, int spare, int newNode, const double* coordinates,
                             const double* solution, int fromSlot, int toSlot);
// Deletes the element's (node's) record in every element-indexed (node-indexed) model
// database 0..297 and field database 0..7 that keeps the slot.
void MdbDeleteElementRecords(int element, int slot);
void MdbDeleteNodeRecords(int node, int slot);
// Frees slot 0 of every node- and element-indexed model and field database and reads the
// mesh file again. Returns 1 when it was read, 0 otherwise.
int MdbReloadMesh();
// Applies (undo 0) or removes (undo 1) the length scaling of unit_length_scaling
// (database 176: factor, then offset, default 0) to the node coordinates: x = a x + b in the
// first D components of every node of slot 0. Applying twice scales once; undo without an
// applied scaling does nothing; undo removes exactly what was applied. A factor of 0 or a
// value that is not finite prints an error and ends the run. Nothing without the record.
void MdbScaleNodeCoordinates(int undo);
// 1 when the node layout has values per node (NVT not 0).
int MdbHasNodalValues();
// Post-step hooks of the step driver; no effect.
void MdbHookA();
void MdbHookB();
