// Hyperelastic materials (Mooney-Rivlin and Blatz-Ko): the stress from a strain-energy
// density by numerical differentiation, the tangent from a numerical second derivative plus
// a scaled isotropic tensor.
//
// Design note. No state: every routine works on the stack from the deformation F = I + G the
// caller hands in (C = F^T F). The second Piola-Kirchhoff stress is S = 2 dW/dC by central
// differences of the energy in each component of C; the tangent dS/dG by central differences
// of that stress in each component of G, with a step h = 0.02 |G| held to [1e-5, 0.01]. The
// property lookups take the point values of context[0] (the material point's current values)
// so that property multipliers apply.
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mat.h"
#include "core/mdb_keywords.h"
#include "core/vec.h"
#include "physics/mat_internal.h"

namespace {

const double* PointValues(void* const* context) {
    return context ? static_cast<const double*>(context[0]) : nullptr;
}

void RightCauchyGreen(const double* G, double* C) {
    double F[9];
    for (int k = 0; k < 9; ++k)
        F[k] = G[k] + (k % 4 == 0 ? 1.0 : 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += F[3 * k + i] * F[3 * k + j];
            C[3 * i + j] = s;
        }
}

double Poisson(int material, int element, const double* values, double fallback) {
    double v[kMatPropertyCapacity];
    int n = 0;
    if (MatProperty(db_prop_poisson_ratio, material, element, values, v, &n) && n > 0)
        return v[0];
    return fallback;
}

// The step of the numerical derivatives for a deformation G.
double Step(const double* G) {
    double norm = 0;
    for (int k = 0; k < 9; ++k)
        norm += G[k] * G[k];
    return std::clamp(0.02 * std::sqrt(norm), 1e-5, 0.01);
}

void Stress(int material, int element, const double* values, const double* G, double* S);

} // namespace

double MatHyperelasticEnergy(int material, int element, const double* values, const double* C) {
    double inv[3];
    MatInvariants3(C, inv);
    double I1 = inv[0], I2 = inv[1], I3 = inv[2];
    if (std::isnan(I3))
        return 0.0;
    if (I3 < 1e-15)
        I3 = 1e-15;
    const double third = 1.0 / 3.0;
    const double J3 = PowSafe(&I3, &third);
    double v[kMatPropertyCapacity];
    int k = 0;
    double W = 0;
    if (MatProperty(db_prop_mooney_rivlin, material, element, values, v, &k) && k > 0) {
        const double a = I1 / J3 - 3, b = I2 / (J3 * J3) - 3;
        W = v[0] * a + (k > 1 ? v[1] * b : 0.0);
        if (k > 4)
            W += v[2] * a * a + v[3] * a * b + v[4] * b * b;
        if (k > 8)
            W += v[5] * a * a * a + v[6] * a * a * b + v[7] * a * b * b + v[8] * b * b * b;
    } else if (MatProperty(db_prop_blatz_ko, material, element, values, v, &k) && k > 0) {
        const double mu = v[0];
        const double J = std::sqrt(I3);
        const double nu = Poisson(material, element, values, 0.49);
        const double m = 1 - 2 * nu == 0 ? -1.0 : 2 * nu / (1 - 2 * nu);
        const double minusM = -m;
        W = mu / 2 * ((I1 - 3) + (2 / m) * (PowSafe(&J, &minusM) - 1));
    }
    return W > 0 ? W : 0.0;
}

namespace {

void Stress(int material, int element, const double* values, const double* G, double* S) {
    const double h = Step(G);
    double C[9];
    RightCauchyGreen(G, C);
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            double Cp[9], Cm[9];
            std::memcpy(Cp, C, sizeof C);
            std::memcpy(Cm, C, sizeof C);
            Cp[3 * i + j] += h;
            Cm[3 * i + j] -= h;
            const double d = (MatHyperelasticEnergy(material, element, values, Cp) -
                              MatHyperelasticEnergy(material, element, values, Cm)) /
                             h;
            S[3 * i + j] = S[3 * j + i] = d;
        }
}

} // namespace

void MatHyperelasticStress(int material, int element, int flag, const double* values,
                           const double* G, double* S) {
    (void)flag;
    Stress(material, element, values, G, S);
}

void MatHyperelasticNumericTangent(int material, int element, const double* values,
                                   const double* G, double* H) {
    const double h = Step(G);
    for (int j = 0; j < 3; ++j)
        for (int k = j; k < 3; ++k) {
            double Gp[9], Gm[9], Sp[9], Sm[9];
            std::memcpy(Gp, G, sizeof Gp);
            std::memcpy(Gm, G, sizeof Gm);
            Gp[3 * j + k] += h;
            Gm[3 * j + k] -= h;
            Stress(material, element, values, Gp, Sp);
            Stress(material, element, values, Gm, Sm);
            for (int l = 0; l < 3; ++l)
                for (int i = l; i < 3; ++i) {
                    double d = (Sp[3 * l + i] - Sm[3 * l + i]) / (2 * h);
                    if (l == j && i == k && d <= 0)
                        d = 0;
                    H[27 * l + 9 * i + 3 * j + k] = d;
                    H[27 * j + 9 * k + 3 * l + i] = d;
                }
        }
}

void MatHyperelasticUpdate(int element, int material, int point, const double* G, double* S,
                           double* H, int hyperelastic, void* const* context) {
    (void)point;
    const double* values = PointValues(context);
    MatHyperelasticStress(material, element, hyperelastic, values, G, S);
    if (H)
        MatHyperelasticNumericTangent(material, element, values, G, H);
}

void MatHyperelasticTangent(int element, int material, int point, const double* G, double* Ct,
                            int condense, int hyperelastic, void* const* context) {
    (void)point;
    const double* values = PointValues(context);
    double C[9], inv[3];
    RightCauchyGreen(G, C);
    MatInvariants3(C, inv);
    const double J = std::sqrt(std::max(inv[2], 1e-15));
    const double nu = Poisson(material, element, values, 0.48);
    double v[kMatPropertyCapacity];
    int k = 0;
    double E = 0;
    if (hyperelastic != 2) {
        if (MatProperty(db_prop_mooney_rivlin, material, element, values, v, &k) && k > 0)
            E = 4 * (v[0] + (k > 1 ? v[1] : 0.0)) * (1 + nu);
        else if (MatProperty(db_prop_blatz_ko, material, element, values, v, &k) && k > 0)
            E = 2 * v[0] * (1 + nu);
    }
    E *= std::fabs(std::log(J) / J);
    double M[36] = {};
    const double d = (1 - nu) * E / ((1 - 2 * nu) * (1 + nu));
    const double o = nu / (1 - nu) * d;
    const double g = E / (2 * (1 + nu));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[6 * r + c] = r == c ? d : o;
    for (int r = 3; r < 6; ++r)
        M[6 * r + r] = g;
    if (condense)
        MatCondenseZz(M);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    Ct[27 * i + 9 * j + 3 * a + b] +=
                        M[6 * MatVoigtIndex2(i, j) + MatVoigtIndex2(a, b)];
}
