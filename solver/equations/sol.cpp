// Solve dispatcher.
//
// Design note. `SolverWorkspace` is the one state the solver routes share; this file owns
// it, keeps its equation layout current and runs one solve per call:
// Layout: equation (n - firstNode) x dofsPerNode + i is DOF i of node n; equations of
//      missing nodes and those past the last node are flagged -1. elementNodeCounts,
//      elementNodeTable and dofFlags live from a rebuild to the next rebuild or clean-up.
// structureState: 0 the layout must be rebuilt; 1 table and marks ready (VIVIRI
//      routes); 2 the full frontal pre-pass is done (routes 0, 1 and 5 need it).
// rhs lives for one call: gathered (always; the buffer mode does not change what is
//      solved), solved in place, scattered, freed.
// The SPOOLES factor is held while a later solve may reuse it: whenever the caller
//      asks to keep it, and always on the sparse routes, because modified Newton asks for
//      solves without reform; a solve without reform and without a factor assembles and
//      factorises again.
// Singular systems never pass as solved: the sparse route checks the factor's pivots, the
// frontal route its zero pivots, and both stop the run with FatalStop(StopSolver).

#include "equations/sol.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"
#include "equations/eigen.h"
#include "equations/front.h"
#include "equations/sps.h"
#include "equations/viviri.h"

SolverWorkspaceRecord SolverWorkspace;
SolModelRecord SolModel{};

const char* const kSolSingularText =
    " Singular matrix found, check for proper material and boundary condition!\n";
const char* const kSolCheckModelText =
    " Check the model for valid boundary condition and material setting, or try a different "
    "solver after checking the model!\n";

