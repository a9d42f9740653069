// The rod kernel on one-rod models read from model files: zero residual under rigid motion,
// a symmetric tangent that is the derivative of the residual, the axial force E A dL / L0 and
// its modes (cable, gap, force cap), thermal expansion over several steps, conduction with
// its source and capacity, and the kernel's messages.
#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/runtime.h"
#include "analysis/setup.h"
#include "elements/geometry.h"
#include "elements/rod.h"
#include "solver/core/inp_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kE = 1000.0, kA = 0.5, kDt = 0.25;
const double kX1[3] = {1.0, 2.0, -1.0};
const double kX2[3] = {3.0, 0.5, 1.0}; // L0 = sqrt(4 + 2.25 + 4) = 3.2015621187...

double L0() {
    double s = 0;
    for (int j = 0; j < 3; j++)
        s += (kX2[j] - kX1[j]) * (kX2[j] - kX1[j]);
    return std::sqrt(s);
}

class RodTest : public inptest::ModelFiles {
protected:
    std::vector<double> X, U0, U1, K, M, G, R, Dg;
    ElemRodInput in;
    ElemRodOutput out;
    int disp = 0, vel = 0, temp = 0;

    void TearDown() override {
        AnaControl = AnaControlRecord{};
        inptest::ModelFiles::TearDown();
    }
    // Reads a one-rod 3-D model with the given analysis fields and material lines.
    void Build(const std::string& fields, const std::string& material, bool dynamic = false) {
        std::string fe = "node 1 " + Coords(kX1) + "\nnode 2 " + Coords(kX2) + "\nrod 1 1 1 2\n";
        std::string vmd = std::string(inptest::kHeader3d) + "sys_analysis_field " + fields +
                          "\nsys_analysis_type static\nsys_timestep 0 1 1 1\nmaterial_type 1 " +
                          fields + "\n" + material;
        Model(vmd, fe.c_str());
        {
            inptest::LogCapture capture;
            ASSERT_EQ(Read(), 1) << failure << capture.Text();
        }
        SetupModel(0);
        ASSERT_GT(NVT, 0);
        FdbCreateTable(1, 0, 16);
        FdbCreateTable(1, 1, 16);
        double dt = kDt;
        int one = 1;
        MdbAccessRecord(244, 0, nullptr, &dt, &one, 0, MdbModePut);
        MdbAccessRecord(244, 0, nullptr, &dt, &one, 1, MdbModePut);
        AnaControl = AnaControlRecord{};
        AnaControl.analysisType = kw_static;
        AnaControl.dynamicSwitch = dynamic ? -kw_on : -kw_off;
        ElemBeginLoop(ElemSettingsFromModel(dynamic, 0)); // the kernels' step settings
        X.assign(kX1, kX1 + 3);
        X.insert(X.end(), kX2, kX2 + 3);
        U0.assign(2 * NVT, 0.0);
        U1.assign(2 * NVT, 0.0);
        disp = LayoutOffsets[BlkDisplacement];
        vel = LayoutOffsets[BlkVelocity];
        temp = LayoutOffsets[BlkTemperature];
        in.element = 1;
        in.material = 1;
        in.formulation = -kw_linear;
        in.structural = fields.find("continuum_field") != std::string::npos;
        in.thermal = fields.find("thermal_field") != std::string::npos;
    }
    static std::string Coords(const double* x) {
        char text[96];
        std::snprintf(text, sizeof text, "%.17g %.17g %.17g", x[0], x[1], x[2]);
        return text;
    }
    // One kernel call on cleared arrays.
    void Call(bool withMass = false, bool withGeometric = false) {
        const size_t order = 2 * static_cast<size_t>(NV);
        K.assign(order * order, 0.0);
        M.assign(order * order, 0.0);
        G.assign(order * order, 0.0);
        R.assign(order, 0.0);
        Dg.assign(order, 0.0);
        in.X = X.data();
        in.U0 = U0.data();
        in.U1 = U1.data();
        out = ElemRodOutput{};
        out.stiffness = K.data();
        out.mass = withMass ? M.data() : nullptr;
        out.geometric = withGeometric ? G.data() : nullptr;
        out.residual = R.data();
        out.diagonal = Dg.data();
        ElemRod(in, out);
    }
    // The step converged: slot 1 becomes the start of the next step, the velocities having
    // been turned into displacements.
    void AdvanceStep() {
        for (int a = 0; a < 2; a++)
            for (int j = 0; j < NVT; j++)
                U0[a * NVT + j] = U1[a * NVT + j];
        for (int a = 0; a < 2; a++)
            for (int j = 0; j < 3; j++) {
                U0[a * NVT + disp + j] += kDt * U1[a * NVT + vel + j];
                U1[a * NVT + disp + j] = U0[a * NVT + disp + j];
                U1[a * NVT + vel + j] = U0[a * NVT + vel + j] = 0.0;
            }
        int count = 0;
        double h[16];
        FdbAccessRecord(1, 1, nullptr, h, &count, 1, MdbModeGet);
        FdbAccessRecord(1, 1, nullptr, h, &count, 0, MdbModePut);
    }
    // Velocities that stretch the rod by `stretch` along its axis over the increment.
    void Stretch(double stretch) {
        const double L = L0();
        for (int j = 0; j < 3; j++)
            U1[NVT + vel + j] = stretch * (kX2[j] - kX1[j]) / L / kDt;
    }
    // Axial force the rod carries: the residual at node 1 along the axis.
    double AxialForce() const {
        double N = 0;
        for (int j = 0; j < 3; j++)
            N += R[vel + j] * (kX2[j] - kX1[j]) / L0();
        return N;
    }
    double History(int slot, int k) { return FdbGetDoubles(1, 1, slot)[k]; }
};

