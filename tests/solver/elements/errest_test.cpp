// The element error estimate: its switch and groups from the layout, the one-point and
// many-point element sums checked against hand-worked values, the first-iteration rule and
// the end-of-step indicator sqrt(|253| / largest norm).
#include "core/inp.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "elements/errest.h"
#include "elements/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 3-D layout: velocity 0-2, temperature 3, stress 4-10 (six components and the
// equivalent), heat flux 11-13, residual (the error entry) 14.
constexpr int kVel = 0, kTemp = 3, kStress = 4, kFlux = 11, kEntry = 14, kNV = 15;

class ErrorEstimate : public ::testing::Test {
  protected:
    int savedDimension = 0;

    void SetUp() override {
        savedDimension = ModelDimension;
        InpResetSwitches();
        ModelDimension = 3;
        NV = NVT = kNV;
        LayoutOffsets[BlkVelocity] = kVel;
        LayoutOffsets[BlkTemperature] = kTemp;
        LayoutOffsets[BlkStress] = kStress;
        LayoutOffsets[BlkHeatFlux] = kFlux;
        LayoutOffsets[BlkResidual] = kEntry;
        for (int sw : {SwVelocity, SwTemperature, SwStress, SwHeatFlux, SwResidual})
            ModelSwitchOf(sw) = 1;
        ElemResetLargestError();
    }
    void TearDown() override {
        InpResetSwitches();
        ModelDimension = savedDimension;
        ElemBeginLoop(ElemLoopSettings{});
        ElemResetLargestError();
    }
};

// One element's arrays: n nodes, P points, node-major C and D, P point blocks of history.
struct Element {
    int P, n;
    std::vector<double> N, w, nodeValues, history, C, D;
    Element(int points, int nodes)
        : P(points), n(nodes), N(static_cast<size_t>(points) * nodes, 0.0), w(points, 1.0),
          nodeValues(static_cast<size_t>(nodes) * kNV, 0.0),
          history(static_cast<size_t>(points) * kNV, 0.0), C(static_cast<size_t>(nodes) * kNV, 0.0),
          D(C.size(), 0.0) {}
    ElemErrorElement View(double dt) {
        return {
            P,        n,       kNV, kNV, N.data(), w.data(), dt, nodeValues.data(), history.data(),
            C.data(), D.data()};
    }
    double& H(int p, int place) { return history[static_cast<size_t>(p) * kNV + place]; }
    double& Cn(int k, int place) { return C[static_cast<size_t>(k) * kNV + place]; }
    double& Dn(int k, int place) { return D[static_cast<size_t>(k) * kNV + place]; }
    double& U(int k, int place) { return nodeValues[static_cast<size_t>(k) * kNV + place]; }
};

TEST_F(ErrorEstimate, SwitchAndEntryFollowTheResidualPlace) {
    struct Case {
        int residualSwitch, offset, nv;
        int on, entry;
    } cases[] = {{1, kEntry, kNV, 1, kEntry},
                 {0, kEntry, kNV, 0, -1}, // layout without the residual item
                 {1, kNV, kNV, 0, -1},    // place outside the nodal variables
                 {1, 0, 0, 0, -1}};       // no layout at all
    for (const Case& c : cases) {
        ModelSwitchOf(SwResidual) = c.residualSwitch;
        LayoutOffsets[BlkResidual] = c.offset;
        NV = c.nv;
        EXPECT_EQ(ElemErrorEstimationOn(), c.on) << c.offset << " " << c.nv;
        EXPECT_EQ(ElemErrorEntry(), c.entry) << c.offset << " " << c.nv;
    }
}

