// Elastic tensors and six-component storage, checked against closed-form elasticity.
#include "physics/mat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares the elastic tensor builders with closed-form elasticity. The builders fill an 81-value
// tensor, which toVoigt2 reads back as a 6 x 6 matrix so that single stiffness entries can be
// checked. expand goes the other way, which lets a matrix transformed by the library be compared
// with a brute-force rotation of the full tensor. The first mode entry picks the material kind;
// the second is the negated kOn or kOff, and -kOn asks for plane stress. The layout is global
// state, so the fixture resets it around each test.
constexpr int kOn = 0x400000E8;
constexpr int kOff = 0x400000E9;

// The 6 x 6 matrix (MatVoigtIndex2 order) read back from an 81-value tensor.
void toVoigt2(const double* C, double* M) {
    // (i, j) and (j, i) share one index, so a shear entry is written several times and the last
    // write stays. A tensor without the minor symmetries would not be noticed here.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    M[MatVoigtIndex2(i, j) * 6 + MatVoigtIndex2(k, l)] =
                        C[((i * 3 + j) * 3 + k) * 3 + l];
}

double at(const double* C, int i, int j, int k, int l) {
    return C[((i * 3 + j) * 3 + k) * 3 + l];
}

// C'_ijkl = sum R_ai R_bj R_ck R_dl C_abcd (frame rows of R to global axes).
void rotateTensor(const double* C, const double* R, double* out) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++) {
                    // Sums all 81 terms straight from the definition, so the result does not
                    // depend on any six-component shortcut. The summed index is the row of R,
                    // meaning the frame axis.
                    double s = 0;
                    for (int a = 0; a < 3; a++)
                        for (int b = 0; b < 3; b++)
                            for (int c = 0; c < 3; c++)
                                for (int d = 0; d < 3; d++)
                                    s += R[a * 3 + i] * R[b * 3 + j] * R[c * 3 + k] * R[d * 3 + l] *
                                         at(C, a, b, c, d);
                    out[((i * 3 + j) * 3 + k) * 3 + l] = s;
                }
}

void expand(const double* M, double* C) {
    // Copies entries without factors of 2 because the matrix holds tensor components: its shear
    // diagonal is G, not 2G. Both minor symmetries follow from the shared indices.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    C[((i * 3 + j) * 3 + k) * 3 + l] =
                        M[MatVoigtIndex2(i, j) * 6 + MatVoigtIndex2(k, l)];
}

// A proper rotation: about z by a, then about x by b.
void rotation(double a, double b, double* R) {
    // Rows are the turned axes in global components; row 0 is x turned by a towards y.
    double Rz[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
    double Rx[9] = {1, 0, 0, 0, std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b)};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += Rx[i * 3 + k] * Rz[k * 3 + j];
            R[i * 3 + j] = s;
        }
}

class MatTensor : public ::testing::Test {
  protected:
    // Resetting on both sides keeps a changed MatLayout.dimension from reaching the next test.
    void SetUp() override { MatResetLayout(); }
    void TearDown() override { MatResetLayout(); }
};

} // namespace

