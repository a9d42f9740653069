// Small dense matrix kernels.
//
// No tables: every routine works on the caller's arrays and a few locals (`MatSolve` and
// `PolyFitLeastSquares` take work arrays from the guarded allocators and free them on every
// path). Rules the callers rely on:
// 1. Every product accumulates each output entry in increasing index order of the summed
//    index, starting from 0.0. The loops run "row of A times rows of B" (i, e, j) so the
//    innermost loop walks contiguous memory, which keeps that order per entry.
// 2. The dense solvers exchange the contents of rows, so the caller's row pointers keep
//    their identity.
// 3. The skyline routines never touch a prescribed row or column during factorisation:
//    those entries keep their assembled values for the reaction computation.
#include "core/mat.h"

#include "core/msg.h"
#include "core/runtime.h"
#include "core/vec.h"

#include <cmath>
#include <cstdio>

// Computes products, inverses, eigenvalues, linear solutions and polynomial fits on small matrices
// held in plain arrays. Most products add scaled rows through addScaledRow, and MatTripleProduct
// and MatSimilarity chain two products through a caller's work array. MatDecompose and MatSolve
// overwrite the matrix with its factors, so a later mode 2 call needs those rows and the
// permutations exactly as the first call left them. MatSkylineFactor has to run before
// MatSkylineSolve with the same first and flags arrays; PolyFitLeastSquares runs the pair itself.
// Nothing is kept between calls: whatever a later call needs lives in the caller's arrays.
void MatCopyBlock(const double* S, double* T, int r, int c) {
    // A single row has the same memory layout as its transpose, so a straight copy gives the same
    // result as the loop.
    if (r == 1) {
        VecCopyDoubles(S, T, c);
        return;
    }
    // For a 2 x 3 block, S(0,2) at index 2 goes to T[2*2 + 0] = T[4]. Working in place would
    // overwrite entries that are still to be read.
    for (int i = 0; i < r; i++)
        for (int j = 0; j < c; j++)
            T[j * r + i] = S[i * c + j];
}

void MatDiagonal(double* A, double value, int n) {
    VecFillDoubles(A, 0.0, n * n);
    for (int i = 0; i < n; i++)
        A[i * n + i] = value;
}

// c[0..n-1] += a * b[0..n-1], unrolled by four.
static inline void addScaledRow(double a, const double* b, double* c, int n) {
    // The bound j + 3 < n keeps a full group of four inside the row: with n = 7 the first loop
    // handles 0..3 and the second 4..6. Each entry is updated once, so the unrolling does not
    // change the result.
    int j = 0;
    for (; j + 3 < n; j += 4) {
        c[j] += a * b[j];
        c[j + 1] += a * b[j + 1];
        c[j + 2] += a * b[j + 2];
        c[j + 3] += a * b[j + 3];
    }
    for (; j < n; j++)
        c[j] += a * b[j];
}

// Row i of C is the sum of the rows of B weighted by row i of A. C is cleared row by row while A
// and B are still being read, so it must not overlap either of them.
void MatMul(const double* A, const double* B, double* C, int m, int k, int n) {
    for (int i = 0; i < m; i++) {
        double* c = C + i * n;
        VecFillDoubles(c, 0.0, n);
        const double* a = A + i * k;
        for (int e = 0; e < k; e++)
            addScaledRow(a[e], B + e * n, c, n);
    }
}

// Takes row e of A and row e of B together and adds their outer product to C, which avoids walking
// down the columns of A. The whole of C therefore has to be zero before the first e, and no entry
// is final until the last.
void MatMulTN(const double* A, const double* B, double* C, int k, int m, int n) {
    VecFillDoubles(C, 0.0, m * n);
    for (int e = 0; e < k; e++) {
        const double* a = A + e * m;
        const double* b = B + e * n;
        for (int i = 0; i < m; i++)
            addScaledRow(a[i], b, C + i * n, n);
    }
}

// Rows of A are dotted with rows of B, both k long, so neither matrix needs a column walk.
void MatMulNT(const double* A, const double* B, double* C, int m, int k, int n) {
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++)
            C[i * n + j] = VecDot(A + i * k, B + j * n, k);
}

