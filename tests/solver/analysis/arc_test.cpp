// Arc-length control: its formulas, and the step driver tracing the load path of a
// softening spring whose load approaches an asymptote, where load stepping cannot go on.
#include "analysis/arc.h"
#include "analysis/control.h"
#include "analysis/step.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/thr.h"
#include "equations/sol.h"
#include "physics/bc.h"
#include "solver/core/inp_test_support.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ArcFormulas, ClampKeepsIncrementsWithinTheLimits) {
    ArcReset();
    ArcControl.maxFactor = 3.0;
    ArcControl.minFactor = 0.001;
    const std::pair<double, double> cases[] = {
        {5.0, 3.0}, {-5.0, -3.0}, {0.5, 0.5}, {1e-5, 0.001}, {-1e-5, -0.001},
        {0.0, -0.001}, // the sign of 0 counts as negative
    };
    for (auto [in, out] : cases) {
        double x = in;
        ArcClampFactor(&x);
        EXPECT_EQ(x, out) << in;
    }
}

TEST(ArcFormulas, QuadraticRootsAndFailures) {
    inptest::LogCapture log;
    double r1 = 0, r2 = 0;
    int code = -1;
    ArcSolveQuadratic(1, -3, 2, &r1, &r2, &code); // (x - 1)(x - 2)
    EXPECT_EQ(code, 0);
    EXPECT_DOUBLE_EQ(r1, 1.0);
    EXPECT_DOUBLE_EQ(r2, 2.0);
    ArcSolveQuadratic(0, 2, -4, &r1, &r2, &code);
    EXPECT_EQ(code, 1);
    EXPECT_DOUBLE_EQ(r1, 2.0);
    ArcSolveQuadratic(1, 0, 1, &r1, &r2, &code);
    EXPECT_EQ(code, 2);
    ArcSolveQuadratic(0, 0, 1, &r1, &r2, &code);
    EXPECT_EQ(code, 2);
    EXPECT_NE(log.Text().find("Arc length no real solution found - increment load too big ?\n"),
              std::string::npos);
    EXPECT_NE(log.Text().find("Arc length no solution found - increment load too big ?\n"),
              std::string::npos);
}

TEST(ArcFormulas, AdaptationAfterConvergedAndFailedAttempts) {
    ArcReset();
    ArcControl.method = 2;
    ArcControl.maxFactor = 3.0;
    ArcControl.minFactor = 0.001;
    ArcControl.lastArc = 1.0;
    ArcControl.minArc = 0.01;
    ArcControl.maxArc = 5.0;
    ArcControl.loadFactor = 0.7;
    struct Case {
        int iteration;
        int converged;
        double tolerance, errorNorm;
        double factor; // expected
    };
    const Case cases[] = {
        {3, 1, 0.001, 0.0, std::sqrt(5.0 / 2.0)}, // limit 10
        {1, 1, 0.001, 0.0, 3.0},                  // 100, limited to maxFactor
        {9, 1, 0.001, 0.0, std::sqrt(5.0 / 8.0)},
        {2, 0, 0.001, 1.0, 0.25},                 // early failure quarters the arc
        {5, 0, 0.001, 0.004, 0.25 * 0.25},        // tolerance / norm, cumulative
        {5, 0, 0.001, 1.0, 0.25 * 0.25 * 0.05},   // ratio limited below by 0.05
    };
    for (const Case& c : cases) {
        double factor = 0;
        ArcAdaptLength(c.iteration, 10, c.tolerance, c.errorNorm, &factor, c.converged);
        EXPECT_NEAR(factor, c.factor, 1e-12) << c.iteration << " " << c.converged;
        EXPECT_NEAR(ArcControl.arcLength, std::min(std::max(c.factor, 0.01), 5.0), 1e-12);
    }
    EXPECT_EQ(ArcControl.savedLoadFactor, 0.7);
}

// Stand-in physics: every displacement component is a softening spring with internal force
// g(u) = u / (1 + u), loaded by lambda x P with P = 0.5 marked for arc-length control. The
// equilibrium path lambda P = u / (1 + u) approaches lambda = 2 as u grows without bound.
constexpr double kP = 0.5;
double Force(double u) {
    return u / (1 + u);
}
double Tangent(double u) {
    return 1 / ((1 + u) * (1 + u));
}

void SpringLoop(const ElemLoopSettings&) {
    const int vel = LayoutOffsets[BlkVelocity];
    const int disp = LayoutOffsets[BlkDisplacement];
    const int arc = LayoutOffsets[BlkArcLength];
    int last = MdbLastIndex(1, nullptr, 0);
    for (int n = 0; n <= last; n++) {
        double* r = MdbGetDoubles(253, n, 0);
        double* v = MdbGetDoubles(250, n, 1);
        if (!r || !v)
            continue;
        for (int c = 0; c < ModelDimension; c++) {
            r[vel + c] += BcState.arcLengthFactor * kP - Force(v[disp + c]);
            r[arc + c] += kP;
        }
    }
}

