// Result tensor routines: von Mises equivalents, principal values and directions against
// closed forms and Eigen.
#include "core/tensor.h"
#include "results/principal.h"
#include "core/inp.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

Eigen::Matrix3d full(const double* t) {
    Eigen::Matrix3d m;
    m << t[0], t[1], t[2], t[1], t[3], t[4], t[2], t[4], t[5];
    return m;
}

// Checks that the columns of R are an orthonormal right-handed set of eigenvectors.
void expectDirections(const double* t, const double* values, const double* R, double tol) {
    Eigen::Matrix3d T = full(t);
    Eigen::Matrix3d D;
    D << R[0], R[1], R[2], R[3], R[4], R[5], R[6], R[7], R[8];
    for (int k = 0; k < 3; k++) {
        Eigen::Vector3d d = D.col(k);
        EXPECT_NEAR(d.norm(), 1.0, tol) << "direction " << k;
        EXPECT_LT((T * d - values[k] * d).norm(), tol * std::max(1.0, T.norm()))
            << "direction " << k;
    }
    EXPECT_NEAR(D.determinant(), 1.0, tol);
}

} // namespace

TEST(ResTensor, EquivalentValuesAreVonMises) {
    const double s = 250.0;
    const double uniaxial[6] = {s, 0, 0, 0, 0, 0};
    const double shear[6] = {0, s, 0, 0, 0, 0};
    const double hydro[6] = {-s, 0, 0, -s, 0, -s};
    EXPECT_NEAR(ResEquivalentStress(uniaxial), s, 1e-12 * s);
    EXPECT_NEAR(ResEquivalentStress(shear), std::sqrt(3.0) * s, 1e-12 * s);
    EXPECT_NEAR(ResEquivalentStress(hydro), 0.0, 1e-12 * s);

    // Incompressible uniaxial strain and a tensor shear strain eps_xy = gamma / 2.
    const double e = 0.002;
    const double pull[6] = {e, 0, 0, -e / 2, 0, -e / 2};
    const double shearStrain[6] = {0, e, 0, 0, 0, 0};
    EXPECT_NEAR(ResEquivalentStrain(pull), e, 1e-15);
    EXPECT_NEAR(ResEquivalentStrain(shearStrain), 2.0 * e / std::sqrt(3.0), 1e-15);

    // The equivalent stress is the same number as the one written with the principal values.
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (int trial = 0; trial < 20; trial++) {
        double t[6], out[5];
        for (double& v : t)
            v = u(rng);
        ResPrincipalValues(t, out);
        EXPECT_NEAR(ResEquivalentStress(t), out[0], 1e-12 * out[0]);
    }
}

TEST(ResTensor, PrincipalValuesClosedForms) {
    struct Case {
        double t[6];
        double expect[5]; // equivalent, Tresca, s1, s2, s3
    } cases[] = {
        {{5, 0, 0, 5, 0, 5}, {0, 0, 5, 5, 5}},
        {{0, 3, 0, 0, 0, 0}, {3 * std::sqrt(3.0), 6, 3, 0, -3}},
        {{10, 0, 0, 0, 0, 0}, {10, 10, 10, 0, 0}},
        {{1, 0, 0, 2, 0, 3}, {std::sqrt(3.0), 2, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        double out[5];
        double mid = ResPrincipalValues(c.t, out);
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(out[i], c.expect[i], 1e-8) << i;
        EXPECT_EQ(mid, out[3]);
    }
}

TEST(ResTensor, PrincipalValuesAndDirectionsAgainstEigen) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 50; trial++) {
        double t[6], out[5], R[9];
        for (double& v : t)
            v = u(rng);
        ResPrincipalValues(t, out);
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(full(t));
        // The 10-digit angle offset limits agreement to about 1e-9 of the tensor's size.
        EXPECT_NEAR(out[2], es.eigenvalues()(2), 1e-8);
        EXPECT_NEAR(out[3], es.eigenvalues()(1), 1e-8);
        EXPECT_NEAR(out[4], es.eigenvalues()(0), 1e-8);
        const double values[3] = {es.eigenvalues()(2), es.eigenvalues()(1), es.eigenvalues()(0)};
        double len = ResPrincipalDirections(t, values, R);
        EXPECT_GT(len, 0.0);
        expectDirections(t, values, R, 1e-7);
    }
}

TEST(ResTensor, DirectionsOfRepeatedValues) {
    const double equal[6] = {4, 0, 0, 4, 0, 4};
    double R[9];
    const double v4[3] = {4, 4, 4};
    EXPECT_DOUBLE_EQ(ResPrincipalDirections(equal, v4, R), 4e-6);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(R[i], i % 4 == 0 ? 1.0 : 0.0);

    // Double values (largest or smallest repeated), also in rotated axes: some orthonormal
    // eigenvectors, never NaN.
    struct Case {
        double t[6];
        double values[3];
    } cases[] = {
        {{2, 0, 0, 2, 0, 1}, {2, 2, 1}},
        {{3, 0, 0, 1, 0, 1}, {3, 1, 1}},
        {{1.5, 0.5, 0, 1.5, 0, 2}, {2, 2, 1}}, // eigenvalues 2 (twice) and 1
        {{0, 0, 0, 0, 0, -1}, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        double out[9];
        ResPrincipalDirections(k.t, k.values, out);
        for (double v : out)
            ASSERT_TRUE(std::isfinite(v));
        expectDirections(k.t, k.values, out, 1e-9);
    }
}

TEST(ResTensor, ComponentNormUsesTheModelDimension) {
    const int saved = ModelDimension;
    const double v[3] = {3, 4, 12};
    ModelDimension = 2;
    EXPECT_EQ(ResComponentNorm(v), 5.0);
    ModelDimension = 3;
    EXPECT_EQ(ResComponentNorm(v), 13.0);
    ModelDimension = 1;
    EXPECT_EQ(ResComponentNorm(v), 3.0);
    ModelDimension = saved;
}
