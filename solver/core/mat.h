// Small dense matrix kernels: products (among them the B^T D B triple product),
// determinant, inverse and invariants of 2x2 and 3x3 matrices, principal values of a 3x3
// tensor, a cyclic Jacobi eigen solver, two dense linear solvers, a skyline LDL^T
// factorisation with prescribed variables and a least-squares polynomial fit.
//
// Storage: a matrix is a bare row-major array of doubles, element (i, j) of an r x c matrix
// at i*c + j. The dense solvers and the skyline routines take an array of row pointers
// instead (row i its own array); they exchange row contents, never the pointers. A 3x3
// tensor is 9 doubles row-major; a symmetric one may be 6 components xx, xy, xz, yy, yz, zz.
//
// Singular input is reported by return values, never by a stop; only `MatJacobiEigen`
// stops the run (order above 10). Every routine is re-entrant.
#pragma once

// Products and copies (the output must be distinct from the inputs unless stated) ---------

// T = transpose of the r x c matrix S (T[j*r + i] = S[i*c + j]); r = 1 is a plain copy.
void MatCopyBlock(const double* S, double* T, int r, int c);
// A = value times the n x n identity.
void MatDiagonal(double* A, double value, int n);
// C (m x n) = A (m x k) * B (k x n).
void MatMul(const double* A, const double* B, double* C, int m, int k, int n);
// C (m x n) = A^T * B with A k x m and B k x n.
void MatMulTN(const double* A, const double* B, double* C, int k, int m, int n);
// C[i*n + j] = sum over e < k of A[i*k + e] * B[j*n + e] for i < m, j < n: C = A * B^T for
// square matrices (m = k = n).
void MatMulNT(const double* A, const double* B, double* C, int m, int k, int n);
// C (n x n) = P^T * Q with P k x n and Q k x ldq (its first n columns used). Only the lower
// triangle is computed; each value is written to C[i][j] and C[j][i].
void MatMulSym(const double* P, const double* Q, double* C, int k, int n, int ldq);
// K (n x n) = B^T * D * B for B k x n and D k x k; W (n x k doubles) is the caller's work
// array (W = B^T D, then K = W B).
void MatTripleProduct(const double* B, const double* D, double* K, double* W, int k, int n);
// R = A * B * A^T for n x n matrices; W (n x n doubles) is work.
void MatSimilarity(const double* A, const double* B, double* R, double* W, int n);
// out[r] = sum over c < 9 of M[r*9 + c] * t[c]: a 9x9 fourth-order tensor applied to a
// 3x3 tensor held as 9 components.
void MatApply9(const double* M, const double* t, double* out);
// C[i*n + j] = x[i] * y[j] (written, not added).
void MatOuter(const double* x, const double* y, double* C, int n);
// T[(r0 + i)*ldt + c0 + j] += S[i*c + j] for the r x c block S.
void MatScatterBlock(const double* S, int r, int c, double* T, int r0, int c0, int ldt);
// A (9 doubles) = [[s0, s1, s2], [s1, s3, s4], [s2, s4, s5]].
void MatSymToFull3(const double* s, double* A);
// A[j][i] = A[i][j] for every i < j: the strict upper triangle copied onto the lower one.
void MatMirrorUpper(double* A, int n);

// Small-matrix algebra ---------------------------------------------------------------------

// Order 3: the 3x3 determinant (cofactors of the first row); order 2: a00*a11 - a01*a10;
// any other order: a00.
double MatDeterminant(const double* A, int order);
// out = (I1, I2, I3) of a 3x3 matrix: trace, second invariant, determinant.
void MatInvariants3(const double* A, double* out);
// Inverse of a 3x3, 2x2 or (any other order) 1x1 matrix; *det receives the determinant.
// Returns 1; -1 when |det| <= 1e-20 (the inverse is still delivered); 0 when det is exactly
// 0.0: the inverse is all zeros and, for order 3 only, the line "warning, matrix inversion
// failed!\n" goes to the log file (when one is open) and nowhere else. A NaN determinant
// gives 1 with a NaN inverse. Ainv may be A.
int MatInverse(const double* A, double* Ainv, double* det, int order);
// The three roots of the characteristic cubic of a 3x3 matrix in the order of the
// trigonometric formula (not sorted). With m the mean of the diagonal, a cubic whose
// constant term |q| is below 1e-30 gives (m - s, m + s, m), s = sqrt|I2 - 3 m^2|.
void MatPrincipalValues(const double* A, double* out);
// Reorders v to (largest, middle, smallest) and the rows of the 3x3 matrix R with them;
// three equal values leave both unchanged.
void MatSortPrincipal3(double* v, double* R);
// Eigenvalues d (unsorted) and eigenvectors (the columns of V, n x n row-major) of the
// symmetric n x n matrix A by cyclic Jacobi rotations; *nrot counts the rotations. Destroys
// the strict upper triangle of A. At most 50 sweeps, then returns what it has. n above 10
// prints "Jacobi eigen calc error!" and stops the run.
void MatJacobiEigen(double* A, int n, double* d, double* V, int* nrot);

// Linear solvers (row-pointer matrices) ----------------------------------------------------

// Solves A x = b by LU with scaled partial pivoting: mode != 2 factorises rows in place
// (with the row permutation perm) and solves; mode 2 solves with factors held from an
// earlier call. b is overwritten by x; w holds n doubles of work. Returns 0, or 1 when a
// row is all zero or a scaled pivot is below 1e-50 (rows and b then partly changed).
int MatDecompose(double** rows, double* b, double* w, int mode, int n, int* perm);
// Solves A x = b by Gaussian elimination with complete pivoting: mode != 2 factorises,
// mode 2 reuses the factors in rows, rowPerm and colPerm. b is overwritten by x. Returns
// 0, or 1 when a pivot is below 1e-50 in magnitude.
int MatSolve(double** rows, double* b, int mode, int n, int* rowPerm, int* colPerm);
// In-place LDL^T factorisation of the free rows (flags[i] == 0) of a symmetric skyline
// matrix: rows[i] holds columns first[i]..i of row i, the diagonal last. Prescribed rows and
// columns keep their assembled values. Returns 1; 0 when a pivot fell below 1e-50 (floored
// to 1e-50) or the smallest-to-largest pivot ratio is below 1e-10.
int MatSkylineFactor(int n, double** rows, const int* first, const int* flags);
// Solves with the factors of MatSkylineFactor: free variables from b, prescribed ones given
// in x. On return x holds all variables and b the reactions at the prescribed rows.
void MatSkylineSolve(int n, double** rows, const int* first, double* x, double* b,
                     const int* flags);
// Fits y = coef[0] + coef[1] x + ... + coef[n-1] x^(n-1) to count (x, y) pairs held as
// consecutive doubles in pts, through the normal equations. Returns 1; 0 (coef untouched)
// when count <= 0, count < n, n <= 0 or the normal matrix is singular or ill-conditioned.
int PolyFitLeastSquares(const double* pts, int count, double* coef, int n);
