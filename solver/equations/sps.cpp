// Sparse direct driver on the SPOOLES library.
//
// Design note. One system at a time lives in the tables of `S` below:
//   1. `inpmtx` exists from SpsInit until its factorisation succeeds (or SpsFree); entries
//      go in by rows, one triangle only (row <= column), since the library is told the
//      matrix is symmetric.
//   2. `etree`, the permutations, `symbfac`, `frontmtx` and `mtxmanager` (and with threads
//      `owners`) exist together: from a factorisation with refactor 1 until
//      SpsFree. `hasFactor` says so.
//   3. `diag` (kept as long as `inpmtx`) holds the assembled diagonal (real and imaginary parts) of
//   every equation in
//      the caller's numbering; the singular check compares each pivot of D with it, because
//      the library factorises a singular matrix (a body without support) without complaint
//      when round-off leaves a tiny pivot.
// The library's headers define macros (FREE, ALLOCATE, MARKTIME): they are included here
// only, inside extern "C" (they carry no C linkage of their own).

#include "equations/sps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "core/text.h"

extern "C" {
#include <spooles/FrontMtx.h>
#include <spooles/MT/spoolesMT.h>
#include <spooles/SymbFac.h>
#include <spooles/misc.h>
}

SpsParamsRecord SpsParams;
SpsStatsRecord SpsStats;

