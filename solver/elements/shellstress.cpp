// Section-shell stress update: the material state of one thickness point of a section shell
// and its share of the element's residual, initial-stress stiffness and section integrals.
//
// Keeps nothing between calls. The point's history holds the state in the section's local
// axes (e1, e2, n); the residual rows of the state items take global components. Stresses
// and strains are 3 x 3 row-major; six-component groups of the node layout are in the order
// xx, xy, xz, yy, yz, zz (MatVoigtIndex).
#include "elements/shellsection.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/timetab.h"
#include "elements/geometry.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxUser = 64;
constexpr int kMaxTensorSets = 50;

bool has(int sw) { return ModelSwitchOf(sw) != 0; }

void gather(const double* values, int offset, double* T) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            T[i * 3 + j] = values[offset + MatVoigtIndex(i, j)];
}

void scatter(const double* T, double* values, int offset) {
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            values[offset + MatVoigtIndex(i, j)] = T[i * 3 + j];
}

double contract(const double* A, const double* B) {
    double s = 0.0;
    for (int k = 0; k < 9; k++)
        s += A[k] * B[k];
    return s;
}

// X := U X U^T with U the section frame (columns e1, e2, n): local to global axes.
void toGlobal(const double axes[3][3], double* X) {
    double out[9];
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            double s = 0.0;
            for (int c = 0; c < 3; c++)
                for (int d = 0; d < 3; d++)
                    s += axes[c][a] * X[c * 3 + d] * axes[d][b];
            out[a * 3 + b] = s;
        }
    std::memcpy(X, out, sizeof out);
}

double increment() {
    const double* dt = MdbGetDoubles(244, 0, 1);
    if (!dt)
        MdbReportMissing(244, 0, 1);
    return dt[0];
}

} // namespace

