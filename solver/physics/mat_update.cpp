// Material point stress update: the one entry of the mechanical material laws.
//
// Design note.
// `MatUpdateStress` runs once per integration point and equilibrium iteration on the element
// tasks. It keeps nothing between calls: every internal variable comes in as a start value of
// the step and goes out in the caller's items, so a repeated call gives the same result. The
// only global it reads is `MatLayout`, the materials' view of the point value layout, which
// model set-up fills once and which stays read-only while the element loop runs.
//
// Work is done on full 3 x 3 tensors whatever the model dimension:
//  1. settings: plane stress (`opt_planestress`, or the shell's own-axes flag), plane strain
//     (2-D, not axisymmetric), total or incremental form;
//  2. thermal strains (current, start, increment) when the model solves for temperature;
//  3. the elastic tensors: C for the stress, Cps (condensed at plane-stress points) for the
//     tangent; a hyperelastic material has none of them: its true stress and spatial tangent
//     H come from its energy alone;
//  4. the plastic correction: a secant search on the multiplier of a numerical flow direction
//     (von Mises, Mohr-Coulomb, Cam-clay through MatYieldFunction), each pass recomputing the
//     stress, with the out-of-plane strain iterated to zero stress at plane-stress points; a
//     creep law hands the whole point to MatCreepIntegrate instead;
//  5. the tangent: the elastic (or hyperelastic) tensor in MatVoigtIndex order; it never
//     holds a plastic part.
//
// Hardening: `prop_isotropic_hardening` H is the plastic modulus (slope of the yield stress
// against the equivalent plastic strain): sigma_Y = sigma_y + (1 - r) H eps_p and the back
// stress moves with c = (2/3) r H, so a uniaxial bar follows
// sigma = sigma_y + E H / (E + H) (eps - eps_y).
#include "physics/mat.h"

#include "core/mat.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/vec.h"
#include "physics/mat_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keyword codes.
constexpr int kOn = kw_on;
constexpr int kOff = kw_off;
constexpr int kNone = kw_none;
constexpr int kLinear = kw_linear;
constexpr int kTotalLagrangian = kw_total_lagrangian;

// Databases read here (those without a keyword name by number).
constexpr int kDbPoisson = db_prop_poisson_ratio;
constexpr int kDbYoung = db_prop_young_modulus;
constexpr int kDbAnisoYoung = db_prop_anisotropic_young;
constexpr int kDbAnisoPoisson = db_prop_anisotropic_poisson;
constexpr int kDbAnisoShear = db_prop_anisotropic_shear;
constexpr int kDbAnisoExpansion = db_prop_anisotropic_expansion;
constexpr int kDbAnisoAxes = db_prop_anisotropic_axes;
constexpr int kDbAnisoAxesThermal = db_prop_anisotropic_axes_thermal;
constexpr int kDbExpansion = db_prop_thermal_expansion;
constexpr int kDbExpansionRef = db_prop_thermal_expansion_ref;
constexpr int kDbIsotropicHardening = db_prop_isotropic_hardening;
constexpr int kDbKinematicHardening = db_prop_kinematic_hardening;
constexpr int kDbPowerCreep = db_prop_visco_powercreep;
constexpr int kDbCompressibility = db_prop_compressibility;
constexpr int kDbAxisymmetric = db_opt_axisymmetric;
constexpr int kDbPlaneStress = db_opt_planestress;

constexpr int kPlasticPassLimit = 1000;
constexpr int kPlaneStressPassLimit = 1000;
constexpr double kOverflow = 1.797693134862316e302;

// out_ij = sum_kl C_ijkl e_kl.
void contract(const double* C, const double* e, double* out) {
    MatApply9(C, e, out);
}

// R (3 x 3) += the normal-normal block C_aabb of a fourth-order tensor.
void addNormalBlock(const double* C, double* R) {
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            R[a * 3 + b] += C[(a * 4) * 9 + b * 4];
}