namespace {

SolverWorkspaceRecord& W = SolverWorkspace;

// Internal variable codes of the complex scatter (database 223, positive form).
constexpr int kCodeVectorA = 0x133;
constexpr int kCodeVectorB = 0x136;
constexpr int kCodeScalarA = 0x12D;
constexpr int kCodeScalarB = 0x137;

void FreeLayout() {
    MemFreeInts(W.elementNodeCounts);
    MemFreeInts(W.elementNodeTable);
    MemFreeInts(W.dofFlags);
    W.elementNodeCounts = nullptr;
    W.elementNodeTable = nullptr;
    W.dofFlags = nullptr;
}

// The equation of DOF i of node.
inline size_t Equation(int node, int i) {
    return (size_t)(node - W.firstNode) * W.dofsPerNode + i;
}

// The solution (q) and increment (d) records of a node; false when the node does not exist
// or lacks either record.
bool SolutionRecords(int node, double*& q, double*& d) {
    if (!SolModel.hasNode(node))
        return false;
    q = SolModel.nodeRecord(SolNodeSolution, node);
    d = SolModel.nodeRecord(SolNodeIncrement, node);
    return q && d;
}

// Writes column 0 of a solution into the node records (the common scatter). Fixed DOFs get
// a 0 increment unless skipFixed; transforms copies the node transformation values.
void Scatter(const double* solution, bool skipFixed, bool transforms) {
    double sum = 0;
    const int dpn = W.dofsPerNode;
    for (int node = W.firstNode; node < W.nodeEnd; ++node) {
        double *q = nullptr, *d = nullptr;
        if (!SolutionRecords(node, q, d))
            continue;
        for (int i = 0; i < dpn; ++i) {
            size_t eq = Equation(node, i);
            int v = W.dofMap[i];
            double x = solution[eq * W.rhsColumns];
            if (W.dofFlags[eq] != 0) {
                if (!skipFixed)
                    d[v] = 0;
                continue;
            }
            switch (W.solveMode) {
            case 0:
                q[v] += x;
                d[v] = x;
                break;
            case 2:
                q[W.arcLengthOffset + i] = x;
                d[v] = x;
                sum += x * x;
                break;
            default:
                q[v] += x;
                q[W.arcLengthOffset + dpn + i] = x;
                d[v] = x;
                sum += x * x;
                break;
            }
        }
        if (transforms && SolModel.nodeTransform) {
            int length = 0;
            const double* tr = SolModel.nodeTransform(node, &length);
            if (tr && W.firstDisplacement >= 0)
                for (int k = 0; k < W.fieldDimension && 9 + k < length; ++k)
                    q[W.firstDisplacement + k] = tr[9 + k];
        }
    }
    if (W.solveMode != 0)
        W.solutionNorm = std::sqrt(sum);
}

// The layout is stale (checked first in every solve).
bool LayoutStale() {
    return W.structureState == 0 || W.maxNodesPerElement != W.cachedMaxNodes ||
           !W.elementNodeCounts;
}

// Node span and element count.
void MeasureModel() {
    int last = SolModel.lastNodeIndex();
    W.firstNode = 0;
    for (int node = 0; node <= last; ++node)
        if (SolModel.hasNode(node)) {
            W.firstNode = node;
            break;
        }
    W.nodeEnd = last + 1;
    W.elementCount = SolModel.lastElementIndex() + 1;
    // The element table must hold the largest element, whatever the element library set.
    for (int e = 0; e < W.elementCount; ++e) {
        const int* nodes = nullptr;
        W.maxNodesPerElement = std::max(W.maxNodesPerElement, SolModel.elementNodes(e, &nodes));
    }
    W.cachedMaxNodes = W.maxNodesPerElement;
}

// A table size that must fit the int sizes of the solver arrays; larger models stop the run.
int CheckedSize(int64_t size) {
    if (size > 0x7fffffff) {
        MsgPrint("Error! Model too large for the equation solver's tables!\n");
        FatalStop(StopResources);
    }
    return (int)size;
}

// Routes 2, 3 and 4 hand the system to the VIVIRI library.
bool IsViviriRoute(int route) {
    return route == SolRouteIterative || route == SolRouteDirect || route == SolRouteLanczos;
}

void Rebuild() {
    FreeLayout();
    W.elementNodeCounts = MemAllocInts(W.elementCount);
    W.elementNodeTable = MemAllocInts(CheckedSize((int64_t)W.elementCount * W.maxNodesPerElement));
    W.dofFlags = MemAllocInts(W.equationCount);
    SolMarkFixedDofs();
    SolBuildElementTable();
    if (IsViviriRoute(W.route))
        PcgSolve();
    FrontPrefront();
}

// Routes 2, 3 and 4: the VIVIRI library solves (from the sizes to the scatter).
int SolveViviri(bool stale, double scale, bool eigen) {
    if (stale)
        MeasureModel();
    W.equationCount = CheckedSize((int64_t)W.dofsPerNode * W.nodeEnd);
    W.maxElementDofs = W.maxNodesPerElement * W.dofsPerNode;
    W.rhsColumns = 1;
    if (stale || W.structureState < 1 || !W.vivirisSetUp)
        Rebuild();
    MemFreeDoubles(W.rhs);
    W.rhs = MemAllocDoubles(std::max(W.equationCount * W.rhsColumns, 1));
    if (!eigen)
        SolGatherRhs();
    const int result = PcgRunSolve(0);
    if (W.solveMode != 0) {
        W.solutionNorm *= scale;
        W.solveMode = 0;
    }
    W.lastFrontWidth = std::max(W.maxFrontWidth, 1);
    MemFreeDoubles(W.rhs);
    W.rhs = nullptr;
    return result;
}

// Routes 1 and 5 of the factorise-and-solve stage.
void SolveSparse(int reform, int keepFactor) {
    if (reform == 1 || !SpsHasFactor()) {
        SpsInit(W.activeEquationCount, MsgLogFile, W.route);
        SparseAssemble();
        reform = 1;
    }
    SparseSolve(reform, keepFactor);
}

// Route 0 of the factorise-and-solve stage.
void SolveFrontal(int reform) {
    if (reform == 1 || !FrontScratch(FrontT8)) {
        int bad = SolAssemble(0);
        if (bad > 0) {
            MsgPrintInt("Warning! Negative or zero pivot found! Total bad count ", bad);
            MsgPrint("Check the material properties and boundary conditions or try a "
                     "different solver!\n");
        }
        if (W.zeroPivotCount > 0)
            FatalStop(StopSolver); // a singular system has no solution
    }
    FrontForwardRhs(W.rhs, 0);
    BackSubstitution(W.rhs, 0);
}

// Stops the run when a function of SolModel has not been set.
void CheckModelConnected() {
    const SolModelRecord& m = SolModel;
    const struct {
        bool set;
        const char* name;
    } hooks[] = {{m.reformFlag != nullptr, "reformFlag"},
                 {m.isFrequencyDomain != nullptr, "isFrequencyDomain"},
                 {m.eigenRequest != nullptr, "eigenRequest"},
                 {m.solverCode != nullptr, "solverCode"},
                 {m.threadCount != nullptr, "threadCount"},
                 {m.lastNodeIndex != nullptr, "lastNodeIndex"},
                 {m.hasNode != nullptr, "hasNode"},
                 {m.lastElementIndex != nullptr, "lastElementIndex"},
                 {m.elementNodes != nullptr, "elementNodes"},
                 {m.isDofFixed != nullptr, "isDofFixed"},
                 {m.nodeRecord != nullptr, "nodeRecord"},
                 {m.loadElementMatrix != nullptr, "loadElementMatrix"},
                 {m.elementDamping != nullptr, "elementDamping"},
                 {m.excitationFrequency != nullptr, "excitationFrequency"},
                 {m.nodeTransform != nullptr, "nodeTransform"},
                 {m.variableCode != nullptr, "variableCode"},
                 {m.analysisType != nullptr, "analysisType"},
                 {m.iterativeMethod != nullptr, "iterativeMethod"},
                 {m.iterativeTolerance != nullptr, "iterativeTolerance"},
                 {m.keepsFactor != nullptr, "keepsFactor"},
                 {m.dependentDofCount != nullptr, "dependentDofCount"},
                 {m.distortedElements != nullptr, "distortedElements"},
                 {m.orthotropicTensor != nullptr, "orthotropicTensor"}};
    for (const auto& hook : hooks)
        if (!hook.set) {
            MsgPrintText("Error! The equation solver is not connected to the model:", hook.name);
            FatalStop(StopInput);
        }
}

} // namespace