namespace {

struct SpsStateRecord {
    InpMtx* inpmtx = nullptr;     // input matrix (by rows until the factorisation)
    int type = SPOOLES_REAL;      // SPOOLES_REAL or SPOOLES_COMPLEX
    int maxVectors = 0;           // equations of the input matrix
    std::vector<double> diag;     // assembled diagonal: 2 values (re, im) per equation
    ETree* etree = nullptr;       // front tree of the ordering
    IV* oldToNew = nullptr;       // permutation old -> new
    IV* newToOld = nullptr;       // permutation new -> old
    IVL* symbfac = nullptr;       // symbolic factorisation
    FrontMtx* frontmtx = nullptr; // the factor
    SubMtxManager* mtxmanager = nullptr;
    IV* owners = nullptr;         // fronts -> threads (threaded factor only)
    int threads = 1;              // threads of the held factor
    bool hasFactor = false;       // the objects of note 2 are complete
    FILE* msgFile = nullptr;      // the library's message file (null: stderr)
};
SpsStateRecord S;

FILE* MessageFile() {
    return S.msgFile ? S.msgFile : stderr;
}

double Seconds(double startMs) {
    return (TimeMilliseconds() - startMs) / 1000.0;
}

// Frees the factor objects of design note 2.
void FreeFactor() {
    if (S.owners)
        IV_free(S.owners);
    if (S.frontmtx)
        FrontMtx_free(S.frontmtx);
    if (S.mtxmanager)
        SubMtxManager_free(S.mtxmanager);
    if (S.symbfac)
        IVL_free(S.symbfac);
    if (S.oldToNew)
        IV_free(S.oldToNew);
    if (S.newToOld)
        IV_free(S.newToOld);
    if (S.etree)
        ETree_free(S.etree);
    S.owners = nullptr;
    S.frontmtx = nullptr;
    S.mtxmanager = nullptr;
    S.symbfac = nullptr;
    S.oldToNew = nullptr;
    S.newToOld = nullptr;
    S.etree = nullptr;
    S.hasFactor = false;
}

// Builds the graph of the input matrix from its full adjacency (n vertices).
void FullAdjacency(int n, Graph* graph) {
    IVL* adjacency = InpMtx_fullAdjacency(S.inpmtx);
    int edges = IVL_tsize(adjacency);
    Graph_init2(graph, 0, n, 0, edges, n, edges, adjacency, nullptr, nullptr);
}

// Orders the input matrix, permutes it into chevron form and sets up the front matrix.
void OrderAndSetUp(int n, int threads, int lockFlag) {
    double t0 = TimeMilliseconds();
    InpMtx_changeStorageMode(S.inpmtx, INPMTX_BY_VECTORS);
    Graph* graph = Graph_new();
    FullAdjacency(n, graph);
    // DOFs of one node share their adjacency: ordering the graph of such groups (weighted
    // by their size) gives the same kind of ordering much faster; it is then expanded.
    IV* groups = Graph_equivMap(graph);
    int groupCount = IV_max(groups) + 1;
    if (SpsParams.compressGraph && groupCount < n) {
        Graph* compressed = Graph_compress2(graph, groups, 1);
        ETree* tree =
            orderViaBestOfNDandMS(compressed, SpsParams.maxDomainSize, SpsParams.maxZeros,
                                  SpsParams.maxFrontSize, SpsParams.seed, 0, MessageFile());
        S.etree = ETree_expand(tree, groups);
        ETree_free(tree);
        Graph_free(compressed);
    } else {
        S.etree = orderViaBestOfNDandMS(graph, SpsParams.maxDomainSize, SpsParams.maxZeros,
                                        SpsParams.maxFrontSize, SpsParams.seed, 0, MessageFile());
    }
    IV_free(groups);
    Graph_free(graph);
    S.oldToNew = ETree_oldToNewVtxPerm(S.etree);
    S.newToOld = ETree_newToOldVtxPerm(S.etree);
    ETree_permuteVertices(S.etree, S.oldToNew);
    InpMtx_permute(S.inpmtx, IV_entries(S.oldToNew), IV_entries(S.oldToNew));
    InpMtx_mapToUpperTriangle(S.inpmtx);
    InpMtx_changeCoordType(S.inpmtx, INPMTX_BY_CHEVRONS);
    InpMtx_changeStorageMode(S.inpmtx, INPMTX_BY_VECTORS);
    SpsStats.orderSeconds = Seconds(t0);

    t0 = TimeMilliseconds();
    S.symbfac = SymbFac_initFromInpMtx(S.etree, S.inpmtx);
    SpsStats.fronts = ETree_nfront(S.etree);
    S.threads = 1;
    if (threads >= 2) {
        S.threads = std::max(1, std::min(threads, SpsStats.fronts));
        DV* cumops = DV_new();
        DV_init(cumops, S.threads, nullptr);
        S.owners = ETree_ddMap(S.etree, S.type, SPOOLES_SYMMETRIC, cumops, 1.0 / (2.0 * S.threads));
        DV_free(cumops);
    }
    S.mtxmanager = SubMtxManager_new();
    SubMtxManager_init(S.mtxmanager, lockFlag, 0);
    S.frontmtx = FrontMtx_new();
    FrontMtx_init(S.frontmtx, S.etree, S.symbfac, S.type, SPOOLES_SYMMETRIC, FRONTMTX_DENSE_FRONTS,
                  SPOOLES_NO_PIVOTING, lockFlag, 0, nullptr, S.mtxmanager, 0, MessageFile());
    SpsStats.symbolicSeconds = Seconds(t0);
}

// The largest assembled diagonal magnitude.
double LargestDiagonal() {
    double largest = 0;
    for (int i = 0; i < S.maxVectors; ++i)
        largest = std::max(largest, std::hypot(S.diag[2 * i], S.diag[2 * i + 1]));
    return largest;
}

// Tests every pivot of D against the assembled diagonal of its row. Returns the caller's
// equation of the first zero pivot, -1 when all pivots are sound.
int FindZeroPivot() {
    const double largest = LargestDiagonal();
    const int* newToOld = IV_entries(S.newToOld);
    const int fronts = FrontMtx_nfront(S.frontmtx);
    for (int J = 0; J < fronts; ++J) {
        SubMtx* d = FrontMtx_diagMtx(S.frontmtx, J);
        if (!d)
            continue;
        int count = 0;
        double* entries = nullptr;
        SubMtx_diagonalInfo(d, &count, &entries);
        int columnCount = 0;
        int* columns = nullptr;
        FrontMtx_columnIndices(S.frontmtx, J, &columnCount, &columns);
        count = std::min(count, columnCount);
        for (int k = 0; k < count; ++k) {
            double pivot = S.type == SPOOLES_COMPLEX
                               ? std::hypot(entries[2 * k], entries[2 * k + 1])
                               : std::fabs(entries[k]);
            int row = newToOld[columns[k]];
            double scale = std::hypot(S.diag[2 * row], S.diag[2 * row + 1]);
            if (scale == 0)
                scale = largest;
            if (!(pivot > SpsParams.pivotTolerance * scale))
                return row;
        }
    }
    return -1;
}

// Numeric factorisation of the set-up front matrix. Returns 0, -1 (singular) or -2 (error
// front); writes the library's verdict to the message file.
int Factorise(int lockFlag) {
    double t0 = TimeMilliseconds();
    ChvManager* chvmanager = ChvManager_new();
    ChvManager_init(chvmanager, lockFlag, 1);
    double cpus[10] = {};
    int stats[20] = {};
    int error = -1;
    Chv* rootchv;
    if (S.threads >= 2)
        rootchv = FrontMtx_MT_factorInpMtx(S.frontmtx, S.inpmtx, SpsParams.tau,
                                           SpsParams.dropTolerance, chvmanager, S.owners, 0, &error,
                                           cpus, stats, 0, MessageFile());
    else
        rootchv =
            FrontMtx_factorInpMtx(S.frontmtx, S.inpmtx, SpsParams.tau, SpsParams.dropTolerance,
                                  chvmanager, &error, cpus, stats, 0, MessageFile());
    ChvManager_free(chvmanager);
    SpsStats.badPivotRow = -1;
    int result = 0;
    if (rootchv != nullptr) {
        result = -1;
    } else if (error >= 0) {
        fprintf(MessageFile(), "\nerror encountered at front %d", error);
        result = -2;
    } else {
        SpsStats.badPivotRow = FindZeroPivot();
        if (SpsStats.badPivotRow >= 0)
            result = -1;
    }
    if (result == -1)
        fprintf(MessageFile(), "\n matrix found to be singular\n");
    if (result == 0) {
        FrontMtx_postProcess(S.frontmtx, 0, MessageFile());
        SpsStats.factorEntries = (int64_t)S.frontmtx->nentD + S.frontmtx->nentL + S.frontmtx->nentU;
        S.hasFactor = true;
        // The solves need the factor only: release the input matrix.
        InpMtx_free(S.inpmtx);
        S.inpmtx = nullptr;
        S.diag.clear();
        S.diag.shrink_to_fit();
    }
    SpsStats.threads = S.threads;
    SpsStats.factorSeconds = Seconds(t0);
    return result;
}

// Solves with the held factor; rhs and imaginary as SpsDirectSolve.
void SolveWithFactor(double* rhs, double* imaginary, int n, int columns) {
    double t0 = TimeMilliseconds();
    DenseMtx* b = DenseMtx_new();
    DenseMtx_init(b, S.type, 0, 0, n, columns, 1, n);
    DenseMtx_zero(b);
    DenseMtx* x = DenseMtx_new();
    DenseMtx_init(x, S.type, 0, 0, n, columns, 1, n);
    DenseMtx_zero(x);
    for (int c = 0; c < columns; ++c)
        for (int j = 0; j < n; ++j) {
            if (S.type == SPOOLES_COMPLEX)
                DenseMtx_setComplexEntry(b, j, c, rhs[(size_t)c * n + j], 0.0);
            else
                DenseMtx_setRealEntry(b, j, c, rhs[(size_t)c * n + j]);
        }
    DenseMtx_permuteRows(b, S.oldToNew);
    double cpus[10] = {};
    // The solve runs on one thread: the library's threaded solve returned wrong solutions now
    // and then (a few in a hundred on small grids with 4 or 6 threads, found by the residual
    // test) and was slower than the serial solve at every size measured.
    FrontMtx_solve(S.frontmtx, x, b, S.mtxmanager, cpus, 0, MessageFile());
    DenseMtx_permuteRows(x, S.newToOld);
    for (int c = 0; c < columns; ++c)
        for (int j = 0; j < n; ++j) {
            size_t k = (size_t)c * n + j;
            if (S.type == SPOOLES_COMPLEX) {
                double im = 0;
                DenseMtx_complexEntry(x, j, c, &rhs[k], &im);
                if (imaginary)
                    imaginary[k] = im;
            } else {
                DenseMtx_realEntry(x, j, c, &rhs[k]);
            }
        }
    DenseMtx_free(b);
    DenseMtx_free(x);
    SpsStats.solveSeconds = Seconds(t0);
}

} // namespace

