// Adaptive refinement pieces on models built in code: the settings parser, the simplex split
// (one midpoint per shared edge, corner children first), the edge list that keeps opposite
// quadrilateral edges together, and the children of a split parent on a face or an edge.
#include "analysis/adaptive.h"
#include "analysis/assoc.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/nodesearch.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class AdaptiveMesh : public ::testing::Test {
protected:
    int savedDimension = 0;
    void SetUp() override {
        savedDimension = ModelDimension;
        ModelDimension = 2;
        MdbReset();
        NV = NVT = 1;
        MdbSetRecordSizes(1, 1);
    }
    void TearDown() override {
        EdgeListFree();
        NodeSearchFree();
        MdbFreeAll();
        ModelDimension = savedDimension;
    }
    void Node(int n, double x, double y, double value) {
        double c[2] = {x, y};
        int count = 2;
        MdbAccessRecord(db_node, n, nullptr, c, &count, 0, MdbModePut);
        count = 1;
        MdbAccessRecord(250, n, nullptr, &value, &count, 0, MdbModePut);
    }
    void Element(int e, std::vector<int> record) {
        int count = static_cast<int>(record.size());
        MdbAccessRecord(25, e, record.data(), nullptr, &count, 0, MdbModePut);
    }
};

TEST_F(AdaptiveMesh, TwoTrianglesSharingAnEdgeGetOneMidpointOnIt) {
    // Unit square cut along the diagonal 2-3; the nodal value is x + 2 y (linear, so the
    // midpoints interpolate it exactly).
    Node(1, 0, 0, 0);
    Node(2, 1, 0, 1);
    Node(3, 0, 1, 2);
    Node(4, 1, 1, 3);
    Element(1, {9, 1, 2, 3});
    Element(2, {9, 2, 4, 3});
    int elements = 0, nodes = 0;
    for (int e : {1, 2}) {
        std::vector<int> record(MdbGetInts(25, e, 0), MdbGetInts(25, e, 0) + 4);
        AdaptiveSplitSimplex(2, 2, e, record.data(), 0, &elements, &nodes);
    }
    EXPECT_EQ(nodes, 9); // 4 corners + 5 edge midpoints: the shared diagonal once
    EXPECT_EQ(elements, 8);
    for (int n = 1; n <= nodes; ++n) {
        const double* x = MdbGetDoubles(db_node, n, 2);
        ASSERT_NE(x, nullptr) << n;
        EXPECT_NEAR(MdbGetDoubles(250, n, 2)[0], x[0] + 2 * x[1], 1e-12) << n;
    }
    // Parent map: four children and (0, 0, 0); the first three are the corner children, each
    // holding one corner of the parent.
    int length = 0;
    const int* map = MdbGetIntsLen(233, 1, 0, &length);
    ASSERT_EQ(length, 7);
    EXPECT_EQ(std::vector<int>(map + 4, map + 7), (std::vector<int>{0, 0, 0}));
    double area = 0;
    for (int e = 1; e <= elements; ++e) {
        const int* r = MdbGetInts(25, e, 2);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[0], 9);
        const double* a = MdbGetDoubles(db_node, r[1], 2);
        const double* b = MdbGetDoubles(db_node, r[2], 2);
        const double* c = MdbGetDoubles(db_node, r[3], 2);
        const double signedArea =
            0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
        EXPECT_NEAR(signedArea, 0.125, 1e-12) << e; // same orientation, a quarter each
        area += signedArea;
    }
    EXPECT_NEAR(area, 1.0, 1e-12);
    for (int k = 0; k < 3; ++k) {
        const int* r = MdbGetInts(25, map[k], 2);
        std::set<int> childNodes(r + 1, r + 4);
        const int corner = k == 0 ? 1 : (k == 1 ? 2 : 3); // new numbers of parent corners
        EXPECT_TRUE(childNodes.count(corner)) << k;
    }
}

TEST_F(AdaptiveMesh, RaisedTriangleGetsItsMidEdgeNodesOnce) {
    Node(1, 0, 0, 0);
    Node(2, 1, 0, 1);
    Node(3, 0, 1, 2);
    Node(4, 1, 1, 3);
    Element(1, {9, 1, 2, 3});
    Element(2, {9, 2, 4, 3});
    int elements = 0, nodes = 0;
    for (int e : {1, 2}) {
        std::vector<int> record(MdbGetInts(25, e, 0), MdbGetInts(25, e, 0) + 4);
        AdaptiveSplitSimplex(3, 1, e, record.data(), 0, &elements, &nodes);
    }
    EXPECT_EQ(elements, 2);
    EXPECT_EQ(nodes, 9);
    const int* r = MdbGetInts(25, 1, 2);
    EXPECT_EQ(r[0], 10); // tri6
    const double* mid = MdbGetDoubles(db_node, r[1 + 4], 2); // position 4: corners 1-2
    EXPECT_NEAR(mid[0], 0.5, 1e-12);
    EXPECT_NEAR(mid[1], 0.5, 1e-12);
}

