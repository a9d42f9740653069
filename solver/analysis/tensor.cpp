// Result tensor routines.
//
// No state. The equivalent values are the von Mises measures: both the stress written to
// result files (first value of ResPrincipalValues) and ResEquivalentStress, which the element
// procedures and property multipliers use, give the same number for the same tensor, and
// the equivalent strain is the work-conjugate measure (the uniaxial strain for an
// incompressible uniaxial state).
#include "analysis/tensor.h"

#include "core/inp.h"
#include "core/vec.h"

#include <cmath>

namespace {

// Squared deviatoric diagonal terms h and squared off-diagonal terms o of a tensor.
void deviatoricSums(const double* t, double* h, double* o) {
    double m = (t[0] + t[3] + t[5]) / 3.0;
    double dx = t[0] - m, dy = t[3] - m, dz = t[5] - m;
    *h = dx * dx + dy * dy + dz * dz;
    *o = t[1] * t[1] + t[2] * t[2] + t[4] * t[4];
}

// Solves (T - s I) x = 0 for a non-zero x by elimination with complete pivoting over two
// pivots, the remaining variable set to 1; writes the unit solution into column k of R.
void eigenDirection(const double* t, double s, double* R, int k) {
    double A[3][3] = {{t[0] - s, t[1], t[2]}, {t[1], t[3] - s, t[4]}, {t[2], t[4], t[5] - s}};
    int col[3] = {0, 1, 2}; // column order after the exchanges
    double first = 0.0;
    int rank = 0;
    for (int p = 0; p < 2; p++) {
        int br = p, bc = p;
        double best = -1.0;
        for (int r = p; r < 3; r++)
            for (int c = p; c < 3; c++)
                if (std::fabs(A[r][c]) > best) {
                    best = std::fabs(A[r][c]);
                    br = r;
                    bc = c;
                }
        if (p == 0)
            first = best;
        // A pivot that vanishes against the first one: the eigenspace has a further
        // dimension; its remaining variables are chosen, not solved for.
        if (best == 0.0 || best <= 1e-12 * first)
            break;
        for (int c = 0; c < 3; c++) {
            double tmp = A[p][c];
            A[p][c] = A[br][c];
            A[br][c] = tmp;
        }
        for (int r = 0; r < 3; r++) {
            double tmp = A[r][p];
            A[r][p] = A[r][bc];
            A[r][bc] = tmp;
        }
        int tc = col[p];
        col[p] = col[bc];
        col[bc] = tc;
        for (int r = p + 1; r < 3; r++) {
            double m = A[r][p] / A[p][p];
            for (int c = p; c < 3; c++)
                A[r][c] -= m * A[p][c];
        }
        rank++;
    }
    // Variables beyond the rank: the last one 1, any other free one 0; back-substitute.
    double y[3] = {0.0, 0.0, 0.0};
    y[2] = 1.0;
    for (int p = rank - 1; p >= 0; p--) {
        double s2 = 0.0;
        for (int c = p + 1; c < 3; c++)
            s2 += A[p][c] * y[c];
        y[p] = -s2 / A[p][p];
    }
    double x[3];
    for (int i = 0; i < 3; i++)
        x[col[i]] = y[i];
    VecNormalize(x, 3);
    R[k] = x[0];
    R[k + 3] = x[1];
    R[k + 6] = x[2];
}

} // namespace

double ResComponentNorm(const double* values) {
    int d = ModelDimension >= 1 && ModelDimension <= 3 ? ModelDimension : 3;
    return VecNorm(values, d);
}

double ResEquivalentStrain(const double* tensor) {
    double h, o;
    deviatoricSums(tensor, &h, &o);
    return std::sqrt(2.0 / 3.0 * (h + 2.0 * o));
}

double ResEquivalentStress(const double* tensor) {
    double h, o;
    deviatoricSums(tensor, &h, &o);
    return std::sqrt(1.5 * (h + 2.0 * o));
}

double ResPrincipalValues(const double* t, double* out) {
    // 1. Deviatoric parts and the second invariant J of the deviator.
    double trace = t[0] + t[3] + t[5];
    double m = trace / 3.0;
    double dx = t[0] - m, dy = t[3] - m, dz = t[5] - m;
    double xy = t[1], xz = t[2], yz = t[4];
    double h = dx * dx + dy * dy + dz * dz;
    double o = xy * xy + xz * xz + yz * yz;
    double J = h / 2.0 + o;
    // 2. Trigonometric roots of the deviatoric cubic.
    double s[3];
    if (std::fabs(J) > 1e-25) {
        double r = std::sqrt(J / 3.0);
        double q = dx * yz * yz + dy * xz * xz + dz * xy * xy - dx * dy * dz - 2.0 * xy * xz * yz;
        if (q < 0.0)
            r = -r;
        double x = q / (2.0 * r * r * r);
        if (x > 1.0)
            x = 1.0;
        if (x < -1.0)
            x = -1.0;
        double theta = std::acos(x);
        s[0] = m - 2.0 * r * std::cos(theta / 3.0);
        s[1] = m - 2.0 * r * std::cos(theta / 3.0 + 4.188790205);
        s[2] = trace - s[0] - s[1];
    } else {
        s[0] = s[1] = m;
        s[2] = trace - 2.0 * m;
    }
    // 3. Largest first.
    VecSortDescending(s, 3);
    // 4. Equivalent, Tresca, principal values.
    out[0] = std::sqrt(1.5 * (h + 2.0 * o));
    out[1] = s[0] - s[2];
    out[2] = s[0];
    out[3] = s[1];
    out[4] = s[2];
    return s[1];
}

double ResPrincipalDirections(const double* tensor, const double* values, double* out) {
    const double s1 = values[0], s2 = values[1], s3 = values[2];
    // 1. Equal values: the coordinate axes.
    double tol = 1e-6 * std::fabs(s1 != 0.0 ? s1 : s3);
    if (s1 - s3 <= tol) {
        VecFillDoubles(out, 0.0, 9);
        out[0] = out[4] = out[8] = 1.0;
        return tol;
    }
    // 2. The directions of the extreme values; the better separated one first.
    const double spread = s1 - s3;
    if (s1 - s2 < 0.01 * spread && s2 - s3 >= 0.01 * spread) {
        eigenDirection(tensor, s3, out, 2);
        eigenDirection(tensor, s1, out, 0);
    } else {
        eigenDirection(tensor, s1, out, 0);
        eigenDirection(tensor, s3, out, 2);
    }
    // 3. The middle direction: (direction 3) x (direction 1).
    const double d1[3] = {out[0], out[3], out[6]}, d3[3] = {out[2], out[5], out[8]};
    double mid[3], len;
    VecCross(d3, d1, mid);
    VecNormalizeLen(mid, &len, 3);
    out[1] = mid[0];
    out[4] = mid[1];
    out[7] = mid[2];
    return len;
}
