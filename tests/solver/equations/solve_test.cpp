// The solve dispatcher with the frontal and sparse routes on models built in code: spring
// chains with known tip values, a 2-DOF quad mesh checked against a dense solve, a
// single-DOF harmonic case in closed form, singular systems, arc-length modes, reuse of the
// factor without reform, and the scratch files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/entry.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/thr.h"
#include "equations/ebe.h"
#include "equations/front.h"
#include "equations/sol.h"
#include "equations/sps.h"

namespace {

// A model held by the test: nodes 1..nodeCount (node 0 absent), elements with node lists and
// full element matrices, per node records of kStride values.
constexpr int kStride = 8; // value 0.. dofs, then the arc-length blocks
struct TestModel {
    int dofs = 1;
    double tolerance = 0.0; // the iterative tolerance the model asks (0: the route's own)
    int nodeCount = 0;
    std::vector<std::vector<int>> elements;
    std::vector<std::vector<double>> stiffness, mass; // row-major element matrices
    std::vector<double> damping[2];                   // per element: stiffness, mass
    std::vector<std::vector<int>> fixed;              // per node and DOF
    std::vector<std::vector<double>> solution, increment, rhs, diagonal, nodalMass;
    int reform = 1, frequencyDomain = 0, eigen = 0, subspace = 0, code = kSolCodeFrontal;
    int threads = 1;
    double frequency = 0;
};
TestModel M;

int ReformFlag() {
    return M.reform;
}
int IsFrequencyDomain() {
    return M.frequencyDomain;
}
int EigenRequest(int* subspace, int* modes) {
    *subspace = M.subspace;
    *modes = 3;
    return M.eigen;
}
int SolverCode() {
    return M.code;
}
int ThreadCount() {
    return M.threads;
}
int LastNodeIndex() {
    return M.nodeCount;
}
int HasNode(int node) {
    return node >= 1 && node <= M.nodeCount;
}
int LastElementIndex() {
    return (int)M.elements.size() - 1;
}
int ElementNodes(int e, const int** nodes) {
    if (e < 0 || e >= (int)M.elements.size() || M.elements[e].empty())
        return -1;
    *nodes = M.elements[e].data();
    return (int)M.elements[e].size();
}
int IsDofFixed(int node, int variable) {
    return M.fixed[node][variable];
}
double* NodeRecord(SolNodeTable table, int node) {
    switch (table) {
    case SolNodeSolution:
        return M.solution[node].data();
    case SolNodeIncrement:
        return M.increment[node].data();
    case SolNodeRhs:
        return M.rhs[node].data();
    case SolNodeDiagonal:
        return M.diagonal[node].data();
    default:
        return M.nodalMass[node].data();
    }
}
int LoadElementMatrix(int field, int e, int, double* out) {
    const auto& source = field == 2 ? M.stiffness[e] : M.mass[e];
    if (source.empty())
        return 0;
    std::copy(source.begin(), source.end(), out);
    return (int)std::lround(std::sqrt((double)source.size()));
}
int ElementDamping(int e, double* stiffnessDamping, double* massDamping) {
    if (M.damping[0].empty() || M.damping[0][e] < 0)
        return 0;
    *stiffnessDamping = M.damping[0][e];
    *massDamping = M.damping[1][e];
    return 1;
}
double ExcitationFrequency() {
    return M.frequency;
}
const double* NodeTransform(int, int* length) {
    *length = 0;
    return nullptr;
}
int VariableCode(int position) {
    return position == 0 ? 0x12D : 0;
}
int Zero() {
    return 0;
}
double IterativeTolerance() {
    return M.tolerance;
}
void NoOrthotropic(const double*, const double*, const double*, const double*, double*) {}

class SolveTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    std::string logPath;

    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("qx_solve_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        ScratchBasePath = (folder / "job").string();
        logPath = (folder / "job.log").string();
        MsgLogFile = std::fopen(logPath.c_str(), "w+");
        SolResetWorkspace();
        EbeReset();
        SolModel =
            SolModelRecord{ReformFlag,     IsFrequencyDomain,   EigenRequest,  SolverCode,
                           ThreadCount,    LastNodeIndex,       HasNode,       LastElementIndex,
                           ElementNodes,   IsDofFixed,          NodeRecord,    LoadElementMatrix,
                           ElementDamping, ExcitationFrequency, NodeTransform, VariableCode,
                           nullptr,        Zero,                Zero,
                           IterativeTolerance, Zero, Zero, Zero, NoOrthotropic};
        M = TestModel();
    }
    void TearDown() override {
        SolCleanup();
        SolResetWorkspace();
        std::fclose(MsgLogFile);
        MsgLogFile = nullptr;
        std::filesystem::remove_all(folder);
        ScratchBasePath.clear();
    }
    std::string Log() {
        std::fflush(MsgLogFile);
        std::FILE* f = std::fopen(logPath.c_str(), "r");
        std::string text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, got);
        std::fclose(f);
        return text;
    }
    // Sizes the node records and the workspace layout for the model's nodes.
    void FinishModel(int maxNodes) {
        int n = M.nodeCount + 1;
        M.fixed.assign(n, std::vector<int>(kStride, 0));
        for (auto* table : {&M.solution, &M.increment, &M.rhs, &M.diagonal, &M.nodalMass})
            table->assign(n, std::vector<double>(kStride, 0.0));
        SolverWorkspaceRecord& W = SolverWorkspace;
        W.dofsPerNode = M.dofs;
        for (int i = 0; i < M.dofs; ++i)
            W.dofMap[i] = i;
        W.arcLengthOffset = 2;
        W.maxNodesPerElement = maxNodes;
        W.fieldDimension = 1;
        W.firstDisplacement = 0;
        W.firstVelocity = 0;
        W.scalarAmplitude[0] = 6;
        W.scalarPhase[0] = 7;
    }
    // A chain of springs of stiffness k from node 1 to node springs + 1, node 1 fixed unless
    // `free`; uneven chains have spring s of stiffness k (1 + 0.31 s).
    void BuildChain(int springs, double k, bool free, bool uneven = false) {
        M.nodeCount = springs + 1;
        for (int s = 0; s < springs; ++s) {
            double ks = uneven ? k * (1 + 0.31 * s) : k;
            M.elements.push_back({s + 1, s + 2});
            M.stiffness.push_back({ks, -ks, -ks, ks});
            M.mass.push_back({});
        }
        FinishModel(2);
        if (!free)
            M.fixed[1][0] = 1;
        M.rhs[springs + 1][0] = 1.0; // unit tip load
    }
    // Runs one solve of the element-by-element route and returns the failure text.
    std::string SolveSecondary() {
        try {
            SolSolveSecondary(-0x4000003A);
        } catch (const FailureText& failure) {
            return failure.what();
        }
        return "";
    }
    // Runs one solve and returns the failure text ("" on success).
    std::string Solve(int mode = 0, double scale = 1.0, int keep = 0) {
        try {
            SolSolveSystem(mode, scale, keep);
        } catch (const FailureText& failure) {
            return failure.what();
        }
        return "";
    }
};

