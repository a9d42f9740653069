// Creep laws and the creep integration of a point over a step.
//
// Design note. A material with a `prop_visco_powercreep` record (A, n, m) creeps at the
// strain-hardening power-law rate
//   d(eps_cr)/dt = m A^(1/m) sigma^(n/m) eps_cr^((m - 1)/m),
// whose solution under a constant stress is eps_cr = A sigma^n t^m. The direction is that of
// the deviator (Prandtl-Reuss). Two creep-strain origins restart the hardening when the
// stress reverses: the equivalent creep strain is measured from the active one.
//
// MatCreepIntegrate cuts the step into sub-steps (equal, or sized by a growth control that
// keeps each creep increment below a fraction g of the accumulated creep strain). Within a
// sub-step the stress solves the theta-method equation
//   sigma = sigma_n + D : (t d_eps - (eps_cr - eps_cr,n) - d_eps_th - d_eps_p)
// by Newton passes with the analytic Jacobian of the creep rate; material values, thermal
// strain and the strain increment move linearly through the step. The creep increment of a
// sub-step is the exact integral of the law at the theta-point stress from the equivalent
// creep strain the sub-step starts from: the instantaneous strain-hardening rate, evaluated
// at the iterate, is singular at zero creep strain and makes the passes oscillate. When a sub-step ends
// outside the von Mises surface, the rest of the step runs with a radial return (linear
// mixed hardening) after every creep pass.
//
// Six-component vectors are in the order xx, yy, zz, xy, xz, yz; stresses carry tensor
// shears, strains engineering shears. Nothing is kept between calls but the creep state of
// the point (14 history values: origin 0, origin 1, plastic state, active origin index).
#include "physics/mat.h"

#include "core/mat.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/vec.h"
#include "physics/mat_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kNoYield = 1e50;
constexpr double kFinished = 0.999995;

// Positions of the six components in a 3 x 3 row-major tensor.
constexpr int kPos[6] = {0, 4, 8, 1, 2, 5};

void ToVec(const double* t, double* v, double shearFactor) {
    for (int a = 0; a < 6; ++a)
        v[a] = t[kPos[a]] * (a < 3 ? 1 : shearFactor);
}

void ToTensor(const double* v, double* t, double shearFactor) {
    for (int a = 0; a < 6; ++a) {
        double x = v[a] / (a < 3 ? 1 : shearFactor);
        t[kPos[a]] = x;
        const int i = kPos[a] / 3, j = kPos[a] % 3;
        t[j * 3 + i] = x;
    }
}

double Dot6(const double* a, const double* b) {
    double s = 0;
    for (int k = 0; k < 6; ++k)
        s += a[k] * b[k];
    return s;
}

