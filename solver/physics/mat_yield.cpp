// Yield functions and active surfaces: von Mises with mixed hardening, Mohr-Coulomb with its
// three planes and apex, and modified Cam-clay with its hardening state.
//
// The material's yield model is the first of `prop_vonmises_yield` (99), `prop_mohrcoulomb`
// (98) and the Cam-clay record (96) that it has. Stresses are tension positive; the stress
// handed in is the relative stress (stress minus back stress). Nothing is kept between calls.
#include "physics/mat.h"

#include "core/mat.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/vec.h"
#include "physics/mat_internal.h"

#include <cmath>

namespace {

constexpr int kNone = kw_none;
constexpr int kDbIsotropicHardening = db_prop_isotropic_hardening;
constexpr int kDbMohrCoulomb = db_prop_mohrcoulomb;
constexpr int kDbVonMises = db_prop_vonmises_yield;

// Keeps the larger of a candidate and the current best (mode 1) or stores it (mode 2).
void take(int mode, double value, int surface, double* best, int* code) {
    if (mode == 2) {
        *best = value;
    } else if (value > *best) {
        *best = value;
        *code = surface;
    }
}

void vonMises(const MatYieldInput* in, int mode, int active, double q, const double* law,
              double* best, int* code) {
    bool applies =
        mode == 1 ? (active == -kNone || active == kYieldVonMises) : active == kYieldVonMises;
    if (!applies)
        return;
    double H = 0, values[kMatPropertyCapacity];
    int count = 0;
    if (MatProperty(kDbIsotropicHardening, in->material, in->element, in->values, values, &count) &&
        count > 0)
        H = values[0];
    // The isotropic part hardens with the equivalent plastic strain the point holds when the
    // update starts; the kinematic part r H moves the back stress instead.
    double epsPlastic = MatLayout.epsPlastic >= 0 ? in->values[MatLayout.epsPlastic] : 0;
    double yieldStress = law[0] + (1 - in->kinematicFraction) * H * epsPlastic;
    take(mode, q - yieldStress, kYieldVonMises, best, code);
}

void mohrCoulomb(int mode, int active, const double* stress, const double* law, int count,
                 double* best, int* code) {
    bool onSurface = active >= 5 && active <= 8;
    bool applies = mode == 1 ? (active == -kNone || onSurface) : onSurface;
    if (!applies)
        return;
    double c = law[0], phi = law[1], psi = count >= 3 ? law[2] : phi;
    double p[3];
    MatPrincipalValues(stress, p);
    if ((mode == 1 && active == -kNone && phi > 0) || active == kYieldApex) {
        double a = c * std::cos(phi) / std::sin(phi);
        double v[3] = {p[0] - a, p[1] - a, p[2] - a};
        double length = VecNorm(v, 3);
        if (v[0] + v[1] + v[2] > 0) {
            // Beyond the apex: the distance to it decides, the planes are not evaluated.
            take(mode, length, kYieldApex, best, code);
            return;
        }
        take(mode, active == kYieldApex ? length : kYieldNone, kYieldApex, best, code);
    }
    static const int planes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int k = 0; k < 3; k++) {
        int surface = 5 + k;
        if (!((mode == 1 && active == -kNone) || active == surface))
            continue;
        // Mode 2 is the plastic potential: the dilatancy angle in place of the friction angle.
        double angle = mode == 1 ? phi : psi;
        double a = p[planes[k][0]], b = p[planes[k][1]];
        double value = std::fabs(a - b) / 2 + std::sin(angle) * (a + b) / 2 - c * std::cos(angle);
        take(mode, value, surface, best, code);
    }
}

void camClay(const MatYieldInput* in, int mode, int active, const double* stress, double mean,
             const double* law, double* best, int* code) {
    bool applies =
        mode == 1 ? (active == -kNone || active == kYieldCamClay) : active == kYieldCamClay;
    if (!applies)
        return;
    if (MatLayout.userVariableCount < 2) {
        MsgPrint("Error: PROP_PLASTIC_CAMCLAY needs 'field_user_variables 2'\n");
        FatalStop(StopComputation);
    }
    double M = law[0], kappa = law[1], lambda = law[2];
    if (kappa == lambda)
        MatReportMissing(db_prop_camclay, in->material);
    // Compression-positive measures.
    const double* dp = in->plasticIncrement;
    const double* de = in->strainIncrement;
    double p = -mean;
    double dVolPlastic = -(dp[0] + dp[4] + dp[8]);
    double dVol = -(de[0] + de[4] + de[8]);
    double e = in->startUser[0], pc = in->startUser[1];
    double pcNew = pc + pc * (1 + e) * dVolPlastic / (lambda - kappa);
    double eNew = e - (1 + e) * dVol;
    const double* s = stress;
    double q2 = 0.5 * ((s[0] - s[4]) * (s[0] - s[4]) + (s[4] - s[8]) * (s[4] - s[8]) +
                       (s[8] - s[0]) * (s[8] - s[0])) +
                3 * (s[1] * s[1] + s[5] * s[5] + s[2] * s[2]);
    double value = q2 - M * M * p * (pcNew - p);
    if (mode == 2) {
        *best = value;
        return;
    }
    // The surface is chosen only when the point lies outside it (f > 0): a point inside
    // reports no active surface, as it keeps its preconsolidation pressure.
    if (value > *best)
        *best = value;
    *code = value > 0 && value == *best ? kYieldCamClay : -1;
    if (in->user) {
        in->user[0] = eNew;
        in->user[1] = value > 0 ? pcNew : pc;
    }
}

} // namespace

void MatYieldFunction(const MatYieldInput* in, int mode, int* active, const double* stress,
                      double* f, double* yieldOut) {
    double best = kYieldNone;
    int code = -1;
    double mean = (stress[0] + stress[4] + stress[8]) / 3;
    double dev[9];
    for (int k = 0; k < 9; k++)
        dev[k] = stress[k] - (k % 4 == 0 ? mean : 0);
    double q = std::sqrt(1.5 * VecDot(dev, dev, 9));

    double law[kMatPropertyCapacity];
    int count = 0;
    if (MatProperty(kDbVonMises, in->material, in->element, in->values, law, &count))
        vonMises(in, mode, *active, q, law, &best, &code);
    else if (MatProperty(kDbMohrCoulomb, in->material, in->element, in->values, law, &count))
        mohrCoulomb(mode, *active, stress, law, count, &best, &code);
    else if (MatProperty(db_prop_camclay, in->material, in->element, in->values, law, &count))
        camClay(in, mode, *active, stress, mean, law, &best, &code);

    *yieldOut = best;
    if (MatLayout.yieldFunc >= 0 && MatLayout.hasDerivativeColumns && in->derivatives) {
        double sum = 0;
        for (int d = 0; d < MatLayout.dimension; d++)
            sum += in->derivatives[d * MatLayout.valueCount + MatLayout.yieldFunc];
        best += MatSmoothingFactor() * sum;
    }
    if (mode == 1 && *active == -kNone)
        *active = code;
    *f = best;
}
