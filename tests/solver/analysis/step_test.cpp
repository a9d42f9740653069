// The step driver with stand-in physics: every node is a unit spring in each direction
// loaded by a force F, so one Newton correction reaches equilibrium.
#include "analysis/control.h"
#include "analysis/step.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/thr.h"
#include "solver/core/inp_test_support.h"

#include <cmath>
#include <regex>
#include <vector>

namespace {
double springForce = 1.0; // nodal force of the stand-in physics
int failSolves = 0;       // the next solves that fail
std::vector<int> failing; // ordinal numbers (1, 2, ...) of solves that fail
int solves = 0;

// Residual of every velocity unknown: F - k u, with the displacement from slot 1.
void springLoop(const ElemLoopSettings&) {
    const int vel = LayoutOffsets[BlkVelocity];
    const int disp = LayoutOffsets[BlkDisplacement];
    int last = MdbLastIndex(1, nullptr, 0);
    for (int n = 0; n <= last; n++) {
        double* r = MdbGetDoubles(253, n, 0);
        double* v = MdbGetDoubles(250, n, 1);
        if (!r || !v)
            continue;
        for (int c = 0; c < ModelDimension; c++)
            r[vel + c] += springForce - v[disp + c];
    }
}

// The exact Newton correction of the spring: dv = r / (k dt).
int springSolve(int, double dt, int) {
    ++solves;
    for (int f : failing)
        if (f == solves)
            return 1;
    if (failSolves > 0) {
        failSolves--;
        return 1;
    }
    const int vel = LayoutOffsets[BlkVelocity];
    int last = MdbLastIndex(1, nullptr, 0);
    for (int n = 0; n <= last; n++) {
        double* r = MdbGetDoubles(253, n, 0);
        double* v = MdbGetDoubles(250, n, 1);
        double* inc = MdbGetDoubles(251, n, 0);
        if (!r || !v || !inc)
            continue;
        for (int c = 0; c < ModelDimension; c++) {
            inc[vel + c] = r[vel + c] / dt;
            v[vel + c] += inc[vel + c];
        }
    }
    return 0;
}

void nothing(int) {}

// A solve that reports success and changes nothing (a quiet failure of a solver route).
int idleSolve(int, double, int) {
    ++solves;
    return 0;
}

const char* kMesh = "node 1 0 0 0\nnode 2 1 0 0\nnode 3 1 1 0\nnode 4 0 1 0\n"
                    "node 5 0 0 1\nnode 6 1 0 1\nnode 7 1 1 1\nnode 8 0 1 1\n"
                    "hexa8 1 1 1 2 4 3 5 6 8 7\n";

std::string header(const std::string& steps) {
    return "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type static\nmaterial_type 1 continuum_field\n"
           "prop_young_modulus 1 1000 0\nprop_poisson_ratio 1 0.3 0\n" +
           steps;
}

class StepDriverTest : public inptest::ModelFiles {
protected:
    void SetUp() override {
        ModelFiles::SetUp();
        AnaResetServices();
        AnaStepServices.elementLoop = springLoop;
        AnaStepServices.solveSystem = springSolve;
        AnaStepServices.applyStep = nothing;
        AnaStepServices.writeStepResults = nothing;
        springForce = 1.0;
        failSolves = 0;
        failing.clear();
        solves = 0;
        ThrOverrideThreadCount(2);
    }
    void TearDown() override {
        ThrOverrideThreadCount(0);
        AnaResetServices();
        ModelFiles::TearDown();
    }
    // Reads the model and runs the driver; returns its result, or -1 for a fatal stop.
    int Run(const std::string& vmd, std::string& log) {
        Model(vmd, kMesh);
        inptest::LogCapture capture;
        int result = -1;
        EXPECT_EQ(InpReadModel(), 1) << capture.Text();
        try {
            result = AnaSolveSteps();
        } catch (const FailureText&) {
            result = -1;
        }
        log = capture.Text();
        return result;
    }
    // The dt of every attempt, from the "Time/Step=" lines.
    static std::vector<double> Increments(const std::string& log) {
        std::vector<double> out;
        std::regex line("current inc=([0-9.e+-]+)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
             it != std::sregex_iterator(); ++it)
            out.push_back(std::stod((*it)[1]));
        return out;
    }
};
} // namespace