double Dist2(const double* a, const double* b) {
    double s = 0;
    for (int k = 0; k < 6; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return s;
}

// The integration controls of a material.
struct Controls {
    int keepState = 1;
    int stepping = 2; // 1 equal, 2 automatic
    int maxSteps = 50;
    int maxIterations = 15;
    double theta = 0.5;
    double tolerance = 0.005;
    double growth = 0.1;
};

Controls ReadControls(int material) {
    Controls c;
    int n = 0;
    const double* v = MatRecordDoubles(db_prop_visco_powercreep_controls, material, &n);
    if (!v)
        return c;
    if (n > 0)
        c.keepState = v[0] != 0;
    if (n > 1) {
        c.stepping = static_cast<int>(v[1]);
        if (c.stepping < 1 || c.stepping > 2)
            c.stepping = 2;
    }
    if (n > 2)
        c.maxSteps = std::max(15, static_cast<int>(v[2]));
    if (n > 3) {
        c.maxIterations = static_cast<int>(v[3]);
        if (c.maxIterations < 7)
            c.maxIterations = 6;
    }
    if (n > 4)
        c.theta = v[4];
    if (n > 5 && v[5] > 0)
        c.tolerance = v[5];
    if (n > 6 && v[6] > 0)
        c.growth = v[6];
    return c;
}

// The state of the point at a moment of the step.
struct CreepState {
    double sigma[6], creep[6], plastic[6], back[6];
    double epsPlastic;
    double origins[12];
    int active;
    int plasticState;
};

// Everything one call reads, fixed for the step.
struct Step {
    MaterialPointState* p;
    Controls ctl;
    double law[3];
    int lawCode;
    double dt;
    double start[5], end[5]; // E, nu, sigma_y, Et, alpha at both ends
    double r;                // kinematic fraction
    double Tstart, Tend, Tref;
    int thermal;
    int planeStress;
    double dStrain[6];       // strain increment of the step (engineering shears)
    double startTotal[6];
};

void ReadValues(MaterialPointState* p, const double* values, double* out) {
    double v[kMatPropertyCapacity];
    int n = 0;
    if (!MatProperty(db_prop_young_modulus, p->material, p->element, values, v, &n) || n < 1) {
        MsgPrintInt("Error! There is no isotropic Young's modulus definition in element ",
                    p->element);
        FatalStop(StopInput);
    }
    out[0] = v[0];
    auto first = [&](int db, double fallback) {
        double w[kMatPropertyCapacity];
        int m = 0;
        return MatProperty(db, p->material, p->element, values, w, &m) && m > 0 ? w[0]
                                                                                 : fallback;
    };
    out[1] = first(db_prop_poisson_ratio, 0);
    out[2] = first(db_prop_vonmises_yield, kNoYield);
    const double H = first(db_prop_isotropic_hardening, 0);
    out[3] = out[0] + H != 0 ? out[0] * H / (out[0] + H) : 0;
    out[4] = first(db_prop_thermal_expansion, 0);
}

// The hardening modulus H' = E Et / (E - Et) of interpolated values.
double HardeningModulus(const double* v) {
    return v[0] - v[3] != 0 ? v[0] * v[3] / (v[0] - v[3]) : 0;
}

// The von Mises measure of the relative deviator: normal^2 + 2 shear^2 - (2/3) sigma_Y^2.
double YieldMeasure(const CreepState& s, double sigmaY, double* dev) {
    double rel[6];
    for (int k = 0; k < 6; ++k)
        rel[k] = s.sigma[k] - s.back[k];
    MatCreepEquivStress(rel, dev);
    double q2 = 0;
    for (int k = 0; k < 6; ++k)
        q2 += dev[k] * dev[k] * (k < 3 ? 1 : 2);
    return q2 - (2.0 / 3) * sigmaY * sigmaY;
}

// Material values, elastic matrix, strain and thermal strain increment at fraction t.
struct Moment {
    double values[5];
    double D[36];
    double G;
    double dStrain[6]; // strain since the start of the step
    double dThermal;   // thermal normal strain since the start of the step
};

Moment At(const Step& st, double t) {
    Moment m{};
    MatCreepInterpolateProps(st.start, st.end, t, m.values);
    double constants[6];
    MatCreepElasticConstants(m.values, 2, st.planeStress, constants, m.D);
    m.G = constants[0];
    for (int k = 0; k < 6; ++k)
        m.dStrain[k] = t * st.dStrain[k];
    if (st.thermal) {
        const double T = st.Tstart + t * (st.Tend - st.Tstart);
        m.dThermal = m.values[4] * (T - st.Tref) - st.start[4] * (st.Tstart - st.Tref);
    }
    return m;
}

[[noreturn]] void Fail(const char* text) {
    MsgPrint(text);
    FatalStop(StopInput);
}

// One creep pass of the theta-method (with the point's strains of moment m).
void CreepPass(const Step& st, const Moment& m, const CreepState& s0, CreepState& s1, double h,
               int iteration, double* rate, double* ebar, const double* ebarStart) {
    double sigTh[6], ecrTh[6];
    const double th = st.ctl.theta;
    for (int k = 0; k < 6; ++k) {
        sigTh[k] = th * s1.sigma[k] + (1 - th) * s0.sigma[k];
        ecrTh[k] = th * s1.creep[k] + (1 - th) * s0.creep[k];
    }
    if (iteration <= 1) {
        std::memcpy(s1.origins, s0.origins, sizeof s1.origins);
        s1.active = s0.active;
    }
    double dev[6];
    const double seq = MatCreepEquivStress(sigTh, dev);
    double dCreep[6] = {}, f = 0, exponent = 1;
    *rate = 0;
    if (st.lawCode && h > 0 && (seq > 1e-10 || iteration <= 1))
        *rate = MatCreepLaw(st.law, st.lawCode, sigTh, ecrTh, s1.origins, &s1.active, iteration,
                            h, dCreep, &f, ebar, iteration <= 1 ? nullptr : ebarStart, &exponent);
    double elastic[6], trial[6];
    for (int k = 0; k < 6; ++k) {
        const double th0 = k < 3 ? m.dThermal : 0;
        elastic[k] = m.dStrain[k] - (s0.creep[k] - st.p->startCreep[kPos[k]] * (k < 3 ? 1 : 2)) -
                     dCreep[k] - th0 - (s1.plastic[k] - st.p->startPlastic[kPos[k]] * (k < 3 ? 1 : 2));
    }
    for (int a = 0; a < 6; ++a) {
        trial[a] = st.p->startStress[kPos[a]];
        for (int b = 0; b < 6; ++b)
            trial[a] += m.D[a * 6 + b] * elastic[b];
    }
    double sigmaNew[6], creepNew[6];
    MatCreepImplicitUpdate(m.D, trial, s1.sigma, dev, seq, f, exponent, th * h, sigmaNew,
                           dCreep);
    for (int k = 0; k < 6; ++k)
        creepNew[k] = s0.creep[k] + dCreep[k];
    std::memcpy(s1.sigma, sigmaNew, sizeof sigmaNew);
    std::memcpy(s1.creep, creepNew, sizeof creepNew);
}

// Radial return of the state s1 to the von Mises surface at the values of moment m, from the
// plastic state s0 at the start of the sub-step. Returns the plastic multiplier.
double PlasticPass(const Step& st, const Moment& m, CreepState& s1) {
    const double Hp = HardeningModulus(m.values);
    const double sigmaY = m.values[2] + (1 - st.r) * Hp * s1.epsPlastic;
    double dev[6];
    if (YieldMeasure(s1, sigmaY, dev) <= 0)
        return 0;
    double q2 = 0;
    for (int k = 0; k < 6; ++k)
        q2 += dev[k] * dev[k] * (k < 3 ? 1 : 2);
    const double q = std::sqrt(1.5 * q2);
    const double dGamma = (q - sigmaY) / (3 * m.G + Hp);
    for (int k = 0; k < 6; ++k) {
        const double dp = dGamma * 1.5 * dev[k] / q * (k < 3 ? 1 : 2); // engineering shears
        s1.plastic[k] += dp;
        s1.sigma[k] -= 2 * m.G * dGamma * 1.5 * dev[k] / q;
        if (MatLayout.hasBackStress)
            s1.back[k] += (2.0 / 3) * st.r * Hp * dp * (k < 3 ? 1 : 0.5);
    }
    s1.epsPlastic += dGamma;
    return dGamma;
}

enum class Outcome { Accepted, Diverged };

// Iterates one sub-step from s0 to s1 by the convergence rules of the theta-method.
// On divergence *cut gets the factor sqrt(z/Z)/5 for the shorter sub-step.
Outcome Iterate(const Step& st, const Moment& m, const CreepState& s0, CreepState& s1, double h,
                bool plastic, double* rate, double* ebar1, double* cut, const char* failText) {
    s1 = s0;
    double r = 0, z = 0, stored[6] = {}, previous[6] = {};
    for (int k = 1;; ++k) {
        std::memcpy(previous, s1.sigma, sizeof previous);
        double ebar = 0;
        CreepPass(st, m, s0, s1, h, k, rate, &ebar, ebar1);
        if (k == 1) {
            // The first pass fixes the equivalent creep strain the sub-step starts from; it
            // is redone with the sub-step integral of the law from there.
            *ebar1 = ebar;
            double origins[12];
            std::memcpy(origins, s1.origins, sizeof origins);
            const int active = s1.active;
            s1 = s0;
            std::memcpy(s1.origins, origins, sizeof origins);
            s1.active = active;
            CreepPass(st, m, s0, s1, h, 2, rate, &ebar, ebar1);
        }
        if (plastic)
            PlasticPass(st, m, s1);
        const bool onePass = !st.lawCode || st.ctl.theta <= 0 || h <= 0;
        if (onePass && (!plastic || k > 1))
            return Outcome::Accepted;
        if (onePass && plastic && k == 1)
            continue; // a second pass settles the return after the creep-free update
        if (k <= 3)
            continue;
        if (k == 4) {
            r = Dot6(s1.sigma, s1.sigma);
            std::memcpy(stored, s1.sigma, sizeof stored);
            continue;
        }
        if (k == 5) {
            z = Dist2(s1.sigma, stored);
            continue;
        }
        const double Z = Dist2(s1.sigma, previous);
        if (Z > z) {
            const double lim = r > 1e-20 ? 1e-5 * r : 1e-20;
            if (z <= lim && Z <= lim)
                return Outcome::Accepted;
            *cut = std::sqrt(z / Z) / 5;
            return Outcome::Diverged;
        }
        const double tol2 = st.ctl.tolerance * st.ctl.tolerance;
        if (r > 1e-20 ? z <= tol2 * r : z <= 1e-20)
            return Outcome::Accepted;
        if (k + 1 > st.ctl.maxIterations)
            Fail(failText);
        r = Dot6(previous, previous);
        z = Z;
    }
}

double SigmaY(const Step& st, const double* values, double epsPlastic) {
    return values[2] + (1 - st.r) * HardeningModulus(values) * epsPlastic;
}

} // namespace

