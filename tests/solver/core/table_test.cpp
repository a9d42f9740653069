// Table lookups (scan and bisection) and the random generator.
#include "core/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(TableLookup, ShortTableCases) {
    const double t[4] = {0, 0, 1, 10};
    struct Case {
        double x;
        double interp, step;
    } cases[] = {{0.5, 5, 0}, {-1, 0, 0}, {3, 10, 10}, {1, 10, 10}, {0, 0, 0}, {0.25, 2.5, 0}};
    for (const Case& c : cases) {
        double y = -99;
        EXPECT_GT(TableInterpolate(t, 4, c.x, &y), 0);
        EXPECT_EQ(y, c.interp) << "x=" << c.x;
        y = -99;
        EXPECT_GT(TableStep(t, 4, c.x, &y), 0);
        EXPECT_EQ(y, c.step) << "x=" << c.x;
    }
    // An odd last value is ignored; no complete pair leaves y untouched.
    const double odd[5] = {0, 1, 2, 3, 99};
    double y = -1;
    EXPECT_GT(TableInterpolate(odd, 5, 5.0, &y), 0);
    EXPECT_EQ(y, 3.0);
    y = -1;
    EXPECT_EQ(TableInterpolate(odd, 1, 0.5, &y), 0);
    EXPECT_EQ(TableStep(odd, 0, 0.5, &y), 0);
    EXPECT_EQ(y, -1.0);
    // A single pair is constant.
    EXPECT_GT(TableInterpolate(odd, 2, 7.0, &y), 0);
    EXPECT_EQ(y, 1.0);
}

TEST(TableLookup, BisectionMatchesScan) {
    // y = x^2 sampled at 16 and 15 unevenly spaced abscissae; values at and between the
    // abscissae must agree with the linear interpolant computed here directly.
    for (int pairs : {15, 16, 40}) {
        std::vector<double> t;
        for (int i = 0; i < pairs; i++) {
            double x = i + 0.1 * (i % 3);
            t.push_back(x);
            t.push_back(x * x);
        }
        const int count = 2 * pairs;
        for (double x = -1.0; x < pairs + 1.0; x += 0.37) {
            double expectLinear, expectStep;
            if (x <= t[0]) {
                expectLinear = expectStep = t[1];
            } else if (x >= t[count - 2]) {
                expectLinear = expectStep = t[count - 1];
            } else {
                int i = 1;
                while (x > t[2 * i])
                    i++;
                double f = (x - t[2 * i - 2]) / (t[2 * i] - t[2 * i - 2]);
                expectLinear = t[2 * i - 1] + f * (t[2 * i + 1] - t[2 * i - 1]);
                int k = 0;
                while (k + 1 < pairs && t[2 * (k + 1)] <= x)
                    k++;
                expectStep = t[2 * k + 1];
            }
            double y;
            ASSERT_GT(TableInterpolate(t.data(), count, x, &y), 0);
            EXPECT_NEAR(y, expectLinear, 1e-12) << pairs << " pairs, x=" << x;
            ASSERT_GT(TableStep(t.data(), count, x, &y), 0);
            EXPECT_EQ(y, expectStep) << pairs << " pairs, x=" << x;
        }
        for (int i = 0; i < pairs; i++) { // exactly the stored value at every abscissa
            double y;
            TableInterpolate(t.data(), count, t[2 * i], &y);
            EXPECT_EQ(y, t[2 * i + 1]);
            TableStep(t.data(), count, t[2 * i], &y);
            EXPECT_EQ(y, t[2 * i + 1]);
            TableLookupSorted(t.data(), count, t[2 * i], &y, 0);
            EXPECT_EQ(y, t[2 * i + 1]);
        }
    }
}

TEST(TableLookup, RepeatedAbscissaeStayFinite) {
    // A jump: two pairs at x = 1. No lookup may divide by the zero interval.
    std::vector<double> t = {0, 0, 1, 1, 1, 5, 2, 5};
    for (int copies = 0; copies < 2; copies++) {
        for (double x : {0.5, 1.0, 1.5}) {
            double y;
            TableInterpolate(t.data(), static_cast<int>(t.size()), x, &y);
            EXPECT_TRUE(std::isfinite(y)) << x;
            TableLookupSorted(t.data(), static_cast<int>(t.size()), x, &y, 0);
            EXPECT_TRUE(std::isfinite(y)) << x;
        }
        for (int i = 0; i < 16; i++) { // long enough for bisection
            t.push_back(3.0 + i);
            t.push_back(5.0);
        }
    }
}

TEST(Random, RestartReproducesSequence) {
    RandReset();
    int seed = -1;
    double first[6];
    for (double& v : first)
        v = RandUniform(&seed);
    EXPECT_EQ(seed, 1);
    seed = -1;
    for (double v : first)
        EXPECT_EQ(RandUniform(&seed), v);
    // A fresh process state with a positive seed also initialises (and may start anywhere).
    RandReset();
    int big = 1000000;
    double v = RandUniform(&big);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
    EXPECT_EQ(big, 1);
}

TEST(Random, UniformAndNormalMoments) {
    RandReset();
    int seed = -7;
    const int n = 20000;
    double sum = 0, sumSq = 0;
    for (int i = 0; i < n; i++) {
        double u = RandUniform(&seed);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        sumSq += u * u;
    }
    // Mean 1/2 and variance 1/12, within a few standard errors.
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    EXPECT_NEAR(sumSq / n - 0.25, 1.0 / 12.0, 0.005);

    sum = sumSq = 0;
    for (int i = 0; i < n; i++) {
        double g = RandGauss(&seed);
        sum += g;
        sumSq += g * g;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_NEAR(sumSq / n, 1.0, 0.04);
}
