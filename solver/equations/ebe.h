// Element-by-element iterative solver: the secondary route of the step driver (solver code
// -ebe_iterative). It never assembles a global matrix; the matrix-vector products of a
// diagonally scaled bi-conjugate gradient method are formed from the stored element
// stiffness matrices (field database 2) and the nodal additions (database 252).
// `SolSolveSecondary` (equations/sol.h) is its entry.
#pragma once

#include <vector>

// The system of one SolSolveSecondary call (empty outside it).
struct EbeSystemRecord {
    int equationCount = 0;
    int dofsPerNode = 0;
    int nodeEnd = 0;        // highest node index + 1
    int maxElementDofs = 0; // largest element matrix order
    int threads = 1;        // rows of the partial arrays
    // [nodeEnd x dofsPerNode]: the equation of DOF i of node n, -1 when it is not solved.
    std::vector<int> equationOf;
    // Right-hand side by equation; holds the solution after EbeSolve.
    std::vector<double> rhs;
    // Iterate of the scaled system and the symmetric diagonal scaling.
    std::vector<double> x, scale;
    // Residual, shadow residual, direction and shadow direction.
    std::vector<double> r, rShadow, p, pShadow;
    // Outputs of one product pass.
    std::vector<double> Ap, AtpShadow, diagonal, residual;
    // [threads x equationCount] per-thread partial sums of the four outputs.
    std::vector<double> partialAp, partialAtpShadow, partialDiagonal, partialResidual;
};
extern EbeSystemRecord EbeSystem;

// Solves the system held in EbeSystem (equationOf, rhs, the partial arrays and threads set):
// prints "Element-by-element iterative solve: No of equations=%d \n" when the equation count
// differs from the last one printed, and leaves the solution in rhs. No convergence within
// 10 x equationCount iterations: "Error! Iterative solver did not converge, check boundary
// condition or use different solvers.\n" and FatalStop(StopSolver). A breakdown of the method ends
// the iteration quietly with the current iterate.
void EbeSolve();
// One product pass over all elements (on the task threads) and all nodes, with the current
// scale, x, p and pShadow: Ap = A'p, AtpShadow = A'^T pShadow, diagonal of the unscaled
// system (entries below 1e-10 in magnitude become 1), residual = S b - A'x.
void EbeIterate(double* Ap, double* AtpShadow, double* diagonal, double* residual);
// Test reset: empties EbeSystem and forgets the last printed equation count.
void EbeReset();
