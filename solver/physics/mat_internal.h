// Helpers shared by the material-law files (not part of the materials' contract).
#pragma once

#include <cmath>

namespace matdetail {

// Small 3-vector and 9-value helpers used until the core vector kernels are wired in.
inline double dot(const double* x, const double* y, int n) {
    double s = 0;
    for (int i = 0; i < n; i++)
        s += x[i] * y[i];
    return s;
}
inline double norm(const double* x, int n) { return std::sqrt(dot(x, x, n)); }
inline int normalize(double* x, int n) {
    double len = norm(x, n);
    if (len < 1e-50)
        return 0;
    for (int i = 0; i < n; i++)
        x[i] /= len;
    return 1;
}
inline void cross(const double* a, const double* b, double* c) {
    double c0 = a[1] * b[2] - a[2] * b[1];
    double c1 = a[2] * b[0] - a[0] * b[2];
    double c2 = a[0] * b[1] - a[1] * b[0];
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
}

} // namespace matdetail

// Model data the material laws read, in one place so the laws stay plain arithmetic.
// Each is implemented over the model database and the property lookup (mat_model.cpp).

// Property record `db` of the material at the point values: copies the values and their count
// and returns 1; returns 0 and leaves both untouched when the material has no such record.
int MatProperty(int db, int material, int element, const double* values, double* out,
                int* count);
// Non-zero when record `index` of database `db` exists (slot 0).
int MatHasRecord(int db, int index);
// The stored double values of record `index` of database `db` (slot 0) read directly, with
// their count; null and 0 when absent.
const double* MatRecordDoubles(int db, int index, int* length);
// The time increment of the step: first value of record 0 of database 244, slot 1; 0 when
// absent.
double MatStepIncrement();
// The first value of record 0 of database 291 (slot 0); 0 when absent.
double MatSmoothingFactor();
// The missing-record report of `db` at `index`, fatal (never returns).
[[noreturn]] void MatReportMissing(int db, int index);

namespace matdetail {

// The three principal values of a symmetric 3 x 3 tensor from its invariants.
void principalValues(const double* A, double* out);

} // namespace matdetail
