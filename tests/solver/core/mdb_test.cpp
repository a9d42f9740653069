// The model database store: records, growth, existence, texts, freeing and the
// missing-record report.
#include "core/mdb.h"
#include "core/runtime.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int TopIndex(int db, int slot = 0) {
    int top = 0;
    MdbAccessCount(db, &top, slot, MdbModeGet);
    return top;
}

void PutInts(int db, int index, std::vector<int> values, int slot = 0) {
    int count = static_cast<int>(values.size());
    ASSERT_EQ(MdbAccessRecord(db, index, values.data(), nullptr, &count, slot, MdbModePut), 1);
}

void PutDoubles(int db, int index, std::vector<double> values, int slot = 0) {
    int count = static_cast<int>(values.size());
    ASSERT_EQ(MdbAccessRecord(db, index, nullptr, values.data(), &count, slot, MdbModePut), 1);
}

using MdbStoreTest = MdbFixture;

TEST_F(MdbStoreTest, GrowthGivesHeadroomOrExactRange) {
    struct Case {
        int db;    // 43 groupelement: variable length, indexed; 162 opt_multithread: one record
        int index;
        int top;
    } cases[] = {{43, 0, 100}, {43, 2000, 2200}, {44, 150, 250}, {162, 500, 500}};
    for (const Case& c : cases) {
        PutInts(c.db, c.index, {7});
        EXPECT_EQ(TopIndex(c.db), c.top) << c.db << " at " << c.index;
    }
}

TEST_F(MdbStoreTest, GrowthAfterTheMeshSizesElementTablesToTheMesh) {
    PutInts(25, 5000, {15, 1, 2, 3, 4, 5, 6, 7, 8});
    const int meshTop = TopIndex(25);
    ASSERT_EQ(meshTop, 5500);
    PutDoubles(231, 3, {1.0}); // element-indexed, before the mesh is read: headroom
    EXPECT_EQ(TopIndex(231), 103);
    InpMeshRead = 1;
    PutDoubles(227, 3, {1.0}); // element-indexed, after: the whole element range at once
    EXPECT_EQ(TopIndex(227), meshTop);
    PutDoubles(227, 6000, {1.0}); // beyond the mesh: headroom again
    EXPECT_EQ(TopIndex(227), 6600);
}

TEST_F(MdbStoreTest, IntDoubleAndCodeRecordsRoundTrip) {
    PutInts(43, 4, {1, 2, 3});
    PutDoubles(1, 9, {0.5, -1.5, 2.25});         // node: 3 doubles in 3-D
    PutDoubles(75, 2, {210e9, -(double)kw_time}); // prop_young_modulus: double/code
    int ints[8] = {};
    double doubles[8] = {};
    int count = 0;
    EXPECT_EQ(MdbAccessRecord(43, 4, ints, nullptr, &count, 0, MdbModeGet), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MdbAccessRecord(1, 9, nullptr, doubles, &count, 0, MdbModeGetIfPresent), 1);
    EXPECT_EQ(std::vector<double>(doubles, doubles + count),
              (std::vector<double>{0.5, -1.5, 2.25}));
    int length = 0;
    const double* record = static_cast<const double*>(MdbGetRecordLen(75, 2, 0, &length));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(AbsInt(static_cast<int>(record[1])), kw_time);
    // Pointer accessors of the wrong kind give nothing.
    EXPECT_EQ(MdbGetDoubles(43, 4, 0), nullptr);
    EXPECT_EQ(MdbGetInts(1, 9, 0), nullptr);
}

TEST_F(MdbStoreTest, FixedLengthPutStoresTheRecordSize) {
    PutDoubles(1, 0, {4.0}); // node has RecordSize 3: one value given
    int length = 0;
    const double* node = MdbGetDoublesLen(1, 0, 0, &length);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(node[0], 4.0);
    EXPECT_EQ(node[1], 0.0); // a new record starts cleared
    EXPECT_EQ(node[2], 0.0);
}

TEST_F(MdbStoreTest, FixedLengthPutOfTooManyValuesStopsTheRun) {
    MessageCapture log;
    EXPECT_THROW(PutDoubles(1, 0, {1, 2, 3, 4}), FailureText);
    EXPECT_NE(log.Text().find("Error! Record length exceeds the fixed record length"),
              std::string::npos);
    EXPECT_EQ(MdbGetDoubles(1, 0, 0), nullptr);
}

