// Creep laws and the creep integration of a point, against the closed form of the power law
// under constant stress: eps_cr = A sigma^n t^m.
#include "physics/mat.h"
#include "support/log_capture.h"

#include "core/mat.h"
#include "core/mdb.h"
#include "core/runtime.h"
#include "mat_test_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kDbYoung = 75;
constexpr int kDbVonMises = 99;
constexpr int kDbIsotropicHardening = 94;
constexpr int kDbCreep = 100;
constexpr int kDbCreepControls = 101;
constexpr int kMaterial = 1;
constexpr int kLinear = 0x40000024;

class MatCreep : public ::testing::Test {
  protected:
    void SetUp() override {
        MatTestResetModel();
        MatResetLayout();
        MatLayout.creepState = 0;
        MatLayout.epsPlastic = 0;
    }
    void TearDown() override {
        MatResetLayout();
        MatTestResetModel();
    }
};

void PutStepIncrement(double dt) {
    double v[1] = {dt};
    int count = 1;
    MdbAccessRecord(244, 0, nullptr, v, &count, 1, MdbModePut);
}

// A point held at a uniaxial stress (nu = 0) while time runs: every step the three normal
// strains are corrected with the elastic compliance until the stress is the target.
struct Bar {
    double E = 2e5;
    double startValues[4] = {}, values[4] = {};
    double startHistory[14] = {}, history[14] = {};
    double startStress[9] = {}, stress[9] = {};
    double startTotal[9] = {}, dStrain[9] = {}, total[9] = {};
    double startElastic[9] = {}, dElastic[9] = {};
    double startPlastic[9] = {}, dPlastic[9] = {};
    double startCreep[9] = {}, creep[9] = {};
    double startBack[9] = {}, back[9] = {};
    double damage = 0, epsPlastic = 0, yield = 0, tangent[36] = {};
    double normal[3] = {0, 0, 1}, reference[6] = {1, 0, 0, 0, 1, 0};
    MaterialPointState s;

    Bar() {
        s.element = 3;
        s.material = kMaterial;
        s.startValues = startValues;
        s.values = values;
        s.startHistory = startHistory;
        s.history = history;
        s.startStress = startStress;
        s.stress = stress;
        s.startTotalStrain = startTotal;
        s.strainIncrement = dStrain;
        s.totalStrain = total;
        s.startElasticStrain = startElastic;
        s.elasticIncrement = dElastic;
        s.startPlastic = startPlastic;
        s.plasticIncrement = dPlastic;
        s.startCreep = startCreep;
        s.creep = creep;
        s.startBackStress = startBack;
        s.backStress = back;
        s.damage = &damage;
        s.epsPlastic = &epsPlastic;
        s.yieldValue = &yield;
        s.tangent = tangent;
        s.membraneNormal = normal;
        s.referenceAxes = reference;
        s.formulation = -kLinear;
    }
    Bar(const Bar&) = delete;
    Bar& operator=(const Bar&) = delete;

    // The normal stresses of the point at the normal strains eps (shears zero).
    void normalStress(const double* eps, double* out) {
        for (int k = 0; k < 9; ++k) {
            total[k] = k % 4 == 0 ? eps[k / 4] : 0;
            dStrain[k] = total[k] - startTotal[k];
            stress[k] = startStress[k];
            creep[k] = 0;
        }
        MatUpdateStress(&s);
        for (int i = 0; i < 3; ++i)
            out[i] = stress[4 * i];
    }

    // One step at the axial stress `target` (lateral stresses zero): Newton on the three
    // normal strains with a finite-difference Jacobian.
    void step(double target) {
        double eps[3] = {startTotal[0], startTotal[4], startTotal[8]};
        const double want[3] = {target, 0, 0};
        for (int pass = 0; pass < 30; ++pass) {
            double base[3], J[9], Jinv[9], det = 0;
            normalStress(eps, base);
            double r[3], size = 0;
            for (int i = 0; i < 3; ++i) {
                r[i] = want[i] - base[i];
                size += std::fabs(r[i]);
            }
            if (size < 1e-9 * std::fabs(target))
                break;
            const double delta = 1e-8;
            for (int j = 0; j < 3; ++j) {
                double e[3] = {eps[0], eps[1], eps[2]}, moved[3];
                e[j] += delta;
                normalStress(e, moved);
                for (int i = 0; i < 3; ++i)
                    J[i * 3 + j] = (moved[i] - base[i]) / delta;
            }
            MatInverse(J, Jinv, &det, 3);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    eps[i] += Jinv[i * 3 + j] * r[j];
        }
        double final[3];
        normalStress(eps, final);
        for (int k = 0; k < 9; ++k) {
            startStress[k] = stress[k];
            startTotal[k] = total[k];
            startCreep[k] = creep[k];
            startPlastic[k] += dPlastic[k];
        }
        for (int k = 0; k < 14; ++k)
            startHistory[k] = history[k];
        s.startEpsPlastic = epsPlastic;
        startValues[0] = epsPlastic;
    }
};

} // namespace

