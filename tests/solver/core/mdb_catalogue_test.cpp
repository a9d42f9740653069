// The database catalogue, keyword names and their lookup, and the record sizes that follow
// the model dimension and the node layout.
#include "core/mdb.h"
#include "core/unit.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Keyword numbers lie in two separate ranges: databases count up from 0, and codes start here.
// Both bounds are inclusive, giving 0x152 = 338 possible codes, of which 235 carry a name.
constexpr int kFirstCode = 0x40000000;
constexpr int kLastCode = 0x40000151;

using MdbCatalogue = MdbFixture;

TEST_F(MdbCatalogue, CountsOfNamesAndUnitLists) {
    int databaseNames = 0, codeNames = 0, unitLists = 0;
    for (int db = 0; db < kMdbDatabaseCount; ++db) {
        // An empty name marks an unused or internal number. The comparison adds 0 or 1.
        databaseNames += MdbKeywordName(db)[0] != '\0';
        unitLists += UnitListOf(db) != nullptr;
    }
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        codeNames += MdbKeywordName(code)[0] != '\0';
        unitLists += UnitListOf(code) != nullptr;
    }
    // These totals pin the tables, so adding or removing a keyword or unit list means updating
    // them. unitLists covers both ranges together.
    EXPECT_EQ(databaseNames, 198);
    EXPECT_EQ(codeNames, 235);
    EXPECT_EQ(unitLists, 166);
}

TEST_F(MdbCatalogue, EveryNameIsUniqueAndFindsItsOwnNumber) {
    std::set<std::string> seen;
    // The set is shared by both loops below, so a database and a code may not have the same name
    // either. The lookup must then lead from the name back to the number it came from.
    auto check = [&](int number) {
        const std::string name = MdbKeywordName(number);
        if (name.empty())
            return;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
        EXPECT_EQ(MdbLookupKeyword(name.c_str()), number) << name;
    };
    for (int db = 0; db < kMdbDatabaseCount; ++db)
        check(db);
    for (int code = kFirstCode; code <= kLastCode; ++code)
        check(code);
}

