// Definitions created by the boundary-condition preprocessing: fluid-structure interface,
// least-squares free boundary, magnetic interface and magnet faces, on small meshes.
#include "physics/bc_interface.h"

#include "bc_fixture.h"
#include "elements/enr.h"
#include "physics/bcnatural.h"

#include <algorithm>
#include <cmath>

namespace {

using bctest::BcModel;

// Nodes of a lattice of 3 x 3 x 2 points at integer coordinates; node (i, j, k) is
// 1 + i + 3 j + 9 k, so neighbouring cells share the nodes of their common face.
int LatticeNode(int i, int j, int k) { return 1 + i + 3 * j + 9 * k; }

class BcInterface : public BcModel {
public:
    void SetUp() override { Start(3); }
    void TearDown() override {
        BcModel::TearDown();
        BcResetCreated();
        LeastSquares = 0;
        FieldFlow = 0;
    }
    void Start(int dimension) {
        SetUpModel(dimension);
        BcResetCreated();
        for (int k = 0; k < (dimension == 3 ? 2 : 1); ++k)
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    Node(LatticeNode(i, j, k), i, j, k);
        const double timestep[4] = {0.0, 2.0, 0.0, 0.5};
        MdbSetDoubles(db_sys_timestep, 0, timestep, 4);
    }
    // Element e over cell (ci, cj) with material m: hexa8 in 3-D, quad4 in 2-D.
    static void Cell(int e, int ci, int cj, int material) {
        std::vector<int> nodes;
        const int layers = ModelDimension == 3 ? 2 : 1;
        for (int k = 0; k < layers; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    nodes.push_back(LatticeNode(ci + i, cj + j, k));
        Element(e, ModelDimension == 3 ? 15 : 6, nodes);
        MdbSetInts(db_element_materialtype, e, &material, 1);
    }
    static void Fields(int m, int field) { MdbSetInts(db_material_type, m, &field, 1); }
    static void Permeability(int m) {
        const double mu = 1.0;
        MdbSetDoubles(db_prop_magnetic_permeability, m, &mu, 1);
    }
    // A solid cell 1 of material 1 beside a fluid cell 2 of material 2.
    static void SolidAndFluid() {
        FieldFlow = 1;
        Cell(1, 0, 0, 1);
        Cell(2, 1, 0, 2);
        Fields(1, kw_continuum_field);
        Fields(2, kw_flow_field);
    }
    static int LastDefinition() { return MdbLastIndex(db_bc_condition, nullptr, 0); }
    // The created definition i as written.
    void ExpectDefinition(int i, int kind, const std::vector<int>& geometry, int variable,
                          const std::vector<double>& values, const std::vector<double>& time) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Ints(db_bc_condition, i), std::vector<int>{geometry.empty() ? 0 : 1});
        EXPECT_EQ(Ints(db_bc_geometry, i), geometry);
        EXPECT_EQ(Ints(db_bc_type, i), std::vector<int>{kind});
        EXPECT_EQ(Ints(db_bc_type_variables, i), std::vector<int>{variable});
        EXPECT_EQ(Doubles(db_bc_type_values, i), values);
        EXPECT_EQ(Doubles(db_bc_time, i), time);
    }
};

const std::vector<double> kRamp{1, 0, 0, 0, 2, 1};     // 0 at the start, 1 at the finish
const std::vector<double> kConstant{1, 0, 0, 1, 2, 1}; // 1 throughout

} // namespace