// Creep law formulas -------------------------------------------------------------------------

double MatCreepEquivStress(const double* sigma, double* dev) {
    const double mean = (sigma[0] + sigma[1] + sigma[2]) / 3;
    for (int k = 0; k < 6; ++k)
        dev[k] = k < 3 ? sigma[k] - mean : sigma[k];
    return std::sqrt(1.5 * (dev[0] * dev[0] + dev[1] * dev[1] + dev[2] * dev[2]) +
                     3 * (dev[3] * dev[3] + dev[4] * dev[4] + dev[5] * dev[5]));
}

double MatCreepStrainDistance(const double* a, const double* b) {
    double s = 0;
    for (int k = 0; k < 6; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]) * (k < 3 ? 2.0 / 3 : 1.0 / 3);
    return std::sqrt(s);
}

void MatCreepStrainOrigin(double* ebar, const double* creep, double* origins, int* active,
                          const double* sigmaTheta, int iteration) {
    int a = *active == 1 ? 1 : 0;
    if (iteration <= 1) {
        double* Oa = origins + 6 * a;
        double* Oo = origins + 6 * (1 - a);
        double fromActive[6], fromOther[6];
        for (int k = 0; k < 6; ++k) {
            fromActive[k] = creep[k] - Oa[k];
            fromOther[k] = creep[k] - Oo[k];
        }
        if (Dot6(fromActive, sigmaTheta) < 0) {
            const double span = MatCreepStrainDistance(Oa, Oo);
            const double d = MatCreepStrainDistance(creep, Oa);
            if (span >= d) {
                const bool stay = Dot6(fromOther, sigmaTheta) < 0 &&
                                  MatCreepStrainDistance(creep, Oo) <= d;
                if (!stay)
                    a = 1 - a;
            } else {
                a = 1 - a;
                std::memcpy(origins + 6 * a, creep, 6 * sizeof(double));
            }
        }
        *active = a;
    }
    *ebar = MatCreepStrainDistance(creep, origins + 6 * a);
}

