// Element type descriptors: the eleven boundary rules.
#include "elements/descriptor.h"

#include "core/mdb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
struct DescCase {
    const ElementTypeDescriptor* d;
    int type, nodes, dimension, points;
    double weightSum;
    int polyDegree; // degree integrated exactly (monomials of the natural coordinates)
};
} // namespace

TEST(Descriptors, RecordsRulesAndPartitionOfUnity) {
    const DescCase cases[] = {
        {ElemDescLine2Reduced, db_beam, 2, 1, 1, 2.0, 1},
        {ElemDescLine2, db_beam, 2, 1, 2, 2.0, 3},
        {ElemDescLine3Reduced, db_beam3, 3, 1, 2, 2.0, 3},
        {ElemDescLine3, db_beam3, 3, 1, 3, 2.0, 5},
        {ElemDescLine4, db_beam4, 4, 1, 3, 2.0, 5},
        {ElemDescTri3, db_shell3, 3, 3, 1, 0.5, 1},
        {ElemDescTri6, db_shell6, 6, 3, 4, 0.5, 3},
        {ElemDescQuad4Reduced, db_shell4, 4, 3, 1, 4.0, 1},
        {ElemDescQuad4, db_shell4, 4, 3, 4, 4.0, 3},
        {ElemDescQuad9, db_shell9, 9, 3, 9, 4.0, 5},
        {ElemDescQuad16, db_shell16, 16, 3, 16, 4.0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.points);
        const ElementTypeDescriptor& d = *c.d;
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.nodeCount, c.nodes);
        EXPECT_EQ(d.dimension, c.dimension);
        EXPECT_EQ(d.points, c.points);
        EXPECT_EQ(d.ruleCount, c.points);
        EXPECT_EQ(d.integrationKind, -kw_default);
        double sum = 0.0;
        const int dirs = c.dimension == 1 ? 1 : 2;
        for (int p = 0; p < d.ruleCount; ++p) {
            sum += d.weights[p];
            double s = 0.0, ds[2] = {0.0, 0.0};
            for (int a = 0; a < d.nodeCount; ++a) {
                s += d.shape[p][a];
                for (int k = 0; k < dirs; ++k)
                    ds[k] += d.derivatives[p][k][a];
            }
            EXPECT_NEAR(s, 1.0, 1e-12);
            for (int k = 0; k < dirs; ++k)
                EXPECT_NEAR(ds[k], 0.0, 1e-10);
        }
        // The triangle constant 0.520833333333333 is a 15-digit rounding of 25/48.
        EXPECT_NEAR(sum, c.weightSum, c.type == db_shell6 ? 1e-14 : 1e-12);
    }
}

// The rules integrate the nodal interpolant of x (or x^2 on the quadratic families) to the
// exact integral: node positions x_a reproduce x through the shape values.
TEST(Descriptors, InterpolationReproducesLinearFieldsAndIntegratesExactly) {
    // Lines on [-1, 1]: integral of x^2 = 2/3 with the 3-node interpolant (exact for x^2).
    const double x3[3] = {-1, 0, 1};
    for (const ElementTypeDescriptor* d : {ElemDescLine3Reduced, ElemDescLine3}) {
        double integral = 0.0;
        for (int p = 0; p < d->ruleCount; ++p) {
            double u = 0.0;
            for (int a = 0; a < 3; ++a)
                u += d->shape[p][a] * x3[a] * x3[a];
            integral += d->weights[p] * u;
        }
        EXPECT_NEAR(integral, 2.0 / 3.0, 1e-12);
    }
    // Quadrilateral faces: integral of x*y + x^2 over [-1,1]^2 = 4/3 (9 and 16 nodes).
    for (const ElementTypeDescriptor* d : {ElemDescQuad9, ElemDescQuad16}) {
        const int n = d->nodeCount == 9 ? 3 : 4;
        const double pos3[3] = {-1, 0, 1}, pos4[4] = {-1, -0.33333333333, 0.33333333333, 1};
        double integral = 0.0;
        for (int p = 0; p < d->ruleCount; ++p) {
            double u = 0.0, dudxi = 0.0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double x = n == 3 ? pos3[i] : pos4[i], y = n == 3 ? pos3[j] : pos4[j];
                    u += d->shape[p][j * n + i] * (x * y + x * x);
                    dudxi += d->derivatives[p][0][j * n + i] * x;
                }
            integral += d->weights[p] * u;
            EXPECT_NEAR(dudxi, 1.0, 1e-9);
        }
        EXPECT_NEAR(integral, 4.0 / 3.0, 1e-9);
    }
    // 6-node triangle: integral of xi^2 over the reference triangle = 1/12.
    const double xi6[6] = {1, 0.5, 0, 0.5, 0, 0};
    double integral = 0.0;
    for (int p = 0; p < ElemDescTri6->ruleCount; ++p) {
        double u = 0.0;
        for (int a = 0; a < 6; ++a)
            u += ElemDescTri6->shape[p][a] * xi6[a] * xi6[a];
        integral += ElemDescTri6->weights[p] * u;
    }
    EXPECT_NEAR(integral, 1.0 / 12.0, 1e-14);
}

TEST(Descriptors, NamedPoints) {
    // The one-point 2-node rule at x = 0.
    EXPECT_EQ(ElemDescLine2Reduced->ruleCount, 1);
    EXPECT_DOUBLE_EQ(ElemDescLine2Reduced->shape[0][0], 0.5);
    EXPECT_DOUBLE_EQ(ElemDescLine2Reduced->shape[0][1], 0.5);
    EXPECT_DOUBLE_EQ(ElemDescLine2Reduced->derivatives[0][0][0], -0.5);
    EXPECT_DOUBLE_EQ(ElemDescLine2Reduced->derivatives[0][0][1], 0.5);
    EXPECT_DOUBLE_EQ(ElemDescLine2Reduced->weights[0], 2.0);
    // The reduced 4-node face: one centre point, weight 4, all values 0.25.
    EXPECT_EQ(ElemDescQuad4Reduced->ruleCount, 1);
    EXPECT_DOUBLE_EQ(ElemDescQuad4Reduced->weights[0], 4.0);
    for (int a = 0; a < 4; ++a)
        EXPECT_DOUBLE_EQ(ElemDescQuad4Reduced->shape[0][a], 0.25);
    // beam4: three points for four nodes.
    EXPECT_EQ(ElemDescLine4->nodeCount, 4);
    EXPECT_EQ(ElemDescLine4->ruleCount, 3);
    // shell6: the centroid weight is negative.
    EXPECT_DOUBLE_EQ(ElemDescTri6->weights[0], -0.28125);
    // Selections by node count.
    EXPECT_EQ(ElemLineDescriptor(2, 1), ElemDescLine2Reduced);
    EXPECT_EQ(ElemLineDescriptor(3, 0), ElemDescLine3);
    EXPECT_EQ(ElemLineDescriptor(4, 1), ElemDescLine4);
    EXPECT_EQ(ElemLineDescriptor(5, 0), nullptr);
    EXPECT_EQ(ElemFaceDescriptor(4, 0), ElemDescQuad4);
    EXPECT_EQ(ElemFaceDescriptor(6, 0), ElemDescTri6);
    EXPECT_EQ(ElemFaceDescriptor(8, 0), nullptr);
}