// Row i accumulates only its first i + 1 entries, about half the work of MatMulTN. This suits
// products known to be symmetric, such as Q = D P with a symmetric D; for any other product the
// upper triangle is just a mirror of the lower. ldq must be at least n, because up to n entries of
// each Q row are read.
void MatMulSym(const double* P, const double* Q, double* C, int k, int n, int ldq) {
    for (int i = 0; i < n; i++)
        VecFillDoubles(C + i * n, 0.0, i + 1);
    for (int e = 0; e < k; e++) {
        const double* p = P + e * n;
        const double* q = Q + e * ldq;
        for (int i = 0; i < n; i++)
            addScaledRow(p[i], q, C + i * n, i + 1);
    }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            C[j * n + i] = C[i * n + j];
}

// D need not be symmetric, since both products are formed in full. W must be separate from B, D
// and K because the second product reads it while writing K.
void MatTripleProduct(const double* B, const double* D, double* K, double* W, int k, int n) {
    MatMulTN(B, D, W, k, n, k);
    MatMul(W, B, K, n, k, n);
}

// The second product uses the rows of A again as the columns of A^T, so A must still be intact and
// R must not share memory with A or W.
void MatSimilarity(const double* A, const double* B, double* R, double* W, int n) {
    MatMul(A, B, W, n, n, n);
    MatMulNT(W, A, R, n, n, n);
}

void MatApply9(const double* M, const double* t, double* out) {
    for (int r = 0; r < 9; r++)
        out[r] = VecDot(M + r * 9, t, 9);
}

void MatOuter(const double* x, const double* y, double* C, int n) {
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            C[i * n + j] = x[i] * y[j];
}

// Adds to what T already holds, so overlapping blocks sum up and the caller clears T beforehand.
// The offsets are not range checked: r0 + r and c0 + c must fit inside T.
void MatScatterBlock(const double* S, int r, int c, double* T, int r0, int c0, int ldt) {
    for (int i = 0; i < r; i++)
        VecAddTo(S + i * c, T + (r0 + i) * ldt + c0, c);
}

void MatSymToFull3(const double* s, double* A) {
    A[0] = s[0], A[1] = s[1], A[2] = s[2];
    A[3] = s[1], A[4] = s[3], A[5] = s[4];
    A[6] = s[2], A[7] = s[4], A[8] = s[5];
}

void MatMirrorUpper(double* A, int n) {
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            A[j * n + i] = A[i * n + j];
}

double MatDeterminant(const double* A, int order) {
    if (order == 3)
        return A[0] * (A[4] * A[8] - A[5] * A[7]) - A[1] * (A[3] * A[8] - A[5] * A[6]) +
               A[2] * (A[3] * A[7] - A[4] * A[6]);
    if (order == 2)
        return A[0] * A[3] - A[1] * A[2];
    return A[0];
}

void MatInvariants3(const double* A, double* out) {
    out[0] = A[0] + A[4] + A[8];
    // Sum of the three principal 2 x 2 minors; the off-diagonal products pair (i, j) with (j, i),
    // so A does not have to be symmetric.
    out[1] = A[4] * A[8] + A[0] * A[4] + A[0] * A[8] - A[3] * A[1] - A[7] * A[5] - A[6] * A[2];
    out[2] = MatDeterminant(A, 3);
}