const std::string kSteel = "prop_young_modulus 1 1000 0\nprop_section 1 1 0.5\n";

TEST_F(RodTest, AxialForceIsEAOverLengthTimesElongationAndGoesToTheHistory) {
    Build("continuum_field", kSteel);
    Stretch(0.01);
    Call();
    const double N = kE * kA * 0.01 / L0();
    EXPECT_NEAR(AxialForce(), N, 1e-12 * N);
    EXPECT_NEAR(History(1, 0), N, 1e-12 * N);
    EXPECT_EQ(History(1, 1), 2.0);
    // The first call created the start record with the initial force 0.
    EXPECT_EQ(History(0, 0), 0.0);
    EXPECT_EQ(History(0, 1), 2.0);
    // Node 2 is pulled back with the same force.
    for (int j = 0; j < 3; j++)
        EXPECT_NEAR(R[NV + vel + j], -R[vel + j], 1e-12 * N);
}

// Rigid motions: a translation under every formulation, and a finite rotation about node 1
// under the formulations that follow the current axis.
TEST_F(RodTest, RigidMotionLeavesNoResidual) {
    struct Case {
        int formulation;
        bool rotate;
    } cases[] = {{-kw_linear, false},
                 {-kw_total_lagrangian, false},
                 {-kw_total_lagrangian, true},
                 {-kw_updated_lagrangian, true}};
    Build("continuum_field", kSteel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formulation);
        FdbDeleteRecord(1, 1, 0);
        FdbDeleteRecord(1, 1, 1);
        in.formulation = c.formulation;
        // Rotation by 0.7 rad about z through node 1, plus a translation (0.3, -0.2, 0.1).
        const double co = std::cos(0.7), si = std::sin(0.7);
        for (int a = 0; a < 2; a++) {
            const double* x = a == 0 ? kX1 : kX2;
            double d[3] = {x[0] - kX1[0], x[1] - kX1[1], x[2] - kX1[2]};
            double moved[3] = {kX1[0] + co * d[0] - si * d[1], kX1[1] + si * d[0] + co * d[1],
                               x[2]};
            const double shift[3] = {0.3, -0.2, 0.1};
            for (int j = 0; j < 3; j++)
                U1[a * NVT + vel + j] = ((c.rotate ? moved[j] : x[j]) - x[j] + shift[j]) / kDt;
        }
        Call();
        for (int r = 0; r < 2 * NV; r++)
            EXPECT_NEAR(R[r], 0.0, 1e-12 * kE * kA) << r;
    }
}

