// The eigen solvers: generalized Jacobi against a dense library solver on random pairs, the
// selection and convergence helpers, and subspace iteration through the solve dispatcher on
// spring-mass chains whose spectra are known in closed form.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/entry.h"
#include "analysis/solver_models.h"
#include "core/mdb.h"
#include "core/runtime.h"
#include "equations/eigen.h"
#include "equations/sol.h"
#include "support/log_capture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs EigJacobi on copies of A and B; returns the failure text ("" on success).
std::string RunJacobi(std::vector<double> A, std::vector<double> B, int q,
                      std::vector<double>& values, std::vector<double>& vectors) {
    values.assign((size_t)std::max(q, 1), 0.0);
    vectors.assign((size_t)std::max(q * q, 1), 0.0);
    try {
        EigJacobi(A.data(), B.data(), values.data(), vectors.data(), q, 1);
    } catch (const FailureText& failure) {
        return failure.what();
    }
    return "";
}

Eigen::MatrixXd ToMatrix(const std::vector<double>& v, int q) {
    Eigen::MatrixXd M(q, q);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j)
            M(i, j) = v[(size_t)i * q + j];
    return M;
}

std::vector<double> FromMatrix(const Eigen::MatrixXd& M) {
    std::vector<double> v((size_t)M.rows() * M.cols());
    for (int i = 0; i < M.rows(); ++i)
        for (int j = 0; j < M.cols(); ++j)
            v[(size_t)i * M.cols() + j] = M(i, j);
    return v;
}

// Every column x_j of the Jacobi result satisfies A x = lambda_j B x to `tolerance`
// relative and xᵀ B x = +-1 to 1e-10.
void ExpectEigenpairs(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B,
                      const std::vector<double>& values, const std::vector<double>& vectors, int q,
                      double tolerance) {
    const Eigen::MatrixXd X = ToMatrix(vectors, q);
    for (int j = 0; j < q; ++j) {
        const Eigen::VectorXd x = X.col(j);
        const double residual = (A * x - values[(size_t)j] * (B * x)).norm();
        const double scale =
            A.norm() * x.norm() + std::fabs(values[(size_t)j]) * B.norm() * x.norm();
        EXPECT_LE(residual, tolerance * scale) << "q " << q << " pair " << j;
        EXPECT_NEAR(std::fabs(x.dot(B * x)), 1.0, 1e-10) << "q " << q << " pair " << j;
    }
}

} // namespace

// Generalized Jacobi ----------------------------------------------------------------------

// Random symmetric positive definite pairs of orders 1 to 20 against a dense generalized
// symmetric solver. The last sweeps rotate only pairs coupled above 1e-10 (squared, relative
// to the diagonal product), so couplings of up to 1e-5 of the diagonal remain: they leave
// the eigenvalues within about 2e-10 of the largest one (tolerance 1e-9 of it) and the
// vectors with a relative residual of order 1e-5 (tolerance 1e-4, the coupling the
// convergence test accepts).
TEST(EigJacobiTest, RandomDefinitePairsMatchDenseSolver) {
    LogCapture log;
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double worst = 0;
    for (int q : {1, 2, 3, 5, 8, 12, 20}) {
        for (int trial = 0; trial < 3; ++trial) {
            Eigen::MatrixXd R(q, q), S(q, q);
            for (int i = 0; i < q; ++i)
                for (int j = 0; j < q; ++j) {
                    R(i, j) = u(rng);
                    S(i, j) = u(rng);
                }
            // Spread magnitudes like a projected stiffness and mass.
            const Eigen::MatrixXd A =
                1e4 * (R.transpose() * R + 0.1 * q * Eigen::MatrixXd::Identity(q, q));
            const Eigen::MatrixXd B = S.transpose() * S + 0.5 * Eigen::MatrixXd::Identity(q, q);
            std::vector<double> values, vectors;
            ASSERT_EQ(RunJacobi(FromMatrix(A), FromMatrix(B), q, values, vectors), "");
            Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> dense(A, B);
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const double largest = dense.eigenvalues().cwiseAbs().maxCoeff();
            for (int j = 0; j < q; ++j) {
                worst = std::max(worst,
                                 std::fabs(sorted[(size_t)j] - dense.eigenvalues()(j)) / largest);
                EXPECT_NEAR(sorted[(size_t)j], dense.eigenvalues()(j), 1e-9 * largest)
                    << "q " << q << " trial " << trial;
            }
            ExpectEigenpairs(A, B, values, vectors, q, 1e-4);
        }
    }
    EXPECT_GT(worst, 0.0); // the comparison is not vacuous
}

