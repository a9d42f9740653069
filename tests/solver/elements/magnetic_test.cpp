// The magnetic point kernel through the standard element procedure on one-element models
// with distorted shapes: a field that solves the magnetostatic equations exactly (uniform H,
// or H_y = J_z x under an applied current J_z) leaves no residual in the field rows and
// projects B = mu H exactly onto the nodes; a field that does not solve them gives a
// residual that equals load - K u with a symmetric K. Also the coefficient builders.
#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "analysis/setup.h"
#include "elements/geometry.h"
#include "elements/loop.h"
#include "elements/magnetic.h"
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

constexpr double kDt = 0.5;
constexpr double kMu = 2.5;

struct Shape {
    const char* name;
    const char* keyword; // element keyword of the mesh file
    int type;
    int dim;
    const char* options; // extra model lines
};

std::vector<double> DistortedNodes(int type, int dim) {
    std::vector<double> xi = elemtest::NaturalNodes(type), x;
    const int n = static_cast<int>(xi.size()) / 3;
    for (int a = 0; a < n; a++)
        for (int i = 0; i < dim; i++) {
            const double shift = 0.13 * std::sin(3.1 * a + 1.7 * i);
            x.push_back(1.0 + 1.2 * xi[a * 3 + i] + shift + 0.2 * xi[a * 3 + (i + 1) % 3]);
        }
    return x;
}

class MagneticTest : public inptest::ModelFiles {
protected:
    int dim = 3, n = 0;
    std::vector<double> X;
    ElemWorkArea work;

    void TearDown() override {
        AnaControl = AnaControlRecord{};
        inptest::ModelFiles::TearDown();
    }
    void Build(const Shape& s, const std::string& material) {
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
                  "sys_analysis_field magnetic_field\nsys_analysis_type static\n" +
                  "sys_timestep 0 1 1 1\n" + s.options +
                  "material_type 1 magnetic_field\nprop_magnetic_permeability 1 " +
                  std::to_string(kMu) + " 0\n" + material,
              fe.c_str());
        inptest::LogCapture capture;
        ASSERT_EQ(Read(), 1) << failure << capture.Text();
        elemtest::PrepareElementLoop(n, dim, X.data(), kDt, false);
        ASSERT_GT(NVT, 0);
    }
    void Put(int db, int index, int slot, double value) {
        int one = 1;
        MdbAccessRecord(db, index, nullptr, &value, &one, slot, MdbModePut);
    }
    // Slot 0 zero; slot 1 from `field`(x, values).
    void SetNodeValues(const std::function<void(const double*, double*)>& field) {
        for (int a = 0; a < n; a++) {
            std::vector<double> zero(static_cast<size_t>(NVT), 0.0), v = zero;
            field(&X[a * dim], v.data());
            int count = NVT;
            MdbAccessRecord(250, a + 1, nullptr, zero.data(), &count, 0, MdbModePut);
            count = NVT;
            MdbAccessRecord(250, a + 1, nullptr, v.data(), &count, 1, MdbModePut);
        }
    }
    void Run() {
        ElemOpenMatrixStores(ElemSettings);
        ElementProc(1, 0, n, work);
    }
    double Residual(int a, int place) const { return work.vector[a * NV + place]; }
    double Diagonal(int a, int place) const { return work.diagonal[a * NV + place]; }
    double Matrix(int a, int i, int b, int j) const {
        return work.stiffness[static_cast<size_t>(a * NV + i) * (n * NV) + b * NV + j];
    }
    // Places of the field columns: E then H (each its count).
    std::vector<int> FieldPlaces() const {
        std::vector<int> p;
        for (int k = 0; k < ElectricCount; k++)
            p.push_back(LayoutOffsets[BlkMagneticElectricIntensity] + k);
        for (int k = 0; k < MagneticCount; k++)
            p.push_back(LayoutOffsets[BlkMagneticIntensity] + k);
        return p;
    }
};

const Shape kShapes[] = {
    {"hexa8", "hexa8", db_hexa8, 3, ""},
    {"tetra4", "tetra4", db_tetra4, 3, ""},
    {"quad4_tm", "quad4", db_quad4, 2, ""},
    {"quad4_te", "quad4", db_quad4, 2, "opt_magnetics_transverseelectric\n"},
};

class MagneticUniformFieldTest : public MagneticTest, public ::testing::WithParamInterface<Shape> {};

