// Topology queries over the model database: entities of one element, face and side
// references, measures and the storage counters. Each test builds its small model in code.
#include "elements/topo.h"

#include "core/inp.h"
#include "core/mdb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Feeds small meshes, built record by record, to the topology routines and compares node lists,
// sides, lengths, areas and counts with values worked out by hand. The tests share global state:
// the model dimension, the model database and the element family counts. SetUpModel has to run
// before Node or Element, because it resets the database they write to and sets the dimension that
// fixes how many coordinates Node stores. TearDown frees the database and clears the counts but
// leaves the dimension, so each test sets its own, directly or through Box.
class TopoModel : public ::testing::Test {
protected:
    void SetUpModel(int dimension) {
        ModelDimension = dimension;
        MdbReset();
        ElementFamilyCounts = ElementFamilyCountsRecord{};
    }
    void TearDown() override {
        MdbFreeAll();
        ElementFamilyCounts = ElementFamilyCountsRecord{};
    }
    static void Node(int n, double x, double y, double z = 0.0) {
        const double v[3] = {x, y, z};
        // Only the first ModelDimension values are stored, so in a plane model z is dropped.
        MdbSetDoubles(db_node, n, v, ModelDimension);
    }
    static void Element(int e, int type, const std::vector<int>& nodes) {
        // The record holds the type first and the nodes after it, so local node i sits at position
        // i + 1.
        std::vector<int> rec{type};
        rec.insert(rec.end(), nodes.begin(), nodes.end());
        MdbSetInts(25, e, rec.data(), static_cast<int>(rec.size()));
    }
    // Box [0,2] x [0,3] x [0,4] as hexa8 element 1 with nodes 11..18 in lattice order.
    void Box() {
        SetUpModel(3);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    Node(11 + i + 2 * j + 4 * k, 2.0 * i, 3.0 * j, 4.0 * k);
        Element(1, db_hexa8, {11, 12, 13, 14, 15, 16, 17, 18});
    }
};

} // namespace

TEST_F(TopoModel, EdgeNodesOfOneElementIntoTheCallersBuffer) {
    Box();
    int side = -1, count = 0, nodes[kTopoMaxEdgeNodes];
    // The nodes come back in the order of the edge table, not of the arguments: 18 and 16 go in,
    // 16 and 18 come out.
    TopoGetElementEdgeNodes(1, 18, 16, &side, &count, nodes); // local 7 and 5: edge 5
    EXPECT_EQ(side, 5);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(nodes[0], 16);
    EXPECT_EQ(nodes[1], 18);
    // With a side given, the two node arguments play no part: edge 3 joins local nodes 0 and 2,
    // which are nodes 11 and 13.
    side = 3;
    TopoGetElementEdgeNodes(1, 0, 0, &side, &count, nodes);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(nodes[0], 11);
    EXPECT_EQ(nodes[1], 13);
    side = -1;
    TopoGetElementEdgeNodes(1, 11, 18, &side, &count, nodes); // a diagonal: no edge
    EXPECT_EQ(count, 0);
    EXPECT_EQ(side, -1);
    side = 12;
    TopoGetElementEdgeNodes(1, 0, 0, &side, &count, nodes); // out of range
    EXPECT_EQ(count, 0);
    side = -1;
    TopoGetElementEdgeNodes(7, 11, 12, &side, &count, nodes); // missing element
    EXPECT_EQ(count, 0);
}

