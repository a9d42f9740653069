// The least-squares continuum form through the standard element procedure on one-element
// models (opt_fem 2) with distorted shapes: a linear velocity field with shear and the
// uniform stress that the elastic law gives it solve the point equations exactly, so they
// leave no residual in the velocity and stress rows (a static step without body force has
// f = 0); a wrong stress leaves one equal to K (u_wrong - u_exact) with a symmetric K. Also
// the coefficient builders against the equations they stand for, and the independence of
// a point's share from its weight.
#include "analysis/control.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "elements/geometry.h"
#include "elements/kernels.h"
#include "elements/loop.h"
#include "elements/matstore.h"
#include "loop_setup.h"
#include "natural_nodes.h"
#include "solver/core/inp_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kYoung = 1000.0, kPoisson = 0.25, kDt = 1.0;

struct Shape {
    const char* name;
    const char* keyword;
    int type;
    int dim;
};

const Shape kShapes[] = {
    {"hexa8", "hexa8", db_hexa8, 3},
    {"tetra4", "tetra4", db_tetra4, 3},
    {"quad4", "quad4", db_quad4, 2},
    {"tri3", "tri3", db_tri3, 2},
};

std::vector<double> DistortedNodes(int type, int dim) {
    std::vector<double> xi = elemtest::NaturalNodes(type), x;
    const int n = static_cast<int>(xi.size()) / 3;
    for (int a = 0; a < n; a++)
        for (int i = 0; i < dim; i++) {
            const double shift = 0.11 * std::sin(2.3 * a + 1.1 * i);
            x.push_back(1.0 + 1.3 * xi[a * 3 + i] + shift + 0.15 * xi[a * 3 + (i + 1) % 3]);
        }
    return x;
}

// The isotropic elastic stress of the strain sym(G) (plane strain in 2-D), in the order of
// the nodal stress unknowns: xx, xy, xz, yy, yz, zz in 3-D, xx, xy, yy in 2-D.
std::vector<double> ElasticStress(const double G[3][3], int dim) {
    const double lambda = kYoung * kPoisson / ((1 + kPoisson) * (1 - 2 * kPoisson));
    const double mu = kYoung / (2 * (1 + kPoisson));
    double trace = 0.0;
    for (int i = 0; i < dim; i++)
        trace += G[i][i];
    auto s = [&](int i, int j) {
        return (i == j ? lambda * trace : 0.0) + mu * (G[i][j] + G[j][i]);
    };
    if (dim == 3)
        return {s(0, 0), s(0, 1), s(0, 2), s(1, 1), s(1, 2), s(2, 2)};
    return {s(0, 0), s(0, 1), s(1, 1)};
}

class LsqContinuumTest : public inptest::ModelFiles, public ::testing::WithParamInterface<Shape> {
  protected:
    int dim = 3, n = 0;
    std::vector<double> X;
    ElemWorkArea work;

