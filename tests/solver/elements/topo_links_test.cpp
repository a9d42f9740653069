// Fluid node-face links and duplicated nodes of material interfaces on small hexa meshes.
#include "elements/topo_face.h"

#include "../physics/bc_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using bctest::BcModel;

// Hexa8 cells of a node lattice with 3 x 3 x 2 nodes at integer points; node (i, j, k) is
// 1 + i + 3 j + 9 k, so neighbouring cells share the nodes of their common face.
int LatticeNode(int i, int j, int k) { return 1 + i + 3 * j + 9 * k; }

class TopoLinks : public BcModel {
public:
    void SetUp() override {
        SetUpModel(3);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    Node(LatticeNode(i, j, k), i, j, k);
    }
    // Element e over cell (ci, cj) with material m.
    static void Cell(int e, int ci, int cj, int material) {
        std::vector<int> nodes;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    nodes.push_back(LatticeNode(ci + i, cj + j, k));
        Element(e, 15, nodes);
        MdbSetInts(db_element_materialtype, e, &material, 1);
    }
    static void MaterialFields(int m, int field) { MdbSetInts(db_material_type, m, &field, 1); }
    static void Permeability(int m) {
        const double mu = 1.0;
        MdbSetDoubles(db_prop_magnetic_permeability, m, &mu, 1);
    }
    // The nodes of cell (ci, cj) on its face x = ci + 1 (face 1), in face order.
    static std::vector<int> FaceX(int ci, int cj) {
        return {LatticeNode(ci + 1, cj, 0), LatticeNode(ci + 1, cj + 1, 0),
                LatticeNode(ci + 1, cj, 1), LatticeNode(ci + 1, cj + 1, 1)};
    }
    static int LastNode() { return MdbLastIndex(db_node, nullptr, 0); }
};

} // namespace

