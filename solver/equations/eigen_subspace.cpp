// Eigen solution by subspace iteration.
//
// Design note. The lowest p eigenpairs of K phi = lambda B phi are found with a block of q
// trial vectors (q = min(p + 8, 2p), at most the free equations):
// K + sigma B (sigma = 0.001, so a free-floating structure still factorises) is
//      assembled and eliminated once by the frontal solver (SolAssembleEigen): its pivot
//      rows go to .t8 as in the linear frontal route, and the B rows, which are never
//      eliminated, to .t9 in the same elimination order.
// Each iteration solves (K + sigma B) Xbar = Y for the whole block with the stored
//      pivot rows, projects K and B onto Xbar (Kp = Xbarᵀ Y, Bp = Xbarᵀ B Xbar), solves the
//      q x q problem by generalized Jacobi (eigen_jacobi.cpp) and forms the next block
//      Y = (B Xbar) Q. Every eigenvalue found is lambda + sigma.
// Only one n x q block is held in memory (X); the other lives in .t20 (row r at byte
//      r q 8). B Xbar is formed without assembling B, by streaming the .t9 rows through a
//      front of the same slots as the elimination (EigMassTimesBlock).
// The mode shapes are the columns of the last solved block Xbar, each normalised to
//      unit length over the free translational DOFs of the existing nodes.
// State: the per-equation pivot and B-diagonal copies of the first elimination (for the
// start vectors) live in `eig` from the first SolAssembleEigen pass to the end of the solve
// (also a failed one). The Sturm check (modal types) re-runs
// the elimination with another shift and then closes and deletes the scratch files, so the
// dispatcher rebuilds the layout for the next solve.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "equations/eigen.h"
#include "equations/front.h"
#include "equations/sol.h"

namespace {

SolverWorkspaceRecord& W = SolverWorkspace;

// The eigen driver's own state.
struct EigWorkspaceRecord {
    std::vector<double> pivot;     // pivot of each equation at its elimination (1: fixed)
    std::vector<double> bDiagonal; // assembled B diagonal of each equation
    std::vector<char> eliminated;  // the equation has a pivot row (occurs in an element)
};
EigWorkspaceRecord eig;

void FreeEigWorkspace() {
    eig = EigWorkspaceRecord();
}

double CpuSeconds() {
    return (double)std::clock() / CLOCKS_PER_SEC;
}

void ReadDoubles(FILE* f, double* values, size_t count) {
    if (count && fread(values, sizeof(double), count, f) != count)
        FatalStop(StopResources);
}
void WriteDoubles(FILE* f, const double* values, size_t count) {
    if (count && fwrite(values, sizeof(double), count, f) != count)
        FatalStop(StopFile);
}
void ReadInts(FILE* f, int* values, size_t count) {
    if (count && fread(values, sizeof(int), count, f) != count)
        FatalStop(StopResources);
}
void Rewind(FILE* f) {
    if (!f || fseeko(f, 0, SEEK_SET) != 0)
        FatalStop(StopResources);
}
FILE* OpenScratch(FrontScratchId id) {
    FILE* f = FrontScratch(id);
    if (!f)
        FatalStop(StopResources); // the pre-pass or the first elimination has not run
    return f;
}

// Packed lower-triangle index of the pair (r, c) in either order.
inline size_t Packed(int r, int c) {
    if (c > r)
        std::swap(r, c);
    return (size_t)r * (r + 1) / 2 + c;
}

// The first two .t5 blocks: slot and front width of each DOF at its elimination.
void ReadEliminationTables(std::vector<int>& slot, std::vector<int>& width) {
    FILE* t5 = OpenScratch(FrontT5);
    Rewind(t5);
    const size_t n = (size_t)W.equationCount;
    slot.resize(n);
    width.resize(n);
    ReadInts(t5, slot.data(), n);
    ReadInts(t5, width.data(), n);
}

// A zeroed packed front of the given width; prints `message` and stops when the memory is
// not there.
std::unique_ptr<double[]> NewFront(int width, const char* message) {
    const size_t entries = (size_t)width * ((size_t)width + 1) / 2;
    std::unique_ptr<double[]> front(new (std::nothrow) double[std::max<size_t>(entries, 1)]());
    if (!front) {
        MsgPrint(message);
        FatalStop(StopResources);
    }
    return front;
}

// Loads an element matrix of field database `field` whose order must match the element's
// DOF count; returns 0 when the element has none.
int LoadMatrix(int field, int element, int count, double* out) {
    const int order = SolModel.loadElementMatrix(field, element, W.maxElementDofs, out);
    if (order != 0 && order != count) {
        MsgPrintInt("Error! Element matrix order does not match the element's DOFs:", element);
        FatalStop(StopResources);
    }
    return order;
}

bool IsModalType(int type) {
    return type == kw_modal || type == kw_modal_stiffened || type == kw_modal_in_situ;
}

} // namespace

