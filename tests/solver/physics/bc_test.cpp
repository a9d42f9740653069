// Boundary-condition preprocessing and the essential and nodal conditions per step.
#include "bc_fixture.h"

#include "analysis/entry.h"
#include "core/inp.h"

#include <filesystem>
#include <numeric>

namespace {

using bctest::BcModel;
using bctest::LogCapture;
using BcPre = BcModel;
using BcStep = BcModel;

} // namespace

// A total force of 10 on two faces of areas 2 and 3 becomes 2 per unit area, with the
// measure 5 appended; a second set-up leaves it as it is.
TEST_F(BcPre, TotalForceIsSpreadOnceOverTheFaceAreas) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 2, 0, 1);   // x = 0 face (local 0): 2 x 1
    Hexa(2, 11, 5, 6, 0, 3, 0, 1);  // x = 5 face: 3 x 1
    Definition(0, kw_bc_force, {1, 1, 0, 1, 2, 0}, {kw_dispx}, {10.0}, {1, 0, 0, 1, 1, 1},
               {kw_total});
    BcPreprocess();
    std::vector<double> v = Doubles(db_bc_type_values, 0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], 2.0, 1e-12);
    EXPECT_NEAR(v[1], 5.0, 1e-12);
    EXPECT_EQ(Ints(db_bc_type, 0), (std::vector<int>{kw_bc_force, 0}));
    EXPECT_EQ(Ints(233, 1), std::vector<int>{0});
    EXPECT_EQ(Ints(233, 2), std::vector<int>{0});
    BcPreprocess();
    EXPECT_EQ(Doubles(db_bc_type_values, 0), v);
    EXPECT_EQ(Ints(233, 1), std::vector<int>{0}); // rebuilt, not appended twice
}

// A nodal total over two edges sharing a node counts that node twice (w = 4), and the step
// application visits it twice, so the applied loads add up to the total.
TEST_F(BcPre, NodalTotalCountsEveryVisitAndSumsToTheTotal) {
    SetUpModel(2);
    Node(1, 0, 0);
    Node(2, 1, 0);
    Node(3, 0, 1);
    Node(4, 1, 1);
    Element(1, 6, {1, 2, 3, 4});
    Definition(0, kw_bc_nodeapplied, {2, 1, 1, 2, -1, 2, 1, 2, 4, -1}, {kw_dispy}, {8.0},
               {1, 0, 0, 1, 1, 1}, {kw_total});
    BcPreprocess();
    std::vector<double> v = Doubles(db_bc_type_values, 0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[0], 2.0);
    EXPECT_DOUBLE_EQ(v[1], 4.0);
    BcApplyStep(0);
    double sum = 0.0;
    for (int n = 1; n <= 4; ++n)
        sum += Doubles(253, n)[3]; // vely
    EXPECT_DOUBLE_EQ(sum, 8.0);
    EXPECT_DOUBLE_EQ(Doubles(253, 2)[3], 4.0);
}

// A total on an element that does not exist cannot be spread; dropping the condition would
// run another model, so the set-up stops naming the condition and the element.
TEST_F(BcPre, TotalOnAMissingElementStopsTheSetUp) {
    SetUpModel(3);
    Hexa(1, 1, 0, 1, 0, 1, 0, 1);
    Definition(3, kw_bc_force, {1, 9, 0}, {kw_dispx}, {10.0}, {1, 0, 0, 1, 1, 1}, {kw_total});
    MdbSetText(db_bc_condition, 3, "Side load");
    LogCapture log;
    EXPECT_THROW(BcPreprocess(), FailureText);
    EXPECT_NE(log.Text().find("Error! The geometry of boundary condition 3 names element 9, "
                              "which does not exist"),
              std::string::npos)
        << log.Text();
}

