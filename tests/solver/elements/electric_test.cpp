// The electric point kernel through the standard element procedure on one-element models:
// a uniform field on distorted elements gives the exact constant intensity and current
// density (point values and projected node values), anisotropic conductivity in rotated
// axes, Joule heating, volume charge and the body-force marker, and the piezoelectric
// coupling's symmetric tangent that reproduces its residual.
#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "analysis/setup.h"
#include "elements/electric.h"
#include "elements/geometry.h"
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

const char* NameOf(int type) {
    switch (type) {
    case db_quad4: return "quad4";
    case db_tri3: return "tri3";
    case db_tetra4: return "tetra4";
    case db_hexa8: return "hexa8";
    case db_tetra10: return "tetra10";
    default: return "?";
    }
}
int DimensionOf(int type) { return type >= db_tetra4 ? 3 : 2; }

// Natural nodes mapped to a distorted element: every corner moved by its own amount, so the
// quadrilateral and hexahedron are not parallelograms (their Jacobian varies).
std::vector<double> DistortedNodes(int type) {
    const int dim = DimensionOf(type);
    std::vector<double> xi = elemtest::NaturalNodes(type), x;
    const int n = static_cast<int>(xi.size()) / 3;
    for (int a = 0; a < n; a++)
        for (int i = 0; i < dim; i++) {
            const double shift = 0.13 * std::sin(3.1 * a + 1.7 * i);
            x.push_back(1.0 + 1.2 * xi[a * 3 + i] + shift + 0.2 * xi[a * 3 + (i + 1) % 3]);
        }
    return x;
}

constexpr double kDt = 0.5;

class ElectricTest : public inptest::ModelFiles {
protected:
    int type = 0, dim = 3, n = 0;
    std::vector<double> X;
    ElemWorkArea work;