double trace(const double* t) {
    return t[0] + t[4] + t[8];
}

double det3(const double* A) {
    return MatDeterminant(A, 3);
}

double property(const MaterialPointState* p, int db, double* out, int* count) {
    return MatProperty(db, p->material, p->element, p->values, out, count);
}

// First value of a property record, or `fallback` when the material has none.
double firstValue(const MaterialPointState* p, int db, double fallback) {
    double v[kMatPropertyCapacity];
    int n = 0;
    if (property(p, db, v, &n) && n > 0)
        return v[0];
    return fallback;
}

// Everything one update works with; lives on the caller's stack.
struct Update {
    MaterialPointState* p;
    // Settings.
    int planeStressSetting; // -on or -off
    bool planeStressPoint;
    bool membraneOption;
    bool planeStrain;
    bool totalForm;
    bool axisymmetric;
    // Thermal strains.
    double thermal[9], thermalStart[9], thermalIncrement[9];
    // Tensors.
    double C[81], Cps[81], H[81];
    double kappaC; // compressibility, 0 when none
    // Rate law: 0 none, 1 exponential (A, B), 2 power (A, n, f0).
    int rateLaw;
    double rate[3];
    double meanStress; // mean stress passed in (rate law 1)
    // Working tensors of the plastic search.
    double elastic[9]; // eps_e
    double R[9];       // normal-normal block of the plane-stress iteration
};

void readSettings(Update& u) {
    MaterialPointState* p = u.p;
    u.axisymmetric = MatHasRecord(kDbAxisymmetric, 0) != 0;
    u.planeStressSetting = MatHasRecord(kDbPlaneStress, 0) ? -kOn : -kOff;
    if (u.axisymmetric && u.planeStressSetting == -kOn) {
        MsgPrint("Error! Axisymmetric geometry and plane stress material!\n");
        FatalStop(StopInput);
    }
    u.planeStressPoint = u.planeStressSetting == -kOn || p->ownAxes;
    u.membraneOption = p->membrane && !p->ownAxes;
    u.planeStrain = !u.planeStressPoint && MatLayout.dimension == 2 && !u.axisymmetric;
    u.totalForm =
        MatLayout.hasTotalStrain &&
        (p->formulation == -kLinear || p->formulation == -kTotalLagrangian || p->hyperelastic);
}

void thermalStrains(Update& u) {
    MaterialPointState* p = u.p;
    std::memset(u.thermal, 0, sizeof u.thermal);
    std::memset(u.thermalStart, 0, sizeof u.thermalStart);
    std::memset(u.thermalIncrement, 0, sizeof u.thermalIncrement);
    if (!MatLayout.solvesTemperature || MatLayout.temperature < 0)
        return;
    double T = p->values[MatLayout.temperature];
    double Tn = p->startValues[MatLayout.temperature];
    double T0 = firstValue(p, kDbExpansionRef, 0);
    double alpha[kMatPropertyCapacity], normal[3] = {0, 0, 0};
    double nuA = 0, nuB = 0;
    int n = 0;
    bool any = false;
    if (property(p, kDbAnisoExpansion, alpha, &n) && n >= 3 &&
        MatHasRecord(kDbAnisoAxesThermal, p->material)) {
        int length = 0;
        const double* axes = MatRecordDoubles(kDbAnisoAxesThermal, p->material, &length);
        double B[9], frame[9];
        const double zAxis[3] = {0, 0, 1};
        MatAnisotropicMatrix(alpha, B, length >= 6 ? axes : nullptr, frame,
                             p->membraneNormal ? p->membraneNormal : zAxis, p->membrane);
        // Normal expansion along each global axis: the diagonal of the rotated tensor.
        for (int i = 0; i < 3; i++)
            normal[i] = B[i * 3 + i];
        double nu[kMatPropertyCapacity];
        int m = 0;
        if (property(p, kDbAnisoPoisson, nu, &m) && m >= 3) {
            nuA = nu[1];
            nuB = nu[2];
        }
        any = true;
    } else if (property(p, kDbExpansion, alpha, &n) && n > 0) {
        normal[0] = normal[1] = normal[2] = alpha[0];
        nuA = nuB = firstValue(p, kDbPoisson, 0);
        any = true;
    }
    if (!any)
        return;
    for (int i = 0; i < 3; i++) {
        u.thermal[i * 4] = (T - T0) * normal[i];
        u.thermalStart[i * 4] = (Tn - T0) * normal[i];
    }
    if (u.planeStrain) {
        for (double* t : {u.thermal, u.thermalStart}) {
            t[0] += nuA * t[8];
            t[4] += nuB * t[8];
            t[8] = 0;
        }
    }
    for (int k = 0; k < 9; k++)
        u.thermalIncrement[k] = u.thermal[k] - u.thermalStart[k];
}

