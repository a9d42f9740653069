// Creep of a unit cube under constant tension, against the closed form of the power law.
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>

// Power creep A = 1e-10, n = 3, m = 1, the load of 100 rising over a first step of T = 1e-4
// and then held: eps_cr = A sigma^n (T m/(n + m) + t - T)^m = 1e-4 (t - T + T/4) after every
// step. Tolerance 1 % of the creep strain (sub-step error, equilibrium tolerance 1e-5, float
// storage of the results, with a floor of 1e-8 on the displacement after the loading step);
// the stress within 1e-3 of 100.
TEST(Verification, CubeUnderConstantStressCreepsAtThePowerLaw) {
    const double kLoadStep = 1e-4; // the first step, which applies the load
    verify::ModelRun run("creep_cube");
    QX_RUN_OK(run);
    verify::ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GE(r.steps.size(), 11u);
    const int uz = r.Item("dispz"), czz = r.Item("creps_zz"), cxx = r.Item("creps_xx"),
              szz = r.Item("sig_zz");
    ASSERT_GE(uz, 0);
    ASSERT_GE(czz, 0);
    for (const verify::Step& s : r.steps) {
        const double t = s.time;
        if (t <= 0)
            continue;
        const double creep = 1e-4 * (t - kLoadStep + kLoadStep / 4);
        for (int node = 1; node <= 8; ++node) {
            ASSERT_TRUE(s.present[node]) << node;
            const std::vector<float>& v = s.values[node];
            EXPECT_NEAR(v[szz], 100.0, 1e-3) << "t " << t;
            EXPECT_NEAR(v[czz], creep, 0.01 * creep + 1e-10) << "t " << t << " node " << node;
            EXPECT_NEAR(v[cxx], -creep / 2, 0.01 * creep + 1e-10) << "t " << t;
            if (node >= 5) {
                EXPECT_NEAR(v[uz], 100.0 / 200000 + creep, 0.01 * creep + 1e-8) << "t " << t;
            }
        }
    }
    EXPECT_NEAR(r.steps.back().time, 5.0, 1e-9);
}
