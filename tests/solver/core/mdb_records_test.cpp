// Record copy, move and sweep operations over the model database.
#include "core/mdb.h"
#include "core/runtime.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void PutInts(int db, int index, std::vector<int> values, int slot = 0) {
    int count = static_cast<int>(values.size());
    MdbAccessRecord(db, index, values.data(), nullptr, &count, slot, MdbModePut);
}

void PutDoubles(int db, int index, std::vector<double> values, int slot = 0) {
    int count = static_cast<int>(values.size());
    MdbAccessRecord(db, index, nullptr, values.data(), &count, slot, MdbModePut);
}

std::vector<int> Ints(int db, int index, int slot = 0) {
    int length = 0;
    const int* record = MdbGetIntsLen(db, index, slot, &length);
    return record ? std::vector<int>(record, record + length) : std::vector<int>{};
}

std::vector<double> Doubles(int db, int index, int slot = 0) {
    int length = 0;
    const double* record = MdbGetDoublesLen(db, index, slot, &length);
    return record ? std::vector<double>(record, record + length) : std::vector<double>{};
}

std::string Text(int db, int index) {
    const char* text = MdbGetText(db, index);
    return text ? text : "<none>";
}

int TopIndex(int db, int slot) {
    int top = 0;
    return MdbAccessCount(db, &top, slot, MdbModeGet);
}

using MdbRecords = MdbFixture;