TEST_F(MatTensor, VoigtOrdersAreSymmetricTables) {
    // The first order walks the upper triangle by rows (xx, xy, xz, yy, yz, zz); the second puts
    // the normals first (xx, yy, zz, xy, xz, yz). Index 3 is therefore yy in one and xy in the
    // other.
    const int v1[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    const int v2[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(MatVoigtIndex(i, j), v1[i][j]);
            EXPECT_EQ(MatVoigtIndex2(i, j), v2[i][j]);
        }
    EXPECT_EQ(MatVoigtIndex(1, 0), 1);
    EXPECT_EQ(MatVoigtIndex2(1, 0), 3);
}

TEST_F(MatTensor, IsotropicUnitModulusZeroPoisson) {
    double C[81] = {}, M[36];
    int flag = 0;
    const int mode[2] = {kMatIsotropic, -kOff};
    const double normal[3] = {0, 0, 1};
    MatIsotropicElasticTensor(1, 0, C, &flag, mode, normal, 0, 0);
    EXPECT_EQ(flag, 1);
    toVoigt2(C, M);
    for (int a = 0; a < 6; a++)
        for (int b = 0; b < 6; b++) {
            // With E = 1 and nu = 0 the normal stiffness is 1, G = 1 / (2 * 1) = 0.5, and nothing
            // couples.
            double expected = a != b ? 0 : a < 3 ? 1 : 0.5;
            EXPECT_DOUBLE_EQ(M[a * 6 + b], expected) << a << "," << b;
        }
    // The tensor is the engineering stiffness: a tensor shear strain of 0.5 (gamma = 1)
    // gives a shear stress G.
    EXPECT_DOUBLE_EQ(at(C, 0, 1, 0, 1) + at(C, 0, 1, 1, 0), 1.0);
}

TEST_F(MatTensor, IsotropicThreeDimensionalAndCondensed) {
    const double E = 200, nu = 0.3, G = E / (2 * (1 + nu));
    // For E = 200 and nu = 0.3 this is 140 / 0.52 = 269.23; the normal coupling nu * d / (1 - nu)
    // is then 115.38 and G is 76.92.
    const double d = (1 - nu) * E / ((1 - 2 * nu) * (1 + nu));
    const double normal[3] = {0, 0, 1};
    double C[81] = {}, M[36];
    int flag = 0;
    const int mode3d[2] = {kMatIsotropic, -kOff};
    MatIsotropicElasticTensor(E, nu, C, &flag, mode3d, normal, 0, 0);
    toVoigt2(C, M);
    EXPECT_NEAR(M[0], d, 1e-12 * d);
    EXPECT_NEAR(M[1], nu * d / (1 - nu), 1e-12 * d);
    EXPECT_NEAR(M[3 * 6 + 3], G, 1e-12 * G);

    // Plane stress stiffness: 200 / 0.91 = 219.78, with an in-plane coupling of 65.93.
    const double Eps = E / (1 - nu * nu);
    // Three routes to the same plane stress result: the mode switch, the membrane argument, and
    // the membrane argument with own axes. They can share expected values because the normal is z.
    struct Case {
        const char* name;
        int planeStress;
        int membrane;
        int ownAxes;
    } cases[] = {{"condensed", -kOn, 0, 0}, {"membrane", -kOff, 1, 0}, {"own axes", -kOff, 1, 1}};
    for (const Case& c : cases) {
        double Cp[81] = {};
        const int mode[2] = {kMatIsotropic, c.planeStress};
        MatIsotropicElasticTensor(E, nu, Cp, &flag, mode, normal, c.membrane, c.ownAxes);
        toVoigt2(Cp, M);
        EXPECT_NEAR(M[0 * 6 + 0], Eps, 1e-12 * Eps) << c.name;
        EXPECT_NEAR(M[1 * 6 + 1], Eps, 1e-12 * Eps) << c.name;
        EXPECT_NEAR(M[0 * 6 + 1], nu * Eps, 1e-12 * Eps) << c.name;
        EXPECT_NEAR(M[1 * 6 + 0], nu * Eps, 1e-12 * Eps) << c.name;
        // Condensing zz must leave all three shear entries at G, the transverse ones included.
        for (int s = 3; s < 6; s++)
            EXPECT_NEAR(M[s * 6 + s], G, 1e-12 * G) << c.name;
        for (int k = 0; k < 6; k++) {
            EXPECT_NEAR(M[2 * 6 + k], 0, 1e-12 * E) << c.name;
            EXPECT_NEAR(M[k * 6 + 2], 0, 1e-12 * E) << c.name;
        }
    }
}

TEST_F(MatTensor, OtherKindAddsNothing) {
    double C[81] = {};
    // Starting from 7 tells an untouched flag from one that was cleared to 0 or set to 1.
    int flag = 7;
    const int mode[2] = {kMatOrthotropic, -kOff};
    const double normal[3] = {0, 0, 1};
    MatIsotropicElasticTensor(1, 0.2, C, &flag, mode, normal, 0, 0);
    EXPECT_EQ(flag, 7);
    for (double v : C)
        EXPECT_EQ(v, 0);
}

TEST_F(MatTensor, MembraneAlongXUsesFallbackFrame) {
    // A membrane whose normal is x lies in the yz plane.
    const double E = 10, nu = 0.25, Eps = E / (1 - nu * nu);
    double C[81] = {};
    int flag = 0;
    const int mode[2] = {kMatIsotropic, -kOff};
    // The length of 2 means the expected values hold only if the normal's length has no effect.
    // Isotropy makes the choice of in-plane axes within yz irrelevant.
    const double normal[3] = {2, 0, 0};
    MatIsotropicElasticTensor(E, nu, C, &flag, mode, normal, 1, 0);
    EXPECT_NEAR(at(C, 1, 1, 1, 1), Eps, 1e-12 * Eps);
    EXPECT_NEAR(at(C, 2, 2, 2, 2), Eps, 1e-12 * Eps);
    EXPECT_NEAR(at(C, 1, 1, 2, 2), nu * Eps, 1e-12 * Eps);
    EXPECT_NEAR(at(C, 0, 0, 0, 0), 0, 1e-12 * Eps);
    EXPECT_NEAR(at(C, 0, 0, 1, 1), 0, 1e-12 * Eps);
}

TEST_F(MatTensor, TransformEqualsTensorRotation) {
    // A full anisotropic symmetric matrix, rotated both ways.
    double M[36];
    // Every entry is nonzero, so normal-shear couplings take part in the rotation too.
    for (int a = 0; a < 6; a++)
        for (int b = 0; b < 6; b++)
            M[a * 6 + b] = (a == b ? 10.0 + a : 0.0) + 0.3 * (a + 1) * (b + 1) / 7.0;
    double R[9];
    rotation(0.4, -1.1, R);
    double Mout[36] = {}, C[81], Crot[81], Cexp[81];
    MatTransformVoigt6(M, R, Mout, 6);
    expand(M, C);
    rotateTensor(C, R, Crot);
    expand(Mout, Cexp);
    // The largest entry of M is about 16.5, so 20 scales the absolute tolerance to the matrix.
    for (int k = 0; k < 81; k++)
        EXPECT_NEAR(Cexp[k], Crot[k], 1e-12 * 20) << k;
}

TEST_F(MatTensor, OrthotropicInGlobalAxesInvertsCompliance) {
    const double E[3] = {100, 50, 25}, nu[3] = {0.3, 0.2, 0.1}, G[3] = {10, 20, 30};
    const double axes[6] = {1, 0, 0, 0, 1, 0};
    const double normal[3] = {0, 0, 1}, reference[6] = {1, 0, 0, 0, 1, 0};
    const int mode[2] = {kMatOrthotropic, -kOff};
    double C[81] = {}, M[36];
    int flag = 0;
    MatLocalFrameTransform(E, nu, G, axes, C, &flag, mode, normal, reference, 0, 0);
    EXPECT_EQ(flag, 1);
    toVoigt2(C, M);
    // Each Poisson ratio is divided by the modulus of its second direction: nu[0] couples xy,
    // nu[1] xz and nu[2] yz. The xy entry is -0.3 / 50 = -0.006.
    const double S[9] = {1 / E[0],      -nu[0] / E[1], -nu[1] / E[2], -nu[0] / E[1], 1 / E[1],
                         -nu[2] / E[2], -nu[1] / E[2], -nu[2] / E[2], 1 / E[2]};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // The normal block times the compliance must give the identity, which avoids writing
            // out the inverse.
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += M[i * 6 + k] * S[k * 3 + j];
            EXPECT_NEAR(s, i == j ? 1 : 0, 1e-12) << i << j;
        }
    EXPECT_DOUBLE_EQ(M[3 * 6 + 3], G[0]);
    EXPECT_DOUBLE_EQ(M[4 * 6 + 4], G[1]);
    EXPECT_DOUBLE_EQ(M[5 * 6 + 5], G[2]);

    // Axes rotated 90 degrees about z swap the x and y moduli.
    const double turned[6] = {0, 1, 0, -1, 0, 0};
    double Ct[81] = {};
    MatLocalFrameTransform(E, nu, G, turned, Ct, &flag, mode, normal, reference, 0, 0);
    EXPECT_NEAR(at(Ct, 1, 1, 1, 1), M[0], 1e-10);
    EXPECT_NEAR(at(Ct, 0, 0, 0, 0), M[1 * 6 + 1], 1e-10);
}

