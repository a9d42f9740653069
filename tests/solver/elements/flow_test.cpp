// The flow point kernel through the element procedure on one-element models, its continuity
// weight, and the convection of heat with and without streamline upwinding on a chain of
// elements solved here.
#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "analysis/setup.h"
#include "analysis/step.h"
#include "elements/flow.h"
#include "elements/geometry.h"
#include "elements/loop.h"
#include "elements/matstore.h"
#include "solver/core/inp_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

// A one-element quad4 model (a distorted quadrilateral) with the flow field.
class FlowElementTest : public inptest::ModelFiles {
protected:
    static constexpr int n = 4;
    std::vector<double> X = {0.0, 0.0, 1.2, 0.1, 0.1, 0.9, 1.3, 1.1};
    ElemWorkArea work;

    void TearDown() override {
        AnaControl = AnaControlRecord{};
        ElemResetConvection();
        inptest::ModelFiles::TearDown();
    }
    void Build(const std::string& fields, const std::string& material,
               const std::string& options = "") {
        std::string fe;
        for (int a = 0; a < n; a++)
            fe += "node " + std::to_string(a + 1) + " " + std::to_string(X[2 * a]) + " " +
                  std::to_string(X[2 * a + 1]) + "\n";
        fe += "quad4 1 1 1 2 3 4\n";
        Model(std::string(inptest::kHeader2d) + "sys_analysis_field " + fields +
                  "\nsys_analysis_type static\nsys_timestep 0 1 1 1\nmaterial_type 1 " + fields +
                  "\n" + material + options,
              fe.c_str());
        inptest::LogCapture capture;
        ASSERT_EQ(Read(), 1) << failure << capture.Text();
        SetupModel(0);
        ASSERT_GT(NVT, 0);
        FdbCreateTable(1, 0, 30 * NVT + 5);
        FdbCreateTable(1, 1, 30 * NVT + 5);
        Put(244, 0, 0, 0.5);
        Put(244, 0, 1, 0.5);
        int code = -kw_frontal, one = 1, step = 0;
        MdbAccessRecord(219, 0, &code, nullptr, &one, 0, MdbModePut);
        MdbAccessRecord(220, 0, &step, nullptr, &one, 0, MdbModePut);
        AnaControl = AnaControlRecord{};
        AnaControl.analysisType = kw_static;
        AnaControl.dynamicSwitch = -kw_off;
        AnaControl.tangentUpdate = 1;
        AnaControl.iteration = 1;
        ElemBeginLoop(AnaElementLoopSettings());
        SetNodeValues([](const double*, double*) {});
    }
    void Put(int db, int index, int slot, double value) {
        int one = 1;
        MdbAccessRecord(db, index, nullptr, &value, &one, slot, MdbModePut);
    }
    // Both slots from `field`(x, values).
    void SetNodeValues(const std::function<void(const double*, double*)>& field) {
        for (int a = 0; a < n; a++) {
            std::vector<double> v(static_cast<size_t>(NVT), 0.0);
            field(&X[2 * a], v.data());
            for (int slot = 0; slot < 2; slot++) {
                int count = NVT;
                MdbAccessRecord(250, a + 1, nullptr, v.data(), &count, slot, MdbModePut);
            }
        }
    }
    void Run() {
        ElemOpenMatrixStores(ElemSettings);
        ElementProc(1, 0, n, work);
    }
    // The stored stiffness in active-unknown order (order n x UnknownCount).
    std::vector<double> Stiffness() {
        std::vector<double> K(static_cast<size_t>(ElemMatrixRecordSize()) + 64 * 64, 0.0);
        int entries = 0;
        ElemLoadMatrix(2, 1, 0, &entries, K.data());
        EXPECT_EQ(entries, n * UnknownCount * n * UnknownCount);
        return K;
    }
    double Residual(int a, int place) const { return work.vector[a * NV + place]; }
};

const std::string kWater = "prop_viscosity 1 0.5 0\nprop_mass_density 1 2 0\n";

