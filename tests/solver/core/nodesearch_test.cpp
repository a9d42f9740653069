// Node search of the mesh refinement against a brute-force search, its bounds, and the
// element order that follows a node renumbering.
#include "core/nodesearch.h"

#include "mdb_test_support.h"

#include <array>
#include <random>
#include <vector>

namespace {

void PutNode(int index, std::array<double, 3> x, int slot) {
    int count = 3;
    MdbAccessRecord(1, index, nullptr, x.data(), &count, slot, MdbModePut);
}

void PutElement(int index, std::vector<int> record) {
    int count = static_cast<int>(record.size());
    MdbAccessRecord(25, index, record.data(), nullptr, &count, 0, MdbModePut);
}

using NodeSearchTest = MdbFixture;

TEST_F(NodeSearchTest, BoundsGiveCentroidAndTolerance) {
    PutNode(1, {0, 0, 0}, 0);
    PutNode(2, {2, 0, 0}, 0);
    PutNode(4, {0, 4, 1}, 0);
    NodeSearchBounds();
    EXPECT_DOUBLE_EQ(NodeSearchCentroid(0), 2.0 / 3);
    EXPECT_DOUBLE_EQ(NodeSearchCentroid(1), 4.0 / 3);
    EXPECT_DOUBLE_EQ(NodeSearchCentroid(2), 1.0 / 3);
    EXPECT_DOUBLE_EQ(NodeSearchTolerance(), 1e-9 * (2 + 4 + 1));
    // One node: tolerance 0, so a point at that very node is never found.
    MdbFreeAll();
    MdbReset();
    PutNode(1, {1, 1, 1}, 0);
    const double p[3] = {1, 1, 1};
    int found = 0;
    NodeSearch(0, p, 1e-9, &found, kNodeSearchEnter);
    PutNode(1, {1, 1, 1}, 2);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(NodeSearchTolerance(), 0.0);
    NodeSearch(1, p, 1e-9, &found, kNodeSearchEnter);
    EXPECT_EQ(found, -1);
    NodeSearchFree();
}

// The refinement's use: every lattice point of a cube is asked for twice in a shuffled order
// (as two parents ask for a shared mid-side node). Each distinct point must become exactly
// one entry and every repeat must find it; many points share a key (the lattice is symmetric
// about the centroid), so equal keys are exercised. Look-only never enters.
TEST_F(NodeSearchTest, EveryPointIsEnteredOnceAndFoundAgain) {
    PutNode(1, {0, 0, 0}, 0);
    PutNode(2, {4, 4, 4}, 0); // centroid (2, 2, 2), tolerance 1.2e-8
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            for (int k = 0; k <= 4; ++k)
                points.push_back({double(i), double(j), double(k)});
    std::vector<std::array<double, 3>> asks = points;
    asks.insert(asks.end(), points.begin(), points.end());
    std::mt19937 random(11);
    std::shuffle(asks.begin(), asks.end(), random);
    std::vector<std::array<double, 3>> entered; // entry e at entered[e - 1]
    for (const auto& p : asks) {
        int found = 0;
        NodeSearch(static_cast<int>(entered.size()), p.data(), 1e-9, &found, kNodeSearchEnter);
        int expected = -1;
        for (size_t e = 0; e < entered.size(); ++e)
            if (entered[e] == p)
                expected = static_cast<int>(e) + 1;
        ASSERT_EQ(found, expected) << p[0] << " " << p[1] << " " << p[2];
        if (found < 0) {
            entered.push_back(p);
            PutNode(static_cast<int>(entered.size()), p, 2);
        }
    }
    EXPECT_EQ(entered.size(), points.size());
    // The sorted list holds every entry once, by ascending key.
    double previous = -1;
    std::vector<int> seen(entered.size() + 1, 0);
    for (size_t k = 1; k <= entered.size(); ++k) {
        int e = MdbGetInts(294, static_cast<int>(k), 0)[0];
        double key = MdbGetDoubles(295, e, 0)[0];
        EXPECT_GE(key, previous);
        previous = key;
        seen[static_cast<size_t>(e)] += 1;
    }
    for (size_t e = 1; e <= entered.size(); ++e)
        EXPECT_EQ(seen[e], 1) << e;
    const double outside[3] = {0.5, 0.5, 0.5};
    int found = 0;
    NodeSearch(static_cast<int>(entered.size()), outside, 1e-9, &found, kNodeSearchLookOnly);
    EXPECT_EQ(found, -1);
    EXPECT_FALSE(MdbHasRecord(295, static_cast<int>(entered.size()) + 1, 0));
    NodeSearchFree();
    EXPECT_FALSE(MdbHasRecord(294, 1, 0));
}

TEST_F(NodeSearchTest, ReorderFollowsTheLowestNewNodeNumber) {
    // Elements at indices 1 and 2 only; element 2 holds the node with the lowest new number.
    PutElement(1, {15, 0, 1});
    PutElement(2, {15, 2, 3});
    const int newNumber[5] = {3, 2, 0, 1, -1};
    int order[3] = {7, 7, 7};
    const int elements = 3, nodes = 4;
    ReorderInitLists(newNumber, order, &elements, &nodes);
    EXPECT_EQ(order[0], -1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 1);
}

} // namespace
