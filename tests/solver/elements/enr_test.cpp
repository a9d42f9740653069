// Element node sets, node adjacency and the nodal smoothing weights.
#include "elements/enr.h"

#include "elements/elemsvc.h"

#include "../physics/bc_fixture.h"

#include <cmath>

namespace {

using bctest::BcModel;
using bctest::LogCapture;

class Enr : public BcModel {
public:
    void TearDown() override {
        EnrResetState();
        BcModel::TearDown();
    }
    // Nodes 1..n on a line with spacing h, quad4 elements between rows... here: one quad4
    // element on nodes 1..4 and a free node 9.
    void OneQuad() {
        SetUpModel(2);
        Node(1, 0, 0);
        Node(2, 1, 0);
        Node(3, 0, 1);
        Node(4, 1, 1);
        Node(9, 5, 5);
        Element(1, 6, {1, 2, 3, 4});
    }
};

} // namespace

TEST_F(Enr, OneQuadGivesThreeNeighboursAndOneElementPerNode) {
    OneQuad();
    EnrBuildNeighbourhoods(0, 0);
    EXPECT_EQ(EnrState.largestSet, 4);
    EXPECT_EQ(Ints(257, 1), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Ints(258, 2), (std::vector<int>{24, 2, 1, 3, 4, 1, 4, 1}));
    EXPECT_EQ(Ints(224, 1), (std::vector<int>{6, 1, 2, 3, 4}));
    // The free node is not used by any element and nothing refers to it: deleted.
    EXPECT_FALSE(MdbHasRecord(db_node, 9, 0));
    EXPECT_FALSE(MdbHasRecord(250, 9, 0));
}

TEST_F(Enr, FreeNodeCarryingANodalConditionIsKept) {
    OneQuad();
    Definition(0, kw_bc_nodemass, {3, 9}, {kw_dispx}, {2.0});
    LogCapture log;
    EnrBuildNeighbourhoods(0, 0);
    EXPECT_TRUE(MdbHasRecord(db_node, 9, 0));
    EXPECT_TRUE(MdbHasRecord(250, 9, 0));
    EXPECT_NE(log.Text().find("node no= 9"), std::string::npos) << log.Text();
}

// A load on a node that no element uses would be lost (the node gets no equation): the
// set-up stops naming the condition and the node. A zero load loses nothing and a load on a
// node of the element is applied as usual.
TEST_F(Enr, LoadOnANodeWithoutElementStopsTheRun) {
    struct Case {
        int node;
        double value;
        bool stops;
    } cases[] = {{9, -3.0, true}, {9, 0.0, false}, {4, -3.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        OneQuad();
        Definition(0, kw_bc_nodefixed, {3, 1, 3, 2}, {kw_dispx, kw_dispy}, {0.0, 0.0});
        Definition(1, kw_bc_nodeapplied, {3, c.node}, {kw_dispy}, {c.value});
        LogCapture log;
        if (c.stops) {
            EXPECT_THROW(EnrBuildNeighbourhoods(0, 0), FailureText);
            EXPECT_NE(log.Text().find("Error! Boundary condition 1 applies a load to node 9, "
                                      "which no element uses"),
                      std::string::npos)
                << log.Text();
        } else {
            EnrBuildNeighbourhoods(0, 0);
            EXPECT_EQ(log.Text().find("Error!"), std::string::npos) << log.Text();
        }
        TearDown();
    }
}

TEST_F(Enr, MissingNodeOfAnElementStopsTheRun) {
    OneQuad();
    Element(2, 6, {1, 2, 3, 7});
    LogCapture log;
    EXPECT_THROW(EnrBuildNeighbourhoods(0, 0), FailureText);
    EXPECT_NE(log.Text().find("The specified node does not exist, node no= 7"),
              std::string::npos)
        << log.Text();
}

TEST_F(Enr, SmoothingWeights) {
    // A strip of quads along x with nodes 2 apart: radius 1 keeps each node alone; radius 2.5
    // reaches the direct neighbours with weight exp(-0.5 (2 * 2 / 2.5)^2) before scaling.
    for (double radius : {1.0, 2.5}) {
        SetUpModel(2);
        ModelSwitchOf(SwYieldExtra) = 1;
        LayoutOffsets[BlkYieldExtra] = 0;
        LayoutOffsets[BlkYieldFunction] = 1;
        for (int i = 0; i < 4; ++i) {
            Node(1 + i, 2.0 * i, 0);
            Node(11 + i, 2.0 * i, 2);
        }
        for (int i = 0; i < 3; ++i)
            Element(1 + i, 6, {1 + i, 2 + i, 11 + i, 12 + i});
        MdbSetDoubles(291, 0, &radius, 1);
        EnrBuildNeighbourhoods(0, 0);
        EnrSetupSmoothingWeights();
        // The records have room for 125 entries; the unused ones are 0.
        std::vector<int> set = Ints(259, 1);
        std::vector<double> w = Doubles(260, 1);
        const size_t used = radius < 2.0 ? 1 : 3;
        ASSERT_EQ(set.size(), 125u);
        for (size_t k = used; k < set.size(); ++k)
            EXPECT_EQ(w[k], 0.0);
        set.resize(used);
        w.resize(used);
        if (radius < 2.0) {
            EXPECT_EQ(set, std::vector<int>{1});
            EXPECT_EQ(w, std::vector<double>{1.0});
        } else {
            EXPECT_EQ(set, (std::vector<int>{1, 2, 11}));
            const double e = std::exp(-0.5 * (4.0 / 2.5) * (4.0 / 2.5));
            ASSERT_EQ(w.size(), 3u);
            EXPECT_NEAR(w[0], 1.0 / (1.0 + 2.0 * e / std::sqrt(2.0 * 3.14159265358979323846)), 1e-12);
        }
        // The smoothed item is the weighted mean of the yield function.
        for (int n : {1, 2, 11})
            MdbGetDoubles(250, n, 1)[1] = n == 1 ? 3.0 : 6.0;
        EnrTransferNodalValues();
        const double expect = radius < 2.0 ? 3.0 : 3.0 * w[0] + 6.0 * (1.0 - w[0]);
        EXPECT_NEAR(MdbGetDoubles(250, 1, 1)[0], expect, 1e-12);
        MdbFreeAll();
    }
}

TEST_F(Enr, OverfullSmoothingSetNamesItsCause) {
    SetUpModel(2);
    ModelSwitchOf(SwYieldExtra) = 1;
    LayoutOffsets[BlkYieldExtra] = 0;
    LayoutOffsets[BlkYieldFunction] = 1;
    // 13 x 13 nodes 1 apart in quads: a radius of 100 takes in all 169.
    for (int j = 0; j < 13; ++j)
        for (int i = 0; i < 13; ++i)
            Node(1 + i + 13 * j, i, j);
    int e = 1;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            const int n = 1 + i + 13 * j;
            Element(e++, 6, {n, n + 1, n + 13, n + 14});
        }
    const double radius = 100.0;
    MdbSetDoubles(291, 0, &radius, 1);
    EnrBuildNeighbourhoods(0, 0);
    LogCapture log;
    EXPECT_THROW(EnrSetupSmoothingWeights(), FailureText);
    EXPECT_NE(log.Text().find("smoothing radius 100"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("Internal error 13"), std::string::npos);
}
