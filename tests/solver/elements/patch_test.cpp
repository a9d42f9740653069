// The distorted seven-element hexahedral patch test: a unit cube cut into seven hexa8 around
// an irregular inner hexahedron, the linear field u = 1e-3 (2x+y+z)/2, v = 1e-3 (x+2y+z)/2,
// w = 1e-3 (x+y+2z)/2 prescribed on the eight outer corners. With E = 1e6 and nu = 0.25 the
// exact stresses are 2000 (normal) and 400 (shear) everywhere, and the inner nodes must take
// the linear field. The stiffness is assembled here from the kernel's strain-displacement
// matrices and weights with an isotropic elastic matrix.
#include "elements/geometry.h"

#include "elem_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kE = 1e6, kNu = 0.25;

// Nodes 0..7: cube corners in lattice order (i + 2j + 4k); 8..15: the inner corners, inner
// node 8 + (i + 2j + 4k) facing cube corner (i, j, k).
std::vector<std::array<double, 3>> patchNodes() {
    std::vector<std::array<double, 3>> x(16);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                x[i + 2 * j + 4 * k] = {double(i), double(j), double(k)};
    // Published inner corners, listed counter-clockwise per layer, bottom layer first.
    const double inner[8][3] = {{0.249, 0.342, 0.192}, {0.826, 0.288, 0.288},
                                {0.850, 0.649, 0.263}, {0.273, 0.750, 0.230},
                                {0.320, 0.186, 0.643}, {0.677, 0.305, 0.683},
                                {0.788, 0.693, 0.644}, {0.165, 0.745, 0.702}};
    const int lattice[8] = {0, 1, 3, 2, 4, 5, 7, 6}; // ccw position -> i + 2j + 4k
    for (int p = 0; p < 8; ++p)
        x[8 + lattice[p]] = {inner[p][0], inner[p][1], inner[p][2]};
    return x;
}

// The seven elements as node lists in lattice order, all with positive orientation.
std::vector<std::array<int, 8>> patchElements() {
    std::vector<std::array<int, 8>> els;
    std::array<int, 8> core;
    for (int n = 0; n < 8; ++n)
        core[n] = 8 + n;
    els.push_back(core);
    for (int d = 0; d < 3; ++d)
        for (int side = 0; side < 2; ++side) {
            std::array<int, 8> e;
            for (int n = 0; n < 8; ++n) {
                int l[3] = {n & 1, (n >> 1) & 1, (n >> 2) & 1};
                const bool outer = (l[d] == 0) == (side == 0);
                l[d] = side; // both layers sit at the face's coordinate
                const int corner = l[0] + 2 * l[1] + 4 * l[2];
                e[n] = outer ? corner : 8 + corner;
            }
            els.push_back(e);
        }
    return els;
}

std::array<double, 3> exactU(const std::array<double, 3>& x) {
    return {1e-3 * (2 * x[0] + x[1] + x[2]) / 2, 1e-3 * (x[0] + 2 * x[1] + x[2]) / 2,
            1e-3 * (x[0] + x[1] + 2 * x[2]) / 2};
}

// Isotropic elasticity in the Voigt order xx, xy, xz, yy, yz, zz with engineering shears.
void elasticMatrix(double D[6][6]) {
    const double lam = kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), mu = kE / (2 * (1 + kNu));
    const int normal[3] = {0, 3, 5}, shear[3] = {1, 2, 4};
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            D[a][b] = 0.0;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b)
            D[normal[a]][normal[b]] = lam + (a == b ? 2 * mu : 0.0);
        D[shear[a]][shear[a]] = mu;
    }
}

// Dense Gaussian elimination with partial pivoting; solves A x = b in place (b -> x).
void solveDense(std::vector<double> A, std::vector<double>& b, int n) {
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(A[i * n + k]) > std::fabs(A[p * n + k]))
                p = i;
        for (int j = 0; j < n; ++j)
            std::swap(A[k * n + j], A[p * n + j]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < n; ++i) {
            const double f = A[i * n + k] / A[k * n + k];
            for (int j = k; j < n; ++j)
                A[i * n + j] -= f * A[k * n + j];
            b[i] -= f * b[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        for (int j = k + 1; j < n; ++j)
            b[k] -= A[k * n + j] * b[j];
        b[k] /= A[k * n + k];
    }
}

// How each element's strain rows are taken: as the kernel built them, or (for the record)
// with the normal rows blended towards the derivatives at the element centre.
enum class Rows { Kernel, CentreBlend };

struct PatchResult {
    double maxDisplacementError = 0.0; // relative to the exact inner displacement
    double maxNormalStressError = 0.0; // relative to 2000
    double maxShearStressError = 0.0;  // relative to 400
};

