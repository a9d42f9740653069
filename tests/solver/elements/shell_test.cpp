// Shell directors, rotations and drilling stabilisation, and the shell terms of the
// isoparametric kernel: director terms and the rotation columns of the strain and gradient
// rows, checked against the kinematics they stand for.
#include "elements/shell.h"

#include "core/mdb_keywords.h"
#include "core/runtime.h"
#include "elements/geometry.h"
#include "elem_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

double length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void expectVector(const double* v, double x, double y, double z, double tolerance = 1e-12) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

} // namespace

TEST(ShellDirectors, NormalOfTheFlatElementsFromTheirCorners) {
    // shell4 in row-wise order.
    const double quad[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    double n[3], copy[3];
    ElemShellNormal(db_shell4, quad, n, copy);
    expectVector(n, 0, 0, 1);
    expectVector(copy, 0, 0, 1);
    // shell9: corners 0, 2, 6, 8 only; the other nodes lifted out of the plane change nothing.
    std::vector<double> nine;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const bool corner = (i != 1) && (j != 1);
            nine.insert(nine.end(), {0.5 * i, 0.5 * j, corner ? 0.0 : 0.3 * (i + j + 1)});
        }
    ElemShellNormal(db_shell9, nine.data(), n, copy);
    expectVector(n, 0, 0, 1);
    // shell3: (x1 - x0) x (x2 - x0); shell6: (x2 - x0) x (x5 - x0).
    const double tri[9] = {0, 0, 0, 0, 0, 2, 0, 3, 0};
    ElemShellNormal(db_shell3, tri, n, copy);
    expectVector(n, -1, 0, 0);
    std::vector<double> six(18, 0.0);
    const double corners[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}; // nodes 0, 2, 5
    const int at[3] = {0, 2, 5};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            six[3 * at[c] + k] = corners[c][k];
    ElemShellNormal(db_shell6, six.data(), n, copy);
    expectVector(n, 0, 0, 1);
    // Other types and degenerate elements give the zero vector.
    ElemShellNormal(db_hexa8, quad, n, copy);
    expectVector(n, 0, 0, 0);
    const double line[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    ElemShellNormal(db_shell4, line, n, copy);
    expectVector(n, 0, 0, 0);
}

TEST(ShellDirectors, FramesAreRightHandedAndAlongXUsesTheYAxis) {
    double frame[6], D[3] = {1, 0, 0}, w[3] = {1, 0, 0};
    ElemDirectorFrame(frame, D, w, nullptr, 2);
    expectVector(frame + 3, 0, 0, 1); // e2 = D x e_y
    expectVector(frame, 0, 1, 0);     // e1 = e2 x D
    EXPECT_TRUE(VecIsAlongX(D));
    const double tilted[3] = {0.3, -0.4, std::sqrt(1 - 0.25)};
    EXPECT_FALSE(VecIsAlongX(tilted));
    double v[3] = {tilted[0], tilted[1], tilted[2]};
    ElemDirectorFrame(frame, tilted, v, nullptr, 2);
    double e1xe2[3] = {frame[1] * frame[5] - frame[2] * frame[4],
                       frame[2] * frame[3] - frame[0] * frame[5],
                       frame[0] * frame[4] - frame[1] * frame[3]};
    expectVector(e1xe2, tilted[0], tilted[1], tilted[2]);
    EXPECT_NEAR(dot(frame, frame + 3), 0.0, 1e-14);
    // Mode other than 2: the small-rotation update D + theta2 e1 - theta1 e2.
    const double theta[2] = {0.1, 0.2};
    ElemDirectorFrame(frame, D, w, theta, 0);
    expectVector(w, 1, 0.2, -0.1);
    // Frame transform there and back.
    double g[3] = {0.3, -1.2, 2.0};
    ElemFrameTransform(frame, D, g, 1);
    expectVector(g, -1.2, 2.0, 0.3);
    ElemFrameTransform(frame, D, g, 0);
    expectVector(g, 0.3, -1.2, 2.0);
}

TEST(ShellDirectors, ExactRotation) {
    const double D[3] = {0, 0, 1};
    double frame[6], w[3] = {0, 0, 1};
    ElemDirectorFrame(frame, D, w, nullptr, 2);
    double out[3];
    const double quarter[2] = {0.0, kPi / 2};
    ElemRotateDirector(out, D, quarter);
    expectVector(out, frame[0], frame[1], frame[2]);
    const double tiny[2] = {1e-31, 0.0};
    ElemRotateDirector(out, D, tiny);
    expectVector(out, 0, 0, 1, 0.0);
    const double any[2] = {0.7, -1.9};
    ElemRotateDirector(out, D, any);
    EXPECT_NEAR(length(out), 1.0, 1e-14);
    // The angle between D and the result is |theta|.
    EXPECT_NEAR(std::acos(dot(out, D)), std::sqrt(0.49 + 3.61), 1e-12);
}

TEST(ShellDirectors, UpdateLengthsUnderEachFormulation) {
    // One node, director z, a rotation of 0.3 about x and 0.4 about y (phi = 0.5), from zero
    // at the start of the step.
    const double D0[3] = {0, 0, 1};
    const double rot0[3] = {0, 0, 0}, rot1[3] = {0.3, 0.4, 0.0};
    struct Case {
        int formulation;
        double expected;
    };
    const Case cases[] = {{-kw_linear, std::sqrt(1.0 + 0.25)},
                          {-kw_total_lagrangian, 1.0},
                          {-kw_updated_lagrangian, 1.0}};
    for (const Case& c : cases) {
        double frames[6], D1[3] = {0, 0, 1};
        ElemUpdateDirectors(1, c.formulation, rot0, rot1, D0, D0, frames, D0, D1);
        EXPECT_NEAR(length(D1), c.expected, 1e-14) << c.formulation;
        // The tilt: theta x D0 to first order, (0.4, -0.3, 0) direction.
        EXPECT_GT(D1[0], 0.0);
        EXPECT_LT(D1[1], 0.0);
        EXPECT_NEAR(D1[0] / D1[1], -4.0 / 3.0, 1e-12);
    }
    // A rotation about the director itself leaves it unchanged.
    const double spin[3] = {0, 0, 0.8};
    double frames[6], D1[3];
    ElemUpdateDirectors(1, -kw_linear, rot0, spin, D0, D0, frames, D0, D1);
    expectVector(D1, 0, 0, 1);
}

TEST(ShellDirectors, RotationGradientAddsTheDirectorChange) {
    // Two nodes: terms {g, second triple, third triple}.
    const double terms[18] = {1, 2, 3, 0.1, 0.2, 0.3, 1, 1, 1,
                              -1, 0, 4, 0.5, 0.0, -0.5, 2, 2, 2};
    const int u = 5, disp = 1;
    std::vector<double> grad(3 * u, 0.0), gradB(3 * u, 0.0);
    ElemShellRotationGradient(terms, grad.data(), 2, u, disp);
    ElemShellRotationGradientB(terms, gradB.data(), 2, u, disp);
    const double* g[2] = {terms, terms + 9};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(grad[k * u + disp + i], g[0][k] * g[0][3 + i] + g[1][k] * g[1][3 + i]);
            EXPECT_DOUBLE_EQ(gradB[k * u + disp + i], g[0][k] * g[0][6 + i] + g[1][k] * g[1][6 + i]);
        }
    EXPECT_EQ(grad[0], 0.0); // other places untouched
}

