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
    // Central differences with h = 0.02 |G|: relative error of order h^2.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(S[k], expected[k], 1e-5) << k;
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
    // Central differences with h = 0.02 |G| (about 0.0026 here): errors of order h^2.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(S[k], mu * ((k % 4 == 0 ? 1.0 : 0.0) - Jm * Ci[k]), 1e-4) << k;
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

TEST_F(HyperelasticTest, TangentIsTheStressDerivativeAndVanishesLinearlyAtRest) {
    MatTestPutDoubles(db_prop_mooney_rivlin, 1, {0.8, 0.2});
    // At G = 0 (J = 1) the linear tensor is zero.
    double linear[81] = {};
    const double zero[9] = {};
    MatHyperelasticTangent(0, 1, 0, zero, linear, 0, 1, nullptr);
    for (double v : linear)
        EXPECT_EQ(v, 0.0);
    // The numerical tangent against a finer difference of the closed-form stress. Each
    // derivative is stored at (l, i, j, k) and at (j, k, l, i); of the two that land on one
    // place the one of the later column (j, k) stays.
    double H[81] = {};
    auto column = [](int a, int b) { return 3 * a + b; };
    MatHyperelasticNumericTangent(1, 0, nullptr, kG, H);
    for (int j = 0; j < 3; ++j)
        for (int k = j; k < 3; ++k) {
            const double h = 1e-6;
            double Gp[9], Gm[9], Cp[9], Cm[9], Sp[9], Sm[9];
            std::copy(kG, kG + 9, Gp);
            std::copy(kG, kG + 9, Gm);
            Gp[3 * j + k] += h;
            Gm[3 * j + k] -= h;
            CauchyGreen(Gp, Cp);
            CauchyGreen(Gm, Cm);
            MooneyRivlinStress(0.8, 0.2, Cp, Sp);
            MooneyRivlinStress(0.8, 0.2, Cm, Sm);
            for (int l = 0; l < 3; ++l)
                for (int i = l; i < 3; ++i) {
                    double d = (Sp[3 * l + i] - Sm[3 * l + i]) / (2 * h);
                    if (l == j && i == k && d <= 0)
                        d = 0;
                    if (column(l, i) <= column(j, k)) {
                        EXPECT_NEAR(H[27 * l + 9 * i + 3 * j + k], d, 2e-3 * (1 + std::fabs(d)))
                            << l << i << j << k;
                    }
                    EXPECT_EQ(H[27 * j + 9 * k + 3 * l + i], H[27 * l + 9 * i + 3 * j + k]);
                }
        }
}

TEST_F(HyperelasticTest, LinearTensorScalesWithTheVolumeChange) {
    // Blatz-Ko with nu = 0.5 uses m = -1 in the energy and E' = 2 mu (1 + nu) here; a
    // uniform stretch of 10 % gives J = 1.331 and the factor |ln J / J|.
    MatTestPutDoubles(db_prop_blatz_ko, 1, {2.0, 0, 0});
    MatTestPutDoubles(db_prop_poisson_ratio, 1, {0.25, 0});
    const double G[9] = {0.1, 0, 0, 0, 0.1, 0, 0, 0, 0.1};
    double Ct[81] = {};
    MatHyperelasticTangent(0, 1, 0, G, Ct, 0, 1, nullptr);
    const double J = std::pow(1.1, 3);
    const double E = 2 * 2.0 * 1.25 * std::fabs(std::log(J) / J);
    const double nu = 0.25;
    EXPECT_NEAR(Ct[0], (1 - nu) * E / ((1 - 2 * nu) * (1 + nu)), 1e-12);         // xxxx
    EXPECT_NEAR(Ct[4], nu * E / ((1 - 2 * nu) * (1 + nu)), 1e-12);               // xxyy
    EXPECT_NEAR(Ct[27 * 0 + 9 * 1 + 3 * 0 + 1], E / (2 * (1 + nu)), 1e-12);       // xyxy
    // Flag 2: no linear tensor.
    double zero[81] = {};
    MatHyperelasticTangent(0, 1, 0, G, zero, 0, 2, nullptr);
    for (double v : zero)
        EXPECT_EQ(v, 0.0);
    // nu = 0.5: m = -1, W = mu/2 ((I1 - 3) - 2 (J - 1)) stays finite: 0.01 for a 10 %
    // stretch along x; a negative energy is 0.
    MatTestPutDoubles(db_prop_poisson_ratio, 1, {0.5, 0});
    double C[9];
    const double stretch[9] = {0.1, 0, 0, 0, 0, 0, 0, 0, 0};
    CauchyGreen(stretch, C);
    EXPECT_NEAR(MatHyperelasticEnergy(1, 0, nullptr, C), 0.01, 1e-12);
    CauchyGreen(G, C);
    EXPECT_EQ(MatHyperelasticEnergy(1, 0, nullptr, C), 0.0);
}

} // namespace