// The tangent is symmetric and is minus the derivative of the residual by the unknowns:
// central differences of the residual against K, for the structural rows (static, and dynamic
// with mass damping) and for the temperature rows in a transient step with capacity.
TEST_F(RodTest, TangentIsSymmetricAndTheDerivativeOfTheResidual) {
    struct Case {
        const char* name;
        const char* fields;
        std::string material;
        bool dynamic;
    } cases[] = {
        {"static", "continuum_field", kSteel, false},
        {"dynamic damped", "continuum_field",
         kSteel + "prop_mass_density 1 7.5 0\nprop_mass_damping 1 0.3 0\n", true},
        {"transient conduction", "thermal_field",
         "prop_section 1 1 0.5\nprop_thermal_conductivity 1 3 0\nprop_thermal_capacity 1 450 "
         "0\nprop_mass_density 1 7.5 0\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build(c.fields, c.material, c.dynamic);
        std::vector<int> places;
        for (int a = 0; a < 2; a++) {
            if (in.structural)
                for (int j = 0; j < 3; j++)
                    places.push_back(a * NV + vel + j);
            if (in.thermal)
                places.push_back(a * NV + temp);
        }
        // A state away from zero.
        for (int p : places) {
            U1[p] = 0.01 * (p + 1) * (p % 2 ? 1 : -1);
            U0[p] = 0.005 * p;
        }
        Call();
        const std::vector<double> K0 = K;
        const size_t order = 2 * static_cast<size_t>(NV);
        double scale = 0;
        for (int p : places)
            scale = std::max(scale, std::fabs(K0[p * order + p]));
        ASSERT_GT(scale, 0.0);
        for (int r : places)
            for (int col : places)
                EXPECT_NEAR(K0[r * order + col], K0[col * order + r], 1e-12 * scale);
        const double h = 1e-6;
        for (int col : places) {
            std::vector<double> Rp, Rm;
            U1[col] += h;
            FdbDeleteRecord(1, 1, 1);
            Call();
            Rp = R;
            U1[col] -= 2 * h;
            FdbDeleteRecord(1, 1, 1);
            Call();
            Rm = R;
            U1[col] += h;
            for (int r : places)
                EXPECT_NEAR(-(Rp[r] - Rm[r]) / (2 * h), K0[r * order + col], 1e-6 * scale)
                    << "row " << r << " column " << col;
        }
    }
}

TEST_F(RodTest, MissingSectionWarnsAndUsesUnitArea) {
    Build("continuum_field", "prop_young_modulus 1 1000 0\n");
    Stretch(0.01);
    LogCapture capture;
    Call();
    EXPECT_NE(capture.Text().find("Warning! Rod section property data is not defined! Using "
                                  "default rod section area=1.0\n"),
              std::string::npos);
    const double N = kE * 1.0 * 0.01 / L0();
    EXPECT_NEAR(AxialForce(), N, 1e-12 * N);
}

TEST_F(RodTest, ZeroLengthAndForeignHistoryStopTheRun) {
    Build("continuum_field", kSteel);
    {
        X = {1, 2, 3, 1, 2, 3};
        LogCapture capture;
        EXPECT_THROW(Call(), FailureText);
        EXPECT_NE(capture.Text().find("Error: rod nlength zero for element  1"),
                  std::string::npos)
            << capture.Text();
    }
    {
        X.assign(kX1, kX1 + 3);
        X.insert(X.end(), kX2, kX2 + 3);
        double history[5] = {0, 2, 0, 0, 0};
        int count = 5;
        FdbAccessRecord(1, 1, nullptr, history, &count, 0, MdbModePut);
        LogCapture capture;
        EXPECT_THROW(Call(), FailureText);
        EXPECT_NE(capture.Text().find(
                      "The element history variable dbase is incompatible, element= 1"),
                  std::string::npos)
            << capture.Text();
    }
}

TEST_F(RodTest, UnknownSectionTypeStopsTheRun) {
    for (const char* type : {"9", "1e30", "-3"}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        Build("continuum_field", std::string("prop_young_modulus 1 1000 0\nprop_section 1 ") +
                                     type + " 0.5\n");
        LogCapture capture;
        EXPECT_THROW(Call(), FailureText);
        EXPECT_NE(capture.Text().find("Error ! Invalid beam/rod corss section type"),
                  std::string::npos)
            << capture.Text();
    }
}

// Force cap and modes: each case stretches a fresh rod by `stretch` (negative: shortening);
// the carried force and the stiffness scale follow the mode.
TEST_F(RodTest, CableGapAndYieldLimitTheCarriedForce) {
    const double L = L0();
    const double elastic = kE * kA / L; // force per unit elongation
    struct Case {
        const char* name;
        std::string lines;
        double stretch, force, stiffnessScale;
    } cases[] = {
        {"cable taut", "prop_section_loads 1 0 1 0 0\n", 0.01, elastic * 0.01, 1.0},
        {"cable slack", "prop_section_loads 1 0 1 0 0\n", -0.01, 0.0, 1e-5},
        {"cable within its gap", "prop_section_loads 1 0 1 0 0.02\n", 0.01, 0.0, 1e-5},
        {"gap open", "prop_section_loads 1 0 2 0 0\n", 0.01, 0.0, 1e-5},
        {"gap closed", "prop_section_loads 1 0 2 0 0\n", -0.01, -elastic * 0.01, 1.0},
        {"gap closing", "prop_section_loads 1 0 2 0 0.02\n", -0.01, 0.0, 1e-5},
        {"yield in tension", "prop_vonmises_yield 1 0.002 0\n", 0.05, 0.002 * kA, 1.0},
        {"yield in compression", "prop_vonmises_yield 1 0.002 0\n", -0.05, -0.002 * kA, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build("continuum_field", kSteel + c.lines);
        Stretch(c.stretch);
        Call();
        EXPECT_NEAR(AxialForce(), c.force, 1e-12 * elastic);
        EXPECT_NEAR(History(1, 0), c.force, 1e-12 * elastic);
        const size_t order = 2 * static_cast<size_t>(NV);
        const double e0 = (kX2[0] - kX1[0]) / L;
        EXPECT_NEAR(K[vel * order + vel], c.stiffnessScale * kDt * e0 * e0 * elastic,
                    1e-12 * elastic);
    }
}

// A pretensioned cable starts from the force P A of its mode item, written to the start record
// before anything else; in a static step its diagonal is stabilised by 1e-5 of its stiffness.
TEST_F(RodTest, PretensionedCableStartsFromItsInitialForce) {
    Build("continuum_field", kSteel + "prop_section_loads 1 0 1 0.004 0\n");
    Stretch(0.0);
    Call();
    const double initial = 0.004 * kA;
    EXPECT_NEAR(AxialForce(), initial, 1e-15);
    const double start[6] = {initial, 2, initial, 0, 0, 0};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(History(0, k), start[k]) << k;
    const double L = L0(), elastic = kE * kA / L, e0 = (kX2[0] - kX1[0]) / L;
    const size_t order = 2 * static_cast<size_t>(NV);
    EXPECT_NEAR(K[vel * order + vel], kDt * e0 * e0 * elastic + 1e-5 * elastic, 1e-12 * elastic);
    EXPECT_NEAR(Dg[vel], K[vel * order + vel], 1e-15 * elastic);
}

// A rod stretched beyond yield and released keeps a permanent elongation: unloading starts
// from the capped force, so after removing the stretch it carries a compression.
TEST_F(RodTest, YieldedRodUnloadsFromTheCappedForce) {
    Build("continuum_field", kSteel + "prop_vonmises_yield 1 0.002 0\n");
    const double elastic = kE * kA / L0(), cap = 0.002 * kA;
    Stretch(0.05); // far beyond the elastic limit cap / elastic
    Call();
    AdvanceStep();
    Stretch(-0.05);
    Call();
    EXPECT_NEAR(AxialForce(), std::max(cap - elastic * 0.05, -cap), 1e-12 * elastic);
    EXPECT_GE(AxialForce(), -cap - 1e-12);
}

// A slack cable pulled back beyond its length carries the force of its net elongation.
TEST_F(RodTest, SlackCablePulledTautCarriesTheForceOfItsNetElongation) {
    Build("continuum_field", kSteel + "prop_section_loads 1 0 1 0 0\n");
    const double elastic = kE * kA / L0();
    Stretch(-0.03);
    Call();
    EXPECT_EQ(AxialForce(), 0.0);
    EXPECT_EQ(History(1, 0), 0.0);
    AdvanceStep();
    Stretch(0.05);
    Call();
    EXPECT_NEAR(AxialForce(), elastic * 0.02, 1e-9 * elastic);
}

// A held rod heated by dT carries -E A alpha dT, and keeps that force while the temperature
// stays (the thermal strain is not counted again in later steps).
TEST_F(RodTest, HeldRodCarriesTheThermalForceOverSeveralSteps) {
    Build("continuum_field thermal_field",
          kSteel + "prop_thermal_expansion 1 1.2e-5 0\nprop_thermal_expansion_ref 1 20 0\n"
                   "prop_thermal_conductivity 1 3 0\n");
    for (int a = 0; a < 2; a++)
        U0[a * NVT + temp] = U1[a * NVT + temp] = 20.0;
    Call();
    EXPECT_NEAR(AxialForce(), 0.0, 1e-15);
    AdvanceStep();
    for (int a = 0; a < 2; a++)
        U1[a * NVT + temp] = 70.0;
    const double N = -kE * kA * 1.2e-5 * 50.0;
    for (int step = 0; step < 3; step++) {
        SCOPED_TRACE(step);
        Call();
        EXPECT_NEAR(AxialForce(), N, 1e-12 * std::fabs(N));
        AdvanceStep();
    }
}

// A held rod that starts above its reference temperature carries the thermal force from the
// first call on, and keeps it.
TEST_F(RodTest, RodStartingAboveTheReferenceTemperatureCarriesTheThermalForce) {
    Build("continuum_field thermal_field",
          kSteel + "prop_thermal_expansion 1 1.2e-5 0\nprop_thermal_expansion_ref 1 20 0\n"
                   "prop_thermal_conductivity 1 3 0\n");
    for (int a = 0; a < 2; a++)
        U0[a * NVT + temp] = U1[a * NVT + temp] = 70.0;
    const double N = -kE * kA * 1.2e-5 * 50.0;
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step);
        Call();
        EXPECT_NEAR(AxialForce(), N, 1e-12 * std::fabs(N));
        AdvanceStep();
    }
}

