// The solvers on a model held in the model database: a spring chain whose nodes, solver
// elements, DOF flags, tied DOFs and node records are database records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/entry.h"
#include "analysis/solver_models.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/runtime.h"
#include "equations/sol.h"

namespace {

constexpr double kSpring = 4.0;

int One() {
    return 1;
}
int Zero() {
    return 0;
}
int NoEigen(int*, int* modes) {
    *modes = 1;
    return 0;
}
int SpringMatrix(int field, int, int, double* out) {
    if (field != 2)
        return 0;
    const double k[4] = {kSpring, -kSpring, -kSpring, kSpring};
    std::copy(k, k + 4, out);
    return 2;
}

class SolModelTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("qx_solmodel_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        ScratchBasePath = (folder / "job").string();
        ModelDimension = 3;
        InpMeshRead = 0;
        MdbSetRecordSizes(2, 2); // two variables, two values per node
        MdbReset();
        SolResetWorkspace();
        AnaConnectSolvers();
        SolModel.reformFlag = One;
        SolModel.isFrequencyDomain = Zero;
        SolModel.eigenRequest = NoEigen;
        SolModel.loadElementMatrix = SpringMatrix;
        // The node variable layout: one unknown, the second variable of a node record.
        savedNdof = NDOF;
        savedUnknown = UnknownList[0];
        NDOF = 1;
        UnknownList[0] = 1;
        ArcLengthActive = 0;
        // Nodes 1..11, springs between neighbours, node 1 fixed, unit load at node 11.
        for (int node = 1; node <= 11; ++node) {
            double xyz[3] = {(double)node, 0, 0}, zero[2] = {0, 0}, load[2] = {0, 0};
            int count = 3;
            MdbAccessRecord(db_node, node, nullptr, xyz, &count, 0, MdbModePut);
            int flags[2] = {0, node == 1 ? 1 : 0};
            count = 2;
            MdbAccessRecord(249, node, flags, nullptr, &count, 0, MdbModePut);
            if (node == 11)
                load[1] = 1.0;
            for (int db : {251, 252}) {
                count = 2;
                MdbAccessRecord(db, node, nullptr, zero, &count, 0, MdbModePut);
            }
            count = 2;
            MdbAccessRecord(250, node, nullptr, zero, &count, 1, MdbModePut);
            count = 2;
            MdbAccessRecord(253, node, nullptr, load, &count, 0, MdbModePut);
        }
        for (int e = 0; e < 10; ++e) {
            int record[3] = {15, e + 1, e + 2};
            int count = 3;
            MdbAccessRecord(224, e, record, nullptr, &count, 0, MdbModePut);
        }
        int code[1] = {-kw_frontal}, threads[1] = {4}, count = 1;
        MdbAccessRecord(219, 0, code, nullptr, &count, 0, MdbModePut);
        count = 1;
        MdbAccessRecord(db_opt_multithread, 0, threads, nullptr, &count, 0, MdbModePut);
    }
    int savedNdof = 0, savedUnknown = 0;
    void TearDown() override {
        NDOF = savedNdof;
        UnknownList[0] = savedUnknown;
        SolCleanup();
        SolResetWorkspace();
        MdbFreeAll();
        std::filesystem::remove_all(folder);
        ScratchBasePath.clear();
    }
    double Solution(int node) { return MdbGetDoubles(250, node, 1)[1]; }
};

TEST_F(SolModelTest, ChainFromDatabaseRecordsSolvesOnBothRoutes) {
    for (int code : {-kw_frontal, -0x40000001}) {
        int record[1] = {code}, count = 1;
        MdbAccessRecord(219, 0, record, nullptr, &count, 0, MdbModePut);
        SolCleanup();
        double zero[2] = {0, 0};
        for (int node = 1; node <= 11; ++node) {
            count = 2;
            MdbAccessRecord(250, node, nullptr, zero, &count, 1, MdbModePut);
        }
        ASSERT_EQ(SolSolveSystem(0, 1.0, 0), 0);
        for (int node = 1; node <= 11; ++node)
            EXPECT_NEAR(Solution(node), (node - 1) / kSpring, 1e-12) << node;
        EXPECT_EQ(MdbGetDoubles(250, 11, 1)[0], 0.0); // other variables untouched
        EXPECT_NEAR(MdbGetDoubles(251, 11, 0)[1], 10 / kSpring, 1e-12);
    }
}

TEST_F(SolModelTest, DependentDofIsHeld) {
    // Node 6 dependent (-on in database 265, slot 1): the chain is held there as well.
    int dependent[2] = {0, -kw_on}, count = 2;
    MdbAccessRecord(265, 6, dependent, nullptr, &count, 1, MdbModePut);
    ASSERT_EQ(SolSolveSystem(0, 1.0, 0), 0);
    EXPECT_EQ(Solution(6), 0.0);
    EXPECT_NEAR(Solution(11), 5 / kSpring, 1e-12);
}

TEST_F(SolModelTest, TiedNodeListReplacesTheElementsNodes) {
    // Element 9 (nodes 10, 11) is tied to nodes 9 and 11 instead (database 266, slot 1:
    // count, then nodes): node 11 hangs on node 9, node 10 is the end of a side branch.
    int replacement[3] = {2, 9, 11}, count = 3;
    MdbAccessRecord(266, 9, replacement, nullptr, &count, 1, MdbModePut);
    ASSERT_EQ(SolSolveSystem(0, 1.0, 0), 0);
    EXPECT_NEAR(Solution(11), 9 / kSpring, 1e-12);
    EXPECT_NEAR(Solution(10), 8 / kSpring, 1e-12);
}

TEST_F(SolModelTest, MissingConnectionStopsTheRun) {
    SolModel.loadElementMatrix = nullptr;
    try {
        SolSolveSystem(0, 1.0, 0);
        ADD_FAILURE() << "solved without element matrices";
    } catch (const FailureText& failure) {
        EXPECT_STREQ(failure.what(), "Process error encounterred!\n");
    }
}

} // namespace
