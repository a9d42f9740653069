// Essential and nodal conditions on nodes with local frames: values act along the frame's
// axes, the node records stay in global axes.
#include "bc_fixture.h"

#include "core/inp_layout.h"
#include "core/localcoord.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 2-D node 1 whose frame is turned by 30 degrees: axis 1 = (c, s), axis 2 = (-s, c).
// Layout [dispx, dispy, velx, vely].
class BcLocal : public bctest::BcModel {
protected:
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);

    void SetUpFrame(int transformSwitch = 1) {
        SetUpModel(2);
        ModelSwitchOf(SwDisplacement) = 1;
        ModelSwitchOf(SwVelocity) = 1;
        Node(1, 0, 0);
        const int items[2] = {3, 1};
        MdbSetInts(db_node_local_coord, 0, items, 2);
        const double data[8] = {1, static_cast<double>(transformSwitch), c, s, 0, -s, c, 0};
        MdbSetDoubles(db_node_local_coord_data, 0, data, 8);
        LocalCoordReset();
        LocalCoordSetup(0);
        MdbCopySlot(270, 0, 1); // the step driver's copy at the start of a step
    }
    void TearDown() override {
        LocalCoordReset();
        BcModel::TearDown();
    }
    // Global components of local (a, b).
    void ToGlobal(double a, double b, double* g) const {
        g[0] = c * a - s * b;
        g[1] = s * a + c * b;
    }
};

} // namespace

// The same load given along the frame (`local`) or by its global components puts the same
// global right-hand side on the node, whether or not the node's equations are in the frame.
TEST_F(BcLocal, NodalLoadInTheFrameEqualsTheRotatedGlobalLoad) {
    struct Case {
        int transformSwitch;
        bool local;
        double fx, fy;
    };
    double g[2];
    ToGlobal(3.0, -4.0, g);
    const Case cases[] = {{1, true, 3.0, -4.0}, {1, false, g[0], g[1]}, {0, true, 3.0, -4.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.transformSwitch) + (k.local ? " local" : " global"));
        SetUpFrame(k.transformSwitch);
        std::vector<int> options;
        if (k.local)
            options.push_back(kw_local);
        Definition(0, kw_bc_nodeapplied, {3, 1}, {kw_dispx, kw_dispy}, {k.fx, k.fy},
                   {1, 0, 0, 1, 1, 1}, options);
        BcApplyStep(0);
        const std::vector<double> rhs = Doubles(253, 1);
        EXPECT_NEAR(rhs[2], g[0], 1e-14);
        EXPECT_NEAR(rhs[3], g[1], 1e-14);
        EXPECT_EQ(rhs[0], 0.0);
        EXPECT_EQ(rhs[1], 0.0);
        MdbFreeAll();
    }
}

// A roller: the frame's first displacement component is held at 0.5; the velocity along it
// reaches that from the committed local displacement, the second components keep the values
// the frame record holds for the iterate. Everything goes back to global axes, the frame's
// velocity block keeps the local values, and the flags are those of the frame components.
TEST_F(BcLocal, FixedLocalDisplacementHoldsOnlyTheFrameComponent) {
    SetUpFrame();
    const double dt = 0.25;
    Time(0.0, dt);
    // Committed local displacement (0.1, 0.2); the iterate's local velocity (0.3, 0.4).
    double* f0 = MdbGetDoubles(270, 1, 0);
    double* f1 = MdbGetDoubles(270, 1, 1);
    const int vb = LocalCoordVelocityBlock(), db = LocalCoordDisplacementBlock();
    f0[db] = f1[db] = 0.1;
    f0[db + 1] = 0.2;
    f1[vb] = 0.3;
    f1[vb + 1] = 0.4;
    f1[db + 1] = 0.2 + dt * 0.4;
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_dispx}, {0.5}, {1, 0, 0, 1, 1, 1}, {kw_local});
    BcApplyStep(0);
    const double vx = (0.5 - 0.1) / dt;
    double v[2], u[2];
    ToGlobal(vx, 0.4, v);
    ToGlobal(0.5, 0.2 + dt * 0.4, u);
    const std::vector<double> s1 = Doubles(250, 1, 1);
    EXPECT_NEAR(s1[0], u[0], 1e-14);
    EXPECT_NEAR(s1[1], u[1], 1e-14);
    EXPECT_NEAR(s1[2], v[0], 1e-14);
    EXPECT_NEAR(s1[3], v[1], 1e-14);
    EXPECT_EQ(Ints(249, 1), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_NEAR(Doubles(270, 1, 1)[static_cast<size_t>(vb)], vx, 1e-14);
    EXPECT_NEAR(Doubles(270, 1, 1)[static_cast<size_t>(vb + 1)], 0.4, 1e-14);
    EXPECT_EQ(Ints(269, 1)[2], 2); // both blocks were taken from the frame record
}