// Stress stiffness N / L (I - e e^T) dt: nothing along the axis, N / L dt across it.
TEST_F(RodTest, StressStiffnessActsAcrossTheAxis) {
    Build("continuum_field", kSteel);
    Stretch(0.01);
    Call(false, true);
    const double N = kE * kA * 0.01 / L0();
    const double Lc = L0() + 0.01;
    const size_t order = 2 * static_cast<size_t>(NV);
    const double e[3] = {(kX2[0] - kX1[0]) / L0(), (kX2[1] - kX1[1]) / L0(),
                         (kX2[2] - kX1[2]) / L0()};
    const double t[3] = {e[1], -e[0], 0.0}; // perpendicular to the axis, not normalised
    const double tn = std::sqrt(t[0] * t[0] + t[1] * t[1]);
    // G times (node 2 moving along d): row node 2.
    for (const double* d : {e, t}) {
        double Gd[3] = {0, 0, 0};
        for (int j = 0; j < 3; j++)
            for (int l = 0; l < 3; l++)
                Gd[j] += G[(NV + vel + j) * order + NV + vel + l] * d[l];
        const bool axial = d == e;
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(Gd[j], axial ? 0.0 : N / Lc * kDt * d[j], 1e-12 * N * tn) << j;
    }
}

// Conduction: a volumetric source s gives s V in all (half to each node), and the rod's
// conductance k A / L0 relates the end temperatures to the residual.
TEST_F(RodTest, ConductionSourceAndConductance) {
    Build("thermal_field", "prop_section 1 1 0.5\nprop_thermal_conductivity 1 3 0\n"
                           "prop_thermal_volumeflux 1 8 0\n");
    U1[temp] = 10.0;
    U1[NVT + temp] = 30.0;
    Call();
    const double G = 3.0 * kA / L0(), V = kA * L0();
    EXPECT_NEAR(R[temp], G * 20.0 + 8.0 * V / 2, 1e-12 * G * 20);
    EXPECT_NEAR(R[NV + temp], -G * 20.0 + 8.0 * V / 2, 1e-12 * G * 20);
    EXPECT_NEAR(R[temp] + R[NV + temp], 8.0 * V, 1e-12 * G * 20);
}