// A buckling-like pair: A positive definite, B indefinite. The eigenvalues are the
// reciprocals of those of B x = mu A x, which the dense solver finds (tolerances as above).
TEST(EigJacobiTest, IndefiniteSecondMatrixGivesRealEigenvaluesOfBothSigns) {
    LogCapture log;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int q : {2, 4, 7}) {
        Eigen::MatrixXd R(q, q), S(q, q);
        for (int i = 0; i < q; ++i)
            for (int j = 0; j < q; ++j) {
                R(i, j) = u(rng);
                S(i, j) = u(rng);
            }
        const Eigen::MatrixXd A = R.transpose() * R + q * Eigen::MatrixXd::Identity(q, q);
        Eigen::MatrixXd B = S + S.transpose();
        B(0, 0) = -std::fabs(B(0, 0)) - 2.0;                // at least one negative direction
        B(q - 1, q - 1) = std::fabs(B(q - 1, q - 1)) + 2.0; // and one positive
        std::vector<double> values, vectors;
        ASSERT_EQ(RunJacobi(FromMatrix(A), FromMatrix(B), q, values, vectors), "");
        Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> dense(B, A);
        std::vector<double> expected;
        for (int j = 0; j < q; ++j)
            expected.push_back(1.0 / dense.eigenvalues()(j));
        std::sort(expected.begin(), expected.end());
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_LT(sorted.front(), 0.0);
        EXPECT_GT(sorted.back(), 0.0);
        double largest = 0;
        for (double value : expected)
            largest = std::max(largest, std::fabs(value));
        for (int j = 0; j < q; ++j)
            EXPECT_NEAR(sorted[(size_t)j], expected[(size_t)j], 1e-9 * largest) << "q " << q;
        ExpectEigenpairs(A, B, values, vectors, q, 1e-4);
    }
}

// Small cases in closed form: one equation, a diagonal pair (one sweep, no rotation), and a
// pair whose A is a multiple of B (equal ratios: the rotation must still B-orthogonalise).
TEST(EigJacobiTest, ClosedFormCases) {
    struct Case {
        const char* name;
        int q;
        std::vector<double> A, B, values;
        int sweeps;
    };
    const Case cases[] = {
        {"one equation", 1, {6.0}, {4.0}, {1.5}, 1},
        {"diagonal", 3, {2, 0, 0, 0, 9, 0, 0, 0, 8}, {1, 0, 0, 0, 3, 0, 0, 0, 0.5}, {2, 3, 16}, 1},
        {"multiple of B", 2, {6, 3, 3, 6}, {2, 1, 1, 2}, {3, 3}, -1},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::vector<double> values, vectors;
        ASSERT_EQ(RunJacobi(c.A, c.B, c.q, values, vectors), "") << c.name;
        for (int j = 0; j < c.q; ++j)
            EXPECT_NEAR(values[(size_t)j], c.values[(size_t)j], 1e-12) << c.name;
        // B-orthonormal columns: Xᵀ B X = I.
        const Eigen::MatrixXd X = ToMatrix(vectors, c.q), B = ToMatrix(c.B, c.q);
        EXPECT_LE((X.transpose() * B * X - Eigen::MatrixXd::Identity(c.q, c.q)).norm(), 1e-12)
            << c.name;
        if (c.sweeps > 0) {
            EXPECT_NE(log.Text().find(
                          "Iteration 1 No. of Jacobi sweeps = " + std::to_string(c.sweeps) + "\n"),
                      std::string::npos)
                << c.name << log.Text();
        }
    }
}