// Two permeability materials 3 and 5 meeting on a face: the item names the element of
// material 3, each face node gets one duplicate numbered after the highest node, in face
// order, with its coordinates, zero values and fixed DOFs, and its link record ends with
// (duplicate, 3). Whichever element carries the lower material, the result is the same.
TEST_F(TopoLinks, TwoPermeabilityMaterialsShareOneInterface) {
    struct Case {
        int first, second; // materials of cells (0, 0) and (1, 0)
        std::vector<int> item;
    };
    const Case cases[] = {{3, 5, {1, 1, 1}}, {5, 3, {1, 2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TearDown();
        SetUp();
        Cell(1, 0, 0, c.first);
        Cell(2, 1, 0, c.second);
        Permeability(3);
        Permeability(5);
        TopoBuildFaceLinks();
        const int H = LastNode();
        std::vector<int> items;
        EXPECT_EQ(TopoDuplicateInterfaceNodes(db_prop_magnetic_permeability, 9, items), 4);
        EXPECT_EQ(items, c.item);
        const int lower = c.item[1];
        EXPECT_EQ(Ints(233, lower), std::vector<int>{9});
        EXPECT_TRUE(Ints(233, 3 - lower).empty());
        EXPECT_EQ(LastNode(), H + 4);
        // The shared nodes of the face x = 1 in the face order of the lower element.
        const std::vector<int> shared = FaceX(0, 0);
        std::vector<int> duplicates;
        for (int u : shared) {
            const std::vector<int> links = Ints(247, u);
            ASSERT_GE(links.size(), 3u) << u;
            EXPECT_TRUE(links[0] & 8) << u;
            EXPECT_TRUE(links[0] & 1) << u; // every node of this block lies on its boundary
            EXPECT_EQ(links.back(), 3) << u;
            const int dup = links[links.size() - 2];
            duplicates.push_back(dup);
            EXPECT_EQ(Doubles(db_node, dup), Doubles(db_node, u));
            EXPECT_EQ(Doubles(250, dup), std::vector<double>(NVT, 0.0));
            EXPECT_EQ(Ints(249, dup), std::vector<int>(NV, 1));
        }
        std::sort(duplicates.begin(), duplicates.end());
        EXPECT_EQ(duplicates, (std::vector<int>{H + 1, H + 2, H + 3, H + 4}));
        // Nodes off the interface keep their records as they were.
        EXPECT_FALSE(Ints(247, LatticeNode(0, 0, 0))[0] & 8);
    }
}

// Three cells around a corner: A (material 5) meets B (3) across x = 1 and C (1) across
// y = 1. The two nodes on both interfaces keep one duplicate and the lowest material.
TEST_F(TopoLinks, NodeOnTwoInterfacesKeepsOneDuplicate) {
    Cell(1, 0, 0, 5);
    Cell(2, 1, 0, 3);
    Cell(3, 0, 1, 1);
    for (int m : {1, 3, 5})
        Permeability(m);
    TopoBuildFaceLinks();
    const int H = LastNode();
    std::vector<int> items;
    EXPECT_EQ(TopoDuplicateInterfaceNodes(db_prop_magnetic_permeability, 0, items), 6);
    // B's face x = 1 (its face 0) and C's face y = 1 (its face 2) name the lower materials.
    EXPECT_EQ(items, (std::vector<int>{1, 2, 0, 1, 3, 2}));
    EXPECT_EQ(LastNode(), H + 6);
    for (int k = 0; k < 2; ++k) {
        const std::vector<int> corner = Ints(247, LatticeNode(1, 1, k));
        ASSERT_GE(corner.size(), 3u);
        EXPECT_EQ(corner.back(), 1);
        const std::vector<int> onB = Ints(247, LatticeNode(1, 0, k));
        EXPECT_EQ(onB.back(), 3);
        const std::vector<int> onC = Ints(247, LatticeNode(0, 1, k));
        EXPECT_EQ(onC.back(), 1);
    }
}

// Faces that make no interface: a material without permeability, a magnet material, and
// two elements of one material.
TEST_F(TopoLinks, NoInterfaceWithoutTwoPlainPermeabilityMaterials) {
    struct Case {
        const char* name;
        int first, second;
        std::vector<int> permeable;
        int magnet; // -1: none
    };
    const Case cases[] = {{"one permeable", 3, 5, {3}, -1},
                          {"magnet", 3, 5, {3, 5}, 5},
                          {"one material", 3, 3, {3}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Cell(1, 0, 0, c.first);
        Cell(2, 1, 0, c.second);
        for (int m : c.permeable)
            Permeability(m);
        if (c.magnet >= 0) {
            const double hc[4] = {1, 0, 0, 1};
            MdbSetDoubles(db_prop_magnetic_magnet, c.magnet, hc, 4);
        }
        TopoBuildFaceLinks();
        const int H = LastNode();
        std::vector<int> items;
        EXPECT_EQ(TopoDuplicateInterfaceNodes(db_prop_magnetic_permeability, 0, items), 0);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(LastNode(), H);
        EXPECT_EQ(MdbLastIndex(233, nullptr, 0), -1);
    }
}

// A fluid cell next to a solid cell: the nodes of the shared face get bit 4, the pair
// (fluid element, its face) and the fluid face's outward normal; other nodes get no bit 4.
// A second call after the shared face tilted (the fluid mesh moved) replaces the links and
// frames of the first: one pair and one normal per node, the new one.
TEST_F(TopoLinks, FluidFaceOnSolidIsLinkedOnce) {
    Cell(1, 0, 0, 1); // solid
    Cell(2, 1, 0, 2); // fluid
    MaterialFields(1, kw_continuum_field);
    MaterialFields(2, kw_flow_field);
    TopoBuildFaceLinks();
    const std::vector<int> before = Ints(247, LatticeNode(1, 0, 0));
    const double r5 = std::sqrt(5.0);
    // Pass 0: the face x = 1, normal -x out of the fluid. Pass 1: its top edge moved to
    // x = 1.5, so the fluid face's corners (1,1,0), (1,0,0), (1.5,1,1), (1.5,0,1) give the
    // normal (-2, 0, 1) / sqrt(5).
    const std::vector<double> normals[2] = {{-1, 0, 0}, {-2 / r5, 0, 1 / r5}};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 1)
            for (int j = 0; j < 2; ++j)
                MdbGetDoubles(db_node, LatticeNode(1, j, 1), 0)[0] = 1.5;
        EXPECT_EQ(TopoBuildNodeFaceLinks(), MdbLastIndex(247, nullptr, 0));
        for (int u : FaceX(0, 0)) {
            const std::vector<int> links = Ints(247, u);
            ASSERT_GE(links.size(), 3u);
            EXPECT_TRUE(links[0] & 4) << u;
            // The fluid element's face x = 1 is its face 0, listed last and once.
            EXPECT_EQ(links[links.size() - 2], 2) << u;
            EXPECT_EQ(links.back(), 0) << u;
            int fluidPairs = 0;
            for (size_t k = 1; k + 1 < links.size(); k += 2)
                fluidPairs += links[k] == 2 && links[k + 1] == 0 ? 1 : 0;
            EXPECT_EQ(fluidPairs, 1) << u;
            const std::vector<double> frame = Doubles(248, u);
            ASSERT_EQ(frame.size(), 3u) << u;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(frame[k], normals[pass][k], 1e-12) << u;
        }
        // The bit-1 boundary links come first, as they were.
        const std::vector<int> after = Ints(247, LatticeNode(1, 0, 0));
        ASSERT_EQ(after.size(), before.size() + 2);
        EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin() + 1));
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 2; ++k)
                if (i != 1) {
                    const std::vector<int> other = Ints(247, LatticeNode(i, 0, k));
                    EXPECT_FALSE(!other.empty() && (other[0] & 4)) << i << k;
                    EXPECT_TRUE(Doubles(248, LatticeNode(i, 0, k)).empty());
                }
    }
}

