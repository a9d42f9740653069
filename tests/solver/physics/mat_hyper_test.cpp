// Hyperelastic materials against the closed-form stresses of their energies.
#include "mat_test_model.h"

#include "core/mat.h"
#include "core/mdb_keywords.h"
#include "physics/mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// C = F^T F of F = I + G.
void CauchyGreen(const double* G, double* C) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += (G[3 * k + i] + (k == i)) * (G[3 * k + j] + (k == j));
            C[3 * i + j] = s;
        }
}

// Closed-form S = 2 dW/dC of the Mooney-Rivlin energy W = C10 (I1b - 3) + C01 (I2b - 3) with
// I1b = I1 I3^(-1/3), I2b = I2 I3^(-2/3), and of the Blatz-Ko energy
// W = mu/2 ((I1 - 3) + (2/m)(J^(-m) - 1)), S = mu (I - J^(-m) C^-1).
void MooneyRivlinStress(double c10, double c01, const double* C, double* S) {
    double inv[3], Ci[9], det = 0;
    MatInvariants3(C, inv);
    MatInverse(C, Ci, &det, 3);
    const double I1 = inv[0], I2 = inv[1], I3 = inv[2];
    for (int k = 0; k < 9; ++k) {
        const double I = k % 4 == 0 ? 1.0 : 0.0;
        const double dI1b = std::pow(I3, -1.0 / 3) * (I - I1 / 3 * Ci[k]);
        const double dI2b = std::pow(I3, -2.0 / 3) * (I1 * I - C[k] - 2.0 / 3 * I2 * Ci[k]);
        S[k] = 2 * (c10 * dI1b + c01 * dI2b);
    }
}

class HyperelasticTest : public ::testing::Test {
  protected:
    void SetUp() override { MatTestResetModel(); }
    void TearDown() override { MdbFreeAll(); }
};

// A general (non-symmetric, volume-changing) deformation of moderate size.
const double kG[9] = {0.08, 0.03, -0.02, 0.01, -0.05, 0.04, 0.02, -0.01, 0.06};

TEST_F(HyperelasticTest, MooneyRivlinStressMatchesTheEnergyDerivative) {
    MatTestPutDoubles(db_prop_mooney_rivlin, 1, {0.8, 0.2});
    double S[9], expected[9], C[9];
    MatHyperelasticStress(1, 0, 1, nullptr, kG, S);
    CauchyGreen(kG, C);
    MooneyRivlinStress(0.8, 0.2, C, expected);
    // Central differences of the energy: truncation and round-off near 1e-10.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(S[k], expected[k], 1e-8) << k;
    EXPECT_EQ(S[1], S[3]);
}

TEST_F(HyperelasticTest, BlatzKoStressMatchesTheEnergyDerivative) {
    const double mu = 2.0, nu = 0.3;
    MatTestPutDoubles(db_prop_blatz_ko, 1, {mu, 0, 0});
    MatTestPutDoubles(db_prop_poisson_ratio, 1, {nu, 0});
    double S[9], C[9], Ci[9], det = 0, inv[3];
    MatHyperelasticStress(1, 0, 1, nullptr, kG, S);
    CauchyGreen(kG, C);
    MatInverse(C, Ci, &det, 3);
    MatInvariants3(C, inv);
    const double m = 2 * nu / (1 - 2 * nu);
    const double Jm = std::pow(std::sqrt(inv[2]), -m);
    // Central differences of the energy: truncation and round-off near 1e-10.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(S[k], mu * ((k % 4 == 0 ? 1.0 : 0.0) - Jm * Ci[k]), 1e-8) << k;
    // Undeformed: no stress.
    const double zero[9] = {};
    MatHyperelasticStress(1, 0, 1, nullptr, zero, S);
    for (double s : S)
        EXPECT_NEAR(s, 0.0, 1e-9);
}

TEST_F(HyperelasticTest, EnergyTermsFollowTheRecordLength) {
    // A record of 2 values ignores the higher terms; 5 values add the quadratic ones only.
    double C[9];
    CauchyGreen(kG, C);
    double inv[3];
    MatInvariants3(C, inv);
    const double J3 = std::cbrt(inv[2]);
    const double a = inv[0] / J3 - 3, b = inv[1] / (J3 * J3) - 3;
    struct Case {
        std::vector<double> record;
        double expected;
    };
    const Case cases[] = {
        {{1, 2}, 1 * a + 2 * b},
        {{1, 2, 3, 4, 5}, 1 * a + 2 * b + 3 * a * a + 4 * a * b + 5 * b * b},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9},
         1 * a + 2 * b + 3 * a * a + 4 * a * b + 5 * b * b + 6 * a * a * a + 7 * a * a * b +
             8 * a * b * b + 9 * b * b * b},
    };
    for (const Case& c : cases) {
        MatTestResetModel();
        std::vector<double> v = c.record;
        int count = static_cast<int>(v.size());
        MdbAccessRecord(db_prop_mooney_rivlin, 1, nullptr, v.data(), &count, 0, MdbModePut);
        EXPECT_NEAR(MatHyperelasticEnergy(1, 0, nullptr, C), std::max(c.expected, 0.0), 1e-12)
            << c.record.size();
    }
}