// Assembly and elimination of K + shift B ----------------------------------------------------

int SolAssembleEigen(double shift, int rerun) {
    const double cpu0 = CpuSeconds();
    const int width = std::max(W.maxFrontWidth, 1);
    const int dpn = W.dofsPerNode;
    const size_t n = (size_t)W.equationCount;

    std::vector<int> slot, widthAt;
    ReadEliminationTables(slot, widthAt);
    FILE* t8 = rerun ? nullptr : FrontCreateScratch(FrontT8);
    FILE* t9 = rerun ? nullptr : FrontCreateScratch(FrontT9);
    if (!rerun) {
        eig.pivot.assign(n, 0.0);
        eig.bDiagonal.assign(n, 0.0);
        eig.eliminated.assign(n, 0);
    }
    std::unique_ptr<double[]> front =
        NewFront(width, "Exceeting system memory for LHS matrix storage!\n");
    std::unique_ptr<double[]> bFront =
        NewFront(width, "Exceeting system memory for LHS mass matrix storage!\n");
    std::vector<double> rowK(width), rowB(width);
    const size_t ke = std::max<size_t>((size_t)W.maxElementDofs * W.maxElementDofs, 1);
    std::vector<double> stiffness(ke), mass(ke);
    std::vector<int> codes((size_t)std::max(W.maxElementDofs, 1));
    FILE* t3 = OpenScratch(FrontT3);
    Rewind(t3);
    int nonPositive = 0;
    const bool modal = IsModalType(EigModel.analysisType());

    ProgBegin("FrontalForward", W.elementCount);
    for (int e = 0; e < W.elementCount; ++e) {
        ProgStep();
        if (W.elementNodeCounts[e] <= 0)
            continue;
        ReadInts(t3, codes.data(), codes.size());
        const int count = W.elementNodeCounts[e] * dpn;
        const int* nodes = W.elementNodeTable + (size_t)e * W.maxNodesPerElement;
        const int order = LoadMatrix(2, e, count, stiffness.data());
        const int massOrder = LoadMatrix(3, e, count, mass.data());

        // Nodal additions at each node's last element, free DOFs only: the diagonal
        // additions to K, the nodal masses (first dimension-many DOFs) to B in vibration (in
        // buckling B is the stress stiffness, which a mass does not touch).
        for (int k = 0; k < W.elementNodeCounts[e]; ++k) {
            if (nodes[k] >= 0)
                continue;
            const int node = ~nodes[k];
            const double* diag = SolModel.nodeRecord(SolNodeDiagonal, node);
            const double* nodalMass =
                modal ? SolModel.nodeRecord(SolNodeMass, node) : nullptr;
            for (int i = 0; i < dpn; ++i) {
                const int dof = -codes[(size_t)k * dpn + i] - 1;
                if (W.dofFlags[dof] != 0)
                    continue;
                const size_t p = Packed(slot[dof], slot[dof]);
                if (diag)
                    front[p] += diag[W.dofMap[i]];
                if (nodalMass && i < W.fieldDimension)
                    bFront[p] += nodalMass[i];
            }
        }

        // Element matrices, lower triangle, free DOFs only.
        for (int m = 0; m < count; ++m) {
            const int dm = std::abs(codes[m]) - 1;
            if (W.dofFlags[dm] != 0)
                continue;
            const int sm = slot[dm];
            const double* km = &stiffness[(size_t)m * count];
            const double* mm = &mass[(size_t)m * count];
            for (int j = 0; j <= m; ++j) {
                const int dj = std::abs(codes[j]) - 1;
                if (W.dofFlags[dj] != 0)
                    continue;
                const size_t p = Packed(sm, slot[dj]);
                if (order)
                    front[p] += km[j];
                if (massOrder)
                    bFront[p] += mm[j];
            }
        }

        // Fully summed DOFs leave both fronts; B is never eliminated.
        for (int m = 0; m < count; ++m) {
            if (codes[m] >= 0)
                continue;
            const int dof = -codes[m] - 1;
            const int v = slot[dof], w = widthAt[dof];
            const bool free = W.dofFlags[dof] == 0;
            for (int c = 0; c < w; ++c) {
                const size_t p = Packed(v, c);
                rowK[c] = front[p];
                rowB[c] = bFront[p];
                front[p] = 0;
                bFront[p] = 0;
            }
            if (free) {
                for (int c = 0; c < w; ++c)
                    rowK[c] += shift * rowB[c];
            } else {
                rowK[v] = 1;
            }
            const double pivot = rowK[v];
            if (free && pivot <= 0)
                nonPositive += 1;
            if (!rerun) {
                WriteDoubles(t8, rowK.data(), (size_t)w);
                WriteDoubles(t9, rowB.data(), (size_t)w);
                eig.pivot[dof] = pivot;
                eig.bDiagonal[dof] = rowB[v];
                eig.eliminated[dof] = 1;
            }
            rowK[v] = 0;
            if (!free || pivot == 0)
                continue;
            for (int r = 0; r < w; ++r) {
                if (rowK[r] == 0)
                    continue;
                const double f = rowK[r] / pivot;
                double* frontRow = front.get() + (size_t)r * (r + 1) / 2;
                for (int c = 0; c <= r; ++c)
                    frontRow[c] -= f * rowK[c];
            }
        }
    }
    ProgEnd();
    if (!rerun && (fflush(t8) != 0 || fflush(t9) != 0))
        FatalStop(StopFile);
    MsgPrintf("Front Elimination          %12.3g sec\n", CpuSeconds() - cpu0);
    if (rerun) {
        // The check is the last use of the factor and the block files.
        eig.pivot.clear();
        eig.bDiagonal.clear();
        FrontDeleteScratchFiles();
    }
    return nonPositive;
}

