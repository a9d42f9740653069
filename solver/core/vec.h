// Vector kernels: element-wise arithmetic, reductions, fills, copies, searches, distances,
// normalisation, small sorts, array growth and a few scalar helpers over bare arrays.
//
// Conventions of every kernel here:
// - arguments come in one order: input arrays, then the output array, then scalar factors,
//   then the count; copies read (source, destination, count);
// - an output may be the very same array as an input (z = z + y, x = a*x); arrays that
//   overlap with a shift are not supported;
// - a count of zero or below makes fills, copies and arithmetic no-ops and gives 0.0 for
//   the dot product and the norm (`VecSum` is the one exception, see there);
// - nothing is checked: null arrays and counts beyond the arrays are the caller's fault.
// No kernel keeps state or allocates, except the two growth operations.
#pragma once

// Arithmetic on double arrays -------------------------------------------------------------

// Returns x[0] + x[1] + ... + x[n-1], summed left to right. Reads x[0] before it looks at
// n, so n <= 1 returns x[0]: callers pass n >= 1.
double VecSum(const double* x, int n);
// y[i] += x[i].
void VecAddTo(const double* x, double* y, int n);
// z[i] = x[i] + y[i].
void VecAdd(const double* x, const double* y, double* z, int n);
// z[i] = x[i] - y[i].
void VecSub(const double* x, const double* y, double* z, int n);
// z[i] = x[i] + a*y[i].
void VecAxpy(const double* x, const double* y, double* z, double a, int n);
// z[i] = a*x[i] + b*y[i].
void VecLinComb(const double* x, const double* y, double* z, double a, double b, int n);
// z[i] = (x[i] + y[i])*a.
void VecMeanScaled(const double* x, const double* y, double* z, double a, int n);
// y[i] = a*x[i].
void VecScale(const double* x, double* y, double a, int n);
// Returns the sum of x[i]*y[i], accumulated from 0.0 in index order (0.0 for n <= 0).
double VecDot(const double* x, const double* y, int n);
// Returns sqrt(VecDot(x, x, n)).
double VecNorm(const double* x, int n);
// c = a x b for 3-vectors (c must be distinct from a and b).
void VecCross(const double* a, const double* b, double* c);
// c[0] = a0*b1 - a1*b0, the scalar cross product of two 2-vectors.
void VecCross2(const double* a, const double* b, double* c);
// Returns 1 when every x[i] compares equal to 0.0 (-0.0 counts, NaN does not), else 0;
// 1 for n <= 0.
int VecIsZero(const double* x, int n);
// x[i] = value.
void VecFillDoubles(double* x, double value, int n);

// Integer, byte and pointer arrays ---------------------------------------------------------

// x[i] = value. `VecFillInts2` is the same operation under a second name.
void VecFillInts(int* x, int value, int n);
void VecFillInts2(int* x, int value, int n);
// Copies n 4-byte values (ints or 4-byte reals) from src to dst.
void VecCopyInts(const void* src, void* dst, int n);
// Copies n doubles from src to dst.
void VecCopyDoubles(const double* src, double* dst, int n);
// Copies n bytes from src to dst.
void VecCopyBytes(const void* src, void* dst, int n);
// dst[i] = src[i] for first <= i < end; nothing when first >= end. Any pointer type.
template <typename T> void VecCopyPtrRange(T* const* src, T** dst, int first, int end) {
    for (int i = first; i < end; i++)
        dst[i] = src[i];
}
// x[i] = value for first <= i < end; nothing when first >= end. Any pointer type.
template <typename T> void VecFillPtrRange(T** x, T* value, int first, int end) {
    for (int i = first; i < end; i++)
        x[i] = value;
}
// Returns 1 and *pos = the index of the first x[i] == value; else 0 and *pos = -1.
int VecFindInt(const int* x, int value, int n, int* pos);
// Returns 1 and *pos = -1 when every x[i] == value (also for n <= 0); else 0 and *pos =
// the index of the first entry that differs.
int VecAllIntsEqual(const int* x, int value, int n, int* pos);
// x holds consecutive groups of g ints, total ints in all. Compares the groups at offsets
// 0, g, 2g, ... (while the offset is below total) with group[0..g-1]. Returns 1 and *pos =
// the offset (in ints) of the first full match; else 0 and *pos = -1 (also for g <= 0).
int VecFindIntGroup(const int* x, const int* group, int total, int g, int* pos);
// Exchange two ints, two pointers.
void SwapInts(int* a, int* b);
template <typename T> void SwapPtrs(T** p, T** q) {
    T* t = *p;
    *p = *q;
    *q = t;
}
// Replaces *x by a new guarded allocation of n + extra entries holding the old first n
// (the extra entries are left uninitialised) and frees the old array. An exhausted heap
// stops the run with the allocation wrappers' message.
void MemGrowDoubles(double** x, int n, int extra);
void MemGrowInts(int** x, int n, int extra);

// Distances, normalisation and sorting -----------------------------------------------------

// d = x - y (written); returns the norm of d.
double VecDistance(const double* x, const double* y, double* d, int n);
// d = x - y (written); returns the squared norm of d.
double VecDistanceSq(const double* x, const double* y, double* d, int n);
// Returns 0 and leaves x unchanged when its norm is below 1e-50; else divides x by its norm
// and returns 1.
int VecNormalize(double* x, int n);
// *len = the norm of x (always written); then as VecNormalize.
int VecNormalizeLen(double* x, double* len, int n);
// Sorts the 4-byte reals x ascending (selection sort, first of equal minima) and applies
// every exchange to the companion array y.
void VecSortFloatPairs(float* x, float* y, int n);
// Sorts x ascending (selection sort); every exchange of positions i and j also exchanges
// entries i and j of each of the m arrays rows[0..m-1].
void VecSortDoublesWithPointers(double* x, double** rows, int n, int m);
// Sorts x descending in place (selection sort, last of equal maxima).
void VecSortDescending(double* x, int n);

// Scalar helpers ---------------------------------------------------------------------------

// |*x|.
double AbsReal(const double* x);
// |*i|.
int AbsIntPtr(const int* i);
// The larger, the smaller of *a and *b.
double MaxReal(const double* a, const double* b);
double MinReal(const double* a, const double* b);
// The larger of *a and *b.
int MaxInt(const int* a, const int* b);
// 1.0 when x > 0, else -1.0 (0.0 gives -1.0).
double SignReal(double x);
// x*x.
double Square(double x);
// 1.0 when |*p| < 1e-12; else 0.0 when *x is exactly zero; else pow(*x, *p).
double PowSafe(const double* x, const double* p);
// 1.0 for *k == 0; *x multiplied by itself *k times for *k > 0; the reciprocal of that
// product for *k < 0.
double PowInt(const double* x, const int* k);
