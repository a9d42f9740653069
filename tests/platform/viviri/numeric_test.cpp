// The kernels of the VIVIRI stand-in: the Lanczos eigen solution against Eigen's dense
// generalized solver and a closed form, the singularity check of the direct factor, and the
// preconditioned conjugate gradients.
#include "viviri/viviri_numeric.h"
#include "viviri/viviri_team.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <vector>

namespace {

using Triplets = std::vector<Eigen::Triplet<double>>;

VivMatrix FromTriplets(int n, const Triplets& t) {
    VivMatrix a(n, n);
    a.setFromTriplets(t.begin(), t.end());
    return a;
}

// A chain of n + 1 nodes with springs k_s = 1 + 0.37 s (node 0 fixed unless `free`), as a
// matrix over the free nodes.
VivMatrix ChainStiffness(int n, bool free) {
    Triplets t;
    const int offset = free ? 0 : -1; // matrix row of node i
    for (int s = 0; s < n; ++s) {
        const double k = 1 + 0.37 * s;
        const int a = s + offset, b = s + 1 + offset;
        if (a >= 0) {
            t.emplace_back(a, a, k);
            t.emplace_back(a, b, -k);
            t.emplace_back(b, a, -k);
        }
        t.emplace_back(b, b, k);
    }
    return FromTriplets(free ? n + 1 : n, t);
}

// A consistent-like mass: diagonal 2 + sin(i), neighbours coupled by 0.25.
VivMatrix ChainMass(int n) {
    Triplets t;
    for (int i = 0; i < n; ++i) {
        t.emplace_back(i, i, 2.0 + std::sin(1.0 + i));
        if (i + 1 < n) {
            t.emplace_back(i, i + 1, 0.25);
            t.emplace_back(i + 1, i, 0.25);
        }
    }
    return FromTriplets(n, t);
}

// Eigenpairs are checked by property: K x = lambda M x and x^T M x = 1.
void ExpectEigenpairs(const VivMatrix& k, const VivMatrix& m, const std::vector<double>& values,
                      const Eigen::MatrixXd& vectors, double tolerance) {
    for (size_t j = 0; j < values.size(); ++j) {
        const Eigen::VectorXd x = vectors.col((Eigen::Index)j);
        const Eigen::VectorXd r = k * x - values[j] * (m * x);
        EXPECT_LT(r.norm(), tolerance * (k * x).norm() + 1e-12) << j;
        EXPECT_NEAR(x.dot(m * x), 1.0, 1e-8) << j;
    }
}

TEST(VivLanczos, LowestModesMatchTheDenseGeneralizedSolver) {
    // A fixed chain and a free one (a rigid-body mode: lambda = 0, found through the shift).
    for (bool free : {false, true}) {
        const int n = 60;
        const VivMatrix k = ChainStiffness(n, free);
        const VivMatrix m = ChainMass((int)k.rows());
        std::vector<double> values;
        Eigen::MatrixXd vectors;
        ASSERT_EQ(VivLanczos(k, m, 6, values, vectors), VivOk) << free;
        ASSERT_EQ(values.size(), 6u);
        const Eigen::MatrixXd kd(k), md(m);
        Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> dense(kd, md);
        const double largest = dense.eigenvalues().maxCoeff();
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(values[j], dense.eigenvalues()[j], 1e-8 * largest) << free << " " << j;
        ExpectEigenpairs(k, m, values, vectors, 1e-8);
    }
}

TEST(VivLanczos, UniformChainMatchesTheClosedForm) {
    // n springs k and n masses mu, fixed at one end: lambda_j = 4 k / mu sin^2((2 j - 1) pi /
    // (2 (2 n + 1))).
    const int n = 40;
    const double k = 5.0, mu = 0.5, pi = 3.14159265358979323846;
    Triplets tk, tm;
    for (int i = 0; i < n; ++i) {
        tk.emplace_back(i, i, i + 1 < n ? 2 * k : k);
        if (i + 1 < n) {
            tk.emplace_back(i, i + 1, -k);
            tk.emplace_back(i + 1, i, -k);
        }
        tm.emplace_back(i, i, mu);
    }
    std::vector<double> values;
    Eigen::MatrixXd vectors;
    ASSERT_EQ(VivLanczos(FromTriplets(n, tk), FromTriplets(n, tm), 4, values, vectors), VivOk);
    for (int j = 1; j <= 4; ++j) {
        const double s = std::sin((2 * j - 1) * pi / (2 * (2 * n + 1)));
        EXPECT_NEAR(values[j - 1], 4 * k / mu * s * s, 1e-10 * 4 * k / mu) << j;
    }
}

TEST(VivLanczos, SmallProblemsGiveEveryPair) {
    const VivMatrix k = ChainStiffness(3, false), m = ChainMass(3);
    std::vector<double> values;
    Eigen::MatrixXd vectors;
    ASSERT_EQ(VivLanczos(k, m, 5, values, vectors), VivOk);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_LT(values[0], values[1]);
    EXPECT_LT(values[1], values[2]);
    ExpectEigenpairs(k, m, values, vectors, 1e-10);
}

// Buckling form K x = lambda G x with G indefinite (a load that compresses part of a structure
// and pulls the rest): the lowest positive factors, against the dense generalized solution of
// G x = theta K x (lambda = 1 / theta for the largest theta), on the Lanczos path (n = 60) and
// the small-problem path (n = 3). The pairs satisfy K x = lambda G x and x^T K x = 1.
TEST(VivLanczos, BucklingFindsTheLowestPositiveFactorsOfAnIndefiniteLoad) {
    for (int n : {60, 3}) {
        const VivMatrix k = ChainStiffness(n, false);
        Triplets tg;
        for (int i = 0; i < n; ++i)
            tg.emplace_back(i, i, std::cos(0.7 * i)); // both signs
        const VivMatrix g = FromTriplets(n, tg);
        const int modes = n > 3 ? 4 : 2;
        std::vector<double> values;
        Eigen::MatrixXd vectors;
        ASSERT_EQ(VivLanczosBuckling(k, g, modes, values, vectors), VivOk) << n;
        ASSERT_EQ(values.size(), (size_t)modes);
        const Eigen::MatrixXd kd(k), gd(g);
        Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> dense(gd, kd);
        for (int j = 0; j < modes; ++j) {
            const double theta = dense.eigenvalues()[n - 1 - j];
            ASSERT_GT(theta, 0.0);
            EXPECT_NEAR(values[j], 1 / theta, 1e-9 / theta) << n << " " << j;
            const Eigen::VectorXd x = vectors.col(j);
            EXPECT_NEAR(x.dot(k * x), 1.0, 1e-8) << j;
        }
        EXPECT_LT(VivEigenResidual(k, g, values, vectors), kVivEigenResidual);
        // A pair that is off shows in the residual.
        std::vector<double> off = values;
        off[0] *= 1.001;
        EXPECT_GT(VivEigenResidual(k, g, off, vectors), 100 * kVivEigenResidual);
    }
    // A stiffness that is not positive definite has no buckling form.
    Triplets singular = {{0, 0, 1.0}, {1, 1, 0.0}, {2, 2, 1.0}};
    std::vector<double> values;
    Eigen::MatrixXd vectors;
    EXPECT_EQ(VivLanczosBuckling(FromTriplets(3, singular), ChainMass(3), 1, values, vectors),
              VivSingular);
}

TEST(VivFactor, ZeroPivotsMakeTheMatrixSingular) {
    struct Case {
        VivMatrix a;
        int status;
    } cases[] = {
        {ChainStiffness(8, false), VivOk},
        {ChainStiffness(8, true), VivSingular},                          // rigid-body mode
        {FromTriplets(2, {{0, 0, 1.0}, {1, 1, 0.0}}), VivSingular},      // an unconnected DOF
        {FromTriplets(2, {{0, 0, 1.0}, {1, 1, -2.0}}), VivOk},           // indefinite, regular
    };
    for (Case& c : cases) {
        VivLdlt factor;
        EXPECT_EQ(VivFactor(c.a, factor), c.status) << c.a.rows();
        if (c.status == VivOk) {
            const VivVector b = VivVector::LinSpaced(c.a.rows(), 1.0, 2.0);
            const VivVector x = factor.solve(b);
            EXPECT_LT((c.a * x - b).norm(), 1e-12 * b.norm());
        }
    }
}

TEST(VivPcg, ConvergesToTheTrueResidualAndRefusesWhatHasNoSolution) {
    // A 2-D grid Laplacian with a Dirichlet border.
    const int side = 20, n = side * side;
    Triplets t;
    auto id = [&](int i, int j) { return i + side * j; };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            t.emplace_back(id(i, j), id(i, j), 4.0);
            if (i + 1 < side) {
                t.emplace_back(id(i, j), id(i + 1, j), -1.0);
                t.emplace_back(id(i + 1, j), id(i, j), -1.0);
            }
            if (j + 1 < side) {
                t.emplace_back(id(i, j), id(i, j + 1), -1.0);
                t.emplace_back(id(i, j + 1), id(i, j), -1.0);
            }
        }
    const VivMatrix a = FromTriplets(n, t);
    VivPreconditioner pre;
    ASSERT_EQ(VivPrepare(a, pre), VivOk);
    const VivVector b = VivVector::LinSpaced(n, -1.0, 3.0);
    for (double tolerance : {1e-6, 1e-12}) {
        VivVector x;
        long iterations = 0;
        ASSERT_EQ(VivPcg(a, pre, b, tolerance, 1000, nullptr, x, &iterations), VivOk);
        EXPECT_LE((b - a * x).norm(), tolerance * b.norm());
        EXPECT_GT(iterations, 0);
    }
    // A free chain under one end load: no solution, and none is reported.
    const VivMatrix chain = ChainStiffness(4, true);
    VivPreconditioner chainPre;
    ASSERT_EQ(VivPrepare(chain, chainPre), VivOk);
    VivVector load = VivVector::Zero(5), x;
    load[4] = 1.0;
    long iterations = 0;
    EXPECT_NE(VivPcg(chain, chainPre, load, 1e-6, 200, nullptr, x, &iterations), VivOk);
    // The monitor sees every iteration and may stop the solve.
    long seen = 0;
    VivMonitor stopAtThree = [&seen](long count, double) {
        seen = count;
        return count == 3;
    };
    EXPECT_EQ(VivPcg(a, pre, b, 1e-14, 1000, stopAtThree, x, &iterations), VivAborted);
    EXPECT_EQ(seen, 3);
}

