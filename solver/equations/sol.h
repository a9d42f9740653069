// Solve dispatcher: the entry of every linear solve of an iteration, the solvers' shared
// state (`SolverWorkspace`), the equation layout (node span, DOF flags, element node table),
// the right-hand side gather and the scatter of a solution into the node records.
//
// The solvers reach the model only through `SolModel` (below): the analysis binds it to the
// model (the model database, the step driver's control record, the element matrix stores and
// the node variable layout); tests point it at small models built in code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Routes and states -----------------------------------------------------------------------

enum SolverRoute {
    SolRouteFrontal = 0,       // own frontal solver (and the subspace eigen driver)
    SolRouteSparse = 1,        // SPOOLES, real
    SolRouteIterative = 2,     // VIVIRI iterative
    SolRouteDirect = 3,        // VIVIRI direct
    SolRouteLanczos = 4,       // VIVIRI Lanczos eigen solve
    SolRouteSparseComplex = 5, // SPOOLES, complex symmetric (frequency domain)
};

// Solver codes of database 219 (keyword codes, stored negated in the record).
constexpr int kSolCodeDirect = -0x40000039;       // -direct: VIVIRI direct
constexpr int kSolCodeEbeIterative = -0x4000003A; // -ebe_iterative: the secondary route
constexpr int kSolCodeIterative = -0x4000003B;    // -iterative: VIVIRI iterative
constexpr int kSolCodeFrontal = -0x4000003C;      // -frontal: SPOOLES

struct SolverWorkspaceRecord;

// Node tables the solvers read and write, per node (see SolModel.nodeRecord).
enum SolNodeTable {
    SolNodeSolution,  // database 250, slot 1: the current iterate
    SolNodeIncrement, // database 251, slot 0: the increment of the last solve
    SolNodeRhs,       // database 253, slot 0: the right-hand side
    SolNodeDiagonal,  // database 252, slot 0: nodal diagonal additions
    SolNodeMass,      // database 212, slot 0: nodal masses
};

// The model as the solvers see it. Every function must be set before a solve (a solve
// with one missing prints "Error! The equation solver is not connected to the model: "
// with its name and stops with FatalStop(StopInput)).
struct SolModelRecord {
    // Step control: 1 when this solve assembles and factorises (0 reuses the factor).
    int (*reformFlag)();
    // Analysis type of the step is frequencydomain.
    int (*isFrequencyDomain)();
    // 1 while the end-of-step eigen solve runs; then *subspace 1 for subspace iteration (else
    // Lanczos) and *modes the number of modes asked.
    int (*eigenRequest)(int* subspace, int* modes);
    // The solver code of the current iteration (database 219); 0 when there is no record.
    int (*solverCode)();
    // The model's thread count (first value of opt_multithread), 1 without a record.
    int (*threadCount)();
    // Nodes (database 1): the highest index with a record (-1: none) and the existence test.
    int (*lastNodeIndex)();
    int (*hasNode)(int node);
    // Solver elements: the highest index of database 224 (-1: none) and the nodes of one
    // element (from database 266 slot 1 under ties, else database 224 less its first value):
    // returns the count and sets *nodes, or -1 when the element has no record.
    int (*lastElementIndex)();
    int (*elementNodes)(int element, const int** nodes);
    // 1 when the node's variable is fixed (database 249) or dependent (database 265: -on).
    int (*isDofFixed)(int node, int variable);
    // A node's record of one table, writable in place, or null when absent.
    double* (*nodeRecord)(SolNodeTable table, int node);
    // Loads the element's matrix of field database 2 (stiffness) or 3 (mass) into `out`
    // (row-major, order squared doubles): returns the order, 0 when there is no record. A
    // matrix of an order above maxOrder (what `out` holds) is not loaded: -1.
    int (*loadElementMatrix)(int field, int element, int maxOrder, double* out);
    // The element's stiffness and mass damping factors (database 231, third and fourth
    // values): 1 when the element has them, 0 otherwise (outputs untouched).
    int (*elementDamping)(int element, double* stiffnessDamping, double* massDamping);
    // The excitation frequency of a frequency-domain step (database 241, record 0, slot 1).
    double (*excitationFrequency)();
    // The node's transformation record (database 270 slot 1) and its length, or null.
    const double* (*nodeTransform)(int node, int* length);
    // The variable code (positive) of a node record position (database 223, record 0).
    int (*variableCode)(int position);
    // Fills the node record layout of the workspace (dofsPerNode, dofMap and the offsets);
    // may be null when the caller sets the layout itself.
    void (*readLayout)(SolverWorkspaceRecord& workspace);
    // Keyword code (positive) of the step's analysis type.
    int (*analysisType)();
    // The iterative routes' settings: the method the model names (its keyword code, negated
    // as the control record keeps it) and the tolerance it asks (0 or below: the route's own).
    int (*iterativeMethod)();
    double (*iterativeTolerance)();
    // 1 when the step keeps one factor over its iterations (modified Newton, arc length).
    int (*keepsFactor)();
    // The DOFs that follow others (ties, constraint equations); 0 when none.
    int (*dependentDofCount)();
    // 1 when the last element loop replaced the geometry of a distorted integration point.
    int (*distortedElements)();
    // The elasticity tensor C[3][3][3][3] (row-major, 81 values, added to `C`) of an
    // orthotropic material with moduli E, Poisson ratios nu and shear moduli G (three each) in
    // its axes (two unit vectors, six values; null: the global axes), in global axes.
    void (*orthotropicTensor)(const double* E, const double* nu, const double* G,
                              const double* axes, double* C);
};
// Unconnected (all null) until the analysis points it at the model (AnaConnectSolvers);
// tests point it at small models built in code.
extern SolModelRecord SolModel;

