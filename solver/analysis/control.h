// The step driver's process-wide control record and the services it runs every iteration.
#pragma once

// Letters of the secondary norms, in table order.
constexpr int kAnaSecondaryNorms = 8;
extern const char* const kAnaSecondaryNormLetters[kAnaSecondaryNorms]; // c t f s p e m u

struct AnaSecondaryNorm {
    int active = 0;
    double norm = 0.0;
};

// Written only by the step driver on the analysis thread; read by the element, solver,
// contact and result code between tasks.
struct AnaControlRecord {
    int analysisType = 0;       // keyword code (positive) of the current analysis step
    int dynamicSwitch = 0;      // -on for a dynamic step, else -off
    int timeScheme = 0;         // -dynamic for a dynamic step, else -static
    int needsMassMatrix = 0;    // the second element matrix is the mass matrix
    int geometricStiffness = 0; // 1: stress stiffness wanted; 2: buckling_stiffened
    int modifiedNewton = 0;     // keep the factorised matrix of the first iteration
    int tangentUpdate = 1;      // 1: the next solve assembles and factorises anew
    int ebeSolve = 0;           // the solver code in use is ebe_iterative
    int iteration = 0;          // iteration number (also database 271)
    int converged = 0;          // the latest convergence test passed
    int solvedThisIteration = 0;
    int normFalling = 1;        // the latest error norm was not above the previous one
    int followerFrame = 0;      // the model has nodal velocities and displacements
    double startTime = 0.0;
    double finishTime = 0.0;
    int iterativeMethod = 0;    // third sys_timestep_solver value (negated code), else 0
    double solverValue4 = 0.0;
    double solverValue5 = 0.0;
    int eigenModes = 1;
    int subspaceMethod = 0;     // kept across runs of the process
    int eigenSolve = 0;         // set while the end of step runs the eigen solution
    AnaSecondaryNorm secondaryNorms[kAnaSecondaryNorms];
};
extern AnaControlRecord AnaControl;

// The text that element procedures leave for the iteration line (" (message in log file)").
// Emptied at the start of every iteration; set through AnaNoteIterationMessage (any thread).
void AnaNoteIterationMessage();
bool AnaIterationMessagePending();
void AnaClearIterationMessage();

// Nodal work of an iteration (thread-pool task functions and analysis-thread steps) -------

// Zero-fills the nodal diagonal (252) and residual (253) tables, and 212 in dynamic steps;
// with contact sizes 253 for the contact values. The arguments are not used.
void AnaResetResiduals(int solverCode, int iteration);
// Gives every node with coordinates and no nodal values a record of NVT zeros (slot 0).
void AnaSetInitialValues(int mode);
// Task: nodal springs, masses and dampers into the diagonal and residual, and the predicted
// geometry (database 254) of every node.
unsigned AnaNodalPredict(void* label);
// Residual, reference and field norms of the iteration into databases 272 and 274 and the
// secondary norms.
void AnaResidualNorms();
// Task: updates every nodal variable after the solve (slot 1 of database 250).
unsigned AnaNodalUpdate(void* label);
// The combined norm the convergence test compares with the tolerance (the contact norm).
double AnaCombinedNorm();
// Work sums of the table step: zeroed at its start, restored after a failed solve.
void AnaResetWorkSum();
double AnaGetWorkSum();
void AnaSetWorkSum(double value);
// Resets the per-run state of the iteration (references, norms, work sums).
void AnaResetIterationState();

// End of step ----------------------------------------------------------------------------

// End of a converged table step: the eigen solution of an eigen step, or the outputs and
// the refinement of the others. `result` becomes 0 when an eigen solution was written.
void AnaEndOfStep(int solverCode, double* time, double* increment, int* eigenIterations,
                  int* outputInterval, int* outputCounter, int* stepIndex, int* result);
// Start of every attempt: ALE remeshing and the report of failed elements.
void AnaPostStep(double time, int* committed);
