// VIVIRI library binding: loading, registration and the call-backs the library pulls the
// model through.
//
// Design note. `PcgBinding` holds the library handle with its seven entries and the cursors
// of the call-backs. Invariants:
// Each cursor walks one pass (elements 1 .. elementCount - 1, materials, fixed DOFs,
//      loads) and returns to its start value when the pass ends, so the library may walk
//      the model again in the next solve; PcgRunSolve also resets them before each solve, so
//      a pass that the library left unfinished does not shift the next one.
// Towards the library nodes are model indices and the equation index of DOF i of node k
//      is dofsPerNode x (k - 1) + i + 1; element matrices are packed lower triangles by rows.
// The call-backs only read SolverWorkspace and PcgRoute; they run on the analysis
//      thread inside the library's solve, one solve at a time.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"
#include "equations/sol.h"
#include "equations/viviri.h"
#include "viviri/viviri.h"
#include "win/module.h"

PcgBindingRecord PcgBinding;

const char* const kPcgLibraryFile = "libviviri-8.0-x64.so";
const char* const kPcgEntryNames[7] = {"initFuncPtrs",  "initFuncPtrs1",          "initInterfaceFuncPtrs",
                                       "viviriViaFuncs", "initFuncPtrs2",         "initInterfaceFuncPtrs2",
                                       "abortpcg"};

namespace {

SolverWorkspaceRecord& W = SolverWorkspace;
PcgBindingRecord& B = PcgBinding;

constexpr int kContactElementType = 0x400000FF;
// Node order of a tetra10 under the fast multiplication mode.
constexpr int kTetra10FastOrder[10] = {0, 2, 5, 9, 1, 4, 3, 6, 7, 8};

// The lines printed when an entry is missing.
const char* const kMissingEntryText[7] = {
    "Could not get the address of initFuncPtrs in solver dll!",
    "Could not get the address of initFuncPtrs1",
    "Could not get the address of initInterfaceFuncPtrs in solver dll!",
    "Could not get the address of viviriViaFuncs in solver dll!",
    "Could not get the address of initFuncPtrs2 in solver dll!",
    "Could not get the address of initInterfaceFuncPtrs2 in solver dll!",
    "Could not get the address of abortpcg in solver dll!"};

// The node of an element table cell, without its last-appearance mark.
inline int NodeOf(int cell) {
    return cell < 0 ? ~cell : cell;
}
inline const int* ElementRow(int e) {
    return W.elementNodeTable + (size_t)e * W.maxNodesPerElement;
}
// Equation index towards the library (1-based, from node 1).
inline int LibraryEquation(int node, int i) {
    return W.dofsPerNode * (node - 1) + i + 1;
}
// Equation of the workspace arrays (from the first node).
inline size_t Equation(int node, int i) {
    return (size_t)(node - W.firstNode) * W.dofsPerNode + i;
}
inline size_t Packed(int r, int c) {
    return (size_t)r * (r + 1) / 2 + c;
}

// Moves an element cursor: back to 1 when the next value reaches the element count.
void AdvanceElementCursor(int& cursor) {
    cursor = cursor + 1 >= W.elementCount ? 1 : cursor + 1;
}

int HighestMaterial() {
    return MdbLastIndex(db_material_type, nullptr, 0);
}

bool IsAxisymmetric() {
    return MdbLastIndex(db_opt_axisymmetric, nullptr, 0) >= 0;
}

// Library element code of a model element type (0: unknown).
int ElementCode(int type) {
    const bool solid = W.fieldDimension > 2, axisym = IsAxisymmetric();
    switch (type) {
    case db_rod:
        return solid ? 8 : 1;
    case db_beam:
        return solid ? 4 : 3;
    case db_quad4:
        return axisym ? 25 : 42;
    case db_quad9:
    case db_quad16:
        return axisym ? 83 : 82;
    case db_tri3:
    case db_tri6:
        return axisym ? 25 : 2;
    case db_tetra4:
        return 94;
    case db_tetra10:
        return 92;
    case db_hexa8:
        return 45;
    case db_hexa27:
    case db_hexa64:
        return 95;
    case db_shell3:
    case db_shell4:
        return 63;
    case db_shell6:
    case db_shell9:
    case db_shell16:
        return 93;
    case 24:
        return solid ? 95 : 82;
    case kContactElementType:
        return solid ? 48 : 49;
    default:
        return 0;
    }
}

// The element type: the first value of the element's record of database 224 (0 without).
int ElementType(int e) {
    int type = 0, count = 0;
    int* nodes = nullptr;
    MdbGetEnrichedElement(e, type, count, nodes);
    return type;
}

bool IsContactElement(int e) {
    return ElementType(e) == kContactElementType;
}

// Reports the first node as the element's only node (an element set without a record).
void FirstNodeOnly(int* nodeCount, int* nodes) {
    *nodeCount = 1;
    nodes[0] = W.firstNode;
}

void CopyDofCodes(int* dofsPerNode, int* dofCodes) {
    *dofsPerNode = W.dofsPerNode;
    std::copy(PcgRoute.dofCodes, PcgRoute.dofCodes + W.dofsPerNode, dofCodes);
}

// The running assembled diagonal of the current element-matrix pass, per equation.
std::vector<double> assembledDiagonal;

// The none-op, pair, one, counting, zero, dummy and tiny call-backs of the registration.
void NoneOp() {}
void PairCallback(int* a, int* b) {
    *a = 1;
    *b = 0;
}
void OneCallback(int* v) {
    *v = 1;
}
int NoPairs(int* a, int* b) {
    *a = 0;
    *b = 0;
    return 0;
}
int ZeroCallback() {
    return 0;
}
double DummyValue(double* v) {
    *v = 1.2676506002282294e30; // 2^100
    return *v;
}
double TinyValue() {
    return 1e-30;
}
int FastModeQuery() {
    return PcgRoute.fastMultiply;
}
int MaterialHighestIndex() {
    return HighestMaterial();
}

template <typename T> T Entry(int i) {
    return reinterpret_cast<T>(B.entries[i]);
}

} // namespace

