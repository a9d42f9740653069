// Element-by-element iterative solve (the secondary route, solver code -ebe_iterative).
//
// Design note. No global matrix is formed. The free node variables are numbered, the
// right-hand side gathered, and the system is solved by a diagonally scaled bi-conjugate
// gradient method whose matrix-vector products are formed element by element from the
// stored element stiffness matrices on the task threads; the solution is then added into
// the node records.
//   1. `EbeSystem` exists only during one SolSolveSecondary call; only lastReportedCount
//      lives for the process.
// The scaled system is A' = S A S with S = diag(scale): x solves A' x = S b and the
//      solution of A u = b is u = S x. The first product pass runs with S = 1 to find the
//      diagonal; after it scale = 1 / sqrt(|diagonal|), so A' has a unit diagonal.
// Each task thread writes only its own row of the four partial arrays (its row from
//      the task's slot counter), so no lock is taken; the rows are summed on the calling
//      thread after the task.
// Variables are addressed in the node records at their record position (the
//      dispatcher's addressing), so both routes read and write the same places.
#include "equations/ebe.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/msg.h"
#include "core/runtime.h"
#include "core/thr.h"
#include "equations/sol.h"

EbeSystemRecord EbeSystem;

namespace {

EbeSystemRecord& S = EbeSystem;

int lastReportedCount = 0; // equation count of the last printed size line

// Equation of DOF i of node, -1 when the variable is not solved.
inline int EquationOf(int node, int i) {
    return S.equationOf[(size_t)node * S.dofsPerNode + i];
}

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t k = 0; k < a.size(); ++k)
        sum += a[k] * b[k];
    return sum;
}

// Adds one element's products into the thread's rows of the partial arrays.
void EbeElementMatrix(int element, int thread, std::vector<int>& equations,
                      std::vector<double>& matrix) {
    const int* nodes = nullptr;
    int count = SolModel.elementNodes(element, &nodes);
    if (count <= 0)
        return;
    const int dpn = S.dofsPerNode;
    const int order = count * dpn;
    if (order > S.maxElementDofs)
        throw std::runtime_error("element larger than the measured largest element");
    int loaded = SolModel.loadElementMatrix(2, element, S.maxElementDofs, matrix.data());
    if (loaded == 0)
        return;
    if (loaded != order) {
        MsgPrintInt("Error! Element matrix order does not match the element's DOFs:", element);
        FatalStop(StopResources);
    }
    // Equation of every row/column of the element matrix (node-major, DOF within a node).
    for (int a = 0; a < count; ++a)
        for (int i = 0; i < dpn; ++i)
            equations[a * dpn + i] =
                nodes[a] >= 0 && nodes[a] < S.nodeEnd ? EquationOf(nodes[a], i) : -1;
    const size_t n = (size_t)S.equationCount;
    double* ap = &S.partialAp[(size_t)thread * n];
    double* atp = &S.partialAtpShadow[(size_t)thread * n];
    double* diag = &S.partialDiagonal[(size_t)thread * n];
    double* res = &S.partialResidual[(size_t)thread * n];
    for (int m = 0; m < order; ++m) {
        int r = equations[m];
        if (r < 0)
            continue;
        const double* row = &matrix[(size_t)m * order];
        for (int j = 0; j < order; ++j) {
            int c = equations[j];
            if (c < 0)
                continue;
            double k = S.scale[r] * row[j] * S.scale[c];
            ap[r] += k * S.p[c];
            atp[c] += k * S.pShadow[r];
            res[c] -= k * S.x[r];
            if (r == c)
                diag[r] += row[j];
        }
    }
}

// The task run on the task threads: elements from the shared item counter.
unsigned EbeElementProduct(void*) {
    int thread = 0;
    ThrNextCounter(&thread);
    if (thread >= S.threads)
        throw std::runtime_error("more task threads than partial rows");
    std::vector<int> equations((size_t)S.maxElementDofs);
    std::vector<double> matrix((size_t)S.maxElementDofs * S.maxElementDofs);
    const int last = SolModel.lastElementIndex();
    int item = 0;
    for (;;) {
        ThrNextItem(&item);
        if (item > last)
            break;
        EbeElementMatrix(item, thread, equations, matrix);
    }
    return 0;
}

} // namespace