// Start vectors, selection, projections ------------------------------------------------------

void EigSelectSmallest(int count, int k, const double* values, double* outValues,
                       int* outPositions) {
    std::vector<int> index((size_t)std::max(count, 0));
    std::iota(index.begin(), index.end(), 0);
    const int found = std::min(std::max(count, 0), std::max(k, 0));
    // Ascending absolute value; between equal values the highest position first.
    std::partial_sort(index.begin(), index.begin() + found, index.end(), [&](int a, int b) {
        const double va = std::fabs(values[a]), vb = std::fabs(values[b]);
        return va < vb || (va == vb && a > b);
    });
    int previous = -1;
    for (int i = 0; i < k; ++i) {
        if (i < found)
            previous = index[(size_t)i];
        outValues[i] = i < found ? std::fabs(values[previous]) : 1e50;
        if (outPositions)
            outPositions[i] = previous;
    }
}

void EigStartVectors(int n, int q, double* X, const int* dofFlags) {
    // Equations without a node or without an element cannot carry a trial vector.
    int c = 0;
    for (int r = 0; r < n; ++r) {
        if (dofFlags[r] == -1 || !eig.eliminated[(size_t)r]) {
            eig.pivot[(size_t)r] = 1e-10;
            eig.bDiagonal[(size_t)r] = 1e-30;
        }
        if (dofFlags[r] != 0 || !eig.eliminated[(size_t)r])
            ++c;
    }
    // Pivot / B-diagonal ratios. An equation without a B diagonal (an axial or torsional
    // DOF of a beam in buckling, a massless DOF in vibration) never starts a trial vector: its
    // vector would have no B part (a zero diagonal of the projected B), so it sorts last.
    std::vector<double> ratio((size_t)n);
    for (int r = 0; r < n; ++r)
        ratio[(size_t)r] = eig.bDiagonal[(size_t)r] != 0
                               ? eig.pivot[(size_t)r] / eig.bDiagonal[(size_t)r]
                               : HUGE_VAL;
    // The c + q smallest.
    const int picks = std::min(c + q, n);
    std::vector<double> picked((size_t)picks);
    std::vector<int> position((size_t)picks);
    EigSelectSmallest(n, picks, ratio.data(), picked.data(), position.data());
    // Column 0: the B diagonal; then unit vectors at the free picks, smallest first.
    std::fill(X, X + (size_t)n * q, 0.0);
    for (int r = 0; r < n; ++r)
        X[(size_t)r * q] = eig.bDiagonal[(size_t)r];
    int column = 1;
    for (int i = 0; i < picks && column < q; ++i) {
        const int r = position[(size_t)i];
        if (r < 0 || dofFlags[r] != 0 || !eig.eliminated[(size_t)r] ||
            eig.bDiagonal[(size_t)r] == 0)
            continue;
        if (i > 0 && position[(size_t)i - 1] == r)
            continue; // a repeated position of an exhausted selection
        X[(size_t)r * q + column++] = 1.0;
    }
}