// Distributed section loads of a rod: q (per unit length along the rod frame built from
// prop_section_dir) times the time factor and L / 2 on each node; nothing without a time table.
TEST_F(RodTest, SectionLoadsPutHalfOfTheMemberLoadOnEachNode) {
    const double dir[3] = {0.0, 0.0, 1.0};
    const double q[3] = {1.0, 2.0, -3.0}, f = 2.5;
    const std::string load = "prop_section_loads 1 1 0 1 2 -3\nprop_section_dir 1 0 0 1\n";
    for (bool timed : {false, true}) {
        SCOPED_TRACE(timed);
        TearDown();
        SetUp();
        Build("continuum_field", kSteel + load + (timed ? "prop_section_loads_time 1 0 0 2.5\n" : ""));
        Call();
        const double L = L0();
        double e1[3], w[3];
        for (int j = 0; j < 3; j++)
            e1[j] = (kX2[j] - kX1[j]) / L;
        // The frame's third axis is normal to the plane of the rod and the direction vector.
        w[0] = e1[1] * dir[2] - e1[2] * dir[1];
        w[1] = e1[2] * dir[0] - e1[0] * dir[2];
        w[2] = e1[0] * dir[1] - e1[1] * dir[0];
        const double wn = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (int a = 0; a < 2; a++) {
            double F[3], along = 0, normal = 0, size = 0;
            for (int j = 0; j < 3; j++) {
                F[j] = R[a * NV + vel + j];
                along += F[j] * e1[j];
                normal += F[j] * w[j] / wn;
                size += F[j] * F[j];
            }
            const double scale = timed ? f * L / 2 : 0.0;
            EXPECT_NEAR(along, q[0] * scale, 1e-12);
            EXPECT_NEAR(normal, q[2] * scale, 1e-12);
            EXPECT_NEAR(std::sqrt(size), std::sqrt(14.0) * scale, 1e-12);
        }
    }
}