int MatInverse(const double* A, double* Ainv, double* det, int order) {
    // The cofactors are collected here and Ainv is written only at the end, which is what allows
    // Ainv and A to be the same array.
    double adj[9];
    int count;
    double d;
    if (order == 3) {
        // Adjugate: adj[i][j] = cofactor C[j][i].
        adj[0] = A[4] * A[8] - A[5] * A[7];
        adj[3] = A[5] * A[6] - A[3] * A[8];
        adj[6] = A[3] * A[7] - A[4] * A[6];
        adj[1] = A[2] * A[7] - A[1] * A[8];
        adj[4] = A[0] * A[8] - A[2] * A[6];
        adj[7] = A[1] * A[6] - A[0] * A[7];
        adj[2] = A[1] * A[5] - A[2] * A[4];
        adj[5] = A[2] * A[3] - A[0] * A[5];
        adj[8] = A[0] * A[4] - A[1] * A[3];
        // Expansion along the first column.
        d = A[0] * adj[0] + A[3] * adj[1] + A[6] * adj[2];
        count = 9;
    } else if (order == 2) {
        adj[0] = A[3], adj[1] = -A[1], adj[2] = -A[2], adj[3] = A[0];
        d = A[0] * A[3] - A[1] * A[2];
        count = 4;
    } else {
        adj[0] = 1.0;
        d = A[0];
        count = 1;
    }
    *det = d;
    // Only an exact zero counts as singular. A NaN compares unequal to zero and continues to the
    // division.
    if (d == 0.0) {
        if (order == 3 && MsgLogFile) {
            // Straight into the log: this line never goes to the window. fputs holds the
            // stream's lock, so lines from several threads stay whole.
            std::fputs("warning, matrix inversion failed!\n", MsgLogFile);
            std::fflush(MsgLogFile);
        }
        VecFillDoubles(Ainv, 0.0, count);
        return 0;
    }
    double inv = 1.0 / d;
    for (int i = 0; i < count; i++)
        Ainv[i] = adj[i] * inv;
    // The limit is absolute and ignores the scale of the matrix: 1e-7 times the 3 x 3 identity has
    // determinant 1e-21 and returns -1 although its inverse is accurate. Callers should test for 0
    // and -1 separately.
    return std::fabs(d) <= 1e-20 ? -1 : 1;
}

// Substituting x = m + y removes the quadratic term of the characteristic cubic and leaves y^3 +
// (I2 - 3 m^2) y + q = 0, which has a closed cosine solution when all three roots are real, as for
// a symmetric A.
void MatPrincipalValues(const double* A, double* out) {
    double inv[3];
    MatInvariants3(A, inv);
    double m = inv[0] / 3.0;
    double q = -2.0 * m * m * m + m * inv[1] - inv[2];
    double r = std::fabs(inv[1] - 3.0 * m * m);
    // With q = 0 the reduced cubic factors into y = 0 and y = -s, +s. For diag(1, 2, 3), m = 2, I2
    // = 11 and I3 = 6 give q = 0 and r = 1, so out is (1, 3, 2).
    if (std::fabs(q) < 1e-30) {
        double s = std::sqrt(r);
        out[0] = m - s;
        out[1] = m + s;
        out[2] = m;
        return;
    }
    // f takes the sign of q so that the ratio below is not negative. For diag(4, 1, 1), m = 2, q =
    // -2 and r = 3 give f = -1, ratio 1 and theta 0, hence the roots 4, 1, 1.
    double f = std::sqrt(r / 3.0);
    if (q < 0.0)
        f = -f;
    // f = 0 with q != 0 gives an infinite ratio, which the clamp turns into +-1.
    double c = q / (2.0 * f * f * f);
    // Rounding can push the ratio slightly past 1, where acos would return NaN.
    if (c > 1.0)
        c = 1.0;
    if (c < -1.0)
        c = -1.0;
    double theta = std::acos(c) / 3.0;
    out[0] = m - 2.0 * f * std::cos(theta);
    // The added constants are 2 pi / 3 and 4 pi / 3, which step to the other two roots.
    out[1] = m - 2.0 * f * std::cos(theta + 2.0943951023932);
    out[2] = m - 2.0 * f * std::cos(theta + 4.1887902047864);
}

void MatSortPrincipal3(double* v, double* R) {
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; i++) {
        if (v[i] < v[lo])
            lo = i;
        if (v[i] > v[hi])
            hi = i;
    }
    // The comparisons are strict, so lo and hi both stay 0 only when no later value is smaller or
    // larger than the first.
    if (lo == hi)
        return;
    // The three indices sum to 3, which yields the middle one. For v = (2, 5, 1), hi = 1 and lo =
    // 2 leave 0, so the order is {1, 0, 2} and v becomes (5, 2, 1).
    int order[3] = {hi, 3 - lo - hi, lo};
    double vs[3], Rs[9];
    for (int i = 0; i < 3; i++) {
        vs[i] = v[order[i]];
        VecCopyDoubles(R + 3 * order[i], Rs + 3 * i, 3);
    }
    VecCopyDoubles(vs, v, 3);
    VecCopyDoubles(Rs, R, 9);
}