TEST_F(MdbCatalogue, LookupAndNames) {
    // Matching is on the whole word and case-sensitive: "node" gives 1, while "Node", "nodes" and
    // "2node" give -1. A leading minus sign is not stripped by the lookup.
    struct Case {
        const char* word;
        int number;
    } cases[] = {
        {"node", 1},          {"frontal", 0x4000003C}, {"Node", -1},
        {"2node", -1},        {"-frontal", -1},        {"", -1},
        {"bc_convection", kFirstCode}, {"ha_multi_material", 0x400000F7},
        {"shell16", 23},      {"name_user_result", 214}, {"prop_young_modulus", 75},
        {"static", 0x4000002F}, {"off", 0x400000E9},   {"sig_equiv", 0x4000007E},
        {"nodes", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdbLookupKeyword(c.word), c.number) << c.word;
    EXPECT_EQ(MdbLookupKeyword(nullptr), -1);
    EXPECT_EQ(MdbFindKeyword("field_dimension"), -1);
    EXPECT_EQ(MdbFindKeyword("node"), 1);

    // MdbGetKeywordName drops the sign, so -75 is named like 75, whereas MdbKeywordName treats a
    // negative number as unknown and returns an empty string.
    EXPECT_STREQ(MdbGetKeywordName(-75), "prop_young_modulus");
    EXPECT_STREQ(MdbKeywordName(-75), "");
    // Database 25 exists but is internal and has no name. An empty name therefore does not mean
    // that the number is invalid.
    EXPECT_STREQ(MdbKeywordName(25), "");
    EXPECT_STREQ(MdbKeywordName(0x4000001A), "");
    // This is one past the last code, so it checks the upper bound of the range.
    EXPECT_STREQ(MdbKeywordName(0x40000152), "");
    EXPECT_STREQ(MdbKeywordName(400), "");
    EXPECT_STREQ(MdbGetKeywordName(-kw_frontal), "frontal");
    EXPECT_STREQ(MdbKeywordName(db_opt_multithread), "opt_multithread");
    EXPECT_STREQ(MdbKeywordName(kw_ha_proximity_or), "ha_proximity_or");
}

TEST_F(MdbCatalogue, SetKeywordNameKeepsAtMost59Characters) {
    const std::string longName(80, 'x');
    // The 80-character name is cut to its first 59 characters instead of being refused.
    MdbSetKeywordName(298, longName.c_str());
    EXPECT_EQ(std::string(MdbKeywordName(298)), longName.substr(0, 59));
    // 500 lies outside both ranges, so the call must do nothing; the lookup confirms that the name
    // was not stored anywhere.
    MdbSetKeywordName(500, "ignored");
    EXPECT_EQ(MdbLookupKeyword("ignored"), -1);
}

TEST_F(MdbCatalogue, KeywordClass) {
    EXPECT_EQ(MdbGetKeywordClass(202), 1);
    EXPECT_EQ(MdbGetKeywordClass(208), 1);
    EXPECT_EQ(MdbGetKeywordClass(1), 2);
    EXPECT_EQ(MdbGetKeywordClass(0x400000E8), 0);
    // A number outside the catalogue gives -1, which differs from the valid class 0 of the code
    // above.
    EXPECT_EQ(MdbGetKeywordClass(500), -1);
    EXPECT_EQ(MdbGetKeywordClass(-1), -1);
}

TEST_F(MdbCatalogue, PropertiesOfSampleDatabases) {
    // The numbers in a row follow the field order declared here. indexSpace is a database number,
    // a keyword code, or -1 for none. Sizes that depend on the dimension are those for D = 3.
    struct Case {
        int db, valueType, variable, recordSize, indexSpace, multiSlot, single, multiplier,
            texts, fileGroup;
    } cases[] = {
        // named databases
        {1, 4, 0, 3, 1, 1, 0, 0, 0, 10},               // node (D = 3)
        {2, 3, 0, 3, 25, 0, 0, 0, 0, 0},               // rod
        {17, 3, 0, 65, 25, 0, 0, 0, 0, 0},             // hexa64
        {27, 3, 1, 1, 0x4000010C, 1, 0, 0, 1, 20},     // bodyelement
        {46, 3, 1, 3, 0x400000FB, 0, 0, 0, 1, 1},      // bc_type
        {50, 4, 0, 125, 0x400000FB, 0, 0, 0, 0, 0},    // bc_timesine
        {65, 3, 1, 7, 65, 0, 0, 0, 1, 1},              // material_type (own index)
        {68, 3, 1, 3, 65, 0, 0, 0, 0, 1},              // prop_multiplier
        {75, 5, 1, 2, kw_continuum_field, 0, 0, 1, 0, 1}, // prop_young_modulus
        {81, 4, 1, 6, kw_thermal_field, 0, 0, 1, 0, 1},   // prop_anisotropic_axes_thermal
        {155, 3, 1, 1, -1, 0, 2, 0, 0, 1},             // opt_axisymmetric
        {167, 4, 1, 3, 167, 0, 1, 0, 0, 1},            // opt_acceleration (D = 3)
        {183, 5, 1, 2, -1, 0, 1, 0, 1, 1},             // unit_length
        {192, 3, 1, 125, 0x40000100, 0, 1, 0, 0, 1},   // sys_analysis_type
        {207, 4, 1, 4, 0x4000010C, 0, 0, 0, 0, 0},     // geom_point (D + 1)
        {214, 3, 1, 1, kw_user_variable, 0, 0, 0, 1, 1}, // name_user_result
        // internal databases
        {0, 3, 1, 1, -1, 0, 0, 0, 0, 0},
        {25, 3, 1, 29, 25, 1, 0, 0, 0, 10},            // element table (D = 3)
        {213, 4, 0, 1, 0x40000112, 0, 0, 0, 0, 3},
        {212, 4, 0, 4, 1, 0, 0, 0, 0, 0},              // D + 1
        {234, 4, 0, 18, 0x400000FF, 0, 0, 0, 0, 0},    // NV + 18 with NV = 0
        {241, 4, 1, 1, kw_time, 1, 1, 0, 0, 0},
        {254, 4, 0, 6, 1, 0, 0, 0, 0, 0},              // 2 D
        {273, 4, 1, 1, 0x40000112, 1, 1, 0, 0, 3},
        {281, 4, 0, 125, kw_continuum_field, 0, 0, 1, 0, 0},
        {297, 3, 1, 1, -1, 0, 0, 0, 0, 0},
        {304, 3, 1, 1, -1, 0, 0, 0, 0, 0},             // beyond the catalogue: defaults
    };
    for (const Case& c : cases) {
        // The trace adds the database number to a failure message, which would otherwise show just
        // the differing values.
        SCOPED_TRACE(c.db);
        EXPECT_EQ(MdbGetValueType(c.db), c.valueType);
        EXPECT_EQ(MdbIsVariableLength(c.db), c.variable);
        EXPECT_EQ(MdbGetRecordSize(c.db), c.recordSize);
        EXPECT_EQ(MdbGetIndexSpace(c.db), c.indexSpace);
        EXPECT_EQ(MdbIsMultiSlot(c.db), c.multiSlot);
        EXPECT_EQ(MdbGetSingleRecord(c.db), c.single);
        EXPECT_EQ(MdbHasMultiplier(c.db), c.multiplier);
        EXPECT_EQ(MdbHasTexts(c.db), c.texts);
        EXPECT_EQ(MdbGetFileGroup(c.db), c.fileGroup);
    }
}

TEST_F(MdbCatalogue, SizesFollowTheDimensionAtReset) {
    // Order matters: the old records are freed, the dimension is set, and MdbReset then derives
    // the sizes from it. Changing ModelDimension without the reset is not what this test covers.
    MdbFreeAll();
    ModelDimension = 2;
    MdbReset();
    EXPECT_EQ(MdbGetRecordSize(1), 2);
    for (int db : {209, 210, 211})
        EXPECT_EQ(MdbGetRecordSize(db), 2) << db;
    EXPECT_EQ(MdbGetRecordSize(25), 26);
    EXPECT_EQ(MdbGetRecordSize(212), 3);
    MdbFreeAll();
    ModelDimension = 1;
    MdbReset();
    // The element table has sizes 29, 26 and 6 for three, two and one dimensions. The steps are
    // uneven, so one case cannot be inferred from the others.
    EXPECT_EQ(MdbGetRecordSize(25), 6);
}

TEST_F(MdbCatalogue, SizesFollowTheNodeLayout) {
    MdbSetRecordSizes(3, 6); // NV 3, NVT 6 in 3-D
    EXPECT_EQ(MdbGetRecordSize(250), 6);
    EXPECT_EQ(MdbGetRecordSize(221), 6);
    EXPECT_EQ(MdbGetRecordSize(253), 3);
    EXPECT_EQ(MdbGetRecordSize(252), 12);
    EXPECT_EQ(MdbGetRecordSize(229), 81);
    EXPECT_EQ(MdbGetRecordSize(265), 4);
    MdbReset(); // the layout of the last model sizes the next one until it is rebuilt
    EXPECT_EQ(MdbGetRecordSize(249), 3);
    // The size is NV + 18, so the retained NV of 3 gives 21, against 18 in the table above where
    // NV is 0.
    EXPECT_EQ(MdbGetRecordSize(234), 21);
}

TEST_F(MdbCatalogue, UnitListsOfDatabasesAndCodes) {
    const UnitDimension* young = UnitListOf(75);
    // The pointer is null for a number without units, so the fatal assertion has to come before
    // the list is read.
    ASSERT_NE(young, nullptr);
    ASSERT_EQ(young->count, 1);
    EXPECT_STREQ(young->units[0], "F/L^2");
    EXPECT_EQ(young->scales[0], 1.0);
    const UnitDimension* frame = UnitListOf(169); // opt_rotatingframe: nine entries
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->count, 9);
    const UnitDimension* tie = UnitListOf(kw_bc_tie);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->count, 14);
    EXPECT_STREQ(tie->units[4], "L");
    EXPECT_STREQ(tie->units[13], "A");
    // The sign is ignored, and the very same list is returned, not an equal copy.
    EXPECT_EQ(UnitListOf(-kw_bc_tie), tie);
    EXPECT_EQ(UnitListOf(1), nullptr);
    EXPECT_EQ(UnitListOf(kw_frontal), nullptr);
}

} // namespace
