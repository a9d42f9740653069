// Model set-up: which tables it drops, which it keeps, and the zero-filled increments.
#include "analysis/setup.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb.h"

#include <gtest/gtest.h>

namespace {

class SetupModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ModelDimension = 3;
        InpMeshRead = 0;
        MdbSetRecordSizes(4, 6);
        MdbReset();
        // Nodes 1, 2 and 5 with coordinates; their committed values in database 250.
        for (int node : {1, 2, 5}) {
            double xyz[3] = {1.0 * node, 2.0, 3.0};
            int count = 3;
            MdbAccessRecord(1, node, nullptr, xyz, &count, 0, MdbModePut);
            double values[6] = {0.5 * node, 1, 2, 3, 4, 5};
            count = 6;
            MdbAccessRecord(250, node, nullptr, values, &count, 0, MdbModePut);
        }
        // Nodal masses keep the nodes (nodes that nothing uses are dropped by the set-up).
        for (int node : {1, 2, 5}) {
            double mass[3] = {1, 1, 1};
            int count = 3;
            MdbAccessRecord(211, node, nullptr, mass, &count, 0, MdbModePut);
        }
        // A node-indexed work table that keeps only slot 0, and databases 28 and 29.
        workDb_ = -1;
        for (int db = 0; db <= kMdbSweepLast && workDb_ < 0; db++)
            if (db != 1 && db != 250 && db != 251 && MdbGetIndexSpace(db) == 1 &&
                !MdbUsesSlot(db, 1) && MdbGetValueType(db) != 3 && MdbKeywordName(db)[0] == 0)
                workDb_ = db;
        ASSERT_GE(workDb_, 0);
        double one = 1.0;
        for (int db : {workDb_, 28, 29}) {
            int count = 1;
            if (MdbGetValueType(db) == 3) {
                int value = 1;
                MdbAccessRecord(db, 2, &value, nullptr, &count, 0, MdbModePut);
            } else {
                MdbAccessRecord(db, 2, nullptr, &one, &count, 0, MdbModePut);
            }
        }
        // A node-indexed field table (read-back node values) and the element history.
        FdbCreateTable(4, 0, 2);
        FdbCreateTable(1, 0, 2);
        count_ = 2;
        double pair[2] = {7, 8};
        FdbAccessRecord(4, 2, nullptr, pair, &count_, 0, MdbModePut);
        count_ = 2;
        FdbAccessRecord(1, 2, nullptr, pair, &count_, 0, MdbModePut);
    }
    void TearDown() override { MdbFreeAll(); }

    int workDb_ = -1;
    int count_ = 0;
};

} // namespace

TEST_F(SetupModelTest, DropsNodeWorkTablesKeepsCommittedStateAndZeroesIncrements) {
    SetupModel(0);
    EXPECT_EQ(MdbHasRecord(workDb_, 2, 0), 0) << "database " << workDb_;
    EXPECT_EQ(MdbHasRecord(28, 2, 0), 0);
    EXPECT_EQ(MdbHasRecord(29, 2, 0), 0);
    EXPECT_EQ(FdbHasRecord(4, 2, 0), 0);
    EXPECT_EQ(FdbHasRecord(1, 2, 0), 1); // element history survives
    for (int node : {1, 2, 5}) {
        int length = 0;
        const double* values = MdbGetDoublesLen(250, node, 0, &length);
        ASSERT_NE(values, nullptr) << node;
        EXPECT_EQ(values[0], 0.5 * node);
        const double* increments = MdbGetDoublesLen(251, node, 0, &length);
        ASSERT_NE(increments, nullptr) << node;
        EXPECT_EQ(length, MdbGetRecordSize(251));
        for (int k = 0; k < length; k++)
            EXPECT_EQ(increments[k], 0.0);
    }
    EXPECT_EQ(MdbHasRecord(251, 3, 0), 0);
}

TEST_F(SetupModelTest, ModelInputTablesSurviveTheRebuild) {
    // Nodal masses are model input: the rebuild of the node work tables keeps them.
    SetupModel(0);
    for (int node : {1, 2, 5})
        EXPECT_NE(MdbGetDoubles(211, node, 0), nullptr) << node;
}

TEST_F(SetupModelTest, NonZeroModeKeepsTheNodeWorkTables) {
    SetupModel(1);
    EXPECT_EQ(MdbHasRecord(workDb_, 2, 0), 1);
    EXPECT_EQ(FdbHasRecord(4, 2, 0), 1);
    EXPECT_EQ(MdbHasRecord(28, 2, 0), 0); // always rebuilt
    EXPECT_NE(MdbGetDoubles(251, 5, 0), nullptr);
}