TEST(AdaptiveSettingsParse, KeywordsAndNumbers) {
    const double H = kw_h_adaptive, P = kw_p_adaptive, U = kw_uniform, A = kw_automatic,
                 T = kw_target, O = kw_optimize;
    {
        const double v[] = {H, U, 2, T, 0.01};
        AdaptiveSettings s = AdaptiveParseSettings(v, 5);
        EXPECT_TRUE(s.hAdaptive);
        EXPECT_TRUE(s.hUniform);
        EXPECT_EQ(s.hLevel, 2);
        EXPECT_FALSE(s.pAdaptive);
        EXPECT_DOUBLE_EQ(s.target, 0.01);
    }
    {
        const double v[] = {P, U};
        AdaptiveSettings s = AdaptiveParseSettings(v, 2);
        EXPECT_TRUE(s.pAdaptive);
        EXPECT_EQ(s.pOrder, 2); // uniform alone raises linear elements by one
    }
    {
        const double v[] = {H, P, A, 5, O};
        AdaptiveSettings s = AdaptiveParseSettings(v, 5);
        EXPECT_TRUE(s.hAdaptive);
        EXPECT_FALSE(s.hUniform);
        EXPECT_TRUE(s.pAutomatic);
        EXPECT_EQ(s.pOrder, 3); // held to 3
        EXPECT_TRUE(s.optimize);
        EXPECT_DOUBLE_EQ(s.target, 0.05);
    }
}

TEST(AdaptiveJobName, SuffixIsReplaced) {
    EXPECT_EQ(AdaptiveRefinedJobName("/tmp/run/model", true, true, 1), "/tmp/run/model_hp1");
    EXPECT_EQ(AdaptiveRefinedJobName("/tmp/run/model_hp1", true, false, 2), "/tmp/run/model_h2");
    EXPECT_EQ(AdaptiveRefinedJobName("/tmp/my_dir/model", false, true, 1), "/tmp/my_dir/model_p1");
}

TEST(RefinementEdgeList, OppositeQuadEdgesShareOneDivisionCount) {
    // Two quadrilaterals side by side: 1-2-5-4 and 2-3-6-5 (cyclic). Each element's two
    // horizontal edges form a group; the vertical edges 1-4, 2-5, 3-6 form one group across
    // both elements, which keeps the shared edge 2-5 conforming.
    EdgeListAddElementEdges(4, 1, 2, 5, 4);
    EdgeListAddElementEdges(4, 2, 3, 6, 5);
    EXPECT_EQ(EdgeListGroupCount(), 3);
    ASSERT_NE(EdgeListFind(4, 1), nullptr);
    EXPECT_EQ(EdgeListFind(1, 4)->group, EdgeListFind(3, 6)->group);
    EXPECT_EQ(EdgeListFind(1, 2)->group, EdgeListFind(4, 5)->group);
    EXPECT_NE(EdgeListFind(1, 2)->group, EdgeListFind(2, 3)->group);
    // Node counts: 3 at node 3 and 6 only; the vertical group takes the largest mean, the
    // right-hand horizontal group its own.
    int d[7] = {0, 1, 1, 3, 1, 1, 3};
    int largest = 0;
    EdgeListAssignDivisions(d, &largest, 5);
    EXPECT_EQ(largest, 3);
    EXPECT_EQ(EdgeListFind(1, 4)->divisions, 3);
    EXPECT_EQ(EdgeListFind(2, 5)->divisions, 3);
    EXPECT_EQ(EdgeListFind(1, 2)->divisions, 1);
    EXPECT_EQ(EdgeListFind(2, 3)->divisions, 2);
    // A triangle marks its edges and gives its group 2.
    EdgeListAddElementEdges(3, 7, 8, 9, 0);
    int e[10] = {0, 1, 1, 3, 1, 1, 3, 1, 1, 1};
    EdgeListAssignDivisions(e, &largest, 5);
    EXPECT_EQ(EdgeListFind(8, 9)->divisions, 2);
    EdgeListFree();
    EXPECT_EQ(EdgeListGroupCount(), 0);
    EXPECT_EQ(EdgeListFind(1, 2), nullptr);
}

TEST(AssocChildren, FacesAndEdgesOfSplitParents) {
    const int c[8] = {10, 11, 12, 13, 14, 15, 16, 17}; // 2 x 2 x 2 children
    std::vector<int> out;
    AssocGridFaceChildren(c, 2, 2, 2, 4, out);
    EXPECT_EQ(out, (std::vector<int>{10, 11, 12, 13}));
    out.clear();
    AssocGridFaceChildren(c, 2, 2, 2, 1, out);
    EXPECT_EQ(out, (std::vector<int>{11, 13, 15, 17}));
    out.clear();
    AssocGridEdgeChildren(c, 2, 2, 2, 8, false, out);
    EXPECT_EQ(out, (std::vector<int>{10, 14}));
    out.clear();
    AssocPatternFaceChildren(c, 8, 3, out); // tetrahedron split into eight
    EXPECT_EQ(out, (std::vector<int>{11, 12, 13, 17}));
    out.clear();
    AssocPatternEdgeChildren(c, 1, 2, true, out); // a single child takes every edge
    EXPECT_EQ(out, (std::vector<int>{10}));
}

} // namespace