void SpsInit(int maxVectors, FILE* logFile, int route) {
    SpsFree();
    S.msgFile = logFile;
    S.type = route == 5 ? SPOOLES_COMPLEX : SPOOLES_REAL;
    S.maxVectors = std::max(maxVectors, 0);
    S.diag.assign(2 * (size_t)S.maxVectors, 0.0);
    S.inpmtx = InpMtx_new();
    InpMtx_init(S.inpmtx, INPMTX_BY_ROWS, S.type, 0, S.maxVectors);
}

void SpsAddEntry(int i, int j, double re, double im) {
    assert(S.inpmtx && i >= 0 && j >= 0 && i < S.maxVectors && j < S.maxVectors);
    if (i == j) {
        S.diag[2 * (size_t)i] += re;
        S.diag[2 * (size_t)i + 1] += im;
    }
    int row = std::min(i, j), column = std::max(i, j);
    if (S.type == SPOOLES_COMPLEX)
        InpMtx_inputComplexEntry(S.inpmtx, row, column, re, im);
    else
        InpMtx_inputRealEntry(S.inpmtx, row, column, re);
}

void SpsAddRealEntries(int equation, int width, const double* row, const int* slotEquation) {
    for (int s = 0; s < width; ++s)
        if (row[s] != 0)
            SpsAddEntry(equation, slotEquation[s], row[s], 0.0);
}

