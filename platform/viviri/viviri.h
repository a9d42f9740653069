// The VIVIRI sparse solver library: its entry points and the call-back contract.
//
// The library receives no assembled matrix. The program registers call-backs once after
// loading the library (five registration entries), then calls the solve entry, and the
// library pulls the model through the call-backs: element by element (node list, packed
// lower-triangular element matrix and global equation indices), the fixed DOFs and the loads
// node by node. Every argument is passed by address.
//
// Numbering: nodes by their model index from 1; the global equation index of DOF i of node k
// is dofsPerNode x (k - 1) + i + 1 (0 in an element's index list marks a DOF that is not
// solved); packed lower triangle: entry (r, c), c <= r, at r (r + 1) / 2 + c.
//
// Solve modes (the solve-mode call-back): 4 sparse direct; 0, 1 and 5 preconditioned
// conjugate gradients. analysisType 1000 is the Lanczos eigen solution: the lowest modes of
// K x = lambda M x, written to the job's ".evl" (int m, then m doubles) and ".evc" (int m,
// then m vectors, node-major from the lowest node the model reported) files. M is what the
// element-mass call-back delivers: a mass matrix (control value 1 = 0), or, for buckling
// (control value 1 = 3), the geometric stiffness of the load negated, which may be indefinite:
// then K must be positive definite and the lowest positive factors lambda are found. A pair
// whose relative residual exceeds 1e-8 is not returned (status 1).
//
// Status of a solve: 0 success, 1 no convergence, 2 factorisation failed, 6 out of memory,
// 7 input inconsistent, 8 file error, 9 matrix singular or indefinite, 13 eigen shift too
// low, 999 internal error.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A call-back whose arguments the library never reads (none-op positions, zero positions).
typedef void (*VivAnyFn)(void);

// initFuncPtrs ---------------------------------------------------------------------------
typedef void (*VivIterationMonitorFn)(long* count, double* state); // state[3]: error norm^2
typedef void (*VivPairFn)(int* a, int* b);
typedef double (*VivMemoryLimitFn)(void); // megabytes

// initFuncPtrs1 --------------------------------------------------------------------------
typedef int (*VivSolveModeFn)(int* mode);
typedef int (*VivThreadUseFn)(int* multi, int* count);
typedef void (*VivOneFn)(int* value);

// initInterfaceFuncPtrs ------------------------------------------------------------------
// Element info: index, library element code, node count, DOFs per node, the DOF codes of a
// node (DOFs per node ints), material (1-based), nodes. The library passes buffers of
// kVivMaxElementNodes nodes and kVivMaxDofsPerNode codes.
typedef void (*VivElementInfoFn)(int* index, int* code, int* nodeCount, int* dofsPerNode,
                                 int* dofCodes, int* material, int* nodes);
// Element matrix: index, DOF count, global equation indices (0: not solved), packed lower
// triangle, element right-hand side. Buffers hold nodeCount x dofsPerNode of the element
// info call made just before, at least dofsPerNode.
typedef void (*VivElementMatrixFn)(int* index, int* dofCount, int* dofIndices, double* packed,
                                   double* rhs);
// Fixed DOFs and loads: one entry per call; return 0 while delivering, 1 at the end.
typedef int (*VivNextNodeValueFn)(int* node, int* dofCode, double* value);
typedef int (*VivCountPairFn)(int* a, int* b);
typedef int (*VivIntFn)(void);
typedef const char* (*VivJobNameFn)(void);
typedef double (*VivDummyValueFn)(double* value);
typedef double (*VivDoubleFn)(void);
typedef void (*VivNextMaterialFn)(int* type, int* index, double* values);

// initInterfaceFuncPtrs2 -----------------------------------------------------------------
// Control blocks: set-mask ints, second block, int values, fourth block (256 bytes each).
// Returns the requested mode count.
typedef int (*VivControlBlocksFn)(int* mask, int* second, int* values, void* fourth);
// Element mass: index, DOF count, global equation indices (all DOFs), packed lower triangle.
typedef void (*VivElementMassFn)(int* index, int* dofCount, int* dofIndices, double* packed);
typedef void (*VivNextDensityFn)(int* index, double* density);

enum { kVivMaxElementNodes = 128, kVivMaxDofsPerNode = 64, kVivControlBlockInts = 64 };
// A DOF code that names no unknown.
enum { kVivDofNone = 0x400000EB };

// Entries ----------------------------------------------------------------------------------

void initFuncPtrs(VivAnyFn p1, VivIterationMonitorFn monitor, VivPairFn pair, VivAnyFn p4,
                  VivAnyFn p5, VivMemoryLimitFn memoryLimit);
