// Table lookup and random numbers.
//
// The lookups are stateless. The random generator owns one process-wide state (`rng`
// below): three linear congruential generators and a 97-entry shuffle table, plus the cached
// second deviate of the polar method. Invariants:
// 1. Once `initialised` is set, s1 lies in [0, 259200), s2 in [0, 134456), s3 in
//    [0, 243000), so every shuffle index is in 1..97 and every deviate in [0, 1).
// 2. `RandGauss` returns the cached deviate exactly once.
#include "core/table.h"

#include "core/msg.h"
#include "core/runtime.h"

#include <cmath>

namespace {

// Linear interpolation between pairs i-1 and i (x_{i-1} < x_i by the callers' bracketing).
double interpolate(const double* t, int i, double x) {
    double x0 = t[2 * i - 2], y0 = t[2 * i - 1], x1 = t[2 * i], y1 = t[2 * i + 1];
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// The scan of short tables; step 1 takes the lower pair's y.
int scan(const double* t, int pairs, double x, double* y, int step) {
    for (int i = 1; i < pairs; i++) {
        double xi = t[2 * i];
        if (step ? x < xi : x <= xi) {
            // At an abscissa itself the value is y_i exactly, as the bisection gives it.
            *y = step ? t[2 * i - 1] : (x == xi ? t[2 * i + 1] : interpolate(t, i, x));
            return i;
        }
    }
    *y = t[2 * pairs - 1];
    return pairs;
}

int lookup(const double* t, int count, double x, double* y, int step) {
    int pairs = count / 2;
    if (pairs < 1)
        return 0;
    if (x <= t[0]) {
        *y = t[1];
        return 1;
    }
    if (pairs <= 15)
        return scan(t, pairs, x, y, step);
    return TableLookupSorted(t, count, x, y, step);
}

} // namespace

int TableInterpolate(const double* table, int count, double x, double* y) {
    return lookup(table, count, x, y, 0);
}

int TableStep(const double* table, int count, double x, double* y) {
    return lookup(table, count, x, y, 1);
}

int TableLookupSorted(const double* table, int count, double x, double* y, int step) {
    int pairs = count / 2;
    if (pairs < 1)
        return 0;
    if (x <= table[0]) {
        *y = table[1];
        return 1;
    }
    int last = pairs - 1;
    if (x >= table[2 * last]) {
        *y = table[2 * last + 1];
        return pairs;
    }
    // Bracket: x_lo <= x < x_hi holds throughout, so x_hi > x_lo at the end.
    int lo = 0, hi = last;
    while (hi > lo + 1) {
        int mid = (lo + hi) / 2;
        if (x < table[2 * mid])
            hi = mid;
        else
            lo = mid;
    }
    *y = step ? table[2 * lo + 1] : interpolate(table, hi, x);
    return hi;
}

// Random numbers -------------------------------------------------------------------------

namespace {

struct RandomState {
    long s1 = 0, s2 = 0, s3 = 0; // the three congruential states
    double table[98] = {};       // shuffle table, entries 1..97
    bool initialised = false;
    double cached = 0.0; // second deviate of the polar method
    bool hasCached = false;
};
RandomState rng;

// The non-negative remainder, so a large positive seed cannot drive a state negative.
long modulo(long a, long m) {
    long r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

void RandReset() { rng = RandomState(); }

double RandUniform(int* seed) {
    constexpr long M1 = 259200, IA1 = 7141, IC1 = 54773;
    constexpr long M2 = 134456, IA2 = 8121, IC2 = 28411;
    constexpr long M3 = 243000, IA3 = 4561, IC3 = 51349;
    if (*seed < 0 || !rng.initialised) {
        rng.s1 = modulo(IC1 - *seed, M1);
        rng.s1 = (IA1 * rng.s1 + IC1) % M1;
        rng.s2 = rng.s1 % M2;
        rng.s1 = (IA1 * rng.s1 + IC1) % M1;
        rng.s3 = rng.s1 % M3;
        for (int j = 1; j <= 97; j++) {
            rng.s1 = (IA1 * rng.s1 + IC1) % M1;
            rng.s2 = (IA2 * rng.s2 + IC2) % M2;
            rng.table[j] = (rng.s1 + static_cast<double>(rng.s2) / M2) / M1;
        }
        rng.initialised = true;
        *seed = 1;
    }
    rng.s1 = (IA1 * rng.s1 + IC1) % M1;
    rng.s2 = (IA2 * rng.s2 + IC2) % M2;
    rng.s3 = (IA3 * rng.s3 + IC3) % M3;
    long j = 1 + (97 * rng.s3) / M3;
    if (j < 1 || j > 97) {
        MsgPrint("internal data error!");
        FatalStop(StopComputation);
    }
    double result = rng.table[j];
    rng.table[j] = (rng.s1 + static_cast<double>(rng.s2) / M2) / M1;
    return result;
}

double RandGauss(int* seed) {
    if (rng.hasCached) {
        rng.hasCached = false;
        return rng.cached;
    }
    double a, b, r;
    do {
        double u = RandUniform(seed);
        double w = RandUniform(seed);
        a = 2.0 * u - 1.0;
        b = 2.0 * w - 1.0;
        r = a * a + b * b;
    } while (r >= 1.0 || r == 0.0);
    double f = std::sqrt(-2.0 * std::log(r) / r);
    rng.cached = a * f;
    rng.hasCached = true;
    return b * f;
}