// Loading ---------------------------------------------------------------------------------

int PcgLoadLibrary() {
    const std::string path =
        B.libraryPath.empty() ? win::ExecutableFolder() + kPcgLibraryFile : B.libraryPath;
    if (!B.library) {
        // By absolute path only: a relative name would let the search path choose the file.
        // Once loaded, the library stays mapped (RTLD_NODELETE): its sparse factorisation
        // brings the OpenMP runtime (libgomp), which makes start-up allocations meant to
        // live as long as the process. Unloading it lost them and every later load made
        // them again; now a later load finds the same copy.
        if (path.empty() || path[0] != '/' ||
            !(B.library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))) {
            std::fprintf(stderr, "%s\n", ("Could not load the solver library " + path).c_str());
            return 0;
        }
    }
    for (int i = 0; i < 7; ++i) {
        B.entries[i] = ::dlsym(B.library, kPcgEntryNames[i]);
        if (!B.entries[i]) {
            std::fprintf(stderr, "%s\n", kMissingEntryText[i]);
            return 0;
        }
    }
    return 1;
}

int PcgRegisterCallbacks() {
    if (!PcgLoadLibrary())
        return 0;
    VivAnyFn none = NoneOp;
    Entry<VivInitFuncPtrsEntry>(0)(none, PcgIterationMonitor, PairCallback, none, none,
                                   PcgMemoryLimit);
    Entry<VivInitFuncPtrs1Entry>(1)(PcgSolveMode, PcgThreadUse, none, none, OneCallback, none,
                                    none, none);
    Entry<VivInitInterfaceEntry>(2)(
        PcgElementInfo, PcgElementMatrix, PcgNextFixedDof, PcgNextLoad, NoPairs, ZeroCallback,
        NoPairs, ZeroCallback, PcgJobName, none, none, DummyValue, nullptr, nullptr,
        ZeroCallback, nullptr, nullptr, TinyValue, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, FastModeQuery, PcgMaterialCount, PcgNextMaterial,
        MaterialHighestIndex);
    Entry<VivInitFuncPtrs2Entry>(4)(none, none, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
    Entry<VivInitInterface2Entry>(5)(PcgControlBlocks, PcgElementMass, PcgNextDensity, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return 1;
}

void PcgFreeLibrary() {
    if (B.library)
        ::dlclose(B.library);
    B.library = nullptr;
    std::fill(B.entries, B.entries + 7, nullptr);
}

int PcgCallSolve(int* nNodes, int* nElems, int* nDofPerNode, int* lDofPerNode,
                 double* pccgThresh, double* multiplierIter, int* multStepF, int* analysisType,
                 int* guessF, double* uInitVec, double* x, double* y, double* z, double* rxy,
                 double* ryz, double* rzx, int* norotF) {
    int status = 0;
    Entry<VivSolveEntry>(3)(nNodes, nElems, nDofPerNode, lDofPerNode, pccgThresh,
                            multiplierIter, multStepF, analysisType, guessF, uInitVec, x, y, z,
                            rxy, ryz, rzx, norotF, &status);
    return status;
}

// Plain call-backs --------------------------------------------------------------------------

void PcgIterationMonitor(long* count, double* state) {
    if (*count > 0 && *count % 1000 == 0)
        MsgPrintf("Warning! Near singular unstable model (insufficient constraints, softening, "
                  "etc). Iterative counts = %ld, ErrorNormSquare=%g\n",
                  *count, state[3]);
}

double PcgMemoryLimit() {
    return PcgRoute.memoryLimit;
}

int PcgSolveMode(int* mode) {
    const int m = PcgRoute.solveMode;
    *mode = m != 0 && ((m == 5 && SolModel.distortedElements() != 0) || PcgRoute.userTolerance)
                ? 1
                : m;
    return m;
}

int PcgThreadUse(int* multi, int* count) {
    const int t = SolModel.threadCount ? SolModel.threadCount() : 1;
    *multi = t > 1 ? 1 : 0;
    *count = t;
    return t;
}

const char* PcgJobName() {
    B.jobName = PathWithBase("");
    return B.jobName.c_str();
}

int PcgMaterialCount() {
    return HighestMaterial() + 1;
}

// Elements ----------------------------------------------------------------------------------

void PcgElementInfo(int* index, int* code, int* nodeCount, int* dofsPerNode, int* dofCodes,
                    int* material, int* nodes) {
    const int e = B.elementInfoCursor;
    *index = e;
    AdvanceElementCursor(B.elementInfoCursor);
    CopyDofCodes(dofsPerNode, dofCodes);
    if (e >= W.elementCount || W.elementNodeCounts[e] <= 0) {
        *code = 21;
        FirstNodeOnly(nodeCount, nodes);
        *material = 1;
        return;
    }
    const int type = ElementType(e);
    const int k = W.elementNodeCounts[e];
    const int* row = ElementRow(e);
    *nodeCount = k;
    if (PcgRoute.fastMultiply > 0 && type == db_tetra10 && k == 10) {
        for (int m = 0; m < 10; ++m)
            nodes[m] = NodeOf(row[kTetra10FastOrder[m]]);
    } else {
        for (int m = 0; m < k; ++m)
            nodes[m] = NodeOf(row[m]);
    }
    const int libraryCode = ElementCode(type);
    if (libraryCode == 0)
        MsgPrintInt("warning - element type unknow in pcglss, element no =", e);
    else
        *code = libraryCode;
    const int* materialRecord = MdbGetInts(db_element_materialtype, e, 0);
    *material = materialRecord ? materialRecord[0] + 1 : 1;
}

void PcgElementMatrix(int* index, int* dofCount, int* dofIndices, double* packed, double* rhs) {
    const int e = B.elementMatrixCursor;
    const int dpn = W.dofsPerNode;
    *index = e;
    if (e == 1) {
        // A new pass: the elements before the contact elements appended at the end.
        B.nonContactElements = W.elementCount;
        while (B.nonContactElements > 1 && IsContactElement(B.nonContactElements - 1))
            --B.nonContactElements;
        assembledDiagonal.assign((size_t)W.equationCount, 0.0);
    }
    AdvanceElementCursor(B.elementMatrixCursor);
    const int k = e < W.elementCount ? W.elementNodeCounts[e] : 0;
    if (k <= 0) {
        *dofCount = dpn;
        std::fill(packed, packed + Packed(dpn, 0), 0.0);
        for (int i = 0; i < dpn; ++i) {
            dofIndices[i] =
                W.dofFlags[Equation(W.firstNode, i)] == 0 ? LibraryEquation(W.firstNode, i) : 0;
            rhs[i] = 0;
        }
    } else {
        const int count = k * dpn;
        *dofCount = count;
        std::vector<double> full((size_t)W.maxElementDofs * W.maxElementDofs, 0.0);
        const int order = SolModel.loadElementMatrix(2, e, W.maxElementDofs, full.data());
        if (order != 0 && order != count) {
            MsgPrintInt("Error! Element matrix order does not match the element's DOFs:", e);
            FatalStop(StopResources);
        }
        for (int r = 0; r < count; ++r)
            for (int c = 0; c <= r; ++c)
                packed[Packed(r, c)] = order ? full[(size_t)r * count + c] : 0.0;
        const int* row = ElementRow(e);
        for (int m = 0; m < k; ++m) {
            const int node = NodeOf(row[m]);
            for (int i = 0; i < dpn; ++i) {
                const int g = m * dpn + i;
                const size_t eq = Equation(node, i);
                const bool free = W.dofFlags[eq] == 0;
                dofIndices[g] = free ? LibraryEquation(node, i) : 0;
                rhs[g] = 0;
                if (free)
                    assembledDiagonal[eq] += packed[Packed(g, g)];
            }
        }
        // Nodal diagonal additions at each node's last element, with the zero-diagonal guard.
        for (int m = 0; m < k; ++m) {
            if (row[m] >= 0)
                continue;
            const int node = ~row[m];
            const double* diagonal = SolModel.nodeRecord(SolNodeDiagonal, node);
            for (int i = 0; i < dpn; ++i) {
                const size_t eq = Equation(node, i);
                if (W.dofFlags[eq] != 0)
                    continue;
                const int g = m * dpn + i;
                const double add = diagonal ? diagonal[W.dofMap[i]] : 0.0;
                packed[Packed(g, g)] += add;
                assembledDiagonal[eq] += add;
                const double value = assembledDiagonal[eq], lhs = packed[Packed(g, g)];
                if (value <= 1e-20 && e < B.nonContactElements && lhs <= 1e-20) {
                    if (value == 0) {
                        B.zeroDiagonalCount += 1;
                        if (MsgLogFile)
                            std::fprintf(MsgLogFile,
                                         "Warning! Zero diagonal found at elem %d node %d DOF "
                                         "%d val=%g LHS=%g\n",
                                         e, node, i, value, lhs);
                    } else if (MsgLogFile) {
                        std::fprintf(MsgLogFile,
                                     "Warning! Near zero diagonal found at elem %d node %d DOF "
                                     "%d val=%g LHS=%g\n",
                                     e, node, i, value, lhs);
                    }
                    packed[Packed(g, g)] += 1e-15;
                }
            }
        }
    }
    if (B.elementMatrixCursor == 1) {
        // The pass has ended.
        if (B.zeroDiagonalCount > 0)
            MsgPrintInt("Warning! Near zero matrix diagonal found, total count=",
                        B.zeroDiagonalCount);
        B.zeroDiagonalCount = 0;
        assembledDiagonal.clear();
    }
}

void PcgElementMass(int* index, int* dofCount, int* dofIndices, double* packed) {
    const int e = B.elementMassCursor;
    const int dpn = W.dofsPerNode;
    *index = e;
    AdvanceElementCursor(B.elementMassCursor);
    const int k = e < W.elementCount ? W.elementNodeCounts[e] : 0;
    if (k <= 0) {
        *dofCount = 1;
        packed[0] = 0;
        dofIndices[0] = LibraryEquation(W.firstNode, 0);
        return;
    }
    const int count = k * dpn;
    *dofCount = count;
    std::vector<double> full((size_t)W.maxElementDofs * W.maxElementDofs, 0.0);
    const int order = SolModel.loadElementMatrix(3, e, W.maxElementDofs, full.data());
    if (order != 0 && order != count) {
        MsgPrintInt("Error! Element matrix order does not match the element's DOFs:", e);
        FatalStop(StopResources);
    }
    // Buckling: the library's form is K x = lambda G x with positive factors for the load
    // applied, so G is the geometric stiffness negated (compression makes it positive).
    const bool modal = PcgModalAnalysis();
    const double sign = modal ? 1.0 : -1.0;
    for (int r = 0; r < count; ++r)
        for (int c = 0; c <= r; ++c)
            packed[Packed(r, c)] = order ? sign * full[(size_t)r * count + c] : 0.0;
    const int* row = ElementRow(e);
    for (int m = 0; m < k; ++m) {
        const int node = NodeOf(row[m]);
        for (int i = 0; i < dpn; ++i)
            dofIndices[m * dpn + i] = LibraryEquation(node, i);
        if (row[m] >= 0 || !modal)
            continue;
        // Nodal inertia at the node's last element, on its first `dimension` DOFs.
        if (const double* inertia = SolModel.nodeRecord(SolNodeMass, node))
            for (int i = 0; i < std::min(W.fieldDimension, dpn); ++i)
                packed[Packed(m * dpn + i, m * dpn + i)] += inertia[i];
    }
}

// Fixed DOFs and loads ------------------------------------------------------------------------

int PcgNextFixedDof(int* node, int* dofCode, double* value) {
    const int dpn = W.dofsPerNode;
    *value = 0;
    // Every DOF of the nodes below the first node.
    if (B.fixedNodeCursor < W.firstNode) {
        *node = B.fixedNodeCursor;
        *dofCode = PcgRoute.dofCodes[B.fixedMember];
        if (++B.fixedMember == dpn) {
            B.fixedMember = 0;
            ++B.fixedNodeCursor;
        }
        return 0;
    }
    // The flagged DOFs of the equation range, in equation order.
    const int end = (W.nodeEnd - W.firstNode) * dpn;
    while (B.fixedPosition < end) {
        const int position = B.fixedPosition++;
        if (W.dofFlags[position] != 0) {
            *node = W.firstNode + position / dpn;
            *dofCode = PcgRoute.dofCodes[position % dpn];
            return 0;
        }
    }
    B.fixedNodeCursor = 1;
    B.fixedPosition = 0;
    B.fixedMember = 0;
    return 1;
}

int PcgNextLoad(int* node, int* dofCode, double* value) {
    const int dpn = W.dofsPerNode;
    const int end = (W.nodeEnd - W.firstNode) * dpn;
    while (B.loadPosition < end) {
        const int position = B.loadPosition++;
        if (W.dofFlags[position] == 0) {
            *node = W.firstNode + position / dpn;
            *dofCode = PcgRoute.dofCodes[position % dpn];
            *value = W.rhs ? W.rhs[(size_t)position * W.rhsColumns] : 0.0;
            return 0;
        }
    }
    B.loadPosition = 0;
    return 1;
}

// Materials -----------------------------------------------------------------------------------

namespace {

// The first `count` values of record m of a property database (false when absent or short).
bool PropertyValues(int db, int m, int count, double* out) {
    int length = 0;
    const double* record = MdbGetDoublesLen(db, m, 0, &length);
    if (!record || length < count)
        return false;
    std::copy(record, record + count, out);
    return true;
}

} // namespace

void PcgNextMaterial(int* type, int* index, double* values) {
    if (B.materialCursor > HighestMaterial()) {
        B.materialCursor = 1;
        *type = -1;
        return;
    }
    const int m = B.materialCursor - 1;
    int length = 0;
    const double* scaleRecord = MdbGetDoublesLen(db_time_increment, 0, 1, &length);
    const double s = scaleRecord && length > 0 ? scaleRecord[0] : 1.0;
    double E[3] = {}, nu[3] = {}, G[3] = {}, axes[6] = {1, 0, 0, 0, 1, 0};
    if (PropertyValues(db_prop_anisotropic_young, m, 3, E)) {
        PropertyValues(db_prop_anisotropic_poisson, m, 3, nu);
        PropertyValues(db_prop_anisotropic_shear, m, 3, G);
        const bool hasAxes = PropertyValues(db_prop_anisotropic_axes, m, 6, axes);
        double C[81] = {};
        SolModel.orthotropicTensor(E, nu, G, hasAxes ? axes : nullptr, C);
        // Pairs xx, yy, zz, xy, yz, xz; the lower triangle row by row.
        const int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {0, 2}};
        int n = 0;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c <= r; ++c) {
                const int i = pair[r][0], j = pair[r][1], k = pair[c][0], l = pair[c][1];
                values[n++] = C[((i * 3 + j) * 3 + k) * 3 + l] * s;
            }
        *type = 3;
    } else if (double young = 0; PropertyValues(db_prop_young_modulus, m, 1, &young)) {
        double poisson = 0;
        PropertyValues(db_prop_poisson_ratio, m, 1, &poisson);
        *type = 1;
        values[0] = young * s;
        values[1] = poisson;
    } else {
        *type = 1;
        values[0] = 0;
        values[1] = 0;
    }
    *index = B.materialCursor;
    ++B.materialCursor;
}