TEST(ShellDirectors, DrillingStiffnessFollowsTheRotationalDiagonal) {
    // Two nodes, 6 rows each (velocity 0..2, rotational velocity 3..5); node 0 has bending
    // stiffness 2, 3, 5 on its rotational diagonal, node 1 none.
    const int nv = 6, n = 2, order = n * nv;
    for (int formulation : {-kw_linear, -kw_total_lagrangian}) {
        std::vector<double> K(order * order, 0.0), M(order * order, 0.0), r(order, 0.0),
            s(order, 0.0), U1(n * nv, 0.0);
        K[3 * order + 3] = 2;
        K[4 * order + 4] = 3;
        K[5 * order + 5] = 5;
        const double D[6] = {0.6, 0.0, 0.8, 0, 0, 1};
        U1[3] = 1.0, U1[4] = -2.0, U1[5] = 0.5;
        const std::vector<double> K0 = K;
        ShellDrillingArrays a;
        a.K = K.data(), a.M = M.data(), a.residual = r.data(), a.diagonal = s.data();
        a.U1 = U1.data(), a.nv = nv, a.nvt = nv, a.rotVel = 3;
        ElemShellDrillingStiffness(a, D, n, formulation, 1);
        const double k = 10.0 * (formulation == -kw_linear ? 1e-6 : 1e-5);
        const double Dv = 0.6 * 1.0 + 0.8 * 0.5;
        for (int j = 0; j < 3; ++j) {
            for (int l = 0; l < 3; ++l) {
                const int at = (3 + j) * order + 3 + l;
                EXPECT_NEAR(K[at] - K0[at], k * D[j] * D[l], 1e-14); // K0 up to 5
                EXPECT_NEAR(M[(3 + j) * order + 3 + l], k * D[j] * D[l] * 1e-50, 1e-70);
            }
            EXPECT_NEAR(s[3 + j], k * D[j] * D[j], 1e-18);
            EXPECT_NEAR(r[3 + j], -k * D[j] * Dv, 1e-18);
        }
        // The node without bending stiffness gets nothing.
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(s[nv + 3 + j], 0.0);
            EXPECT_EQ(r[nv + 3 + j], 0.0);
        }
    }
}

