// Beam element local matrices and section-point material: rigid-body motions give no forces,
// matrices are symmetric, the consistent mass carries the member's mass, the von Mises update
// follows the bilinear uniaxial curve with first yield inside an increment and unloading.
#include "elements/beam.h"
#include "elements/section.h"
#include "core/inp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kL = 2.0;

// A member from (1, 2, 3) along (2, 1, 2) / 3 (length 3 in space) and its frame.
struct Skew {
    double x1[3] = {1, 2, 3}, x2[3] = {3, 3, 5};
    double frame[9];
    Skew() {
        // The frame takes the z difference into account only in a 3-D model.
        const int saved = ModelDimension;
        ModelDimension = 3;
        const double dir[3] = {0, 0, 1};
        BeamLocalAxes(1, x1, x2, dir, 3, frame);
        ModelDimension = saved;
    }
};

// Global end values of the rigid motion with translation t and small rotation w.
std::vector<double> RigidMotion(const Skew& s, const double* t, const double* w) {
    std::vector<double> d(12);
    for (int a = 0; a < 2; a++) {
        const double* x = a == 0 ? s.x1 : s.x2;
        const double c[3] = {w[1] * x[2] - w[2] * x[1], w[2] * x[0] - w[0] * x[2],
                             w[0] * x[1] - w[1] * x[0]};
        for (int j = 0; j < 3; j++) {
            d[a * 6 + j] = t[j] + c[j];
            d[a * 6 + 3 + j] = w[j];
        }
    }
    return d;
}

} // namespace

// Rigid translations and rotations of a skew member produce no end forces through the
// elastic stiffness (with shear areas), rigid translations none through the stress stiffness, transformed to global axes;
// both global matrices are symmetric. Tolerance 1e-9 of the largest entry.
TEST(BeamMatrices, RigidBodyMotionGivesNoForcesAndMatricesAreSymmetric) {
    Skew s;
    double Kl[144], Gl[144], K[144], G[144];
    BeamElasticStiffness(3.0, 2e5, 8e4, 0.5, 0.4, 0.25, 3.0, 2.5, 2.5, Kl);
    BeamGeometricStiffness(3.0, 7.0, Gl);
    BeamTransformMatrix(s.frame, Kl, K);
    BeamTransformMatrix(s.frame, Gl, G);
    const double motions[][6] = {{1, 0, 0, 0, 0, 0}, {0, -2, 0.5, 0, 0, 0}, {0, 0, 0, 1e-3, 0, 0},
                                 {0, 0, 0, 0, 2e-3, 0}, {0.1, 0, 0, 0, 0, -1e-3}};
    for (const double* m : motions) {
        const std::vector<double> d = RigidMotion(s, m, m + 3);
        // A pre-stressed member that rotates turns its force: the stress stiffness is free of
        // forces only under translations.
        const bool translation = m[3] == 0 && m[4] == 0 && m[5] == 0;
        for (const double* A : {K, G}) {
            if (A == G && !translation)
                continue;
            double big = 0.0;
            for (int k = 0; k < 144; k++)
                big = std::max(big, std::fabs(A[k]));
            for (int i = 0; i < 12; i++) {
                double f = 0.0;
                for (int j = 0; j < 12; j++)
                    f += A[i * 12 + j] * d[j];
                EXPECT_NEAR(f, 0.0, 1e-9 * big) << "row " << i;
            }
        }
    }
    for (const double* A : {K, G})
        for (int i = 0; i < 12; i++)
            for (int j = 0; j < i; j++)
                EXPECT_DOUBLE_EQ(A[i * 12 + j], A[j * 12 + i]);
}

// A rigid translation of the consistent mass gives the member mass rho L A along every
// direction; the lumped masses of the translations add up to the same mass per direction,
// half at each end (the member is symmetric). Tolerance 1e-12 relative.
TEST(BeamMatrices, ConsistentAndLumpedMassCarryTheMemberMass) {
    Skew s;
    const double rho = 7.8, A = 3.0, m = rho * kL * A;
    double Ml[144], M[144], lumped[12];
    BeamConsistentMass(kL, rho, A, 0.5, 0.4, 0.25, Ml);
    BeamTransformMatrix(s.frame, Ml, M);
    for (int dir = 0; dir < 3; dir++) {
        double t[3] = {0, 0, 0};
        const double w[3] = {0, 0, 0};
        t[dir] = 1.0;
        const std::vector<double> d = RigidMotion(s, t, w);
        double total = 0.0;
        for (int i : {0, 1, 2, 6, 7, 8})
            for (int j = 0; j < 12; j++)
                total += M[i * 12 + j] * d[j] * d[i];
        EXPECT_NEAR(total, m, 1e-12 * m) << dir;
    }
    BeamLumpMass(m, lumped, M);
    double translational = 0.0;
    for (int k : {0, 1, 2, 6, 7, 8})
        translational += lumped[k];
    EXPECT_NEAR(translational, m, 1e-12 * m);
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(lumped[k], lumped[6 + k], 1e-12 * m);
}

// Uniaxial strain increments on one section point (E = 200000, nu = 0.3, yield 250):
// bilinear curve sigma = sy + H (eps - sy / E) past yield, with the first yield reached inside
// the increment; the tangent there is H; unloading is elastic and flips q negative, and
// reloading stays elastic until |q|. Tolerance 1e-9 relative.
TEST(BeamSectionMaterial, VonMisesPointFollowsTheBilinearCurve) {
    const double E = 2e5, nu = 0.3, sy = 250.0;
    for (double H : {0.0, 2000.0}) {
        SCOPED_TRACE(H);
        double q = -sy, s[3] = {0, 0, 0};
        const double eps = 3.0 * sy / E;
        BeamPlasticUpdate(E, nu, H, 3, eps, 0, 0, &q, s);
        const double expected = sy + H * (eps - sy / E);
        EXPECT_NEAR(s[0], expected, 1e-9 * sy);
        EXPECT_NEAR(q, expected, 1e-9 * sy);
        double D[9];
        BeamPlasticTangent(q, s, E, nu, H, 1, D);
        EXPECT_NEAR(D[0], H, 1e-9 * E);
        // Unloading by half the yield stress: elastic, q flips to negative.
        BeamPlasticUpdate(E, nu, H, 3, -0.5 * sy / E, 0, 0, &q, s);
        EXPECT_NEAR(s[0], expected - 0.5 * sy, 1e-9 * sy);
        EXPECT_NEAR(q, -expected, 1e-9 * sy);
        // Reloading to just below |q| stays elastic.
        BeamPlasticUpdate(E, nu, H, 3, 0.49 * sy / E, 0, 0, &q, s);
        EXPECT_LT(q, 0.0);
        EXPECT_NEAR(s[0], expected - 0.01 * sy, 1e-9 * sy);
    }
    // Elastic modes never yield.
    double q = -1.0, s[3] = {0, 0, 0};
    BeamPlasticUpdate(E, nu, 0.0, 2, 1.0, 0.5, 0, &q, s);
    EXPECT_DOUBLE_EQ(s[0], E);
    EXPECT_DOUBLE_EQ(s[1], 0.5 * E / (2 * (1 + nu)));
}