void ElemSectionStressUpdate(const ElemPointInput& in, int layer, const double* zeta,
                             const double* weights, int initialStress, SectionWorkRecord& r,
                             ElemPointOutput& out) {
    const int dim = ModelDimension;
    const int n = in.n;
    const int m = dim + 3;
    const int M = n * m;
    const int order = n * NV;
    const double dt = increment();
    const double invDt = dt != 0.0 ? 1.0 / dt : 0.0;
    const double w = in.w;
    auto property = [&](int db, double fallback) {
        return ElemPropertyAt(db, in.material, in.element, in.values, fallback);
    };

    // 1. Material data at the point.
    const double massDamping = property(db_prop_mass_damping, 0.0);
    const double heatFraction = property(db_prop_plastic_heatgeneration, 0.0);
    double rho = has(SwDensity) ? std::max(0.0, in.values[LayoutOffsets[BlkDensity]])
                                : property(db_prop_mass_density, 0.0);
    const bool thermal = has(SwTemperature);
    const int temp = LayoutOffsets[BlkTemperature];
    if (thermal) {
        const double alpha = property(db_prop_thermal_expansion, 0.0);
        const double Tref = property(db_prop_thermal_expansion_ref, 0.0);
        rho *= 1.0 - (in.values[temp] - Tref) * alpha;
    }

    // 2. Body acceleration; the dynamic hourglass form.
    const int vel = LayoutOffsets[BlkVelocity];
    const int rotVel = LayoutOffsets[BlkRotVelocity];
    double body[3] = {0, 0, 0};
    int bodyBits = BodyAccelVector(body, in.coords);
    if (ElemSettings.dynamicStep) {
        double v[3] = {0, 0, 0};
        for (int i = 0; i < dim; i++)
            v[i] = in.values[vel + i];
        bodyBits += RotatingFrameForce(body, v);
        r.hourglassForm = 2;
        r.hourglassCoefficient = std::min(100.0 * massDamping, 50.0) + 2.5;
        r.density = rho;
    }

    // 3. Start state (local axes).
    const bool hasStress = has(SwStress), hasEps = has(SwTotalStrain),
               hasEl = has(SwElasticStrain), hasPl = has(SwPlasticStrainTensor),
               hasCr = has(SwCreepStrain), hasRho = has(SwBackStress);
    const int oStress = LayoutOffsets[BlkStress], oEps = LayoutOffsets[BlkTotalStrain],
              oEl = LayoutOffsets[BlkElasticStrain], oPl = LayoutOffsets[BlkPlasticStrainTensor],
              oCr = LayoutOffsets[BlkCreepStrain], oRho = LayoutOffsets[BlkBackStress];
    const int tensorSets = std::min(kMaxTensorSets, std::max(0, ModelSwitchOf(SwTensorBlocks)));
    const int oSets = LayoutOffsets[BlkTensorBlocks];
    const int users = std::min(kMaxUser, std::max(0, ModelSwitchOf(SwUserVariables)));
    const int oUser = LayoutOffsets[BlkUserVariables];
    const bool hasDamage = has(SwDamage), hasEpsP = has(SwPlasticStrain),
               hasYield = has(SwYieldFunction), hasVoid = has(SwVoidRatio),
               hasEnergy = has(SwEnergy);
    double sStart[9] = {}, epsStart[9] = {}, elStart[9] = {}, plStart[9] = {}, crStart[9] = {},
           rhoStart[9] = {};
    if (hasStress)
        gather(in.startValues, oStress, sStart);
    if (hasEps && !in.firstHistory)
        gather(in.startValues, oEps, epsStart);
    if (hasEl)
        gather(in.startValues, oEl, elStart);
    if (hasPl)
        gather(in.startValues, oPl, plStart);
    if (hasCr)
        gather(in.startValues, oCr, crStart);
    if (hasRho)
        gather(in.startValues, oRho, rhoStart);
    std::vector<double> setStart(static_cast<size_t>(9 * std::max(tensorSets, 1)), 0.0),
        setNew(setStart.size(), 0.0);
    for (int s = 0; s < tensorSets; s++)
        gather(in.startValues, oSets + 6 * s, &setStart[9 * s]);
    double userStart[kMaxUser] = {}, user[kMaxUser] = {};
    for (int u = 0; u < users; u++) {
        userStart[u] = in.startValues[oUser + u];
        user[u] = in.values[oUser + u];
    }
    const double damageStart = hasDamage ? in.startValues[LayoutOffsets[BlkDamage]] : 0.0;
    double damage = hasDamage ? in.values[LayoutOffsets[BlkDamage]] : 0.0;
    const double epsPStart = hasEpsP ? in.startValues[LayoutOffsets[BlkPlasticStrain]] : 0.0;
    double epsP = hasEpsP ? in.values[LayoutOffsets[BlkPlasticStrain]] : 0.0;
    const double yieldStart = hasYield ? in.startValues[LayoutOffsets[BlkYieldFunction]] : 0.0;
    double yield = yieldStart;

    // 4. Strain of the thickness point.
    double dEps[9], eps[9];
    SectionPointStrain(r, layer, dEps, epsStart, eps, zeta);

    // 5. Material update in the section's own axes.
    double sigma[9], elInc[9] = {}, plInc[9] = {}, crNew[9], rhoNew[9] = {}, D[36] = {};
    std::memcpy(sigma, sStart, sizeof sigma);
    std::memcpy(crNew, crStart, sizeof crNew);
    double normal[3], axes[6];
    for (int k = 0; k < 3; k++) {
        normal[k] = r.end[2][k];
        axes[k] = r.end[0][k];
        axes[3 + k] = r.end[1][k];
    }
    MaterialPointState st;
    st.element = in.element;
    st.material = in.material;
    st.point = in.point;
    st.startValues = in.startValues;
    st.values = in.values;
    st.startHistory = in.startHistory;
    st.history = in.history;
    st.derivatives = in.grad;
    st.startStress = sStart;
    st.stress = sigma;
    st.startVisco = setStart.data();
    st.visco = setNew.data();
    st.startTotalStrain = epsStart;
    st.strainIncrement = dEps;
    st.totalStrain = eps;
    st.startElasticStrain = elStart;
    st.elasticIncrement = elInc;
    st.startPlastic = plStart;
    st.plasticIncrement = plInc;
    st.startCreep = crStart;
    st.creep = crNew;
    st.startBackStress = rhoStart;
    st.backStress = rhoNew;
    st.startUser = userStart;
    st.user = user;
    st.startDamage = damageStart;
    st.damage = &damage;
    st.startEpsPlastic = epsPStart;
    st.epsPlastic = &epsP;
    st.yieldValue = &yield;
    st.tangent = D;
    st.membraneNormal = normal;
    st.referenceAxes = axes;
    st.formulation = -kw_updated_lagrangian;
    st.membrane = in.rotations ? 1 : 0;
    st.hyperelastic = in.hyperelastic;
    st.ownAxes = 1;
    MatUpdateStress(&st);

    // 6. The plane-stress stress of the section and the point's share of its integrals.
    SectionPointStress(r, layer, D, sigma, sStart, dEps, eps, weights);

    // 8. New state into the point's history (local axes).
    double* h = in.history;
    for (int u = 0; u < users; u++)
        h[oUser + u] = user[u];
    if (hasDamage)
        h[LayoutOffsets[BlkDamage]] = damage;
    if (hasStress)
        scatter(sigma, h, oStress);
    if (hasYield)
        h[LayoutOffsets[BlkYieldFunction]] = yield;
    if (hasEpsP)
        h[LayoutOffsets[BlkPlasticStrain]] = epsP;
    if (hasRho)
        scatter(rhoNew, h, oRho);
    auto addToStart = [&](bool present, int offset, const double* delta) {
        if (!present)
            return;
        double start[9], v[9];
        gather(in.startHistory, offset, start);
        for (int k = 0; k < 9; k++)
            v[k] = start[k] + delta[k];
        scatter(v, h, offset);
    };
    addToStart(hasEl, oEl, elInc);
    addToStart(hasPl, oPl, plInc);
    const double plasticHeat = hasPl ? contract(sigma, plInc) * heatFraction : 0.0;
    if (thermal && hasPl)
        h[temp] = plasticHeat;
    if (hasCr)
        scatter(crNew, h, oCr);
    if (hasEps)
        scatter(eps, h, oEps);
    for (int s = 0; s < tensorSets; s++)
        scatter(&setNew[9 * s], h, oSets + 6 * s);
    double voidTerm = 0.0;
    if (hasVoid && hasPl) {
        const double e = in.values[LayoutOffsets[BlkVoidRatio]];
        voidTerm = (plInc[0] + plInc[4] + plInc[8]) * (1 - e) * e;
        h[LayoutOffsets[BlkVoidRatio]] = voidTerm;
    }
    double energy = 0.0;
    if (hasEnergy) {
        double ds[9];
        for (int k = 0; k < 9; k++)
            ds[k] = sigma[k] - sStart[k];
        energy = contract(ds, dEps);
        h[LayoutOffsets[BlkEnergy]] = energy;
    }

    // 9. To global axes.
    for (double* X : {sigma, sStart, rhoNew, rhoStart, elInc, plInc, crNew, crStart, dEps})
        toGlobal(r.end, X);
    for (int s = 0; s < tensorSets; s++) {
        toGlobal(r.end, &setNew[9 * s]);
        toGlobal(r.end, &setStart[9 * s]);
    }

    // 7. Initial-stress stiffness G^T S G with the global stress (the rows G are global).
    std::vector<double> Ks;
    if (initialStress && out.geometric && in.G) {
        double s6[6], S[81];
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                s6[MatVoigtIndex(i, j)] = sigma[i * 3 + j];
        ElemStressBlockMatrix(s6, S);
        Ks.assign(static_cast<size_t>(M) * M, 0.0);
        std::vector<double> W(static_cast<size_t>(M) * 9, 0.0);
        MatTripleProduct(in.G, S, Ks.data(), W.data(), 9, M);
    }

    // 10. Body force, initial-stress stiffness and the state rows, node by node.
    std::vector<double> rate(static_cast<size_t>(NVT), 0.0);
    auto rate6 = [&](int offset, const double* A, const double* B0, double scale) {
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                rate[offset + MatVoigtIndex(i, j)] +=
                    (A[i * 3 + j] - (B0 ? B0[i * 3 + j] : 0.0)) * scale;
    };
    for (int u = 0; u < users; u++)
        rate[oUser + u] += (user[u] - userStart[u]) * invDt;
    if (hasDamage)
        rate[LayoutOffsets[BlkDamage]] += (damage - damageStart) * invDt;
    if (hasStress)
        rate6(oStress, sigma, sStart, invDt);
    if (hasYield)
        rate[LayoutOffsets[BlkYieldFunction]] += (yield - yieldStart) * invDt;
    if (hasEpsP)
        rate[LayoutOffsets[BlkPlasticStrain]] += (epsP - epsPStart) * invDt;
    if (hasRho)
        rate6(oRho, rhoNew, rhoStart, invDt);
    if (hasEl)
        rate6(oEl, elInc, nullptr, invDt);
    if (hasPl) {
        rate6(oPl, plInc, nullptr, invDt);
        if (thermal)
            rate[temp] += plasticHeat * invDt;
    }
    if (hasCr)
        rate6(oCr, crNew, crStart, invDt);
    if (hasEps)
        rate6(oEps, dEps, nullptr, invDt);
    for (int s = 0; s < tensorSets; s++)
        rate6(oSets + 6 * s, &setNew[9 * s], &setStart[9 * s], invDt);
    if (hasVoid && hasPl)
        rate[LayoutOffsets[BlkVoidRatio]] += voidTerm;
    if (hasEnergy)
        rate[LayoutOffsets[BlkEnergy]] += energy - in.startValues[LayoutOffsets[BlkEnergy]];

    for (int Y = 0; Y < n; Y++) {
        const double NY = in.N[Y];
        if (bodyBits != 0)
            for (int c = 0; c < dim; c++)
                out.residual[Y * NV + vel + c] += rho * NY * body[c] * w;
        if (!Ks.empty())
            for (int l = 0; l < n; l++)
                for (int c = 0; c < dim; c++)
                    for (int d = 0; d < dim; d++) {
                        const size_t kt = static_cast<size_t>(Y * m + c) * M + l * m + d;
                        const size_t kr = static_cast<size_t>(Y * m + 3 + c) * M + l * m + 3 + d;
                        out.geometric[static_cast<size_t>(Y * NV + vel + c) * order + l * NV +
                                      vel + d] += dt * w * Ks[kt];
                        out.geometric[static_cast<size_t>(Y * NV + rotVel + c) * order +
                                      l * NV + rotVel + d] += dt * w * Ks[kr];
                    }
        if (std::fabs(NY) <= 1e-10)
            continue;
        for (int j = 0; j < NV; j++)
            if (rate[j] != 0.0)
                out.residual[Y * NV + j] += rate[j] * NY * w;
    }
}
