// Viscoelastic, damage and power-law elastic laws against their closed forms.
#include "physics/mat.h"

#include "core/mdb.h"
#include "mat_test_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kDbPoisson = 74;
constexpr int kDbViscoelastic = 102;
constexpr int kDbDamage = 278;
constexpr int kMaterial = 1;
constexpr int kOn = 0x400000E8;
constexpr int kOff = 0x400000E9;

class MatLaws : public ::testing::Test {
  protected:
    void SetUp() override { MatTestResetModel(); }
    void TearDown() override { MatTestResetModel(); }
};

// Two Maxwell terms of a uniaxial strain history (nu = 0, so C : eps is E eps in xx).
struct Visco {
    double E[2] = {1000, 400}, tau[2] = {0.5, 4.0};
    std::vector<double> start = std::vector<double>(18, 0.0), terms = std::vector<double>(18, 0.0);

    Visco() { MatTestPutDoubles(kDbViscoelastic, kMaterial, {E[0], tau[0], E[1], tau[1]}); }

    // One step of length dt with the xx strain increment de; returns the stress it adds.
    double step(double dt, double de, int totalForm) {
        double dEl[9] = {de}, sigma[9] = {}, R[9] = {}, normal[3] = {0, 0, 1};
        MatViscoelasticUpdate(1, kMaterial, totalForm, dt, nullptr, dEl, start.data(), sigma,
                              terms.data(), R, normal, 0, -kOff, 0);
        start = terms;
        return sigma[0];
    }
};

} // namespace

// A strain ramped to eps0 over t1 and then held relaxes as
// sigma_i(t) = E_i eps0 (tau_i / t1)(1 - exp(-t1/tau_i)) exp(-(t - t1)/tau_i), whatever the
// steps of the hold.
TEST_F(MatLaws, ViscoelasticRelaxationFollowsTheProntySum) {
    const double eps0 = 1e-3, t1 = 0.2;
    for (double dt : {0.05, 0.7, 3.0}) {
        Visco v;
        v.step(t1, eps0, 1);
        double t = t1, sigma = 0;
        for (int k = 0; k < 6; ++k) {
            sigma = v.step(dt, 0, 1);
            t += dt;
            double expected = 0;
            for (int i = 0; i < 2; ++i)
                expected += v.E[i] * eps0 * (v.tau[i] / t1) * (1 - std::exp(-t1 / v.tau[i])) *
                            std::exp(-(t - t1) / v.tau[i]);
            EXPECT_NEAR(sigma, expected, 1e-12 * v.E[0] * eps0) << "dt " << dt << " t " << t;
        }
    }
}

// At a constant strain rate R the term stresses grow as E_i R tau_i (1 - exp(-t/tau_i)); the
// incremental form adds the same stress step by step.
TEST_F(MatLaws, ViscoelasticConstantRateInBothForms) {
    const double rate = 2e-3;
    for (int totalForm : {1, 0}) {
        Visco v;
        double t = 0, sigma = 0;
        for (double dt : {0.1, 0.3, 1.0, 0.05, 2.5}) {
            double s = v.step(dt, rate * dt, totalForm);
            sigma = totalForm ? s : sigma + s;
            t += dt;
            double expected = 0;
            for (int i = 0; i < 2; ++i)
                expected += v.E[i] * rate * v.tau[i] * (1 - std::exp(-t / v.tau[i]));
            EXPECT_NEAR(sigma, expected, 1e-12 * v.E[0] * rate * 4) << "form " << totalForm;
        }
    }
}

// A step much longer than tau leaves h = (tau/dt) C : d_eps; at a plane-stress point the
// normal-normal block of each term's tensor is added to R.
TEST_F(MatLaws, ViscoelasticLongStepAndPlaneStressBlock) {
    const double E = 1000, tau = 1e-3, nu = 0.25, dt = 10;
    MatTestPutDoubles(kDbViscoelastic, kMaterial, {E, tau});
    MatTestPutDoubles(kDbPoisson, kMaterial, {nu});
    double start[9] = {}, terms[9] = {}, dEl[9] = {1e-3}, sigma[9] = {}, R[9] = {};
    double normal[3] = {0, 0, 1};
    MatViscoelasticUpdate(1, kMaterial, 1, dt, nullptr, dEl, start, sigma, terms, R, normal, 0,
                          -kOn, 0);
    const double lambda = E * nu / ((1 + nu) * (1 - 2 * nu)), G = E / (2 * (1 + nu));
    EXPECT_NEAR(sigma[0], (tau / dt) * (lambda + 2 * G) * 1e-3, 1e-15);
    EXPECT_NEAR(sigma[4], (tau / dt) * lambda * 1e-3, 1e-15);
    EXPECT_NEAR(R[0], lambda + 2 * G, 1e-9);
    EXPECT_NEAR(R[1], lambda, 1e-9);
    EXPECT_NEAR(R[8], lambda + 2 * G, 1e-9);
}

