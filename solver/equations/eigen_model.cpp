// The eigen driver's view of the model: the step driver's analysis type, the node record
// width of the variable layout, the eigenvalue record (database 293, record 0), the mode
// table (field database 5, slot 0) and the tie service that fills dependent DOFs.

#include "analysis/control.h"
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "equations/eigen.h"
#include "physics/bcstep.h"

namespace {

constexpr int kFdbModes = 5;
constexpr int kReserveOnly = 0x400000EF; // grow the index range exactly, allocate nothing

int AnalysisType() {
    return AnaControl.analysisType;
}

int ResultWidth() {
    return NVT;
}

void PutEigenvalues(const double* values, int p) {
    int count = p;
    MdbAccessRecord(db_eigen_values, 0, nullptr, const_cast<double*>(values), &count, 0, MdbModePut);
}

void CreateModeTable(int recordSize, int nodeEnd) {
    FdbCreateTable(kFdbModes, 0, recordSize);
    if (nodeEnd > 0)
        FdbReserveRecord(kFdbModes, nodeEnd - 1, 0, kReserveOnly, 0, MdbModePut);
}

void PutModeRecord(int node, const double* values, int count) {
    FdbAccessRecord(kFdbModes, node, nullptr, const_cast<double*>(values), &count, 0, MdbModePut);
}

void UpdateDependentDofs(int p) {
    TieUpdateDependentDofs(kFdbModes, 0, p, 1);
}

const EigModelRecord kDatabaseModel = {AnalysisType,    ResultWidth,   PutEigenvalues,
                                       CreateModeTable, PutModeRecord, UpdateDependentDofs};

} // namespace

EigModelRecord EigModel = kDatabaseModel;

void EigModelUseDatabase() {
    EigModel = kDatabaseModel;
}
