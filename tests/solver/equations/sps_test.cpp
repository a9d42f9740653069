// The sparse direct driver on matrices built here: spring chains with known tip values, a
// 3-D grid Laplacian checked by its residual, complex single-DOF harmonic responses in
// closed form, and singular systems that the library itself would factorise.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "equations/sps.h"

namespace {

// A chain of `springs` springs of stiffness k: equation i is node i + 1 (node 0 fixed unless
// `free`, in which case equation i is node i of springs + 1 nodes). Uneven chains have
// spring s of stiffness k (1 + 0.31 s).
int InputChain(int springs, double k0, bool free, bool uneven = false) {
    int n = free ? springs + 1 : springs;
    SpsInit(n, nullptr, 1);
    for (int s = 0; s < springs; ++s) {
        double k = uneven ? k0 * (1 + 0.31 * s) : k0;
        int a = free ? s : s - 1, b = free ? s + 1 : s; // equations of the spring's ends
        if (a >= 0) {
            SpsAddEntry(a, a, k, 0);
            SpsAddEntry(a, b, -k, 0);
        }
        SpsAddEntry(b, b, k, 0);
    }
    return n;
}

// 7-point Laplacian plus a small shift on an m x m x m grid; returns the equation count.
int InputGrid(int m, std::vector<double>& dense) {
    int n = m * m * m;
    dense.assign((size_t)n * n, 0.0);
    SpsInit(n, nullptr, 1);
    auto id = [m](int i, int j, int k) { return (k * m + j) * m + i; };
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                int r = id(i, j, k);
                SpsAddEntry(r, r, 6.1, 0);
                dense[(size_t)r * n + r] += 6.1;
                int nb[3][3] = {{i + 1, j, k}, {i, j + 1, k}, {i, j, k + 1}};
                for (auto& q : nb) {
                    if (q[0] >= m || q[1] >= m || q[2] >= m)
                        continue;
                    int c = id(q[0], q[1], q[2]);
                    SpsAddEntry(r, c, -1, 0); // one triangle, entered as (r, c) with r < c
                    dense[(size_t)r * n + c] -= 1;
                    dense[(size_t)c * n + r] -= 1;
                }
            }
    return n;
}

TEST(SpsDirectSolve, SpringChainTipValueExactOnOneAndFourThreads) {
    const double k = 3.7;
    for (int threads : {1, 4}) {
        int n = InputChain(10, k, false);
        std::vector<double> x(n, 0.0);
        x[n - 1] = 1.0; // unit tip load
        ASSERT_EQ(SpsDirectSolve(x.data(), nullptr, n, 1, 1, 0, threads), 0);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], (i + 1) / k, 1e-12) << threads;
        EXPECT_EQ(SpsHasFactor(), 0);
    }
}

TEST(SpsDirectSolve, GridResidualSmallAndThreadCountsAgree) {
    std::vector<double> dense, first;
    // Each threaded count is repeated: a wrong threaded result showed only now and then.
    std::vector<int> counts = {1};
    for (int repeat = 0; repeat < 10; ++repeat)
        for (int threads : {2, 4, 6, 8})
            counts.push_back(threads);
    for (int threads : counts) {
        int n = InputGrid(9, dense);
        std::vector<double> b(n), x(n);
        for (int i = 0; i < n; ++i)
            b[i] = x[i] = std::sin(0.37 * i) + 0.1;
        ASSERT_EQ(SpsDirectSolve(x.data(), nullptr, n, 1, 1, 0, threads), 0);
        double rnorm = 0, bnorm = 0;
        for (int i = 0; i < n; ++i) {
            double r = -b[i];
            for (int j = 0; j < n; ++j)
                r += dense[(size_t)i * n + j] * x[j];
            rnorm += r * r;
            bnorm += b[i] * b[i];
        }
        EXPECT_LT(std::sqrt(rnorm / bnorm), 1e-13);
        if (first.empty())
            first = x;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], first[i], 1e-12);
        // Every requested thread count factorises on one thread (the threaded factorisation
        // of the library was found wrong now and then under load).
        EXPECT_EQ(SpsStats.threads, 1);
        EXPECT_GT(SpsStats.fronts, 1);
    }
}

TEST(SpsDirectSolve, KeptFactorServesLaterSolvesAndTwoColumns) {
    int n = InputChain(10, 2.0, false);
    std::vector<double> x(2 * n, 0.0);
    x[n - 1] = 1.0; // column 0: tip load
    x[n + 0] = 1.0; // column 1: load at the first free node
    ASSERT_EQ(SpsDirectSolve(x.data(), nullptr, n, 2, 1, 1, 1), 0);
    EXPECT_NEAR(x[n - 1], 5.0, 1e-12);
    EXPECT_NEAR(x[n + n - 1], 0.5, 1e-12);
    EXPECT_EQ(SpsHasFactor(), 1);
    for (int pass = 0; pass < 2; ++pass) { // the factor serves more than one later solve
        std::vector<double> y(n, 0.0);
        y[n - 1] = 2.0;
        ASSERT_EQ(SpsDirectSolve(y.data(), nullptr, n, 1, 0, 1, 1), 0);
        EXPECT_NEAR(y[n - 1], 10.0, 1e-12);
    }
    std::vector<double> y(n, 1.0);
    ASSERT_EQ(SpsDirectSolve(y.data(), nullptr, n, 1, 0, 0, 1), 0);
    EXPECT_EQ(SpsHasFactor(), 0);
    std::vector<double> z(n, 1.0);
    EXPECT_EQ(SpsDirectSolve(z.data(), nullptr, n, 1, 0, 0, 1), -3); // nothing held
    EXPECT_EQ(z[0], 1.0);
}