struct RouteCase {
    int code;
    int threads;
};
const RouteCase kLinearRoutes[] = {{0, 1}, {kSolCodeFrontal, 1}, {kSolCodeFrontal, 4}};
constexpr int kDefaultCode = -0x40000001; // a code that is none of the three: frontal solver

TEST_F(SolveTest, SpringChainTipValueOnFrontalAndSparseRoutes) {
    const double k = 2.5;
    std::vector<double> tips;
    for (RouteCase c : kLinearRoutes) {
        SolCleanup();
        SolResetWorkspace();
        M = TestModel();
        BuildChain(10, k, false);
        M.code = c.code == 0 ? kDefaultCode : c.code;
        M.threads = c.threads;
        ASSERT_EQ(Solve(), "");
        EXPECT_EQ(SolverWorkspace.route, c.code == 0 ? SolRouteFrontal : SolRouteSparse);
        for (int node = 1; node <= 11; ++node) {
            EXPECT_NEAR(M.solution[node][0], (node - 1) / k, 1e-12) << node;
            EXPECT_EQ(M.increment[node][0], M.solution[node][0]);
        }
        tips.push_back(M.solution[11][0]);
    }
    EXPECT_NEAR(tips[0], tips[1], 1e-12);
    EXPECT_NEAR(tips[0], tips[2], 1e-12);
    EXPECT_NE(Log().find("No of equations=11 Max front=2"), std::string::npos);
}

