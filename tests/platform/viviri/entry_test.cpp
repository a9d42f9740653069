// The library's entries as a program uses them: call-backs registered, the model pulled
// element by element, fixed DOFs and loads node by node, the kept factor reused and
// released.
#include "viviri/viviri.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Two springs 1-2 (k1) and 2-3 (k2) acting on the second DOF of each node; the first DOF of
// every node and the second of node 1 are fixed. Both DOF codes are the code that names no
// unknown, so only the order of delivery tells the positions apart.
double k1 = 2.0, k2 = 8.0; // a test may change k2 and puts it back
int elementCursor = 1, matrixCursor = 1, loadCursor = 0, fixedCursor = 0, mode = 4;
int matrixCalls = 0;
double tipLoad = 1.0;
const int kCodes[2] = {kVivDofNone, kVivDofNone};

void ElementInfo(int* index, int* code, int* nodeCount, int* dofsPerNode, int* dofCodes,
                 int* material, int* nodes) {
    *index = elementCursor;
    *code = 42;
    *nodeCount = 2;
    *dofsPerNode = 2;
    std::copy(kCodes, kCodes + 2, dofCodes);
    *material = 1;
    nodes[0] = elementCursor;
    nodes[1] = elementCursor + 1;
    elementCursor = elementCursor == 2 ? 1 : 2;
}
void ElementMatrix(int* index, int* dofCount, int* dofIndices, double* packed, double* rhs) {
    const int e = matrixCursor;
    const double k = e == 1 ? k1 : k2;
    ++matrixCalls;
    *index = e;
    *dofCount = 4;
    // DOFs: (node e, 0) (node e, 1) (node e + 1, 0) (node e + 1, 1); equation 2 (k - 1) + i + 1.
    const int first = e, second = e + 1;
    dofIndices[0] = 0;
    dofIndices[1] = first == 1 ? 0 : 2 * (first - 1) + 2;
    dofIndices[2] = 0;
    dofIndices[3] = 2 * (second - 1) + 2;
    std::fill(packed, packed + 10, 0.0);
    packed[2] = k;  // (1, 1)
    packed[7] = -k; // (3, 1)
    packed[9] = k;  // (3, 3)
    std::fill(rhs, rhs + 4, 0.0);
    matrixCursor = matrixCursor == 2 ? 1 : 2;
}
int NextFixed(int* node, int* code, double* value) {
    // (1, 0) (1, 1) (2, 0) (3, 0)
    static const int fixedNodes[4] = {1, 1, 2, 3};
    if (fixedCursor == 4) {
        fixedCursor = 0;
        return 1;
    }
    *node = fixedNodes[fixedCursor++];
    *code = kVivDofNone;
    *value = 0;
    return 0;
}
int NextLoad(int* node, int* code, double* value) {
    if (loadCursor == 2) {
        loadCursor = 0;
        return 1;
    }
    *node = 2 + loadCursor;
    *code = kVivDofNone;
    *value = loadCursor == 1 ? tipLoad : 0.0;
    ++loadCursor;
    return 0;
}
int SolveMode(int* m) {
    *m = mode;
    return mode;
}
const char* JobName() {
    return "";
}

void Register() {
    initFuncPtrs(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    initFuncPtrs1(SolveMode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    initInterfaceFuncPtrs(ElementInfo, ElementMatrix, NextFixed, NextLoad, nullptr, nullptr,
                          nullptr, nullptr, JobName, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    initFuncPtrs2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    initInterfaceFuncPtrs2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
}

// One solve; returns the status and the solution (node-major from node 1).
int Solve(int step, std::vector<double>& u) {
    int nodes = 3, elements = 2, dofs = 2, type = 0, guess = 0, norot = 1, status = -1;
    int codes[2] = {kVivDofNone, kVivDofNone};
    double tolerance = 1e-12, multiplier = -1;
    std::vector<double> x(3), y(3), z(3);
    u.assign(6, -1.0);
    viviriViaFuncs(&nodes, &elements, &dofs, codes, &tolerance, &multiplier, &step, &type,
                   &guess, u.data(), x.data(), y.data(), z.data(), nullptr, nullptr, nullptr,
                   &norot, &status);
    return status;
}

TEST(VivEntries, DirectAndIterativeSolvesThroughTheCallbacks) {
    Register();
    for (int m : {4, 5}) {
        mode = m;
        tipLoad = 1.0;
        std::vector<double> u;
        ASSERT_EQ(Solve(0, u), 0) << m;
        const std::vector<double> expected = {0, 0, 0, 1 / k1, 0, 1 / k1 + 1 / k2};
        for (size_t i = 0; i < u.size(); ++i)
            EXPECT_NEAR(u[i], expected[i], 1e-12) << m << " " << i;
        // Every pass ended: the cursors are back at their start.
        EXPECT_EQ(elementCursor, 1);
        EXPECT_EQ(matrixCursor, 1);
        EXPECT_EQ(loadCursor, 0);
        EXPECT_EQ(fixedCursor, 0);
    }
}

TEST(VivEntries, KeptFactorSolvesNewLoadsUntilReleased) {
    Register();
    mode = 4;
    tipLoad = 1.0;
    std::vector<double> u;
    ASSERT_EQ(Solve(1, u), 0);
    // Reuse: only the loads are pulled, the element passes are not walked.
    tipLoad = 3.0;
    matrixCalls = 0;
    ASSERT_EQ(Solve(2, u), 0);
    EXPECT_EQ(matrixCalls, 0);
    EXPECT_NEAR(u[5], 3 * (1 / k1 + 1 / k2), 1e-12);
    ASSERT_EQ(Solve(-1, u), 0);
    // After the release a reuse request factorises afresh.
    tipLoad = 2.0;
    ASSERT_EQ(Solve(2, u), 0);
    EXPECT_EQ(matrixCalls, 2);
    EXPECT_NEAR(u[5], 2 * (1 / k1 + 1 / k2), 1e-12);
}

// The direct route on systems that are not positive definite: a spring of negative
// stiffness makes the chain indefinite but regular (solved through LDL^T, the exact answer);
// a spring of zero stiffness leaves the tip unconnected (status 9, singular).
TEST(VivEntries, DirectRouteSolvesIndefiniteChainsAndRefusesSingularOnes) {
    Register();
    mode = 4;
    tipLoad = 1.0;
    std::vector<double> u;
    k2 = -8.0;
    ASSERT_EQ(Solve(0, u), 0);
    EXPECT_NEAR(u[3], 1 / k1, 1e-12);
    EXPECT_NEAR(u[5], 1 / k1 + 1 / k2, 1e-12);
    k2 = 0.0;
    EXPECT_EQ(Solve(0, u), 9);
    k2 = 8.0;
    ASSERT_EQ(Solve(0, u), 0);
    EXPECT_NEAR(u[5], 1 / k1 + 1 / k2, 1e-12);
}

} // namespace