TEST(EigJacobiTest, FailuresStopWithTheirMessages) {
    struct Case {
        int q;
        std::vector<double> A, B;
        const char* message;
    };
    const Case cases[] = {
        {0, {}, {}, "Rank of the input matrices is zero - Is there enough DOF to be solved ?\n"},
        {2,
         {2, 1, 1, 2},
         {0, 0, 0, 0},
         "Zero diagonal encounterred! Check mass density (modal) or stress state (instability "
         "buckling)!\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::vector<double> values, vectors;
        EXPECT_EQ(RunJacobi(c.A, c.B, c.q, values, vectors), "Process error encounterred!\n");
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
}

// Selection and convergence ---------------------------------------------------------------

TEST(EigSubspaceHelpers, SelectSmallestByMagnitude) {
    struct Case {
        std::vector<double> values;
        int k;
        std::vector<double> picked;
        std::vector<int> positions;
    };
    const Case cases[] = {
        // Equal magnitudes: the highest position first.
        {{3, -1, 2, 1, -5}, 3, {1, 1, 2}, {3, 1, 2}},
        {{0.5, 0.25}, 1, {0.25}, {1}},
        // More picks than values: 1e50 and the previous position.
        {{4, -3}, 4, {3, 4, 1e50, 1e50}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<double> picked((size_t)c.k);
        std::vector<int> positions((size_t)c.k);
        EigSelectSmallest((int)c.values.size(), c.k, c.values.data(), picked.data(),
                          positions.data());
        EXPECT_EQ(picked, c.picked);
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(EigSubspaceHelpers, ConvergenceTestComparesTheLowestEstimates) {
    std::vector<double> converged(2, 0.0);
    std::vector<int> order(4);
    const std::vector<double> first = {9.0, -2.0, 4.0, 30.0};
    EXPECT_EQ(EigTestConvergence(2, 4, order.data(), first.data(), converged.data()), 0);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(converged, (std::vector<double>{-2.0, 4.0})); // signed values kept
    // Changes below 1e-5 relative converge; above do not (and still replace the values).
    const std::vector<double> close = {9.0, -2.0 * (1 + 5e-6), 4.0, 30.0};
    EXPECT_EQ(EigTestConvergence(2, 4, order.data(), close.data(), converged.data()), 1);
    const std::vector<double> moved = {9.0, -2.0, 4.0 * (1 + 2e-5), 30.0};
    EXPECT_EQ(EigTestConvergence(2, 4, order.data(), moved.data(), converged.data()), 0);
    EXPECT_DOUBLE_EQ(converged[1], 4.0 * (1 + 2e-5));
}

TEST(EigSubspaceHelpers, BlockWidthTable) {
    struct Case {
        int p, n, q;
    } const cases[] = {{1, 100, 2},  {3, 100, 6}, {10, 100, 18}, {20, 100, 28},
                       {20, 10, 10}, {0, 100, 2}, {4, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(EigBlockWidth(c.p, c.n), c.q) << c.p << " " << c.n;
}

// Subspace iteration through the dispatcher ---------------------------------------------------

namespace {

// A model of one DOF per node held by the test: nodes 1..nodeCount, two-node elements with
// stiffness and (optional) mass matrices, nodal masses, fixed DOFs.
constexpr int kStride = 4;
struct ChainModel {
    int nodeCount = 0;
    int modes = 3;
    int eigen = 1;
    int analysisType = kw_modal;
    std::vector<std::vector<int>> elements;
    std::vector<std::vector<double>> stiffness, mass;
    std::vector<int> fixed;
    std::vector<std::vector<double>> solution, increment, rhs, diagonal, nodalMass;
    // Results stored through EigModel.
    std::vector<double> eigenvalues;
    std::map<int, std::vector<double>> modeRecords;
    int modeRecordSize = 0;
};
ChainModel C;

int One() {
    return 1;
}
int Zero() {
    return 0;
}
int EigenAsk(int* subspace, int* modes) {
    *subspace = 1;
    *modes = C.modes;
    return C.eigen;
}
int Code() {
    return kSolCodeFrontal;
}
double NoTolerance() {
    return 0.0;
}
void NoOrthotropic(const double*, const double*, const double*, const double*, double*) {}
int LastNode() {
    return C.nodeCount;
}
int HasNode(int node) {
    return node >= 1 && node <= C.nodeCount;
}
int LastElement() {
    return (int)C.elements.size() - 1;
}
int ElementNodes(int e, const int** nodes) {
    *nodes = C.elements[(size_t)e].data();
    return (int)C.elements[(size_t)e].size();
}
int IsFixed(int node, int) {
    return C.fixed[(size_t)node];
}
double* Record(SolNodeTable table, int node) {
    switch (table) {
    case SolNodeSolution:
        return C.solution[(size_t)node].data();
    case SolNodeIncrement:
        return C.increment[(size_t)node].data();
    case SolNodeRhs:
        return C.rhs[(size_t)node].data();
    case SolNodeDiagonal:
        return C.diagonal[(size_t)node].data();
    default:
        return C.nodalMass[(size_t)node].data();
    }
}
int Matrix(int field, int e, int, double* out) {
    const std::vector<double>& source = field == 2 ? C.stiffness[(size_t)e] : C.mass[(size_t)e];
    std::copy(source.begin(), source.end(), out);
    return source.empty() ? 0 : 2;
}
int NoDamping(int, double*, double*) {
    return 0;
}
double NoFrequency() {
    return 0;
}
const double* NoTransform(int, int* length) {
    *length = 0;
    return nullptr;
}
int NoCode(int) {
    return 0;
}

int AnalysisType() {
    return C.analysisType;
}
int Width() {
    return kStride;
}
void PutEigenvalues(const double* values, int p) {
    C.eigenvalues.assign(values, values + p);
}
void CreateModeTable(int recordSize, int) {
    C.modeRecordSize = recordSize;
    C.modeRecords.clear();
}
void PutModeRecord(int node, const double* values, int count) {
    C.modeRecords[node].assign(values, values + count);
}
void NoTies(int) {}

class SubspaceTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("qx_eigen_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        ScratchBasePath = (folder / "job").string();
        SolResetWorkspace();
        SolModel = SolModelRecord{One,       Zero,        EigenAsk,     Code,    One,    LastNode,
                                  HasNode,   LastElement, ElementNodes, IsFixed, Record, Matrix,
                                  NoDamping, NoFrequency, NoTransform,  NoCode,  nullptr,
                                  AnalysisType, Zero, NoTolerance, Zero, Zero, Zero,
                                  NoOrthotropic};
        EigModel = EigModelRecord{AnalysisType,    Width,         PutEigenvalues,
                                  CreateModeTable, PutModeRecord, NoTies};
        C = ChainModel();
    }
    void TearDown() override {
        SolCleanup();
        SolResetWorkspace();
        AnaConnectSolvers();
        std::filesystem::remove_all(folder);
        ScratchBasePath.clear();
    }
    // `springs` springs of stiffness k in a row from node 1; node 1 fixed unless `free`.
    // massPerNode > 0 puts that nodal mass on every node; consistentMass > 0 gives every
    // spring the consistent mass matrix of a bar element of that mass instead.
    void BuildChain(int springs, double k, bool free, double massPerNode, double consistentMass) {
        C.nodeCount = springs + 1;
        for (int s = 0; s < springs; ++s) {
            C.elements.push_back({s + 1, s + 2});
            C.stiffness.push_back({k, -k, -k, k});
            if (consistentMass > 0)
                C.mass.push_back({consistentMass / 3, consistentMass / 6, consistentMass / 6,
                                  consistentMass / 3});
            else
                C.mass.push_back({});
        }
        const size_t n = (size_t)C.nodeCount + 1;
        C.fixed.assign(n, 0);
        for (auto* table : {&C.solution, &C.increment, &C.rhs, &C.diagonal, &C.nodalMass})
            table->assign(n, std::vector<double>(kStride, 0.0));
        for (size_t node = 1; node < n; ++node)
            C.nodalMass[node][0] = massPerNode;
        if (!free)
            C.fixed[1] = 1;
        SolverWorkspaceRecord& W = SolverWorkspace;
        W.dofsPerNode = 1;
        W.dofMap[0] = 1; // the unknown is the second value of a node record
        W.maxNodesPerElement = 2;
        W.fieldDimension = 1;
        W.firstDisplacement = 1;
        W.firstVelocity = 1;
    }
    std::string Solve() {
        try {
            SolSolveSystem(0, 1.0, 0);
        } catch (const FailureText& failure) {
            return failure.what();
        }
        return "";
    }
    // Mode l's value at a node.
    double Mode(int l, int node) { return C.modeRecords.at(node)[(size_t)l * kStride + 1]; }
};

// The frequencies of a fixed-free chain of N springs k with masses m at the free nodes:
// omega_r^2 = (4k/m) sin^2((2r - 1) pi / (2 (2N + 1))), mode r = sin(j theta_r) at node j + 1.
double ChainOmega(int N, double k, double m, int r) {
    const double s = std::sin((2 * r - 1) * kPi / (2 * (2 * N + 1)));
    return std::sqrt(4 * k / m * s * s);
}

} // namespace

// A fixed-free chain of 12 springs with nodal masses (the masses enter B as nodal
// inertia): the three lowest frequencies in Hz, the Sturm check passes, and each mode is the
// sampled sine, of unit length, 0 at the fixed node. The iteration stops once no eigenvalue
// changes by more than 1e-5 relative, which bounds the remaining eigenvalue error (tolerance
// 1e-5 on the frequencies); a mode's error is about the square root of its eigenvalue's
// error over the relative gap to the next block vector (tolerance 3e-3).
TEST_F(SubspaceTest, ModalChainWithNodalMassesMatchesClosedForm) {
    LogCapture log;
    const int N = 12;
    const double k = 1000.0, m = 2.0;
    BuildChain(N, k, false, m, 0);
    C.modes = 3;
    ASSERT_EQ(Solve(), "") << log.Text();
    ASSERT_EQ(C.eigenvalues.size(), 3u);
    const std::string text = log.Text();
    EXPECT_NE(text.find("No error found in Sturm Sequence Check!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Mode   Hertz(Cycles/sec)  Frequency(rad/sec)  Period(sec)\n"),
              std::string::npos);
    for (int r = 1; r <= 3; ++r) {
        const double omega = ChainOmega(N, k, m, r);
        const double f = C.eigenvalues[(size_t)r - 1];
        EXPECT_NEAR(f, omega / (2 * kPi), 1e-5 * omega / (2 * kPi)) << r;
        char row[100];
        std::snprintf(row, sizeof row, "%4d  %13.6e  %13.6e  %13.6e\n", r, f, f * 6.283185308,
                      1 / f);
        EXPECT_NE(text.find(row), std::string::npos) << row << text;
        const double theta = (2 * r - 1) * kPi / (2 * N + 1);
        double norm = 0;
        for (int j = 1; j <= N; ++j)
            norm += std::pow(std::sin(j * theta), 2);
        norm = std::sqrt(norm);
        const double sign = Mode(r - 1, N + 1) * std::sin(N * theta) > 0 ? 1.0 : -1.0;
        EXPECT_EQ(Mode(r - 1, 1), 0.0);
        for (int j = 1; j <= N; ++j)
            EXPECT_NEAR(sign * Mode(r - 1, j + 1), std::sin(j * theta) / norm, 3e-3)
                << r << " " << j;
    }
    EXPECT_EQ(C.modeRecordSize, 3 * kStride);
    EXPECT_EQ(C.modeRecords.count(0), 0u); // node 0 does not exist
}

// Consistent bar-element masses (B from the element matrices): a fixed-free bar of N linear
// elements has the discrete spectrum omega^2 = (6 k / m)(1 - cos t)/(2 + cos t),
// t = (2r - 1) pi / (2N), m the element mass. Under a buckling analysis type B is a stress
// stiffness, here the mass negated (a compression), which nodal masses on every node do not
// touch: the stored values are the multipliers -lambda = omega^2, printed in the multiplier
// table, with no Sturm check. Tolerances from the 1e-5 convergence test: 1e-5 on
// frequencies, 2e-5 on eigenvalues.
TEST_F(SubspaceTest, ConsistentMassChainGivesTheDiscreteBarSpectrum) {
    const int N = 20;
    const double k = 400.0, m = 0.5;
    for (int type : {kw_modal, kw_buckling}) {
        LogCapture log;
        SolCleanup();
        SolResetWorkspace();
        C = ChainModel();
        BuildChain(N, k, false, type == kw_buckling ? 3.0 : 0, m);
        if (type == kw_buckling)
            for (std::vector<double>& matrix : C.mass)
                for (double& v : matrix)
                    v = -v;
        C.modes = 4;
        C.analysisType = type;
        ASSERT_EQ(Solve(), "") << log.Text();
        ASSERT_EQ(C.eigenvalues.size(), 4u);
        for (int r = 1; r <= 4; ++r) {
            const double t = (2 * r - 1) * kPi / (2 * N);
            const double lambda = 6 * k / m * (1 - std::cos(t)) / (2 + std::cos(t));
            if (type == kw_modal) {
                const double f = std::sqrt(lambda) / (2 * kPi);
                EXPECT_NEAR(C.eigenvalues[(size_t)r - 1], f, 1e-5 * f) << r;
            } else {
                EXPECT_NEAR(C.eigenvalues[(size_t)r - 1], lambda, 2e-5 * lambda) << r;
            }
        }
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Sturm Sequence Check") != std::string::npos, type == kw_modal);
        EXPECT_EQ(text.find("Mode  Eigenvalue/Multiplier\n") != std::string::npos,
                  type == kw_buckling);
    }
}

// Masses carried by elements that have no stiffness matrix (point masses on a spring chain)
// enter B like any other mass: a fixed-free chain of N springs k with a mass-only element
// putting m on every free node has the nodal-mass spectrum (1e-5 on the frequencies).
TEST_F(SubspaceTest, MassOnlyElementsEnterTheMassMatrix) {
    LogCapture log;
    const int N = 10;
    const double k = 300.0, m = 1.5;
    BuildChain(N, k, false, 0, 0);
    for (int s = 0; s < N; ++s) {
        C.elements.push_back({s + 1, s + 2});
        C.stiffness.push_back({});
        C.mass.push_back({0, 0, 0, m}); // m on the element's second node
    }
    C.modes = 3;
    ASSERT_EQ(Solve(), "") << log.Text();
    ASSERT_EQ(C.eigenvalues.size(), 3u);
    for (int r = 1; r <= 3; ++r) {
        const double f = ChainOmega(N, k, m, r) / (2 * kPi);
        EXPECT_NEAR(C.eigenvalues[(size_t)r - 1], f, 1e-5 * f) << r;
    }
    EXPECT_NE(log.Text().find("No error found in Sturm Sequence Check!\n"), std::string::npos)
        << log.Text();
}

// A free-free chain (no fixed DOF) still factorises through the shift: its first mode is the
// rigid motion, frequency near 0, and the next ones follow omega_r^2 = (4k/m) sin^2(r pi /
// (2M)) for M equal masses (1e-5, as above).
TEST_F(SubspaceTest, FreeChainHasARigidBodyMode) {
    LogCapture log;
    const int M = 8;
    const double k = 50.0, m = 1.0;
    BuildChain(M - 1, k, true, m, 0);
    C.modes = 3;
    ASSERT_EQ(Solve(), "") << log.Text();
    const double f1 = std::sqrt(4 * k / m) * std::sin(kPi / (2 * M)) / (2 * kPi);
    EXPECT_LT(C.eigenvalues[0], 1e-6 * f1);
    for (int r = 1; r <= 2; ++r) {
        const double f = std::sqrt(4 * k / m) * std::sin(r * kPi / (2 * M)) / (2 * kPi);
        EXPECT_NEAR(C.eigenvalues[(size_t)r], f, 1e-5 * f) << r;
    }
    // The rigid mode moves every node alike.
    for (int node = 1; node <= M; ++node)
        EXPECT_NEAR(std::fabs(Mode(0, node)), 1 / std::sqrt((double)M), 3e-3) << node;
}

// Two identical separate oscillators share one frequency: with one mode asked, the Sturm
// check counts two eigenvalues below 1.1 lambda and warns; the result still stands.
TEST_F(SubspaceTest, SturmCheckReportsAMissedEigenvalue) {
    LogCapture log;
    BuildChain(2, 100.0, false, 1.0, 0);
    // Cut the chain: node 2 on its own spring to fixed node 1, node 3 on one to fixed node 4.
    C.nodeCount = 4;
    for (auto* table : {&C.solution, &C.increment, &C.rhs, &C.diagonal, &C.nodalMass})
        table->assign(5, std::vector<double>(kStride, 0.0));
    C.fixed.assign(5, 0);
    C.fixed[1] = C.fixed[4] = 1;
    C.elements = {{1, 2}, {3, 4}};
    for (int node = 1; node <= 4; ++node)
        C.nodalMass[(size_t)node][0] = 1.0;
    C.modes = 1;
    ASSERT_EQ(Solve(), "") << log.Text();
    EXPECT_NE(log.Text().find("Warning : missing eigenvalues (actual count = 2, number "
                              "requested=1)!\n"),
              std::string::npos)
        << log.Text();
    ASSERT_EQ(C.eigenvalues.size(), 1u);
    EXPECT_NEAR(C.eigenvalues[0], 10.0 / (2 * kPi), 1e-9);
}

// More modes asked than the model has free DOFs: the block shrinks to them, a warning says
// so, and the modes found are exact.
TEST_F(SubspaceTest, MoreModesThanFreeDofs) {
    LogCapture log;
    const double k = 10.0, m = 1.0;
    BuildChain(2, k, false, m, 0);
    C.modes = 5;
    ASSERT_EQ(Solve(), "") << log.Text();
    EXPECT_NE(log.Text().find("Warning! The model has 2 free degrees of freedom; 2 modes are "
                              "computed.\n"),
              std::string::npos)
        << log.Text();
    ASSERT_EQ(C.eigenvalues.size(), 2u);
    for (int r = 1; r <= 2; ++r) {
        const double f = ChainOmega(2, k, m, r) / (2 * kPi);
        EXPECT_NEAR(C.eigenvalues[(size_t)r - 1], f, 1e-9 * f);
    }
}

// A model without mass has no eigen problem: the Jacobi solver stops on the zero diagonal,
// and the failed solve leaves no scratch file behind.
TEST_F(SubspaceTest, MasslessModelStopsWithZeroDiagonal) {
    LogCapture log;
    BuildChain(4, 10.0, false, 0, 0);
    EXPECT_EQ(Solve(), "Process error encounterred!\n");
    EXPECT_NE(log.Text().find("Zero diagonal encounterred! Check mass density (modal) or stress "
                              "state (instability buckling)!\n"),
              std::string::npos)
        << log.Text();
    for (const char* suffix : {".t3", ".t8", ".t9", ".t20"})
        EXPECT_FALSE(std::filesystem::exists(ScratchBasePath + suffix)) << suffix;
}

// After an eigen solve the next linear solve rebuilds its layout and solves correctly: a
// unit tip load on the fixed-free chain gives tip displacement N / k.
TEST_F(SubspaceTest, LinearSolveAfterEigenSolve) {
    LogCapture log;
    const int N = 5;
    const double k = 8.0;
    BuildChain(N, k, false, 1.0, 0);
    ASSERT_EQ(Solve(), "") << log.Text();
    EXPECT_EQ(SolverWorkspace.structureState, 0);
    C.eigen = 0;
    C.rhs[(size_t)N + 1][1] = 1.0;
    ASSERT_EQ(Solve(), "") << log.Text();
    for (int node = 1; node <= N + 1; ++node)
        EXPECT_NEAR(C.solution[(size_t)node][1], (node - 1) / k, 1e-12) << node;
}
