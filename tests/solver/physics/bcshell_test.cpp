// Shell face loads: loads on a shell's own surface against their totals, the hand-off from
// the natural loads, the element-array addressing and a force given in the nodes' frames.
#include "physics/bcnatural.h"

#include "bc_fixture.h"

#include "core/inp_layout.h"
#include "core/localcoord.h"

#include <cmath>

namespace {

// A flat shell4 in the plane z = 1: nodes (0,0), (2,0), (0,1.5), (2,1.5) in row-wise order,
// area 3, normal +z. Layout [disp x3, vel x3, temp].
class BcShell : public bctest::BcModel {
protected:
    std::vector<double> X, values, residual, diagonal, matrix;
    static constexpr int kNodes = 4;
    static constexpr double kArea = 3.0;

    void SetUp() override {
        SetUpModel(3, true);
        ModelSwitchOf(SwDisplacement) = 1;
        ModelSwitchOf(SwVelocity) = 1;
        ModelSwitchOf(SwTemperature) = 1;
        const double xy[4][2] = {{0, 0}, {2, 0}, {0, 1.5}, {2, 1.5}};
        for (int a = 0; a < kNodes; ++a) {
            Node(a + 1, xy[a][0], xy[a][1], 1.0);
            X.insert(X.end(), {xy[a][0], xy[a][1], 1.0});
        }
        Element(1, db_shell4, {1, 2, 3, 4});
        values.assign(kNodes * NVT, 0.0);
    }
    void TearDown() override {
        LocalCoordReset();
        BcModel::TearDown();
    }
    // One call of the shell face loads for `kind` with its values and variables.
    void Apply(int kind, std::vector<double> v, std::vector<int> variables = {},
               bool local = false) {
        residual.assign(kNodes * NV, 0.0);
        diagonal.assign(kNodes * NV, 0.0);
        matrix.assign(kNodes * NV * kNodes * NV, 0.0);
        int codes = 0, kinds = 0;
        static const int nodes[4] = {1, 2, 3, 4};
        BcShellFaceLoad L;
        L.element = 1;
        L.type = db_shell4;
        L.nodeCount = kNodes;
        L.nodes = nodes;
        L.coordinates = X.data();
        L.nodeValues = values.data();
        L.residual = residual.data();
        L.diagonal = diagonal.data();
        L.matrix = matrix.data();
        L.kind = kind;
        L.values = v.data();
        L.valueCount = static_cast<int>(v.size());
        L.variables = variables.data();
        L.variableCount = static_cast<int>(variables.size());
        L.codes = MdbGetIntsLen(221, 0, 0, &codes);
        L.kinds = MdbGetIntsLen(223, 0, 0, &kinds);
        L.slots = std::min(codes, kinds);
        L.local = local;
        BcShellFaceLoads(L);
    }
    double Total(int row) const {
        double s = 0.0;
        for (int a = 0; a < kNodes; ++a)
            s += residual[a * NV + row];
        return s;
    }
    double TotalDiagonal(int row) const {
        double s = 0.0;
        for (int a = 0; a < kNodes; ++a)
            s += diagonal[a * NV + row];
        return s;
    }
    void SetTemperature(double T) {
        for (int a = 0; a < kNodes; ++a)
            values[a * NVT + 6] = T;
    }
};

} // namespace

// Pressure p: -p A n with the reference point on the normal's side, +p A n on the other.
TEST_F(BcShell, PressureTotalsFollowTheReferencePoint) {
    const double p = 2.5;
    struct Case {
        double refZ;
        double sign;
    };
    for (const Case c : {Case{4.0, -1.0}, Case{-3.0, 1.0}}) {
        SCOPED_TRACE(c.refZ);
        Apply(kw_bc_pressure, {p, 0.7, 0.4, c.refZ}, {kw_pressure});
        EXPECT_NEAR(Total(3), 0.0, 1e-13);
        EXPECT_NEAR(Total(4), 0.0, 1e-13);
        EXPECT_NEAR(Total(5), c.sign * p * kArea, 1e-12);
        // Consistent loads of a bilinear element: a quarter per corner.
        for (int a = 0; a < kNodes; ++a)
            EXPECT_NEAR(residual[a * NV + 5], c.sign * p * kArea / 4, 1e-12);
    }
}

// Convection at T = T_inf and radiation at theta = T_env - T0 add no load, only their
// diagonal terms; a flux adds q A to the temperature rows and nothing to the diagonal.
TEST_F(BcShell, ThermalKindsAtEquilibriumAddOnlyTheirDiagonal) {
    const double h = 7.0, Tinf = 40.0;
    SetTemperature(Tinf);
    Apply(kw_bc_convection, {h, Tinf}, {kw_temp});
    EXPECT_NEAR(Total(6), 0.0, 1e-12);
    EXPECT_NEAR(TotalDiagonal(6), h * kArea, 1e-12);
    EXPECT_NEAR(matrix[6 * kNodes * NV + 6], diagonal[6], 1e-15);

    const double sigma = 5.67e-8, eps = 0.8, Tenv = 300.0, T0 = -273.15;
    SetTemperature(Tenv);
    Apply(kw_bc_radiation, {0, 0, sigma, eps, Tenv, T0}, {kw_temp});
    EXPECT_NEAR(Total(6), 0.0, 1e-9);
    const double theta = Tenv - T0;
    EXPECT_NEAR(TotalDiagonal(6), 4 * sigma * eps * theta * theta * theta * kArea, 1e-9);

    Apply(kw_bc_flux, {11.0}, {kw_temp});
    EXPECT_NEAR(Total(6), 11.0 * kArea, 1e-12);
    EXPECT_EQ(TotalDiagonal(6), 0.0);
}