double MatCreepLawRate(double sigmaEq, double ebar, double h, const double* law, int lawCode) {
    (void)lawCode;
    const double A = law[0], n = law[1], m = law[2];
    if (h <= 0)
        return 0;
    if (m < 1 && m > 0) {
        const double M = 1 / (1 - m);
        const double p1 = M * m, p2 = M * n;
        const double base = 10, e1 = -20 * M * m;
        const double estar =
            PowSafe(&base, &e1) * PowSafe(&m, &p1) * PowSafe(&A, &M) * PowSafe(&sigmaEq, &p2);
        if (ebar <= estar) {
            const double dEps = A * PowSafe(&sigmaEq, &n) * PowSafe(&h, &m);
            return dEps / h;
        }
    }
    if (m <= 0)
        return 0;
    const double inv = 1 / m, nm = n / m, em = (m - 1) / m;
    return m * PowSafe(&A, &inv) * PowSafe(&sigmaEq, &nm) * PowSafe(&ebar, &em);
}

double MatCreepSubStepIncrement(double sigmaEq, double ebarStart, double h, const double* law,
                                double* exponent) {
    const double A = law[0], n = law[1], m = law[2];
    *exponent = n;
    if (h <= 0 || m <= 0 || A <= 0 || sigmaEq <= 0)
        return 0;
    const double B = A * std::pow(sigmaEq, n);
    const double tEq = ebarStart > 0 ? std::pow(ebarStart / B, 1 / m) : 0.0;
    const double end = B * std::pow(tEq + h, m);
    const double increment = std::max(end - ebarStart, 0.0);
    if (increment > 0)
        *exponent = n * B * h * std::pow(tEq + h, m - 1) / increment;
    return increment;
}

