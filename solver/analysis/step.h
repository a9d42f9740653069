// The step driver: runs the analysis steps of the model that has been read.
#pragma once

// Runs every analysis step. Returns 0 when every analysis step ended converged at its
// finish time (or wrote its eigen solution), 1 otherwise: a step that failed to converge,
// one that ended at the minimum step size, a model without analysis steps or fields.
int AnaSolveSteps();

struct ElemLoopSettings;

// The element kernels' settings of the coming iteration: the model's switches and the
// current step's analysis type, dynamic flag, matrices wanted and iteration (AnaControl).
ElemLoopSettings AnaElementLoopSettings();

// The services the driver calls, as replaceable entries so that tests can drive it with
// stand-in physics (a linear spring, say). AnaResetServices puts the real ones back.
struct AnaStepServicesRecord {
    void (*setupModel)(int mode);
    void (*applyStep)(int initial);                   // boundary conditions of the step
    void (*elementLoop)(const ElemLoopSettings& settings); // the element loop of an iteration
    int (*solveSystem)(int mode, double increment, int keep);
    int (*solveSecondary)(int code);
    void (*writeStepResults)(int flag);
    void (*writeEigenStep)();
    int (*newStructureWanted)();                      // the solver asks for a new structure
};
extern AnaStepServicesRecord AnaStepServices;
void AnaResetServices();