// Without fluid elements the links stay as they were and the highest index is returned.
TEST_F(TopoLinks, NoFluidLeavesLinksAlone) {
    Cell(1, 0, 0, 1);
    Cell(2, 1, 0, 1);
    MaterialFields(1, kw_continuum_field);
    EXPECT_EQ(TopoBuildNodeFaceLinks(), -1);
    TopoBuildFaceLinks();
    const int last = MdbLastIndex(247, nullptr, 0);
    const std::vector<int> node = Ints(247, LatticeNode(1, 0, 0));
    EXPECT_EQ(TopoBuildNodeFaceLinks(), last);
    EXPECT_EQ(Ints(247, LatticeNode(1, 0, 0)), node);
    EXPECT_EQ(MdbLastIndex(248, nullptr, 0), -1);
}

// A link appended to a duplicated node goes in front of (duplicate, material), which stay
// the last two values; a pair the node lists already is not appended again.
TEST_F(TopoLinks, LinksKeepTheDuplicateLast) {
    const int rec[] = {8, 1, 1, 40, 3};
    MdbSetInts(247, 5, rec, 5);
    EXPECT_EQ(TopoAppendNodeLink(5, 4, 2, 0), 1);
    EXPECT_EQ(Ints(247, 5), (std::vector<int>{12, 1, 1, 2, 0, 40, 3}));
    EXPECT_EQ(TopoAppendNodeLink(5, 1, 2, 0), 0);
    EXPECT_EQ(Ints(247, 5), (std::vector<int>{13, 1, 1, 2, 0, 40, 3}));
    EXPECT_EQ(TopoAppendNodeLink(6, 1, 3, 4), 1);
    EXPECT_EQ(Ints(247, 6), (std::vector<int>{1, 3, 4}));
}

// An interface node without coordinates cannot be duplicated: the run stops with the
// missing-record report naming the node table and the node.
TEST_F(TopoLinks, InterfaceNodeWithoutCoordinatesStops) {
    Cell(1, 0, 0, 3);
    Cell(2, 1, 0, 5);
    Permeability(3);
    Permeability(5);
    TopoBuildFaceLinks();
    MdbDeleteRecord(db_node, LatticeNode(1, 1, 1), 0);
    std::vector<int> items;
    LogCapture log;
    EXPECT_THROW(TopoDuplicateInterfaceNodes(db_prop_magnetic_permeability, 0, items),
                 FailureText);
    EXPECT_NE(log.Text().find("Missing or undefined MDB database number"), std::string::npos);
    EXPECT_NE(log.Text().find(std::to_string(LatticeNode(1, 1, 1))), std::string::npos);
}