void PcgNextDensity(int* index, double* density) {
    if (B.densityCursor > HighestMaterial()) {
        B.densityCursor = 1;
        *index = -1;
        return;
    }
    const int m = B.densityCursor - 1;
    *index = B.densityCursor;
    double value = 0;
    if (!PropertyValues(db_prop_thermal_density, m, 1, &value) &&
        !PropertyValues(db_prop_mass_density, m, 1, &value))
        value = 0;
    *density = value;
    ++B.densityCursor;
}

bool PcgModalAnalysis() {
    const int type = SolModel.analysisType ? SolModel.analysisType() : 0;
    return type == kw_modal || type == kw_modal_stiffened || type == kw_modal_in_situ;
}

int PcgControlBlocks(int* mask, int* second, int* values, void* /*fourth*/) {
    std::memset(mask, 0, 256);
    std::memset(second, 0, 256);
    int subspace = 0, modes = 1;
    if (SolModel.eigenRequest)
        SolModel.eigenRequest(&subspace, &modes);
    const bool modal = PcgModalAnalysis();
    mask[1] = 1;
    values[1] = modal ? 0 : 3;
    mask[2] = 1;
    values[2] = modes;
    if (!modal) {
        mask[14] = 1;
        values[14] = 1;
    }
    return modes;
}
