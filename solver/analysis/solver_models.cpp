// Connects the equation solvers to the model. They see it only through the records SolModel
// and EigModel; here the functions of both are bound to the model database (nodes, database
// 1; solver elements, 224, with the replacement node lists of 266 under ties; DOF flags, 249,
// and dependent DOFs, 265; node records, 250, 251, 252, 253 and 212; element damping, 231;
// the excitation frequency, 241; node transformations, 270; variable codes, 223; the solver
// code, 219; the thread count, 162; the eigenvalues, 293), to the step driver's control
// record (reform flag, analysis type, eigen request, iterative settings, kept factor), to
// the element matrix stores, to the node variable layout and to the tie service that fills
// dependent DOFs of the mode records.
#include "analysis/solver_models.h"

#include <algorithm>
#include <cmath>

#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "elements/geometry.h"
#include "elements/matstore.h"
#include "equations/eigen.h"
#include "equations/sol.h"
#include "physics/bcstep.h"
#include "physics/mat.h"

namespace {

int SolverCode() {
    int length = 0;
    const int* record = MdbGetIntsLen(db_step_solvers, 0, 0, &length);
    return record && length > 0 ? record[0] : 0;
}

int ThreadCount() {
    int length = 0;
    const int* record = MdbGetIntsLen(db_opt_multithread, 0, 0, &length);
    return record && length > 0 && record[0] > 0 ? record[0] : 1;
}

int LastNodeIndex() {
    return MdbLastIndex(db_node, nullptr, 0);
}
int HasNode(int node) {
    return MdbHasRecord(db_node, node, 0);
}
int LastElementIndex() {
    return MdbLastIndex(db_element_node_sets, nullptr, 0);
}

int ElementNodes(int element, const int** nodes) {
    int length = 0;
    const int* tied = MdbGetIntsLen(db_tied_node_sets, element, 1, &length);
    if (tied && length >= 1) {
        *nodes = tied + 1;
        return std::min(tied[0], length - 1);
    }
    const int* record = MdbGetIntsLen(db_element_node_sets, element, 0, &length);
    if (!record || length < 1)
        return -1;
    *nodes = record + 1;
    return length - 1;
}

int IsDofFixed(int node, int variable) {
    int length = 0;
    const int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &length);
    if (flags && variable < length && flags[variable] != 0)
        return 1;
    const int* dependent = MdbGetIntsLen(db_tie_masks, node, 1, &length);
    return dependent && variable < length && dependent[variable] == -kw_on ? 1 : 0;
}

double* NodeRecord(SolNodeTable table, int node) {
    switch (table) {
    case SolNodeSolution:
        return MdbGetDoubles(db_nodal_values, node, 1);
    case SolNodeIncrement:
        return MdbGetDoubles(db_nodal_increments, node, 0);
    case SolNodeRhs:
        return MdbGetDoubles(db_nodal_residual, node, 0);
    case SolNodeDiagonal:
        return MdbGetDoubles(db_nodal_diagonal, node, 0);
    case SolNodeMass:
        return MdbGetDoubles(db_node_inertia, node, 0);
    }
    return nullptr;
}

int ElementDamping(int element, double* stiffnessDamping, double* massDamping) {
    int length = 0;
    const double* record = MdbGetDoublesLen(db_element_values, element, 0, &length);
    if (!record || length < 4)
        return 0;
    *stiffnessDamping = record[2];
    *massDamping = record[3];
    return 1;
}

double ExcitationFrequency() {
    int length = 0;
    const double* record = MdbGetDoublesLen(db_time, 0, 1, &length);
    return record && length > 0 ? record[0] : 0.0;
}

const double* NodeTransform(int node, int* length) {
    return MdbGetDoublesLen(db_frames, node, 1, length);
}

int VariableCode(int position) {
    int length = 0;
    const int* codes = MdbGetIntsLen(db_layout_kinds, 0, 0, &length);
    if (!codes || position < 0 || position >= length)
        return 0;
    int code = AbsInt(codes[position]);
    return code >= 0x40000000 ? code - 0x40000000 : code;
}