// Exact solutions of the steady equations that the bilinear element carries: a uniform
// stream, and plane Couette flow u = a y with the vorticity -a/2 (convection included, since
// (u.grad)u = 0 there), each with a constant pressure. The point equations hold, so the
// residual vanishes at every unknown.
TEST_F(FlowElementTest, ExactUniformAndShearFlowsLeaveNoResidual) {
    Build("flow_field", kWater);
    ASSERT_EQ(NDOF, 4);
    const int u = LayoutOffsets[BlkVelocity], p = LayoutOffsets[BlkPressure],
              w = LayoutOffsets[BlkVorticity];
    struct Case {
        const char* name;
        double U, V, shear, pressure;
    } cases[] = {{"uniform", 1.5, -0.7, 0.0, 3.0}, {"couette", 0.0, 0.0, 2.0, -1.0}};
    for (const Case& c : cases) {
        SetNodeValues([&](const double* x, double* v) {
            v[u] = c.U + c.shear * x[1];
            v[u + 1] = c.V;
            v[p] = c.pressure;
            v[w] = -0.5 * c.shear;
        });
        Run();
        double largest = 0.0;
        for (int a = 0; a < n; a++)
            for (int k = 0; k < UnknownCount; k++)
                largest = std::max(largest, std::fabs(Residual(a, UnknownList[k])));
        EXPECT_LT(largest, 1e-9) << c.name;
        // The stress of the point: sigma_xy = mu a, sigma_xx = sigma_yy = sigma_zz = -p (the
        // pressure acts out of the plane too).
        const double* h = FdbGetDoubles(1, 1, 1);
        const int s = LayoutOffsets[BlkStress];
        EXPECT_NEAR(h[s + 1], 0.5 * c.shear, 1e-12) << c.name;
        EXPECT_NEAR(h[s + 0], -c.pressure, 1e-12) << c.name;
        EXPECT_NEAR(h[s + 3], -c.pressure, 1e-12) << c.name;
        EXPECT_NEAR(h[s + 5], -c.pressure, 1e-12) << c.name;
    }
}

// Without density the equations are linear (Stokes flow) and f = 0, so the residual of any
// nodal state u must be -K u with the stored stiffness K, which must be symmetric: a check of
// the assembly of L^T L against the gradient of the functional.
TEST_F(FlowElementTest, StokesResidualIsMinusTheStoredStiffnessTimesTheState) {
    Build("flow_field", "prop_viscosity 1 0.5 0\n");
    std::vector<double> state;
    SetNodeValues([&](const double* x, double* v) {
        for (int k = 0; k < UnknownCount; k++)
            v[UnknownList[k]] = std::sin(1.0 + 3.1 * x[0] + 1.7 * k) * std::cos(2.3 * x[1] + k);
    });
    Run();
    const int U = UnknownCount, order = n * U;
    std::vector<double> K = Stiffness();
    double scale = 0.0;
    for (int i = 0; i < order; i++)
        for (int j = 0; j < order; j++) {
            scale = std::max(scale, std::fabs(K[i * order + j]));
            EXPECT_NEAR(K[i * order + j], K[j * order + i], 1e-12 * (1 + std::fabs(K[i * order + j])));
        }
    ASSERT_GT(scale, 0.0);
    for (int a = 0; a < n; a++)
        for (int k = 0; k < U; k++) {
            double Ku = 0.0;
            for (int b = 0; b < n; b++)
                for (int l = 0; l < U; l++)
                    Ku += K[(a * U + k) * order + b * U + l] *
                          MdbGetDoubles(250, b + 1, 1)[UnknownList[l]];
            EXPECT_NEAR(Residual(a, UnknownList[k]), -Ku, 1e-9 * scale) << a << " " << k;
        }
}

TEST(FlowContinuityWeight, FollowsTheDensityOverViscosityRatio) {
    struct Case {
        double rho, mu;
        int thermal;
        double weight;
    } cases[] = {{1000, 0.001, 0, 2000},   {1000, 0.001, 1, 10000}, {60000, 1, 1, 15000},
                 {100000, 1, 1, 15000},    {20000, 1, 1, 10000},    {50000, 1, 1, 10000},
                 {50, 1, 1, 100},          {50, 1, 0, 100},         {700, 1, 0, 700},
                 {700, 1, 1, 700},         {1, 0, 0, 2000}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ElemFlowContinuityWeight(c.rho, c.mu, c.thermal), c.weight)
            << c.rho << "/" << c.mu << " thermal " << c.thermal;
}

} // namespace