TEST_F(MatTensor, OrthotropicOneDimensionalPlaneStressIsE1Only) {
    MatLayout.dimension = 1;
    const double E[3] = {100, 50, 25}, nu[3] = {0.3, 0.2, 0.1}, G[3] = {10, 20, 30};
    const double normal[3] = {0, 0, 1}, reference[6] = {1, 0, 0, 0, 1, 0};
    const int mode[2] = {kMatOrthotropic, -kOn};
    double C[81] = {};
    int flag = 0;
    MatLocalFrameTransform(E, nu, G, nullptr, C, &flag, mode, normal, reference, 0, 0);
    // Exactly E[0], with no Poisson stiffening, and every other entry stays zero.
    EXPECT_EQ(C[0], 100);
    for (int k = 1; k < 81; k++)
        EXPECT_EQ(C[k], 0);
}

TEST_F(MatTensor, CondensationIsSchurComplementAndKeepsTransverseShear) {
    double M[36];
    for (int a = 0; a < 6; a++)
        for (int b = 0; b < 6; b++)
            M[a * 6 + b] = (a == b ? 10.0 + a : 0.0) + 0.5 * (a + 1) * (b + 1) / 9.0;
    // MatCondenseZz works in place, so M is kept as the reference.
    double K[36];
    std::copy(M, M + 36, K);
    MatCondenseZz(K);
    // Indices of xx, yy and xy. For xx the expected value is 10.0556 - 0.1667 * 0.1667 / 12.5 =
    // 10.0533.
    const int lead[3] = {0, 1, 3};
    for (int p : lead)
        for (int q : lead)
            EXPECT_NEAR(K[p * 6 + q], M[p * 6 + q] - M[p * 6 + 2] * M[2 * 6 + q] / M[2 * 6 + 2],
                        1e-12);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(K[2 * 6 + k], 0);
    for (int s = 4; s < 6; s++)
        for (int t = 4; t < 6; t++)
            EXPECT_EQ(K[s * 6 + t], M[s * 6 + t]);
    // Coupling between in-plane and transverse shear components is dropped, although M[4 * 6 + 0]
    // starts at about 0.278.
    EXPECT_EQ(K[4 * 6 + 0], 0);
    EXPECT_EQ(K[1 * 6 + 5], 0);
}