TEST_F(MdbStoreTest, ShorterPutKeepsTheAllocation) {
    PutInts(43, 1, {1, 2, 3, 4, 5});
    const int* before = MdbGetInts(43, 1, 0);
    PutInts(43, 1, {9, 8, 7});
    int length = 0;
    EXPECT_EQ(MdbGetIntsLen(43, 1, 0, &length), before);
    EXPECT_EQ(length, 3);
    int values[5] = {};
    int count = 0;
    MdbAccessRecord(43, 1, values, nullptr, &count, 0, MdbModeGet);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(values[2], 7);
    EXPECT_EQ(MdbGetRecordSize(43), 5); // the high-water mark of a variable-length table
}

TEST_F(MdbStoreTest, RecordPointersSurviveGrowthOfTheirSlot) {
    PutDoubles(209, 1, {1.0, 2.0, 3.0});
    const double* record = MdbGetDoubles(209, 1, 0);
    for (int index = 200; index < 200000; index += 997)
        PutDoubles(209, index, {0.0, 0.0, 0.0});
    EXPECT_EQ(MdbGetDoubles(209, 1, 0), record);
    EXPECT_EQ(record[2], 3.0);
}

TEST_F(MdbStoreTest, GetIfPresentOfAbsentRecordsGivesNothing) {
    PutInts(43, 5, {1});
    const int indices[] = {-1, 4, 6, 100, 101, 100000};
    for (int index : indices) {
        int value = 0;
        int count = 99;
        EXPECT_EQ(MdbAccessRecord(43, index, &value, nullptr, &count, 0, MdbModeGetIfPresent),
                  0)
            << index;
        EXPECT_EQ(count, 0) << index;
    }
    int count = 99;
    EXPECT_EQ(MdbAccessRecord(400, 0, nullptr, nullptr, &count, 0, MdbModeGetIfPresent), 0);
    EXPECT_EQ(MdbAccessRecord(43, 5, nullptr, nullptr, &count, 3, MdbModeGetIfPresent), 0);
}

TEST_F(MdbStoreTest, PutOfNoValues) {
    PutInts(43, 3, {});
    EXPECT_EQ(MdbHasRecord(43, 3, 0), 0); // never existed: stays absent
    PutInts(43, 4, {1, 2});
    PutInts(43, 4, {});
    EXPECT_EQ(MdbHasRecord(43, 4, 0), 1); // existed: stays allocated with length 0
    EXPECT_EQ(MdbRecordLength(43, 4, 0), 0);
    // An int presence switch counts every index of its range as present.
    PutInts(155, 0, {}); // opt_axisymmetric
    EXPECT_EQ(MdbHasRecord(155, 0, 0), 1);
    EXPECT_EQ(MdbHasKeywordRecord(-155, 0), 1);
    EXPECT_EQ(MdbHasRecord(156, 0, 0), 0);
}

TEST_F(MdbStoreTest, FirstAndLastIndex) {
    int out = 0;
    EXPECT_EQ(MdbLastIndex(43, &out, 0), -1);
    EXPECT_EQ(MdbFirstIndex(43, &out, 0), 0);
    PutInts(43, 7, {1});
    PutInts(43, 12, {1});
    EXPECT_EQ(MdbFirstIndex(43, &out, 0), 7);
    EXPECT_EQ(MdbLastIndex(43, &out, 0), 12);
    EXPECT_EQ(out, 12);
    MdbDeleteRecord(43, 7, 0);
    MdbDeleteRecord0(43, 12);
    EXPECT_EQ(MdbLastIndex(43, &out, 0), -1);
    EXPECT_EQ(TopIndex(43), 107);
    EXPECT_EQ(MdbFirstIndex(43, &out, 0), 108);
}

TEST_F(MdbStoreTest, AccessCountSetsTheRangeWithoutLosingRecordsInside) {
    PutInts(43, 2, {2});
    PutInts(43, 50, {50});
    int count = 10;
    EXPECT_EQ(MdbAccessCount(43, &count, 0, MdbModePut), 10);
    EXPECT_EQ(TopIndex(43), 10);
    EXPECT_EQ(MdbGetInts(43, 2, 0)[0], 2);
    EXPECT_EQ(MdbHasRecord(43, 50, 0), 0);
    PutInts(43, 60, {60}); // grows again from the lowered range
    EXPECT_EQ(MdbGetInts(43, 2, 0)[0], 2);
    EXPECT_EQ(MdbHasRecord(43, 50, 0), 0);
    count = -1;
    MdbAccessCount(43, &count, 0, MdbModePut);
    EXPECT_EQ(TopIndex(43), -1);
    EXPECT_EQ(MdbHasRecord(43, 2, 0), 0);
}