// A quad mesh with 2 DOFs per node and symmetric positive definite element matrices, fixed
// along one edge, against a dense Gaussian elimination of the assembled system.
TEST_F(SolveTest, QuadMeshMatchesDenseSolveOnEveryRoute) {
    const int nx = 4, ny = 3, dofs = 2;
    auto node = [&](int i, int j) { return 1 + j * (nx + 1) + i; };
    auto build = [&]() {
        M = TestModel();
        M.dofs = dofs;
        M.nodeCount = (nx + 1) * (ny + 1);
        unsigned seed = 7;
        auto random = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return ((seed >> 8) & 0xffff) / 65536.0 - 0.5;
        };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                M.elements.push_back(
                    {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)});
                const int n = 4 * dofs;
                std::vector<double> a(n * n), ke(n * n, 0.0);
                for (double& v : a)
                    v = random();
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c) {
                        for (int l = 0; l < n; ++l)
                            ke[r * n + c] += a[l * n + r] * a[l * n + c];
                        if (r == c)
                            ke[r * n + c] += 0.5;
                    }
                M.stiffness.push_back(ke);
                M.mass.push_back({});
            }
        FinishModel(4);
        for (int j = 0; j <= ny; ++j)
            M.fixed[node(0, j)][0] = M.fixed[node(0, j)][1] = 1;
        for (int n = 1; n <= M.nodeCount; ++n)
            for (int d = 0; d < dofs; ++d)
                M.rhs[n][d] = std::sin(1.3 * n + d);
        M.diagonal[node(nx, ny)][1] = 3.0; // a nodal spring
    };
    // Dense reference.
    build();
    int neq = (M.nodeCount + 1) * dofs;
    std::vector<double> a((size_t)neq * neq, 0.0), b(neq, 0.0);
    for (size_t e = 0; e < M.elements.size(); ++e) {
        const auto& nodes = M.elements[e];
        int n = (int)nodes.size() * dofs;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                int gr = nodes[r / dofs] * dofs + r % dofs, gc = nodes[c / dofs] * dofs + c % dofs;
                a[(size_t)gr * neq + gc] += M.stiffness[e][r * n + c];
            }
    }
    for (int n = 1; n <= M.nodeCount; ++n)
        for (int d = 0; d < dofs; ++d) {
            int g = n * dofs + d;
            a[(size_t)g * neq + g] += M.diagonal[n][d];
            b[g] = M.rhs[n][d];
            if (M.fixed[n][d] || n == 0) {
                for (int l = 0; l < neq; ++l)
                    a[(size_t)g * neq + l] = a[(size_t)l * neq + g] = 0;
                a[(size_t)g * neq + g] = 1;
                b[g] = 0;
            }
        }
    for (int g = 0; g < dofs; ++g)
        a[(size_t)g * neq + g] = 1; // node 0 does not exist
    for (int p = 0; p < neq; ++p)
        for (int r = p + 1; r < neq; ++r) {
            double f = a[(size_t)r * neq + p] / a[(size_t)p * neq + p];
            for (int c = p; c < neq; ++c)
                a[(size_t)r * neq + c] -= f * a[(size_t)p * neq + c];
            b[r] -= f * b[p];
        }
    for (int p = neq - 1; p >= 0; --p) {
        for (int c = p + 1; c < neq; ++c)
            b[p] -= a[(size_t)p * neq + c] * b[c];
        b[p] /= a[(size_t)p * neq + p];
    }
    for (RouteCase c : kLinearRoutes) {
        SolCleanup();
        SolResetWorkspace();
        build();
        M.code = c.code == 0 ? kDefaultCode : c.code;
        M.threads = c.threads;
        ASSERT_EQ(Solve(), "");
        for (int n = 1; n <= M.nodeCount; ++n)
            for (int d = 0; d < dofs; ++d)
                EXPECT_NEAR(M.solution[n][d], b[n * dofs + d],
                            1e-10 * (1 + std::fabs(b[n * dofs + d])))
                    << "code " << c.code << " node " << n << " dof " << d;
    }
    // The element-by-element route on 1 and 4 threads, with a tight tolerance setting: the
    // residual test is on the scaled residual, so the solution agrees to about 1e-6.
    for (int threads : {1, 4}) {
        SolCleanup();
        SolResetWorkspace();
        build();
        M.threads = threads;
        ThrOverrideThreadCount(threads);
        ThrSetStartStagger(0);
        M.tolerance = 1e-20;
        ASSERT_EQ(SolveSecondary(), "");
        ThrOverrideThreadCount(0);
        ThrSetStartStagger(10);
        M.tolerance = 0;
        for (int n = 1; n <= M.nodeCount; ++n)
            for (int d = 0; d < dofs; ++d) {
                EXPECT_NEAR(M.solution[n][d], b[n * dofs + d],
                            1e-6 * (1 + std::fabs(b[n * dofs + d])))
                    << threads << " threads, node " << n << " dof " << d;
                EXPECT_EQ(M.increment[n][d], M.solution[n][d]);
            }
    }
}