// Uniaxial tension (nu = 0): D = 1 - k0 (1 - At)/eps - At exp(-Bt (eps - k0)) above the
// threshold, 0 below it, and unloading keeps the damage reached.
TEST_F(MatLaws, DamageFollowsTheTensionLawOnAMonotonicPath) {
    const double law[6] = {1e-4, 0.9, 8000, 1.2, 1500, 1.0};
    double damage = 0;
    for (double eps = 0.2e-4; eps <= 8e-4; eps += 0.3e-4) {
        double strain[9] = {eps}, stress[9] = {3e4 * eps};
        damage = MatDamageEvaluate(law, strain, stress, damage);
        const double expected =
            eps <= law[0] ? 0 : 1 - law[0] * (1 - law[1]) / eps - law[1] * std::exp(-law[2] * (eps - law[0]));
        EXPECT_NEAR(damage, expected, 1e-12) << eps;
    }
    const double reached = damage;
    double strain[9] = {2e-4}, stress[9] = {6};
    EXPECT_EQ(MatDamageEvaluate(law, strain, stress, reached), reached);
}

// Compression: the equivalent strain comes from the positive (lateral) principal strains,
// scaled by gamma = sqrt(sum of squared negative principal stresses) / |their sum|, and the
// tension and compression laws mix by alpha_t = eps_t^2 / |e|^2.
TEST_F(MatLaws, DamageInCompressionMixesBothLaws) {
    const double law[6] = {1e-4, 0.9, 8000, 1.2, 1500, 2.0};
    const double a = 2e-3, c = 6e-4;
    double strain[9] = {-a, 0, 0, 0, -a, 0, 0, 0, c};
    double stress[9] = {-2, 0, 0, 0, -1, 0, 0, 0, 0};
    const double gamma = std::sqrt(5.0) / 3;
    const double et = c * gamma;
    const double at = et * et / (2 * a * a + c * c);
    auto soft = [&](double A, double B) {
        return std::fmin(1, std::fmax(0, 1 - law[0] * (1 - A) / et - A * std::exp(-B * (et - law[0]))));
    };
    const double expected = at * at * soft(law[1], law[2]) + (1 - at) * (1 - at) * soft(law[3], law[4]);
    EXPECT_NEAR(MatDamageEvaluate(law, strain, stress, 0), expected, 1e-12);
}

TEST_F(MatLaws, DamageWithoutRecordOrStrainKeepsTheStart) {
    double zero[9] = {}, strain[9] = {1e-2}, stress[9] = {100};
    EXPECT_EQ(MatDamageUpdate(kMaterial, strain, stress, 0.25), 0.25);
    MatTestPutDoubles(kDbDamage, kMaterial, {1e-4, 0.9, 8000, 1.2, 1500, 1.0});
    EXPECT_EQ(MatDamageUpdate(kMaterial, zero, stress, 0.1), 0.1);
    EXPECT_GT(MatDamageUpdate(kMaterial, strain, stress, 0.1), 0.9);
}

namespace {

// The strain of the power law eps = (b s + (p/3) I) / (a Q^n), Q = b s:s + p^2.
void PowerLawStrain(const double* law, const double* sigma, double* eps) {
    const double p = (sigma[0] + sigma[4] + sigma[8]) / 3;
    double s[9], ss = 0;
    for (int k = 0; k < 9; ++k) {
        s[k] = sigma[k] - (k % 4 == 0 ? p : 0);
        ss += s[k] * s[k];
    }
    const double g = law[0] * std::pow(law[1] * ss + p * p, law[2]);
    for (int k = 0; k < 9; ++k)
        eps[k] = (law[1] * s[k] + (k % 4 == 0 ? p / 3 : 0)) / g;
}

} // namespace

// The tangent maps a strain change of the law to the stress change that caused it
// (central differences of the law at a general stress).
TEST_F(MatLaws, PowerLawTangentInvertsTheLaw) {
    const double law[3] = {500, 0.7, 0.25};
    const double sigma[9] = {-30, 4, -2, 4, -12, 6, -2, 6, -20};
    double C[81] = {};
    MatPowerLawElasticTangent(law, sigma, C);
    const double directions[3][9] = {{1, 0, 0, 0, 0, 0, 0, 0, 0},
                                     {0, 1, 0, 1, 0, 0, 0, 0, 0},
                                     {0.3, 0, 0.5, 0, -1, 0.2, 0.5, 0.2, 0.7}};
    for (const auto& d : directions) {
        const double h = 1e-4;
        double plus[9], minus[9], ep[9], em[9];
        for (int k = 0; k < 9; ++k) {
            plus[k] = sigma[k] + h * d[k];
            minus[k] = sigma[k] - h * d[k];
        }
        PowerLawStrain(law, plus, ep);
        PowerLawStrain(law, minus, em);
        for (int i = 0; i < 9; ++i) {
            double ds = 0;
            for (int j = 0; j < 9; ++j)
                ds += C[i * 9 + j] * (ep[j] - em[j]);
            EXPECT_NEAR(ds, 2 * h * d[i], 1e-7) << i;
        }
    }
    double zero[9] = {}, Z[81] = {};
    MatPowerLawElasticTangent(law, zero, Z);
    for (double z : Z)
        EXPECT_EQ(z, 0);
}

// A step without time gives the instantaneous response of the term (the limit dt -> 0) rather
// than a division by zero.
TEST_F(MatLaws, ViscoelasticStepWithoutTimeIsInstantaneous) {
    Visco v;
    const double sigma = v.step(0, 1e-3, 1);
    EXPECT_NEAR(sigma, (v.E[0] + v.E[1]) * 1e-3, 1e-12);
}