TEST_F(ErrorEstimate, GroupsFollowTheFieldsAndTheLayout) {
    struct Case {
        bool momentum, thermal, electric, stressSwitch;
        int stress, velocity, heat, heatCount, temperature, electricPlace;
    } cases[] = {
        {true, false, false, true, kStress, kVel, -1, 0, -1, -1},
        {false, true, false, true, -1, -1, kFlux, 3, kTemp, -1},
        {true, true, false, true, kStress, kVel, kFlux, 3, kTemp, -1},
        {true, false, false, false, -1, -1, -1, 0, -1, -1}, // no stress variables
        {false, false, true, true, -1, -1, -1, 0, -1, -1},  // no electric flux variables
    };
    for (const Case& c : cases) {
        ModelSwitchOf(SwStress) = c.stressSwitch;
        const ElemErrorGroups g = ElemErrorGroupsFor(c.momentum, c.thermal, c.electric);
        SCOPED_TRACE(::testing::Message() << c.momentum << c.thermal << c.electric);
        EXPECT_EQ(g.stress, c.stress);
        EXPECT_EQ(g.velocity, c.velocity);
        EXPECT_EQ(g.heatFlux, c.heat);
        EXPECT_EQ(g.heatCount, c.heatCount);
        EXPECT_EQ(g.temperature, c.temperature);
        EXPECT_EQ(g.electric, c.electricPlace);
        EXPECT_EQ(g.voltage, -1);
    }
}

// One point, w = 2, dt = 0.5, four nodes with N = 1/4: uniaxial stress 3 (equivalent 3) and
// heat flux (1, 2, 2) give q = 9 + 9 = 18; D at the error entry of every node gets
// (w / dt) N q = 18, C nothing; the history keeps W = w / dt / n = 1 at the velocity and the
// temperature places.
TEST_F(ErrorEstimate, OnePointElementAddsItsNormAndKeepsItsWeight) {
    Element e(1, 4);
    e.w = {2.0};
    for (int k = 0; k < 4; k++)
        e.N[static_cast<size_t>(k)] = 0.25;
    e.H(0, kStress) = 3.0;
    e.H(0, kFlux) = 1.0;
    e.H(0, kFlux + 1) = 2.0;
    e.H(0, kFlux + 2) = 2.0;
    ElemErrorContribution(ElemErrorGroupsFor(true, true, false), kEntry, e.View(0.5));
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(e.Dn(k, kEntry), 18.0, 1e-12) << k;
        EXPECT_EQ(e.Cn(k, kEntry), 0.0) << k;
    }
    EXPECT_NEAR(e.H(0, kVel), 1.0, 1e-15);
    EXPECT_NEAR(e.H(0, kTemp), 1.0, 1e-15);
}

// Two points collocated with two nodes (N = identity), heat flux only, w = (1, 3), dt = 2.
// Smoothed x flux: node 0 holds 1 with C/D = 0.5/0.5, node 1 holds 1 with C = 1 over a
// non-positive D taken as 1: both smooth to 2. Point fluxes 1 and 3 (mean 2) blend with
// a = b = 1/2 to 1.5 and 2.5: d = 0.25 at both points, m = max(f^2, r^2) = 4 and 6.25. So
// C = d w / dt = 0.125, 0.375 and D = m w / dt = 2, 9.375 at the error entries.
TEST_F(ErrorEstimate, ManyPointsCompareBlendedPointValuesWithSmoothedNodes) {
    Element e(2, 2);
    e.w = {1.0, 3.0};
    e.N = {1.0, 0.0, 0.0, 1.0};
    e.H(0, kFlux) = 1.0;
    e.H(1, kFlux) = 3.0;
    e.U(0, kFlux) = 1.0;
    e.Cn(0, kFlux) = 0.5;
    e.Dn(0, kFlux) = 0.5;
    e.U(1, kFlux) = 1.0;
    e.Cn(1, kFlux) = 1.0;
    e.Dn(1, kFlux) = 0.0;
    ElemErrorContribution(ElemErrorGroupsFor(false, true, false), kEntry, e.View(2.0));
    EXPECT_NEAR(e.Cn(0, kEntry), 0.125, 1e-14);
    EXPECT_NEAR(e.Cn(1, kEntry), 0.375, 1e-14);
    EXPECT_NEAR(e.Dn(0, kEntry), 2.0, 1e-14);
    EXPECT_NEAR(e.Dn(1, kEntry), 9.375, 1e-14);
}