// Shared state of the solvers -------------------------------------------------------------

struct SolverWorkspaceRecord {
    int route = SolRouteSparse;  // route of the current solve
    int structureState = 0;      // 0 rebuild; 1 table and marks ready; 2 full pre-pass done
    int firstNode = 0;           // lowest node index with a record
    int nodeEnd = 0;             // highest node index + 1
    int elementCount = 0;        // highest solver element index + 1
    int maxNodesPerElement = 0;  // largest solver element (set by the element library)
    int cachedMaxNodes = 0;      // maxNodesPerElement at the last rebuild
    int dofsPerNode = 0;         // DOFs solved per node
    int equationCount = 0;       // dofsPerNode x nodeEnd
    int maxElementDofs = 0;      // maxNodesPerElement x dofsPerNode
    int rhsColumns = 1;          // right-hand sides of the solve
    int activeEquationCount = 0; // DOFs in at least one element (pre-pass)
    int maxFrontWidth = 0;       // largest front width (pre-pass)
    // maxFrontWidth (at least 1) after the previous solve; 0 before the first solve ends.
    int lastFrontWidth = 0;
    int64_t memoryEstimate = 0;       // factor entries estimated by the pre-pass
    int* elementNodeCounts = nullptr; // [elementCount] nodes per element (0: no record)
    // [elementCount x maxNodesPerElement] nodes per element; the pre-pass marks a node's last
    // element by storing ~node (negative) there. Rows of missing elements are -1.
    int* elementNodeTable = nullptr;
    int* dofFlags = nullptr; // [equationCount] 1 fixed or dependent, 0 free, -1 no node
    double* rhs = nullptr;   // [equationCount x rhsColumns] DOF-major, for one call
    int solveMode = 0;       // 0 Newton, 1 arc-length residual, 2 arc-length reference
    double solutionNorm = 0; // norm of the last mode 1 or 2 solution x scale
    int vivirisSetUp = 0;    // the VIVIRI route was prepared since the last clean-up
    int zeroPivotCount = 0;  // pivots that are zero relative to their diagonal (route 0)
    // [equationCount] equation number of each DOF in elimination order, -1 for a DOF in no
    // element; set by the pre-pass on every route but 2 to 4, read by the sparse routes.
    std::vector<int> equationOfDof;

