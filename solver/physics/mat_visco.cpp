// Viscoelastic, damage and power-law elastic laws: three contributions the point update adds
// to the elastic response of a point.
//
// Design note. No state: the viscoelastic term stresses come in as start values and go out in
// the caller's arrays, the damage is the larger of the start damage and the value of the
// current strain, and the power-law tangent is a function of the stress passed in. Parameters
// are read directly from their material databases (viscoelastic terms 102, damage 278); the
// power-law values (279) come from the caller.
//
// Viscoelastic term i (modulus E_i, relaxation time tau_i) carries a stress h_i that follows
// dh/dt + h/tau = C_i : d(eps_e)/dt. Over a step whose elastic strain changes at a constant
// rate the exact update is
//   h = exp(-dt/tau) h_n + (1 - exp(-dt/tau)) (tau/dt) C_i : d_eps_e,
// so a relaxation (strain held) decays by exp(-dt/tau) per step, whatever the step size. A
// step without time (dt <= 0) takes the limit h = h_n + C_i : d_eps_e instead of dividing by
// zero; a term without relaxation time relaxes at once.
#include "physics/mat.h"

#include "core/mat.h"
#include "core/mdb_keywords.h"
#include "core/vec.h"
#include "physics/mat_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The most viscoelastic terms a caller keeps room for.
constexpr int kMaxViscoTerms = 50;

double Norm9(const double* x) {
    double s = 0;
    for (int k = 0; k < 9; ++k)
        s += x[k] * x[k];
    return std::sqrt(s);
}

// Eigenvalues of a symmetric 3 x 3 tensor.
void Principal3(const double* t, double* e) {
    double A[9], V[9];
    std::memcpy(A, t, sizeof A);
    int rotations = 0;
    MatJacobiEigen(A, 3, e, V, &rotations);
}

// 1 - k0 (1 - a)/e - a exp(-b (e - k0)), held to [0, 1].
double Softening(double k0, double a, double b, double e) {
    return std::clamp(1 - k0 * (1 - a) / e - a * std::exp(-b * (e - k0)), 0.0, 1.0);
}

} // namespace

void MatViscoelasticUpdate(int element, int material, int totalForm, double dt,
                           const double* values, const double* dElastic, const double* startTerms,
                           double* sigma, double* terms, double* R, const double* normal,
                           int membrane, int planeStress, int ownAxes) {
    int length = 0;
    const double* pairs = MatRecordDoubles(db_prop_viscoelastic, material, &length);
    if (!pairs)
        return;
    double v[kMatPropertyCapacity];
    int n = 0;
    const double nu =
        MatProperty(db_prop_poisson_ratio, material, element, values, v, &n) && n > 0 ? v[0] : 0;
    const int mode[2] = {kMatIsotropic, -kw_off};
    const int count = std::min(length / 2, kMaxViscoTerms);
    for (int i = 0; i < count; ++i) {
        const double E = pairs[2 * i], tau = pairs[2 * i + 1];
        double C[81] = {};
        int flag = 0;
        MatIsotropicElasticTensor(E, nu, C, &flag, mode, normal, membrane, ownAxes);
        const double* hn = startTerms + 9 * i;
        double* h = terms + 9 * i;
        const double decay = 1 - std::exp(-dt / tau);
        for (int a = 0; a < 9; ++a) {
            double c = 0;
            for (int b = 0; b < 9; ++b)
                c += C[a * 9 + b] * dElastic[b];
            // The limits of the update: no time (an instantaneous elastic response of the
            // term) and no relaxation time (the term relaxes at once).
            double d;
            if (dt <= 0)
                d = c;
            else if (tau <= 0)
                d = -hn[a];
            else
                d = decay * ((tau / dt) * c - hn[a]);
            h[a] = hn[a] + d;
            sigma[a] += totalForm ? h[a] : d;
        }
        if (planeStress == -kw_on || ownAxes)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    R[a * 3 + b] += C[(4 * a) * 9 + 4 * b];
    }
}

double MatDamageEvaluate(const double* law, const double* strain, const double* sigma,
                         double startDamage) {
    double D = 0;
    if (Norm9(strain) >= 1e-10) {
        // The compression ratio gamma of the principal stresses: 1 without compression.
        double s[3];
        Principal3(sigma, s);
        double Sn = 0, Qn = 0;
        for (double x : s)
            if (x < 0) {
                Sn += x;
                Qn += x * x;
            }
        const double gamma = std::fabs(Sn) > 1e-6 ? -std::sqrt(Qn) / Sn : 1.0;
        double e[3];
        Principal3(strain, e);
        double positive = 0, all = 0;
        for (double x : e) {
            all += x * x;
            if (x > 0)
                positive += x * x;
        }
        const double et = std::sqrt(positive) * gamma;
        const double k0 = law[0];
        if (et > k0 && all > 0) {
            const double at = std::clamp(et * et / all, 0.0, 1.0);
            const double ac = 1 - at;
            const double Dt = Softening(k0, law[1], law[2], et);
            const double Dc = Softening(k0, law[3], law[4], et);
            D = PowSafe(&at, &law[5]) * Dt + PowSafe(&ac, &law[5]) * Dc;
        }
    }
    return std::max(D, startDamage);
}

double MatDamageUpdate(int material, const double* elastic, const double* sigma,
                       double startDamage) {
    int length = 0;
    const double* law = MatRecordDoubles(db_prop_damage, material, &length);
    if (!law || length < 6)
        return startDamage;
    return MatDamageEvaluate(law, elastic, sigma, startDamage);
}

void MatPowerLawElasticTangent(const double* law, const double* stress, double* C) {
    const double a = law[0], b = law[1], n = law[2];
    const double p = (stress[0] + stress[4] + stress[8]) / 3;
    double s[9];
    for (int k = 0; k < 9; ++k)
        s[k] = stress[k] - (k % 4 == 0 ? p : 0);
    double ss = 0;
    for (double x : s)
        ss += x * x;
    const double Q = b * ss + p * p;
    if (Q < 1e-8)
        return;
    const double nm1 = n - 1;
    const double g = a * PowSafe(&Q, &n);
    const double dg = n * a * PowSafe(&Q, &nm1);
    // The compliance d(eps)/d(sigma) of eps = (b s + (p/3) I) / g(Q).
    double w[9];
    for (int k = 0; k < 9; ++k)
        w[k] = b * s[k] + (k % 4 == 0 ? p / 3 : 0);
    double S[81];
    for (int ij = 0; ij < 9; ++ij)
        for (int kl = 0; kl < 9; ++kl) {
            const double dIJ = ij % 4 == 0 ? 1 : 0, dKL = kl % 4 == 0 ? 1 : 0;
            const double linear = (ij == kl ? b : 0) + dIJ * dKL * (1.0 / 3 - b) / 3;
            S[ij * 9 + kl] = linear / g - w[ij] * 2 * w[kl] * dg / (g * g);
        }
    // The stiffness is the inverse on the range of S: sum over non-zero eigenvalues.
    double d[9], V[81];
    int rotations = 0;
    MatJacobiEigen(S, 9, d, V, &rotations);
    double largest = 0;
    for (double x : d)
        largest = std::max(largest, std::fabs(x));
    for (int k = 0; k < 9; ++k) {
        if (std::fabs(d[k]) <= 1e-12 * largest)
            continue;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                C[i * 9 + j] += V[i * 9 + k] * V[j * 9 + k] / d[k];
    }
}