TEST_F(RodTest, BadSectionLoadsStopTheRunAndShortItemsEndTheScan) {
    struct Case {
        const char* name;
        std::string lines;
        const char* message; // null: the call goes through without a load
    } cases[] = {
        {"no direction vectors",
         "prop_section_loads 1 1 0 1 0 0\nprop_section_loads_time 1 0 0 1\n",
         "prop_section_dir"},
        {"time table of an unknown kind",
         "prop_section_loads 1 1 6 1 0 0\nprop_section_loads_time 1 9 0 1\n"
         "prop_section_dir 1 0 0 1\n",
         "Error! beam/road element load time function is not defined ?!"},
        {"unknown item kind", "prop_section_loads 1 3 0 0 0\n", "kind 3"},
        {"item cut short", "prop_section_loads 1 1 0 5 5\nprop_section_loads_time 1 0 0 1\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Build("continuum_field", kSteel + c.lines);
        LogCapture capture;
        if (c.message) {
            EXPECT_THROW(Call(), FailureText);
            EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
        } else {
            Call();
            for (double r : R)
                EXPECT_EQ(r, 0.0);
        }
    }
}

// Joule heating: a rod of conductance G under a voltage difference dV turns j G dV^2 into
// heat, half to each end's temperature row; the current itself balances.
TEST_F(RodTest, JouleHeatOfACurrentGoesToTheTemperatureRows) {
    Build("thermal_field electric_field",
          "prop_section 1 1 0.5\nprop_thermal_conductivity 1 3 0\n"
          "prop_electric_conductivity 1 40 0\nprop_electric_jouletothermal 1 0.8\n");
    in.electric = 1;
    ASSERT_TRUE(ModelSwitchOf(SwVoltage));
    const int volt = LayoutOffsets[BlkVoltage];
    U1[volt] = 12.0;
    U1[NVT + volt] = 2.0;
    Call();
    const double G = 40.0 * kA / L0();
    const double heat = 0.8 * G * 100.0;
    EXPECT_NEAR(R[temp], heat / 2, 1e-12 * heat);
    EXPECT_NEAR(R[NV + temp], heat / 2, 1e-12 * heat);
    EXPECT_NEAR(R[volt], -G * 10.0, 1e-12 * G * 10);
    EXPECT_NEAR(R[volt] + R[NV + volt], 0.0, 1e-12 * G * 10);
}

} // namespace
