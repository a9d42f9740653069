// Kinematics of the continuum point kernel: polar decomposition, the strain measures of the
// formulations (a rigid rotation under total Lagrangian, compressible flow on the linear
// measure) and the refusal of a formulation without a strain measure.
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/runtime.h"
#include "elements/kernels.h"
#include "solver/core/inp_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Kinematics : public ::testing::Test {
protected:
    std::vector<double> start, current, gradStart, grad;
    double coords[3] = {1, 1, 1};
    ElemPointInput in;
    int savedDim = 0, savedNVT = 0, savedNV = 0;

    void SetUp() override {
        savedDim = ModelDimension;
        savedNV = NV;
        savedNVT = NVT;
        ModelDimension = 3;
        MdbReset();
        NV = NVT = 6;
        LayoutOffsets[BlkDisplacement] = 0;
        LayoutOffsets[BlkVelocity] = 3;
        ModelSwitchOf(SwDisplacement) = 1;
        double dt = 1.0;
        int one = 1;
        MdbAccessRecord(244, 0, nullptr, &dt, &one, 1, MdbModePut);
        start.assign(6, 0.0);
        current.assign(6, 0.0);
        gradStart.assign(18, 0.0);
        grad.assign(18, 0.0);
        in.coords = coords;
        in.startValues = start.data();
        in.values = current.data();
        in.gradStart = gradStart.data();
        in.grad = grad.data();
    }
    void TearDown() override {
        MdbFreeAll();
        ModelSwitchOf(SwDisplacement) = 0;
        ModelDimension = savedDim;
        NV = savedNV;
        NVT = savedNVT;
    }
    // Current displacement gradient du_i/dx_j = H[i][j].
    void SetGradient(const double H[3][3]) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                grad[j * NVT + i] = H[i][j];
    }
};

TEST_F(Kinematics, PolarDecompositionSeparatesStretchAndRotation) {
    const double c = std::cos(0.4), s = std::sin(0.4);
    const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    const double U[9] = {1.1, 0.05, 0, 0.05, 0.9, 0, 0, 0, 1.0};
    double F[9] = {}, Uo[9], Ro[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                F[i * 3 + j] += R[i * 3 + k] * U[k * 3 + j];
    EXPECT_EQ(ElemPolarDecompose(F, Uo, Ro), 1);
    for (int k = 0; k < 9; k++) {
        EXPECT_NEAR(Uo[k], U[k], 1e-12);
        EXPECT_NEAR(Ro[k], R[k], 1e-12);
    }
}

TEST_F(Kinematics, SingularStretchFallsBackToTheSymmetricPart) {
    const double F[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    double U[9], R[9];
    EXPECT_EQ(ElemPolarDecompose(F, U, R), 0);
    EXPECT_DOUBLE_EQ(U[1], 0.5);
    EXPECT_DOUBLE_EQ(U[3], 0.5);
    EXPECT_DOUBLE_EQ(R[0], 1.0);
    EXPECT_DOUBLE_EQ(R[1], 0.0);
}

TEST_F(Kinematics, RigidQuarterTurnHasNoBiotStrainUnderTotalLagrangian) {
    // F = Rz(90 deg): du/dx = F - I.
    const double H[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 0, 0}};
    SetGradient(H);
    in.formulation = -kw_total_lagrangian;
    double Fs[9], Fc[9], e0[9] = {}, de[9], e[9], Rs[9], Ri[9], Rc[9];
    ElemPointKinematics(in, Fs, Fc, e0, de, e, Rs, Ri, Rc);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(e[k], 0.0, 1e-12);
    EXPECT_NEAR(Rc[1], -1.0, 1e-12);
    EXPECT_NEAR(Rc[3], 1.0, 1e-12);
}

TEST_F(Kinematics, CompressibleFlowUsesTheLinearStrainMeasure) {
    const double H[3][3] = {{1e-3, 2e-3, 0}, {0, -1e-3, 0}, {0, 0, 5e-4}};
    SetGradient(H);
    for (int code : {static_cast<int>(kw_linear), kElemCompressibleFlow}) {
        in.formulation = -code;
        double Fs[9], Fc[9], e0[9] = {}, de[9], e[9], Rs[9], Ri[9], Rc[9];
        ElemPointKinematics(in, Fs, Fc, e0, de, e, Rs, Ri, Rc);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(e[i * 3 + j], 0.5 * (H[i][j] + H[j][i]), 1e-15) << code;
    }
}

TEST_F(Kinematics, FormulationWithoutStrainMeasureStops) {
    in.formulation = -kw_small_rotation;
    double Fs[9], Fc[9], e0[9] = {}, de[9], e[9], Rs[9], Ri[9], Rc[9];
    inptest::LogCapture capture;
    EXPECT_THROW(ElemPointKinematics(in, Fs, Fc, e0, de, e, Rs, Ri, Rc), FailureText);
}

} // namespace