// On the library's team the iterates are those of one thread, to the last bit: the products
// and sums run in fixed slices, whatever the team's size.
TEST(VivPcg, TeamsOfAnySizeGiveTheSameIterates) {
    const int side = 100, n = side * side; // two slices of the vectors
    Triplets t;
    auto id = [&](int i, int j) { return i + side * j; };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            t.emplace_back(id(i, j), id(i, j), 6.0 + std::sin(i + 2.0 * j));
            if (i + 1 < side) {
                t.emplace_back(id(i, j), id(i + 1, j), -1.0);
                t.emplace_back(id(i + 1, j), id(i, j), -1.0);
            }
            if (j + 1 < side) {
                t.emplace_back(id(i, j), id(i, j + 1), -1.0);
                t.emplace_back(id(i, j + 1), id(i, j), -1.0);
            }
        }
    const VivMatrix a = FromTriplets(n, t);
    VivPreconditioner pre;
    ASSERT_EQ(VivPrepare(a, pre), VivOk);
    const VivVector b = VivVector::LinSpaced(n, -1.0, 3.0);
    VivVector alone;
    long aloneIterations = 0;
    ASSERT_EQ(VivPcg(a, pre, b, 1e-10, 2000, nullptr, alone, &aloneIterations), VivOk);
    EXPECT_LE((b - a * alone).norm(), 1e-10 * b.norm());
    for (int threads : {1, 2, 8}) {
        VivTeam team(threads);
        VivVector x;
        long iterations = 0;
        ASSERT_EQ(VivPcg(a, pre, b, 1e-10, 2000, nullptr, x, &iterations, &team), VivOk);
        EXPECT_EQ(iterations, aloneIterations) << threads;
        EXPECT_EQ((x - alone).cwiseAbs().maxCoeff(), 0.0) << threads;
    }
}

} // namespace