// One Jacobi rotation applied to the pair (x, y).
static inline void rotatePair(double& x, double& y, double s, double tau) {
    // Both old values are saved because each result needs both. With tau = s / (1 + c), 1 - s tau
    // equals c, so this is x' = c x - s y and y' = s x + c y written as small corrections, which
    // loses less to rounding.
    double g = x, h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

// Each rotation zeroes one off-diagonal entry and the sweeps repeat until all are zero. The
// running diagonal lives in d, so the diagonal and lower triangle of A are never written. For [[2,
// 1], [1, 2]] a single rotation with t = 1 gives d = (1, 3).
void MatJacobiEigen(double* A, int n, double* d, double* V, int* nrot) {
    if (n > 10) {
        MsgPrint("Jacobi eigen calc error!");
        FatalStop(StopInput);
    }
    double b[100], z[100];
    MatDiagonal(V, 1.0, n);
    for (int i = 0; i < n; i++) {
        d[i] = b[i] = A[i * n + i];
        z[i] = 0.0;
    }
    *nrot = 0;
    auto a = [A, n](int i, int j) -> double& { return A[i * n + j]; };
    for (int sweep = 1; sweep <= 50; sweep++) {
        double sm = 0.0;
        for (int p = 0; p < n - 1; p++)
            for (int q = p + 1; q < n; q++)
                sm += std::fabs(a(p, q));
        // The regular exit, which needs an exact zero sum; tiny entries get there by being set to
        // 0.0 below.
        if (sm == 0.0)
            return;
        // The first three sweeps skip small entries and spend rotations on the large ones: for n =
        // 3 and sm = 3 the limit is 0.6 / 9, about 0.067. From the fourth sweep on, every nonzero
        // entry qualifies.
        double threshold = sweep < 4 ? 0.2 * sm / (n * n) : 0.0;
        for (int p = 0; p < n - 1; p++) {
            for (int q = p + 1; q < n; q++) {
                double g = 100.0 * std::fabs(a(p, q));
                // After four sweeps, an entry whose hundredfold does not change either diagonal
                // value in double precision is dropped without a rotation.
                if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                    std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a(p, q) = 0.0;
                    continue;
                }
                // Also skips entries that are exactly zero, which protects the divisions by a(p,
                // q) and h below.
                if (!(std::fabs(a(p, q)) > threshold))
                    continue;
                double h = d[q] - d[p];
                double t;
                // When h dwarfs the entry, t = a / h is accurate enough and theta, whose square
                // could overflow, is not needed.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = a(p, q) / h;
                } else {
                    double theta = 0.5 * h / a(p, q);
                    // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation angle
                    // at 45 degrees or less.
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0)
                        t = -t;
                }
                double c = 1.0 / std::sqrt(1.0 + t * t);
                double s = t * c;
                double tau = s / (1.0 + c);
                h = t * a(p, q);
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                a(p, q) = 0.0;
                // The partners of p and q are visited in three ranges because only the upper
                // triangle is kept: an index below p is read as (j, p), one above it as (p, j),
                // and likewise for q.
                for (int j = 0; j < p; j++)
                    rotatePair(a(j, p), a(j, q), s, tau);
                for (int j = p + 1; j < q; j++)
                    rotatePair(a(p, j), a(j, q), s, tau);
                for (int j = q + 1; j < n; j++)
                    rotatePair(a(p, j), a(q, j), s, tau);
                for (int j = 0; j < n; j++)
                    rotatePair(V[j * n + p], V[j * n + q], s, tau);
                ++*nrot;
            }
        }
        // d is rebuilt from b plus the sweep's summed shifts in z, so rounding from many small
        // updates of d does not build up.
        for (int i = 0; i < n; i++) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = 0.0;
        }
    }
}

// Exchanges the contents of two rows of n doubles.
static void swapRows(double* x, double* y, int n) {
    for (int j = 0; j < n; j++) {
        double t = x[j];
        x[j] = y[j];
        y[j] = t;
    }
}