// A force of traction f on the surface totals f A on the velocity rows; a variable that is
// not an unknown is named and adds nothing.
TEST_F(BcShell, SurfaceForceAndAnUnknownVariable) {
    Apply(kw_bc_force, {1.0, -2.0}, {kw_dispx, kw_dispz});
    EXPECT_NEAR(Total(3), 1.0 * kArea, 1e-12);
    EXPECT_NEAR(Total(4), 0.0, 1e-15);
    EXPECT_NEAR(Total(5), -2.0 * kArea, 1e-12);
    bctest::LogCapture log;
    Apply(kw_bc_force, {1.0}, {kw_voltage});
    EXPECT_NE(log.Text().find("The specified bc_type_variable is not part of the unknown!"),
              std::string::npos);
    EXPECT_EQ(Total(3), 0.0);
}

// With two values per variable the element arrays still have one row per variable: the
// temperature at place 12 is row 6 (places / values per variable), as in every other
// element routine.
TEST_F(BcShell, ElementArraysAreAddressedByVariable) {
    LayoutWidth = 2;
    NV = 7;
    NVT = 14;
    LayoutOffsets[BlkDisplacement] = 0;
    LayoutOffsets[BlkVelocity] = 6;
    LayoutOffsets[BlkTemperature] = 12;
    values.assign(kNodes * NVT, 0.0);
    Apply(kw_bc_flux, {2.0}, {kw_temp});
    EXPECT_NEAR(Total(6), 2.0 * kArea, 1e-12);
    for (int a = 0; a < kNodes; ++a)
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(residual[a * NV + row], 0.0);
}

// The natural loads hand a definition on a shell's own surface (item 0, a geometric face
// holding the shell (item 5), and item 1 on a shell) to the shell face loads when the shell flag is set; without the flag neither adds
// anything (the fault the element procedure had: it passed the flag 0 for every element).
TEST_F(BcShell, NaturalLoadsHandShellSurfacesOver) {
    const double p = 3.0;
    const int onFace = 1; // geometric face 0 holds element 1
    MdbSetInts(db_faceelement, 0, &onFace, 1);
    for (const std::vector<int>& item :
         {std::vector<int>{0, 1}, std::vector<int>{1, 1, 0}, std::vector<int>{5, 0}})
        for (unsigned char flag : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "item " << item[0] << " flag " << int(flag));
            Definition(0, kw_bc_pressure, item, {kw_pressure}, {p, 0, 0, 5});
            const int list[1] = {0};
            MdbSetInts(233, 1, list, 1);
            residual.assign(kNodes * NV, 0.0);
            diagonal.assign(kNodes * NV, 0.0);
            matrix.assign(kNodes * NV * kNodes * NV, 0.0);
            static const int nodes[4] = {1, 2, 3, 4};
            double thickness = 1.0;
            BcApplyNaturalLoads(1, db_shell4, kNodes, kNodes, nodes, 1, MdbGetInts(233, 1, 0),
                                X.data(), values.data(), diagonal.data(), matrix.data(),
                                residual.data(), thickness, flag);
            EXPECT_NEAR(Total(5), flag ? -p * kArea : 0.0, 1e-12);
        }
}

// A `local` force on a node with a frame acts along the frame's axes: the frame of node 1 is
// turned by 90 degrees about z (axis 1 = y), so its share of a local x traction goes to y;
// the nodes without a frame keep global components.
TEST_F(BcShell, LocalForceIsTurnedByTheNodeFrames) {
    const int items[2] = {3, 1};
    MdbSetInts(db_node_local_coord, 0, items, 2);
    const double data[8] = {1, 1, 0, 1, 0, -1, 0, 0};
    MdbSetDoubles(db_node_local_coord_data, 0, data, 8);
    LocalCoordReset();
    LocalCoordSetup(0);
    ASSERT_GT(LocalCoordTransformedCount(), 0);
    Apply(kw_bc_force, {4.0}, {kw_dispx}, true);
    const double share = 4.0 * kArea / 4;
    EXPECT_NEAR(residual[0 * NV + 3], 0.0, 1e-12);
    EXPECT_NEAR(residual[0 * NV + 4], share, 1e-12);
    for (int a = 1; a < kNodes; ++a) {
        EXPECT_NEAR(residual[a * NV + 3], share, 1e-12);
        EXPECT_NEAR(residual[a * NV + 4], 0.0, 1e-12);
    }
    // Without `local` the same force is global everywhere.
    Apply(kw_bc_force, {4.0}, {kw_dispx}, false);
    EXPECT_NEAR(residual[0 * NV + 3], share, 1e-12);
}