    void TearDown() override {
        AnaControl = AnaControlRecord{};
        inptest::ModelFiles::TearDown();
    }
    // Reads a one-element model of `type` whose material 1 carries `fields` and `material`.
    void Build(int t, const std::string& fields, const std::string& material) {
        type = t;
        dim = DimensionOf(t);
        X = DistortedNodes(t);
        n = static_cast<int>(X.size()) / dim;
        std::string fe;
        for (int a = 0; a < n; a++) {
            fe += "node " + std::to_string(a + 1);
            for (int i = 0; i < dim; i++)
                fe += " " + std::to_string(X[a * dim + i]);
            fe += "\n";
        }
        fe += std::string(NameOf(t)) + " 1 1";
        for (int a = 0; a < n; a++)
            fe += " " + std::to_string(a + 1);
        fe += "\n";
        Model(std::string(dim == 3 ? inptest::kHeader3d : inptest::kHeader2d) +
                  "sys_analysis_field " + fields + "\nsys_analysis_type static\n" +
                  "sys_timestep 0 1 1 1\nmaterial_type 1 " + fields + "\n" + material,
              fe.c_str());
        inptest::LogCapture capture;
        ASSERT_EQ(Read(), 1) << failure << capture.Text();
        elemtest::PrepareElementLoop(n, dim, X.data(), kDt, false);
        ASSERT_GT(NVT, 0);
        SetNodeValues([](const double*, double*) {});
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
    // phi = 7 + g . x at every node.
    void SetUniformField(const double* g) {
        const int voltage = LayoutOffsets[BlkVoltage];
        const int d = dim;
        SetNodeValues([=](const double* x, double* v) {
            v[voltage] = 7.0;
            for (int i = 0; i < d; i++)
                v[voltage] += g[i] * x[i];
        });
    }
    void Run() {
        ElemOpenMatrixStores(ElemSettings);
        ElementProc(1, 0, n, work);
    }
    double History(int p, int place) { return FdbGetDoubles(1, 1, 1)[p * NVT + place]; }
    int Points() {
        int length = 0;
        const double* h = FdbGetDoublesLen(1, 1, &length, 1);
        return static_cast<int>(h[length - 1]);
    }
    double Residual(int a, int place) const { return work.vector[a * NV + place]; }
    double Diagonal(int a, int place) const { return work.diagonal[a * NV + place]; }
    // The element matrix in node-major order (n NV square) as the kernels left it.
    double Matrix(int a, int i, int b, int j) const {
        return work.stiffness[static_cast<size_t>(a * NV + i) * (n * NV) + b * NV + j];
    }
    // Element volume (area in 2-D) from the point weights: sum of the lumped diagonal x dt.
    double Volume(int place) const {
        double v = 0.0;
        for (int a = 0; a < n; a++)
            v += Diagonal(a, place) * kDt;
        return v;
    }
};

const double kGrad[3] = {2.0, -1.5, 0.75};

class UniformFieldTest : public ElectricTest, public ::testing::WithParamInterface<int> {};

// A linear voltage gives E = -g and J = -sigma g at every point of a distorted element, the
// lumped projection gives the same values at every node (residual / diagonal of the E and J
// places), and the voltage rows hold residual = -K phi with no net current.
TEST_P(UniformFieldTest, LinearVoltageGivesTheExactConstantIntensityAndCurrent) {
    const double sigma = 2.5;
    Build(GetParam(), "electric_field",
          "prop_electric_conductivity 1 " + std::to_string(sigma) + " 0\n");
    ASSERT_TRUE(ModelSwitchOf(SwElectricIntensity));
    ASSERT_TRUE(ModelSwitchOf(SwCurrentDensity));
    ASSERT_EQ(ElectricCount, dim);
    SetUniformField(kGrad);
    Run();
    const int voltage = LayoutOffsets[BlkVoltage], E = LayoutOffsets[BlkElectricIntensity],
              J = LayoutOffsets[BlkCurrentDensity];
    const int P = Points();
    ASSERT_GT(P, 0);
    for (int p = 0; p < P; p++)
        for (int k = 0; k < dim; k++) {
            EXPECT_NEAR(History(p, E + k), -kGrad[k], 1e-12) << "point " << p;
            EXPECT_NEAR(History(p, J + k), -sigma * kGrad[k], 1e-12) << "point " << p;
        }
    for (int a = 0; a < n; a++)
        for (int k = 0; k < dim; k++) {
            ASSERT_NE(Diagonal(a, E + k), 0.0); // negative at tetra10 corners
            EXPECT_NEAR(Residual(a, E + k) / Diagonal(a, E + k), -kGrad[k], 1e-12) << a;
            EXPECT_NEAR(Residual(a, J + k) / Diagonal(a, J + k), -sigma * kGrad[k], 1e-12) << a;
        }
    double sum = 0.0, scale = 0.0;
    for (int a = 0; a < n; a++) {
        double Kphi = 0.0;
        for (int b = 0; b < n; b++)
            Kphi += Matrix(a, voltage, b, voltage) * MdbGetDoubles(250, b + 1, 1)[voltage];
        EXPECT_NEAR(Residual(a, voltage), -Kphi, 1e-10 * std::max(1.0, std::fabs(Kphi))) << a;
        for (int b = 0; b < n; b++)
            EXPECT_NEAR(Matrix(a, voltage, b, voltage), Matrix(b, voltage, a, voltage), 1e-12);
        sum += Residual(a, voltage);
        scale = std::max(scale, std::fabs(Residual(a, voltage)));
    }
    EXPECT_GT(scale, 0.0);
    EXPECT_NEAR(sum, 0.0, 1e-10 * scale);
}

INSTANTIATE_TEST_SUITE_P(Families, UniformFieldTest,
                         ::testing::Values(db_quad4, db_tri3, db_tetra4, db_hexa8, db_tetra10),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Principal conductivities (1, 2, 3) along axes turned 30 degrees about z: the current
// density is -Sigma g with Sigma = sum_k s_k a_k a_k^T, built here from the axes.
TEST_F(ElectricTest, AnisotropicConductivityFollowsItsAxes) {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double axes[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}}, principal[3] = {1, 2, 3};
    Build(db_hexa8, "electric_field",
          "prop_electric_aniso_conductivity 1 1 2 3 0\n"
          "prop_anisotropic_axes_electromagnetic 1 " +
              std::to_string(c) + " " + std::to_string(s) + " 0 " + std::to_string(-s) + " " +
              std::to_string(c) + " 0\n");
    SetUniformField(kGrad);
    Run();
    const int J = LayoutOffsets[BlkCurrentDensity];
    double expected[3] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                expected[i] -= principal[k] * axes[k][i] * axes[k][j] * kGrad[j];
    for (int p = 0; p < Points(); p++)
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(History(p, J + i), expected[i], 1e-5) << "point " << p; // 6 digits
}

// Joule heat: with j = 1 the temperature rows gain sigma |g|^2 V in total; the rows of the
// temperature get nothing else from the electric kernel.
TEST_F(ElectricTest, JouleHeatIntoTheTemperatureRowsIsSigmaGradSquaredTimesVolume) {
    const double sigma = 4.0;
    Build(db_hexa8, "electric_field thermal_field",
          "prop_electric_conductivity 1 4 0\nprop_electric_jouletothermal 1 1\n"
          "prop_thermal_conductivity 1 0 0\n");
    SetUniformField(kGrad);
    Run();
    const int temp = LayoutOffsets[BlkTemperature];
    const double volume = Volume(LayoutOffsets[BlkElectricIntensity]);
    double heat = 0.0;
    for (int a = 0; a < n; a++)
        heat += Residual(a, temp);
    const double g2 = kGrad[0] * kGrad[0] + kGrad[1] * kGrad[1] + kGrad[2] * kGrad[2];
    EXPECT_NEAR(heat, sigma * g2 * volume, 1e-10 * sigma * g2 * volume);
}

// A volume charge q adds q V to the voltage rows (the charge is independent of phi here, a
// constant voltage); the multiplier reference 99 marks the body force instead and, in a model
// without velocities, adds nothing at all. No conductivity record: no conduction terms.
TEST_F(ElectricTest, VolumeChargeAndTheBodyForceMarker) {
    struct Case {
        const char* record;
        double perVolume; // expected sum of the voltage residual / V
    };
    const Case cases[] = {{"prop_electric_volumecharge 1 3 0\n", 3.0},
                          {"prop_electric_volumecharge 1 3 99\n", 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.record);
        Build(db_hexa8, "electric_field", k.record);
        SetUniformField(kGrad); // no conductivity: the gradient must not matter
        Run();
        const int voltage = LayoutOffsets[BlkVoltage];
        const double volume = Volume(LayoutOffsets[BlkElectricIntensity]);
        double sum = 0.0;
        for (int a = 0; a < n; a++) {
            sum += Residual(a, voltage);
            EXPECT_EQ(Diagonal(a, voltage), 0.0);
            EXPECT_EQ(Matrix(a, voltage, a, voltage), 0.0);
        }
        EXPECT_NEAR(sum, k.perVolume * volume, 1e-12 * volume);
        for (int a = 0; a < n * NV; a++) {
            if (a % NV != voltage && a % NV < LayoutOffsets[BlkCurrentDensity]) {
                EXPECT_EQ(work.vector[a], 0.0) << a;
            }
        }
        TearDown();
        SetUp();
    }
}

// The piezoelectric coupling between voltage and velocities: its matrix blocks are the
// transpose of each other and the coupling residual is -K U for voltages and velocities
// together (the continuum rows are taken out by running once without the piezo record).
TEST_F(ElectricTest, PiezoelectricCouplingIsSymmetricAndMatchesItsResidual) {
    std::string piezo = "prop_electric_piezo 1";
    for (int i = 0; i < 18; i++)
        piezo += " " + std::to_string(0.1 * ((i * 7) % 11) - 0.4);
    piezo += " 1 0\n";
    const std::string base = "prop_young_modulus 1 200 0\nprop_poisson_ratio 1 0.25 0\n"
                             "prop_electric_conductivity 1 0 0\n";
    std::vector<double> withPiezo, without, K;
    int vel = 0, voltage = 0;
    for (int pass = 0; pass < 2; pass++) {
        Build(db_hexa8, "continuum_field electric_field", pass == 0 ? base + piezo : base);
        vel = LayoutOffsets[BlkVelocity];
        voltage = LayoutOffsets[BlkVoltage];
        const int v = vel, phi = voltage;
        SetNodeValues([=](const double* x, double* u) {
            u[phi] = 1.0 + 0.3 * x[0] - 0.2 * x[1] * x[2];
            u[v + 0] = 0.01 * x[1];
            u[v + 1] = -0.02 * x[2] * x[0];
            u[v + 2] = 0.015;
        });
        Run();
        (pass == 0 ? withPiezo : without) = work.vector;
        if (pass == 0) {
            K = work.stiffness;
            TearDown();
            SetUp();
        } else {
            for (size_t i = 0; i < K.size(); i++)
                K[i] -= work.stiffness[i];
        }
    }
    const int order = n * NV;
    auto isCoupled = [&](int row) {
        const int place = row % NV;
        return place == voltage || (place >= vel && place < vel + 3);
    };
    double scale = 0.0;
    for (int r = 0; r < order; r++)
        for (int c = 0; c < order; c++)
            scale = std::max(scale, std::fabs(K[static_cast<size_t>(r) * order + c]));
    ASSERT_GT(scale, 0.0);
    for (int r = 0; r < order; r++) {
        if (!isCoupled(r))
            continue;
        double KU = 0.0;
        for (int c = 0; c < order; c++) {
            EXPECT_NEAR(K[static_cast<size_t>(r) * order + c], K[static_cast<size_t>(c) * order + r],
                        1e-12 * scale);
            if (isCoupled(c))
                KU += K[static_cast<size_t>(r) * order + c] * MdbGetDoubles(250, c / NV + 1, 1)[c % NV];
        }
        EXPECT_NEAR(withPiezo[r] - without[r], -KU, 1e-9 * scale) << "row " << r;
    }
}

} // namespace