// A uniform stress over four points whose smoothed values equal it: no difference, the norm
// (equivalent stress squared) in D, and every point's equivalent stress in the seventh stress
// place. Stress (xx, xy, xz, yy, yz, zz) = (4, 1, 0, -2, 0, 1): deviatoric diagonal
// (3, -3, 0), equivalent sqrt(1.5 (9 + 9 + 0 + 2 x 1)) = sqrt(30).
TEST_F(ErrorEstimate, UniformStressHasNoDifferenceAndStoresItsEquivalent) {
    const double s[6] = {4, 1, 0, -2, 0, 1};
    Element e(4, 2);
    for (int p = 0; p < 4; p++) {
        e.N[static_cast<size_t>(2 * p)] = 0.25 * (p + 1);
        e.N[static_cast<size_t>(2 * p + 1)] = 1.0 - 0.25 * (p + 1);
        for (int c = 0; c < 6; c++)
            e.H(p, kStress + c) = s[c];
    }
    for (int k = 0; k < 2; k++)
        for (int c = 0; c < 6; c++)
            e.U(k, kStress + c) = s[c];
    ElemErrorContribution(ElemErrorGroupsFor(true, false, false), kEntry, e.View(1.0));
    double weightSum[2] = {0, 0};
    for (int p = 0; p < 4; p++) {
        EXPECT_NEAR(e.H(p, kStress + 6), std::sqrt(30.0), 1e-12);
        weightSum[0] += e.N[static_cast<size_t>(2 * p)];
        weightSum[1] += e.N[static_cast<size_t>(2 * p + 1)];
    }
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(e.Cn(k, kEntry), 0.0, 1e-12);
        EXPECT_NEAR(e.Dn(k, kEntry), 30.0 * weightSum[k], 1e-12);
    }
}

// The element procedure's step adds nothing in the first iteration of a step (nor in the
// arc-length predictor, iteration 0), and its sums from the second on.
TEST_F(ErrorEstimate, ProcedureStepStartsInTheSecondIteration) {
    for (int iteration : {0, 1, 2}) {
        ElemLoopSettings settings;
        settings.iteration = iteration;
        ElemBeginLoop(settings);
        Element e(1, 1);
        e.N = {1.0};
        e.H(0, kStress) = 2.0;
        ElemErrorProcStep(true, false, false, e.View(1.0));
        EXPECT_EQ(e.Dn(0, kEntry), iteration > 1 ? 4.0 : 0.0) << iteration;
        EXPECT_EQ(e.H(0, kVel), iteration > 1 ? 1.0 : 0.0) << iteration;
    }
}

// End of the step, no one-point elements: every node with sums gets sqrt(|253| / largest)
// at the error entry of its slot-0 value record and its 252 entry cleared; with all norms
// 0 the sums are divided by 1.
TEST_F(ErrorEstimate, EndOfStepTurnsSumsIntoTheIndicator) {
    struct Case {
        double largest;
        std::vector<double> sums, indicator;
    } cases[] = {{4.0, {1.0, -4.0, 0.0}, {0.5, 1.0, 0.0}},
                 {0.0, {0.25, 0.0, 0.0}, {0.5, 0.0, 0.0}}};
    for (const Case& c : cases) {
        MdbReset();
        MdbSetRecordSizes(kNV, kNV);
        ElemResetLargestError();
        ElemRaiseLargestError(c.largest);
        for (int node = 0; node < 3; node++) {
            std::vector<double> values(kNV, 7.0), norms(kNV, 0.0), sums(kNV, 0.0);
            norms[kEntry] = 3.0;
            sums[kEntry] = c.sums[static_cast<size_t>(node)];
            int count = kNV;
            MdbAccessRecord(250, node, nullptr, values.data(), &count, 0, MdbModePut);
            MdbAccessRecord(252, node, nullptr, norms.data(), &count, 0, MdbModePut);
            MdbAccessRecord(253, node, nullptr, sums.data(), &count, 0, MdbModePut);
        }
        ElemEstimateErrors(2);
        for (int node = 0; node < 3; node++) {
            const double* v = MdbGetDoubles(250, node, 0);
            ASSERT_NE(v, nullptr);
            EXPECT_NEAR(v[kEntry], c.indicator[static_cast<size_t>(node)], 1e-15) << node;
            EXPECT_EQ(v[kStress], 7.0); // other values untouched
            EXPECT_EQ(MdbGetDoubles(252, node, 0)[kEntry], 0.0);
        }
        MdbFreeAll();
    }
    MdbSetRecordSizes(0, 0); // no node layout for the next test
}