// A uniform H (and uniform E) satisfies div = curl = 0: the field rows get no residual,
// and every node's projected flux density (residual / diagonal at B, B zero so far) is mu H.
TEST_P(MagneticUniformFieldTest, UniformFieldIsExactAndProjectsMuH) {
    Build(GetParam(), "");
    const int M = MagneticCount, E = ElectricCount;
    ASSERT_EQ(M + E, dim == 3 ? 6 : 3);
    ASSERT_TRUE(ModelSwitchOf(SwMagneticDensity));
    const int h = LayoutOffsets[BlkMagneticIntensity], e = LayoutOffsets[BlkMagneticElectricIntensity],
              b = LayoutOffsets[BlkMagneticDensity];
    const double H[3] = {1.5, -2.0, 0.7}, Ef[3] = {0.3, 0.9, -1.1};
    SetNodeValues([=](const double*, double* v) {
        for (int k = 0; k < M; k++)
            v[h + k] = H[k];
        for (int k = 0; k < E; k++)
            v[e + k] = Ef[k];
    });
    Run();
    double scale = 0.0;
    for (int a = 0; a < n; a++)
        for (int p : FieldPlaces())
            for (int c = 0; c < n; c++)
                scale = std::fmax(scale, std::fabs(Matrix(a, p, c, p)));
    ASSERT_GT(scale, 0.0);
    for (int a = 0; a < n; a++) {
        for (int p : FieldPlaces())
            EXPECT_NEAR(Residual(a, p), 0.0, 1e-12 * scale) << "node " << a << " place " << p;
        for (int k = 0; k < M; k++) {
            ASSERT_GT(Diagonal(a, b + k), 0.0);
            EXPECT_NEAR(Residual(a, b + k) / Diagonal(a, b + k), kMu * H[k], 1e-12) << a;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MagneticUniformFieldTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Ampere's law under an applied current J_z: H_y = J_z x is exact on a distorted hexa8
// (no residual); H_y = -J_z x (the wrong sign) is not, and for both fields the residual is
// the load minus K u with a symmetric K, so one solve reaches the least-squares answer.
TEST_F(MagneticTest, AppliedCurrentFieldIsExactAndTheResidualMatchesTheMatrix) {
    const double Jz = 3.0;
    Build(kShapes[0], "prop_magnetic_japplied 1 0 0 3 0\n");
    const int h = LayoutOffsets[BlkMagneticIntensity];
    auto residuals = [&](double sign) {
        SetNodeValues([=](const double* x, double* v) { v[h + 1] = sign * Jz * x[0]; });
        Run();
        return work.vector;
    };
    const std::vector<double> exact = residuals(1.0);
    double scale = 0.0;
    for (int a = 0; a < n; a++)
        for (int p : FieldPlaces())
            scale = std::fmax(scale, std::fabs(Matrix(a, p, a, p)));
    for (int a = 0; a < n; a++)
        for (int p : FieldPlaces())
            EXPECT_NEAR(exact[a * NV + p], 0.0, 1e-12 * scale * Jz) << a << " " << p;
    // Residual r(u) = f - K u: r(u_exact) - r(u_wrong) = K (u_wrong - u_exact).
    const std::vector<double> wrong = residuals(-1.0);
    double largest = 0.0;
    for (int a = 0; a < n; a++)
        for (int p : FieldPlaces()) {
            double Kdu = 0.0;
            for (int c = 0; c < n; c++) {
                const double du = -2.0 * Jz * X[c * dim];
                Kdu += Matrix(a, p, c, h + 1) * du;
                for (int q : FieldPlaces())
                    EXPECT_NEAR(Matrix(a, p, c, q), Matrix(c, q, a, p), 1e-12 * scale);
            }
            EXPECT_NEAR(exact[a * NV + p] - wrong[a * NV + p], Kdu, 1e-10 * scale * Jz);
            largest = std::fmax(largest, std::fabs(wrong[a * NV + p]));
        }
    EXPECT_GT(largest, 1e-3 * scale * Jz); // the wrong field is seen
}

TEST(MagneticOperator, RowsOfTheCurlAndDivergenceEquations) {
    double Ax[64], Ay[64], Az[64], A0[64], f[8];
    int rows = 0, cols = 0;
    const double J[3] = {1, 2, 3}, K0[3] = {4, 5, 6};
    ElemMagneticOperator3D(&rows, &cols, Ax, Ay, Az, A0, f, 7.0, 8.0, 0.5, 0.0, J, K0);
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(cols, 6);
    // Applying the rows to the field E = (0, 0, 0), H = (-y, x, 0) (curl H = (0, 0, 2),
    // div H = 0): row i = sum_l Ax[i][l] dU_l/dx + Ay dU_l/dy + Az dU_l/dz + A0 U_l.
    const double dUdx[6] = {0, 0, 0, 0, 1, 0}, dUdy[6] = {0, 0, 0, -1, 0, 0}, dUdz[6] = {};
    const double expected[8] = {0, 0, 0, 0, 2, 0, 0, 0};
    for (int i = 0; i < 8; i++) {
        double v = 0.0;
        for (int l = 0; l < 6; l++)
            v += Ax[i * 8 + l] * dUdx[l] + Ay[i * 8 + l] * dUdy[l] + Az[i * 8 + l] * dUdz[l];
        EXPECT_DOUBLE_EQ(v, expected[i]) << i;
    }
    const double fExpected[8] = {0, 0, 1, 2, 3, -4, -5, -6};
    for (int i = 0; i < 8; i++)
        EXPECT_DOUBLE_EQ(f[i], fExpected[i]) << i;
    EXPECT_DOUBLE_EQ(A0[2 * 8 + 0], 0.5); // +sigma E_x in the curl-H rows
    // 2-D transverse magnetic and electric; axisymmetric hoop terms at r = 2.
    ElemMagneticOperator2D(&rows, &cols, Ax, Ay, A0, f, 7.0, 8.0, 0.5, 0.0, J, K0, 0, 1, 2.0);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 3);
    EXPECT_DOUBLE_EQ(A0[0 * 8 + 0], -0.5);
    EXPECT_DOUBLE_EQ(A0[1 * 8 + 1], 0.0);
    EXPECT_DOUBLE_EQ(A0[2 * 8 + 0], -0.5);
    EXPECT_DOUBLE_EQ(A0[3 * 8 + 1], 0.5);
    EXPECT_DOUBLE_EQ(f[0], 3.0);
    EXPECT_DOUBLE_EQ(f[1], -4.0);
    EXPECT_DOUBLE_EQ(f[2], -5.0);
    ElemMagneticOperator2D(&rows, &cols, Ax, Ay, A0, f, 7.0, 8.0, 0.5, 0.0, J, K0, 1, 0, 1.0);
    EXPECT_DOUBLE_EQ(A0[0 * 8 + 0], 0.0);
    EXPECT_DOUBLE_EQ(A0[1 * 8 + 1], -0.5);
    EXPECT_DOUBLE_EQ(A0[2 * 8 + 2], -0.5);
}

} // namespace