double MatCreepLaw(const double* law, int lawCode, const double* sigmaTheta,
                   const double* creepTheta, double* origins, int* active, int iteration,
                   double h, double* dCreep, double* f, double* ebar, const double* ebarStart,
                   double* exponent) {
    MatCreepStrainOrigin(ebar, creepTheta, origins, active, sigmaTheta, iteration);
    double dev[6];
    const double seq = MatCreepEquivStress(sigmaTheta, dev);
    if (exponent)
        *exponent = law[2] != 0 ? law[1] / law[2] : law[1];
    if (seq <= 1e-10)
        return 0;
    if (lawCode != 1 && lawCode != 2 && lawCode != 10) {
        MsgPrint("Error! Unknown creep law type!");
        FatalStop(StopInput);
    }
    const double rate =
        ebarStart && h > 0
            ? MatCreepSubStepIncrement(seq, *ebarStart, h, law, exponent) / h
            : MatCreepLawRate(seq, *ebar, h, law, lawCode);
    *f = 1.5 * rate / seq;
    for (int k = 0; k < 6; ++k)
        dCreep[k] = *f * h * dev[k] * (k < 3 ? 1 : 2);
    return rate;
}

void MatCreepInterpolateProps(const double* start, const double* end, double t, double* out) {
    t = std::clamp(t, 0.0, 1.0);
    for (int k = 0; k < 5; ++k)
        out[k] = start[k] + (end[k] - start[k]) * t;
}

void MatCreepElasticConstants(const double* values, int mode, int planeStress, double* constants,
                              double* D) {
    const double E = values[0], nu = values[1];
    const double G = E / (2 * (1 + nu));
    const double lambda = 2 * G * nu / (1 - 2 * nu);
    constants[0] = G;
    constants[1] = lambda;
    constants[2] = 2 * G + lambda;
    constants[3] = nu / (nu - 1);
    constants[4] = 1 / E;
    constants[5] = -nu / E;
    if (mode != 2)
        return;
    std::fill(D, D + 36, 0.0);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            D[a * 6 + b] = a == b ? 2 * G + lambda : lambda;
    for (int a = 3; a < 6; ++a)
        D[a * 6 + a] = G;
    if (planeStress)
        MatCondenseZz(D);
}