// Geometry items that name nothing the model holds stop the set-up with the condition's
// number and the missing entity: a node or element beyond the mesh, a geometric face without
// its records, an item of negative kind, an item cut short.
TEST_F(BcPre, GeometryNamingMissingEntitiesIsRefused) {
    struct Case {
        std::vector<int> geometry;
        const char* message;
    } cases[] = {
        {{3, 45}, "boundary condition 0 names node 45, which does not exist"},
        {{0, 7}, "boundary condition 0 names element 7, which does not exist"},
        {{2, 1, 1, 99, -1}, "boundary condition 0 names node 99, which does not exist"},
        {{5, 3}, "boundary condition 0 names geometric face 3, which does not exist"},
        {{10, 0}, "boundary condition 0 names vertex 0, which does not exist"},
        {{-3, 1}, "boundary condition 0 holds an item of unknown kind -3."},
        {{3, 1, 3}, "boundary condition 0 ends inside an item of kind 3."},
    };
    for (const Case& c : cases) {
        SetUpModel(2);
        Node(1, 0, 0);
        Node(2, 1, 0);
        Node(3, 0, 1);
        Node(4, 1, 1);
        Element(1, 6, {1, 2, 3, 4});
        Definition(0, kw_bc_nodeapplied, c.geometry, {kw_dispx}, {1.0});
        LogCapture log;
        EXPECT_THROW(BcPreprocess(), FailureText) << c.message;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
}

TEST_F(BcPre, ElementListsTakeStepConditionsOnElementGeometryOnly) {
    SetUpModel(2);
    Node(1, 0, 0);
    Node(2, 1, 0);
    Node(3, 0, 1);
    Node(4, 1, 1);
    Element(1, 6, {1, 2, 3, 4});
    // 0: pressure on the edge (1, 2) with the edge unresolved; 1: the same as an initial
    // condition; 2: nodal load; 3: an edge whose nodes match no edge.
    Definition(0, kw_bc_pressure, {2, 1, 1, 2, -1}, {kw_pressure}, {1.0});
    Definition(1, kw_bc_pressure, {2, 1, 1, 2, -1}, {}, {1.0}, {0, 0, 1});
    Definition(2, kw_bc_nodeapplied, {3, 1}, {kw_dispx}, {1.0});
    Definition(4, kw_bc_pressure, {2, 1, 1, 4, -1}, {kw_pressure}, {1.0});
    BcPreprocess();
    EXPECT_EQ(Ints(233, 1), std::vector<int>{0});
    EXPECT_EQ(Ints(db_bc_geometry, 0), (std::vector<int>{2, 1, 1, 2, 2}));
    EXPECT_EQ(Ints(db_bc_geometry, 4), (std::vector<int>{2, 1, 1, 4, -1}));
}

TEST_F(BcStep, NodeListedTwiceGetsItsLoadTwice) {
    SetUpModel(3);
    Node(7, 0, 0, 0);
    Definition(0, kw_bc_nodeapplied, {3, 7, 3, 7}, {kw_dispz}, {-3.0}, {1, 0, 0, 0, 1, 3});
    Time(0.0, 0.5); // factor at t + dt = 0.5: 1.5
    BcApplyStep(0);
    EXPECT_DOUBLE_EQ(Doubles(253, 7)[5], 2 * -3.0 * 1.5);
}

// A fixed displacement writes the target and gives the paired velocity the rate that
// reaches it from the committed state: (target - committed) / dt; both DOFs fixed.
TEST_F(BcStep, FixedDisplacementSetsThePairedVelocity) {
    SetUpModel(3);
    Node(1, 0, 0, 0);
    double s0[6] = {0.1, 0, 0, 0, 0, 0};
    int n = 6;
    MdbAccessRecord(250, 1, nullptr, s0, &n, 0, MdbModePut);
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_dispx}, {0.5});
    Time(0.0, 0.25);
    BcApplyStep(0);
    const std::vector<double> s1 = Doubles(250, 1, 1);
    EXPECT_DOUBLE_EQ(s1[0], 0.5);
    EXPECT_DOUBLE_EQ(s1[3], (0.5 - 0.1) / 0.25);
    EXPECT_EQ(Ints(249, 1), (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(BcState.numberingChanged, 1);
    // Switched inactive: the DOFs are released, the last values stay.
    const double off[] = {1, 0, 0, 0, 1, 0};
    MdbSetDoubles(db_bc_active_time, 0, off, 6);
    BcApplyStep(0);
    EXPECT_EQ(Ints(249, 1), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(Doubles(250, 1, 1)[0], 0.5);
}

TEST_F(BcStep, InitialConditionsActOnlyInTheStartModes) {
    SetUpModel(3);
    Node(1, 0, 0, 0);
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_velx}, {2.0}, {0, 0, 1});
    Definition(1, kw_bc_nodefixed, {3, 1}, {kw_dispy}, {3.0});
    struct Case {
        int mode;
        double velx0;     // slot 0 after the call
        double dispy1;    // slot 1 after the call
        int written;      // output steps written
    };
    const Case cases[] = {{0, 0.0, 3.0, 0}, {1, 2.0, 0.0, 1}, {2, 2.0, 0.0, 1}};
    for (const Case& c : cases) {
        SetUpModel(3);
        Node(1, 0, 0, 0);
        Definition(0, kw_bc_nodefixed, {3, 1}, {kw_velx}, {2.0}, {0, 0, 1});
        Definition(1, kw_bc_nodefixed, {3, 1}, {kw_dispy}, {3.0});
        BcApplyStep(c.mode);
        EXPECT_DOUBLE_EQ(Doubles(250, 1, 0)[3], c.velx0) << c.mode;
        EXPECT_DOUBLE_EQ(Doubles(250, 1, 1)[1], c.dispy1) << c.mode;
        EXPECT_EQ(BcState.initialWritten, c.written) << c.mode;
        MdbFreeAll();
    }
}

TEST_F(BcStep, VariableOutsideTheNodeLayoutStopsTheRun) {
    SetUpModel(3); // no thermal field: temp is not a node variable
    Node(1, 0, 0, 0);
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_temp}, {20.0});
    LogCapture log;
    EXPECT_THROW(BcApplyStep(0), FailureText);
    EXPECT_NE(log.Text().find("The specified bc_type_variable is not a equation variable -->"),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("60"), std::string::npos) << log.Text(); // bc_node_fixed report
}