    void TearDown() override {
        AnaControl = AnaControlRecord{};
        inptest::ModelFiles::TearDown();
    }
    void Build(const Shape& s) {
        dim = s.dim;
        X = DistortedNodes(s.type, dim);
        n = static_cast<int>(X.size()) / dim;
        std::string fe;
        for (int a = 0; a < n; a++) {
            fe += "node " + std::to_string(a + 1);
            for (int i = 0; i < dim; i++)
                fe += " " + std::to_string(X[a * dim + i]);
            fe += "\n";
        }
        fe += std::string(s.keyword) + " 1 1";
        for (int a = 0; a < n; a++)
            fe += " " + std::to_string(a + 1);
        fe += "\n";
        Model(std::string(dim == 3 ? inptest::kHeader3d : inptest::kHeader2d) +
                  "sys_analysis_field continuum_field\nsys_analysis_type static\n"
                  "sys_timestep 0 1 1 1\nopt_fem 2\nmaterial_type 1 continuum_field\n"
                  "prop_young_modulus 1 " +
                  std::to_string(kYoung) + " 0\nprop_poisson_ratio 1 " + std::to_string(kPoisson) +
                  " 0\nprop_mass_density 1 7.5 0\n",
              fe.c_str());
        inptest::LogCapture capture;
        ASSERT_EQ(Read(), 1) << failure << capture.Text();
        elemtest::PrepareElementLoop(n, dim, X.data(), kDt, false);
        ASSERT_TRUE(LeastSquares);
        ASSERT_TRUE(ModelSwitchOf(SwStressUnknowns));
        // The set-up gives every face of the lone element the zero-traction rows of the free
        // boundary; the element's own rows are tested here, so its condition list goes.
        if (MdbHasRecord(db_element_conditions, 1, 0))
            MdbDeleteRecord(db_element_conditions, 1, 0);
    }
    // Both slots: velocity G x (and displacement dt G x), stress unknowns `s` (the same at
    // the start of the increment, so that no rate term of the other kernels enters).
    void SetNodeValues(const double G[3][3], const std::vector<double>& s) {
        const int vel = LayoutOffsets[BlkVelocity], disp = LayoutOffsets[BlkDisplacement];
        const int st = LayoutOffsets[BlkStressUnknowns];
        for (int a = 0; a < n; a++) {
            std::vector<double> v(static_cast<size_t>(NVT), 0.0);
            for (int i = 0; i < dim; i++) {
                double gx = 0.0;
                for (int j = 0; j < dim; j++)
                    gx += G[i][j] * X[a * dim + j];
                v[static_cast<size_t>(vel + i)] = gx;
                v[static_cast<size_t>(disp + i)] = kDt * gx;
            }
            for (size_t k = 0; k < s.size(); k++)
                v[static_cast<size_t>(st) + k] = s[k];
            int count = NVT;
            MdbAccessRecord(db_nodal_values, a + 1, nullptr, v.data(), &count, 0, MdbModePut);
            count = NVT;
            MdbAccessRecord(db_nodal_values, a + 1, nullptr, v.data(), &count, 1, MdbModePut);
        }
    }
    std::vector<double> Run() {
        ElemOpenMatrixStores(ElemSettings);
        ElementProc(1, 0, n, work);
        return std::vector<double>(work.vector.begin(), work.vector.begin() + n * NV);
    }
    double Matrix(int a, int i, int b, int j) const {
        return work.stiffness[static_cast<size_t>(a * NV + i) * (n * NV) + b * NV + j];
    }
    std::vector<int> Places() const {
        std::vector<int> p;
        for (int i = 0; i < dim; i++)
            p.push_back(LayoutOffsets[BlkVelocity] + i);
        for (int k = 0; k < (dim == 3 ? 6 : 3); k++)
            p.push_back(LayoutOffsets[BlkStressUnknowns] + k);
        return p;
    }
};

// A shear-carrying linear velocity field and its elastic stress leave no residual; a stress
// off by a constant leaves residual(exact) - residual(wrong) = K (u_wrong - u_exact).
TEST_P(LsqContinuumTest, ExactFieldLeavesNoResidualAndTheResidualMatchesTheMatrix) {
    Build(GetParam());
    const double G[3][3] = {
        {0.002, 0.003, -0.001}, {0.0005, -0.001, 0.002}, {0.001, -0.002, 0.0015}};
    const std::vector<double> exact = ElasticStress(G, dim);
    SetNodeValues(G, exact);
    const std::vector<double> r0 = Run();
    double scale = 0.0;
    for (int a = 0; a < n; a++)
        for (int p : Places())
            scale = std::fmax(scale, std::fabs(Matrix(a, p, a, p)));
    ASSERT_GT(scale, 0.0);
    for (int a = 0; a < n; a++)
        for (int p : Places())
            EXPECT_NEAR(r0[static_cast<size_t>(a * NV + p)], 0.0, 1e-10 * scale) << a << " " << p;

    std::vector<double> wrong = exact;
    wrong[1] += 0.5; // the xy stress
    SetNodeValues(G, wrong);
    const std::vector<double> r1 = Run();
    const int xy = LayoutOffsets[BlkStressUnknowns] + 1;
    double seen = 0.0;
    for (int a = 0; a < n; a++)
        for (int p : Places()) {
            double Kdu = 0.0;
            for (int c = 0; c < n; c++) {
                Kdu += Matrix(a, p, c, xy) * 0.5;
                for (int q : Places())
                    EXPECT_NEAR(Matrix(a, p, c, q), Matrix(c, q, a, p), 1e-12 * scale);
            }
            EXPECT_NEAR(r0[static_cast<size_t>(a * NV + p)] - r1[static_cast<size_t>(a * NV + p)],
                        Kdu, 1e-10 * scale);
            seen = std::fmax(seen, std::fabs(r1[static_cast<size_t>(a * NV + p)]));
        }
    EXPECT_GT(seen, 1e-7 * scale); // the wrong stress is seen, far above round-off
}