int MatCreepImplicitUpdate(const double* D, const double* trial, const double* sigmaCurrent,
                           const double* dev, double sigmaEq, double f, double exponent,
                           double thetaH, double* sigmaNew, double* dCreep) {
    if (thetaH <= 0 || f == 0 || sigmaEq <= 1e-10) {
        std::memcpy(sigmaNew, trial, 6 * sizeof(double));
        return 0;
    }
    const double L = 1.5 * (exponent - 1) * f / (sigmaEq * sigmaEq);
    // J: derivative of the creep rate vector (engineering shears) by the stress.
    double J[36];
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            const double sa = dev[a], sb = dev[b];
            double v;
            if (a < 3 && b < 3)
                v = L * sa * sb + f * ((a == b ? 1 : 0) - 1.0 / 3);
            else if (a < 3)
                v = 2 * L * sa * sb;
            else if (b < 3)
                v = 2 * L * sa * sb;
            else
                v = 4 * L * sa * sb + (a == b ? 2 * f : 0);
            J[a * 6 + b] = v * thetaH;
        }
    // (I + D J) sigma = trial + D J sigma_current.
    double A[36], rhs[6];
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            double s = 0;
            for (int c = 0; c < 6; ++c)
                s += D[a * 6 + c] * J[c * 6 + b];
            A[a * 6 + b] = s;
        }
    for (int a = 0; a < 6; ++a) {
        rhs[a] = trial[a];
        for (int b = 0; b < 6; ++b)
            rhs[a] += A[a * 6 + b] * sigmaCurrent[b];
    }
    double* rows[6];
    for (int a = 0; a < 6; ++a) {
        rows[a] = MemAllocDoubles(6);
        for (int b = 0; b < 6; ++b)
            rows[a][b] = A[a * 6 + b] + (a == b ? 1 : 0);
    }
    int rowPerm[6], colPerm[6];
    const int singular = MatSolve(rows, rhs, 1, 6, rowPerm, colPerm);
    for (double* row : rows)
        MemFreeDoubles(row);
    if (singular)
        Fail("The creep law coefficients create a singular stress matrix! Please specify proper "
             "coefficients!\n");
    std::memcpy(sigmaNew, rhs, 6 * sizeof(double));
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            dCreep[a] += J[a * 6 + b] * (sigmaNew[b] - sigmaCurrent[b]);
    return 1;
}

// Creep integration over the step ------------------------------------------------------------