TEST_F(BcStep, SpringsDampersAndMassesGoToTheDiagonal) {
    SetUpModel(3);
    Node(1, 0, 0, 0);
    double s1[6] = {0, 0, 0.2, 0, 0, 4.0};
    int n = 6;
    MdbAccessRecord(250, 1, nullptr, s1, &n, 1, MdbModePut);
    Definition(0, kw_bc_nodestiffness, {3, 1}, {kw_dispz}, {100.0});
    Definition(1, kw_bc_nodedamping, {3, 1}, {kw_dispz}, {3.0});
    Time(0.0, 0.5);
    BcApplyStep(0);
    const std::vector<double> diag = Doubles(252, 1), rhs = Doubles(253, 1);
    // Spring: k dt on the velocity row, -k u on the residual; damper: c and -c v.
    EXPECT_DOUBLE_EQ(diag[5], 100.0 * 0.5 + 3.0);
    EXPECT_DOUBLE_EQ(rhs[5], -100.0 * 0.2 - 3.0 * 4.0);
}

// The stored unit-cube model: the base is fixed and the top carries four nodal forces.
TEST(BcUnitCube, FixedBaseAndTopLoadThroughTheSetUpAndTheStep) {
    namespace fs = std::filesystem;
    LogCapture log;
    const std::string base =
        (fs::path(QX_MODELS_DIR) / "unit_cube/unit_cube").string();
    JobBasePath = base;
    ModelPath = base + ".vmd";
    int read = 0;
    try {
        read = InpReadModel();
    } catch (const FailureText& stop) {
        FAIL() << stop.what() << log.Text();
    }
    ASSERT_EQ(read, 1) << log.Text();
    MdbSetRecordSizes(NV, NVT);
    const int last = MdbLastIndex(db_node, nullptr, 0);
    for (int node = 0; node <= last; ++node) {
        if (!MdbHasRecord(db_node, node, 0))
            continue;
        std::vector<double> zeros(NVT, 0.0);
        std::vector<int> flags(NV, 0);
        int c = NVT;
        MdbAccessRecord(250, node, nullptr, zeros.data(), &c, 0, MdbModePut);
        c = NVT;
        MdbAccessRecord(250, node, nullptr, zeros.data(), &c, 1, MdbModePut);
        MdbSetDoubles(252, node, zeros.data(), NVT);
        MdbSetDoubles(253, node, zeros.data(), NV);
        MdbSetInts(249, node, flags.data(), NV);
    }
    double t = 0.0, dt = 1.0;
    int one = 1;
    MdbAccessRecord(241, 0, nullptr, &t, &one, 0, MdbModePut);
    MdbAccessRecord(244, 0, nullptr, &dt, &one, 1, MdbModePut);
    BcResetState();
    BcPreprocess();
    BcApplyStep(0);
    const int dz = LayoutOffsets[BlkDisplacement] + 2, vz = LayoutOffsets[BlkVelocity] + 2;
    double total = 0.0;
    for (int node = 1; node <= 8; ++node) {
        const int* flags = MdbGetInts(249, node, 0);
        ASSERT_NE(flags, nullptr);
        const bool base_node = node <= 4;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(flags[LayoutOffsets[BlkDisplacement] + k], base_node ? 1 : 0) << node;
            EXPECT_EQ(flags[LayoutOffsets[BlkVelocity] + k], base_node ? 1 : 0) << node;
        }
        const double load = MdbGetDoubles(253, node, 0)[vz];
        EXPECT_DOUBLE_EQ(load, base_node ? 0.0 : -250.0) << node;
        EXPECT_DOUBLE_EQ(MdbGetDoubles(253, node, 0)[dz], 0.0) << node;
        total += load;
    }
    EXPECT_DOUBLE_EQ(total, -1000.0);
    MdbFreeAll();
    MdbSetRecordSizes(0, 0);
    InpResetSwitches();
}

// A fixed temperature switched inactive keeps its last value and is released; that change
// alone does not ask for a new equation numbering.
TEST_F(BcStep, InactiveFixedTemperatureIsReleasedWithoutRenumbering) {
    SetUpModel(3, true);
    Node(1, 0, 0, 0);
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_temp}, {20.0});
    BcApplyStep(0);
    EXPECT_DOUBLE_EQ(Doubles(250, 1, 1)[6], 20.0);
    EXPECT_EQ(Ints(249, 1)[6], 1);
    BcState.numberingChanged = 0;
    const double off[] = {1, 0, 0, 0, 1, 0};
    MdbSetDoubles(db_bc_active_time, 0, off, 6);
    BcApplyStep(0);
    EXPECT_EQ(Ints(249, 1)[6], 0);
    EXPECT_DOUBLE_EQ(Doubles(250, 1, 1)[6], 20.0);
    EXPECT_EQ(BcState.numberingChanged, 0);
}
