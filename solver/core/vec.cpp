// Vector kernels.
//
// Stateless loops over bare arrays; the only allocation is in the two growth operations,
// through the guarded wrappers of the runtime.
//
// Invariants the callers rely on:
// 1. Reductions accumulate strictly in index order, so a result is the same bit for bit as
//    a plain left-to-right loop; the unrolled loops below keep that order (one accumulator).
// 2. Every element-wise kernel reads x[i] and y[i] before it writes z[i], so an output may
//    be the very array of an input.
// 3. The sorts are selection sorts with fixed tie rules, so companion arrays move
//    reproducibly: ascending sorts keep the first of equal minima, the descending sort takes
//    the last of equal maxima.
#include "core/vec.h"

#include "core/runtime.h"

#include <cmath>
#include <cstring>
#include <utility>

double VecSum(const double* x, int n) {
    double s = x[0];
    for (int i = 1; i < n; i++)
        s += x[i];
    return s;
}

void VecAddTo(const double* x, double* y, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        y[i] += x[i];
        y[i + 1] += x[i + 1];
        y[i + 2] += x[i + 2];
        y[i + 3] += x[i + 3];
    }
    for (; i < n; i++)
        y[i] += x[i];
}

void VecAdd(const double* x, const double* y, double* z, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        z[i] = x[i] + y[i];
        z[i + 1] = x[i + 1] + y[i + 1];
        z[i + 2] = x[i + 2] + y[i + 2];
        z[i + 3] = x[i + 3] + y[i + 3];
    }
    for (; i < n; i++)
        z[i] = x[i] + y[i];
}

void VecSub(const double* x, const double* y, double* z, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        z[i] = x[i] - y[i];
        z[i + 1] = x[i + 1] - y[i + 1];
        z[i + 2] = x[i + 2] - y[i + 2];
        z[i + 3] = x[i + 3] - y[i + 3];
    }
    for (; i < n; i++)
        z[i] = x[i] - y[i];
}

void VecAxpy(const double* x, const double* y, double* z, double a, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        z[i] = x[i] + a * y[i];
        z[i + 1] = x[i + 1] + a * y[i + 1];
        z[i + 2] = x[i + 2] + a * y[i + 2];
        z[i + 3] = x[i + 3] + a * y[i + 3];
    }
    for (; i < n; i++)
        z[i] = x[i] + a * y[i];
}

void VecLinComb(const double* x, const double* y, double* z, double a, double b, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        z[i] = a * x[i] + b * y[i];
        z[i + 1] = a * x[i + 1] + b * y[i + 1];
        z[i + 2] = a * x[i + 2] + b * y[i + 2];
        z[i + 3] = a * x[i + 3] + b * y[i + 3];
    }
    for (; i < n; i++)
        z[i] = a * x[i] + b * y[i];
}

void VecMeanScaled(const double* x, const double* y, double* z, double a, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        z[i] = (x[i] + y[i]) * a;
        z[i + 1] = (x[i + 1] + y[i + 1]) * a;
        z[i + 2] = (x[i + 2] + y[i + 2]) * a;
        z[i + 3] = (x[i + 3] + y[i + 3]) * a;
    }
    for (; i < n; i++)
        z[i] = (x[i] + y[i]) * a;
}

void VecScale(const double* x, double* y, double a, int n) {
    int i = 0;
    for (; i + 3 < n; i += 4) {
        y[i] = a * x[i];
        y[i + 1] = a * x[i + 1];
        y[i + 2] = a * x[i + 2];
        y[i + 3] = a * x[i + 3];
    }
    for (; i < n; i++)
        y[i] = a * x[i];
}

double VecDot(const double* x, const double* y, int n) {
    double s = 0.0;
    int i = 0;
    for (; i + 3 < n; i += 4) {
        s += x[i] * y[i];
        s += x[i + 1] * y[i + 1];
        s += x[i + 2] * y[i + 2];
        s += x[i + 3] * y[i + 3];
    }
    for (; i < n; i++)
        s += x[i] * y[i];
    return s;
}

double VecNorm(const double* x, int n) { return std::sqrt(VecDot(x, x, n)); }

void VecCross(const double* a, const double* b, double* c) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

void VecCross2(const double* a, const double* b, double* c) { c[0] = a[0] * b[1] - a[1] * b[0]; }

int VecIsZero(const double* x, int n) {
    for (int i = 0; i < n; i++)
        if (!(x[i] == 0.0))
            return 0;
    return 1;
}

void VecFillDoubles(double* x, double value, int n) {
    for (int i = 0; i < n; i++)
        x[i] = value;
}

void VecFillInts(int* x, int value, int n) {
    for (int i = 0; i < n; i++)
        x[i] = value;
}

void VecFillInts2(int* x, int value, int n) { VecFillInts(x, value, n); }