TEST_F(MdbStoreTest, SlotsAreSeparateTables) {
    PutDoubles(250, 4, {1.0}, 0);
    PutDoubles(250, 4, {2.0}, 1);
    PutDoubles(250, 4, {3.0}, 2);
    EXPECT_EQ(MdbGetDoubles(250, 4, 0)[0], 1.0);
    EXPECT_EQ(MdbGetDoubles(250, 4, 1)[0], 2.0);
    EXPECT_EQ(MdbGetDoubles(250, 4, 2)[0], 3.0);
    MdbFreeTable(250, 1);
    EXPECT_EQ(TopIndex(250, 1), -1);
    EXPECT_NE(MdbGetDoubles(250, 4, 2), nullptr);
    EXPECT_EQ(MdbUsesSlot(250, 2), 1);
    EXPECT_EQ(MdbUsesSlot(43, 2), 0);
    EXPECT_EQ(MdbUsesSlot(43, 0), 1);
}

TEST_F(MdbStoreTest, TextsLiveInSlotZeroOfTextDatabases) {
    // bc_type (46) carries texts; a text without record is kept but not shown.
    EXPECT_EQ(MdbSetText(46, 3, "Fixed support"), 1);
    EXPECT_EQ(MdbGetText(46, 3), nullptr);
    PutInts(46, 3, {kw_bc_nodefixed});
    EXPECT_STREQ(MdbGetText(46, 3), "Fixed support");
    EXPECT_EQ(MdbSetTextW(46, 3, L"Stütze"), 1);
    EXPECT_STREQ(MdbGetText(46, 3), "St\xC3\xBCtze");
    EXPECT_STREQ(MdbGetTextW(46, 3), L"Stütze");
    // Texts survive growth of the range.
    PutInts(46, 5000, {1});
    EXPECT_STREQ(MdbGetText(46, 3), "St\xC3\xBCtze");
    MdbSetText(46, 3, MdbGetText(46, 3)); // its own text again
    EXPECT_STREQ(MdbGetText(46, 3), "St\xC3\xBCtze");
    MdbDeleteText(46, 3);
    EXPECT_EQ(MdbGetText(46, 3), nullptr);
    // A database without texts stores none.
    PutInts(43, 1, {1});
    EXPECT_EQ(MdbSetText(43, 1, "x"), 0);
    EXPECT_EQ(MdbGetText(43, 1), nullptr);
    // Deleting the record deletes its text.
    MdbSetText(46, 5000, "gone");
    MdbDeleteRecord0(46, 5000);
    PutInts(46, 5000, {1});
    EXPECT_EQ(MdbGetText(46, 5000), nullptr);
}

TEST_F(MdbStoreTest, ValueTypeChangeAfterGrowthKeepsRecordsReachable) {
    PutInts(295, 0, {1, 2});
    MdbSetValueType(295, 4); // the node search stores distances here as doubles
    PutDoubles(295, 1, {0.25});
    PutDoubles(295, 0, {1.5});
    EXPECT_EQ(MdbGetDoubles(295, 0, 0)[0], 1.5);
    EXPECT_EQ(MdbGetDoubles(295, 1, 0)[0], 0.25);
    MdbSetValueType(295, 3);
    EXPECT_EQ(MdbHasRecord(295, 0, 0), 0); // the int record was replaced
}