    // Node record layout (from the node variable layout of the model).
    int dofMap[64] = {};               // NodeDofMap: record position of DOF i
    int arcLengthOffset = -1;          // first position of the arc-length reference-load block
    int firstDisplacement = -1;        // first displacement position of a node record
    int firstVelocity = -1;            // first velocity (displacement-type DOF) position
    int fieldDimension = 3;            // components of vector fields
    int amplitudeOffset = -1;          // frequency domain: amplitude block of vector groups
    int phaseOffset = -1;              // phase block of vector groups
    int imaginaryOffset = -1;          // imaginary block of vector groups
    int scalarAmplitude[2] = {-1, -1}; // the two scalar amplitude positions
    int scalarPhase[2] = {-1, -1};     // and their phase positions
};
extern SolverWorkspaceRecord SolverWorkspace;

// Frees the layout arrays and resets every field (tests start clean with it).
void SolResetWorkspace();

// Solves ----------------------------------------------------------------------------------

// One solve of the iteration's system into the node records (slot 1 of the solution).
// mode: 0 Newton correction, 1 arc-length residual, 2 arc-length reference load; scale
// multiplies solutionNorm when mode is not 0; keepFactor 1 keeps the SPOOLES factor for a
// following solve without reform (the factor is kept on the sparse routes in any case, so
// that a solve without reform finds it). Returns 0, or on routes 2 to 4 the VIVIRI
// library's status (0 success; a failure has printed its message). Failures stop the run
// through FatalStop: singular systems (999, after the singular-matrix texts or the bad-pivot
// warning), a VIVIRI library that cannot be loaded (0, after "Error! Cannot load solver DLL
// file. Please check your installation!"), an unconnected model or a layout without
// unknowns (0), scratch-file failures (91). An eigen request of the subspace method runs
// EigSubspaceIteration (equations/eigen.h), which stores the eigenvalues and modes, and
// leaves structureState 0; its own failures stop the run as EigJacobi describes. A failed
// solve leaves no scratch file, factor or layout behind.
int SolSolveSystem(int mode, double scale, int keepFactor);
// The secondary route (equations/ebe.h): solves the iteration's system element by element
// with a scaled bi-conjugate gradient method and adds the solution into the node records
// (solution slot 1 and increment) of the solved variables. Nothing is solved without nodes
// or free variables; "Warning! there is no element defined!" without elements. Returns 0;
// no convergence stops the run (FatalStop(StopSolver)).
int SolSolveSecondary(int code);
// Closes and deletes the scratch files, frees the held factor and the layout arrays, releases
// and unloads the VIVIRI library and sets structureState to 0. Safe to call at any time, also after a failure.
void SolCleanup();

// Layout steps ----------------------------------------------------------------------------

// The route of the next solve by the dispatcher's rules (frequency domain, eigen request,
// solver code).
int SolChooseRoute();
// Fills dofFlags: 1 fixed or dependent, 0 free, -1 for equations of missing nodes.
void SolMarkFixedDofs();
// Fills elementNodeCounts and elementNodeTable from the model's solver elements.
void SolBuildElementTable();
// Fills column 0 of rhs from the node right-hand sides (0 at fixed DOFs; mode 2 takes the
// arc-length reference load).
void SolGatherRhs();

// Scatter ---------------------------------------------------------------------------------

// Writes a solution in equation order (column 0, stride rhsColumns) into the node records by
// solveMode; in modes 1 and 2 sets solutionNorm. Fixed DOFs get a 0 increment.
void SolScatterSolution(const double* solution);
// The same for the frontal back substitution: fixed DOFs are skipped (their increment stays)
// and no node transformation values are copied.
void SolScatterFrontSolution(const double* solution);
// The complex (frequency-domain) scatter of real and imaginary parts; solveMode 0 only.
void SolScatterComplexSolution(const double* real, const double* imaginary);

// Messages of the singular-system stop, printed by the routes before FatalStop(StopSolver).
extern const char* const kSolSingularText;
extern const char* const kSolCheckModelText;