void EigProjectBlock(const double* X, FILE* file, double* out, int n, int q) {
    std::fill(out, out + (size_t)q * q, 0.0);
    Rewind(file);
    std::vector<double> row((size_t)q);
    for (int r = 0; r < n; ++r) {
        ReadDoubles(file, row.data(), (size_t)q);
        const double* x = X + (size_t)r * q;
        for (int a = 0; a < q; ++a) {
            if (x[a] == 0)
                continue;
            for (int b = a; b < q; ++b)
                out[a * q + b] += x[a] * row[(size_t)b];
        }
    }
    for (int a = 0; a < q; ++a)
        for (int b = 0; b < a; ++b)
            out[a * q + b] = out[b * q + a];
}

void EigMassTimesBlock(const double* X) {
    const int q = W.rhsColumns;
    const int width = std::max(W.maxFrontWidth, 1);
    const int dpn = W.dofsPerNode;
    // The scratch files of the factor and of the block.
    FILE* t3 = OpenScratch(FrontT3);
    FILE* t9 = OpenScratch(FrontT9);
    FILE* t20 = OpenScratch(FrontT20);
    Rewind(t3);
    Rewind(t9);
    std::vector<int> slot, widthAt;
    ReadEliminationTables(slot, widthAt);
    // The Xbar values of the front slots and the partial products.
    std::vector<double> front((size_t)width * q, 0.0), partial((size_t)width * q, 0.0);
    std::vector<double> row((size_t)width), result((size_t)q);
    std::vector<int> codes((size_t)std::max(W.maxElementDofs, 1));
    // Element by element, as the factor was built.
    for (int e = 0; e < W.elementCount; ++e) {
        if (W.elementNodeCounts[e] <= 0)
            continue;
        ReadInts(t3, codes.data(), codes.size());
        const int count = W.elementNodeCounts[e] * dpn;
        for (int m = 0; m < count; ++m) {
            const int dof = std::abs(codes[m]) - 1;
            std::copy_n(X + (size_t)dof * q, q, &front[(size_t)slot[dof] * q]);
        }
        for (int m = 0; m < count; ++m) {
            if (codes[m] >= 0)
                continue;
            const int dof = -codes[m] - 1;
            const int s = slot[dof], w = widthAt[dof];
            ReadDoubles(t9, row.data(), (size_t)w);
            const double* xs = &front[(size_t)s * q];
            for (int k = 0; k < q; ++k) {
                // Row s of B times Xbar: the entries still in the front (this row) plus
                // those of equations eliminated earlier (accumulated in partial).
                double sum = 0;
                for (int l = 0; l < w; ++l)
                    sum += row[(size_t)l] * front[(size_t)l * q + k];
                result[(size_t)k] = sum + partial[(size_t)s * q + k];
                for (int l = 0; l < w; ++l)
                    if (l != s)
                        partial[(size_t)l * q + k] += row[(size_t)l] * xs[k];
                partial[(size_t)s * q + k] = 0;
            }
            if (fseeko(t20, (off_t)dof * q * (off_t)sizeof(double), SEEK_SET) != 0)
                FatalStop(StopResources);
            WriteDoubles(t20, result.data(), (size_t)q);
        }
    }
    if (fflush(t20) != 0)
        FatalStop(StopFile);
}

void EigCombineBlock(const double* Y, const double* Q, FILE* file, int n, int q) {
    Rewind(file);
    std::vector<double> row((size_t)q);
    for (int r = 0; r < n; ++r) {
        const double* y = Y + (size_t)r * q;
        for (int b = 0; b < q; ++b) {
            double sum = 0;
            for (int a = 0; a < q; ++a)
                sum += y[a] * Q[a * q + b];
            row[(size_t)b] = sum;
        }
        WriteDoubles(file, row.data(), (size_t)q);
    }
    if (fflush(file) != 0)
        FatalStop(StopFile);
}

