// The step driver.
//
// State: `AnaControl` (process-wide, written only here on the analysis thread), the
// replaceable services, and the previous error norm of the run. Database conventions:
//  1. Slot 0 of every multi-slot database is the committed state, slot 1 the attempt in
//     progress. An attempt starts from slot 0 copied into slot 1 (unless the previous
//     attempt already committed it); a converged attempt copies slot 1 into slot 0.
//  2. Databases 241 (time, slots 0 and 1), 243 (time at the table step's start), 244
//     (increment, slots 0 and 1), 219 (solver code in use), 220 (analysis-step index) and
//     271 (iteration) are written here; 272 and 274 (norms) by the residual norms.
//  3. The run result is 0 only when every analysis step that ran ended converged at its
//     finish time, or wrote its eigen solution; any failed step makes it 1.
//
// States of an analysis step: table steps (time to target), each cut into attempts by
// automatic step control; an attempt iterates until converged, then commits, is retried
// with a smaller step, or ends the analysis step.
#include "analysis/step.h"

#include "analysis/ale.h"
#include "analysis/arc.h"
#include "analysis/control.h"
#include "analysis/remesh.h"
#include "analysis/resfiles.h"
#include "analysis/setup.h"
#include "analysis/solver_models.h"
#include "core/cancel.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/table.h"
#include "core/text.h"
#include "core/thr.h"
#include "core/timetab.h"
#include "analysis/entry.h"
#include "elements/elemsvc.h"
#include "elements/errest.h"
#include "elements/geometry.h"
#include "elements/loop.h"
#include "elements/matstore.h"
#include "equations/sol.h"
#include "physics/bc.h"
#include "physics/bcstep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <vector>

AnaControlRecord AnaControl;
const char* const kAnaSecondaryNormLetters[kAnaSecondaryNorms] = {"c", "t", "f", "s",
                                                                   "p", "e", "m", "u"};
AnaStepServicesRecord AnaStepServices;

ElemLoopSettings AnaElementLoopSettings() {
    ElemLoopSettings s = ElemSettingsFromModel(AnaControl.dynamicSwitch == -kw_on,
                                               AnaControl.geometricStiffness > 0);
    s.analysisType = AnaControl.analysisType;
    s.needsMassMatrix = AnaControl.needsMassMatrix;
    s.geometricStiffness = AnaControl.geometricStiffness;
    s.tangentUpdate = AnaControl.tangentUpdate;
    s.iteration = AnaControl.iteration;
    return s;
}