TEST_F(MatCreep, FormulaEdgeCases) {
    const double unit[6] = {1, 0, 0, 0, 0, 0}, zero[6] = {};
    EXPECT_NEAR(MatCreepStrainDistance(unit, zero), std::sqrt(2.0 / 3), 1e-15);
    double dev[6];
    const double uniaxial[6] = {150, 0, 0, 0, 0, 0}, shear[6] = {0, 0, 0, 40, 0, 0};
    EXPECT_NEAR(MatCreepEquivStress(uniaxial, dev), 150, 1e-12);
    EXPECT_NEAR(dev[0], 100, 1e-12);
    EXPECT_NEAR(MatCreepEquivStress(shear, dev), std::sqrt(3.0) * 40, 1e-12);

    const double A = 1e-12, n = 3, sigma = 100;
    const double lawM1[3] = {A, n, 1};
    EXPECT_NEAR(MatCreepLawRate(sigma, 0, 0.3, lawM1, 1), A * std::pow(sigma, n), 1e-18);
    // m = 0.5 from zero creep strain: the increment of the time-hardening form A sigma^n sqrt(h).
    const double lawHalf[3] = {A, n, 0.5};
    double origins[12] = {}, dCreep[6] = {}, f = 0, ebar = 0;
    int active = 0;
    const double h = 0.04;
    MatCreepLaw(lawHalf, 1, uniaxial, zero, origins, &active, 1, h, dCreep, &f, &ebar);
    const double expected = A * std::pow(150.0, n) * std::sqrt(h);
    EXPECT_NEAR(dCreep[0], expected, 1e-12 * expected);
    EXPECT_NEAR(dCreep[1], -expected / 2, 1e-12 * expected);
    // An equivalent stress of 1e-10 or below creeps not at all.
    const double tiny[6] = {1e-11, 0, 0, 0, 0, 0};
    double none[6] = {};
    EXPECT_EQ(MatCreepLaw(lawM1, 1, tiny, zero, origins, &active, 1, h, none, &f, &ebar), 0);
    for (double x : none)
        EXPECT_EQ(x, 0);
}