TEST_F(MdbStoreTest, SignedNumberAccessors) {
    PutDoubles(193, 0, {0.1, 0.2}); // sys_timestep
    PutInts(43, 6, {1, 2, 3});
    int length = 0;
    ASSERT_NE(MdbGetKeywordDoubles(-193, 0, &length), nullptr);
    EXPECT_EQ(length, 2);
    ASSERT_NE(MdbGetKeywordInts(-43, 6, &length), nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(MdbKeywordRecordLength(-43, 6), 3);
    EXPECT_EQ(MdbLastKeywordIndex(-43), 6);
    EXPECT_EQ(MdbKeywordSingleRecord(-193), 1);
    EXPECT_EQ(MdbKeywordValueType(-193), 4);
    EXPECT_EQ(MdbHasKeywordRecord(193, 0), 1);
    EXPECT_EQ(MdbHasKeywordRecord(193, 1), 0);
    EXPECT_EQ(MdbHasKeywordRecord(-43, 50), 1); // int tables: any index in range
    EXPECT_EQ(MdbHasKeywordRecord(-43, 500), 0);
    EXPECT_EQ(MdbHasMultiplier(-75), -1);
    EXPECT_EQ(MdbHasMultiplier(75), 1);
}

TEST_F(MdbStoreTest, SetDoublesAndIntsPutIntoSlotZero) {
    const double values[] = {1.0, 2.0};
    EXPECT_EQ(MdbSetDoubles(-217, 3, values, 2), 1);
    EXPECT_EQ(MdbGetDoubles(217, 3, 0)[1], 2.0);
    const int ints[] = {4, 5, 6};
    EXPECT_EQ(MdbSetInts(43, 3, ints, 3), 1);
    EXPECT_EQ(MdbGetInts(43, 3, 0)[2], 6);
    MessageCapture log;
    EXPECT_THROW(MdbSetDoubles(43, 3, values, 2), FailureText);
    EXPECT_THROW(MdbSetInts(217, 3, ints, 3), FailureText);
}

TEST_F(MdbStoreTest, ElementRecords) {
    PutInts(25, 4, {12, 10, 11, 12, 13});
    int type = -1, count = -1;
    int* nodes = nullptr;
    EXPECT_EQ(MdbGetElement(4, type, count, nodes), 4);
    EXPECT_EQ(type, 12);
    EXPECT_EQ(nodes[3], 13);
    type = -1;
    EXPECT_EQ(MdbGetElement(5, type, count, nodes), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(type, -1);
    PutInts(224, 2, {7, 1, 2});
    int first = 0;
    EXPECT_EQ(MdbGetEnrichedElement(2, first, count, nodes), 2);
    EXPECT_EQ(first, 7);
    PutInts(33, 1, {5, 8, 13});
    EXPECT_EQ(MdbFindFaceElementEntry(1, 13), 2);
    EXPECT_EQ(MdbFindFaceElementEntry(1, 4), -1);
    EXPECT_EQ(MdbFindFaceElementEntry(2, 5), -1);
}

TEST_F(MdbStoreTest, MissingRecordReportStopsTheRun) {
    MessageCapture log;
    int count = 0;
    double values[4];
    EXPECT_THROW(MdbAccessRecord(75, 4, nullptr, values, &count, 0, MdbModeGet), FailureText);
    EXPECT_EQ(log.Text(), "Error! Missing or undefined MDB database number 75\n"
                          "The database name is prop_young_modulus\n"
                          "The error is at index 4\n");
}

TEST_F(MdbStoreTest, InvalidNumbersAreReportedNotCrashed) {
    MessageCapture log;
    int count = 1;
    int value = 1;
    EXPECT_THROW(MdbAccessRecord(400, 0, &value, nullptr, &count, 0, MdbModeGet), FailureText);
    EXPECT_THROW(MdbAccessRecord(400, 0, &value, nullptr, &count, 0, MdbModePut), FailureText);
    EXPECT_THROW(MdbAccessRecord(43, -2, &value, nullptr, &count, 0, MdbModePut), FailureText);
    EXPECT_THROW(MdbAccessRecord(43, 0, &value, nullptr, &count, 5, MdbModePut), FailureText);
    EXPECT_NE(log.Text().find("The database name is \n"), std::string::npos);
    MdbReportMissing(-3, 1, 0); // not fatal: prints and returns
    EXPECT_NE(log.Text().find("number -3\n"), std::string::npos);
    EXPECT_EQ(MdbRecordLength(43, 1000000, 0), 0);
}

TEST_F(MdbStoreTest, DefineDatabaseInRange) {
    MdbDefineDatabaseInRange(298, 4);
    EXPECT_EQ(MdbGetValueType(298), 4);
    EXPECT_EQ(MdbIsVariableLength(298), 1);
    MessageCapture log;
    EXPECT_THROW(MdbDefineDatabaseInRange(299, 4), FailureText);
    EXPECT_EQ(log.Text(), "Error! Data entry number out of specified range!");
}

TEST_F(MdbStoreTest, FreeAllReleasesEverythingAndClearsTheSetUpMark) {
    PutInts(43, 1, {1});
    MdbSetText(46, 1, "t");
    EXPECT_EQ(MdbIsInitialized(), 1);
    MdbFreeAll();
    EXPECT_EQ(MdbIsInitialized(), 0);
    EXPECT_EQ(TopIndex(43), -1);
    EXPECT_EQ(TopIndex(46), -1);
    MdbFreeAll(); // a second release finds nothing to free
    EXPECT_EQ(MdbIsInitialized(), 0);
}

TEST_F(MdbStoreTest, ResetReleasesAnEarlierModel) {
    PutInts(43, 1, {1});
    MdbReset();
    EXPECT_EQ(TopIndex(43), -1);
    EXPECT_EQ(MdbIsInitialized(), 1);
}

TEST(MdbHelpers, SignedNumbers) {
    EXPECT_EQ(AbsInt(-kw_off), kw_off);
    EXPECT_EQ(AbsInt(5), 5);
    EXPECT_EQ(IdentityInt(-5), -5);
    EXPECT_EQ(IsKeywordCode(0x3FFFFFFF), 0);
    EXPECT_EQ(IsKeywordCode(0x40000000), 1);
    EXPECT_EQ(IsKeywordCode(-kw_off), 0);
    EXPECT_EQ(AbsFloat(-2.5f), 2.5f);
}

} // namespace