// Cam-clay elastic constants. The bulk modulus follows the swelling line, K = (1 + e) p / kappa,
// with p the mean pressure passed in and e the start void ratio; the shear modulus is the
// critical-state slope M. E and nu are the isotropic constants of exactly that K and G = M:
// nu = (3K - 2M) / (2 (3K + M)), E = 9 K M / (3K + M). (The short form nu = (3K - 2M) / 2M
// neither reproduces K nor stays below 0.5 once K >= M, which gives an indefinite tensor.)
void camClayConstants(const Update& u, const double* law, double* E, double* nu) {
    MaterialPointState* p = u.p;
    double M = law[0], kappa = law[1];
    if (kappa == 0 || M == 0)
        MatReportMissing(db_prop_camclay, p->material);
    double mean = -trace(p->stress) / 3;
    double e = p->startUser ? p->startUser[0] : 0;
    double K = (1 + e) * mean / kappa;
    double ratio = (3 * K - 2 * M) / (2 * (3 * K + M));
    // A point without compressive mean stress (Poisson ratio -1 when stress-free) has no
    // stiffness: it needs an initial stress state.
    if (K <= 0 || std::fabs(ratio) == 1) {
        MsgPrint("An initial stress state is necessary for camclay material\n");
        FatalStop(StopComputation);
    }
    if (!(ratio < 0.5 && ratio > -1)) {
        MsgPrintf("Error! Cam-clay material %d: the constants M = %g, kappa = %g give the "
                  "Poisson ratio %g outside (-1, 0.5) at the bulk modulus %g\n",
                  p->material, M, kappa, ratio, K);
        FatalStop(StopComputation);
    }
    *nu = ratio;
    *E = 9 * K * M / (3 * K + M);
}