namespace {
int solverStructureUnchanged() { return 0; }

// The real services.
const AnaStepServicesRecord kRealServices = {
    SetupModel,          BcApplyStep,       ElemRunLoop,      SolSolveSystem,
    SolSolveSecondary,   ResWriteStepResults, ResWriteEigenStep, solverStructureUnchanged,
};

bool servicesSet = false;
double previousErrorNorm = 1e30; // of the last iteration performed in the run

struct AnalysisKind {
    int code;
    int eigenIterations; // -1: the analysis step is skipped
    int mass;
    int geometric;
};
const AnalysisKind kKinds[] = {
    {kw_static, 0, 0, 0},           {kw_dynamic, 0, 0, 0},
    {kw_modal, 1, 1, 0},            {kw_modal_stiffened, 2, 1, 1},
    {kw_modal_in_situ, 1, 1, 1},    {kw_modal_thermal, 1, 1, 0},
    {kw_buckling, 2, 0, 1},         {kw_buckling_stiffened, 2, 0, 2},
    {kw_buckling_in_situ, 1, 0, 1}, {kw_frequencydomain, 0, 1, 1},
    {kw_none, -1, 0, 0},
};

// Small database helpers of the driver (records of one value, index 0).
void putDouble(int db, double value, int slot) {
    int count = 1;
    MdbAccessRecord(db, 0, nullptr, &value, &count, slot, MdbModePut);
}
void putInt(int db, int value) {
    int count = 1;
    MdbAccessRecord(db, 0, &value, nullptr, &count, 0, MdbModePut);
}
double getDouble(int db, int slot) {
    double value = 0.0;
    int count = 0;
    std::vector<double> buffer(static_cast<size_t>(std::max(MdbGetRecordSize(db), 1)));
    MdbAccessRecord(db, 0, nullptr, buffer.data(), &count, slot, MdbModeGet);
    value = buffer[0];
    return value;
}
// The doubles of record 0 of a keyword database (empty when absent).
std::vector<double> keywordDoubles(int db) {
    int length = 0;
    double* values = MdbGetDoublesLen(db, 0, 0, &length);
    return values ? std::vector<double>(values, values + length) : std::vector<double>();
}

// The step table value at `time` (pairs from the third sys_timestep value on).
double stepAt(const std::vector<double>& timestep, double time) {
    double step = 0.0;
    if (timestep.size() >= 4)
        TableInterpolate(timestep.data() + 2, static_cast<int>(timestep.size()) - 2, time,
                         &step);
    return step;
}

void setSolverCode(int code) {
    putInt(db_step_solvers, code);
    AnaControl.ebeSolve = code == -kw_ebe_iterative;
}

// Arc-length control is on: the model asks for it and the layout holds its work places.
bool arcActive() {
    return ArcControl.method != 0 && ArcLengthActive;
}

// Runs the element-side work of one iteration (or predictor) up to the residual norms.
void assembleIteration(int iteration) {
    BcState.arcLengthFactor = ArcControl.loadFactor;
    AnaResetResiduals(0, iteration);
    AnaStepServices.applyStep(0);
    ThrRunTask(AnaNodalPredict, 0, 0, 0x7FFFFFFF, 0);
    TieUpdateStep();
    RadSolveStep();
    const ElemLoopSettings settings = AnaElementLoopSettings();
    ElemOpenMatrixStores(settings);
    const double start = TimeMilliseconds();
    AnaStepServices.elementLoop(settings);
    AnaTimeTotals.elementMs += TimeMilliseconds() - start;
    ContactIteration at;
    at.iteration = AnaControl.iteration;
    at.dynamic = AnaControl.dynamicSwitch == -kw_on;
    at.normFalling = AnaControl.normFalling != 0;
    const double contactStart = TimeMilliseconds();
    ContactProc(1, at);
    AnaTimeTotals.contactMs += TimeMilliseconds() - contactStart;
    TieApplyConstraints(iteration);
}

// The per-analysis-step controls.
struct StepControls {
    double dt0 = 0.0;
    double minStep = 0.0;
    double maxStep = DBL_MAX;
    double tolerance = DBL_MAX;
    int limit = 0;
    int minIterations = 2;
    bool automatic = false;
};

// Convergence test of an iteration.
int convergenceTest(double errorNorm, double lhs, double tolerance) {
    // The second form accepts a residual that no longer moves the solution. An increment of
    // exactly zero is that only for a residual already small (an iterative solve that finds
    // nothing left to reduce); with a large residual it is a solve that failed quietly.
    const bool stalled = lhs > 0 ? errorNorm * lhs < tolerance * 1e-7
                                 : errorNorm <= std::min(std::sqrt(tolerance), 1e-3);
    bool passed =
        (errorNorm <= tolerance && lhs < 1e7 && AnaCombinedNorm() <= tolerance) || stalled;
    for (int k = 0; k < kAnaSecondaryNorms && passed; k++)
        if (AnaControl.secondaryNorms[k].active && AnaControl.secondaryNorms[k].norm > tolerance)
            passed = false;
    return passed ? 1 : 0;
}

// Prints the iteration line piece by piece.
void printIterationLine(int i, double errorNorm, double lhs, double seconds) {
    if (arcActive())
        MsgPrintf("Iteration %d error_norm %g loadfac %g inc %g (lhs=%g", i, errorNorm,
                  ArcControl.loadFactor, ArcControl.loadIncrement, lhs);
    else
        MsgPrintf("Iteration %d error_norm %g (lhs=%g", i, errorNorm, lhs);
    for (int k = 0; k < kAnaSecondaryNorms; k++)
        if (AnaControl.secondaryNorms[k].active)
            MsgPrintf(" %s=%g", kAnaSecondaryNormLetters[k], AnaControl.secondaryNorms[k].norm);
    MsgPrintf(") runtime %.3f seconds", seconds);
    if (AnaIterationMessagePending())
        MsgPrint(" (message in log file)");
    MsgPrint("\n");
}

// Outcome of the iterations of one attempt.
struct AttemptOutcome {
    int solveResult = 0;   // b > 0: a failed solve
    int passedAt = 0;      // the iteration at which the convergence test last passed
    bool diverged = false;
    int lastIteration = 0; // the last iteration run
    double errorNorm = 0;  // its error norm
};

// Runs the iterations of one attempt.
AttemptOutcome iterate(const StepControls& c, int eigenIterations, int codes[2], double increment,
                       bool frequencyDomain) {
    AttemptOutcome out;
    int rising = 0;
    for (int i = 1; (i <= c.minIterations || !AnaControl.converged) && i <= c.limit; i++) {
        AnaCheckCancel();
        AnaControl.converged = 0;
        AnaClearIterationMessage();
        AnaControl.iteration = i;
        putInt(db_iteration, i);
        double start = TimeMilliseconds();
        if (i == 2) {
            setSolverCode(codes[1]);
            if (AnaControl.modifiedNewton == 1)
                AnaControl.tangentUpdate = 0;
        }
        assembleIteration(i);
        AnaResidualNorms();
        double errorNorm = getDouble(db_error_norm, 0);
        double lhs = getDouble(db_lhs_norm, 0);
        out.lastIteration = i;
        out.errorNorm = errorNorm;
        if (frequencyDomain)
            AnaControl.converged = i == 2 ? 1 : 0;
        else
            AnaControl.converged = convergenceTest(errorNorm, lhs, c.tolerance);
        if (!AnaControl.converged)
            out.passedAt = 0;
        else if (out.passedAt == 0)
            out.passedAt = i; // the first iteration of the passing run
        if (AnaStepServices.newStructureWanted())
            AnaControl.tangentUpdate = 1;
        AnaControl.solvedThisIteration = 0;
        AnaCheckCancel(); // between the element loop and the solve
        double solveStart = TimeMilliseconds();
        int b = 0;
        if (eigenIterations == 0 && arcActive()) {
            if (!AnaControl.converged || i == 1) {
                // The reference-load solve keeps its factor for the residual solve.
                AnaStepServices.solveSystem(2, increment, 1);
                AnaControl.tangentUpdate = 0;
                b = AnaStepServices.solveSystem(1, increment, 0);
                AnaControl.tangentUpdate = 1;
                if (b == 0 && ArcSolveConstraint(i) > 1) {
                    AnaTimeTotals.solverMs += TimeMilliseconds() - solveStart;
                    MsgPrint("Arc_length tracing diverged or no solution found! Scaling back "
                             "arc amplitude!\n");
                    AnaControl.converged = 0;
                    out.diverged = true;
                    break;
                }
                AnaControl.solvedThisIteration = 1;
            }
        } else if ((eigenIterations == 0 || i < eigenIterations) &&
                   (i == 1 || !AnaControl.converged)) {
            int code = 0;
            int count = 1;
            MdbAccessRecord(db_step_solvers, 0, &code, nullptr, &count, 0, MdbModeGet);
            if (code == -kw_ebe_iterative)
                b = AnaStepServices.solveSecondary(-kw_ebe_iterative);
            else
                b = AnaStepServices.solveSystem(0, increment, 0);
            AnaControl.solvedThisIteration = 1;
        }
        AnaTimeTotals.solverMs += TimeMilliseconds() - solveStart;
        AnaCheckCancel(); // after the solve, before the node update: the next phase
        if (b > 0) {
            out.solveResult = b;
            break;
        }
        if (AnaControl.solvedThisIteration || TieDependentCount() > 0 ||
            LocalCoordTransformedCount() > 0) {
            TieUpdateDependentDofs(250, 1, 1, 0);
            LocalCoordSetup(2);
        }
        ThrRunTask(AnaNodalUpdate, 0, 0, 0x7FFFFFFF, 0);
        ContClearInactive();
        EnrTransferNodalValues();
        printIterationLine(i, errorNorm, lhs, (TimeMilliseconds() - start) / 1000.0);
        if (errorNorm > previousErrorNorm) {
            rising++;
            AnaControl.normFalling = 0;
        } else {
            rising = 0;
            AnaControl.normFalling = 1;
        }
        previousErrorNorm = errorNorm;
        if (c.automatic && ((i >= 2 && (errorNorm > 1e7 || rising > c.limit / 2)) ||
                            errorNorm > 1e15 || lhs > 1e7)) {
            MsgPrintf("Automatic step size reduction due to divergence detected (count=%d, "
                      "enorm=%g)!\n",
                      rising, errorNorm);
            AnaControl.converged = 0;
            out.diverged = true;
            break;
        }
    }
    return out;
}
// The arc-length predictor of an attempt: solves for the reference load from the last
// converged load factor, fixes the step's arc length and load increment, and starts the
// attempt from the predicted velocities with every other table reset. Returns false when
// no incremental deformation was found: arc-length control is then off for the rest of the
// run and the attempt runs as an ordinary one.
bool arcPredictor(StepControls& c, double time, double dt, double increment) {
    ArcControl.loadFactor = ArcControl.savedLoadFactor;
    AnaControl.iteration = 0;
    putInt(db_iteration, 0);
    assembleIteration(0);
    AnaStepServices.solveSystem(2, increment, 0);
    if (!(SolverWorkspace.solutionNorm >= 1e-15)) {
        ArcControl.method = 0;
        MsgPrint("No inremental arc_length deformation found! Arc_length control tracing "
                 "disabled!\n");
        ElemFreeMatrixStores();
        MdbCopySlotAll(MdbSlotCommitted, MdbSlotAttempt);
        putDouble(db_time_increment, increment, 1);
        putDouble(db_time, time, 1);
        return false;
    }
    ArcControl.predictorNorm = SolverWorkspace.solutionNorm;
    ArcUpdateIncrement(1);
    c.minIterations = 1;
    if (TieDependentCount() > 0 || LocalCoordTransformedCount() > 0)
        TieUpdateDependentDofs(250, 1, 1, 0);
    ThrRunTask(AnaNodalUpdate, 0, 0, 0x7FFFFFFF, 0);
    ContClearInactive();
    ElemFreeMatrixStores();
    // The predicted nodal values stay; every other table starts from the committed state.
    MdbCopySlot(db_nodal_values, 1, 2);
    MdbCopySlotAll(MdbSlotCommitted, MdbSlotAttempt);
    MdbCopySlot(db_nodal_values, 2, 1);
    MdbFreeTable(db_nodal_values, 2);
    ArcScaleNodalLoads(ArcControl.loadIncrement, 2);
    putDouble(db_time_increment, increment, 1);
    putDouble(db_time, time, 1);
    MsgPrintf("Time/Step=%g current inc=%g load fac=%g inc=%g iteration limit=%d error norm "
              "tolerance =%g\n",
              time, dt, ArcControl.loadFactor, ArcControl.loadIncrement, c.limit, c.tolerance);
    return true;
}

// Releases the solvers' scratch files and the thread pool when a fatal stop leaves the
// driver, as the normal end of the run does.
struct FatalStopCleanup {
    int exceptionsAtStart = std::uncaught_exceptions();
    ~FatalStopCleanup() {
        if (std::uncaught_exceptions() > exceptionsAtStart) {
            SolCleanup();
            RadCloseScratch();
            ThrShutdown();
        }
    }
};
} // namespace