namespace {

// Steady convection and conduction on [0, 1] with linear elements (dimension 1, node values
// velocity then temperature): T(0) = 0, T(1) = 1, speed v = 1, rho c = Pe, k = 1, so that
// T = (exp(Pe x) - 1) / (exp(Pe) - 1). The convection matrix comes from the kernel's residual
// (the residual carries the whole operator); conduction is added here.
class ConvectionChain : public ::testing::Test {
protected:
    int savedDimension = 0, savedNV = 0, savedNVT = 0, savedVelocity = 0, savedTemperature = 0;
    int savedContinuum = 0, savedFlow = 0;
    void SetUp() override {
        savedDimension = ModelDimension;
        savedNV = NV;
        savedNVT = NVT;
        savedVelocity = LayoutOffsets[BlkVelocity];
        savedTemperature = LayoutOffsets[BlkTemperature];
        savedContinuum = FieldContinuum;
        savedFlow = FieldFlow;
        ModelDimension = 1;
        NV = NVT = 2;
        LayoutOffsets[BlkVelocity] = 0;
        LayoutOffsets[BlkTemperature] = 1;
        FieldContinuum = 0;
        FieldFlow = 1;
    }
    void TearDown() override {
        ModelDimension = savedDimension;
        NV = savedNV;
        NVT = savedNVT;
        LayoutOffsets[BlkVelocity] = savedVelocity;
        LayoutOffsets[BlkTemperature] = savedTemperature;
        FieldContinuum = savedContinuum;
        FieldFlow = savedFlow;
        ElemResetConvection();
    }
    // Convection residual of one element of length h for nodal temperatures T0, T1 (speed 1).
    static void ElementResidual(double h, double rhoC, const double T[2], double r[2]) {
        const double g = 1.0 / std::sqrt(3.0);
        const double dN[2] = {-1.0 / h, 1.0 / h};
        const double K[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        double U[4] = {1.0, T[0], 1.0, T[1]};
        const double gradT = (T[1] - T[0]) / h;
        double values[2] = {1.0, 0.0}, grad[2] = {0.0, gradT};
        std::vector<double> stiffness(16, 0.0), diagonal(4, 0.0), residual(4, 0.0);
        r[0] = r[1] = 0.0;
        for (double xi : {-g, g}) {
            const double N[2] = {0.5 * (1 - xi), 0.5 * (1 + xi)};
            values[1] = N[0] * T[0] + N[1] * T[1];
            ElemPointInput in;
            in.n = 2;
            in.N = N;
            in.dN = dN;
            in.values = values;
            in.grad = grad;
            in.U0 = in.U1 = U;
            in.w = 0.5 * h;
            ElemPointOutput out;
            out.residual = residual.data();
            out.diagonal = diagonal.data();
            out.stiffness = stiffness.data();
            std::fill(residual.begin(), residual.end(), 0.0);
            ElemConvectionPoint(in, rhoC, K, out);
            r[0] += residual[1];
            r[1] += residual[3];
        }
    }
    // Nodal temperatures of the chain of `elements` at Peclet number `peclet`.
    static std::vector<double> Solve(int elements, double peclet) {
        const int N = elements + 1;
        const double h = 1.0 / elements;
        std::vector<double> A(static_cast<size_t>(N * N), 0.0), b(N, 0.0);
        for (int e = 0; e < elements; e++)
            for (int col = 0; col < 2; col++) {
                const double T[2] = {col == 0 ? 1.0 : 0.0, col == 1 ? 1.0 : 0.0};
                double r[2];
                ElementResidual(h, peclet, T, r);
                for (int row = 0; row < 2; row++) {
                    const double conduction = (row == col ? 1.0 : -1.0) / h;
                    A[(e + row) * N + e + col] += -r[row] + conduction;
                }
            }
        // Dirichlet ends.
        for (int j = 0; j < N; j++)
            A[j] = A[(N - 1) * N + j] = 0.0;
        A[0] = A[(N - 1) * N + N - 1] = 1.0;
        b[N - 1] = 1.0;
        // Gaussian elimination (diagonally sufficient for these tridiagonal systems).
        for (int k = 0; k < N; k++)
            for (int i = k + 1; i < N; i++) {
                const double f = A[i * N + k] / A[k * N + k];
                for (int j = k; j < N; j++)
                    A[i * N + j] -= f * A[k * N + j];
                b[i] -= f * b[k];
            }
        std::vector<double> T(N, 0.0);
        for (int i = N - 1; i >= 0; i--) {
            double v = b[i];
            for (int j = i + 1; j < N; j++)
                v -= A[i * N + j] * T[j];
            T[i] = v / A[i * N + i];
        }
        return T;
    }
    static double Exact(double x, double peclet) { return std::expm1(peclet * x) / std::expm1(peclet); }
};

// The weighting of the convection term sums to the convected heat: for a linear temperature
// the element residuals add up to -rho c v dT/dx h, with and without upwinding.
TEST_F(ConvectionChain, ConvectedHeatOfAnElementIsConserved) {
    for (int upwind : {0, 1}) {
        ElemConvectionUpwind = upwind;
        for (double rhoC : {0.5, 50.0}) {
            const double h = 0.25, T[2] = {1.0, 3.0};
            double r[2];
            ElementResidual(h, rhoC, T, r);
            EXPECT_NEAR(r[0] + r[1], -rhoC * (T[1] - T[0]), 1e-12 * rhoC)
                << "upwind " << upwind << " rho c " << rhoC;
        }
    }
}

// Cell Peclet number 10 (Pe = 200 on 10 elements): the plain weighting makes the temperature
// swing from node to node; the upwind weighting keeps it monotone, inside [0, 1] and within
// 0.05 of the closed form (about 0 up to the last element; the node before the outlet layer
// holds 1/(1 + 2 Pe_cell) = 0.048 with the upwind fraction 1 in place of coth(10) - 1/10).
// At cell Peclet number 0.1 the plain weighting is within 2e-3 of the closed form, the
// upwind weighting (nodally exact up to its fraction's approximation) within 2e-4.
TEST_F(ConvectionChain, UpwindingRemovesTheWigglesAtHighCellPecletNumbers) {
    ElemConvectionUpwind = 0;
    std::vector<double> plain = Solve(10, 200.0);
    bool swings = false;
    for (size_t i = 1; i < plain.size(); i++)
        swings = swings || plain[i] < plain[i - 1] - 0.05 || plain[i] < -0.05;
    EXPECT_TRUE(swings) << "the plain weighting should oscillate";

    ElemConvectionUpwind = 1;
    std::vector<double> upwind = Solve(10, 200.0);
    for (size_t i = 0; i < upwind.size(); i++) {
        EXPECT_GE(upwind[i], -1e-12) << i;
        EXPECT_LE(upwind[i], 1.0 + 1e-12) << i;
        if (i > 0) {
            EXPECT_GE(upwind[i], upwind[i - 1] - 1e-12) << i;
        }
        EXPECT_NEAR(upwind[i], Exact(0.1 * i, 200.0), 0.05) << i;
    }
    for (int on : {0, 1}) {
        ElemConvectionUpwind = on;
        std::vector<double> T = Solve(20, 4.0);
        for (size_t i = 0; i < T.size(); i++)
            EXPECT_NEAR(T[i], Exact(0.05 * i, 4.0), on ? 2e-4 : 2e-3)
                << "upwind " << on << " node " << i;
    }
}

} // namespace

namespace {

// Residual rows L u - f of a point state in the 2-D system (value and gradients in column
// order): zero where the linearised equations hold.
std::vector<double> PointRows(const ElemFlowState& s) {
    ElemFlowSystem sys;
    ElemFlowOperator2D(s, sys);
    std::vector<double> R(static_cast<size_t>(sys.rows), 0.0);
    for (int i = 0; i < sys.rows; i++) {
        double v = -sys.f[i];
        for (int j = 0; j < sys.columns; j++)
            v += sys.Ax[i * kElemFlowWidth + j] * s.grad[j] +
                 sys.Ay[i * kElemFlowWidth + j] * s.grad[kElemFlowWidth + j] +
                 sys.A0[i * kElemFlowWidth + j] * s.value[j];
        R[static_cast<size_t>(i)] = v;
    }
    return R;
}

// A uniform stream (u, v) = (2, -1) under gravity b = (3, -4), held by the hydrostatic pressure
// gradient grad p = rho' b, solves the steady equations. In a transient step it is a steady
// state: with the start equal to the current state every row must still vanish (the body load
// and the start terms both enter the trapezoidal rule), whatever the increment.
TEST(FlowOperator, SteadyStateUnderGravityHoldsInStaticAndTransientSteps) {
    for (int dynamic : {0, 1}) {
        ElemFlowState s;
        s.mu = 0.3;
        s.rho = 1.7;
        s.b[0] = 3.0;
        s.b[1] = -4.0;
        s.value[0] = 2.0;
        s.value[1] = -1.0;
        s.value[2] = 5.0;
        s.grad[2] = s.rho * s.b[0];                  // dp/dx
        s.grad[kElemFlowWidth + 2] = s.rho * s.b[1]; // dp/dy
        s.dynamic = dynamic;
        s.dt = 0.01;
        std::copy(std::begin(s.value), std::end(s.value), s.start);
        std::copy(std::begin(s.grad), std::end(s.grad), s.startGrad);
        const std::vector<double> R = PointRows(s);
        ASSERT_EQ(R.size(), 4u);
        for (size_t i = 0; i < R.size(); i++)
            EXPECT_NEAR(R[i], 0.0, 1e-12) << "dynamic " << dynamic << " row " << i;
        // A change of the velocity over the increment is resisted by 2 rho' du/dt.
        if (dynamic) {
            s.value[0] += 0.5;
            const std::vector<double> moved = PointRows(s);
            EXPECT_NEAR(moved[1], 2 * s.rho * 0.5 / s.dt, 1e-9);
        }
    }
}

} // namespace

namespace {

// Axisymmetric source flow u_r = C/r, u_z = 0 with the pressure gradient that balances its
// convection (dp/dr = rho' C^2 / r^3): divergence-free only with the hoop term u/r, so every
// row vanishes in the axisymmetric system and the continuity row does not in the plane one.
TEST(FlowOperator, AxisymmetricSourceFlowNeedsTheHoopTerm) {
    const double C = 0.8, r = 2.0;
    ElemFlowState s;
    s.mu = 0.4;
    s.rho = 1.3;
    s.r = r;
    s.value[0] = C / r;
    s.grad[0] = -C / (r * r);
    s.grad[2] = s.rho * C * C / (r * r * r);
    s.axisymmetric = 1;
    for (double v : PointRows(s))
        EXPECT_NEAR(v, 0.0, 1e-12);
    s.axisymmetric = 0;
    EXPECT_NEAR(PointRows(s)[0], -C / (r * r), 1e-12);
}

// A fluid node on a fluid-structure interface (bit 4 of its face-link flags, in a model with
// both fields) keeps its velocity rows and columns out of the flow matrix: its rows hold only
// the tiny diagonal 1e-19 per point, and no other row couples to its velocities.
TEST_F(FlowElementTest, InterfaceNodeVelocitiesStayOutOfTheFlowMatrix) {
    Build("flow_field", kWater);
    const int savedContinuum = FieldContinuum;
    FieldContinuum = 1;
    int flags[1] = {4}, one = 1;
    MdbAccessRecord(247, 1, flags, nullptr, &one, 0, MdbModePut);
    const int u = LayoutOffsets[BlkVelocity], p = LayoutOffsets[BlkPressure];
    SetNodeValues([&](const double* x, double* v) {
        v[u] = 1.0 + x[1];
        v[u + 1] = 0.3 * x[0];
        v[p] = 2.0 * x[0];
    });
    Run();
    FieldContinuum = savedContinuum;
    const int U = UnknownCount, order = n * U;
    std::vector<double> K = Stiffness();
    int velocityUnknown[2] = {-1, -1};
    for (int k = 0; k < U; k++)
        if (UnknownList[k] == u || UnknownList[k] == u + 1)
            velocityUnknown[UnknownList[k] - u] = k;
    ASSERT_GE(velocityUnknown[0], 0);
    ASSERT_GE(velocityUnknown[1], 0);
    double coupled = 0.0;
    for (int k : velocityUnknown)
        for (int j = 0; j < order; j++) {
            const double row = K[k * order + j], column = K[j * order + k];
            if (j == k) {
                EXPECT_NEAR(row, 4e-19, 1e-25); // 1e-19 from each of the 2 x 2 points
                continue;
            }
            EXPECT_EQ(row, 0.0) << j;
            EXPECT_EQ(column, 0.0) << j;
        }
    // The other nodes' velocities still couple among themselves.
    for (int j = 0; j < order; j++)
        coupled = std::max(coupled, std::fabs(K[(U + velocityUnknown[0]) * order + j]));
    EXPECT_GT(coupled, 0.0);
    // The interface node's velocity rows carry the momentum balance as a residual.
    EXPECT_NE(Residual(0, u), 0.0);
}

} // namespace