void elasticTensors(Update& u) {
    MaterialPointState* p = u.p;
    std::memset(u.C, 0, sizeof u.C);
    std::memset(u.Cps, 0, sizeof u.Cps);
    std::memset(u.H, 0, sizeof u.H);
    int flag = 0;
    const double zAxis[3] = {0, 0, 1};
    const double* normal = p->membraneNormal ? p->membraneNormal : zAxis;
    const double defaultReference[6] = {1, 0, 0, 0, 1, 0};
    const double* reference = p->referenceAxes ? p->referenceAxes : defaultReference;
    double v[kMatPropertyCapacity];
    int n = 0;
    if (p->hyperelastic) {
        // The stress and tangent come from the energy alone (computeStress): no linear tensor.
        if (!p->context[0]) // the property lookups of the hyperelastic laws use the point values
            p->context[0] = const_cast<double*>(p->values);
        return;
    }
    if (property(p, kDbAnisoYoung, v, &n) && n >= 3) {
        double E[3] = {v[0], v[1], v[2]}, nu[3] = {0, 0, 0}, G[3] = {0, 0, 0},
               axes[kMatPropertyCapacity];
        if (property(p, kDbAnisoPoisson, v, &n) && n >= 3)
            std::copy(v, v + 3, nu);
        if (property(p, kDbAnisoShear, v, &n) && n >= 3)
            std::copy(v, v + 3, G);
        int axesCount = 0;
        bool hasAxes = property(p, kDbAnisoAxes, axes, &axesCount) && axesCount >= 6;
        const int mode3d[2] = {kMatOrthotropic, -kOff};
        MatLocalFrameTransform(E, nu, G, hasAxes ? axes : nullptr, u.C, &flag, mode3d, normal,
                               reference, u.membraneOption, p->ownAxes);
        if (u.planeStressPoint) {
            const int mode[2] = {kMatOrthotropic, u.planeStressSetting};
            MatLocalFrameTransform(E, nu, G, hasAxes ? axes : nullptr, u.Cps, &flag, mode, normal,
                                   reference, p->membrane, p->ownAxes);
        } else {
            std::memcpy(u.Cps, u.C, sizeof u.C);
        }
        return;
    }
    double E = 0, nu = 0;
    bool isotropic = false;
    if (property(p, kDbYoung, v, &n) && n > 0) {
        E = v[0];
        nu = firstValue(p, kDbPoisson, 0);
        // Outside (-1, 0.5) the isotropic tensor is infinite or indefinite.
        if (!(nu > -1 && nu < 0.5)) {
            MsgPrintf("Error! Material %d: Poisson ratio %g is outside the range (-1, 0.5)\n",
                      p->material, nu);
            FatalStop(StopInput);
        }
        MatRefuseBadModulus(p->material, E, nu);
        isotropic = true;
    } else if (property(p, db_prop_camclay, v, &n) && n >= 3) {
        camClayConstants(u, v, &E, &nu);
        isotropic = true;
    } else if (property(p, db_prop_power_law_elastic, v, &n) && n >= 3) {
        if (u.planeStressPoint) {
            MsgPrint("Material model can not be used in plane stress problem\n");
            FatalStop(StopInput);
        }
        MatPowerLawElasticTangent(v, p->stress, u.C);
        std::memcpy(u.Cps, u.C, sizeof u.C);
        return;
    }
    if (!isotropic) {
        // No elastic law at all: the point would add no stiffness and leave the system
        // singular (or hand an empty row to the equation solver). A creep law says so in its
        // own words when it integrates the point.
        if (MatHasRecord(kDbPowerCreep, p->material))
            return;
        MsgPrintf("Error! Material %d has no elastic modulus (prop_young_modulus)\n", p->material);
        FatalStop(StopInput);
    }
    const int mode3d[2] = {kMatIsotropic, -kOff};
    MatIsotropicElasticTensor(E, nu, u.C, &flag, mode3d, normal, u.membraneOption, p->ownAxes);
    if (u.planeStressPoint) {
        const int mode[2] = {kMatIsotropic, u.planeStressSetting};
        MatIsotropicElasticTensor(E, nu, u.Cps, &flag, mode, normal, p->membrane, p->ownAxes);
    } else {
        std::memcpy(u.Cps, u.C, sizeof u.C);
    }
}

void readRateLaw(Update& u) {
    MaterialPointState* p = u.p;
    double v[kMatPropertyCapacity];
    int n = 0;
    u.rateLaw = 0;
    if (property(p, db_prop_rate_exponential, v, &n) && n >= 2) {
        if (v[0] <= 0 || v[1] <= 0)
            MatReportMissing(db_prop_rate_exponential, p->material);
        u.rateLaw = 1;
        u.rate[0] = v[0];
        u.rate[1] = v[1];
        u.meanStress = trace(p->stress) / 3;
    } else if (property(p, db_prop_rate_power, v, &n) && n >= 3) {
        if (v[2] == 0 || v[0] <= 0)
            MatReportMissing(db_prop_rate_power, p->material);
        u.rateLaw = 2;
        std::copy(v, v + 3, u.rate);
    }
}