TEST_F(MdbRecords, CopyAndMoveSingleRecords) {
    PutInts(43, 1, {4, 5, 6});
    PutInts(43, 9, {1});
    EXPECT_EQ(MdbCopyRecord(43, 1, 2), 1);
    EXPECT_EQ(Ints(43, 2), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(MdbCopyRecord(43, 3, 9), 0); // empty source: the target goes
    EXPECT_EQ(MdbHasRecord(43, 9, 0), 0);
    EXPECT_EQ(MdbCopyRecord(-43, 1, 4), 0);
    EXPECT_EQ(MdbHasRecord(43, 4, 0), 0);
    EXPECT_EQ(MdbCopyRecord(43, 1, 1), 1); // onto itself: unchanged
    EXPECT_EQ(Ints(43, 1), (std::vector<int>{4, 5, 6}));

    PutDoubles(49, 0, {1.5, -(double)kw_time}); // bc_arclength: double/code
    EXPECT_EQ(MdbMoveRecord(49, 0, 7), 1);
    EXPECT_EQ(MdbHasRecord(49, 0, 0), 0);
    EXPECT_EQ(Doubles(49, 7), (std::vector<double>{1.5, -(double)kw_time}));
    EXPECT_EQ(MdbMoveRecord(49, 7, 7), 1); // onto itself: the record stays
    EXPECT_EQ(MdbHasRecord(49, 7, 0), 1);
    EXPECT_EQ(MdbMoveRecord(49, 0, 7), 0); // nothing at 0: the target is deleted
    EXPECT_EQ(MdbHasRecord(49, 7, 0), 0);
}

TEST_F(MdbRecords, CopyTextRecordAndDeleteFrom) {
    PutInts(45, 0, {1});
    PutInts(45, 1, {2});
    PutInts(45, 2, {3});
    MdbSetText(45, 0, "edge");
    MdbCopyTextRecord(45, 0, 2);
    EXPECT_EQ(Text(45, 2), "edge");
    MdbCopyTextRecord(45, 0, 0);
    EXPECT_EQ(Text(45, 0), "edge");
    MdbCopyTextRecord(45, 1, 2); // no text at 1: the text at 2 goes
    EXPECT_EQ(Text(45, 2), "<none>");
    MdbDeleteRecordsFrom(45, 1);
    EXPECT_EQ(MdbLastIndex(45, nullptr, 0), 0);
    EXPECT_EQ(Text(45, 0), "edge");
}

TEST_F(MdbRecords, TableCopyRoundTripsRecordsAndTexts) {
    // bc_time (53) and the keyword-less condition table 56: double tables with texts.
    PutDoubles(53, 0, {0.0, 1.0, 2.0});
    PutDoubles(53, 4, {5.0});
    MdbSetText(53, 0, "ramp");
    MdbSetText(53, 4, "step");
    PutDoubles(56, 9, {9.0});
    MdbSetRecordSize(56, MdbGetRecordSize(53));
    MdbCopyTable(53, 56, 0);
    EXPECT_EQ(Doubles(56, 0), (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(Doubles(56, 4), (std::vector<double>{5.0}));
    EXPECT_EQ(MdbHasRecord(56, 2, 0), 0);
    EXPECT_EQ(MdbHasRecord(56, 9, 0), 0); // the target was replaced as a whole
    EXPECT_EQ(Text(56, 0), "ramp");
    EXPECT_EQ(Text(56, 4), "step");
    // Back again into the emptied source.
    MdbFreeTable0(53);
    MdbCopyTable(56, 53, 0);
    EXPECT_EQ(Doubles(53, 0), (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(Text(53, 4), "step");
    // Onto itself: nothing is lost.
    MdbCopyTable(53, 53, 0);
    EXPECT_EQ(Doubles(53, 4), (std::vector<double>{5.0}));
    EXPECT_EQ(Text(53, 0), "ramp");
}

TEST_F(MdbRecords, TableCopyBetweenDifferentShapesStopsTheRun) {
    PutDoubles(250, 0, {1.0});
    MessageCapture log;
    EXPECT_THROW(MdbCopyTable(250, 212, 0), FailureText); // RecordSize 1 against 4
    EXPECT_NE(log.Text().find("The error is at index -1"), std::string::npos);
    PutInts(43, 0, {1});
    MdbSetRecordSize(217, MdbGetRecordSize(43));
    EXPECT_THROW(MdbCopyTable(43, 217, 0), FailureText); // ints into doubles
}

TEST_F(MdbRecords, SlotCopyRoundTripsATableWithTexts) {
    // bodyelement (27): MultiSlot int table whose slot 0 carries texts.
    PutInts(27, 1, {10, 11, 12});
    PutInts(27, 3, {30});
    MdbSetText(27, 1, "body one");
    MdbSetText(27, 3, "body three");
    MdbCopySlot(27, 0, 1); // keep the committed state
    // The attempt changes slot 0 ...
    PutInts(27, 1, {99});
    MdbDeleteRecord0(27, 3);
    PutInts(27, 2, {20});
    // ... and is thrown away: slot 1 back into slot 0.
    MdbCopySlot(27, 1, 0);
    EXPECT_EQ(Ints(27, 1), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(Ints(27, 3), (std::vector<int>{30}));
    EXPECT_EQ(MdbHasRecord(27, 2, 0), 0);
    EXPECT_EQ(Text(27, 1), "body one");
    EXPECT_EQ(MdbGetText(27, 3), nullptr); // deleted with its record during the attempt
    EXPECT_EQ(Ints(27, 1, 1), (std::vector<int>{10, 11, 12}));
    // Copies are separate records.
    EXPECT_NE(MdbGetInts(27, 1, 0), MdbGetInts(27, 1, 1));
}

TEST_F(MdbRecords, SlotCopyLeavesOtherCasesAlone) {
    PutInts(43, 1, {1});         // not MultiSlot
    MdbCopySlot(43, 0, 1);
    EXPECT_EQ(TopIndex(43, 1), -1);
    PutDoubles(250, 2, {7.0}, 1); // slot 0 empty: slot 1 keeps its records
    MdbCopySlot(250, 0, 1);
    EXPECT_EQ(Doubles(250, 2, 1), (std::vector<double>{7.0}));
    MdbCopySlot(250, 1, 1);
    EXPECT_EQ(Doubles(250, 2, 1), (std::vector<double>{7.0}));
}

TEST_F(MdbRecords, SweepsOverAllDatabases) {
    PutDoubles(1, 1, {1, 2, 3});
    PutDoubles(1, 2, {4, 5, 6});
    PutInts(27, 0, {5});
    MdbSetText(27, 0, "kept");
    PutInts(43, 0, {8});
    MdbCopySlotAll(0, 2);
    EXPECT_EQ(Doubles(1, 2, 2), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(Ints(27, 0, 2), (std::vector<int>{5}));
    EXPECT_EQ(TopIndex(43, 2), -1); // not MultiSlot
    PutDoubles(1, 2, {0, 0, 0}, 2);
    MdbCopySlotAll(2, 0);
    EXPECT_EQ(Doubles(1, 2), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Text(27, 0), "kept");
    MdbFreeSlotAll(2);
    EXPECT_EQ(TopIndex(1, 2), -1);
    EXPECT_EQ(TopIndex(27, 2), -1);
    EXPECT_EQ(Doubles(1, 1), (std::vector<double>{1, 2, 3}));
}

TEST_F(MdbRecords, ZeroFilledTablesFollowTheirIndexSpace) {
    MdbSetRecordSizes(3, 6);
    for (int node : {1, 2, 5})
        PutDoubles(1, node, {1.0 * node, 0, 0});
    PutDoubles(253, 2, {7, 7, 7}); // stale values
    PutDoubles(253, 3, {9, 9, 9}); // no node 3: left as it is
    MdbAllocZeroedDoubles(253, 0);
    for (int node : {1, 2, 5})
        EXPECT_EQ(Doubles(253, node), (std::vector<double>{0, 0, 0})) << node;
    EXPECT_EQ(Doubles(253, 3), (std::vector<double>{9, 9, 9}));
    EXPECT_EQ(MdbHasRecord(253, 4, 0), 0);
    EXPECT_GE(TopIndex(253, 0), TopIndex(1, 0));

    PutInts(256, 4, {3}); // element loop table: rebuilt from scratch
    MdbAllocZeroedInts(256, 0);
    EXPECT_EQ(Ints(256, 1), (std::vector<int>{0}));
    EXPECT_EQ(MdbHasRecord(256, 4, 0), 0);

    MdbAllocZeroedDoubles(232, 0); // index space is a tag: nothing happens
    EXPECT_EQ(TopIndex(232, 0), -1);
}

TEST_F(MdbRecords, ReserveInSpace) {
    MdbReserveInSpace(25, 40, 0);
    EXPECT_EQ(TopIndex(231, 0), 40);
    EXPECT_EQ(TopIndex(1, 0), -1);
    EXPECT_EQ(TopIndex(225, 2), -1);
    MdbReserveInSpace(25, 60, 2);
    EXPECT_EQ(TopIndex(225, 2), 60); // MultiSlot element table
    EXPECT_EQ(TopIndex(231, 2), -1);
}

TEST_F(MdbRecords, NewElementRecords) {
    PutInts(25, 1, {12, 1, 2, 3, 4});
    PutInts(66, 1, {3});           // element_materialtype (MultiSlot)
    PutDoubles(225, 1, {0.5, 0.25}); // MultiSlot element values
    PutDoubles(231, 1, {1.0});     // not MultiSlot: no part in a copy into slot 2
    const int newElement[] = {12, 1, 2, 3, 9};
    MdbCopyElementRecords(1, 7, newElement, 5, 0, 2);
    EXPECT_EQ(Ints(25, 7, 2), (std::vector<int>{12, 1, 2, 3, 9}));
    EXPECT_EQ(Ints(66, 7, 2), (std::vector<int>{3}));
    EXPECT_EQ(Doubles(225, 7, 2), (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(MdbHasRecord(231, 7, 2), 0);
    MdbDeleteElementRecords(7, 2);
    EXPECT_EQ(MdbHasRecord(25, 7, 2), 0);
    EXPECT_EQ(MdbHasRecord(225, 7, 2), 0);
    MdbDeleteElementRecords(1, 0);
    EXPECT_EQ(MdbHasRecord(25, 1, 0), 0);
    EXPECT_EQ(MdbHasRecord(231, 1, 0), 0);
}

TEST_F(MdbRecords, NewNodeFromParents) {
    MdbSetRecordSizes(1, 1);
    for (int node : {3, 7}) {
        PutDoubles(1, node, {1.0 * node, 0, 0});
        PutDoubles(250, node, {10.0 * node});
        PutDoubles(261, node, {1.0 * node, 2.0 * node, 3.0 * node});
    }
    PutDoubles(245, 3, {1.0}); // node 7 has no contact record
    const int parents[] = {3, 7};
    const double coordinates[] = {5, 0, 0};
    const double solution[] = {50};
    MdbCreateNodeFromParents(parents, 2, 9, coordinates, solution, 0, 0, 0, 0);
    EXPECT_EQ(Doubles(1, 9), (std::vector<double>{5, 0, 0}));
    EXPECT_EQ(Doubles(250, 9), (std::vector<double>{50}));
    EXPECT_EQ(Doubles(261, 9), (std::vector<double>{3, 6, 9})); // the first parent's
    EXPECT_EQ(MdbHasRecord(245, 9, 0), 0);
    MdbCreateNodeFromParent(7, 0, 10, coordinates, solution, 0, 0);
    EXPECT_EQ(Doubles(261, 10), (std::vector<double>{7, 14, 21}));
    EXPECT_EQ(MdbHasRecord(245, 10, 0), 0);
    MdbDeleteNodeRecords(9, 0);
    EXPECT_EQ(MdbHasRecord(1, 9, 0), 0);
    EXPECT_EQ(MdbHasRecord(261, 9, 0), 0);
}

TEST_F(MdbRecords, NodeCoordinateScaling) {
    PutDoubles(1, 0, {1.25, -2.5, 3.0});
    PutDoubles(1, 4, {0.001, 0.002, 0.003});
    const std::vector<double> x0 = Doubles(1, 0), x4 = Doubles(1, 4);
    MdbScaleNodeCoordinates(0); // no scaling record: nothing
    EXPECT_EQ(Doubles(1, 0), x0);
    const double scaling[] = {1000.0, 0.5};
    MdbSetDoubles(176, 0, scaling, 2);
    MdbScaleNodeCoordinates(0);
    MdbScaleNodeCoordinates(0); // applied once only
    EXPECT_DOUBLE_EQ(Doubles(1, 0)[1], -2499.5);
    EXPECT_DOUBLE_EQ(Doubles(1, 4)[2], 3.5);
    MdbScaleNodeCoordinates(1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(Doubles(1, 0)[k], x0[k], 1e-12);
        EXPECT_NEAR(Doubles(1, 4)[k], x4[k], 1e-15);
    }
    MdbScaleNodeCoordinates(1); // undo without an applied scaling: nothing
    EXPECT_NEAR(Doubles(1, 0)[0], x0[0], 1e-12);
}

TEST_F(MdbRecords, NeutralAndInvalidScaling) {
    PutDoubles(1, 0, {2.0, 3.0, 4.0});
    const double neutral[] = {1.0};
    MdbSetDoubles(176, 0, neutral, 1);
    MdbScaleNodeCoordinates(0);
    EXPECT_EQ(Doubles(1, 0), (std::vector<double>{2.0, 3.0, 4.0}));
    const double twice[] = {2.0};
    MdbSetDoubles(176, 0, twice, 1);
    MdbScaleNodeCoordinates(0); // marked as scaled already
    EXPECT_EQ(Doubles(1, 0), (std::vector<double>{2.0, 3.0, 4.0}));
    MdbReset();
    PutDoubles(1, 0, {2.0, 3.0, 4.0});
    const double zero[] = {0.0};
    MdbSetDoubles(176, 0, zero, 1);
    MessageCapture log;
    EXPECT_THROW(MdbScaleNodeCoordinates(0), FailureText);
    EXPECT_EQ(Doubles(1, 0), (std::vector<double>{2.0, 3.0, 4.0}));
}

TEST_F(MdbRecords, NodalValuesFollowTheLayout) {
    EXPECT_EQ(MdbHasNodalValues(), 0);
    MdbSetRecordSizes(2, 4);
    EXPECT_EQ(MdbHasNodalValues(), 1);
}

} // namespace