// The element-by-element route solves what the dispatcher solves and leaves fixed
// variables alone; the size line is printed once per equation count.
TEST_F(SolveTest, ElementByElementRouteOnSpringChains) {
    const double k = 2.5;
    BuildChain(10, k, false, true);
    M.solution[1][0] = 0.125; // a fixed variable keeps its value
    M.increment[1][0] = 0.5;
    ASSERT_EQ(SolveSecondary(), "");
    double expected = 0;
    for (int node = 2; node <= 11; ++node) {
        expected += 1.0 / (k * (1 + 0.31 * (node - 2)));
        EXPECT_NEAR(M.solution[node][0], expected, 1e-4 * expected) << node;
    }
    EXPECT_EQ(M.solution[1][0], 0.125);
    EXPECT_EQ(M.increment[1][0], 0.5);
    ASSERT_EQ(SolveSecondary(), ""); // same size: no second size line
    BuildChain(4, k, false);
    ASSERT_EQ(SolveSecondary(), "");
    std::string log = Log();
    const std::string line = "Element-by-element iterative solve: No of equations=";
    EXPECT_EQ(log.find(line + "10 \n"), log.rfind(line + "10 \n"));
    EXPECT_NE(log.find(line + "4 \n"), std::string::npos);
}

TEST_F(SolveTest, ElementByElementRouteEdgeCases) {
    // A zero right-hand side converges at once to a zero solution.
    BuildChain(5, 3.0, false);
    M.rhs[6][0] = 0;
    ASSERT_EQ(SolveSecondary(), "");
    for (int node = 1; node <= 6; ++node)
        EXPECT_EQ(M.solution[node][0], 0.0);
    // No free variable: nothing is solved and nothing printed.
    M = TestModel();
    BuildChain(1, 3.0, false);
    M.fixed[2][0] = 1;
    EbeReset();
    ASSERT_EQ(SolveSecondary(), "");
    EXPECT_EQ(M.solution[2][0], 0.0);
    // No elements: only the nodal springs act, after the warning.
    M = TestModel();
    M.nodeCount = 2;
    FinishModel(1);
    M.diagonal[1][0] = 4.0;
    M.diagonal[2][0] = 0.0; // a zero diagonal is scaled with 1
    M.rhs[1][0] = 2.0;
    ASSERT_EQ(SolveSecondary(), "");
    EXPECT_NEAR(M.solution[1][0], 0.5, 1e-9);
    EXPECT_NE(Log().find("Warning! there is no element defined!"), std::string::npos);
    EXPECT_TRUE(EbeSystem.rhs.empty()); // the work arrays do not outlive the call
}

