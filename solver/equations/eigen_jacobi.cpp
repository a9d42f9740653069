// Generalized Jacobi eigen solver for the small projected problems of subspace iteration.
//
// Design note. A x = lambda B x with A and B symmetric of order q (B need not be definite: in
// buckling it is the projected stress stiffness). Each rotation replaces the pair of columns
// (j, k) by x_j + CG x_k and x_k + CA x_j, with CA and CG chosen so that the (j, k) entries
// of both matrices vanish; the same transformation is applied to the rows, so A and B stay
// symmetric and move towards diagonal form together. Sweeps visit every pair above a
// threshold that tightens from 1e-4 to 1e-10, until the estimates settle (1e-6 relative, or
// 50 sweeps) and no pair is coupled above 1e-8. Couplings below the last threshold stay, so
// the eigenvalues carry errors of about 1e-10 of the largest one. Invariants between rotations:
// Xᵀ A0 X = A and Xᵀ B0 X = B, X the accumulated transformation;
// the estimates are lambda_i = a_ii / b_ii.
// At the end each column of X is divided by sqrt|b_ii|, so that the vectors are B-normal.

#include <cmath>
#include <vector>

#include "core/msg.h"
#include "core/runtime.h"
#include "equations/eigen.h"

namespace {

// The sweeps end when no pair is coupled above this (squared, relative to the diagonal
// product).
constexpr double kCouplingTolerance = 1e-8;

// Coefficients (CA, CG) of the rotation that decouples the pair (j, k); false when the pair
// cannot be rotated (both matrices without a usable diagonal).
bool RotationCoefficients(double ajj, double akk, double ajk, double bjj, double bkk, double bjk,
                          double* ca, double* cg) {
    const double akkBar = akk * bjk - bkk * ajk;
    const double ajjBar = ajj * bjk - bjj * ajk;
    const double ab = ajj * bkk - akk * bjj;
    const double check = ab * ab / 4 + akkBar * ajjBar;
    if (check >= 0) {
        const double root = std::sqrt(check);
        const double d1 = ab / 2 + root, d2 = ab / 2 - root;
        const double den = std::fabs(d2) > std::fabs(d1) ? d2 : d1;
        if (den != 0) {
            *ca = akkBar / den;
            *cg = -ajjBar / den;
            return true;
        }
        // den = 0: the pair's pencil is a multiple of B (equal ratios, no coupling of its
        // own); a one-sided step that removes the B coupling removes the A coupling too.
        *ca = 0;
        if (bkk != 0) {
            *cg = -bjk / bkk;
            return true;
        }
    } else {
        *ca = 0;
        if (akk != 0) {
            *cg = -ajk / akk;
            return true;
        }
    }
    if (akk != 0) {
        *cg = -ajk / akk;
        return true;
    }
    return false;
}

// Applies the rotation of the pair (j, k) to the symmetric matrix M (q x q).
void RotatePair(double* M, int q, int j, int k, double ca, double cg) {
    const double mjj = M[j * q + j], mkk = M[k * q + k], mjk = M[j * q + k];
    for (int i = 0; i < q; ++i) {
        if (i == j || i == k)
            continue;
        const double mij = M[i * q + j], mik = M[i * q + k];
        M[i * q + j] = M[j * q + i] = mij + cg * mik;
        M[i * q + k] = M[k * q + i] = mik + ca * mij;
    }
    M[j * q + j] = mjj + 2 * cg * mjk + cg * cg * mkk;
    M[k * q + k] = mkk + 2 * ca * mjk + ca * ca * mjj;
    M[j * q + k] = M[k * q + j] = 0;
}

// The pair (j, k) of M is coupled above the threshold.
inline bool Coupled(const double* M, int q, int j, int k, double threshold) {
    const double mjk = M[j * q + k];
    return mjk * mjk > std::fabs(M[j * q + j] * M[k * q + k] * threshold);
}

} // namespace

void EigJacobi(double* A, double* B, double* values, double* vectors, int q, int iteration) {
    // No rank, no eigenvalues.
    if (q <= 0) {
        MsgPrint("Rank of the input matrices is zero - Is there enough DOF to be solved ?\n");
        FatalStop(StopComputation);
    }
    // Start values: the diagonal ratios.
    std::vector<double> previous((size_t)q);
    for (int i = 0; i < q; ++i) {
        values[i] = previous[i] = A[i * q + i] / B[i * q + i];
        for (int j = 0; j < q; ++j)
            vectors[i * q + j] = i == j ? 1.0 : 0.0;
    }
    double threshold = 1.0;
    int sweeps = 0;
    for (;;) {
        // Sweep with a falling threshold.
        ++sweeps;
        threshold *= 1e-4;
        if (threshold < 1e-10)
            threshold = 1e-10;
        // One sweep over the pairs above the threshold.
        for (int j = 0; j < q - 1; ++j)
            for (int k = j + 1; k < q; ++k) {
                if (!Coupled(A, q, j, k, threshold) && !Coupled(B, q, j, k, threshold))
                    continue;
                double ca = 0, cg = 0;
                if (!RotationCoefficients(A[j * q + j], A[k * q + k], A[j * q + k], B[j * q + j],
                                          B[k * q + k], B[j * q + k], &ca, &cg))
                    continue;
                RotatePair(A, q, j, k, ca, cg);
                RotatePair(B, q, j, k, ca, cg);
                for (int i = 0; i < q; ++i) {
                    const double xj = vectors[i * q + j], xk = vectors[i * q + k];
                    vectors[i * q + j] = xj + cg * xk;
                    vectors[i * q + k] = xk + ca * xj;
                }
            }
        // New estimates.
        for (int i = 0; i < q; ++i) {
            if (B[i * q + i] == 0) {
                MsgPrint("Zero diagonal encounterred! Check mass density (modal) or stress state "
                         "(instability buckling)!\n");
                FatalStop(StopComputation);
            }
            values[i] = A[i * q + i] / B[i * q + i];
        }
        // Convergence: the estimates settled (or 50 sweeps made), then the couplings.
        bool moved = false;
        for (int i = 0; i < q; ++i)
            if (std::fabs(values[i] - previous[i]) > std::fabs(previous[i] * 1e-6))
                moved = true;
        if (moved)
            for (int i = 0; i < q; ++i)
                previous[i] = values[i];
        bool converged = !moved || sweeps >= 50;
        for (int j = 0; converged && j < q - 1; ++j)
            for (int k = j + 1; converged && k < q; ++k)
                if (Coupled(A, q, j, k, kCouplingTolerance) ||
                    Coupled(B, q, j, k, kCouplingTolerance))
                    converged = false;
        if (converged)
            break;
        if (sweeps >= kEigMaxJacobiSweeps) {
            // Couplings that no rotation removes (a pencil without a full set of real
            // eigenvectors, or arithmetic at its limits): go on with the estimates reached.
            MsgPrintInt("Warning! The projected eigen problem did not decouple; Jacobi sweeps "
                        "stopped at",
                        sweeps);
            break;
        }
    }
    // Report the sweeps.
    MsgPrintf("Iteration %d No. of Jacobi sweeps = %d\n", iteration, sweeps);
    // B-normal vectors.
    for (int i = 0; i < q; ++i) {
        const double scale = std::sqrt(std::fabs(B[i * q + i]));
        for (int r = 0; r < q; ++r)
            vectors[r * q + i] /= scale;
    }
}
