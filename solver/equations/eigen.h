// Eigen solution of K phi = lambda B phi by subspace iteration: the lowest p eigenpairs of
// modal and buckling analyses. K is the stiffness of field database 2; B the second element
// matrix of field database 3 (the mass in modal analyses, the stress stiffness in buckling)
// plus, in modal analyses, the nodal masses. The shifted matrix K + 0.001 B is factorised by the frontal solver
// (equations/front.h); the projected q x q problems are solved by a generalized Jacobi
// method. The dispatcher (SolSolveSystem, equations/sol.h) runs it for an eigen request of
// the subspace method, after the frontal pre-pass.
#pragma once

#include <cstdio>

// Constants ---------------------------------------------------------------------------------

constexpr double kEigShift = 0.001;      // sigma: K + sigma B is factorised
constexpr int kEigMaxIterations = 50;    // subspace iterations at most
constexpr double kEigTolerance = 1e-5;   // relative change of a converged eigenvalue
constexpr int kEigMaxJacobiSweeps = 500; // the Jacobi solver stops sweeping here

// What the eigen driver needs of the model beyond SolModel (equations/sol.h). It starts bound
// to the model: the step driver's analysis type, the node record width, database 293 and
// field database 5, the tie service.
struct EigModelRecord {
    // Keyword code (positive) of the step's analysis type: modal, modal_stiffened and
    // modal_in_situ print frequencies and run the Sturm check; the others print multipliers.
    int (*analysisType)();
    // Values per node record (the width of one mode in a mode record).
    int (*resultWidth)();
    // Stores the p eigenvalues (database 293, record 0, slot 0).
    void (*putEigenvalues)(const double* values, int p);
    // Creates the mode table for records of `recordSize` values and node indices below
    // nodeEnd (field database 5, slot 0).
    void (*createModeTable)(int recordSize, int nodeEnd);
    // Stores one node's mode record (field database 5, slot 0).
    void (*putModeRecord)(int node, const double* values, int count);
    // Fills the tied DOFs of the p mode records from their masters.
    void (*updateDependentDofs)(int p);
};
// Unconnected (all null) until the analysis points it at the model (AnaConnectSolvers).
extern EigModelRecord EigModel;

// Generalized Jacobi --------------------------------------------------------------------------

// Solves A x = lambda B x for symmetric q x q matrices (row-major, full storage; both are
// overwritten and end nearly diagonal): values gets the q eigenvalues a_ii / b_ii (in no
// particular order), vectors (q x q, row-major) the B-normalised eigenvectors as columns.
// Prints "Iteration %d No. of Jacobi sweeps = %d\n" with `iteration`. q <= 0 prints "Rank
// of the input matrices is zero - Is there enough DOF to be solved ?\n" and a zero diagonal
// of B after a sweep prints "Zero diagonal encounterred! Check mass density (modal) or
// stress state (instability buckling)!\n"; both stop the run with FatalStop(StopComputation).
void EigJacobi(double* A, double* B, double* values, double* vectors, int q, int iteration);

// Subspace iteration ----------------------------------------------------------------------

// The block width for p modes: min(p + 8, 2p), at most n (the equation count), at least 1.
int EigBlockWidth(int p, int n);
// Finds the p lowest eigenpairs with a block of q vectors on the frontal layout of
// SolverWorkspace (the pre-pass must have run; rhsColumns is set to the block width used).
// Prints the mode table, stores the eigenvalues (frequencies in Hz for the modal types,
// multipliers otherwise) and the mode shapes, normalised to unit length over the free
// translational DOFs of each mode, through EigModel. When the model has fewer free DOFs
// than the block, the block shrinks to them (and p with it, after a warning). Fails as the
// frontal solver and EigJacobi do; frees its work on failure.
void EigSubspaceIteration(int p, int q);

// Frontal assembly and elimination of K + shift B. The first pass (rerun 0) writes the K
// + shift B rows to .t8, the B rows to .t9 and keeps each equation's pivot and B diagonal;
// the re-run (rerun 1, the Sturm check) writes nothing, and afterwards closes and deletes
// the scratch files (the next solve rebuilds the layout). Returns the number of free
// equations whose pivot is <= 0. Front allocation failures print "Exceeting system memory
// for LHS matrix storage!\n" (B front: "... mass matrix storage!\n") and stop with
// FatalStop(StopResources).
int SolAssembleEigen(double shift, int rerun);

// The first trial block X (n x q, row-major): column 0 the B diagonal, columns 1 .. q-1 unit
// vectors at the free equations of smallest pivot / B-diagonal ratio. Needs the diagonal
// copies of the first SolAssembleEigen pass.
void EigStartVectors(int n, int q, double* X, const int* dofFlags);
// The k values of smallest absolute value among `count`, ascending; among equal absolute
// values the highest position first. outValues gets the absolute values, outPositions (may
// be null) their positions. Passes that find no value left record 1e50 and the previous
// position (-1 when there is none).
void EigSelectSmallest(int count, int k, const double* values, double* outValues,
                       int* outPositions);
// out (q x q) = X^T F, F the n x q block stored in `file` from its start.
void EigProjectBlock(const double* X, FILE* file, double* out, int n, int q);
// Writes B X (n x q) into .t20, streaming the B rows of .t9 through the front.
void EigMassTimesBlock(const double* X);
// Writes the rows of Y Q (Y n x q, Q q x q) into `file` from its start.
void EigCombineBlock(const double* Y, const double* Q, FILE* file, int n, int q);
// Picks the p estimates of smallest absolute value (order gets their positions, smallest
// first) and compares them with the previous converged values, which it then replaces.
// Returns 1 when no value changed by more than kEigTolerance relative (absolute when the new
// value is 0).
int EigTestConvergence(int p, int q, int* order, const double* estimates, double* converged);
// Counts the pivots of K - 1.1 lambda'_p B that are <= 0 and prints the check result (p
// estimates `converged`, still including the shift). Only reports.
void EigSturmCheck(int p, const double* converged);