// With error estimation off the end of the step touches nothing.
TEST_F(ErrorEstimate, EndOfStepWithoutEstimationLeavesTheRecords) {
    ModelSwitchOf(SwResidual) = 0;
    MdbReset();
    MdbSetRecordSizes(kNV, kNV);
    std::vector<double> values(kNV, 7.0), sums(kNV, 2.0);
    int count = kNV;
    MdbAccessRecord(250, 0, nullptr, values.data(), &count, 0, MdbModePut);
    MdbAccessRecord(252, 0, nullptr, sums.data(), &count, 0, MdbModePut);
    MdbAccessRecord(253, 0, nullptr, sums.data(), &count, 0, MdbModePut);
    ElemEstimateErrors(2);
    EXPECT_EQ(MdbGetDoubles(250, 0, 0)[kEntry], 7.0);
    EXPECT_EQ(MdbGetDoubles(252, 0, 0)[kEntry], 2.0);
    MdbFreeAll();
    MdbSetRecordSizes(0, 0);
}

// End of the step with one tetra4 (one point) of a continuum material: its history holds
// the uniaxial stress 2 and the weight 0.5 at the velocity place, its four nodes the
// smoothed stress 3. Each node gets norm 0.5 x 2^2 = 2 (the largest) and difference
// 0.5 x (3 - 2)^2 = 0.5: indicator sqrt(0.5 / 2) = 0.5. After a step that ended in its first
// iteration the history holds no weight, so nothing is added and the indicator is 0.
TEST_F(ErrorEstimate, EndOfStepAddsOnePointElements) {
    for (int iteration : {2, 1}) {
        MdbReset();
        MdbSetRecordSizes(kNV, kNV);
        int element[5] = {12, 1, 2, 3, 4}, count = 5;
        MdbAccessRecord(25, 1, element, nullptr, &count, 0, MdbModePut);
        int material = 1, field = kw_continuum_field;
        count = 1;
        MdbAccessRecord(db_element_materialtype, 1, &material, nullptr, &count, 0, MdbModePut);
        count = 1;
        MdbAccessRecord(db_material_type, 1, &field, nullptr, &count, 0, MdbModePut);
        for (int node = 1; node <= 4; node++) {
            std::vector<double> values(kNV, 0.0), zero(kNV, 0.0);
            values[kStress] = 3.0;
            count = kNV;
            MdbAccessRecord(250, node, nullptr, values.data(), &count, 0, MdbModePut);
            MdbAccessRecord(252, node, nullptr, zero.data(), &count, 0, MdbModePut);
            MdbAccessRecord(253, node, nullptr, zero.data(), &count, 0, MdbModePut);
        }
        std::vector<double> history(kNV + 5, 0.0);
        history[kStress] = 2.0;
        history[kVel] = 0.5;
        history[kNV] = 12;
        history[kNV + 1] = history[kNV + 2] = history[kNV + 3] = history[kNV + 4] = 1;
        FdbCreateTable(1, 0, kNV + 5);
        count = kNV + 5;
        FdbAccessRecord(1, 1, nullptr, history.data(), &count, 0, MdbModePut);
        ElemEstimateErrors(iteration);
        for (int node = 1; node <= 4; node++)
            EXPECT_NEAR(MdbGetDoubles(250, node, 0)[kEntry], iteration > 1 ? 0.5 : 0.0, 1e-15)
                << "iteration " << iteration << " node " << node;
        MdbFreeAll();
    }
    MdbSetRecordSizes(0, 0);
}

} // namespace