void MatCreepIntegrate(MaterialPointState* p, const double* C, double* Cps, double* totalPlastic) {
    (void)C;
    Step st{};
    st.p = p;
    st.ctl = ReadControls(p->material);
    ReadValues(p, p->startValues, st.start);
    ReadValues(p, p->values, st.end);
    {
        double v[kMatPropertyCapacity];
        int n = 0;
        if (MatProperty(db_prop_visco_powercreep, p->material, p->element, p->values, v, &n) &&
            n > 0) {
            for (int k = 0; k < 3; ++k)
                st.law[k] = k < n ? v[k] : 0;
        }
        st.lawCode = st.law[0] != 0 ? 1 : 0;
        if (MatProperty(db_prop_kinematic_hardening, p->material, p->element, p->values, v, &n) &&
            n > 0)
            st.r = v[0];
        if (MatProperty(db_prop_thermal_expansion_ref, p->material, p->element, p->values, v,
                        &n) &&
            n > 0)
            st.Tref = v[0];
    }
    st.dt = MatStepIncrement();
    st.thermal = MatLayout.solvesTemperature && MatLayout.temperature >= 0;
    if (st.thermal) {
        st.Tstart = p->startValues[MatLayout.temperature];
        st.Tend = p->values[MatLayout.temperature];
    }
    st.planeStress = MatHasRecord(db_opt_planestress, 0) || p->ownAxes;
    ToVec(p->strainIncrement, st.dStrain, 2);
    ToVec(p->startTotalStrain, st.startTotal, 2);

    // The state at the start of the step.
    CreepState s{};
    ToVec(p->startStress, s.sigma, 1);
    ToVec(p->startCreep, s.creep, 2);
    ToVec(p->startPlastic, s.plastic, 2);
    if (p->startBackStress && MatLayout.hasBackStress)
        ToVec(p->startBackStress, s.back, 1);
    s.epsPlastic = p->startEpsPlastic;
    const double* startState =
        MatLayout.creepState >= 0 && p->startHistory ? p->startHistory + MatLayout.creepState
                                                     : nullptr;
    if (startState) {
        std::memcpy(s.origins, startState, sizeof s.origins);
        s.plasticState = static_cast<int>(startState[12]);
        s.active = static_cast<int>(startState[13]) == 1 ? 1 : 0;
    }

    const double dt = st.dt;
    int N = st.ctl.maxSteps;
    const bool automatic = st.ctl.stepping == 2;
    // A step without time: one pass at the end values, no creep.
    double h = dt > 0 ? (automatic && !st.lawCode ? dt : dt / N) : 0;
    double time = 0;
    int used = 0;
    Moment m = At(st, 1.0);
    double yieldValue = kYieldNone;
    bool plastic = false;
    CreepState s1{};
    double previousTime = 0;
    CreepState previous = s;

    // Creep phase: elastic sub-steps until the step ends or the state leaves the surface.
    while (true) {
        if (dt > 0 && time + h > kFinished * dt)
            h = dt - time;
        used++;
        const double t1 = dt > 0 ? (time + h) / dt : 1.0;
        m = At(st, t1);
        double rate = 0, ebar1 = 0, cut = 0.2;
        Outcome o = Iterate(st, m, s, s1, h, false, &rate, &ebar1, &cut,
                            "Creep stress integration loop failed to converge!\nTry use smaller "
                            "time/load step increment or increase the allowable creep "
                            "iterations!\n");
        if (o == Outcome::Diverged) {
            if (used >= N) {
                MsgPrintInt("Failed in inelastic creep strain calculation! Need more equal "
                            "substep size! Element=",
                            p->element);
                FatalStop(StopInput);
            }
            h *= cut;
            continue;
        }
        double rho = 0;
        const bool formed = rate > 1e-10 && ebar1 > 1e-10;
        if (formed) {
            rho = h * rate / (ebar1 * st.ctl.growth);
            if (rho > 1) {
                if (used >= N)
                    Fail("Need larger equal creep sub steps for inelastic strain calcucation, or "
                         "decrease the time/load step size!\n");
                h /= rho;
                continue;
            }
        }
        // Yield check of the accepted state.
        double dev[6];
        yieldValue = YieldMeasure(s1, SigmaY(st, m.values, s1.epsPlastic), dev);
        previous = s;
        previousTime = time;
        s = s1;
        time += h;
        if (yieldValue > 0) {
            plastic = true;
            break;
        }
        s.plasticState = 1;
        if (dt <= 0 || time >= kFinished * dt)
            break;
        if (used >= N) {
            if (automatic) {
                MsgPrintInt("Error! maximum automatic creep sub-division steps reached!\nTry "
                            "decrease time/load step increment or allow a larger sub-step size. "
                            "Current max sub-step is =",
                            N);
                FatalStop(StopInput);
            }
            Fail("Need larger equal creep sub steps for inelastic strain calcucation, or "
                 "decrease the time/load step size!\n");
        }
        if (automatic) {
            if (formed)
                h = h / rho;
            else if (ebar1 <= 1e-10)
                h = dt / N;
            // Without creep so far the step's remaining strain may still raise the stress:
            // only a point that has crept and stopped creeping takes the rest at once.
            if (!formed && rate <= 1e-10 && ebar1 > 1e-10)
                h = dt - time;
        } else {
            h = dt / N;
        }
        if (time + h > kFinished * dt)
            h = dt - time;
    }

    // Plastic phase: from the point where the last sub-step crossed the surface.
    if (plastic) {
        const double t0 = dt > 0 ? previousTime / dt : 0.0;
        const double t1 = dt > 0 ? time / dt : 1.0;
        double v0[5], v1[5], d0[6], d1[6];
        MatCreepInterpolateProps(st.start, st.end, t0, v0);
        MatCreepInterpolateProps(st.start, st.end, t1, v1);
        const double y0 = SigmaY(st, v0, previous.epsPlastic), y1 = SigmaY(st, v1, s.epsPlastic);
        YieldMeasure(previous, y0, d0);
        YieldMeasure(s, y1, d1);
        double c = -(2.0 / 3) * y0 * y0, b = -(2.0 / 3) * y0 * (y1 - y0),
               d = -(2.0 / 3) * (y1 - y0) * (y1 - y0);
        for (int k = 0; k < 6; ++k) {
            const double w = k < 3 ? 1 : 2, ds = d1[k] - d0[k];
            c += w * d0[k] * d0[k];
            b += w * d0[k] * ds;
            d += w * ds * ds;
        }
        double Y = 0;
        if (previous.plasticState != 2 && c < 0) {
            Y = std::fabs(d) <= 1e-10 ? -c / (2 * b) : (std::sqrt(std::max(b * b - c * d, 0.0)) - b) / d;
        } else if (d > 1e-10 && b < 0) {
            Y = -2 * b / d;
        }
        Y = std::clamp(Y, 0.0, 1.0);
        CreepState moved = previous;
        for (int k = 0; k < 6; ++k) {
            moved.sigma[k] += Y * (s.sigma[k] - previous.sigma[k]);
            moved.creep[k] += Y * (s.creep[k] - previous.creep[k]);
        }
        std::memcpy(moved.origins, s.origins, sizeof moved.origins);
        moved.active = s.active;
        moved.plasticState = 2;
        s = moved;
        time = previousTime + Y * (time - previousTime);
        if (Y <= 1e-10)
            used--;
        if (used > N)
            N = used;
        while (dt <= 0 || time < kFinished * dt) {
            h = dt > 0 ? (dt - time) / std::max(1, N - used) : 0;
            bool accepted = false;
            while (!accepted) {
                used++;
                const double tEnd = dt > 0 ? (time + h) / dt : 1.0;
                m = At(st, tEnd);
                double rate = 0, ebar1 = 0, cut = 0.2;
                Outcome o = Iterate(st, m, s, s1, h, true, &rate, &ebar1, &cut,
                                    "Creep calculation failed to converge!\nTry to allow a larger "
                                    "stress tolerance or allow more iteration per sub-step!\n");
                if (o == Outcome::Diverged) {
                    if (!automatic || used >= N)
                        Fail("Need larger creep subdivision size for inesaltic strain "
                             "calcucation!\nEither increase the equal sub-step size, or decrease "
                             "load/step increment!\n");
                    h *= cut;
                    continue;
                }
                // Growth control on the creep part only: the plastic increment comes from a
                // closed-form return, exact for any sub-step, and limiting it to a fraction
                // of the plastic strain so far would exhaust the sub-steps at first yield.
                const double num = h * rate;
                const double den = ebar1 + s.epsPlastic;
                if (num > 1e-10 && den > 1e-10 && num / (den * st.ctl.growth) > 1) {
                    if (used >= N)
                        Fail("Need larger creep subdivision size in equal stepping control for "
                             "inesaltic strain calcucation!\n");
                    h /= num / (den * st.ctl.growth);
                    continue;
                }
                accepted = true;
            }
            s = s1;
            s.plasticState = 2;
            time += h;
            if (dt <= 0 || time >= kFinished * dt)
                break;
            if (used >= N)
                Fail("Automatic creep stepping failed to reach the time increment used!\nTry to "
                     "increase the allowable sub-stepping size or decrease the time/step loads!\n");
        }
        double dev[6];
        yieldValue = YieldMeasure(s, SigmaY(st, m.values, s.epsPlastic), dev);
    }

    // Results.
    ToTensor(s.sigma, p->stress, 1);
    ToTensor(s.creep, p->creep, 2);
    ToTensor(s.plastic, totalPlastic, 2);
    if (p->backStress && MatLayout.hasBackStress)
        ToTensor(s.back, p->backStress, 1);
    if (p->epsPlastic)
        *p->epsPlastic = s.epsPlastic;
    if (p->yieldValue)
        *p->yieldValue = yieldValue;
    if (st.planeStress) {
        const double nu = m.values[1];
        double total[6];
        for (int k = 0; k < 6; ++k)
            total[k] = st.startTotal[k] + st.dStrain[k];
        const double thermal = m.dThermal + (st.thermal ? st.start[4] * (st.Tstart - st.Tref) : 0);
        const double ex = total[0] - s.creep[0] - s.plastic[0] - thermal;
        const double ey = total[1] - s.creep[1] - s.plastic[1] - thermal;
        const double ezz = nu / (nu - 1) * (ex + ey) + s.creep[2] + s.plastic[2] + thermal;
        p->totalStrain[8] = ezz;
        p->strainIncrement[8] = ezz - p->startTotalStrain[8];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    Cps[((i * 3 + j) * 3 + k) * 3 + l] =
                        m.D[MatVoigtIndex2(i, j) * 6 + MatVoigtIndex2(k, l)];
    if (st.ctl.keepState && MatLayout.creepState >= 0 && p->history) {
        double* out = p->history + MatLayout.creepState;
        std::memcpy(out, s.origins, sizeof s.origins);
        out[12] = s.plasticState;
        out[13] = s.active;
    }
}
