// Node profile reordering on small meshes built in the model database: the result must be a
// permutation, its profile no larger than before, chains numbered along the chain, separate
// components one after the other, nodes without elements left out.
#include "equations/ord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/inp.h"
#include "core/mdb.h"
#include "support/log_capture.h"

namespace {

class OrdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ModelDimension = 3;
        MdbSetRecordSizes(0, 0);
        MdbReset();
    }
    void TearDown() override { MdbFreeAll(); }
    int elements = 1; // index 0 is not an element
    void AddElement(std::vector<int> nodes, int type = 6) {
        nodes.insert(nodes.begin(), type);
        int count = static_cast<int>(nodes.size());
        MdbAccessRecord(25, elements++, nodes.data(), nullptr, &count, 0, MdbModePut);
    }
    // Runs the optimiser over n nodes.
    bool Optimize(int n, std::vector<int>& number, std::vector<int>& order, int& connected) {
        number.assign(static_cast<size_t>(n) + 1, 99);
        order.assign(static_cast<size_t>(elements) + 1, 99);
        return OrdOptimizeProfile(number.data(), order.data(), elements, n, &connected);
    }
};

// The numbers of the connected nodes are 1 .. connected, each once.
void ExpectPermutation(const std::vector<int>& number, int n, int connected) {
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        if (number[static_cast<size_t>(i)] != -2)
            values.push_back(number[static_cast<size_t>(i)]);
    std::sort(values.begin(), values.end());
    std::vector<int> expected(static_cast<size_t>(connected));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(number[static_cast<size_t>(n)], -1);
}

TEST_F(OrdTest, ScrambledChainIsNumberedAlongTheChain) {
    // A chain of two-node elements visiting the nodes in a scrambled order; its ends are
    // nodes 5 and 4, so numbering starts at node 4.
    const std::vector<int> chain = {5, 2, 8, 0, 3, 7, 1, 6, 4};
    for (size_t k = 0; k + 1 < chain.size(); ++k)
        AddElement({chain[k], chain[k + 1]}, 2);
    LogCapture log;
    std::vector<int> number, order;
    int connected = 0;
    ASSERT_TRUE(Optimize(9, number, order, connected));
    EXPECT_EQ(connected, 9);
    ExpectPermutation(number, 9, 9);
    for (size_t k = 0; k < chain.size(); ++k)
        EXPECT_EQ(number[static_cast<size_t>(chain[chain.size() - 1 - k])], static_cast<int>(k) + 1)
            << "chain position " << k;
    // Profile along the chain: 1 per node after the first, plus n.
    EXPECT_NE(log.Text().find("Node Graph Size="), std::string::npos);
    EXPECT_NE(log.Text().find("/Old 17/Optimized."), std::string::npos) << log.Text();
    // Elements follow their lowest new node number: the last element of the chain first.
    for (int e = 1; e < elements; ++e)
        EXPECT_EQ(order[static_cast<size_t>(e)], elements - e) << e;
    EXPECT_EQ(order[0], -1);
}

TEST_F(OrdTest, OptimalNumberingIsKept) {
    for (int k = 0; k < 5; ++k)
        AddElement({k, k + 1}, 2);
    LogCapture log;
    std::vector<int> number, order;
    int connected = 0;
    EXPECT_FALSE(Optimize(6, number, order, connected));
    EXPECT_NE(log.Text().find("Optimization is not necessary!"), std::string::npos);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(number[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(connected, 6);
}

TEST_F(OrdTest, StripOfQuadsGetsANarrowProfileAndIsolatedNodesAreLeftOut) {
    // A 2 x 20 strip of quad4 numbered across the long direction first (a wide profile),
    // node 0 in no element, and a second, separate strip of two quads.
    const int nx = 20, ny = 2;
    auto node = [&](int i, int j) { return 1 + i * (ny + 1) + j; }; // column-wise: narrow
    auto bad = [&](int i, int j) { return 1 + j * (nx + 1) + i; };  // row-wise: wide
    (void)node;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            AddElement({bad(i, j), bad(i + 1, j), bad(i + 1, j + 1), bad(i, j + 1)});
    const int first = (nx + 1) * (ny + 1) + 1; // the second strip's nodes
    AddElement({first, first + 1, first + 4, first + 3});
    AddElement({first + 1, first + 2, first + 5, first + 4});
    const int n = first + 6 + 1; // node n - 1 in no element either
    LogCapture log;
    std::vector<int> number, order;
    int connected = 0;
    ASSERT_TRUE(Optimize(n, number, order, connected));
    EXPECT_EQ(connected, n - 2);
    EXPECT_EQ(number[0], -2);
    EXPECT_EQ(number[static_cast<size_t>(n) - 1], -2);
    ExpectPermutation(number, n, connected);
    OrdGraph graph = OrdBuildGraph(elements, n);
    std::vector<int> identity(static_cast<size_t>(n));
    std::iota(identity.begin(), identity.end(), 1);
    const long long before = OrdProfile(graph, identity);
    const long long after = OrdProfile(graph, number);
    // Column-wise numbering of the strip has a profile of about 4 per node; the row-wise
    // one about 21 per node.
    EXPECT_LT(after, before / 3);
    EXPECT_LE(after, 5LL * n);
    // Each component is numbered in one run: the small strip's numbers are consecutive.
    std::vector<int> small;
    for (int k = 0; k < 6; ++k)
        small.push_back(number[static_cast<size_t>(first + k)]);
    std::sort(small.begin(), small.end());
    EXPECT_EQ(small.back() - small.front(), 5);
    // The element order is a permutation of 1 .. elements - 1.
    std::vector<int> orders(order.begin() + 1, order.begin() + elements);
    std::sort(orders.begin(), orders.end());
    for (int e = 1; e < elements; ++e)
        EXPECT_EQ(orders[static_cast<size_t>(e) - 1], e);
}

} // namespace