int MatDecompose(double** rows, double* b, double* w, int mode, int n, int* perm) {
    if (mode != 2) {
        // Row scales.
        for (int i = 0; i < n; i++) {
            // perm[i] names the original row now stored at position i; the solve uses it to read b
            // in the matching order.
            perm[i] = i;
            double s = 0.0;
            for (int j = 0; j < n; j++)
                if (std::fabs(rows[i][j]) > s)
                    s = std::fabs(rows[i][j]);
            if (s == 0.0)
                return 1;
            // Scaling makes pivots comparable between rows: for (1, 1000) and (1, 1) the first
            // column gives 0.001 against 1, so the second row becomes the pivot.
            w[i] = 1.0 / s;
        }
        // Elimination with the scaled pivot of each column.
        for (int k = 0; k < n; k++) {
            int p = k;
            double best = std::fabs(rows[k][k]) * w[k];
            for (int r = k + 1; r < n; r++) {
                double v = std::fabs(rows[r][k]) * w[r];
                if (v > best) {
                    best = v;
                    p = r;
                }
            }
            // Written as a negation so that a NaN pivot also ends here.
            if (!(best >= 1e-50))
                return 1;
            if (p != k) {
                SwapInts(&perm[p], &perm[k]);
                double t = w[p];
                w[p] = w[k];
                w[k] = t;
                // Full rows are exchanged, including the multipliers stored left of column k, so
                // the factors stay consistent with perm.
                swapRows(rows[p], rows[k], n);
            }
            const double* pivotRow = rows[k];
            for (int r = k + 1; r < n; r++) {
                double* row = rows[r];
                if (row[k] == 0.0)
                    continue;
                double m = row[k] / pivotRow[k];
                // The eliminated position stores the multiplier, which the forward substitution
                // and later mode 2 calls read.
                row[k] = m;
                for (int j = k + 1; j < n; j++)
                    row[j] -= m * pivotRow[j];
            }
        }
    }
    // Forward and back substitution; y lives in w.
    double* y = w;
    // The row scales are no longer needed, so w can hold y. b stays unchanged until the final copy
    // because its entries are read in permuted order.
    for (int i = 0; i < n; i++) {
        double s = b[perm[i]];
        for (int j = 0; j < i; j++)
            s -= rows[i][j] * y[j];
        y[i] = s;
    }
    for (int i = n - 1; i >= 0; i--) {
        double s = y[i];
        for (int j = i + 1; j < n; j++)
            s -= rows[i][j] * y[j];
        y[i] = s / rows[i][i];
    }
    VecCopyDoubles(y, b, n);
    return 0;
}