void initFuncPtrs1(VivSolveModeFn solveMode, VivThreadUseFn threadUse, VivAnyFn p3,
                   VivAnyFn p4, VivOneFn one, VivAnyFn p6, VivAnyFn p7, VivAnyFn p8);
void initInterfaceFuncPtrs(
    VivElementInfoFn eleinf, VivElementMatrixFn elemat, VivNextNodeValueFn getbc,
    VivNextNodeValueFn getf, VivCountPairFn getncp, VivIntFn getcp, VivCountPairFn getnce,
    VivIntFn getce, VivJobNameFn getjob, VivAnyFn caserr, VivAnyFn casmsg,
    VivDummyValueFn dumval, VivAnyFn nodbac, VivAnyFn nodfwd, VivIntFn nodptp, VivAnyFn p16,
    VivAnyFn p17, VivDoubleFn tiny, VivAnyFn p19, VivAnyFn p20, VivAnyFn p21, VivAnyFn p22,
    VivAnyFn p23, VivAnyFn p24, VivAnyFn p25, VivAnyFn p26, VivIntFn fastMode,
    VivIntFn nummtrls, VivNextMaterialFn nextmtrl, VivIntFn nextmcrd);
void initFuncPtrs2(VivAnyFn p1, VivAnyFn p2, VivAnyFn p3, VivAnyFn p4, VivAnyFn p5, VivAnyFn p6,
                   VivAnyFn p7, VivAnyFn p8);
void initInterfaceFuncPtrs2(VivControlBlocksFn controlBlocks, VivElementMassFn elemass,
                            VivNextDensityFn nextDensity, VivAnyFn p4, VivAnyFn p5, VivAnyFn p6,
                            VivAnyFn p7, VivAnyFn p8, VivAnyFn p9, VivAnyFn p10, VivAnyFn p11,
                            VivAnyFn p12, VivAnyFn p13, VivAnyFn p14, VivAnyFn p15,
                            VivAnyFn p16);

// One solve (arguments as named; rxy, ryz, rzx may be null). multStepF: -1 release a kept
// factor, 0 factor and solve, 1 factor, solve and keep, 2 solve with the kept factor.
// uInitVec (nNodes x nDofPerNode, node-major from node 1) receives the solution; *status the
// result.
void viviriViaFuncs(int* nNodes, int* nElems, int* nDofPerNode, int* lDofPerNode,
                    double* pccgThresh, double* multiplierIter, int* multStepF,
                    int* analysisType, int* guessF, double* uInitVec, double* x, double* y,
                    double* z, double* rxy, double* ryz, double* rzx, int* norotF, int* status);
// Asks a running solve to stop (it ends with status 11).
void abortpcg(void);

// Function types of the entries, for a program that resolves them at run time.
typedef void (*VivInitFuncPtrsEntry)(VivAnyFn, VivIterationMonitorFn, VivPairFn, VivAnyFn,
                                     VivAnyFn, VivMemoryLimitFn);
typedef void (*VivInitFuncPtrs1Entry)(VivSolveModeFn, VivThreadUseFn, VivAnyFn, VivAnyFn,
                                      VivOneFn, VivAnyFn, VivAnyFn, VivAnyFn);
typedef void (*VivInitInterfaceEntry)(VivElementInfoFn, VivElementMatrixFn, VivNextNodeValueFn,
                                      VivNextNodeValueFn, VivCountPairFn, VivIntFn,
                                      VivCountPairFn, VivIntFn, VivJobNameFn, VivAnyFn,
                                      VivAnyFn, VivDummyValueFn, VivAnyFn, VivAnyFn, VivIntFn,
                                      VivAnyFn, VivAnyFn, VivDoubleFn, VivAnyFn, VivAnyFn,
                                      VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                                      VivAnyFn, VivIntFn, VivIntFn, VivNextMaterialFn,
                                      VivIntFn);
typedef void (*VivInitFuncPtrs2Entry)(VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                                      VivAnyFn, VivAnyFn, VivAnyFn);
typedef void (*VivInitInterface2Entry)(VivControlBlocksFn, VivElementMassFn, VivNextDensityFn,
                                       VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                                       VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn, VivAnyFn,
                                       VivAnyFn, VivAnyFn, VivAnyFn);
typedef void (*VivSolveEntry)(int*, int*, int*, int*, double*, double*, int*, int*, int*,
                              double*, double*, double*, double*, double*, double*, double*,
                              int*, int*);
typedef void (*VivAbortEntry)(void);

#ifdef __cplusplus
}
#endif