void SolResetWorkspace() {
    FreeLayout();
    MemFreeDoubles(W.rhs);
    W = SolverWorkspaceRecord();
}

int SolChooseRoute() {
    int subspace = 0, modes = 1;
    if (SolModel.isFrequencyDomain())
        return SolRouteSparseComplex;
    if (SolModel.eigenRequest(&subspace, &modes))
        return subspace ? SolRouteFrontal : SolRouteLanczos;
    int code = SolModel.solverCode();
    if (code == 0)
        code = kSolCodeDirect; // no solver named: the step driver's default route
    if (code == kSolCodeDirect)
        return SolRouteDirect;
    if (code == kSolCodeIterative)
        return SolRouteIterative;
    if (code == kSolCodeFrontal)
        return SolRouteSparse;
    return SolRouteFrontal;
}

void SolMarkFixedDofs() {
    for (int node = W.firstNode; node < W.nodeEnd; ++node) {
        bool present = SolModel.hasNode(node);
        for (int i = 0; i < W.dofsPerNode; ++i)
            W.dofFlags[Equation(node, i)] =
                present ? (SolModel.isDofFixed(node, W.dofMap[i]) ? 1 : 0) : -1;
    }
    for (size_t eq = Equation(std::max(W.nodeEnd, W.firstNode), 0); eq < (size_t)W.equationCount;
         ++eq)
        W.dofFlags[eq] = -1;
}

void SolBuildElementTable() {
    for (int e = 0; e < W.elementCount; ++e) {
        int* row = W.elementNodeTable + (size_t)e * W.maxNodesPerElement;
        const int* nodes = nullptr;
        int count = SolModel.elementNodes(e, &nodes);
        if (count > W.maxNodesPerElement) {
            MsgPrintInt("Error! Element node count exceeds the solver's element size:", e);
            FatalStop(StopResources);
        }
        if (count < 0) {
            std::fill(row, row + W.maxNodesPerElement, -1);
            W.elementNodeCounts[e] = 0;
            continue;
        }
        for (int k = 0; k < count; ++k) {
            if (nodes[k] < W.firstNode || nodes[k] >= W.nodeEnd) {
                MsgPrintInt("Error! Element refers to a node out of range:", e);
                FatalStop(StopResources);
            }
            row[k] = nodes[k];
        }
        W.elementNodeCounts[e] = count;
    }
}

void SolGatherRhs() {
    std::fill(W.rhs, W.rhs + (size_t)W.equationCount * W.rhsColumns, 0.0);
    for (int node = W.firstNode; node < W.nodeEnd; ++node) {
        if (!SolModel.hasNode(node))
            continue;
        const double* r = SolModel.nodeRecord(SolNodeRhs, node);
        if (!r)
            continue;
        for (int i = 0; i < W.dofsPerNode; ++i) {
            size_t eq = Equation(node, i);
            if (W.dofFlags[eq] != 0)
                continue;
            W.rhs[eq * W.rhsColumns] = W.solveMode == 2 ? r[W.arcLengthOffset + i] : r[W.dofMap[i]];
        }
    }
}

void SolScatterSolution(const double* solution) {
    Scatter(solution, false, true);
}

void SolScatterFrontSolution(const double* solution) {
    Scatter(solution, true, false);
}

void SolScatterComplexSolution(const double* real, const double* imaginary) {
    if (W.solveMode != 0) {
        W.solutionNorm = 0;
        return;
    }
    for (int node = W.firstNode; node < W.nodeEnd; ++node) {
        double *q = nullptr, *d = nullptr;
        if (!SolutionRecords(node, q, d))
            continue;
        for (int i = 0; i < W.dofsPerNode; ++i) {
            size_t eq = Equation(node, i);
            int v = W.dofMap[i];
            int code = SolModel.variableCode(v);
            int k = v - W.firstVelocity;
            bool vector = code == kCodeVectorA || code == kCodeVectorB;
            if (W.dofFlags[eq] != 0) {
                if (vector && W.imaginaryOffset >= 0)
                    d[W.imaginaryOffset + k] = 0;
                continue;
            }
            double re = real[eq * W.rhsColumns], im = imaginary[eq * W.rhsColumns];
            q[v] += re;
            d[v] = im;
            double amplitude = std::sqrt(im * im + re * re);
            double phase = std::atan2(im, re) * 57.29577951308232;
            if (vector) {
                if (W.amplitudeOffset >= 0)
                    q[W.amplitudeOffset + k] = amplitude;
                if (W.phaseOffset >= 0)
                    q[W.phaseOffset + k] = phase;
                if (W.imaginaryOffset >= 0)
                    d[W.imaginaryOffset + k] = im;
            } else if (code == kCodeScalarA || code == kCodeScalarB) {
                int pair = code == kCodeScalarA ? 0 : 1;
                if (W.scalarAmplitude[pair] >= 0)
                    q[W.scalarAmplitude[pair]] = amplitude;
                if (W.scalarPhase[pair] >= 0)
                    q[W.scalarPhase[pair]] = phase;
            }
        }
    }
}