void SpsAddComplexEntries(int equation, int width, const double* stiffnessRow,
                          const double* massRow, const double* dampingRow, const int* slotEquation,
                          double t, double tSquared) {
    for (int s = 0; s < width; ++s) {
        double k = stiffnessRow[s];
        double m = massRow ? massRow[s] : 0.0;
        double c = dampingRow ? dampingRow[s] : 0.0;
        if (k == 0 && m == 0 && c == 0)
            continue;
        SpsAddEntry(equation, slotEquation[s], k - m * tSquared, c * t);
    }
}

int SpsEntryCount() {
    return S.inpmtx ? InpMtx_nent(S.inpmtx) : 0;
}

int SpsHasFactor() {
    return S.hasFactor ? 1 : 0;
}

int SpsDirectSolve(double* rhs, double* imaginary, int n, int columns, int refactor, int keepFactor,
                   int threads) {
    if (n <= 0) { // nothing to solve: no equation is active
        if (keepFactor == 0)
            SpsFree();
        return 0;
    }
    if (refactor == 1) {
        if (!S.inpmtx)
            return -2;
        FreeFactor();
        // The factorisation runs on one thread as well: under load the library's threaded
        // factorisation returned wrong factors now and then (relative residuals of several
        // per cent on a small grid, found by the residual test), and a wrong answer is not
        // worth the time it saves.
        threads = 1;
        int lockFlag = threads >= 2 ? LOCK_IN_PROCESS : NO_LOCK;
        OrderAndSetUp(n, threads, lockFlag);
        int result = Factorise(lockFlag);
        if (result != 0) {
            SpsFree();
            return result;
        }
    } else if (!S.hasFactor) {
        return -3;
    }
    SolveWithFactor(rhs, imaginary, n, columns);
    if (keepFactor == 0)
        SpsFree();
    return 0;
}

void SpsFree() {
    FreeFactor();
    if (S.inpmtx)
        InpMtx_free(S.inpmtx);
    S.inpmtx = nullptr;
    S.maxVectors = 0;
    S.diag.clear();
    S.diag.shrink_to_fit();
}