// A stress reversal beyond the span of the two origins starts a new origin at the current
// creep strain, so the equivalent creep strain restarts from 0; a creep strain along the
// stress keeps the active origin.
TEST_F(MatCreep, StressReversalMovesTheActiveOrigin) {
    const double creep[6] = {2e-3, -1e-3, -1e-3, 0, 0, 0};
    const double tension[6] = {100, 0, 0, 0, 0, 0}, compression[6] = {-100, 0, 0, 0, 0, 0};
    double origins[12] = {}, ebar = 0;
    int active = 0;
    MatCreepStrainOrigin(&ebar, creep, origins, &active, tension, 1);
    EXPECT_EQ(active, 0);
    EXPECT_NEAR(ebar, 2e-3, 1e-15);
    MatCreepStrainOrigin(&ebar, creep, origins, &active, compression, 1);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(ebar, 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(origins[6 + k], creep[k]);
}

// The creep strain of a stress raised linearly to sigma over the first step T and then held:
// strain hardening integrates to eps_cr^(1/m) = A^(1/m) * integral of sigma^(n/m) dt, so
// eps_cr(t) = A sigma^n (T m/(n + m) + t - T)^m for t >= T.
double RampAndHold(double A, double n, double m, double sigma, double T, double t) {
    return A * std::pow(sigma, n) * std::pow(T * m / (n + m) + t - T, m);
}

// Constant stress after a first loading step: the closed form above within 0.5 % for
// automatic sub-stepping.
TEST_F(MatCreep, BarUnderConstantStressCreepsAtThePowerLaw) {
    const double A = 1e-15, n = 4, sigma = 120, dt = 0.5;
    struct Case {
        double m;
        double stepping, maxSteps;
        double tolerance; // relative, on the creep strain after 10 steps
    };
        // The growth control needs many sub-steps while the first step raises the stress.
    const Case cases[] = {{1.0, 2, 400, 5e-3}, {0.5, 2, 400, 5e-3}, {0.3, 2, 400, 5e-3}};
    for (const Case& c : cases) {
        MatTestResetModel();
        PutStepIncrement(dt);
        MatTestPutDoubles(kDbYoung, kMaterial, {2e5});
        MatTestPutDoubles(kDbCreep, kMaterial, {A, n, c.m});
        MatTestPutDoubles(kDbCreepControls, kMaterial, {1, c.stepping, c.maxSteps});
        Bar bar;
        for (int k = 1; k <= 10; ++k) {
            bar.step(sigma);
            const double t = k * dt;
            const double expected = RampAndHold(A, n, c.m, sigma, dt, t);
            ASSERT_NEAR(bar.creep[0], expected, c.tolerance * expected) << "m " << c.m << " t " << t;
            EXPECT_NEAR(bar.creep[4], -expected / 2, c.tolerance * expected);
            EXPECT_NEAR(bar.stress[0], sigma, 1e-9 * sigma);
        }
    }
}

// Equal sub-steps through the loading step (m = 1, so the rate does not depend on the creep
// strain and the growth control can be opened up): eps_cr = A sigma^n T/(n + 1), and 15
// sub-steps are less accurate than 60.
TEST_F(MatCreep, MoreEqualSubStepsAreMoreAccurate) {
    const double A = 1e-15, n = 4, m = 1, sigma = 120, dt = 1.0;
    double error[2];
    const double counts[2] = {15, 60};
    for (int c = 0; c < 2; ++c) {
        MatTestResetModel();
        PutStepIncrement(dt);
        MatTestPutDoubles(kDbYoung, kMaterial, {2e5});
        MatTestPutDoubles(kDbCreep, kMaterial, {A, n, m});
        MatTestPutDoubles(kDbCreepControls, kMaterial, {1, 1, counts[c], 15, 0.5, 0.005, 100});
        Bar bar;
        bar.step(sigma);
        const double expected = RampAndHold(A, n, m, sigma, dt, dt);
        error[c] = std::fabs(bar.creep[0] - expected) / expected;
    }
    EXPECT_LT(error[1], error[0]);
    EXPECT_LT(error[1], 2e-3);
    EXPECT_GT(error[0], 1e-5); // the coarse one does show the sub-step error
}

// A creep material (with a negligible creep rate) that reaches yield: the stress stays on the
// hardened surface sigma_y + H eps_p, and the plastic and creep strains add up to the strain
// above the elastic one.
TEST_F(MatCreep, YieldingBarStaysOnTheSurface) {
    const double A = 1e-30, n = 4, m = 1.0, sy = 100, H = 5000, dt = 0.5, E = 2e5;
    PutStepIncrement(dt);
    MatTestPutDoubles(kDbYoung, kMaterial, {E});
    MatTestPutDoubles(kDbCreep, kMaterial, {A, n, m});
    MatTestPutDoubles(kDbVonMises, kMaterial, {sy});
    MatTestPutDoubles(kDbIsotropicHardening, kMaterial, {H});
    Bar bar;
    bar.step(90);
    EXPECT_EQ(bar.epsPlastic, 0);
    bar.step(130);
    const double ep = bar.epsPlastic;
    EXPECT_NEAR(ep, (130 - sy) / H, 1e-6);
    EXPECT_NEAR(bar.startPlastic[0], ep, 1e-9);
    EXPECT_NEAR(bar.total[0], 130 / E + ep + bar.creep[0], 1e-9);
}

TEST_F(MatCreep, MissingYoungModulusStops) {
    PutStepIncrement(1);
    MatTestPutDoubles(kDbCreep, kMaterial, {1e-15, 4, 1});
    Bar bar;
    LogCapture log;
    EXPECT_THROW(bar.step(10), FailureText);
    EXPECT_NE(log.Text().find("Error! There is no isotropic Young's modulus definition in element"),
              std::string::npos);
}