// The rotation columns of B1 and G1 applied to nodal rotations give the displacement gradient
// of the shell kinematics u = sum N u_i + zeta (t/2) sum N (D1_i - D0_i) (the director terms
// the kernel writes), at every point of a warped, tilted shell9; this holds for the entries
// of G1 whose component and direction differ as much as for the diagonal ones.
TEST(ShellGeometry, RotationColumnsAreTheDerivativesOfTheShellKinematics) {
    ElemLoopSettings settings;
    settings.dimension = 3;
    settings.initialStress = 1;
    ElemBeginLoop(settings);
    // A shell9 over a distorted patch in a tilted plane, lightly warped.
    const double e1[3] = {0.8, 0.6, 0.0}, e2[3] = {-0.36, 0.48, 0.8}, e3[3] = {0.48, -0.64, 0.6};
    std::vector<double> X;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const double s = i - 1.0, t = j - 1.0;
            const double p = 1.5 * s + 0.2 * t + 0.1 * s * t, q = 0.1 * s + 1.2 * t;
            const double h = 0.05 * s * s - 0.04 * t;
            for (int k = 0; k < 3; ++k)
                X.push_back(p * e1[k] + q * e2[k] + h * e3[k]);
        }
    const int n = 9;
    std::vector<double> D0(3 * n), D1(3 * n), frames(6 * n), rot0(3 * n, 0.0), rot1(3 * n);
    double normal[3], copy[3];
    ElemShellNormal(db_shell9, X.data(), normal, copy);
    ElemSpreadDirector(n, normal, D0.data());
    for (int a = 0; a < 3 * n; ++a)
        rot1[a] = 1e-3 * std::sin(1.7 * a + 0.3);
    ElemUpdateDirectors(n, -kw_linear, rot0.data(), rot1.data(), D0.data(), D0.data(),
                        frames.data(), D0.data(), D1.data());

    elemtest::Call c(db_shell9, X, 3, -kw_default);
    c.in.rotations = 1;
    c.in.thickness = 0.3;
    c.in.formulation = -kw_linear;
    c.in.initialDirectors = D0.data();
    c.in.currentDirectors = D1.data();
    c.in.frames = frames.data();
    std::vector<double> terms0(kElemMaxPointsAll * n * 9), terms1(terms0.size());
    c.out.terms0 = terms0.data();
    c.out.terms1 = terms1.data();
    c.Run();
    ASSERT_EQ(c.out.P, 27);
    const int m = ElemMatrixColumns(c.in);
    ASSERT_EQ(m, 6);
    static const int voigt[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int q = 0; q < c.out.P; ++q) {
        const double* t0 = terms0.data() + q * n * 9;
        const double* t1 = terms1.data() + q * n * 9;
        // grad[k][i] = du_i / dx_k of the director part.
        double grad[3][3] = {};
        for (int a = 0; a < n; ++a)
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 3; ++i) {
                    grad[k][i] += t1[9 * a + k] * t1[9 * a + 3 + i];
                    // Director terms: (t/2)(D1 - D0), the third triple the same under linear.
                    EXPECT_NEAR(t1[9 * a + 3 + i], 0.15 * (D1[3 * a + i] - D0[3 * a + i]), 1e-15);
                    EXPECT_EQ(t0[9 * a + 6 + i], t0[9 * a + 3 + i]);
                }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                double g = 0.0;
                for (int node = 0; node < n; ++node)
                    for (int col = 0; col < 3; ++col)
                        g += c.G1[((q * 9 + 3 * a + b) * n + node) * m + 3 + col] *
                             rot1[3 * node + col];
                EXPECT_NEAR(g, grad[b][a], 1e-12) << "point " << q << " row " << 3 * a + b;
            }
        for (int row = 0; row < 6; ++row) {
            const int a = voigt[row][0], b = voigt[row][1];
            double e = 0.0;
            for (int node = 0; node < n; ++node)
                for (int col = 0; col < 3; ++col)
                    e += c.B(q, row, node, 3 + col) * rot1[3 * node + col];
            const double want = a == b ? grad[a][a] : grad[b][a] + grad[a][b];
            EXPECT_NEAR(e, want, 1e-12) << "point " << q << " row " << row;
        }
    }
    // A section shell gets no rotation columns.
    elemtest::Call s(db_shell4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3, -kw_default);
    const double up[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    s.in.rotations = 1;
    s.in.sectionShell = 1;
    s.in.initialDirectors = s.in.currentDirectors = up;
    s.in.frames = frames.data();
    s.B1.assign(s.B1.size(), 0.0);
    s.Run();
    ASSERT_EQ(s.out.P, 2);
    for (int q = 0; q < s.out.P; ++q)
        for (int row = 0; row < 6; ++row)
            for (int node = 0; node < 4; ++node)
                for (int col = 3; col < 6; ++col)
                    ASSERT_EQ(s.B(q, row, node, col), 0.0);
}

