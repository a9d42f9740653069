// The supernodal Cholesky factorisation of the direct route: residuals on elasticity-like
// block matrices large enough for nested dissection and the team's split of the tree, the
// same answer on 1, 2 and 8 threads, a new factorisation on the kept analysis, and the three
// outcomes of a failing pivot (singular, indefinite, regular).
#include "viviri/viviri_direct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Triplets = std::vector<Eigen::Triplet<double>>;

// A block of nx x ny x nz nodes with 3 unknowns each, every node coupled to its 26
// neighbours (the pattern of trilinear bricks) by a weighted graph Laplacian plus `shift` on
// the diagonal: off-diagonal values -scale (0.3 + 0.7 |sin(...)|), diagonal = `shift` + the
// row's absolute sum. Shift 0 leaves the constant vector in the null space.
// Returns the matrix and, per unknown, its node.
VivMatrix Block(int nx, int ny, int nz, double shift, double scale, std::vector<int>& nodes) {
    auto id = [&](int i, int j, int k) { return i + nx * (j + ny * k); };
    const int n = 3 * nx * ny * nz;
    Triplets t;
    std::vector<double> rowSum((size_t)n, 0.0);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                for (int dk = -1; dk <= 1; ++dk)
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di) {
                            const int i2 = i + di, j2 = j + dj, k2 = k + dk;
                            if (i2 < 0 || j2 < 0 || k2 < 0 || i2 >= nx || j2 >= ny || k2 >= nz)
                                continue;
                            const int a = id(i, j, k), b = id(i2, j2, k2);
                            for (int p = 0; p < 3; ++p)
                                for (int q = 0; q < 3; ++q) {
                                    const int r = 3 * a + p, c = 3 * b + q;
                                    if (r == c)
                                        continue;
                                    const int lo = std::min(r, c), hi = std::max(r, c);
                                    const double v =
                                        -scale *
                                        (0.3 + 0.7 * std::fabs(std::sin(0.1 * lo + 0.37 * hi)));
                                    t.emplace_back(r, c, v);
                                    rowSum[(size_t)r] += std::fabs(v);
                                }
                        }
    for (int r = 0; r < n; ++r)
        t.emplace_back(r, r, shift + rowSum[(size_t)r]);
    nodes.resize((size_t)n);
    for (int r = 0; r < n; ++r)
        nodes[(size_t)r] = r / 3;
    VivMatrix a(n, n);
    a.setFromTriplets(t.begin(), t.end());
    return a;
}

// The backward error ||a x - b|| / (||a|| ||x|| + ||b||).
double RelativeResidual(const VivMatrix& a, const VivVector& x, const VivVector& b) {
    return (a * x - b).norm() / (a.norm() * x.norm() + b.norm());
}

} // namespace

TEST(VivSupernodal, SolvesBlocksOnAnyTeamAlike) {
    std::vector<int> nodes;
    const VivMatrix a = Block(14, 9, 8, 0.01, 1.0, nodes); // 3024 unknowns
    const VivVector b = VivVector::LinSpaced(a.rows(), -1.0, 2.0);
    VivSupernodal chol;
    ASSERT_EQ(chol.Analyze(a, nodes), VivOk);
    EXPECT_GT(chol.FactorEntries(), (double)a.nonZeros() / 2);
    VivVector first;
    for (int threads : {1, 2, 8}) {
        VivTeam team(threads);
        ASSERT_EQ(chol.Factor(a, team), VivOk) << threads;
        VivVector x;
        chol.Solve(b, x);
        EXPECT_LT(RelativeResidual(a, x, b), 1e-14) << threads;
        if (threads == 1)
            first = x;
        else
            EXPECT_LT((x - first).norm(), 1e-10 * first.norm()) << threads;
    }
}

TEST(VivSupernodal, NewValuesOnTheKeptAnalysis) {
    std::vector<int> nodes;
    const VivMatrix a = Block(10, 6, 5, 0.01, 1.0, nodes);
    VivMatrix scaled = Block(10, 6, 5, 3.0, 2.5, nodes);
    VivSupernodal chol;
    ASSERT_EQ(chol.Analyze(a, nodes), VivOk);
    EXPECT_TRUE(chol.SamePattern(scaled));
    VivTeam team(4);
    ASSERT_EQ(chol.Factor(scaled, team), VivOk);
    const VivVector b = VivVector::Ones(a.rows());
    VivVector x;
    chol.Solve(b, x);
    EXPECT_LT(RelativeResidual(scaled, x, b), 1e-14);
    // After the values are released the next factorisation makes them anew.
    chol.ReleaseValues();
    ASSERT_EQ(chol.Factor(a, team), VivOk);
    chol.Solve(b, x);
    EXPECT_LT(RelativeResidual(a, x, b), 1e-14);
    // Another pattern is told apart.
    std::vector<int> otherNodes;
    EXPECT_FALSE(chol.SamePattern(Block(10, 6, 4, 0.01, 1.0, otherNodes)));
}

TEST(VivSupernodal, FailingPivotsAreSingularOrIndefinite) {
    std::vector<int> nodes;
    struct Case {
        const char* name;
        Triplets entries;
        int status;
    } cases[] = {
        // A free spring pair: rigid-body mode.
        {"free pair", {{0, 0, 1}, {0, 1, -1}, {1, 0, -1}, {1, 1, 1}}, VivSingular},
        // An unknown that nothing stiffens.
        {"empty unknown", {{0, 0, 1}, {1, 1, 0}}, VivSingular},
        // Indefinite but regular: a saddle point [[2, 1], [1, 0]] and a negative pivot.
        {"saddle", {{0, 0, 2}, {0, 1, 1}, {1, 0, 1}}, kVivNotPositiveDefinite},
        {"negative", {{0, 0, 1}, {1, 1, -2}}, kVivNotPositiveDefinite},
        {"regular", {{0, 0, 4}, {0, 1, 1}, {1, 0, 1}, {1, 1, 3}}, VivOk},
    };
    for (Case& c : cases) {
        VivMatrix a(2, 2);
        a.setFromTriplets(c.entries.begin(), c.entries.end());
        VivSupernodal chol;
        ASSERT_EQ(chol.Analyze(a, {0, 1}), VivOk) << c.name;
        VivTeam team(2);
        EXPECT_EQ(chol.Factor(a, team), c.status) << c.name;
    }
    // A large floating block (a Laplacian without shift): singular, found on the team as on
    // one thread.
    const VivMatrix big = Block(12, 8, 6, 0.0, 1.0, nodes);
    for (int threads : {1, 8}) {
        VivSupernodal chol;
        ASSERT_EQ(chol.Analyze(big, nodes), VivOk);
        VivTeam team(threads);
        EXPECT_EQ(chol.Factor(big, team), VivSingular) << threads;
    }
}