void AnaResetServices() {
    AnaStepServices = kRealServices;
    servicesSet = true;
}

int AnaSolveSteps() {
    if (!servicesSet)
        AnaResetServices();
    FatalStopCleanup cleanup;
    AnaConnectSolvers();
    AnaControl.iteration = 0;
    previousErrorNorm = 1e30;
    AnaResetIterationState();
    LocalCoordReset();

    // Set-up.
    EnvReadRuntimeOptions();
    AnaControl.followerFrame = 0;
    if (ModelSwitchOf(SwVelocity)) {
        std::vector<int> follower(static_cast<size_t>(std::max(ModelDimension, 1)),
                                  -kw_follower_frame);
        int count = static_cast<int>(follower.size());
        MdbAccessRecord(db_velocity_frames, 0, follower.data(), nullptr, &count, 0, MdbModePut);
        if (ModelSwitchOf(SwDisplacement))
            AnaControl.followerFrame = 1;
    }
    int threads = ThrModelThreadCount();
    int lastElement = MdbLastIndex(db_elements, nullptr, 0);
    if (lastElement < 0) {
        // Nothing would be assembled: zero equations "solved" is no answer.
        MsgPrint("Error! The mesh holds no elements: there is nothing to analyse.\n");
        FatalStop(StopInput);
    }
    if (lastElement > 0 && lastElement / threads < 10)
        threads = 1;
    putInt(db_opt_multithread, threads);
    ThrConfigure();

    int formulation = kw_linear;
    if (int* f = MdbGetInts(db_opt_geometry_formulation, 0, 0))
        formulation = AbsInt(f[0]);
    if (ElementFamilyCounts.shells > 0 && formulation == kw_updated_lagrangian) {
        formulation = kw_total_lagrangian;
        putInt(db_opt_geometry_formulation, formulation);
    }
    ArcControl.method = 0;
    if (MdbLastIndex(db_bc_arclength, nullptr, 0) >= 0)
        ArcReadControl();

    int typeCount = 0;
    int* types = MdbGetIntsLen(db_sys_analysis_type, 0, 0, &typeCount);
    if (!types || typeCount < 1 || NVT < 1) {
        MsgPrint("The model either has no system solution type specified, or it has no "
                 "physics field!\n");
        return 1;
    }
    std::vector<int> analysisTypes(types, types + typeCount);
    int last = typeCount - 1;
    AnaStepServices.setupModel(0);

    // Element history store (field database 1).
    int largestNodes = std::max(ElemLargestNodeSetCount(), MdbGetRecordSize(db_neighbour_lists));
    int historyLength =
        std::max(TopoCountMaterialTypes(), ElemMaxIntegrationPoints()) * NVT * largestNodes + 5;
    if (ElementFamilyCounts.shells > 0)
        historyLength += 12 * largestNodes + 10;
    FdbCreateTable(fdb_history, 0, historyLength);

    int startMode = 1;
    if (InpRestartRequested) {
        AnaReadWriteRestart(0);
        startMode = 2;
    } else {
        AnaSetInitialValues(0);
    }
    if (!MdbHasRecord(db_time, 0, 0))
        putDouble(db_time, 0.0, 0);

    bool anyStepFailed = false;
    bool anyStepDone = false;
    int committed = 0;
    for (int k = 0; k <= last; k++) {
        putInt(db_analysis_step, k);
        AnaControl.dynamicSwitch = -kw_off;
        AnaControl.timeScheme = -kw_static;
        AnaControl.needsMassMatrix = 0;
        AnaControl.geometricStiffness = 0;
        int e = 0;
        int type = AbsInt(analysisTypes[static_cast<size_t>(k)]);
        const AnalysisKind* kind = nullptr;
        for (const AnalysisKind& candidate : kKinds)
            if (candidate.code == type)
                kind = &candidate;
        if (!kind) {
            MsgPrintf("Error! Unknown analysis type '%s' in sys_analysis_type!\n",
                      MdbGetKeywordName(type));
            FatalStop(StopInput);
        }
        if (kind->eigenIterations < 0)
            continue;
        AnaControl.analysisType = type;
        TieSetFrequencyDomain(type == kw_frequencydomain);
        e = kind->eigenIterations;
        AnaControl.needsMassMatrix = kind->mass;
        AnaControl.geometricStiffness = kind->geometric;
        // The least-squares continuum form has no geometric stiffness to give such a step.
        if (LeastSquares && FieldContinuum && kind->geometric) {
            MsgPrintf("Error! The analysis type '%s' needs the geometric stiffness, which the "
                      "least-squares formulation (opt_fem 2 or 3) does not form.\n",
                      MdbGetKeywordName(type));
            FatalStop(StopInput);
        }
        if (type == kw_dynamic) {
            AnaControl.dynamicSwitch = -kw_on;
            AnaControl.timeScheme = -kw_dynamic;
        }
        if (type == kw_buckling_stiffened) {
            AnaControl.modifiedNewton = 1;
            if (formulation == kw_linear) {
                formulation = kw_updated_lagrangian;
                putInt(db_opt_geometry_formulation, formulation);
            }
        }
        const bool frequencyDomain = type == kw_frequencydomain;

        if (k == 0) {
            AnaResetResiduals(0, 0);
            const int initialOutputs = BcState.initialWritten;
            AnaStepServices.applyStep(startMode);
            // A fresh start or a restart with its initial values in place: that state is an
            // output step of its own.
            if (BcState.initialWritten != initialOutputs)
                ResWriteStepResults(1);
        }

        // Solver codes.
        int codes[2] = {-kw_direct, -kw_direct};
        AnaControl.iterativeMethod = 0;
        AnaControl.solverValue4 = AnaControl.solverValue5 = 0.0;
        std::vector<double> solver = keywordDoubles(db_sys_timestep_solver);
        if (!solver.empty()) {
            codes[0] = -std::abs(static_cast<int>(solver[0]));
            codes[1] = solver.size() > 1 ? -std::abs(static_cast<int>(solver[1])) : codes[0];
            if (solver.size() > 2)
                AnaControl.iterativeMethod = -std::abs(static_cast<int>(solver[2]));
            if (solver.size() > 3)
                AnaControl.solverValue4 = solver[3];
            if (solver.size() > 4)
                AnaControl.solverValue5 = solver[4];
            if (solver.size() > 5) {
                AnaControl.modifiedNewton = 1;
                MsgPrint("Modified Newton method activated!\n");
            }
        }

        // Time control.
        std::vector<double> timestep = keywordDoubles(db_sys_timestep);
        if (timestep.size() < 4) {
            MsgPrint("Error! System solution or iteration control does not exist!\n");
            FatalStop(StopInput);
        }
        AnaControl.startTime = timestep[0];
        AnaControl.finishTime = timestep[1];
        StepControls c;
        c.dt0 = timestep[3] > 0 ? timestep[3] : AnaControl.finishTime - AnaControl.startTime;
        double time = getDouble(db_time, 0);
        if (time < AnaControl.startTime) {
            MsgPrint("Warning - the current analysis time has been reset to the analysis "
                     "start_time !\n");
            time = AnaControl.startTime;
        } else if (time >= AnaControl.finishTime && k == 0) {
            MsgPrint("The current analysis time is already at the finish time !\n");
            FatalStop(StopInput);
        }
        putDouble(db_time, time, 0);

        c.minStep = c.dt0 * 1e-7;
        std::vector<double> controls = keywordDoubles(db_sys_timestep_controls);
        if (!controls.empty()) {
            c.tolerance = controls[0];
            c.limit = controls.size() > 1 ? static_cast<int>(controls[1]) : 0;
        }
        if (c.tolerance <= 0)
            c.tolerance = 0.05;
        std::vector<double> automatic = keywordDoubles(db_sys_timestep_automatic);
        if (MdbHasRecord(db_sys_timestep_automatic, 0, 0)) {
            c.minStep = automatic.size() > 0 ? automatic[0] : c.minStep;
            c.maxStep = automatic.size() > 1 ? automatic[1] : c.maxStep;
            c.automatic = true;
        }
        if (c.minStep > c.dt0) {
            MsgPrint("Error! Initial_Time_Step is bigger than the Allowable_Minimum_Time_Step!");
            FatalStop(StopInput);
        }
        if (e > 0) {
            c.automatic = false;
            c.limit = e;
            if (k > 0) {
                time -= stepAt(timestep, time);
                putDouble(db_time, time, 0);
            }
        }
        if (frequencyDomain) {
            c.automatic = false;
            c.limit = 3;
            time -= stepAt(timestep, time);
            putDouble(db_time, time, 0);
        }

        double saved = 1e50;
        int outputInterval = 1;
        int outputCounter = 0;
        bool done = false;
        bool reduced = false;
        bool stepFailed = false;
        AnaControl.converged = 0;
        std::vector<double> output = keywordDoubles(db_sys_timestep_output);
        while (!done) {
            // Table step.
            double dt = stepAt(timestep, time);
            if (dt <= 0)
                dt = AnaControl.finishTime - time;
            if (output.size() >= 2) {
                double v = 0.0;
                TableInterpolate(output.data(), static_cast<int>(output.size()), time, &v);
                if (v + 0.5 > 1)
                    outputInterval = static_cast<int>(v + 0.5);
            }
            // A last step ending within 1e-7 dt of the finish is stretched to end there.
            bool last = dt * 1.0000001 + time >= AnaControl.finishTime;
            if (last)
                dt = AnaControl.finishTime - time;
            putDouble(db_table_step_time, time, 0);
            AleResetCopySwitch();
            if (arcActive()) {
                ArcControl.arcScale = 1.0;
                ArcControl.savedLoadFactor = ArcControl.loadFactor;
            }
            double target = last ? AnaControl.finishTime : time + dt;
            int convergedSubSteps = 0;
            AnaResetWorkSum();
            if (reduced) {
                reduced = false;
                dt = std::min(dt, saved);
            }
            if (dt <= c.minStep) {
                MsgPrint("The current time increment is already at the minimum allowed step "
                         "size!");
                FatalStop(StopInput);
            }
            bool endAnalysis = false;
            while (target > time + dt * 1e-7 && dt > c.minStep && !done) {
                // One attempt.
                double oldTime = getDouble(db_time, 0);
                double t = oldTime + dt;
                if (t > target - dt * 1e-7) { // ends the table step (rounding included)
                    time = target;
                    dt = target - oldTime;
                } else {
                    time = t;
                }
                setSolverCode(codes[0]);
                double increment = frequencyDomain ? 1.0 : dt;
                putDouble(db_time_increment, increment, 0);
                putDouble(db_time_increment, increment, 1);
                AnaPostStep(time, &committed);
                if (!committed)
                    MdbCopySlotAll(MdbSlotCommitted, MdbSlotAttempt);
                committed = 0;
                putDouble(db_time, time, 1);
                BodyAccelUpdate();
                AnaControl.tangentUpdate = 1;
                AnaControl.converged = 0;
                double workSum = AnaGetWorkSum();
                bool predicted = false;
                if (arcActive() && e == 0)
                    predicted = arcPredictor(c, time, dt, increment);
                if (!predicted)
                    MsgPrintf("Time/Step=%g current inc=%g iteration limit=%d error norm "
                              "tolerance=%g\n",
                              time, dt, c.limit, c.tolerance);
                AttemptOutcome outcome = iterate(c, e, codes, increment, frequencyDomain);
                if (outcome.solveResult > 0) {
                    AnaControl.converged = 0;
                    MsgPrint(c.automatic ? "Error! Soution failed! Automatic reducing the step "
                                           "size and resolving!\n"
                                         : "Error! Soution failed! Check the boundary condition "
                                           "and material data, or try activate automatic "
                                           "stepping control!\n");
                    AnaControl.iteration = c.limit;
                    TieResetTables();
                    ContClearInactive();
                    AnaSetWorkSum(workSum);
                }
                if (e > 0 && outcome.solveResult == 0) {
                    AnaControl.converged = 0;
                    done = true;
                    time = AnaControl.finishTime;
                    // The eigen solution follows in the end of step; it reads the element
                    // matrices of this iteration, so the stores are freed after it.
                    int index = k;
                    AnaEndOfStep(codes[0], &time, &increment, &e, &outputInterval,
                                 &outputCounter, &index, nullptr);
                    ElemFreeMatrixStores();
                    anyStepDone = true;
                    break;
                }
                ElemFreeMatrixStores();
                if (!AnaControl.converged && !c.automatic) {
                    MsgPrint("Fail to converge at the max iteration step, reduce time/step or "
                             "use automatic control.\n");
                    // The unconverged state becomes the committed one, but it is not written
                    // as a result: the run fails and no later analysis step runs.
                    MdbCopySlotAll(MdbSlotAttempt, MdbSlotCommitted);
                    committed = 1;
                    done = true;
                    stepFailed = true;
                    endAnalysis = true;
                    break;
                }
                if (!AnaControl.converged) {
                    dt *= convergedSubSteps > 0 ? 0.75 : 0.5;
                    convergedSubSteps = 0;
                    if (arcActive()) {
                        double factor = 0;
                        ArcAdaptLength(outcome.lastIteration, c.limit, c.tolerance,
                                       outcome.errorNorm, &factor, 0);
                        // The load may still be cut where the time step may not.
                        if (dt < c.minStep &&
                            std::fabs(ArcControl.loadIncrement) > ArcControl.minFactor)
                            dt = c.minStep * 1.0000001;
                    }
                    if (dt > c.minStep) {
                        c.minIterations = 2;
                        // Retry from the committed state with the smaller step.
                        saved = dt;
                        reduced = true;
                        time = getDouble(db_time, 0);
                        continue;
                    }
                    // No smaller step is allowed: the analysis step ends unconverged.
                    MsgPrint("Automatic stepping control failed to converge at the minimum "
                             "step size!\n");
                    done = true;
                    stepFailed = true;
                    break;
                }
                if (c.automatic) {
                    convergedSubSteps = std::min(convergedSubSteps + 1, std::max(c.limit, 1));
                    double factor = 1.0 + 0.75 * (c.limit - outcome.passedAt) /
                                              static_cast<double>(std::max(c.limit, 1));
                    dt = std::min(dt * factor, c.maxStep);
                    if (arcActive()) {
                        double arcFactor = 0;
                        ArcAdaptLength(outcome.passedAt > 0 ? outcome.passedAt
                                                            : outcome.lastIteration,
                                       c.limit, c.tolerance, outcome.errorNorm, &arcFactor, 1);
                    }
                }
                if (frequencyDomain)
                    MdbCopySlot(db_nodal_values, 0, 2);
                MdbCopySlotAll(MdbSlotAttempt, MdbSlotCommitted);
                committed = 1;
                if (arcActive()) {
                    // Under arc-length control every converged sub-step is an output.
                    double arcIncrement = dt;
                    int index = k;
                    AnaEndOfStep(codes[0], &time, &arcIncrement, &e, &outputInterval,
                                 &outputCounter, &index, nullptr);
                }
            }
            if (endAnalysis) {
                k = last + 1;
                break;
            }
            if (done)
                break;
            // End of the table step.
            if (time >= AnaControl.finishTime && AnaControl.converged) {
                done = true;
                anyStepDone = true;
                outputCounter = outputInterval - 1; // the end of step writes this step
            }
            double increment = frequencyDomain ? 1.0 : dt;
            int index = k;
            if (!arcActive())
                AnaEndOfStep(codes[0], &time, &increment, &e, &outputInterval, &outputCounter,
                             &index, nullptr);
            if (frequencyDomain) {
                MdbCopySlot(db_nodal_values, 2, 0);
                MdbCopySlot(db_nodal_values, 2, 1);
            }
            if (index == -1) {
                k = -1;
                time = getDouble(db_time, 0);
                done = true;
            }
            if (!done && time >= AnaControl.finishTime)
                done = true;
        }
        if (stepFailed)
            anyStepFailed = true;
    }

    if (!(MdbHasRecord(db_opt_restart, 0, 0) && MdbGetInts(db_opt_restart, 0, 0) &&
          MdbGetInts(db_opt_restart, 0, 0)[0] == 1))
        AnaReadWriteRestart(1);
    SolCleanup();
    RadCloseScratch();
    ThrShutdown();
    return (anyStepDone && !anyStepFailed) ? 0 : 1;
}
