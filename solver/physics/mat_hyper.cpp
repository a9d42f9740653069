// Hyperelastic materials (Mooney-Rivlin and Blatz-Ko): the stress and its tangent from a
// strain-energy density by numerical differentiation.
//
// Design note. No state: every routine works on the stack from the deformation F = I + G the
// caller hands in (C = F^T F).
//  1. The second Piola-Kirchhoff stress is S = 2 dW/dC, by central differences of the energy
//     in each component of C with the fixed step kStressStep. The invariants treat C as a
//     general tensor (the second invariant and the determinant take C_ij C_ji), so raising
//     C_ij alone gives dW/dC_ij, and S_ij = (W+ - W-) / h.
//  2. The material tangent dS/dE (E = (C - I) / 2) by central differences of that stress,
//     perturbing C_KL and C_LK together (kTangentStep). The steps balance truncation and
//     round-off: about 1e-10 of the stress scale for S, 1e-6 for the nested differences of
//     the tangent (which only steers the iterations).
//  3. The point update returns the true (Cauchy) stress of the deformation,
//     sigma = J^-1 F S F^T, and its spatial tangent c_ijkl = J^-1 F_iI F_jJ F_kK F_lL
//     (dS/dE)_IJKL, which with the initial-stress stiffness of the element kernel is the
//     consistent linearisation of the internal force of the current configuration.
// The property lookups take the point values of context[0] (the material point's current
// values) so that property multipliers apply.
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mat.h"
#include "core/mdb_keywords.h"
#include "core/vec.h"
#include "physics/mat_internal.h"

namespace {

constexpr double kStressStep = 1e-5;
constexpr double kTangentStep = 1e-4;

const double* PointValues(void* const* context) {
    return context ? static_cast<const double*>(context[0]) : nullptr;
}

void Deformation(const double* G, double* F) {
    for (int k = 0; k < 9; ++k)
        F[k] = G[k] + (k % 4 == 0 ? 1.0 : 0.0);
}

void RightCauchyGreen(const double* G, double* C) {
    double F[9];
    Deformation(G, F);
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

// S = 2 dW/dC at the right Cauchy-Green tensor C.
void StressOfC(int material, int element, const double* values, const double* C, double* S) {
    const double h = kStressStep;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            double Cp[9], Cm[9];
            std::memcpy(Cp, C, sizeof Cp);
            std::memcpy(Cm, C, sizeof Cm);
            Cp[3 * i + j] += h;
            Cm[3 * i + j] -= h;
            const double d = (MatHyperelasticEnergy(material, element, values, Cp) -
                              MatHyperelasticEnergy(material, element, values, Cm)) /
                             h;
            S[3 * i + j] = S[3 * j + i] = d;
        }
}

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

void MatHyperelasticStress(int material, int element, int flag, const double* values,
                           const double* G, double* S) {
    (void)flag;
    double C[9];
    RightCauchyGreen(G, C);
    StressOfC(material, element, values, C, S);
}

void MatHyperelasticMaterialTangent(int material, int element, const double* values,
                                    const double* G, double* D) {
    const double h = kTangentStep;
    double C[9];
    RightCauchyGreen(G, C);
    for (int k = 0; k < 3; ++k)
        for (int l = k; l < 3; ++l) {
            double Cp[9], Cm[9], Sp[9], Sm[9];
            std::memcpy(Cp, C, sizeof Cp);
            std::memcpy(Cm, C, sizeof Cm);
            Cp[3 * k + l] += h;
            Cm[3 * k + l] -= h;
            if (k != l) {
                Cp[3 * l + k] += h;
                Cm[3 * l + k] -= h;
            }
            StressOfC(material, element, values, Cp, Sp);
            StressOfC(material, element, values, Cm, Sm);
            // C_KL raised by h alone is dE_KK = h/2; the pair C_KL, C_LK is dE_KL = dE_LK = h/2,
            // which moves S by D_IJKL h (minor symmetry).
            const double scale = k == l ? 1.0 / h : 1.0 / (2 * h);
            for (int ij = 0; ij < 9; ++ij) {
                const double d = (Sp[ij] - Sm[ij]) * scale;
                D[9 * ij + 3 * k + l] = d;
                D[9 * ij + 3 * l + k] = d;
            }
        }
}

void MatHyperelasticUpdate(int element, int material, int point, const double* G,
                           double* sigma, double* c, int hyperelastic, void* const* context) {
    (void)point;
    const double* values = PointValues(context);
    double F[9], S[9];
    Deformation(G, F);
    double J = MatDeterminant(F, 3);
    if (!(J > 1e-15))
        J = 1e-15;
    MatHyperelasticStress(material, element, hyperelastic, values, G, S);
    // sigma = J^-1 F S F^T.
    double FS[9];
    MatMul(F, S, FS, 3, 3, 3);
    MatMulNT(FS, F, sigma, 3, 3, 3);
    for (int k = 0; k < 9; ++k)
        sigma[k] /= J;
    if (!c)
        return;
    // c_ijkl = J^-1 F_iI F_jJ F_kK F_lL D_IJKL, one index at a time.
    double D[81], T[81];
    MatHyperelasticMaterialTangent(material, element, values, G, D);
    for (int pass = 0; pass < 4; ++pass) {
        // Push the index at position `pass` forward: T(.., a, ..) = F_aA D(.., A, ..).
        const int stride = pass == 0 ? 27 : pass == 1 ? 9 : pass == 2 ? 3 : 1;
        for (int at = 0; at < 81; ++at) {
            const int a = at / stride % 3, base = at - a * stride;
            double s = 0;
            for (int A = 0; A < 3; ++A)
                s += F[3 * a + A] * D[base + A * stride];
            T[at] = s;
        }
        std::memcpy(D, T, sizeof D);
    }
    for (int k = 0; k < 81; ++k)
        c[k] = D[k] / J;
}