TEST_F(TopoModel, EdgeNodesOfConcurrentCallsDoNotMix) {
    Box();
    bool ok[2] = {true, true};
    // Each thread asks for its own edge, 16-18 (edge 5) or 11-15 (edge 8), and writes only its own
    // ok entry, so a mismatch points to state shared inside the call. The checks are gathered in a
    // flag and asserted after both joins.
    auto worker = [&](int t) {
        for (int k = 0; k < 2000; ++k) {
            int side = -1, count = 0, nodes[kTopoMaxEdgeNodes];
            const int a = t == 0 ? 16 : 11, b = t == 0 ? 18 : 15;
            TopoGetElementEdgeNodes(1, a, b, &side, &count, nodes);
            ok[t] = ok[t] && count == 2 && nodes[0] == a && nodes[1] == b &&
                    side == (t == 0 ? 5 : 8);
        }
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

TEST_F(TopoModel, SidesOfAPlaneElementServeAsItsEdges) {
    SetUpModel(2);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            Node(1 + i + 3 * j, i, j);
    Element(4, db_quad9, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    int side = -1, count = 0, nodes[kTopoMaxEdgeNodes];
    TopoGetElementEdgeNodes(4, 9, 3, &side, &count, nodes);
    EXPECT_EQ(side, 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(nodes[0], 3);
    EXPECT_EQ(nodes[1], 6);
    EXPECT_EQ(nodes[2], 9);
}

TEST_F(TopoModel, LookupPairsAndResolveEdgeRefs) {
    Box();
    // Pairs of (element, value): element 1 owns the first and third, so the lookup yields 0 and 4
    // in record order.
    const int pairs[] = {1, 0, 2, 3, 1, 4};
    MdbSetInts(db_faceelface, 0, pairs, 6);
    int values[3] = {-1, -1, -1};
    EXPECT_EQ(TopoLookupPairs(0, 1, values), 2);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 4);
    EXPECT_EQ(TopoLookupPairs(0, 9, values), 0);
    EXPECT_EQ(TopoLookupPairs(5, 1, values), 0); // missing record

    // Groups of (element, node, node, side), where side -1 asks for a search by the two nodes. The
    // second group belongs to element 2 and is passed over; the last one already names side 0.
    const int quads[] = {1, 18, 16, -1, 2, 5, 6, 3, 1, 11, 18, -1, 1, 11, 12, 0};
    MdbSetInts(db_edgeelside, 0, quads, 16);
    int sides[4] = {-1, -1, -1, -1};
    ASSERT_EQ(TopoResolveEdgeRefs(0, 1, sides), 2); // the diagonal 11-18 is skipped
    EXPECT_EQ(sides[0], 5);
    EXPECT_EQ(sides[1], 0);
    EXPECT_EQ(MdbGetInts(db_edgeelside, 0, 0)[3], 5); // written back
    ASSERT_EQ(TopoResolveEdgeRefs(0, 1, sides), 2);
    EXPECT_EQ(sides[0], 5);
    EXPECT_EQ(TopoResolveEdgeRefs(3, 1, sides), 0);
}

TEST_F(TopoModel, FaceMeasures) {
    Box();
    double m = -1.0;
    struct Case {
        int face, kind;
        double want;
    };
    // The box measures 2 x 3 x 4. Kinds 0, 1 and 7 give face areas here, such as 3 * 4 = 12 for
    // face 0; kinds 2 and 9 read the index as an edge, so edges 0, 3 and 8 give 2, 3 and 4.
    const Case cases[] = {{0, 0, 12.0}, {2, 7, 8.0}, {4, 1, 6.0}, {5, 0, 6.0},
                          {0, 2, 2.0},  {3, 9, 3.0}, {8, 2, 4.0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(TopoFaceMeasure(1, c.face, c.kind, &m));
        EXPECT_NEAR(m, c.want, 1e-12) << "face " << c.face << " kind " << c.kind;
    }
    // A face or element that does not exist still returns true; only the measure of 0 tells the
    // caller.
    EXPECT_TRUE(TopoFaceMeasure(1, 6, 0, &m)); // no face 6
    EXPECT_EQ(m, 0.0);
    EXPECT_TRUE(TopoFaceMeasure(99, 0, 0, &m)); // no element
    EXPECT_EQ(m, 0.0);
}

TEST_F(TopoModel, StraightThreeNodeEdgeMeasuresItsChord) {
    SetUpModel(3);
    // hexa27 on [0,2]^3 with the mid-node of edge 0 moved off the line.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                Node(1 + i + 3 * j + 9 * k, i, j, k);
    // Edge 0 runs from (0,0,0) to (2,0,0). Following the moved mid-node would give more than 2, so
    // the expected 2.0 shows that only the end nodes count.
    Node(2, 0.3, 0.4, 0.2);
    std::vector<int> nodes(27);
    for (int i = 0; i < 27; ++i)
        nodes[i] = i + 1;
    Element(1, db_hexa27, nodes);
    double m = 0.0;
    EXPECT_TRUE(TopoFaceMeasure(1, 0, 2, &m));
    EXPECT_NEAR(m, 2.0, 1e-12);
}

TEST_F(TopoModel, PlaneSideLengthsAlongTheCurve) {
    SetUpModel(2);
    // quad9 with side 2 (nodes 1 2 3) bent into a parabola y = -0.5 (x-1)^2 + 0.5.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            Node(1 + i + 3 * j, i, j + 1);
    Node(2, 1.0, 1.5);
    Element(1, db_quad9, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    double m = 0.0;
    EXPECT_TRUE(TopoFaceMeasure(1, 1, 0, &m)); // straight side x = 2
    EXPECT_NEAR(m, 2.0, 1e-12);
    EXPECT_TRUE(TopoFaceMeasure(1, 2, 0, &m));
    // Arc length of y = 0.5 (1 - (x-1)^2) over [0, 2] is about 2.2956; the two-point rule
    // integrates sqrt(1 + (x-1)^2) approximately.
    const double g = 0.5773502691896;
    // With x = 1 + s the integrand is sqrt(1 + s^2), equal at s = -g and s = g, each of weight 1.
    // The sum is about 2.3094, far enough from the true length for the 1e-9 tolerance to pin the
    // rule itself.
    const double twoPoint = 2.0 * std::sqrt(1.0 + g * g);
    EXPECT_NEAR(m, twoPoint, 1e-9);
}

TEST_F(TopoModel, ShellSideMeasuredAsAFaceIsItsLength) {
    SetUpModel(3);
    Node(1, 0, 0, 0);
    Node(2, 3, 0, 0);
    Node(3, 0, 2, 0);
    Node(4, 3, 2, 0);
    Element(1, db_shell4, {1, 2, 3, 4});
    double m = 0.0;
    EXPECT_TRUE(TopoFaceMeasure(1, 0, 0, &m)); // shell flag: the whole surface
    EXPECT_NEAR(m, 6.0, 1e-12);
    EXPECT_TRUE(TopoFaceMeasure(1, 2, 7, &m)); // plain list: side 2 (nodes 0 1)
    EXPECT_NEAR(m, 3.0, 1e-12);
}

TEST_F(TopoModel, MaterialTypeCount) {
    SetUpModel(3);
    const int rec[7] = {1, 0, 0, 0, 0, 0, 0};
    // The gaps between the indices separate a count of records, 3, from the highest index plus
    // one, 6.
    for (int i : {0, 2, 5})
        MdbSetInts(db_material_type, i, rec, 7);
    EXPECT_EQ(TopoCountMaterialTypes(), 3);
}

TEST_F(TopoModel, LargestIntegrationPointCountCoversEveryRuleOfThePresentFamilies) {
    SetUpModel(3);
    EXPECT_EQ(ElemMaxIntegrationPoints(), 2);
    // The counts add up through the test, so each result is the maximum over the families set so
    // far; shellHigh at the end leaves it at 28.
    ElementFamilyCounts.tri3 = 4;
    EXPECT_EQ(ElemMaxIntegrationPoints(), 4);
    ElementFamilyCounts.quadHigh = 1;
    EXPECT_EQ(ElemMaxIntegrationPoints(), 17);
    ElementFamilyCounts.beams = 1;
    EXPECT_EQ(ElemMaxIntegrationPoints(), 28);
    ElementFamilyCounts.shellHigh = 1;
    EXPECT_EQ(ElemMaxIntegrationPoints(), 28);
}