namespace {

// One solve (the steps of SolSolveSystem).
int SolveSystem(int mode, double scale, int keepFactor) {
    // Is the layout stale?
    bool stale = LayoutStale();
    W.solveMode = mode;
    // The route.
    W.route = SolChooseRoute();
    int subspace = 0, modes = 1;
    bool eigen = SolModel.eigenRequest(&subspace, &modes) != 0;
    if (IsViviriRoute(W.route))
        return SolveViviri(stale, scale, eigen);
    if (eigen) {
        // Subspace iteration on the frontal layout with a block of min(p + 8, 2p) vectors.
        if (stale)
            MeasureModel();
        W.equationCount = CheckedSize((int64_t)W.dofsPerNode * W.nodeEnd);
        W.maxElementDofs = W.maxNodesPerElement * W.dofsPerNode;
        W.rhsColumns = EigBlockWidth(modes, W.equationCount);
        if (stale || W.structureState < 2)
            Rebuild();
        EigSubspaceIteration(modes, W.rhsColumns);
        // The eigen solve leaves the factor of the shifted matrix (or, after the Sturm
        // check, no scratch files): the next solve starts from a fresh layout.
        W.structureState = 0;
        W.solveMode = 0;
        W.rhsColumns = 1;
        W.lastFrontWidth = std::max(W.maxFrontWidth, 1);
        return 0;
    }
    // Measure the model again when its mesh changed.
    if (stale)
        MeasureModel();
    // The sizes of this solve.
    W.equationCount = CheckedSize((int64_t)W.dofsPerNode * W.nodeEnd);
    W.maxElementDofs = W.maxNodesPerElement * W.dofsPerNode;
    W.rhsColumns = 1;
    // A rebuilt layout always assembles and factorises.
    int reform = SolModel.reformFlag();
    if (stale || W.structureState < 2) {
        Rebuild();
        reform = 1;
    }
    MemFreeDoubles(W.rhs);
    W.rhs = MemAllocDoubles(std::max(W.equationCount * W.rhsColumns, 1));
    // Gather (whatever the buffer mode), then the route.
    SolGatherRhs();
    if (W.route == SolRouteFrontal) {
        SolveFrontal(reform);
    } else {
        // Keep the factor: modified Newton may solve again without reform.
        (void)keepFactor;
        SolveSparse(reform, 1);
    }
    // The norm of an arc-length solve in the caller's scale.
    if (W.solveMode != 0) {
        W.solutionNorm *= scale;
        W.solveMode = 0;
    }
    W.lastFrontWidth = std::max(W.maxFrontWidth, 1); // not 0 once a solve has completed
    MemFreeDoubles(W.rhs);
    W.rhs = nullptr;
    return 0;
}

} // namespace

int SolSolveSystem(int mode, double scale, int keepFactor) {
    CheckModelConnected();
    if (SolModel.readLayout)
        SolModel.readLayout(W);
    if (W.dofsPerNode < 1 || W.dofsPerNode > 64) {
        MsgPrintInt("Error! The node variable layout has no valid unknown count:", W.dofsPerNode);
        FatalStop(StopInput);
    }
    try {
        return SolveSystem(mode, scale, keepFactor);
    } catch (...) {
        // The run ends: leave no scratch file, factor or layout behind.
        SolCleanup();
        throw;
    }
}

void SolCleanup() {
    FrontDeleteScratchFiles();
    if (W.route > SolRouteSparse) {
        // The library's files carry the job name it was given (PcgJobName).
        if (EnvGetInt("VESK_DEBUG") < 0)
            for (const char* suffix : {".pcs", ".pce", ".clg"})
                ::unlink(PathWithBase(suffix).c_str());
        PcgRunSolve(1);
    }
    PcgFreeLibrary();
    SpsFree();
    FreeLayout();
    MemFreeDoubles(W.rhs);
    W.rhs = nullptr;
    W.structureState = 0;
    W.vivirisSetUp = 0;
}