TEST(SpsDirectSolve, FreeChainIsSingularOnEveryThreadCount) {
    // Unit springs give an exactly zero last pivot, which the library reports itself (an
    // error front); uneven springs leave a round-off pivot that only the pivot check sees.
    struct Case {
        double k;
        bool uneven;
        int expected;
    };
    for (Case c : {Case{1.0, false, -2}, Case{0.37, true, -1}, Case{3.3e5, true, -1}})
        for (int threads : {1, 4}) {
            int n = InputChain(10, c.k, true, c.uneven);
            std::vector<double> x(n, 0.0);
            x[n - 1] = 1.0;
            EXPECT_EQ(SpsDirectSolve(x.data(), nullptr, n, 1, 1, 1, threads), c.expected)
                << c.k << " " << threads;
            if (c.expected == -1) {
                EXPECT_GE(SpsStats.badPivotRow, 0);
            }
            EXPECT_EQ(SpsHasFactor(), 0);
            EXPECT_EQ(x[n - 1], 1.0); // unchanged
        }
}

TEST(SpsDirectSolve, StiffContrastIsNotMistakenForSingular) {
    // Springs of 1e8 and 1 alternate: badly scaled but regular.
    int n = 10;
    SpsInit(n, nullptr, 1);
    for (int s = 0; s < n; ++s) {
        double k = s % 2 ? 1.0 : 1e8;
        if (s > 0) {
            SpsAddEntry(s - 1, s - 1, k, 0);
            SpsAddEntry(s - 1, s, -k, 0);
        }
        SpsAddEntry(s, s, k, 0);
    }
    std::vector<double> x(n, 0.0);
    x[n - 1] = 1.0;
    ASSERT_EQ(SpsDirectSolve(x.data(), nullptr, n, 1, 1, 0, 1), 0);
    double tip = 5 / 1e8 + 5 / 1.0;
    EXPECT_NEAR(x[n - 1], tip, 1e-6 * tip); // condition number about 1e9
}

TEST(SpsDirectSolve, ComplexSingleDofMatchesClosedForm) {
    struct Case {
        double k, m, beta, alpha, omega;
    };
    const Case cases[] = {{100, 1, 0.01, 0.5, 3}, {100, 1, 0.0, 0.0, 5}, {4e4, 2, 1e-4, 0, 200}};
    for (const Case& c : cases) {
        SpsInit(1, nullptr, 5);
        double stiffness[1] = {c.k}, mass[1] = {c.m}, damping[1] = {c.beta * c.k + c.alpha * c.m};
        int slotEq[1] = {0};
        SpsAddComplexEntries(0, 1, stiffness, mass, damping, slotEq, c.omega, c.omega * c.omega);
        double re = 1, im = 0;
        ASSERT_EQ(SpsDirectSolve(&re, &im, 1, 1, 1, 0, 1), 0);
        std::complex<double> z(c.k - c.omega * c.omega * c.m,
                               c.omega * (c.beta * c.k + c.alpha * c.m));
        std::complex<double> u = 1.0 / z;
        EXPECT_NEAR(re, u.real(), 1e-12 * std::abs(u));
        EXPECT_NEAR(im, u.imag(), 1e-12 * std::abs(u));
    }
}

TEST(SpsAddComplexEntries, MassOnlyCouplingIsInput) {
    // Two DOFs coupled through the mass matrix only: the coupling must reach the matrix.
    SpsInit(2, nullptr, 5);
    const double k[2][2] = {{10, 0}, {0, 10}};
    const double m[2][2] = {{2, 1}, {1, 2}};
    int slotEq[2] = {0, 1};
    const double t = 1.5;
    SpsAddComplexEntries(0, 2, k[0], m[0], nullptr, slotEq, t, t * t);
    SpsAddComplexEntries(1, 1, k[1] + 1, m[1] + 1, nullptr, slotEq + 1, t, t * t);
    EXPECT_EQ(SpsEntryCount(), 3);
    double re[2] = {1, 0}, im[2] = {0, 0};
    ASSERT_EQ(SpsDirectSolve(re, im, 2, 1, 1, 0, 1), 0);
    // A = K - t^2 M = [[5.5, -2.25], [-2.25, 5.5]]
    double a = 10 - 2 * t * t, b = -t * t, det = a * a - b * b;
    EXPECT_NEAR(re[0], a / det, 1e-12);
    EXPECT_NEAR(re[1], -b / det, 1e-12);
    EXPECT_NEAR(im[0], 0, 1e-14);
}

} // namespace