PatchResult runPatch(int kind, Rows rows) {
    ElemLoopSettings s;
    s.dimension = 3;
    ElemBeginLoop(s);
    const auto x = patchNodes();
    const auto els = patchElements();
    double D[6][6];
    elasticMatrix(D);
    const int ndof = 16 * 3;
    std::vector<double> K(ndof * ndof, 0.0);
    std::vector<std::vector<double>> elementB; // per element: P x 6 x 24
    std::vector<int> elementP;
    for (const auto& e : els) {
        std::vector<double> X;
        for (int n : e)
            for (int c = 0; c < 3; ++c)
                X.push_back(x[n][c]);
        elemtest::Call call(db_hexa8, X, 3, kind);
        call.in.poisson = kNu;
        call.Run();
        const int P = call.out.P;
        EXPECT_EQ(ElemDistortionFound.load(), 0);
        std::vector<double> B(P * 6 * 24);
        for (int q = 0; q < P; ++q)
            for (int r = 0; r < 6; ++r)
                for (int n = 0; n < 8; ++n)
                    for (int c = 0; c < 3; ++c)
                        B[(q * 6 + r) * 24 + n * 3 + c] = call.B(q, r, n, c);
        if (rows == Rows::CentreBlend && call.out.E == 1) {
            const double beta = call.out.beta, f = (1 - beta) / 3;
            const double* C = call.dN1.data() + P * 3 * 8; // derivatives at the centre
            const int normal[3] = {0, 3, 5};
            for (int q = 0; q < P; ++q) {
                const double* p = call.dN1.data() + q * 3 * 8;
                for (int ii = 0; ii < 3; ++ii)
                    for (int n = 0; n < 8; ++n)
                        for (int j = 0; j < 3; ++j)
                            B[(q * 6 + normal[ii]) * 24 + n * 3 + j] =
                                (ii == j ? p[j * 8 + n] : 0.0) + f * (C[j * 8 + n] - p[j * 8 + n]);
            }
        }
        for (int q = 0; q < P; ++q) {
            const double w = call.out.weight[q];
            for (int a = 0; a < 24; ++a)
                for (int b = 0; b < 24; ++b) {
                    double k = 0.0;
                    for (int r = 0; r < 6; ++r)
                        for (int t = 0; t < 6; ++t)
                            k += B[(q * 6 + r) * 24 + a] * D[r][t] * B[(q * 6 + t) * 24 + b];
                    const int ga = e[a / 3] * 3 + a % 3, gb = e[b / 3] * 3 + b % 3;
                    K[ga * ndof + gb] += k * w;
                }
        }
        elementB.push_back(B);
        elementP.push_back(P);
    }
    // Outer corners prescribed; solve for the 24 inner unknowns.
    std::vector<double> u(ndof, 0.0);
    for (int n = 0; n < 8; ++n) {
        const auto ue = exactU(x[n]);
        for (int c = 0; c < 3; ++c)
            u[n * 3 + c] = ue[c];
    }
    const int ni = 24, off = 24;
    std::vector<double> Kii(ni * ni), rhs(ni, 0.0);
    for (int i = 0; i < ni; ++i) {
        for (int j = 0; j < ni; ++j)
            Kii[i * ni + j] = K[(off + i) * ndof + off + j];
        for (int j = 0; j < 24; ++j)
            rhs[i] -= K[(off + i) * ndof + j] * u[j];
    }
    solveDense(Kii, rhs, ni);
    PatchResult res;
    for (int n = 8; n < 16; ++n) {
        const auto ue = exactU(x[n]);
        for (int c = 0; c < 3; ++c) {
            u[n * 3 + c] = rhs[(n - 8) * 3 + c];
            res.maxDisplacementError = std::max(
                res.maxDisplacementError, std::fabs(u[n * 3 + c] - ue[c]) / std::fabs(ue[c]));
        }
    }
    for (size_t el = 0; el < els.size(); ++el)
        for (int q = 0; q < elementP[el]; ++q) {
            double eps[6] = {0, 0, 0, 0, 0, 0}, sig[6] = {0, 0, 0, 0, 0, 0};
            for (int r = 0; r < 6; ++r)
                for (int a = 0; a < 24; ++a)
                    eps[r] += elementB[el][(q * 6 + r) * 24 + a] * u[els[el][a / 3] * 3 + a % 3];
            for (int r = 0; r < 6; ++r)
                for (int t = 0; t < 6; ++t)
                    sig[r] += D[r][t] * eps[t];
            for (int r : {0, 3, 5})
                res.maxNormalStressError =
                    std::max(res.maxNormalStressError, std::fabs(sig[r] - 2000.0) / 2000.0);
            for (int r : {1, 2, 4})
                res.maxShearStressError =
                    std::max(res.maxShearStressError, std::fabs(sig[r] - 400.0) / 400.0);
        }
    return res;
}

} // namespace

TEST(PatchTest, SevenDistortedHexa8PassWithFullGaussIntegration) {
    const PatchResult r = runPatch(-kw_intgauss, Rows::Kernel);
    EXPECT_LT(r.maxDisplacementError, 1e-9);
    EXPECT_LT(r.maxNormalStressError, 1e-9);
    EXPECT_LT(r.maxShearStressError, 1e-9);
}

TEST(PatchTest, SevenDistortedHexa8PassWithTheDefaultAveragedRule) {
    for (int kind : {-kw_default, -kw_intbbar}) {
        const PatchResult r = runPatch(kind, Rows::Kernel);
        EXPECT_LT(r.maxDisplacementError, 1e-9);
        EXPECT_LT(r.maxNormalStressError, 1e-9);
        EXPECT_LT(r.maxShearStressError, 1e-9);
    }
}

// Why the averaging blends towards the element's mean derivatives: blending towards the
// centre-point derivatives instead (same factor, same rows) does not reproduce the linear
// field on this distorted mesh.
TEST(PatchTest, CentreDerivativeBlendWouldFailTheDistortedPatch) {
    const PatchResult r = runPatch(-kw_default, Rows::CentreBlend);
    EXPECT_GT(r.maxDisplacementError, 1e-2);
    EXPECT_GT(r.maxNormalStressError, 1e-2);
    EXPECT_GT(r.maxShearStressError, 1e-2);
    std::printf("centre-point blend: displacement %.3g, normal stress %.3g, shear stress %.3g\n",
                r.maxDisplacementError, r.maxNormalStressError, r.maxShearStressError);
}