// The solid cell's face x = 1 (its face 1) touches the fluid: one interface definition after
// the model's own, a pressure ramp on that face, in the solid element's list only. A solid
// element that the model itself makes an interface gets no second one.
TEST_F(BcInterface, FluidStructureInterfaceOnTheWettedSolidFace) {
    struct Case {
        const char* name;
        int ownKind; // definition 0 of the model, on element 1's face 1
        std::vector<int> created;
        std::vector<int> solidList;
    };
    const Case cases[] = {
        {"plain", kw_bc_pressure, {1, 1, 1}, {0, 1}},
        {"own interface", kw_bc_fsinterface, {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SolidAndFluid();
        Definition(0, c.ownKind, {1, 1, 1}, {kw_dispx}, {1.0});
        BcPreprocess();
        EXPECT_EQ(BcCreated.fluidInterface, 1);
        EXPECT_EQ(LastDefinition(), 1);
        ExpectDefinition(1, kw_bc_fsinterface, c.created, kw_pressure, {0.0}, kRamp);
        EXPECT_EQ(Ints(233, 1), c.solidList);
        EXPECT_TRUE(Ints(233, 2).empty());
    }
}

// Least squares: every face on the boundary of the mesh becomes an item of the free
// boundary, the shared face does not. In 2-D the items name the side's end nodes.
TEST_F(BcInterface, FreeBoundaryCoversTheOuterFaces) {
    struct Case {
        int dimension;
        std::vector<int> items;
    };
    const Case cases[] = {
        {3, {1, 1, 0, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1, 5, 1, 2, 1, 1, 2, 2, 1, 2, 3, 1, 2, 4, 1,
             2, 5}},
        // quad4 sides: 0 (x min, node 3 to 0), 1 (x max, 1 to 3), 2 (y min), 3 (y max).
        {2, {2, 1, 4, 1, 0, 2, 1, 1, 2, 2, 2, 1, 5, 4, 3, 2, 2, 3, 6, 1, 2, 2, 2, 3, 2,
             2, 2, 6, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimension);
        TearDown();
        Start(c.dimension);
        LeastSquares = 1;
        Cell(1, 0, 0, 1);
        Cell(2, 1, 0, 1);
        Fields(1, kw_continuum_field);
        BcPreprocess();
        EXPECT_EQ(BcCreated.freeBoundary, 0);
        ExpectDefinition(0, kBcFreeBoundary, c.items, kw_pressure, {0.0}, kConstant);
        EXPECT_EQ(Ints(233, 1), std::vector<int>{0});
        EXPECT_EQ(Ints(233, 2), std::vector<int>{0});
    }
}

// Fluid physics without a fluid face on a solid: no interface, a warning, and the free
// boundary takes the index after the model's own.
TEST_F(BcInterface, NoWettedFaceMovesTheOtherIndicesDown) {
    FieldFlow = 1;
    LeastSquares = 1;
    Cell(1, 0, 0, 1);
    Fields(1, kw_continuum_field);
    Definition(0, kw_bc_pressure, {1, 1, 0}, {kw_dispx}, {1.0});
    LogCapture log;
    BcPreprocess();
    EXPECT_NE(log.Text().find("no fluid-structure interface"), std::string::npos);
    EXPECT_EQ(BcCreated.fluidInterface, -1);
    EXPECT_EQ(BcCreated.freeBoundary, 1);
    EXPECT_EQ(Ints(db_bc_type, 1), std::vector<int>{kBcFreeBoundary});
    EXPECT_EQ(LastDefinition(), 1);
}

// Permeability materials 3 (cell A) and 5 (cell B) meet across x = 1; cell C (material 7)
// is a magnet above A. The magnetic interface holds A's face 1 only (a magnet material
// makes none); the magnet faces are C's six boundary faces. A's face nodes get duplicates,
// and every element using them reaches them through its node set.
TEST_F(BcInterface, MagneticInterfaceAndMagnetFaces) {
    Cell(1, 0, 0, 3);
    Cell(2, 1, 0, 5);
    Cell(3, 0, 1, 7);
    for (int m : {3, 5, 7})
        Permeability(m);
    const double hc[4] = {1, 0, 0, 1};
    MdbSetDoubles(db_prop_magnetic_magnet, 7, hc, 4);
    EnrCopyElementSets();
    const int H = MdbLastIndex(db_node, nullptr, 0);
    BcPreprocess();
    EXPECT_EQ(BcCreated.magneticInterface, 0);
    EXPECT_EQ(BcCreated.magnetFaces, 1);
    ExpectDefinition(0, kBcMagneticInterface, {1, 1, 1}, kw_mintensity_x, {0, 0, 0}, kConstant);
    ExpectDefinition(1, kw_bc_em_magnethc,
                     {1, 3, 0, 1, 3, 1, 1, 3, 2, 1, 3, 3, 1, 3, 4, 1, 3, 5}, kw_mintensity_x,
                     {0, 0, 0}, kConstant);
    EXPECT_EQ(Ints(233, 1), std::vector<int>{0});
    EXPECT_TRUE(Ints(233, 2).empty());
    EXPECT_EQ(Ints(233, 3), std::vector<int>{1});
    EXPECT_EQ(MdbLastIndex(db_node, nullptr, 0), H + 4);
    // Node sets: A and B gain the four duplicates, C the two of its nodes on x = 1.
    const std::vector<int> setA = Ints(224, 1), setB = Ints(224, 2), setC = Ints(224, 3);
    ASSERT_EQ(setA.size(), 1u + 8u + 4u);
    ASSERT_EQ(setB.size(), 1u + 8u + 4u);
    ASSERT_EQ(setC.size(), 1u + 8u + 2u);
    EXPECT_EQ(setA[0], 24);
    for (int dup = H + 1; dup <= H + 4; ++dup) {
        EXPECT_NE(std::find(setA.begin() + 9, setA.end(), dup), setA.end()) << dup;
        EXPECT_NE(std::find(setB.begin() + 9, setB.end(), dup), setB.end()) << dup;
    }
    for (int k = 0; k < 2; ++k) {
        const std::vector<int> links = Ints(247, LatticeNode(1, 1, k));
        ASSERT_GE(links.size(), 3u);
        EXPECT_NE(std::find(setC.begin() + 9, setC.end(), links[links.size() - 2]), setC.end());
    }
}

// A second set-up (after element removal or refinement) replaces the created definitions:
// each exists once, with the same index and geometry, and the element lists name it once.
TEST_F(BcInterface, RepeatedSetUpCreatesOnce) {
    SolidAndFluid();
    LeastSquares = 1;
    Definition(0, kw_bc_pressure, {1, 1, 0}, {kw_dispx}, {1.0});
    BcPreprocess();
    const std::vector<int> interfaceGeometry = Ints(db_bc_geometry, 1);
    const std::vector<int> freeGeometry = Ints(db_bc_geometry, 2);
    const std::vector<int> list = Ints(233, 1);
    BcPreprocess();
    EXPECT_EQ(LastDefinition(), 2);
    EXPECT_EQ(BcCreated.fluidInterface, 1);
    EXPECT_EQ(BcCreated.freeBoundary, 2);
    EXPECT_EQ(Ints(db_bc_geometry, 1), interfaceGeometry);
    EXPECT_EQ(Ints(db_bc_geometry, 2), freeGeometry);
    EXPECT_EQ(Ints(233, 1), list);
}

// The definitions created for the free boundary and the magnet faces reach the element's
// natural loads: the free boundary's traction rows act on the nodal stresses (none in this
// layout, so nothing is added), the magnet faces add the rows of the field boundary kernel
// (the layout's first three slots standing for H here).
TEST_F(BcInterface, CreatedFreeBoundaryAndMagnetFacesReachTheNaturalLoads) {
    struct Case {
        const char* name;
        bool leastSquares;
        int element;
        int material;
    };
    const Case cases[] = {
        {"free boundary", true, 1, 3},
        {"magnet faces", false, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        LeastSquares = c.leastSquares ? 1 : 0;
        Cell(1, 0, 0, 3);
        Cell(2, 1, 0, 5);
        Cell(3, 0, 1, 7);
        Fields(3, kw_continuum_field);
        if (!c.leastSquares) {
            // Only the magnet has a permeability: no material interface, so no duplicates.
            Permeability(7);
            const double hc[4] = {1, 0, 0, 1};
            MdbSetDoubles(db_prop_magnetic_magnet, 7, hc, 4);
            MagneticActive = 1;
            LayoutOffsets[BlkMagneticIntensity] = 0;
            LayoutOffsets[BlkMagneticElectricIntensity] = 0;
            MagneticCount = 3;
            ElectricCount = 0;
        }
        BcPreprocess();
        const int* list = MdbGetInts(233, c.element, 0);
        ASSERT_NE(list, nullptr);
        int type = 0, count = 0;
        int* nodes = nullptr;
        ASSERT_GT(MdbGetElement(c.element, type, count, nodes), 0);
        // The element's node set: its own nodes and the duplicates of its interface nodes.
        const int own = count;
        int first = 0, setCount = 0;
        int* set = nullptr;
        if (MdbGetEnrichedElement(c.element, first, setCount, set) && setCount >= own) {
            nodes = set;
            count = setCount;
        }
        std::vector<double> X(count * 3), values(count * NVT, 0.0), residual(count * NV),
            diagonal(count * NV), matrix(count * NV * count * NV);
        for (int a = 0; a < count; ++a)
            for (int k = 0; k < 3; ++k)
                X[a * 3 + k] = MdbGetDoubles(db_node, nodes[a], 0)[k];
        double thickness = 1.0;
        unsigned char shell = 0;
        LogCapture log;
        EXPECT_NO_THROW(BcApplyNaturalLoads(c.element, type, count, own, nodes, c.material, list,
                                            X.data(), values.data(), diagonal.data(), matrix.data(),
                                            residual.data(), thickness, shell))
            << log.Text();
        double added = 0.0;
        for (double v : residual)
            added += std::fabs(v);
        if (c.leastSquares)
            EXPECT_EQ(added, 0.0);
        else
            EXPECT_GT(added, 0.0);
        MagneticActive = 0;
        LeastSquares = 0;
    }
}

// A shell lying on the wetted face x = 1 is wetted on the side its normal turns to the
// fluid face normal (-x, out of the fluid) of its first node: side 0 when they agree,
// side 1 when they oppose.
TEST_F(BcInterface, WettedShellSideFollowsTheFluidNormal) {
    struct Case {
        const char* name;
        std::vector<int> nodes; // shell4 lattice order
        int side;
    };
    const int a = LatticeNode(1, 0, 0), b = LatticeNode(1, 1, 0), c = LatticeNode(1, 0, 1),
              d = LatticeNode(1, 1, 1);
    const Case cases[] = {
        {"normal +x", {a, b, c, d}, 1}, // y then z: y x z = +x
        {"normal -x", {a, c, b, d}, 0}, // z then y: z x y = -x
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        SolidAndFluid();
        Element(3, 21, k.nodes);
        const int solid = 1;
        MdbSetInts(db_element_materialtype, 3, &solid, 1);
        BcPreprocess();
        ASSERT_EQ(BcCreated.fluidInterface, 0);
        EXPECT_EQ(Ints(db_bc_geometry, 0), (std::vector<int>{1, 1, 1, 1, 3, k.side}));
        EXPECT_EQ(Ints(233, 3), std::vector<int>{0});
    }
}

// In 2-D the wetted side of the solid quad names its end nodes: side 1 of cell 1 runs from
// node 2 (1, 0) to node 5 (1, 1).
TEST_F(BcInterface, FluidStructureInterfaceIn2D) {
    TearDown();
    Start(2);
    SolidAndFluid();
    BcPreprocess();
    ASSERT_EQ(BcCreated.fluidInterface, 0);
    EXPECT_EQ(Ints(db_bc_geometry, 0), (std::vector<int>{2, 1, 2, 5, 1}));
    EXPECT_EQ(Ints(233, 1), std::vector<int>{0});
    EXPECT_TRUE(Ints(233, 2).empty());
}