// A global component held on a node whose equations are in its frame cannot be held alone:
// the whole velocity group is held, at the values the definition leaves.
TEST_F(BcLocal, GlobalFixOnAFramedNodeHoldsTheWholeVelocityGroup) {
    SetUpFrame();
    Time(0.0, 0.5);
    double s1[4] = {0, 0, 0.6, -0.2};
    int n = 4;
    MdbAccessRecord(250, 1, nullptr, s1, &n, 1, MdbModePut);
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_dispx}, {0.0});
    BcApplyStep(0);
    EXPECT_EQ(Ints(249, 1), (std::vector<int>{1, 0, 1, 1}));
    const std::vector<double> out = Doubles(250, 1, 1);
    EXPECT_NEAR(out[2], 0.0, 1e-15); // (0 - 0) / dt, in global axes
    EXPECT_NEAR(out[3], -0.2, 1e-15);
    EXPECT_EQ(Ints(269, 1)[2], 0);
}

// The other way round: a frame component held on a node whose equations stay global (frame
// switch 0) holds the whole velocity group, so the frame component is met exactly.
TEST_F(BcLocal, FrameFixOnAGloballySolvedNodeHoldsTheWholeVelocityGroup) {
    SetUpFrame(0);
    Time(0.0, 0.5);
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_dispx}, {0.25}, {1, 0, 0, 1, 1, 1}, {kw_local});
    BcApplyStep(0);
    EXPECT_EQ(Ints(249, 1), (std::vector<int>{1, 0, 1, 1}));
    const std::vector<double> out = Doubles(250, 1, 1);
    double v[2];
    ToGlobal(0.25 / 0.5, 0.0, v);
    EXPECT_NEAR(out[2], v[0], 1e-15);
    EXPECT_NEAR(out[3], v[1], 1e-15);
}

// A spring on a node solved in its frame acts along the frame's axes: its stiffness goes to
// the diagonal of the frame component, its force -k u_local to the global right-hand side.
TEST_F(BcLocal, SpringOnAFramedNodeActsAlongTheFrame) {
    SetUpFrame();
    Time(0.0, 0.5);
    double s1[4] = {0.2, 0.1, 0, 0};
    int n = 4;
    MdbAccessRecord(250, 1, nullptr, s1, &n, 1, MdbModePut);
    Definition(0, kw_bc_nodestiffness, {3, 1}, {kw_dispx}, {100.0});
    BcApplyStep(0);
    const double uLocal = c * 0.2 + s * 0.1;
    double f[2];
    ToGlobal(-100.0 * uLocal, 0.0, f);
    const std::vector<double> diag = Doubles(252, 1), rhs = Doubles(253, 1);
    EXPECT_DOUBLE_EQ(diag[2], 100.0 * 0.5);
    EXPECT_EQ(diag[3], 0.0);
    EXPECT_NEAR(rhs[2], f[0], 1e-13);
    EXPECT_NEAR(rhs[3], f[1], 1e-13);
}

// An initial velocity given along the frame sets the committed state in global axes and the
// frame's blocks in local axes (the step's displacement block starts from them); no DOF is
// held by an initial condition.
TEST_F(BcLocal, InitialVelocityAlongTheFrame) {
    SetUpFrame();
    Definition(0, kw_bc_nodefixed, {3, 1}, {kw_velx, kw_dispy}, {2.0, 0.5}, {0, 0, 1},
               {kw_local});
    LogCapture log; // the initial state is written as an output step
    BcApplyStep(1);
    double v[2], u[2];
    ToGlobal(2.0, 0.0, v);
    ToGlobal(0.0, 0.5, u);
    const std::vector<double> s0 = Doubles(250, 1, 0);
    EXPECT_NEAR(s0[0], u[0], 1e-14);
    EXPECT_NEAR(s0[1], u[1], 1e-14);
    EXPECT_NEAR(s0[2], v[0], 1e-14);
    EXPECT_NEAR(s0[3], v[1], 1e-14);
    const std::vector<double> frame = Doubles(270, 1, 0);
    const size_t vb = static_cast<size_t>(LocalCoordVelocityBlock()),
                 db = static_cast<size_t>(LocalCoordDisplacementBlock());
    EXPECT_NEAR(frame[vb], 2.0, 1e-14);
    EXPECT_NEAR(frame[vb + 1], 0.0, 1e-14);
    EXPECT_NEAR(frame[db + 1], 0.5, 1e-14);
    EXPECT_EQ(Ints(249, 1), (std::vector<int>{0, 0, 0, 0}));
}