// Blatz-Ko: S = mu (I - J^-m C^-1) gives dS/dE = mu J^-m (m Ci_IJ Ci_KL + Ci_IK Ci_JL +
// Ci_IL Ci_JK) (Ci = C^-1), and the push-forward sigma = J^-1 F S F^T = mu J^-1 (B - J^-m I),
// c = J^-1 (F F F F) : dS/dE = mu J^(-m-1) (m d_ij d_kl + d_ik d_jl + d_il d_jk).
TEST_F(HyperelasticTest, BlatzKoTangentsAndTrueStressMatchTheClosedForms) {
    const double mu = 2.0, nu = 0.3, m = 2 * nu / (1 - 2 * nu);
    MatTestPutDoubles(db_prop_blatz_ko, 1, {mu, 0, 0});
    MatTestPutDoubles(db_prop_poisson_ratio, 1, {nu, 0});
    // A moderate general deformation and a large one (stretch 1.5 with shear).
    const double large[9] = {0.5, 0.3, 0, 0, -0.1, 0.05, 0, 0, -0.12};
    for (const double* G : {kG, large}) {
        double C[9], Ci[9], inv[3], det = 0, F[9], D[81];
        CauchyGreen(G, C);
        MatInverse(C, Ci, &det, 3);
        MatInvariants3(C, inv);
        for (int k = 0; k < 9; ++k)
            F[k] = G[k] + (k % 4 == 0);
        const double J = std::sqrt(inv[2]), Jm = std::pow(J, -m);
        MatHyperelasticMaterialTangent(1, 0, nullptr, G, D);
        auto at = [](int i, int j, int k, int l) { return ((i * 3 + j) * 3 + k) * 3 + l; };
        auto delta = [](int i, int j) { return i == j ? 1.0 : 0.0; };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) {
                        const double expected =
                            mu * Jm *
                            (m * Ci[3 * i + j] * Ci[3 * k + l] + Ci[3 * i + k] * Ci[3 * j + l] +
                             Ci[3 * i + l] * Ci[3 * j + k]);
                        // Nested central differences: truncation and round-off near 1e-6 mu.
                        EXPECT_NEAR(D[at(i, j, k, l)], expected, 1e-5 * mu) << i << j << k << l;
                    }
        double sigma[9], c[81];
        MatHyperelasticUpdate(0, 1, 0, G, sigma, c, 1, nullptr);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double B = 0;
                for (int k = 0; k < 3; ++k)
                    B += F[3 * i + k] * F[3 * j + k];
                EXPECT_NEAR(sigma[3 * i + j], mu / J * (B - Jm * delta(i, j)), 1e-8 * mu)
                    << i << j;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        EXPECT_NEAR(c[at(i, j, k, l)],
                                    mu * Jm / J *
                                        (m * delta(i, j) * delta(k, l) +
                                         delta(i, k) * delta(j, l) + delta(i, l) * delta(j, k)),
                                    1e-5 * mu)
                            << i << j << k << l;
            }
    }
    // Undeformed: no stress, and the tangent is the isotropic one of E = 2 mu (1 + nu).
    const double zero[9] = {};
    double sigma[9], c[81];
    MatHyperelasticUpdate(0, 1, 0, zero, sigma, c, 1, nullptr);
    for (double v : sigma)
        EXPECT_NEAR(v, 0.0, 1e-8 * mu);
    const double E = 2 * mu * (1 + nu);
    EXPECT_NEAR(c[0], E * (1 - nu) / ((1 + nu) * (1 - 2 * nu)), 1e-5 * mu); // xxxx
    EXPECT_NEAR(c[4], E * nu / ((1 + nu) * (1 - 2 * nu)), 1e-5 * mu);       // xxyy
    EXPECT_NEAR(c[27 * 0 + 9 * 1 + 3 * 0 + 1], mu, 1e-5 * mu);              // xyxy
}

TEST_F(HyperelasticTest, BlatzKoEnergyAtHalfPoissonRatio) {
    // nu = 0.5 uses m = -1: W = mu/2 ((I1 - 3) - 2 (J - 1)) stays finite: 0.01 for a 10 %
    // stretch along x; a negative energy is 0.
    MatTestPutDoubles(db_prop_blatz_ko, 1, {2.0, 0, 0});
    MatTestPutDoubles(db_prop_poisson_ratio, 1, {0.5, 0});
    double C[9];
    const double stretch[9] = {0.1, 0, 0, 0, 0, 0, 0, 0, 0};
    CauchyGreen(stretch, C);
    EXPECT_NEAR(MatHyperelasticEnergy(1, 0, nullptr, C), 0.01, 1e-12);
    const double G[9] = {0.1, 0, 0, 0, 0.1, 0, 0, 0, 0.1};
    CauchyGreen(G, C);
    EXPECT_EQ(MatHyperelasticEnergy(1, 0, nullptr, C), 0.0);
}

} // namespace
