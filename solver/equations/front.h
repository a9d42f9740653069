// Frontal solver: the pre-pass that numbers the equations in elimination order, the
// assembly into a dense front (eliminating on route 0, handing fully summed rows to the
// sparse driver on routes 1 and 5), the forward reduction of the right-hand sides and the
// back substitution. State lives in SolverWorkspace (equations/sol.h) and in the job's
// scratch files in the scratch folder.
#pragma once

#include <cstdio>

// Scratch files ---------------------------------------------------------------------------

enum FrontScratchId {
    FrontT3,
    FrontT4,
    FrontT5,
    FrontT8,
    FrontT9,
    FrontT10,
    FrontT11,
    FrontT20,
    FrontScratchCount
};

// Closes and deletes an earlier file of the kind, then creates it afresh, exclusively with
// mode 0600, at PathWithBase(".tN"). Returns the open file (also kept for the clean-up);
// a failure stops the run with FatalStop(91).
FILE* FrontCreateScratch(FrontScratchId id);
// The open file of the kind, or null.
FILE* FrontScratch(FrontScratchId id);
// Closes every open scratch file and deletes every scratch file of the job (also those not
// open), in the order .t3 .t4 .t5 .t8 .t9 .t10 .t11 .t20.
void FrontDeleteScratchFiles();

// The four steps --------------------------------------------------------------------------

// Pre-pass over the element node table: marks each node's last element (~node), and unless
// the route is 2, 3 or 4 numbers the equations in elimination order, writes .t3, .t4 and
// .t5 (all three blocks, whatever the route), sets maxFrontWidth, activeEquationCount and
// memoryEstimate, prints the size line while lastFrontWidth is 0, and sets structureState
// to 2 (1 on routes 2 to 4). A front of 1,000,000 slots or more prints "Maximum allowable
// front width exceeds!\n" and stops with FatalStop(100).
void FrontPrefront();
// Assembles every element into the front. Route 0 eliminates each fully summed DOF and
// writes its pivot row to .t8; routes 1 and 5 hand the fully summed rows to the sparse
// driver (SpsInit must have run). Returns the bad-pivot count (pivot <= 1e-20, or zero
// relative to the DOF's assembled diagonal; always 0 on routes 1 and 5) and leaves the count
// of zero pivots in SolverWorkspace.zeroPivotCount. A front that cannot be allocated prints
// "Exceeting system memory for LHS matrix storage!\n" and stops with FatalStop(100).
int SolAssemble(double shift);
// Forward reduction of rhs (DOF-major, consumed) with the pivot rows of .t8; writes .t10.
// pass 1 is the first pass of an eigen solve (later passes rewind .t10 instead).
void FrontForwardRhs(double* rhs, int pass);
// Back substitution into rhs (DOF-major). Outside an eigen solve (pass 0) also scatters
// the solution into the node records (fixed DOFs skipped). A failing seek or read of the
// scratch files stops the run with FatalStop(100).
void BackSubstitution(double* rhs, int pass);

// Sparse route ----------------------------------------------------------------------------

// The solve step of routes 1 and 5 after the assembly (or alone when reform is 0): maps rhs
// to equation order, solves with the sparse driver (threads from the model), maps back and
// scatters. A singular matrix prints the singular-matrix texts and stops with
// FatalStop(999).
int SparseSolve(int reform, int keepFactor);
