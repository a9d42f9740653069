// The end of a converged table step and the start of every attempt.
//
// Process-wide refinement settings (maximum count, interval, restart switch), the refinement
// count and the interval counter live here; they are initialised once per process.
#include "analysis/control.h"
#include "analysis/remesh.h"
#include "analysis/resfiles.h"
#include "analysis/step.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "elements/errest.h"
#include "equations/sol.h"

namespace {
struct RefinementState {
    int maximum = 1;
    int interval = 1;
    int restart = 0;
    int count = 0;
    int intervalCounter = 0;
};
RefinementState refinement;

// Reads the refinement settings of opt_adaptive_timestep at the analysis-step index.
void readRefinementSettings(int stepIndex) {
    int length = 0;
    double* values = MdbGetDoublesLen(db_opt_adaptive_timestep, stepIndex, 0, &length);
    if (!values)
        return;
    auto isCode = [](double v) { return v > 1073741823.0; };
    for (int i = 0; i < length; i++) {
        int code = isCode(values[i]) ? static_cast<int>(values[i]) : 0;
        bool hasNumber = i + 1 < length && !isCode(values[i + 1]);
        if (code == kw_maximum && hasNumber && values[i + 1] > 0) {
            refinement.maximum = static_cast<int>(values[++i]);
        } else if (code == kw_step && hasNumber && values[i + 1] >= 0) {
            refinement.interval = static_cast<int>(values[++i]);
        } else if (code == kw_restart) {
            refinement.restart = 1;
        }
    }
}
} // namespace

void AnaEndOfStep(int, double* time, double* increment, int* eigenIterations,
                  int* outputInterval, int* outputCounter, int* stepIndex, int* result) {
    (void)increment;
    if (*eigenIterations > 0) {
        MsgPrint("Starting Eigen Solution ...\n");
        int length = 0;
        int* eigen = MdbGetIntsLen(db_sys_analysis_eigen, 0, 0, &length);
        AnaControl.eigenModes = (eigen && length > 0 && eigen[0] > 0) ? eigen[0] : 1;
        if (eigen && length >= 2) {
            if (AbsInt(eigen[1]) == kw_subspace)
                AnaControl.subspaceMethod = 1;
        } else if (eigen && length == 1) {
            AnaControl.subspaceMethod = 0;
        }
        AnaControl.eigenSolve = 1;
        AnaStepServices.solveSystem(0, *increment, 0);
        AnaControl.eigenModes = 1;
        AnaControl.eigenSolve = 0;
        AnaStepServices.writeEigenStep();
        if (result)
            *result = 0;
        return;
    }
    bool estimated = false;
    if (++*outputCounter >= *outputInterval) {
        ElemEstimateErrors(AnaControl.iteration);
        estimated = true;
        *outputCounter = 0;
        AnaStepServices.writeStepResults(0);
    }
    readRefinementSettings(*stepIndex);
    if (!MdbHasRecord(db_opt_adaptive, *stepIndex, 0))
        return;
    if (!estimated)
        ElemEstimateErrors(AnaControl.iteration);
    if (++refinement.intervalCounter < refinement.interval)
        return;
    refinement.intervalCounter = 0;
    int mode;
    if (refinement.count < refinement.maximum) {
        MsgPrintInt("Refinement count = ", refinement.count + 1);
        SolCleanup();
        mode = 0;
    } else if (refinement.count == refinement.maximum) {
        mode = -1;
    } else {
        return;
    }
    refinement.count++;
    if (AdaptiveRefine(*stepIndex, refinement.restart, 0, refinement.count, mode) != 0 &&
        refinement.restart) {
        *time = AnaControl.startTime;
        double start = AnaControl.startTime;
        int count = 1;
        MdbAccessRecord(db_time, 0, nullptr, &start, &count, 0, MdbModePut);
        *stepIndex = -1;
    }
}

void AnaPostStep(double time, int* committed) {
    int index = 0;
    int count = 1;
    MdbAccessRecord(db_analysis_step, 0, &index, nullptr, &count, 0, MdbModeGetIfPresent);
    if (MdbHasRecord(db_sys_mesh_remesh, index, 0)) {
        if (MdbHasRecord(db_sys_timestep, 0, 0))
            AleRemesh(0, committed);
        else
            MdbReportMissing(db_sys_mesh_remesh, index, 1);
    }
    if (AnaControl.converged)
        AnaReportFailedElements(time, committed);
}