// The pressure penalty of the compressibility for an elastic strain.
double penaltyPressure(int formulation, const double* e, double kappaC) {
    if (formulation == -kLinear)
        return trace(e) / kappaC;
    double F[9];
    for (int k = 0; k < 9; k++)
        F[k] = (k % 4 == 0 ? 1 : 0) + e[k];
    if (formulation == -kTotalLagrangian)
        return (det3(F) - 1) / kappaC;
    for (int k = 0; k < 9; k++)
        F[k] = (k % 4 == 0 ? 1 : 0) + 2 * e[k];
    return (std::sqrt(det3(F)) - 1) / kappaC;
}

// The stress of the current plastic strain (step "stress" of the update): repeated at
// plane-stress points until the out-of-plane stress vanishes.
void computeStress(Update& u, double* dElastic) {
    MaterialPointState* p = u.p;
    for (int pass = 1;; pass++) {
        double s[9];
        if (u.totalForm) {
            contract(u.C, u.elastic, p->stress);
        } else {
            contract(u.C, dElastic, s);
            for (int k = 0; k < 9; k++)
                p->stress[k] = p->startStress[k] + s[k];
        }
        if (u.planeStressPoint) {
            std::memset(u.R, 0, sizeof u.R);
            addNormalBlock(u.C, u.R);
        }
        if (p->hyperelastic) {
            // The true stress of the deformation F = I + eps_e: a function of the current
            // deformation alone in either form (a difference of stresses of two different
            // configurations means nothing at finite strain). H is the tangent of the current
            // state (not a sum over passes).
            MatHyperelasticUpdate(p->element, p->material, p->point, u.elastic, p->stress, u.H,
                                  p->hyperelastic, p->context);
            if (u.planeStressPoint)
                addNormalBlock(u.H, u.R);
        }
        if (u.kappaC != 0) {
            double add = 0;
            bool known = p->formulation == -kLinear || p->formulation == -kTotalLagrangian ||
                         p->formulation == -kMatFormulationGreen;
            if (known) {
                double pe = penaltyPressure(p->formulation, u.elastic, u.kappaC);
                double pen = penaltyPressure(p->formulation, p->startElasticStrain, u.kappaC);
                add = u.totalForm ? pe : pe - pen;
            } else if (!u.totalForm) {
                add = trace(dElastic) / u.kappaC;
            }
            for (int i = 0; i < 3; i++)
                p->stress[i * 4] += add;
            // The penalty stiffens every normal-normal entry by 1/kappa_c (as in the
            // tangent); without it the out-of-plane iteration diverges for a penalty stiffer
            // than the elastic tensor.
            if (u.planeStressPoint)
                for (double& r : u.R)
                    r += 1 / u.kappaC;
        }
        if (MatHasRecord(db_prop_viscoelastic, p->material))
            MatViscoelasticUpdate(p->element, p->material, u.totalForm, MatStepIncrement(),
                                  p->values, dElastic, p->startVisco, p->stress, p->visco, u.R,
                                  p->membraneNormal, p->membrane, u.planeStressSetting, p->ownAxes);
        if (MatLayout.damage >= 0) {
            double D = MatDamageUpdate(p->material, u.elastic, p->stress, p->startDamage);
            if (p->damage)
                *p->damage = D;
            for (int j = 0; j < 9; j++)
                p->stress[j] *= 1 - D;
            if (u.planeStressSetting == -kOn)
                for (double& r : u.R)
                    r *= 1 - D;
        }
        if (!u.planeStressPoint)
            return;
        if (MatPlaneStressCorrect(u.R, p->strainIncrement, dElastic, p->totalStrain, u.elastic,
                                  p->stress))
            return;
        if (pass >= kPlaneStressPassLimit) {
            MsgPrintf("Warning! Plane-stress iteration not converged in %d passes at element "
                      "%d point %d\n",
                      kPlaneStressPassLimit, p->element, p->point);
            return;
        }
    }
}