int EigTestConvergence(int p, int q, int* order, const double* estimates, double* converged) {
    std::vector<double> magnitude((size_t)p);
    EigSelectSmallest(q, p, estimates, magnitude.data(), order);
    int done = 1;
    for (int l = 0; l < p; ++l) {
        const double value = estimates[order[l]];
        const double change = value != 0 ? (value - converged[l]) / value : value - converged[l];
        if (std::fabs(change) > kEigTolerance)
            done = 0;
        converged[l] = value;
    }
    return done;
}

void EigSturmCheck(int p, const double* converged) {
    MsgPrint("Sturm Sequence Check Running ... \n");
    const int c = SolAssembleEigen(-1.1 * converged[p - 1], 1);
    if (c < p)
        MsgPrintf("Warning! no. of negative diagonal < subspace results! (actual count = %d, "
                  "number requested=%d)\n",
                  c, p);
    else if (c > p)
        MsgPrintf("Warning : missing eigenvalues (actual count = %d, number requested=%d)!\n", c,
                  p);
    else
        MsgPrint("No error found in Sturm Sequence Check!\n");
}

// The driver ---------------------------------------------------------------------------------

int EigBlockWidth(int p, int n) {
    p = std::max(p, 1);
    return std::max(1, std::min(std::min(p + 8, 2 * p), n));
}

