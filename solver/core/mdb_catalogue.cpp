// The database catalogue and keyword codes: set-up of the model database, the two keyword
// name tables, name lookup and the layout-dependent record sizes.
//
// Tables owned: the name table of the database numbers 0..304 and that of the keyword
// codes 0x40000000..0x40000151, each a row of 60-byte slots (an empty slot: no name). They
// are rebuilt from the data tables kMdbCatalogue and kMdbCodeNames at every MdbReset and
// stay fixed for the run. Names are unique, so a lookup's first match is the only match.
#include "core/mdb.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb_internal.h"
#include "core/unit.h"

#include <cstring>
#include <initializer_list>

namespace {
constexpr int kNameBytes = 60;
constexpr int kCodeBase = 0x40000000;
constexpr int kCodeCount = 0x152; // codes 0x40000000..0x40000151

struct KeywordNameTable {
    char databases[kMdbDatabaseCount][kNameBytes]; // by database number
    char codes[kCodeCount][kNameBytes];            // by keyword code - 0x40000000
} gNames = {};

// The value of a length rule for the current D, NV, NVT and C.
int ruleSize(const MdbSizeRule& rule, int d, int nv, int nvt, int c) {
    if (rule.byDimension) {
        static const int kByDimension[3] = {6, 26, 29};
        return kByDimension[d - 1];
    }
    return rule.constant + rule.perD * d + rule.perNV * nv + rule.perNVT * nvt +
           rule.perDNV * d * nv + rule.perC * c;
}

// The count C of the finite-deformation kernel that sizes database 102. It is only the
// starting value of a variable-length table's high-water mark; 0 lets the first put set it.
constexpr int kFiniteDeformationCount = 0;

const char* nameSlot(int number) {
    if (number >= 0 && number < kMdbDatabaseCount)
        return gNames.databases[number];
    if (number >= kCodeBase && number - kCodeBase < kCodeCount)
        return gNames.codes[number - kCodeBase];
    return nullptr;
}
} // namespace

// Set-up ----------------------------------------------------------------------------------

void MdbReset() {
    // Clear the tables. Whatever an earlier model left is released first, so that a
    //    second model opened in the same process does not leak the first one.
    MdbFreeAllTables();
    UnitFreeAll();
    MdbClearTables();
    std::memset(&gNames, 0, sizeof gNames);
    // Property defaults.
    MdbSetDefaultProps();
    // Names and unit lists.
    MdbRegisterKeywords();
    // Properties of the catalogue, sizes from the current D, NV, NVT and C.
    const int d = InpSpaceWidth();
    for (int i = 0; i < kMdbCatalogueRows; ++i) {
        const MdbCatalogueRow& row = kMdbCatalogue[i];
        const int db = row.db;
        gMdb.props.valueType[db] = row.valueType;
        gMdb.props.variableLength[db] = row.fixedLength ? 0 : 1;
        gMdb.props.recordSize[db] = ruleSize(row.size, d, gMdb.layoutNv, gMdb.layoutNvt,
                                             kFiniteDeformationCount);
        gMdb.props.indexSpace[db] = row.indexSpace;
        gMdb.props.multiSlot[db] = row.multiSlot;
        gMdb.props.singleRecord[db] = row.singleRecord;
        gMdb.props.hasMultiplier[db] = row.hasMultiplier;
        gMdb.props.hasTexts[db] = row.hasTexts;
        gMdb.props.keywordClass[db] = row.keywordClass;
        gMdb.props.fileGroup[db] = row.fileGroup;
    }
    // Every RecordSize at least 1.
    for (int db = 0; db < kMdbDatabaseCount; ++db)
        if (gMdb.props.recordSize[db] < 1)
            gMdb.props.recordSize[db] = 1;
    // The field database.
    FdbReset();
    // Set up.
    MdbResetScaling();
    gMdb.initialized = true;
}

void MdbRegisterKeywords() {
    for (int i = 0; i < kMdbCatalogueRows; ++i) {
        const MdbCatalogueRow& row = kMdbCatalogue[i];
        if (row.name)
            MdbSetKeywordName(row.db, row.name);
        if (row.units)
            UnitRegister(row.db, row.units, 1.0);
    }
    for (int i = 0; i < kMdbCodeNameRows; ++i) {
        const MdbCodeRow& row = kMdbCodeNames[i];
        MdbSetKeywordName(row.code, row.name);
        if (row.units)
            UnitRegister(row.code, row.units, 1.0);
    }
}

void MdbSetRecordSizes(int nv, int nvt) {
    gMdb.layoutNv = nv;
    gMdb.layoutNvt = nvt;
    const int d = InpSpaceWidth();
    for (int db : {221, 222, 223, 250, 251})
        gMdb.props.recordSize[db] = nvt;
    for (int db : {249, 253, 273})
        gMdb.props.recordSize[db] = nv;
    gMdb.props.recordSize[229] = 27 * nv;
    gMdb.props.recordSize[230] = 27 * nv;
    gMdb.props.recordSize[252] = (d + 1) * nv;
    gMdb.props.recordSize[265] = nv + 1;
}

// Names -----------------------------------------------------------------------------------

void MdbSetKeywordName(int number, const char* name) {
    char* slot = const_cast<char*>(nameSlot(number));
    if (!slot)
        return;
    std::strncpy(slot, name ? name : "", kNameBytes - 1);
    slot[kNameBytes - 1] = '\0';
}

const char* MdbKeywordName(int number) {
    const char* slot = nameSlot(number);
    return slot ? slot : "";
}

const char* MdbGetKeywordName(int number) { return MdbKeywordName(AbsInt(number)); }

int MdbFindKeyword(const char* word) {
    // An empty word would match every empty slot (database 0 first): it names nothing.
    if (!word || !word[0])
        return -1;
    for (int db = 0; db < kMdbDatabaseCount; ++db)
        if (gNames.databases[db][0] == word[0] && std::strcmp(gNames.databases[db], word) == 0)
            return db;
    for (int n = 0; n < kCodeCount; ++n)
        if (gNames.codes[n][0] == word[0] && std::strcmp(gNames.codes[n], word) == 0)
            return kCodeBase + n;
    return -1;
}

int MdbLookupKeyword(const char* word) {
    if (!word || (word[0] >= '0' && word[0] <= '9') || word[0] == '-')
        return -1;
    return MdbFindKeyword(word);
}

int MdbGetKeywordClass(int number) {
    if (number >= 0 && number < kMdbDatabaseCount)
        return gMdb.props.keywordClass[number];
    if (number >= kCodeBase)
        return 0;
    return -1;
}
