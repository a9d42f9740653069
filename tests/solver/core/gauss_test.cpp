// Gauss rules and 1-D shape functions: exactness on polynomials, partition of unity and the
// closed-form values of the 3-node functions.
#include "core/gauss.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The exact mean of x^p over [-1, 1] (weights sum to 1, so a rule gives the mean).
double meanOfPower(int p) { return p % 2 ? 0.0 : 1.0 / (p + 1); }
} // namespace

TEST(GaussRules, IntegratePolynomialsOfTheirDegree) {
    // Tolerance: the rounding of the fixed decimal points and weights (up to 11 digits).
    const double tol = 1e-8;
    struct Rule {
        const char* name;
        int (*fill)(int, double*, double*);
        int n;
        int degree;
    } rules[] = {
        {"legendre", GaussLegendreRule, 1, 1}, {"legendre", GaussLegendreRule, 2, 3},
        {"legendre", GaussLegendreRule, 3, 5}, {"legendre", GaussLegendreRule, 4, 7},
        {"legendre", GaussLegendreRule, 5, 9}, {"lobatto", LobattoRule, 1, 1},
        {"lobatto", LobattoRule, 2, 1},        {"lobatto", LobattoRule, 3, 3},
        {"lobatto", LobattoRule, 4, 5},        {"lobatto", LobattoRule, 5, 7},
    };
    for (const Rule& r : rules) {
        double x[5], w[5];
        ASSERT_EQ(r.fill(r.n, x, w), 1);
        for (int i = 1; i < r.n; i++)
            EXPECT_LT(x[i - 1], x[i]) << r.name << r.n;
        for (int p = 0; p <= r.degree; p++) {
            double s = 0.0;
            for (int i = 0; i < r.n; i++)
                s += w[i] * std::pow(x[i], p);
            EXPECT_NEAR(s, meanOfPower(p), tol) << r.name << " n=" << r.n << " x^" << p;
        }
        // One degree more is not integrated (the rule is no better than its degree).
        int p = r.degree + 1;
        double s = 0.0;
        for (int i = 0; i < r.n; i++)
            s += w[i] * std::pow(x[i], p);
        EXPECT_GT(std::fabs(s - meanOfPower(p)), 1e-4) << r.name << " n=" << r.n;
    }
}

TEST(GaussRules, UnsupportedCounts) {
    double x[5] = {9, 9, 9, 9, 9}, w[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(GaussLegendreRule(6, x, w), 0);
    EXPECT_EQ(GaussLegendreRule(0, x, w), 0);
    EXPECT_EQ(x[0], 9.0);
    EXPECT_EQ(w[0], 9.0);
    for (int n : {7, 0, -3}) {
        EXPECT_EQ(LobattoRule(n, x, w), 1);
        EXPECT_EQ(x[1], -0.6546536684);
        EXPECT_EQ(w[2], 16.0 / 45.0);
    }
    EXPECT_EQ(ShapeNodes1D(6, x), 0);
    EXPECT_EQ(ShapeNodes1D(0, x), 0);
}

TEST(ShapeFunctions1D, PartitionOfUnityAndNodalValues) {
    for (int n = 1; n <= 5; n++) {
        double nodes[5];
        ASSERT_EQ(ShapeNodes1D(n, nodes), 1);
        // n = 4 nodes sit at the 11-digit value of 1/3: sums hold to that rounding.
        const double tol = n == 4 ? 1e-9 : 1e-14;
        for (double xi = -1.0; xi <= 1.0001; xi += 0.125) {
            double N[5], dN[5], V[5];
            ShapeFunctions1D(xi, n, N, dN);
            ShapeValues1D(xi, n, V);
            double s = 0.0, ds = 0.0;
            for (int i = 0; i < n; i++) {
                s += N[i];
                ds += dN[i];
                EXPECT_EQ(V[i], N[i]);
            }
            EXPECT_NEAR(s, 1.0, tol) << "n=" << n << " xi=" << xi;
            EXPECT_NEAR(ds, 0.0, tol) << "n=" << n << " xi=" << xi;
        }
        for (int k = 0; k < n; k++) {
            double N[5], dN[5];
            ShapeFunctions1D(nodes[k], n, N, dN);
            for (int i = 0; i < n; i++)
                EXPECT_NEAR(N[i], i == k ? 1.0 : 0.0, 1e-14) << "n=" << n << " node " << k;
        }
        // Derivatives agree with central differences.
        if (n >= 2) {
            const double xi = 0.3, h = 1e-6;
            double N[5], dN[5], Np[5], Nm[5];
            ShapeFunctions1D(xi, n, N, dN);
            ShapeValues1D(xi + h, n, Np);
            ShapeValues1D(xi - h, n, Nm);
            for (int i = 0; i < n; i++)
                EXPECT_NEAR(dN[i], (Np[i] - Nm[i]) / (2 * h), 1e-7);
        }
    }
}

TEST(ShapeFunctions1D, ThreeNodeValues) {
    double N[3], dN[3];
    ShapeFunctions1D(0.5, 3, N, dN);
    EXPECT_DOUBLE_EQ(N[0], -0.125);
    EXPECT_DOUBLE_EQ(N[1], 0.75);
    EXPECT_DOUBLE_EQ(N[2], 0.375);
    EXPECT_DOUBLE_EQ(dN[0], 0.0);
    EXPECT_DOUBLE_EQ(dN[1], -1.0);
    EXPECT_DOUBLE_EQ(dN[2], 1.0);
    ShapeFunctions1D(0.5, 1, N, dN);
    EXPECT_EQ(N[0], 1.0);
    EXPECT_EQ(dN[0], 0.0);
    ShapeFunctions1D(0.5, 2, N, dN);
    EXPECT_EQ(N[0], 0.25);
    EXPECT_EQ(dN[1], 0.5);
}