// Searching the whole remaining block for each pivot costs more than the column search of
// MatDecompose, but needs no row scales. Column exchanges reorder the unknowns, so the solution
// has to be put back in order at the end.
int MatSolve(double** rows, double* b, int mode, int n, int* rowPerm, int* colPerm) {
    double* x = MemAllocDoubles(n);
    int singular = 0;
    if (mode != 2) {
        // Factorisation with complete pivoting.
        for (int i = 0; i < n; i++)
            rowPerm[i] = colPerm[i] = i;
        for (int k = 0; k < n - 1 && !singular; k++) {
            int pr = k, pc = k;
            // Starting below zero lets even a zero entry be recorded, while a block of NaN leaves
            // -1 and is reported as singular.
            double best = -1.0;
            for (int r = k; r < n; r++)
                for (int c = k; c < n; c++)
                    if (std::fabs(rows[r][c]) > best) {
                        best = std::fabs(rows[r][c]);
                        pr = r;
                        pc = c;
                    }
            if (!(best >= 1e-50)) {
                singular = 1;
                break;
            }
            if (pc != k) {
                SwapInts(&colPerm[pc], &colPerm[k]);
                // All rows take part, including finished ones above k, because back substitution
                // reads their upper entries in the new column order.
                for (int r = 0; r < n; r++) {
                    double t = rows[r][pc];
                    rows[r][pc] = rows[r][k];
                    rows[r][k] = t;
                }
            }
            if (pr != k) {
                SwapInts(&rowPerm[pr], &rowPerm[k]);
                swapRows(rows[pr], rows[k], n);
                // b follows the row exchanges at once, so after factorising it is already in pivot
                // order; only mode 2 has to apply rowPerm to a fresh b.
                double t = b[pr];
                b[pr] = b[k];
                b[k] = t;
            }
            const double* pivotRow = rows[k];
            for (int i = k + 1; i < n; i++) {
                double* row = rows[i];
                double m = row[k] / pivotRow[k];
                row[k] = m;
                for (int j = k + 1; j < n; j++)
                    row[j] -= m * pivotRow[j];
            }
        }
        // The loop stops before the last column, so the last pivot gets its own test. This also
        // covers n = 1, where the loop does not run.
        if (!singular && n > 0 && !(std::fabs(rows[n - 1][n - 1]) >= 1e-50))
            singular = 1;
    } else {
        // Reorder b by the stored row permutation.
        for (int i = 0; i < n; i++)
            x[i] = b[rowPerm[i]];
        VecCopyDoubles(x, b, n);
    }
    if (!singular) {
        // Forward elimination with the stored multipliers, back substitution.
        for (int i = 0; i < n - 1; i++)
            for (int r = i + 1; r < n; r++)
                b[r] -= rows[r][i] * b[i];
        for (int i = n - 1; i >= 0; i--) {
            double s = b[i];
            for (int j = i + 1; j < n; j++)
                s -= rows[i][j] * b[j];
            b[i] = s / rows[i][i];
        }
        // Undo the column exchanges.
        for (int j = 0; j < n; j++)
            x[colPerm[j]] = b[j];
        // colPerm[j] is the original unknown at position j: with colPerm = {1, 0}, b[0] holds the
        // second unknown. Copying through x avoids overwriting values not yet moved.
        VecCopyDoubles(x, b, n);
    }
    MemFreeDoubles(x);
    return singular;
}

// Works row by row, each row using the finished rows above it. For [[4, 2], [2, 3]], row 1 has g =
// 2, so L = 2 / 4 = 0.5 and D = 3 - 2 * 0.5 = 2. Negative pivots are accepted, since only
// magnitudes are tested.
int MatSkylineFactor(int n, double** rows, const int* first, const int* flags) {
    // a(i, j) for first[i] <= j <= i.
    auto a = [rows, first](int i, int j) -> double& { return rows[i][j - first[i]]; };
    int floored = 0;
    double smallest = 0.0, largest = 0.0;
    bool anyPivot = false;
    for (int k = 0; k < n; k++) {
        if (flags[k])
            continue;
        // 1. g(k, l) = a(k, l) - sum of L(l, m) g(k, m) over the free m both rows store.
        for (int l = first[k]; l < k; l++) {
            if (flags[l])
                continue;
            int m0 = first[k] > first[l] ? first[k] : first[l];
            double s = 0.0;
            for (int m = m0; m < l; m++)
                if (!flags[m])
                    s += a(l, m) * a(k, m);
            // l has to run upwards: the sum needs g(k, m) for m < l already reduced but not yet
            // divided by D(m). That is why the division waits for a second pass.
            a(k, l) -= s;
        }
        // L(k, l) = g(k, l) / D(l); D(k) -= g(k, l) L(k, l).
        for (int l = first[k]; l < k; l++) {
            if (flags[l])
                continue;
            double g = a(k, l);
            a(k, l) = g / a(l, l);
            a(k, k) -= g * a(k, l);
        }
        // Pivot bookkeeping; a vanishing pivot is floored so the solve stays finite.
        double p = std::fabs(a(k, k));
        // The extremes are recorded before any flooring, so they describe the matrix itself.
        if (!anyPivot) {
            smallest = largest = p;
            anyPivot = true;
        } else {
            if (p < smallest)
                smallest = p;
            if (p > largest)
                largest = p;
        }
        if (!(p >= 1e-50)) {
            a(k, k) = 1e-50;
            floored++;
        }
    }
    // With every variable prescribed there is nothing to factorise, and that counts as success.
    if (!anyPivot)
        return 1;
    // No floored pivot and a pivot ratio of at least 1e-10.
    if (floored > 0 || !(smallest >= 1e-10 * largest))
        return 0;
    return 1;
}