INSTANTIATE_TEST_SUITE_P(Shapes, LsqContinuumTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows applied to a field: momentum rows give div sigma - f, constitutive rows
// sigma - D eps(v), for a 3-D and a 2-D field with shear. D is an isotropic tangent in the
// MatVoigtIndex order (D[V(i,j)][V(k,l)] = C_ijkl), so its shear diagonal holds G.
TEST(LsqOperator, RowsAreTheMomentumAndConstitutiveEquations) {
    const double lambda = 3.0, G = 2.0;
    double D[36] = {};
    const int normal[3] = {0, 3, 5};
    for (int i : normal)
        for (int j : normal)
            D[i * 6 + j] = lambda + (i == j ? 2 * G : 0.0);
    for (int s : {1, 2, 4})
        D[s * 6 + s] = G;
    const double rho = 2.0, b[3] = {0.5, -1.0, 2.0}, a[3] = {1.0, 1.0, -1.0};
    // Velocity gradient L[i][j] = dv_i/dx_j; stress gradient dsigma[k][j] = d sigma_k/dx_j.
    const double Lv[3][3] = {{1, 2, 3}, {-1, 0.5, 4}, {2, -3, -0.5}};
    const double dS[6][3] = {{1, 2, 3},    {4, 5, 6},     {7, 8, 9},
                             {-1, -2, -3}, {0.5, 1, 1.5}, {2, 0, 1}};
    const double sigma[6] = {10, 20, 30, 40, 50, 60};
    double Ax[81], Ay[81], Az[81], A0[81], f[9];
    int rows = 0, cols = 0;
    ElemLsqOperator3D(&rows, &cols, Ax, Ay, Az, A0, f, rho, b, a, D);
    ASSERT_EQ(rows, 9);
    ASSERT_EQ(cols, 9);
    // Column values: velocity 0-2, stress 3-8, and their derivatives.
    double u[9], du[3][9];
    for (int j = 0; j < 3; j++) {
        u[j] = 0.0;
        for (int d = 0; d < 3; d++)
            du[d][j] = Lv[j][d];
    }
    for (int k = 0; k < 6; k++) {
        u[3 + k] = sigma[k];
        for (int d = 0; d < 3; d++)
            du[d][3 + k] = dS[k][d];
    }
    enum { XX, XY, XZ, YY, YZ, ZZ };
    const double divSigma[3] = {dS[XX][0] + dS[XY][1] + dS[XZ][2],
                                dS[XY][0] + dS[YY][1] + dS[YZ][2],
                                dS[XZ][0] + dS[YZ][1] + dS[ZZ][2]};
    // Engineering strains of L in the order xx, xy, xz, yy, yz, zz.
    const double eps[6] = {Lv[0][0], Lv[0][1] + Lv[1][0], Lv[0][2] + Lv[2][0],
                           Lv[1][1], Lv[1][2] + Lv[2][1], Lv[2][2]};
    for (int i = 0; i < 9; i++) {
        double row = -f[i];
        for (int j = 0; j < 9; j++)
            row += Ax[i * 9 + j] * du[0][j] + Ay[i * 9 + j] * du[1][j] + Az[i * 9 + j] * du[2][j] +
                   A0[i * 9 + j] * u[j];
        double expected = 0.0;
        if (i < 3) {
            expected = divSigma[i] - rho * (a[i] - b[i]);
        } else {
            const int k = i - 3;
            double De = 0.0;
            for (int c = 0; c < 6; c++)
                De += D[k * 6 + c] * eps[c];
            expected = sigma[k] - De;
        }
        EXPECT_NEAR(row, expected, 1e-12) << "row " << i;
    }
    // 2-D: stresses xx, xy, yy (columns 2-4); plane rows of D.
    ElemLsqOperator2D(&rows, &cols, Ax, Ay, A0, f, rho, b, a, D);
    ASSERT_EQ(rows, 5);
    ASSERT_EQ(cols, 5);
    const int comp[3] = {XX, XY, YY};
    const double u2[5] = {0, 0, sigma[XX], sigma[XY], sigma[YY]};
    const double dx2[5] = {Lv[0][0], Lv[1][0], dS[XX][0], dS[XY][0], dS[YY][0]};
    const double dy2[5] = {Lv[0][1], Lv[1][1], dS[XX][1], dS[XY][1], dS[YY][1]};
    const double eps2[3] = {Lv[0][0], Lv[0][1] + Lv[1][0], Lv[1][1]};
    for (int i = 0; i < 5; i++) {
        double row = -f[i];
        for (int j = 0; j < 5; j++)
            row += Ax[i * 9 + j] * dx2[j] + Ay[i * 9 + j] * dy2[j] + A0[i * 9 + j] * u2[j];
        double expected = 0.0;
        if (i == 0)
            expected = dS[XX][0] + dS[XY][1] - rho * (a[0] - b[0]);
        else if (i == 1)
            expected = dS[XY][0] + dS[YY][1] - rho * (a[1] - b[1]);
        else {
            const int m = comp[i - 2];
            expected = sigma[m] - (D[m * 6 + XX] * eps2[0] + D[m * 6 + XY] * eps2[1] +
                                   D[m * 6 + YY] * eps2[2]);
        }
        EXPECT_NEAR(row, expected, 1e-12) << "2-D row " << i;
    }
}

// One point's share: scaling the weight (by 7.3) changes nothing, because every row is
// scaled by 1 / (g_i sqrt(w)) and the assembly multiplies by w. A zero point weight adds
// nothing.
TEST(LsqOperator, PointShareDoesNotDependOnItsWeight) {
    const int savedDim = ModelDimension, savedNV = NV, savedNVT = NVT;
    const int savedVel = LayoutOffsets[BlkVelocity], savedSt = LayoutOffsets[BlkStressUnknowns];
    ModelDimension = 2;
    NV = NVT = 5;
    LayoutOffsets[BlkVelocity] = 0;
    LayoutOffsets[BlkStressUnknowns] = 2;
    const int n = 3, order = n * NV;
    const double N[3] = {0.2, 0.5, 0.3};
    const double dN[6] = {-1.0, 0.7, 0.3, 0.2, -0.9, 0.7};
    std::vector<double> U(static_cast<size_t>(n * NVT));
    for (size_t k = 0; k < U.size(); k++)
        U[k] = std::sin(1.3 * static_cast<double>(k) + 0.4);
    double D[36] = {};
    D[0] = D[21] = 12.0, D[3] = D[18] = 4.0, D[7] = 4.0;
    const double body[3] = {0.1, -9.81, 0}, accel[3] = {0, 0, 0};
    auto share = [&](double w) {
        std::vector<double> r(order, 0.0), dg(order, 0.0),
            K(static_cast<size_t>(order) * order, 0.0);
        ElemPointInput in;
        in.n = n;
        in.N = N;
        in.dN = dN;
        in.U1 = U.data();
        in.w = w;
        ElemPointOutput out;
        out.residual = r.data();
        out.diagonal = dg.data();
        out.stiffness = K.data();
        ElemLsqContinuumPoint(in, D, 2.0, body, accel, out);
        r.insert(r.end(), K.begin(), K.end());
        r.insert(r.end(), dg.begin(), dg.end());
        return r;
    };
    const std::vector<double> one = share(1.0), scaled = share(7.3), none = share(0.0);
    double largest = 0.0;
    for (double v : one)
        largest = std::fmax(largest, std::fabs(v));
    ASSERT_GT(largest, 0.0);
    for (size_t k = 0; k < one.size(); k++) {
        EXPECT_NEAR(one[k], scaled[k], 1e-12 * largest) << k;
        EXPECT_EQ(none[k], 0.0) << k;
    }
    ModelDimension = savedDim;
    NV = savedNV;
    NVT = savedNVT;
    LayoutOffsets[BlkVelocity] = savedVel;
    LayoutOffsets[BlkStressUnknowns] = savedSt;
}

} // namespace