TEST_F(SolveTest, HarmonicSingleDofMatchesClosedForm) {
    // One node on a grounded spring-mass-damper element: (k - w^2 m + i w (beta k + alpha m)) u =
    // F.
    const double k = 400, m = 2, beta = 0.002, alpha = 0.3, w = 9;
    M.nodeCount = 1;
    M.elements.push_back({1});
    M.stiffness.push_back({k});
    M.mass.push_back({m});
    M.damping[0] = {beta};
    M.damping[1] = {alpha};
    FinishModel(1);
    M.rhs[1][0] = 1.0;
    M.frequencyDomain = 1;
    M.frequency = w;
    M.code = kSolCodeDirect; // the frequency domain takes route 5 whatever the code
    ASSERT_EQ(Solve(), "");
    EXPECT_EQ(SolverWorkspace.route, SolRouteSparseComplex);
    std::complex<double> u = 1.0 / std::complex<double>(k - w * w * m, w * (beta * k + alpha * m));
    EXPECT_NEAR(M.solution[1][0], u.real(), 1e-12 * std::abs(u));
    EXPECT_NEAR(M.increment[1][0], u.imag(), 1e-12 * std::abs(u));
    EXPECT_NEAR(M.solution[1][6], std::abs(u), 1e-12 * std::abs(u));      // amplitude
    EXPECT_NEAR(M.solution[1][7], std::arg(u) * 57.29577951308232, 1e-9); // phase
}

TEST_F(SolveTest, DampingIsPerElement) {
    // Two grounded elements on one node, only the first damped: the second must not take
    // the first one's damping.
    const double k = 100, m = 1, beta = 0.01, w = 3;
    M.nodeCount = 1;
    M.elements = {{1}, {1}};
    M.stiffness = {{k}, {k}};
    M.mass = {{m}, {m}};
    M.damping[0] = {beta, -1};
    M.damping[1] = {0, 0};
    FinishModel(1);
    M.rhs[1][0] = 1.0;
    M.frequencyDomain = 1;
    M.frequency = w;
    ASSERT_EQ(Solve(), "");
    std::complex<double> u = 1.0 / std::complex<double>(2 * k - w * w * 2 * m, w * beta * k);
    EXPECT_NEAR(M.solution[1][0], u.real(), 1e-12 * std::abs(u));
    EXPECT_NEAR(M.increment[1][0], u.imag(), 1e-12 * std::abs(u));
}

TEST_F(SolveTest, FreeChainOnSparseRouteReportsSingularMatrix) {
    for (bool uneven : {false, true}) {
        SolCleanup();
        SolResetWorkspace();
        M = TestModel();
        BuildChain(10, 1.0, true, uneven);
        EXPECT_EQ(Solve(), "Solver error!");
        std::string log = Log();
        EXPECT_NE(log.find(kSolSingularText), std::string::npos);
        EXPECT_NE(log.find(kSolCheckModelText), std::string::npos);
        EXPECT_EQ(M.solution[11][0], 0.0); // nothing was scattered
        EXPECT_FALSE(std::filesystem::exists(ScratchBasePath + ".t5"));
    }
}