TEST_F(MatTensor, DiagonalPropertyRotatedIntoGlobalAxes) {
    // Material axes turned 45 degrees about z.
    const double s[3] = {4, 2, 1};
    // These axes have length sqrt(2), so the expected values require unit directions.
    const double axes[6] = {1, 1, 0, -1, 1, 0};
    const double normal[3] = {0, 0, 1};
    double B[9], R[9];
    // Also fills R, which MatRotateDiagonal needs below. The xx entry is 4 / 2 + 2 / 2 = 3 and the
    // xy entry is 4 / 2 - 2 / 2 = 1.
    MatAnisotropicMatrix(s, B, axes, R, normal, 0);
    EXPECT_NEAR(B[0], 3, 1e-12);
    EXPECT_NEAR(B[4], 3, 1e-12);
    EXPECT_NEAR(B[1], 1, 1e-12);
    EXPECT_NEAR(B[3], 1, 1e-12);
    EXPECT_NEAR(B[8], 1, 1e-12);
    EXPECT_NEAR(B[2], 0, 1e-12);
    // The row sums of the squared-cosine rotation are the same normal components.
    const double S[9] = {4, 0, 0, 0, 2, 0, 0, 0, 1};
    double Q[9];
    MatRotateDiagonal(S, R, Q, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(Q[i * 3] + Q[i * 3 + 1] + Q[i * 3 + 2], B[i * 3 + i], 1e-12);
}