void VecCopyInts(const void* src, void* dst, int n) {
    if (n > 0 && src != dst)
        std::memcpy(dst, src, static_cast<size_t>(n) * 4);
}

void VecCopyDoubles(const double* src, double* dst, int n) {
    if (n > 0 && src != dst)
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(double));
}

void VecCopyBytes(const void* src, void* dst, int n) {
    if (n > 0 && src != dst)
        std::memcpy(dst, src, static_cast<size_t>(n));
}

int VecFindInt(const int* x, int value, int n, int* pos) {
    for (int i = 0; i < n; i++) {
        if (x[i] == value) {
            *pos = i;
            return 1;
        }
    }
    *pos = -1;
    return 0;
}

int VecAllIntsEqual(const int* x, int value, int n, int* pos) {
    for (int i = 0; i < n; i++) {
        if (x[i] != value) {
            *pos = i;
            return 0;
        }
    }
    *pos = -1;
    return 1;
}

int VecFindIntGroup(const int* x, const int* group, int total, int g, int* pos) {
    if (g > 0) {
        for (int offset = 0; offset < total; offset += g) {
            int j = 0;
            while (j < g && x[offset + j] == group[j])
                j++;
            if (j == g) {
                *pos = offset;
                return 1;
            }
        }
    }
    *pos = -1;
    return 0;
}

void SwapInts(int* a, int* b) {
    int t = *a;
    *a = *b;
    *b = t;
}

void MemGrowDoubles(double** x, int n, int extra) {
    double* grown = MemAllocDoubles(n + extra);
    VecCopyDoubles(*x, grown, n);
    MemFreeDoubles(*x);
    *x = grown;
}

void MemGrowInts(int** x, int n, int extra) {
    int* grown = MemAllocInts(n + extra);
    VecCopyInts(*x, grown, n);
    MemFreeInts(*x);
    *x = grown;
}

double VecDistance(const double* x, const double* y, double* d, int n) {
    return std::sqrt(VecDistanceSq(x, y, d, n));
}

double VecDistanceSq(const double* x, const double* y, double* d, int n) {
    VecSub(x, y, d, n);
    return VecDot(d, d, n);
}

int VecNormalize(double* x, int n) {
    double len;
    return VecNormalizeLen(x, &len, n);
}

int VecNormalizeLen(double* x, double* len, int n) {
    *len = VecNorm(x, n);
    if (*len < 1e-50)
        return 0;
    double inv = 1.0 / *len;
    for (int i = 0; i < n; i++)
        x[i] *= inv;
    return 1;
}

namespace {
// The position of the smallest of x[first..n-1] (the first of equal ones): the next pick of
// the ascending selection sorts below.
template <typename T> int smallestFrom(const T* x, int first, int n) {
    int k = first;
    for (int j = first + 1; j < n; j++)
        if (x[j] < x[k])
            k = j;
    return k;
}
} // namespace

void VecSortFloatPairs(float* x, float* y, int n) {
    for (int i = 0; i < n - 1; i++) {
        const int k = smallestFrom(x, i, n);
        if (k != i) {
            std::swap(x[i], x[k]);
            std::swap(y[i], y[k]);
        }
    }
}

void VecSortDoublesWithPointers(double* x, double** rows, int n, int m) {
    for (int i = 0; i < n - 1; i++) {
        const int k = smallestFrom(x, i, n);
        if (k != i) {
            std::swap(x[i], x[k]);
            for (int r = 0; r < m; r++)
                std::swap(rows[r][i], rows[r][k]);
        }
    }
}

void VecSortDescending(double* x, int n) {
    for (int i = 0; i < n - 1; i++) {
        int k = i;
        for (int j = i + 1; j < n; j++)
            if (x[j] >= x[k])
                k = j;
        if (k != i) {
            double t = x[i];
            x[i] = x[k];
            x[k] = t;
        }
    }
}

double AbsReal(const double* x) { return std::fabs(*x); }

int AbsIntPtr(const int* i) { return *i < 0 ? -*i : *i; }

double MaxReal(const double* a, const double* b) { return *a > *b ? *a : *b; }

double MinReal(const double* a, const double* b) { return *a < *b ? *a : *b; }

int MaxInt(const int* a, const int* b) { return *a > *b ? *a : *b; }

double SignReal(double x) { return x > 0.0 ? 1.0 : -1.0; }

double Square(double x) { return x * x; }

double PowSafe(const double* x, const double* p) {
    if (std::fabs(*p) < 1e-12)
        return 1.0;
    if (*x == 0.0)
        return 0.0;
    return std::pow(*x, *p);
}

double PowInt(const double* x, const int* k) {
    if (*k == 0)
        return 1.0;
    long long m = *k < 0 ? -static_cast<long long>(*k) : *k;
    double product = *x;
    for (long long i = 1; i < m; i++)
        product *= *x;
    return *k > 0 ? product : 1.0 / product;
}