TEST_F(SolveTest, FreeChainOnFrontalRouteWarnsAndFails) {
    for (bool uneven : {false, true}) {
        SolCleanup();
        SolResetWorkspace();
        M = TestModel();
        BuildChain(10, 1.0, true, uneven);
        M.code = kDefaultCode;
        EXPECT_EQ(Solve(), "Solver error!");
        EXPECT_NE(Log().find("Warning! Negative or zero pivot found! Total bad count  1\n"),
                  std::string::npos);
        EXPECT_EQ(M.solution[11][0], 0.0);
        for (const char* suffix : {".t3", ".t4", ".t5", ".t8"}) // removed on failure
            EXPECT_FALSE(std::filesystem::exists(ScratchBasePath + suffix)) << suffix;
    }
}

TEST_F(SolveTest, SolveWithoutReformReusesTheFactor) {
    for (int code : {kSolCodeFrontal, kDefaultCode}) {
        SolCleanup();
        SolResetWorkspace();
        M = TestModel();
        BuildChain(10, 4.0, false);
        M.code = code;
        ASSERT_EQ(Solve(), "");
        // Modified Newton: the next iteration solves without reform, keepFactor 0.
        M.reform = 0;
        for (int iteration = 0; iteration < 2; ++iteration) {
            ASSERT_EQ(Solve(0, 1.0, 0), "") << code;
            EXPECT_NEAR(M.solution[11][0], (iteration + 2) * 10 / 4.0, 1e-12) << code;
        }
    }
}

// The sparse route keeps the pre-pass's equation map in memory: a solve that reuses the
// factor reads nothing of the scratch file that also stores the map (emptied here).
TEST_F(SolveTest, SparseSolveKeepsItsEquationMapInMemory) {
    BuildChain(10, 4.0, false);
    M.code = kSolCodeFrontal; // -frontal: the SPOOLES route
    ASSERT_EQ(Solve(), "");
    ASSERT_EQ(SolverWorkspace.equationOfDof.size(), (size_t)SolverWorkspace.equationCount);
    FILE* t5 = FrontScratch(FrontT5);
    ASSERT_NE(t5, nullptr);
    ASSERT_EQ(ftruncate(fileno(t5), 0), 0);
    M.reform = 0;
    ASSERT_EQ(Solve(0, 1.0, 0), "");
    EXPECT_NEAR(M.solution[11][0], 2 * 10 / 4.0, 1e-12);
}

TEST_F(SolveTest, RhsIsGatheredInEveryBufferMode) {
    EnvIoMode = 2;
    BuildChain(10, 1.0, false);
    EXPECT_EQ(Solve(), "");
    EnvIoMode = 0;
    EXPECT_NEAR(M.solution[11][0], 10.0, 1e-12);
}

TEST_F(SolveTest, ArcLengthModesStoreTheirBlocksAndNorm) {
    for (int code : {kSolCodeFrontal, kDefaultCode}) {
        SolCleanup();
        SolResetWorkspace();
        M = TestModel();
        BuildChain(2, 1.0, false); // tip 2, middle 1
        M.code = code;
        for (int n = 1; n <= 3; ++n)
            M.rhs[n][2] = n == 3 ? 3.0 : 0.0; // reference load
        ASSERT_EQ(Solve(2, 0.5, 1), "");
        EXPECT_NEAR(M.solution[3][2], 6.0, 1e-12); // reference solution at the arc block
        EXPECT_EQ(M.solution[3][0], 0.0);          // not accumulated
        EXPECT_NEAR(SolverWorkspace.solutionNorm, 0.5 * std::sqrt(9.0 + 36.0), 1e-12);
        EXPECT_EQ(SolverWorkspace.solveMode, 0);
        M.reform = 0;
        ASSERT_EQ(Solve(1, 2.0, 0), "");
        EXPECT_NEAR(M.solution[3][0], 2.0, 1e-12); // accumulated
        EXPECT_NEAR(M.solution[3][3], 2.0, 1e-12); // second block
        EXPECT_NEAR(SolverWorkspace.solutionNorm, 2.0 * std::sqrt(1.0 + 4.0), 1e-12);
    }
}