TEST_F(StepDriverTest, NewtonReachesTheSpringEquilibrium) {
    std::string log;
    EXPECT_EQ(Run(header("sys_timestep 0 1 1 1\nsys_timestep_controls 0.001 10\n"), log), 0)
        << log;
    EXPECT_NE(log.find("Time/Step=1 current inc=1 iteration limit=10 error norm "
                       "tolerance=0.001\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Iteration 1 error_norm 1 (lhs=0"), std::string::npos) << log;
    EXPECT_NE(log.find("Iteration 2 error_norm 0 (lhs="), std::string::npos) << log;
    EXPECT_EQ(log.find("Iteration 3"), std::string::npos) << log;
    // Committed displacement u = F / k at every node.
    const int disp = LayoutOffsets[BlkDisplacement];
    for (int n = 1; n <= 8; n++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(MdbGetDoubles(250, n, 0)[disp + c], 1.0, 1e-12);
}

TEST_F(StepDriverTest, WithoutControlsNoIterationRunsAndTheRunFails) {
    std::string log;
    EXPECT_EQ(Run(header("sys_timestep 0 1 1 1\n"), log), 1);
    EXPECT_NE(log.find("Fail to converge at the max iteration step, reduce time/step or use "
                       "automatic control.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Iteration 1"), std::string::npos);
}

TEST_F(StepDriverTest, MissingTimeStepIsFatal) {
    std::string log;
    EXPECT_EQ(Run(header("sys_timestep_controls 0.001 10\n"), log), -1);
    EXPECT_NE(log.find("Error! System solution or iteration control does not exist!\n"),
              std::string::npos)
        << log;
}

TEST_F(StepDriverTest, AutomaticSteppingGrowsAndCutsTheStep) {
    // Unloaded springs converge at iteration 1 of 10: a converged sub-step grows dt by
    // 1 + 0.75 * 9 / 10 = 1.675. A failed solve halves dt, or multiplies it by 0.75 when a
    // sub-step of the table step has converged since the last reduction. The last sub-step
    // is cut to end at the table step's end.
    springForce = 0.0;
    failing = {1, 2, 4};
    std::string log;
    EXPECT_EQ(Run(header("sys_timestep 0 100 0 100\nsys_timestep_controls 0.001 10\n"
                         "sys_timestep_automatic 0.001 1000\n"),
                  log),
              0)
        << log;
    std::vector<double> expected = {100, 50, 25, 41.875, 31.40625, 43.59375};
    std::vector<double> dts = Increments(log);
    ASSERT_EQ(dts.size(), expected.size()) << log;
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_NEAR(dts[i], expected[i], 1e-5 * expected[i]) << i << "\n" << log; // "%g"
}

TEST_F(StepDriverTest, FailureAtTheMinimumStepFailsTheRun) {
    failSolves = 1000;
    std::string log;
    EXPECT_EQ(Run(header("sys_timestep 0 1 1 1\nsys_timestep_controls 0.001 10\n"
                         "sys_timestep_automatic 0.3 1\n"),
                  log),
              1);
    EXPECT_NE(log.find("Automatic stepping control failed to converge at the minimum step "
                       "size!\n"),
              std::string::npos)
        << log;
}

// A solve that leaves every increment at zero while the residual stays at the full load has
// not converged, whatever the zero increment suggests: the run fails.
TEST_F(StepDriverTest, ZeroIncrementsWithTheFullResidualDoNotConverge) {
    AnaStepServices.solveSystem = idleSolve;
    std::string log;
    EXPECT_EQ(Run(header("sys_timestep 0 1 1 1\nsys_timestep_controls 0.001 5\n"), log), 1)
        << log;
    EXPECT_NE(log.find("Fail to converge at the max iteration step"), std::string::npos) << log;
    EXPECT_NE(log.find("Iteration 5 error_norm 4.89898 (lhs=0 "), std::string::npos) << log;
}
