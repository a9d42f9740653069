// The model database's global tables, shared by the store (mdb.cpp), the catalogue
// (mdb_catalogue.cpp) and the record operations (mdb_records.cpp). Nothing outside the
// model database includes this header.
#pragma once

#include "core/mdb.h"
#include "core/mdb_keywords.h"

// One (database, slot) table. Invariant: top == -1 exactly when every array is null;
// otherwise `lengths`, `ints` and `doubles` hold top + 1 entries (both record arrays are
// kept, so a database whose value type changes never meets a missing array) and `texts`
// holds top + 1 entries in slot 0 of a HasTexts database (null elsewhere).
struct MdbTable {
    int top = -1;              // highest index of the range; -1 without range
    int* lengths = nullptr;    // stored length per index; 0 for an absent record
    int** ints = nullptr;      // int records (ValueType 3)
    double** doubles = nullptr; // double records (ValueType 4 and 5)
    char** texts = nullptr;    // name texts (slot 0 of HasTexts databases only)
};

// The ten properties, one entry per database.
struct MdbDatabaseProps {
    int multiSlot[kMdbDatabaseCount];
    int indexSpace[kMdbDatabaseCount];
    int recordSize[kMdbDatabaseCount];
    int variableLength[kMdbDatabaseCount];
    int singleRecord[kMdbDatabaseCount];
    int valueType[kMdbDatabaseCount];
    int keywordClass[kMdbDatabaseCount];
    int fileGroup[kMdbDatabaseCount];
    int hasMultiplier[kMdbDatabaseCount];
    int hasTexts[kMdbDatabaseCount];
};

struct MdbStore {
    MdbTable tables[kMdbDatabaseCount][kMdbSlotCount]; // every (database, slot) table
    MdbDatabaseProps props;                             // the catalogue's properties
    bool initialized = false;                           // set by MdbReset, cleared by MdbFreeAll
    int layoutNv = 0;                                   // NV of the last MdbSetRecordSizes
    int layoutNvt = 0;                                  // NVT of the last MdbSetRecordSizes
};

extern MdbStore gMdb;

// True for a database number 0..304 and a slot 0..2.
inline bool MdbValidTable(int db, int slot) {
    return db >= 0 && db < kMdbDatabaseCount && slot >= 0 && slot < kMdbSlotCount;
}

// Length rule of a catalogue row: constant + perD D + perNV NV + perNVT NVT + perDNV D NV
// + perC C, or with byDimension 6, 26 or 29 for D = 1, 2, 3.
struct MdbSizeRule {
    int constant, perD, perNV, perNVT, perDNV, perC, byDimension;
};

// One database of the catalogue (mdb_catalogue_databases.cpp).
struct MdbCatalogueRow {
    int db;
    const char* name; // keyword; null for an internal database
    int valueType;
    int fixedLength;  // 1: every record has RecordSize values; 0: variable length
    MdbSizeRule size; // RecordSize (variable length: its starting value)
    int indexSpace, multiSlot, singleRecord, hasMultiplier, hasTexts, keywordClass, fileGroup;
    const char* units; // unit list; null for none
};

// One named keyword code (mdb_catalogue_codes.cpp).
struct MdbCodeRow {
    int code;
    const char* name;
    const char* units; // unit list; null for none
};

extern const MdbCatalogueRow kMdbCatalogue[];
extern const int kMdbCatalogueRows;
extern const MdbCodeRow kMdbCodeNames[];
extern const int kMdbCodeNameRows;

// Store internals used by the catalogue.
void MdbClearTables();       // every table back to the initial state, nothing freed
void MdbSetDefaultProps();   // the ten property defaults for every database
void MdbFreeAllTables();     // frees every table of every database (all slots)
void MdbResetScaling();      // forgets whether the node coordinates are scaled
