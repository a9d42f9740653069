// Element point terms: spatial factor, lumped thermal absorption, point interpolation.
#include "elements/pointterms.h"

#include "core/inp.h"
#include "core/mdb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class PointTerms : public ::testing::Test {
protected:
    void SetUp() override {
        ModelDimension = 2;
        MdbReset();
    }
    void TearDown() override { MdbFreeAll(); }
    // Pads the coefficients to the full 125 values, so a case lists only its leading terms and the
    // rest count as zero. Taking q by value lets it be resized without touching the caller's list.
    // Each call overwrites record 0 of 276, replacing the previous polynomial.
    static void Polynomial(std::vector<double> q) {
        q.resize(125, 0.0);
        MdbSetDoubles(276, 0, q.data(), 125);
    }
};
} // namespace

TEST_F(PointTerms, SpatialFactorPolynomials) {
    const double p[3] = {0.5, 2.0, 0.0};
    EXPECT_EQ(ElemSpatialFactor(1, p), 1.0); // neither database
    struct Case {
        std::vector<double> q;
        double want;
    };
    // Coefficients run by rising degree: 1, x, y, x^2, xy, y^2, x^3. At (0.5, 2) the third case
    // gives 5.25 and the last 1 + 1 + 6 + 0.125 = 8.125.
    const Case cases[] = {
        {{2.0}, 2.0},
        {{1.0, 0.5}, 1.0 + 0.5 * 0.5},
        {{0, 0, 0, 1, 1, 1}, 0.25 + 1.0 + 4.0},           // x^2 + x y + y^2
        {{1, 2, 3, 0, 0, 0, 1}, 1 + 2 * 0.5 + 3 * 2.0 + 0.125}, // ... + x^3
    };
    for (const auto& c : cases) {
        Polynomial(c.q);
        EXPECT_NEAR(ElemSpatialFactor(1, p), c.want, 1e-14);
    }
    const double scale[1] = {3.0};
    // The scale belongs to index 4 alone while the polynomial applies to both indices: index 4
    // gives 3 * 2 = 6, index 1 stays at 2.
    MdbSetDoubles(275, 4, scale, 1);
    Polynomial({2.0});
    EXPECT_NEAR(ElemSpatialFactor(4, p), 6.0, 1e-14);
    EXPECT_NEAR(ElemSpatialFactor(1, p), 2.0, 1e-14);
}

TEST_F(PointTerms, SpatialFactorInOneDimension) {
    ModelDimension = 1;
    MdbReset();
    // In one dimension the third coefficient multiplies x^2, not y: 1 + 2*2 + 3*4 = 17.
    Polynomial({1.0, 2.0, 3.0});
    const double p[1] = {2.0};
    EXPECT_NEAR(ElemSpatialFactor(0, p), 1.0 + 4.0 + 12.0, 1e-14);
}

TEST_F(PointTerms, ThermalAbsorptionIsLumpedOnTheTemperatureDiagonal) {
    // Two unknowns per node with the temperature second.
    NDOF = 2;
    // Two different positions: the temperature is unknown 1 within a node's rows of K, R and D,
    // but entry 3 of the point values.
    LayoutFirstUnknown[BlkTemperature] = 1;
    LayoutOffsets[BlkTemperature] = 3;
    const int n = 2, rows = n * 2;
    std::vector<double> K(rows * rows, 0.0), R(rows, 0.0), D(rows, 0.0);
    const double N[2] = {0.25, 0.75};
    std::vector<double> point(8, 0.0);
    point[3] = 10.0; // point temperature
    ElemThermalAbsorption(1, 1, n, N, 2.0, point.data(), D.data(), K.data(), R.data());
    for (double v : K)
        EXPECT_EQ(v, 0.0); // no absorption record
    const double a[1] = {0.5};
    MdbSetDoubles(db_prop_thermal_absorption, 1, a, 1);
    ElemThermalAbsorption(1, 1, n, N, 2.0, point.data(), D.data(), K.data(), R.data());
    for (int i = 0; i < n; ++i) {
        const int r = i * 2 + 1;
        // Absorption times shape function times the weight 2.0, with no product of two shape
        // functions: 0.25 for node 0 and 0.75 for node 1, giving loads of -2.5 and -7.5.
        const double g = 0.5 * N[i] * 2.0;
        EXPECT_DOUBLE_EQ(K[r * rows + r], g);
        EXPECT_DOUBLE_EQ(D[r], g);
        EXPECT_DOUBLE_EQ(R[r], -g * 10.0);
        EXPECT_EQ(R[i * 2], 0.0);
    }
    // At a point temperature of 0 only K and the diagonal change.
    point[3] = 0.0;
    // A fresh load vector isolates this call's contribution, while K and D keep what the previous
    // call added.
    std::vector<double> R0(rows, 0.0);
    ElemThermalAbsorption(1, 1, n, N, 2.0, point.data(), D.data(), K.data(), R0.data());
    for (double v : R0)
        EXPECT_EQ(v, 0.0);
    // Row 3 is the temperature of node 1; two calls have each added 0.75, so the terms accumulate
    // to 1.5.
    EXPECT_DOUBLE_EQ(K[3 * rows + 3], 2 * 0.5 * 0.75 * 2.0);
}

TEST_F(PointTerms, InterpolatePointAndCopy) {
    const double N[3] = {0.2, 0.3, 0.5};
    const double v[9] = {1, 0, 0, 0, 1, 0, 0, 0, 2};
    // Nonzero start values show that the result is overwritten, not added to.
    double p[3] = {9, 9, 9};
    // v holds three coordinates per node, so p[2] = 0.5 * 2 = 1 comes from the last node alone.
    ElemInterpolatePoint(N, v, 3, p);
    EXPECT_DOUBLE_EQ(p[0], 0.2);
    EXPECT_DOUBLE_EQ(p[1], 0.3);
    EXPECT_DOUBLE_EQ(p[2], 1.0);
    double q[3];
    VecCopy3(q, p);
    EXPECT_EQ(q[2], 1.0);
}
