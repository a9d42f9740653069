// The solvers' view of the model served by the model database: nodes (database 1), solver
// elements (224, with the replacement node lists of 266 under ties), DOF flags (249) and
// dependent DOFs (265), the node records (250, 251, 252, 253, 212), element damping (231),
// the excitation frequency (241), node transformations (270), variable codes (223), the
// solver code (219) and the thread count (162).

#include <algorithm>

#include "core/mdb.h"
#include "equations/sol.h"

namespace {

int SolverCode() {
    int length = 0;
    const int* record = MdbGetIntsLen(219, 0, 0, &length);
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
    return MdbLastIndex(224, nullptr, 0);
}

int ElementNodes(int element, const int** nodes) {
    int length = 0;
    const int* tied = MdbGetIntsLen(266, element, 1, &length);
    if (tied && length >= 1) {
        *nodes = tied + 1;
        return std::min(tied[0], length - 1);
    }
    const int* record = MdbGetIntsLen(224, element, 0, &length);
    if (!record || length < 1)
        return -1;
    *nodes = record + 1;
    return length - 1;
}

int IsDofFixed(int node, int variable) {
    int length = 0;
    const int* flags = MdbGetIntsLen(249, node, 0, &length);
    if (flags && variable < length && flags[variable] != 0)
        return 1;
    const int* dependent = MdbGetIntsLen(265, node, 1, &length);
    return dependent && variable < length && dependent[variable] == -kw_on ? 1 : 0;
}

double* NodeRecord(SolNodeTable table, int node) {
    switch (table) {
    case SolNodeSolution:
        return MdbGetDoubles(250, node, 1);
    case SolNodeIncrement:
        return MdbGetDoubles(251, node, 0);
    case SolNodeRhs:
        return MdbGetDoubles(253, node, 0);
    case SolNodeDiagonal:
        return MdbGetDoubles(252, node, 0);
    case SolNodeMass:
        return MdbGetDoubles(212, node, 0);
    }
    return nullptr;
}

int ElementDamping(int element, double* stiffnessDamping, double* massDamping) {
    int length = 0;
    const double* record = MdbGetDoublesLen(231, element, 0, &length);
    if (!record || length < 4)
        return 0;
    *stiffnessDamping = record[2];
    *massDamping = record[3];
    return 1;
}

double ExcitationFrequency() {
    int length = 0;
    const double* record = MdbGetDoublesLen(241, 0, 1, &length);
    return record && length > 0 ? record[0] : 0.0;
}

const double* NodeTransform(int node, int* length) {
    return MdbGetDoublesLen(270, node, 1, length);
}

int VariableCode(int position) {
    int length = 0;
    const int* codes = MdbGetIntsLen(223, 0, 0, &length);
    if (!codes || position < 0 || position >= length)
        return 0;
    int code = AbsInt(codes[position]);
    return code >= 0x40000000 ? code - 0x40000000 : code;
}

} // namespace

void SolModelUseDatabase() {
    SolModel.solverCode = SolverCode;
    SolModel.threadCount = ThreadCount;
    SolModel.lastNodeIndex = LastNodeIndex;
    SolModel.hasNode = HasNode;
    SolModel.lastElementIndex = LastElementIndex;
    SolModel.elementNodes = ElementNodes;
    SolModel.isDofFixed = IsDofFixed;
    SolModel.nodeRecord = NodeRecord;
    SolModel.elementDamping = ElementDamping;
    SolModel.excitationFrequency = ExcitationFrequency;
    SolModel.nodeTransform = NodeTransform;
    SolModel.variableCode = VariableCode;
}