// Without rotations a shell in 3-D takes the element normal as director: the Jacobian's
// thickness row is (t/2) n, so the weights of a flat shell4 of area A and thickness t sum
// to A t and its points carry no distortion warning.
TEST(ShellGeometry, NormalDirectorsGiveTheShellVolume) {
    ElemLoopSettings settings;
    settings.dimension = 3;
    settings.velocityUnknowns = 0;
    settings.displacementUnknowns = 0;
    ElemBeginLoop(settings);
    const std::vector<double> X = {0, 0, 0, 2, 0, 0, 0, 1.5, 0, 2, 1.5, 0};
    double normal[3], copy[3];
    ElemShellNormal(db_shell4, X.data(), normal, copy);
    std::vector<double> D(12);
    ElemSpreadDirector(4, normal, D.data());
    elemtest::Call c(db_shell4, X, 3, -kw_default);
    c.in.thickness = 0.2;
    c.in.initialDirectors = c.in.currentDirectors = D.data();
    elemtest::LogCapture log;
    c.Run();
    double sum = 0.0;
    for (int q = 0; q < c.out.P; ++q)
        sum += c.out.weight[q];
    EXPECT_NEAR(sum, 2.0 * 1.5 * 0.2, 1e-12);
    EXPECT_NEAR(c.out.volume0, 2.0 * 1.5 * 0.2, 1e-12);
    EXPECT_EQ(log.Text().find("Warning"), std::string::npos) << log.Text();
    EXPECT_EQ(ElemDistortionFound.load(), 0);
}

// A shell10 names itself instead of reporting its element record as missing.
TEST(ShellGeometry, Shell10StopsNamingTheElementAndItsType) {
    ElemLoopSettings settings;
    settings.dimension = 3;
    ElemBeginLoop(settings);
    elemtest::Call c(db_shell10, std::vector<double>(30, 0.0), 3, -kw_default);
    c.in.element = 12;
    elemtest::LogCapture log;
    EXPECT_THROW(c.Run(), FailureText);
    EXPECT_NE(log.Text().find("Element 12 is a shell10 element (type 20)"), std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("Missing or undefined"), std::string::npos) << log.Text();
}