namespace {

// Stores the results: eigenvalues, mode norms and mode records.
// X holds the last solved block, order the columns of the p modes.
void StoreModes(int p, int q, const double* X, const int* order, const double* values) {
    const int dpn = W.dofsPerNode;
    EigModel.putEigenvalues(values, p);
    const int translations = std::min(W.fieldDimension, dpn);
    std::vector<double> norm((size_t)p, 0.0);
    for (int node = W.firstNode; node < W.nodeEnd; ++node) {
        if (!SolModel.hasNode(node))
            continue;
        for (int i = 0; i < translations; ++i) {
            const size_t r = (size_t)(node - W.firstNode) * dpn + i;
            if (W.dofFlags[r] != 0)
                continue;
            for (int l = 0; l < p; ++l) {
                const double x = X[r * q + order[l]];
                norm[(size_t)l] += x * x;
            }
        }
    }
    for (double& value : norm)
        value = value > 0 ? std::sqrt(value) : 1.0;

    const int V = EigModel.resultWidth();
    const int size = p * V;
    EigModel.createModeTable(size, W.nodeEnd);
    std::vector<double> record((size_t)std::max(size, 1));
    for (int node = W.firstNode; node < W.nodeEnd; ++node) {
        if (!SolModel.hasNode(node))
            continue;
        std::fill(record.begin(), record.end(), 0.0);
        for (int i = 0; i < dpn; ++i) {
            const size_t r = (size_t)(node - W.firstNode) * dpn + i;
            if (W.dofFlags[r] != 0 || W.dofMap[i] >= V)
                continue;
            for (int l = 0; l < p; ++l)
                record[(size_t)l * V + W.dofMap[i]] = X[r * q + order[l]] / norm[(size_t)l];
        }
        EigModel.putModeRecord(node, record.data(), size);
    }
    EigModel.updateDependentDofs(p);
}

void RunSubspaceIteration(int p, int q) {
    const int n = W.equationCount;
    const int* flags = W.dofFlags;

    // Factorise K + sigma B (the pivot and B-diagonal copies are kept).
    SolAssembleEigen(kEigShift, 0);

    // The block cannot be wider than the free equations that occur in elements and carry a
    // B diagonal (the start vectors are taken among them).
    int freeCount = 0, carrying = 0;
    for (int r = 0; r < n; ++r)
        if (flags[r] == 0 && eig.eliminated[(size_t)r]) {
            ++freeCount;
            if (eig.bDiagonal[(size_t)r] != 0)
                ++carrying;
        }
    if (q > carrying)
        q = carrying;
    if (q <= 0 && freeCount > 0) {
        // Free equations, but none with mass (modal) or stress stiffness (buckling).
        MsgPrint("Zero diagonal encounterred! Check mass density (modal) or stress state "
                 "(instability buckling)!\n");
        FatalStop(StopComputation);
    }
    if (q <= 0)
        EigJacobi(nullptr, nullptr, nullptr, nullptr, 0, 1); // the empty-problem stop
    if (p > q) {
        if (carrying < freeCount)
            MsgPrintf("Warning! %d of the model's %d free degrees of freedom carry mass (modal) "
                      "or stress stiffness (buckling); %d modes are computed.\n",
                      carrying, freeCount, q);
        else
            MsgPrintf("Warning! The model has %d free degrees of freedom; %d modes are "
                      "computed.\n",
                      freeCount, q);
        p = q;
    }
    W.rhsColumns = q;

    // Work arrays.
    const size_t qq = (size_t)q * q;
    std::vector<double> Kp(qq), Bp(qq), Q(qq), lambda((size_t)q), converged((size_t)p, 0.0);
    std::vector<int> order((size_t)q, 0);
    double* X = MemAllocDoublesAlt((uint64_t)n * (uint64_t)q);
    std::unique_ptr<double, void (*)(double*)> holdX(X, [](double* x) { MemFreeDoubles(x); });

    // The first block, into .t20.
    EigStartVectors(n, q, X, flags);
    FILE* t20 = FrontCreateScratch(FrontT20);
    WriteDoubles(t20, X, (size_t)n * q);
    if (fflush(t20) != 0)
        FatalStop(StopFile);

    // Iterations.
    bool done = false;
    for (int i = 1; i <= kEigMaxIterations && !done; ++i) {
        Rewind(t20);
        ReadDoubles(t20, X, (size_t)n * q); // Y
        FrontForwardRhs(X, i);              // Xbar = (K + sigma B)^-1 Y
        BackSubstitution(X, i);
        EigProjectBlock(X, t20, Kp.data(), n, q);                       
        EigMassTimesBlock(X);                                           
        EigProjectBlock(X, t20, Bp.data(), n, q);                       
        EigJacobi(Kp.data(), Bp.data(), lambda.data(), Q.data(), q, i); 
        done = EigTestConvergence(p, q, order.data(), lambda.data(), converged.data()) != 0;
        if (done)
            break;
        if (i == kEigMaxIterations) {
            // Keep Xbar in X: the modes are taken from the last solved block.
            MsgPrintInt("Warning! Subspace iteration did not converge; the estimates of "
                        "iteration",
                        i);
            break;
        }
        Rewind(t20); // Y = (B Xbar) Q
        ReadDoubles(t20, X, (size_t)n * q);
        EigCombineBlock(X, Q.data(), t20, n, q);
    }

    // The mode table.
    std::vector<double> values((size_t)p);
    if (IsModalType(EigModel.analysisType())) {
        EigSturmCheck(p, converged.data());
        MsgPrint("Mode   Hertz(Cycles/sec)  Frequency(rad/sec)  Period(sec)\n");
        for (int j = 0; j < p; ++j) {
            const double omega = std::sqrt(std::fabs(converged[(size_t)j] - kEigShift));
            const double period = omega > 1e-30 ? 6.283185308 / omega : 1e50;
            values[(size_t)j] = omega / 6.283185308;
            MsgPrintf("%4d  %13.6e  %13.6e  %13.6e\n", j + 1, values[(size_t)j], omega, period);
        }
    } else {
        MsgPrint("Mode  Eigenvalue/Multiplier\n");
        for (int j = 0; j < p; ++j) {
            values[(size_t)j] = -(converged[(size_t)j] - kEigShift);
            MsgPrintf("%4d  %11.6e\n", j + 1, values[(size_t)j]);
        }
        // A multiplier that is not a positive number is no buckling load of the model.
        for (int j = 0; j < p; ++j)
            if (!(values[(size_t)j] > 0 && std::isfinite(values[(size_t)j]))) {
                MsgPrintf("Error! Buckling mode %d has the load factor %g: the load applied has "
                          "no positive buckling factor there (it may be a tension or no load "
                          "at all).\n",
                          j + 1, values[(size_t)j]);
                FatalStop(StopInput);
            }
    }
    // to 11.
    StoreModes(p, q, X, order.data(), values.data());
}

} // namespace

EigModelRecord EigModel{};

void EigSubspaceIteration(int p, int q) {
    const EigModelRecord& m = EigModel;
    if (!m.analysisType || !m.resultWidth || !m.putEigenvalues || !m.createModeTable ||
        !m.putModeRecord || !m.updateDependentDofs) {
        MsgPrint("Error! The eigen solver is not connected to the model.\n");
        FatalStop(StopInput);
    }
    FreeEigWorkspace();
    try {
        RunSubspaceIteration(std::max(p, 1), q);
    } catch (...) {
        FreeEigWorkspace();
        throw;
    }
    FreeEigWorkspace();
}
