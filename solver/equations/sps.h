// Sparse direct driver: the symmetric input matrix, its ordering, factorisation and solve on
// the SPOOLES library (real, or complex symmetric for frequency-domain analyses), on one
// thread (the library's threaded factorisation and solve were found to return wrong results
// now and then). The library's types and macros stay inside sps.cpp; this header is
// the whole contract.
//
// Life of one system: SpsInit, entries (SpsAdd*), SpsDirectSolve with refactor 1 (orders and
// factorises, then solves); further SpsDirectSolve calls with refactor 0 reuse the factor
// while it is held; SpsFree (or a solve with keepFactor 0) releases everything.
#pragma once

#include <cstdint>
#include <cstdio>

// Parameters of the ordering and the factorisation ---------------------------------------

struct SpsParamsRecord {
    int maxDomainSize = 800;   // nested dissection stops splitting below this weight
    int maxZeros = 1000;       // zeros allowed in a front when fronts are merged
    int maxFrontSize = 64;     // largest front the merging may build
    int seed = 1224406;        // random seed of the ordering and the solve map
    double tau = 100;          // bound on factor entries (used only with pivoting)
    double dropTolerance = 0;  // factor entries below it are dropped (0: none)
    bool compressGraph = true; // order the graph of DOF groups with equal adjacency
    // A pivot d of row i counts as zero when |d| <= pivotTolerance x |a_ii| (a_ii the
    // assembled diagonal; the largest diagonal of the matrix when a_ii is 0).
    double pivotTolerance = 1e-12;
};
// The parameters every factorisation uses (tests and benchmarks may change them).
extern SpsParamsRecord SpsParams;

// Timings and sizes of the last factorisation and solve (seconds of wall time).
struct SpsStatsRecord {
    double orderSeconds = 0;    // graph, ordering, permutation
    double symbolicSeconds = 0; // symbolic factorisation, front matrix set-up
    double factorSeconds = 0;   // numeric factorisation (and the singular check)
    double solveSeconds = 0;    // permutation and forward/back solve
    int fronts = 0;             // fronts of the ordering
    int threads = 1;            // threads the factorisation used
    int64_t factorEntries = 0;  // entries of D, L and U
    int badPivotRow = -1;       // equation of the first zero pivot, -1 when none
};
extern SpsStatsRecord SpsStats;

// Input matrix ----------------------------------------------------------------------------

// Frees whatever is held, then creates an empty input matrix for `maxVectors` equations:
// complex when route is 5, real otherwise. `logFile` receives the library's messages until
// the next SpsInit (stderr when null); it must stay open while the system is held.
void SpsInit(int maxVectors, FILE* logFile, int route);
// Inputs entry (min(i, j), max(i, j)) = re + i im; entries at one place add up. Entries with
// an equation outside 0..maxVectors-1 are a program error (asserted).
void SpsAddEntry(int i, int j, double re, double im);
// Inputs a fully summed row of the front: for each slot s < width with row[s] != 0 the
// entry (equation, slotEquation[s]) = row[s].
void SpsAddRealEntries(int equation, int width, const double* row, const int* slotEquation);
// The complex row of a frequency-domain system at excitation frequency t: for each slot s
// whose stiffness k, mass m or damping c is non-zero, the entry k - m t^2 + i t c (c the
// element-wise damping matrix, stiffness- and mass-proportional; dampingRow may be null).
void SpsAddComplexEntries(int equation, int width, const double* stiffnessRow,
                          const double* massRow, const double* dampingRow, const int* slotEquation,
                          double t, double tSquared);
// Entries input so far (0 when no matrix is held).
int SpsEntryCount();
// 1 while a factor is held for a solve with refactor 0.
int SpsHasFactor();

// Factorise and solve ---------------------------------------------------------------------

// Solves A X = B for `columns` right-hand sides of n rows (column-major: row j of column c at
// c x n + j). rhs holds B (the real parts on route 5) and receives X (real parts);
// `imaginary` (route 5 only, else may be null) receives the imaginary parts. With refactor
// 1 the input matrix is ordered and factorised (`threads` is accepted and not used: the
// factorisation runs on one thread); with refactor 0 the held factor is used. Returns 0 on success; -1 when the matrix is
// singular (the library stopped at a front, or a pivot is zero by SpsParams.pivotTolerance;
// "\n matrix found to be singular\n" goes to the log); -2 when the library reported an error
// front ("\nerror encountered at front %d"); -3 when refactor is 0 and no factor is held.
// On failure rhs is unchanged and everything is freed. With keepFactor 0 everything is freed
// after the solve, else the factor stays for further solves.
int SpsDirectSolve(double* rhs, double* imaginary, int n, int columns, int refactor, int keepFactor,
                   int threads);
// Frees every held object (input matrix, ordering, factor, maps); safe to call at any time.
void SpsFree();