void writeTangent(const Update& u) {
    double* T = u.p->tangent;
    if (!T)
        return;
    // The pressure penalty: 1/kappa_c on the normal-normal entries. At a hyperelastic point
    // under the total Lagrangian formulation the penalty p = (J - 1)/kappa_c is the true
    // stress of the volumetric energy (J - 1)^2 / (2 kappa_c), whose spatial tangent is
    // (p + J/kappa_c) I x I - 2 p I4 (I4 the symmetric identity): without the p terms the
    // tangent misses a deviatoric stiffness of the order of the pressure, and the iterations
    // of a nearly incompressible material slow down or diverge.
    double bulk = 0, pressure = 0;
    if (u.kappaC != 0) {
        bulk = 1 / u.kappaC;
        if (u.p->hyperelastic && u.p->formulation == -kTotalLagrangian) {
            double F[9];
            for (int k = 0; k < 9; k++)
                F[k] = (k % 4 == 0 ? 1 : 0) + u.elastic[k];
            const double J = det3(F);
            pressure = (J - 1) / u.kappaC;
            bulk = pressure + J / u.kappaC;
        }
    }
    std::memset(T, 0, 36 * sizeof(double));
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            for (int k = 0; k < 3; k++)
                for (int l = k; l < 3; l++) {
                    int at = ((i * 3 + j) * 3 + k) * 3 + l;
                    double v = u.H[at] + u.Cps[at];
                    if (i == j && k == l)
                        v += bulk;
                    v -= pressure * ((i == k && j == l) + (i == l && j == k));
                    T[MatVoigtIndex(i, j) * 6 + MatVoigtIndex(k, l)] += v;
                }
}

// Evaluates the yield function of the current stress (relative to the back stress).
double yieldAt(const MatYieldInput& in, int mode, int* active, double* relative, double* output) {
    double f = 0;
    MatYieldFunction(&in, mode, active, relative, &f, output);
    return f;
}

} // namespace

int MatPlaneStressCorrect(const double* R, double* dStrain, double* dElastic, double* strain,
                          double* elastic, double* stress) {
    double* tensors[4] = {dStrain, dElastic, strain, elastic};
    int dimension = MatLayout.dimension;
    if (dimension == 2 || dimension == 3) {
        double Rzz = R[8];
        double d = Rzz == 0 ? 0 : -stress[8] / Rzz;
        for (double* t : tensors)
            t[8] += d;
        // The in-plane normal stresses follow the corrected strain, so that a pass that ends
        // here returns the stress of the strain it returns.
        stress[0] += R[2] * d;
        stress[4] += R[5] * d;
        stress[8] = 0;
        return std::fabs(d) <= 1e-10;
    }
    if (dimension == 1) {
        // [[Ryy,yy Ryy,zz] [Rzz,yy Rzz,zz]] (dyy, dzz) = (-syy, -szz); no correction when the
        // block cannot be inverted.
        const double block[4] = {R[4], R[5], R[7], R[8]};
        double inverse[4], det = 0, dyy = 0, dzz = 0;
        if (MatInverse(block, inverse, &det, 2) != 0) {
            dyy = -(inverse[0] * stress[4] + inverse[1] * stress[8]);
            dzz = -(inverse[2] * stress[4] + inverse[3] * stress[8]);
        }
        for (double* t : tensors) {
            t[4] += dyy;
            t[8] += dzz;
        }
        stress[0] += R[1] * dyy + R[2] * dzz;
        stress[4] = 0;
        stress[8] = 0;
        return std::sqrt(dyy * dyy + dzz * dzz) <= 1e-10;
    }
    return 1;
}

void MatRefuseBadModulus(int material, double E, double nu) {
    const double tensorScale = E / ((1 + nu) * (1 - 2 * nu));
    if (E > 0 && std::isfinite(E) && std::isfinite(tensorScale))
        return;
    MsgPrintf("Error! Material %d: Young's modulus %g must be positive and finite\n", material, E);
    FatalStop(StopInput);
}