// For [[4, 2], [2, 3]] with x[1] prescribed as 1 and b[0] = 10, the free equation gives x[0] = (10
// - 2 * 1) / 4 = 2, and the reaction is b[1] = 2 * 2 + 3 * 1 = 7. Entries of b at free rows keep
// the caller's load.
void MatSkylineSolve(int n, double** rows, const int* first, double* x, double* b,
                     const int* flags) {
    auto a = [rows, first](int i, int j) -> double { return rows[i][j - first[i]]; };
    // Free variables start from the right-hand side; prescribed rows collect reactions.
    for (int i = 0; i < n; i++) {
        if (flags[i])
            b[i] = 0.0;
        else
            x[i] = b[i];
    }
    // Move the prescribed values to the right-hand side.
    for (int i = 0; i < n; i++) {
        for (int j = first[i]; j < i; j++) {
            // Only the lower triangle is stored, so each coupling is visited once and either its
            // row or its column may be the prescribed one. When both are free or both prescribed,
            // nothing moves.
            if (flags[i] && !flags[j])
                x[j] -= a(i, j) * x[i];
            else if (!flags[i] && flags[j])
                x[i] -= a(i, j) * x[j];
        }
    }
    // Forward substitution, diagonal, back substitution over the free rows.
    for (int i = 0; i < n; i++) {
        if (flags[i])
            continue;
        for (int j = first[i]; j < i; j++)
            if (!flags[j])
                x[i] -= a(i, j) * x[j];
    }
    for (int i = 0; i < n; i++)
        if (!flags[i])
            x[i] /= a(i, i);
    for (int k = n - 1; k >= 0; k--) {
        if (flags[k])
            continue;
        // Row k of L is column k of L^T, so the finished x[k] is subtracted from the earlier
        // unknowns. No upper triangle is needed.
        for (int j = first[k]; j < k; j++)
            if (!flags[j])
                x[j] -= a(k, j) * x[k];
    }
    // Reactions from the assembled prescribed rows and columns.
    for (int l = 0; l < n; l++) {
        for (int m = first[l]; m <= l; m++) {
            if (flags[l])
                b[l] += a(l, m) * x[m];
            // The symmetric counterpart of the entry above; m != l keeps the diagonal from being
            // counted twice.
            if (flags[m] && m != l)
                b[m] += a(l, m) * x[l];
        }
    }
}

// Entry (j, k) of the normal matrix is the sum of x^(j + k). The points (1, 3), (2, 5), (3, 7)
// with n = 2 give the rows (3) and (6, 14) and the right-hand side (15, 34), hence coef = (1, 2).
int PolyFitLeastSquares(const double* pts, int count, double* coef, int n) {
    if (count <= 0 || count < n || n <= 0)
        return 0;
    double** rows = MemAllocDoublePtrs(n);
    int* first = MemAllocInts(n);
    int* flags = MemAllocInts(n);
    double* rhs = MemAllocDoubles(n);
    for (int j = 0; j < n; j++) {
        rows[j] = MemAllocDoubles(j + 1);
        // Full lower rows without prescribed variables, so the skyline routines act as a plain
        // dense LDL^T solver and coef needs no starting values.
        first[j] = 0;
        flags[j] = 0;
        for (int k = 0; k <= j; k++) {
            double s = 0.0, power = j + k;
            for (int i = 0; i < count; i++)
                s += PowSafe(&pts[2 * i], &power);
            rows[j][k] = s;
        }
        double s = 0.0, power = j;
        for (int i = 0; i < count; i++)
            s += pts[2 * i + 1] * PowSafe(&pts[2 * i], &power);
        rhs[j] = s;
    }
    int ok = MatSkylineFactor(n, rows, first, flags);
    // The solve is skipped after a poor factorisation, which leaves coef untouched; the work
    // arrays are released either way.
    if (ok)
        MatSkylineSolve(n, rows, first, coef, rhs, flags);
    for (int j = 0; j < n; j++)
        MemFreeDoubles(rows[j]);
    MemFreeDoublePtrs(rows);
    MemFreeInts(first);
    MemFreeInts(flags);
    MemFreeDoubles(rhs);
    return ok;
}