TEST_F(SolveTest, RouteChoiceFollowsTheTable) {
    struct Case {
        int frequency, eigen, subspace, code, route;
    };
    const Case cases[] = {
        {0, 0, 0, 0, SolRouteDirect}, // no code: the step driver's default, direct
        {0, 0, 0, kSolCodeFrontal, SolRouteSparse},
        {0, 0, 0, kDefaultCode, SolRouteFrontal},
        {0, 0, 0, kSolCodeDirect, SolRouteDirect},
        {0, 0, 0, kSolCodeIterative, SolRouteIterative},
        {1, 0, 0, kSolCodeDirect, SolRouteSparseComplex},
        {0, 1, 0, kSolCodeFrontal, SolRouteLanczos},
        {0, 1, 1, kSolCodeDirect, SolRouteFrontal},
    };
    for (const Case& c : cases) {
        M.frequencyDomain = c.frequency;
        M.eigen = c.eigen;
        M.subspace = c.subspace;
        M.code = c.code;
        EXPECT_EQ(SolChooseRoute(), c.route) << c.code;
    }
}

TEST_F(SolveTest, ViviriRoutesStopWithTheLibraryMessage) {
    for (int code : {kSolCodeDirect, kSolCodeIterative}) {
        BuildChain(2, 1.0, false);
        M.code = code;
        EXPECT_EQ(Solve(), "Process error encounterred!\n");
        EXPECT_NE(Log().find("Error! Cannot load solver DLL file. Please check your installation!"),
                  std::string::npos);
    }
}