void MatUpdateStress(MaterialPointState* p) {
    Update u{};
    u.p = p;
    readSettings(u);
    thermalStrains(u);
    elasticTensors(u);
    u.kappaC = firstValue(p, kDbCompressibility, 0);
    readRateLaw(u);

    // Outputs that only some laws write start as the start values.
    std::memset(p->plasticIncrement, 0, 9 * sizeof(double));
    if (p->backStress && p->startBackStress)
        std::memcpy(p->backStress, p->startBackStress, 9 * sizeof(double));
    if (p->user && p->startUser)
        std::copy(p->startUser, p->startUser + MatLayout.userVariableCount, p->user);
    if (p->damage)
        *p->damage = p->startDamage;
    if (p->epsPlastic)
        *p->epsPlastic = p->startEpsPlastic;
    if (p->yieldValue)
        *p->yieldValue = kYieldNone;

    if (u.rateLaw == 0 && MatHasRecord(kDbPowerCreep, p->material)) {
        double totalPlastic[9];
        MatCreepIntegrate(p, u.C, u.Cps, totalPlastic);
        for (int k = 0; k < 9; k++)
            p->plasticIncrement[k] = totalPlastic[k] - p->startPlastic[k];
        writeTangent(u);
        return;
    }

    // Plastic correction. The back stress moves with c = (2/3) r H when the material has both
    // hardening records.
    const double r = firstValue(p, kDbKinematicHardening, 0);
    double c = 0;
    {
        double v[kMatPropertyCapacity], w[kMatPropertyCapacity];
        int n = 0, m = 0;
        if (property(p, kDbKinematicHardening, v, &n) && n > 0 &&
            property(p, kDbIsotropicHardening, w, &m) && m > 0)
            c = 2.0 / 3.0 * r * w[0];
    }
    const bool hasExtra = MatLayout.yieldExtra >= 0;
    const int limit = hasExtra ? 2 : (u.rateLaw ? 10 : kPlasticPassLimit);
    const double scale =
        u.rateLaw ? MatStepIncrement() : std::max(VecNorm(p->strainIncrement, 9), 1e-5);
    double n9[9] = {}, A[9] = {};
    double lambda = 0, lambdaPrev = 0, fPrev = 0;
    double tolerance = 1e-6, stall = 1e-8;
    int active = -kNone;
    int k = 0, m = 0;
    double* dp = p->plasticIncrement;
    double dElastic[9];
    double relative[9];
    double dummy = 0;

    MatYieldInput in;
    in.element = p->element;
    in.point = p->point;
    in.material = p->material;
    in.startValues = p->startValues;
    in.values = p->values;
    in.derivatives = p->derivatives;
    in.startUser = p->startUser;
    in.user = p->user;
    in.startTotalStrain = p->startTotalStrain;
    in.startPlastic = p->startPlastic;
    in.strainIncrement = p->strainIncrement;
    in.plasticIncrement = dp;
    in.kinematicFraction = r;

    // The multiplier update of a rate law.
    auto rateMultiplier = [&](double f) {
        if (u.rateLaw == 1)
            return std::exp(std::min(u.rate[1] * f, 3.0)) * (-u.meanStress) * u.rate[0];
        double ratio = f / u.rate[2];
        return u.rate[0] * PowSafe(&ratio, &u.rate[1]);
    };

    for (;;) {
        if (k >= limit) {
            if (!u.rateLaw && !hasExtra)
                MsgPrintf("Warning! Plastic search not converged in %d passes at element %d "
                          "point %d\n",
                          limit, p->element, p->point);
            break;
        }
        k++;
        m++;
        // Plastic strain of this pass and what follows from it.
        for (int j = 0; j < 9; j++)
            dp[j] = lambda * scale * n9[j] + A[j];
        if (MatLayout.epsPlastic >= 0 && p->epsPlastic)
            *p->epsPlastic = p->startEpsPlastic + std::sqrt(2.0 / 3.0 * VecDot(dp, dp, 9));
        if (MatLayout.hasBackStress && p->backStress)
            for (int j = 0; j < 9; j++)
                p->backStress[j] = p->startBackStress[j] + c * dp[j];
        for (int j = 0; j < 9; j++) {
            dElastic[j] = p->strainIncrement[j] - dp[j];
            u.elastic[j] = p->totalStrain[j] - p->startPlastic[j] - dp[j];
        }
        if (MatLayout.solvesTemperature) {
            for (int j = 0; j < 9; j++) {
                if (u.totalForm)
                    u.elastic[j] -= u.thermal[j];
                else
                    dElastic[j] -= u.thermalIncrement[j];
            }
        }
        computeStress(u, dElastic);
        std::memcpy(p->elasticIncrement, dElastic, sizeof dElastic);

        // Yield check on the relative stress.
        for (int j = 0; j < 9; j++)
            relative[j] =
                p->stress[j] - (MatLayout.hasBackStress && p->backStress ? p->backStress[j] : 0);
        double* yieldOut = p->yieldValue ? p->yieldValue : &dummy;
        if (m == 1) {
            active = -kNone;
            double f = yieldAt(in, 1, &active, relative, yieldOut);
            if (u.rateLaw && hasExtra)
                f = p->values[MatLayout.yieldExtra];
            if (f == kYieldNone)
                break;
            // Tolerances of the search: 1e-6 on f and 1e-8 on its change, relative to the
            // stress level where that is larger (f of Cam-clay is in stress squared), so that
            // models in small stress units (Pa) can converge at all.
            double level = VecNorm(relative, 9);
            if (active == kYieldCamClay)
                level *= level;
            tolerance = std::max(1e-6, 1e-12 * level);
            stall = std::max(1e-8, 1e-14 * level);
            if (f < tolerance)
                break;
            lambdaPrev = 0;
            fPrev = f;
            lambda = u.rateLaw ? rateMultiplier(f) : 0.001;
            // Numerical flow direction: central differences of the plastic potential.
            double g = VecNorm(relative, 9);
            for (int j = 0; j < 9; j++) {
                double keep = relative[j];
                relative[j] = keep + g * 1e-5;
                double fPlus = yieldAt(in, 2, &active, relative, &dummy);
                relative[j] = keep - g * 1e-5;
                double fMinus = yieldAt(in, 2, &active, relative, &dummy);
                relative[j] = keep;
                n9[j] = (fPlus - fMinus) / 2e-5;
            }
            if (!u.rateLaw)
                VecNormalize(n9, 9);
            continue;
        }
        double f = yieldAt(in, 1, &active, relative, yieldOut);
        if (u.rateLaw && hasExtra)
            f = p->values[MatLayout.yieldExtra];
        if (f > kOverflow) {
            MsgPrint("Errror in plastic normality flow calculations, possibly large load/time "
                     "step.\n");
            FatalStop(StopInput);
        }
        if (std::fabs(f) < tolerance || std::fabs(f - fPrev) < stall) {
            // This surface is done: keep its plastic strain and look for another one.
            for (int j = 0; j < 9; j++)
                A[j] += lambda * scale * n9[j];
            active = -kNone;
            f = yieldAt(in, 1, &active, relative, yieldOut);
            if (std::fabs(f) < tolerance)
                break;
            lambda = 0;
            m = 0;
            continue;
        }
        if (u.rateLaw) {
            fPrev = f;
            lambdaPrev = lambda;
            lambda = rateMultiplier(f);
        } else if (f > fPrev && fPrev > 0) {
            // Still outside and further out than before: step back halfway.
            lambda = (lambdaPrev + lambda) / 2;
        } else {
            // Secant step on the multiplier. (A half step here converges only linearly and
            // stalls on the change test above the tolerance; halving toward a point that
            // already lies inside the surface would settle on that overshoot.)
            double next = lambdaPrev - fPrev * (lambda - lambdaPrev) / (f - fPrev);
            fPrev = f;
            lambdaPrev = lambda;
            lambda = next;
        }
    }
    writeTangent(u);
}