void EbeIterate(double* Ap, double* AtpShadow, double* diagonal, double* residual) {
    const size_t n = (size_t)S.equationCount;
    // The element products.
    for (auto* partial : {&S.partialAp, &S.partialAtpShadow, &S.partialDiagonal,
                          &S.partialResidual})
        std::fill(partial->begin(), partial->end(), 0.0);
    ThrRunTask(EbeElementProduct, S.threads, 0, 0x7FFFFFFF, 0);
    std::fill(Ap, Ap + n, 0.0);
    std::fill(AtpShadow, AtpShadow + n, 0.0);
    std::fill(diagonal, diagonal + n, 0.0);
    std::fill(residual, residual + n, 0.0);
    // Nodal stiffness additions (database 252) and the right-hand side.
    for (int node = 0; node < S.nodeEnd; ++node) {
        if (!SolModel.hasNode(node))
            continue;
        const double* nodal = SolModel.nodeRecord(SolNodeDiagonal, node);
        for (int i = 0; i < S.dofsPerNode; ++i) {
            int e = EquationOf(node, i);
            if (e < 0)
                continue;
            double k = nodal ? nodal[SolverWorkspace.dofMap[i]] : 0.0;
            double a = S.scale[e] * k * S.scale[e];
            Ap[e] += a * S.p[e];
            AtpShadow[e] += a * S.pShadow[e];
            residual[e] += S.rhs[e] * S.scale[e] - a * S.x[e];
            diagonal[e] += k;
        }
    }
    // Contact couplings join here once contact is part of the model; the assembled
    //    routes do not carry them either.
    // The per-thread sums.
    for (int t = 0; t < S.threads; ++t) {
        const size_t row = (size_t)t * n;
        for (size_t e = 0; e < n; ++e) {
            Ap[e] += S.partialAp[row + e];
            AtpShadow[e] += S.partialAtpShadow[row + e];
            diagonal[e] += S.partialDiagonal[row + e];
            residual[e] += S.partialResidual[row + e];
        }
    }
    for (size_t e = 0; e < n; ++e)
        if (std::fabs(diagonal[e]) < 1e-10)
            diagonal[e] = 1.0;
}

void EbeSolve() {
    const size_t n = (size_t)S.equationCount;
    // Report a changed system size once.
    if (S.equationCount != lastReportedCount) {
        MsgPrintf("Element-by-element iterative solve: No of equations=%d \n", S.equationCount);
        lastReportedCount = S.equationCount;
    }
    for (auto* v : {&S.x, &S.r, &S.rShadow, &S.p, &S.pShadow, &S.Ap, &S.AtpShadow,
                    &S.diagonal, &S.residual})
        v->assign(n, 0.0);
    // The diagonal of the unscaled system, then the scaling.
    S.scale.assign(n, 1.0);
    EbeIterate(S.Ap.data(), S.AtpShadow.data(), S.diagonal.data(), S.residual.data());
    for (size_t e = 0; e < n; ++e)
        S.scale[e] = 1.0 / std::sqrt(std::fabs(S.diagonal[e]));
    // With x = 0 the residual pass gives S b.
    EbeIterate(S.Ap.data(), S.AtpShadow.data(), S.diagonal.data(), S.residual.data());
    const double setting = SolModel.iterativeTolerance();
    double tol = (setting > 0 ? setting : 1e-10) * Dot(S.residual, S.residual);
    tol = std::max(tol, 1e-12);
    // Start vectors: the scaled right-hand side.
    for (size_t e = 0; e < n; ++e) {
        double sb = S.rhs[e] * S.scale[e];
        S.r[e] = S.rShadow[e] = S.p[e] = S.pShadow[e] = sb;
    }
    const long long maxIterations = 10LL * S.equationCount;
    double previous = 1e10;
    // Biconjugate gradient iterations.
    for (long long k = 0;; ++k) {
        EbeIterate(S.Ap.data(), S.AtpShadow.data(), S.diagonal.data(), S.residual.data());
        double sigma = Dot(S.pShadow, S.Ap);
        double rho = Dot(S.r, S.rShadow);
        double res2 = Dot(S.residual, S.residual);
        bool breakdown = std::fabs(rho) < 1e-16 || std::fabs(sigma) < 1e-16;
        if (!breakdown) {
            double alpha = rho / sigma;
            for (size_t e = 0; e < n; ++e) {
                S.x[e] += alpha * S.p[e];
                S.r[e] -= alpha * S.Ap[e];
                S.rShadow[e] -= alpha * S.AtpShadow[e];
            }
            double beta = Dot(S.r, S.rShadow) / rho;
            for (size_t e = 0; e < n; ++e) {
                S.p[e] = S.r[e] + beta * S.p[e];
                S.pShadow[e] = S.rShadow[e] + beta * S.pShadow[e];
            }
        }
        if (res2 < tol || std::fabs(res2 - previous) < 0.1 * tol || breakdown)
            break;
        if (k >= maxIterations) {
            MsgPrint("Error! Iterative solver did not converge, check boundary condition or use "
                     "different solvers.\n");
            FatalStop(StopSolver);
        }
        previous = res2;
    }
    // Unscale the solution.
    for (size_t e = 0; e < n; ++e)
        S.rhs[e] = S.x[e] * S.scale[e];
}