// The Newton solves of the velocity form (tangent x dt), in the three solve modes.
int SpringSolve(int mode, double dt, int) {
    const int vel = LayoutOffsets[BlkVelocity];
    const int disp = LayoutOffsets[BlkDisplacement];
    const int arc = LayoutOffsets[BlkArcLength];
    double sum = 0;
    int last = MdbLastIndex(1, nullptr, 0);
    for (int n = 0; n <= last; n++) {
        double* r = MdbGetDoubles(253, n, 0);
        double* v = MdbGetDoubles(250, n, 1);
        double* inc = MdbGetDoubles(251, n, 0);
        if (!r || !v || !inc)
            continue;
        for (int c = 0; c < ModelDimension; c++) {
            const double k = Tangent(v[disp + c]) * dt;
            if (mode == 2) {
                double x = r[arc + c] / k;
                v[arc + c] = x;
                inc[vel + c] = x;
                sum += x * x;
                continue;
            }
            double x = r[vel + c] / k;
            v[vel + c] += x;
            inc[vel + c] = x;
            if (mode == 1) {
                v[arc + NDOF + c] = x;
                sum += x * x;
            }
        }
    }
    SolverWorkspace.solutionNorm = mode != 0 ? std::sqrt(sum) * dt : 0.0;
    return 0;
}

void Nothing(int) {}

// The converged states: (load factor, displacement of node 1 along x).
std::vector<std::pair<double, double>> path;
void RecordStep(int) {
    path.push_back({ArcControl.loadFactor,
                    MdbGetDoubles(250, 1, 0)[LayoutOffsets[BlkDisplacement]]});
}

const char* kMesh = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                    "node 5 0 0 1\nnode 6 1 0 1\nnode 7 1 1 1\nnode 8 0 1 1\n"
                    "hexa8 1 1 1 2 4 3 5 6 8 7\n";

class ArcDriverTest : public inptest::ModelFiles {
  protected:
    void SetUp() override {
        ModelFiles::SetUp();
        AnaResetServices();
        ArcReset();
        AnaStepServices.elementLoop = SpringLoop;
        AnaStepServices.solveSystem = SpringSolve;
        AnaStepServices.applyStep = Nothing;
        AnaStepServices.writeStepResults = RecordStep;
        path.clear();
        ThrOverrideThreadCount(1);
    }
    void TearDown() override {
        ThrOverrideThreadCount(0);
        AnaResetServices();
        ArcReset();
        ModelFiles::TearDown();
    }
};

TEST_F(ArcDriverTest, SphericalArcTracesTheSofteningPathTowardsItsAsymptote) {
    // Thirty table steps, automatic control; the first arc from the first predictor. The
    // smallest load-factor increment (third value) is lowered to 1e-9: it also bounds every
    // correction from below, so the default 0.001 cannot meet this tight tolerance.
    Model("data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
          "sys_analysis_type static\nmaterial_type 1 continuum_field\n"
          "prop_young_modulus 1 1000 0\nprop_poisson_ratio 1 0.3 0\n"
          "sys_timestep 0 30 1 1\nsys_timestep_controls 1e-6 10\n"
          "sys_timestep_automatic 1e-6 1\nbc_arclength 0 2 0 1e-9\n",
          kMesh);
    inptest::LogCapture capture;
    ASSERT_EQ(InpReadModel(), 1) << capture.Text();
    ASSERT_TRUE(ArcLengthActive);
    int result = -1;
    try {
        result = AnaSolveSteps();
    } catch (const FailureText&) {
    }
    const std::string log = capture.Text();
    ASSERT_EQ(result, 0) << log;
    EXPECT_NE(log.find(" load fac="), std::string::npos) << log;
    EXPECT_NE(log.find(" loadfac "), std::string::npos) << log;
    ASSERT_GE(path.size(), 20u) << log;
    // Every converged state lies on the equilibrium path (tolerance 1e-6 on the residual).
    double previousLambda = 0, previousU = 0;
    for (auto [lambda, u] : path) {
        EXPECT_NEAR(lambda * kP, Force(u), 1e-6) << lambda << " " << u;
        EXPECT_GT(lambda, previousLambda);
        EXPECT_GT(u, previousU);
        EXPECT_LT(lambda, 2.0);
        previousLambda = lambda;
        previousU = u;
    }
    // The arc (not the load) is what the steps keep: near the asymptote the load factor
    // creeps while the displacement still grows by whole arcs.
    EXPECT_GT(path.back().second, 10.0) << log;
    EXPECT_GT(path.back().first, 1.8);
}

} // namespace