int ReformFlag() {
    return AnaControl.tangentUpdate;
}
int IsFrequencyDomain() {
    return AnaControl.analysisType == kw_frequencydomain ? 1 : 0;
}
int EigenRequest(int* subspace, int* modes) {
    *subspace = AnaControl.subspaceMethod;
    *modes = AnaControl.eigenModes;
    return AnaControl.eigenSolve;
}
int AnalysisType() {
    return AnaControl.analysisType;
}
int IterativeMethod() {
    return AnaControl.iterativeMethod;
}
double IterativeTolerance() {
    return AnaControl.solverValue4;
}
int KeepsFactor() {
    return AnaControl.modifiedNewton || ArcLengthActive ? 1 : 0;
}
int DependentDofCount() {
    return TieDependentCount();
}
int DistortedElements() {
    return ElemDistortionFound.load() != 0 ? 1 : 0;
}
void OrthotropicTensor(const double* E, const double* nu, const double* G, const double* axes,
                       double* C) {
    int flag = 0;
    const int mode[2] = {kMatOrthotropic, -kw_off}; // orthotropic, not in plane stress
    MatLocalFrameTransform(E, nu, G, axes, C, &flag, mode, nullptr, nullptr, 0, 0);
}

int LoadElementMatrix(int field, int element, int maxOrder, double* out) {
    if (!FdbHasRecord(field, element, 0))
        return 0;
    // The order from the packed length n(n + 1)/2, before anything is written.
    const long long length = FdbRecordLength(field, element, 0);
    long long n = (long long)((std::sqrt(8.0 * (double)length + 1.0) - 1.0) / 2.0);
    while (n * (n + 1) / 2 > length)
        --n;
    while ((n + 1) * (n + 2) / 2 <= length)
        ++n;
    if (n > maxOrder)
        return -1;
    int count = 0;
    ElemLoadMatrix(field, element, 0, &count, out);
    return (int)n;
}

void ReadLayout(SolverWorkspaceRecord& w) {
    w.dofsPerNode = NDOF;
    for (int i = 0; i < NDOF && i < kLayoutMaxVariables; ++i)
        w.dofMap[i] = UnknownList[i];
    w.arcLengthOffset = ArcLengthActive ? LayoutOffsets[BlkArcLength] : -1;
    w.firstDisplacement = LayoutOffsets[BlkDisplacement];
    w.firstVelocity = LayoutOffsets[BlkVelocity];
    w.fieldDimension = ModelDimension > 0 ? ModelDimension : 3;
    if (IsFrequencyDomain()) {
        // Displacement phase block: amplitudes, then phases; the imaginary parts go to the
        // amplitude places of the increment record. Temperature and voltage phase blocks:
        // amplitude and phase.
        w.amplitudeOffset = LayoutOffsets[BlkDisplacementPhase];
        w.phaseOffset = LayoutOffsets[BlkDisplacementPhase2];
        w.imaginaryOffset = LayoutOffsets[BlkDisplacementPhase];
        w.scalarAmplitude[0] = LayoutOffsets[BlkTemperaturePhase];
        w.scalarPhase[0] = LayoutOffsets[BlkTemperaturePhase] + 1;
        w.scalarAmplitude[1] = LayoutOffsets[BlkVoltagePhase];
        w.scalarPhase[1] = LayoutOffsets[BlkVoltagePhase] + 1;
    }
}

const SolModelRecord kDatabaseModel = {
    ReformFlag,      IsFrequencyDomain, EigenRequest,       SolverCode,  ThreadCount,
    LastNodeIndex,   HasNode,           LastElementIndex,   ElementNodes, IsDofFixed,
    NodeRecord,      LoadElementMatrix, ElementDamping,     ExcitationFrequency,
    NodeTransform,   VariableCode,      ReadLayout,         AnalysisType, IterativeMethod,
    IterativeTolerance, KeepsFactor, DependentDofCount, DistortedElements, OrthotropicTensor};

// The eigen driver's part.

constexpr int kReserveOnly = 0x400000EF; // grow the index range exactly, allocate nothing

int ResultWidth() {
    return NVT;
}

void PutEigenvalues(const double* values, int p) {
    int count = p;
    MdbAccessRecord(db_eigen_values, 0, nullptr, const_cast<double*>(values), &count, 0, MdbModePut);
}

void CreateModeTable(int recordSize, int nodeEnd) {
    FdbCreateTable(fdb_modes, 0, recordSize);
    if (nodeEnd > 0)
        FdbReserveRecord(fdb_modes, nodeEnd - 1, 0, kReserveOnly, 0, MdbModePut);
}

void PutModeRecord(int node, const double* values, int count) {
    FdbAccessRecord(fdb_modes, node, nullptr, const_cast<double*>(values), &count, 0, MdbModePut);
}

void UpdateDependentDofs(int p) {
    TieUpdateDependentDofs(fdb_modes, 0, p, 1);
}

const EigModelRecord kDatabaseEigenModel = {AnalysisType,    ResultWidth,   PutEigenvalues,
                                            CreateModeTable, PutModeRecord, UpdateDependentDofs};

} // namespace

void AnaConnectSolvers() {
    SolModel = kDatabaseModel;
    EigModel = kDatabaseEigenModel;
}