void EbeReset() {
    S = EbeSystemRecord{};
    lastReportedCount = 0;
}

int SolSolveSecondary(int code) {
    (void)code; // the only secondary route is the element-by-element one
    struct Release {
        ~Release() { S = EbeSystemRecord{}; }
    } release; // the work arrays never outlive the call, also after a failure
    // The node range.
    const int lastNode = SolModel.lastNodeIndex();
    if (lastNode < 0)
        return 0;
    const int lastElement = SolModel.lastElementIndex();
    if (lastElement < 0)
        MsgPrint("Warning! there is no element defined!");
    if (SolModel.readLayout)
        SolModel.readLayout(SolverWorkspace);
    S.dofsPerNode = SolverWorkspace.dofsPerNode;
    S.nodeEnd = lastNode + 1;
    int maxNodes = 0;
    for (int e = 0; e <= lastElement; ++e) {
        const int* nodes = nullptr;
        maxNodes = std::max(maxNodes, SolModel.elementNodes(e, &nodes));
    }
    S.maxElementDofs = std::max(1, maxNodes * S.dofsPerNode);
    // Numbering of the solved variables, node by node, with their right-hand sides.
    S.equationOf.assign((size_t)S.nodeEnd * S.dofsPerNode, -1);
    for (int node = 0; node < S.nodeEnd; ++node) {
        if (!SolModel.hasNode(node))
            continue;
        const double* rhs = SolModel.nodeRecord(SolNodeRhs, node);
        for (int i = 0; i < S.dofsPerNode; ++i) {
            int v = SolverWorkspace.dofMap[i];
            if (SolModel.isDofFixed(node, v))
                continue;
            S.equationOf[(size_t)node * S.dofsPerNode + i] = S.equationCount++;
            S.rhs.push_back(rhs ? rhs[v] : 0.0);
        }
    }
    // Nothing to solve without equations.
    if (S.equationCount == 0)
        return 0;
    // Per-thread partial sums.
    S.threads = std::max(1, SolModel.threadCount());
    const size_t partial = (size_t)S.threads * S.equationCount;
    for (auto* v : {&S.partialAp, &S.partialAtpShadow, &S.partialDiagonal, &S.partialResidual})
        v->assign(partial, 0.0);
    EbeSolve();
    // Scatter into the node records.
    for (int node = 0; node < S.nodeEnd; ++node) {
        if (!SolModel.hasNode(node))
            continue;
        double* q = SolModel.nodeRecord(SolNodeSolution, node);
        double* d = SolModel.nodeRecord(SolNodeIncrement, node);
        for (int i = 0; i < S.dofsPerNode; ++i) {
            int e = EquationOf(node, i);
            if (e < 0)
                continue;
            int v = SolverWorkspace.dofMap[i];
            if (q)
                q[v] += S.rhs[e];
            if (d)
                d[v] = S.rhs[e];
        }
    }
    // The work arrays go with `release`.
    return 0;
}