TEST_F(SolveTest, ScratchFilesArePrivateAndRemovedAtCleanup) {
    BuildChain(3, 1.0, false);
    M.code = kDefaultCode;
    ASSERT_EQ(Solve(), "");
    for (const char* suffix : {".t3", ".t4", ".t5", ".t8", ".t10"}) {
        struct stat info {};
        std::string path = ScratchBasePath + suffix;
        ASSERT_EQ(stat(path.c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
    SolCleanup();
    for (const char* suffix : {".t3", ".t4", ".t5", ".t8", ".t10"})
        EXPECT_FALSE(std::filesystem::exists(ScratchBasePath + suffix)) << suffix;
    EXPECT_EQ(SolverWorkspace.structureState, 0);
}

TEST_F(SolveTest, NodeOutsideElementsAndLayoutReuseAcrossRoutes) {
    // Node 4 belongs to no element: no equation, zero solution even with a load.
    BuildChain(2, 1.0, false);
    M.nodeCount = 4;
    FinishModel(2);
    M.fixed[1][0] = 1;
    M.rhs[3][0] = 1.0;
    M.rhs[4][0] = 5.0;
    M.code = kDefaultCode; // route 0 builds the layout
    ASSERT_EQ(Solve(), "");
    EXPECT_EQ(SolverWorkspace.activeEquationCount, 3);
    EXPECT_NEAR(M.solution[3][0], 2.0, 1e-12);
    EXPECT_EQ(M.solution[4][0], 0.0);
    // A sparse solve on the same layout (no rebuild) finds the equation numbers.
    M.code = kSolCodeFrontal;
    ASSERT_EQ(Solve(), "");
    EXPECT_NEAR(M.solution[3][0], 4.0, 1e-12);
    EXPECT_EQ(M.solution[4][0], 0.0);
    // The size line printed once only.
    std::string log = Log();
    EXPECT_EQ(log.find("No of equations"), log.rfind("No of equations"));
}

TEST_F(SolveTest, NegativePivotOfMixedSystemWarnsButSolves) {
    // [[2, 1], [1, 0]] x = [1, 1]: the second pivot is -0.5 (a constraint-like DOF with no
    // diagonal of its own). Bad pivots are counted and warned about; the run goes on.
    M.nodeCount = 2;
    M.elements = {{1, 2}};
    M.stiffness = {{2, 1, 1, 0}};
    M.mass = {{}};
    FinishModel(2);
    M.rhs[1][0] = M.rhs[2][0] = 1.0;
    M.code = kDefaultCode;
    ASSERT_EQ(Solve(), "");
    EXPECT_NEAR(M.solution[1][0], 1.0, 1e-14);
    EXPECT_NEAR(M.solution[2][0], -1.0, 1e-14);
    EXPECT_NE(Log().find("Warning! Negative or zero pivot found! Total bad count  1\n"),
              std::string::npos);
}

} // namespace

namespace {

// One element holding `nodes` nodes of one DOF each: the front is as wide as the element.
void SetUpWideElement(int nodes) {
    SolverWorkspaceRecord& W = SolverWorkspace;
    W.route = SolRouteFrontal;
    W.dofsPerNode = 1;
    W.firstNode = 1;
    W.nodeEnd = nodes + 1;
    W.elementCount = 1;
    W.maxNodesPerElement = nodes;
    W.maxElementDofs = nodes;
    W.equationCount = nodes + 1;
    W.lastFrontWidth = 1; // no size line
    W.elementNodeCounts = MemAllocInts(1);
    W.elementNodeCounts[0] = nodes;
    W.elementNodeTable = MemAllocInts(nodes);
    for (int k = 0; k < nodes; ++k)
        W.elementNodeTable[k] = k + 1;
    W.dofFlags = MemAllocInts(W.equationCount);
    for (int e = 0; e < W.equationCount; ++e)
        W.dofFlags[e] = e == W.equationCount - 1 ? -1 : 0;
}

TEST_F(SolveTest, FrontWidthLimitIsOneMillionSlots) {
    SetUpWideElement(999999);
    FrontPrefront();
    EXPECT_EQ(SolverWorkspace.maxFrontWidth, 999999);
    EXPECT_EQ(SolverWorkspace.activeEquationCount, 999999);
    SolCleanup();
    SolResetWorkspace();
    SetUpWideElement(1000000);
    try {
        FrontPrefront();
        ADD_FAILURE() << "a front of 1,000,000 slots was accepted";
    } catch (const FailureText& failure) {
        EXPECT_STREQ(failure.what(), "Process error encounterred!\n");
    }
    EXPECT_NE(Log().find("Maximum allowable front width exceeds!\n"), std::string::npos);
}

TEST_F(SolveTest, TwoRightHandSidesReduceTogether) {
    BuildChain(10, 2.0, false);
    M.code = kDefaultCode;
    ASSERT_EQ(Solve(), "");
    // Both columns with the pivot rows of the solve above, without scattering (pass 1).
    SolverWorkspaceRecord& W = SolverWorkspace;
    W.rhsColumns = 2;
    std::vector<double> rhs((size_t)W.equationCount * 2, 0.0);
    const size_t tip = (size_t)(11 - W.firstNode), first = (size_t)(2 - W.firstNode);
    rhs[tip * 2 + 0] = 1.0;   // column 0: tip load
    rhs[first * 2 + 1] = 1.0; // column 1: load at the first free node
    FrontForwardRhs(rhs.data(), 1);
    BackSubstitution(rhs.data(), 1);
    EXPECT_NEAR(rhs[tip * 2 + 0], 5.0, 1e-12);
    EXPECT_NEAR(rhs[tip * 2 + 1], 0.5, 1e-12);
    EXPECT_NEAR(rhs[first * 2 + 0], 0.5, 1e-12);
    EXPECT_EQ(rhs[0], 0.0);                     // the fixed node
    EXPECT_NEAR(M.solution[11][0], 5.0, 1e-12); // the records hold the first solve only
}

} // namespace
