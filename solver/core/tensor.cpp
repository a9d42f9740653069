// Result tensor routines.
//
// No state. The equivalent values are the von Mises measures: both the stress written to
// result files (first value of ResPrincipalValues) and ResEquivalentStress, which the element
// procedures and property multipliers use, give the same number for the same tensor, and
// the equivalent strain is the work-conjugate measure (the uniaxial strain for an
// incompressible uniaxial state).
#include "core/tensor.h"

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

} // namespace

double ResComponentNorm(const double* values) {
    int d = InpSpaceWidth();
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
    // Deviatoric parts and the second invariant J of the deviator.
    double trace = t[0] + t[3] + t[5];
    double m = trace / 3.0;
    double dx = t[0] - m, dy = t[3] - m, dz = t[5] - m;
    double xy = t[1], xz = t[2], yz = t[4];
    double h = dx * dx + dy * dy + dz * dz;
    double o = xy * xy + xz * xz + yz * yz;
    double J = h / 2.0 + o;
    // Trigonometric roots of the deviatoric cubic.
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
    // Largest first.
    VecSortDescending(s, 3);
    // Equivalent, Tresca, principal values.
    out[0] = std::sqrt(1.5 * (h + 2.0 * o));
    out[1] = s[0] - s[2];
    out[2] = s[0];
    out[3] = s[1];
    out[4] = s[2];
    return s[1];
}
