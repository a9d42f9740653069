// Face table: pairing of element faces, face neighbours and node-face links.
#include "elements/topo_face.h"

#include "../physics/bc_fixture.h"

#include <algorithm>

namespace {

using bctest::BcModel;
using FaceTable = BcModel;

int boundaryFaces[8];
void countBoundary(int element, int, int, int, int) { ++boundaryFaces[element]; }

// Two unit cubes side by side in x: element 1 (nodes 1..8) and element 2, whose x = 1 face
// reuses the nodes of element 1's x = 1 face.
void TwoCubes() {
    BcModel::Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    // Element 2: lattice nodes with i = 0 taken from element 1's i = 1 nodes (2, 4, 6, 8).
    std::vector<int> nodes;
    int next = 11;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                if (i == 0) {
                    nodes.push_back(2 + 2 * j + 4 * k);
                } else {
                    BcModel::Node(next, 2.0, j, k);
                    nodes.push_back(next++);
                }
            }
    BcModel::Element(2, 15, nodes);
}

} // namespace

TEST_F(FaceTable, TwoHexasSharingAFaceAreLinkedBothWays) {
    SetUpModel(3);
    TwoCubes();
    TopoBuildFaceLinks();
    // Element 1's x = 1 face is face 1, element 2's x = 0 face is face 0.
    const std::vector<int> n1 = Ints(237, 1), n2 = Ints(237, 2);
    ASSERT_EQ(n1.size(), 12u);
    ASSERT_EQ(n2.size(), 12u);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(n1[2 * f], f == 1 ? 2 : 0) << f;
        EXPECT_EQ(n1[2 * f + 1], f == 1 ? 0 : 0) << f;
        EXPECT_EQ(n2[2 * f], f == 0 ? 1 : 0) << f;
        EXPECT_EQ(n2[2 * f + 1], f == 0 ? 1 : 0) << f;
    }
    // A node of the shared face: bit 1, linked to the other boundary faces but never to the
    // shared pair. Node 2 lies on faces 1 (shared), 2 (y = 0) and 4 (z = 0) of element 1 and
    // faces 0 (shared), 2 and 4 of element 2.
    const std::vector<int> links = Ints(247, 2);
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links[0], 1);
    EXPECT_EQ(links.size(), 1u + 2u * 4u);
    for (size_t k = 1; k + 1 < links.size(); k += 2) {
        EXPECT_FALSE(links[k] == 1 && links[k + 1] == 1);
        EXPECT_FALSE(links[k] == 2 && links[k + 1] == 0);
    }
    // The table was freed by its consumer.
    EXPECT_EQ(TopoFaceTableCount(), 0);
}

TEST_F(FaceTable, FiveBoundaryFacesPerHexaOfThePair) {
    SetUpModel(3);
    TwoCubes();
    std::fill(std::begin(boundaryFaces), std::end(boundaryFaces), 0);
    int started = 0;
    TopoBuildFaceTable(25, 3, &started);
    EXPECT_EQ(started, 1);
    TopoForEachBoundaryFace(0, 0, 0, countBoundary, &started);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(boundaryFaces[1], 5);
    EXPECT_EQ(boundaryFaces[2], 5);
}

TEST_F(FaceTable, NonManifoldFaceFormsOnePair) {
    SetUpModel(3);
    TwoCubes();
    // A third element on the same four nodes (2, 4, 6, 8) as its x = 0 face.
    std::vector<int> nodes;
    int next = 31;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                if (i == 0) {
                    nodes.push_back(2 + 2 * j + 4 * k);
                } else {
                    Node(next, 1.5, j + 0.5, k);
                    nodes.push_back(next++);
                }
            }
    Element(3, 15, nodes);
    TopoBuildAllFaceTable();
    TopoMatchFaces();
    int paired = 0;
    for (int f = 0; f < TopoFaceTableCount(); ++f)
        paired += TopoFaceStatusOf(f) == kTopoFacePaired;
    EXPECT_EQ(TopoFaceTableCount(), 18);
    EXPECT_EQ(paired, 2);
}

TEST_F(FaceTable, CollapsedHexaFaceIsLeftOut) {
    SetUpModel(3);
    // Lattice nodes 0 = 2 and 4 = 6: the x = 0 face (local 2, 0, 6, 4) is an edge.
    for (int n = 1; n <= 6; ++n)
        Node(n, n, 0, 0);
    Element(1, 15, {1, 2, 1, 3, 4, 5, 4, 6});
    TopoBuildAllFaceTable();
    ASSERT_EQ(TopoFaceTableCount(), 5);
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(TopoFaceLocal(f), f + 1);
    TopoFaceTableFree();
}

TEST_F(FaceTable, TableGrowsWhenAnElementArrivesManyTimes) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    // A contact-style record that lists element 1 twenty times: 120 faces, more than the six
    // per element of the model that a fixed table would hold.
    const std::vector<int> many(20, 1);
    MdbSetInts(db_bodyelement, 0, many.data(), 20);
    int started = 0;
    TopoBuildFaceTable(db_bodyelement, 0, &started);
    TopoBuildFaceTable(db_bodyelement, 0, &started);
    EXPECT_EQ(TopoFaceTableCount(), 240);
    TopoMatchFaces();
    int paired = 0;
    for (int f = 0; f < TopoFaceTableCount(); ++f)
        paired += TopoFaceStatusOf(f) == kTopoFacePaired;
    EXPECT_EQ(paired, 240);
    TopoFaceTableFree();
}

TEST_F(FaceTable, SetFacesBecomeGeometryItemsAndElementLists) {
    SetUpModel(3);
    TwoCubes();
    const int m = 1;
    MdbSetInts(db_element_materialtype, 1, &m, 1);
    MdbSetInts(db_element_materialtype, 2, &m, 1);
    const double value = 1.0;
    MdbSetDoubles(129, 1, &value, 1);
    std::vector<int> items;
    TopoBuildSetFaceTable(129, 4, items);
    EXPECT_EQ(items.size(), 30u); // ten boundary faces of the pair, three words each
    EXPECT_EQ(Ints(233, 1), std::vector<int>{4});
    EXPECT_EQ(Ints(233, 2), std::vector<int>{4});
}
