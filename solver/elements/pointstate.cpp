// The material state of one integration point.
//
// No tables of its own: the groups and their places come from the node layout (the model
// switches and LayoutOffsets), read-only while the element tasks run; the state is the
// calling kernel's.
#include "elements/pointstate.h"

#include "core/inp.h"
#include "core/inp_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool has(int sw) { return ModelSwitchOf(sw) != 0; }
int at(int block) { return LayoutOffsets[block]; }

// The energy term (sigma - sigma_start) : delta eps of the state.
double energyOf(const ElemPointState& s) {
    double ds[9];
    for (int k = 0; k < 9; k++)
        ds[k] = s.sigma[k] - s.sStart[k];
    return ElemContract(ds, s.dEps);
}

} // namespace

void ElemGatherTensor(const double* values, int offset, double* T) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            T[i * 3 + j] = values[offset + MatVoigtIndex(i, j)];
}

void ElemScatterTensor(const double* T, double* values, int offset) {
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            values[offset + MatVoigtIndex(i, j)] = T[i * 3 + j];
}

double ElemContract(const double* A, const double* B) {
    double s = 0.0;
    for (int k = 0; k < 9; k++)
        s += A[k] * B[k];
    return s;
}

void ElemGatherPointState(const ElemPointInput& in, ElemPointState& s) {
    s.stress = has(SwStress);
    s.totalStrain = has(SwTotalStrain);
    s.elastic = has(SwElasticStrain);
    s.plastic = has(SwPlasticStrainTensor);
    s.creep = has(SwCreepStrain);
    s.back = has(SwBackStress);
    s.damage = has(SwDamage);
    s.epsPlastic = has(SwPlasticStrain);
    s.yield = has(SwYieldFunction);
    s.voidRatio = has(SwVoidRatio);
    s.energy = has(SwEnergy);
    s.tensorSets = std::min(kElemMaxTensorSets, std::max(0, ModelSwitchOf(SwTensorBlocks)));
    s.users = std::min(kElemMaxUserVariables, std::max(0, ModelSwitchOf(SwUserVariables)));
    const double* v0 = in.startValues;
    // The start-of-step tensors of the groups the model carries.
    const struct {
        bool carried;
        int block;
        double* tensor;
    } startTensors[] = {{s.stress, BlkStress, s.sStart},
                        {s.totalStrain, BlkTotalStrain, s.epsStart},
                        {s.elastic, BlkElasticStrain, s.elStart},
                        {s.plastic, BlkPlasticStrainTensor, s.plStart},
                        {s.creep, BlkCreepStrain, s.crStart},
                        {s.back, BlkBackStress, s.rhoStart}};
    for (const auto& t : startTensors)
        if (t.carried)
            ElemGatherTensor(v0, at(t.block), t.tensor);
    std::fill_n(s.setStart, 9 * kElemMaxTensorSets, 0.0);
    std::fill_n(s.setNew, 9 * kElemMaxTensorSets, 0.0);
    for (int k = 0; k < s.tensorSets; k++)
        ElemGatherTensor(v0, at(BlkTensorBlocks) + 6 * k, &s.setStart[9 * k]);
    for (int u = 0; u < s.users; u++) {
        s.userStart[u] = v0[at(BlkUserVariables) + u];
        s.user[u] = in.values[at(BlkUserVariables) + u];
    }
    s.damageStart = s.damage ? v0[at(BlkDamage)] : 0.0;
    s.damageValue = s.damage ? in.values[at(BlkDamage)] : 0.0;
    s.epsPStart = s.epsPlastic ? v0[at(BlkPlasticStrain)] : 0.0;
    s.epsP = s.epsPlastic ? in.values[at(BlkPlasticStrain)] : 0.0;
    s.yieldStart = s.yield ? v0[at(BlkYieldFunction)] : 0.0;
    s.yieldValue = s.yieldStart;
    std::memcpy(s.sHat, s.sStart, sizeof s.sHat);
    std::memcpy(s.rhoHat, s.rhoStart, sizeof s.rhoHat);
    std::memcpy(s.setHat, s.setStart, sizeof s.setHat);
    std::memcpy(s.crNew, s.crStart, sizeof s.crNew);
}

void ElemBindPointState(const ElemPointInput& in, ElemPointState& s, MaterialPointState& st) {
    std::memcpy(s.sigma, s.sHat, sizeof s.sigma);
    st.element = in.element;
    st.material = in.material;
    st.point = in.point;
    st.startValues = in.startValues;
    st.values = in.values;
    st.startHistory = in.startHistory;
    st.history = in.history;
    st.derivatives = in.grad;
    st.startStress = s.sHat;
    st.stress = s.sigma;
    st.startVisco = s.setHat;
    st.visco = s.setNew;
    st.startTotalStrain = s.epsStart;
    st.strainIncrement = s.dEps;
    st.totalStrain = s.eps;
    st.startElasticStrain = s.elStart;
    st.elasticIncrement = s.elInc;
    st.startPlastic = s.plStart;
    st.plasticIncrement = s.plInc;
    st.startCreep = s.crStart;
    st.creep = s.crNew;
    st.startBackStress = s.rhoHat;
    st.backStress = s.rhoNew;
    st.startUser = s.userStart;
    st.user = s.user;
    st.startDamage = s.damageStart;
    st.damage = &s.damageValue;
    st.startEpsPlastic = s.epsPStart;
    st.epsPlastic = &s.epsP;
    st.yieldValue = &s.yieldValue;
    st.tangent = s.D;
    st.hyperelastic = in.hyperelastic;
}

void ElemWritePointHistory(const ElemPointInput& in, const ElemPointState& s) {
    double* h = in.history;
    if (s.stress)
        ElemScatterTensor(s.sigma, h, at(BlkStress));
    if (s.totalStrain)
        ElemScatterTensor(s.eps, h, at(BlkTotalStrain));
    auto addToStart = [&](bool present, int offset, const double* increment) {
        if (!present)
            return;
        double start[9];
        ElemGatherTensor(in.startHistory, offset, start);
        for (int k = 0; k < 9; k++)
            start[k] += increment[k];
        ElemScatterTensor(start, h, offset);
    };
    addToStart(s.elastic, at(BlkElasticStrain), s.elInc);
    addToStart(s.plastic, at(BlkPlasticStrainTensor), s.plInc);
    if (s.creep)
        ElemScatterTensor(s.crNew, h, at(BlkCreepStrain));
    if (s.back)
        ElemScatterTensor(s.rhoNew, h, at(BlkBackStress));
    for (int k = 0; k < s.tensorSets; k++)
        ElemScatterTensor(&s.setNew[9 * k], h, at(BlkTensorBlocks) + 6 * k);
    if (s.damage)
        h[at(BlkDamage)] = s.damageValue;
    if (s.epsPlastic)
        h[at(BlkPlasticStrain)] = s.epsP;
    if (s.yield)
        h[at(BlkYieldFunction)] = s.yieldValue;
    for (int u = 0; u < s.users; u++)
        h[at(BlkUserVariables) + u] = s.user[u];
    if (s.voidRatio && s.plastic) {
        const double e = in.values[at(BlkVoidRatio)];
        h[at(BlkVoidRatio)] = (s.plInc[0] + s.plInc[4] + s.plInc[8]) * (1 - e) * e;
    }
    if (s.energy)
        h[at(BlkEnergy)] = energyOf(s);
}

void ElemPointStateRates(const ElemPointInput& in, const ElemPointState& s, double invDt,
                         double* rate) {
    auto rate6 = [&](bool present, int offset, const double* A, const double* B0) {
        if (!present)
            return;
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                rate[offset + MatVoigtIndex(i, j)] +=
                    (A[i * 3 + j] - (B0 ? B0[i * 3 + j] : 0.0)) * invDt;
    };
    rate6(s.stress, at(BlkStress), s.sigma, s.sStart);
    rate6(s.totalStrain, at(BlkTotalStrain), s.dEps, nullptr);
    rate6(s.elastic, at(BlkElasticStrain), s.elInc, nullptr);
    rate6(s.plastic, at(BlkPlasticStrainTensor), s.plInc, nullptr);
    rate6(s.creep, at(BlkCreepStrain), s.crNew, s.crStart);
    rate6(s.back, at(BlkBackStress), s.rhoNew, s.rhoStart);
    for (int k = 0; k < s.tensorSets; k++)
        rate6(true, at(BlkTensorBlocks) + 6 * k, &s.setNew[9 * k], &s.setStart[9 * k]);
    auto scalar = [&](bool present, int block, double value, double start) {
        if (present)
            rate[at(block)] += (value - start) * invDt;
    };
    scalar(s.damage, BlkDamage, s.damageValue, s.damageStart);
    scalar(s.epsPlastic, BlkPlasticStrain, s.epsP, s.epsPStart);
    scalar(s.yield, BlkYieldFunction, s.yieldValue, s.yieldStart);
    for (int u = 0; u < s.users; u++)
        rate[at(BlkUserVariables) + u] += (s.user[u] - s.userStart[u]) * invDt;
    if (s.voidRatio && s.plastic) {
        const double e = in.values[at(BlkVoidRatio)];
        rate[at(BlkVoidRatio)] += (s.plInc[0] + s.plInc[4] + s.plInc[8]) * (1 - e) * e;
    }
    if (s.energy)
        rate[at(BlkEnergy)] += energyOf(s) - in.startValues[at(BlkEnergy)];
}

void ElemAddPointRates(const ElemPointInput& in, const double* rate, double* residual) {
    for (int a = 0; a < in.n; a++) {
        if (std::fabs(in.N[a]) <= 1e-10)
            continue;
        for (int j = 0; j < NV; j++)
            if (rate[j] != 0.0)
                residual[a * NV + j] += rate[j] * in.N[a] * in.w;
    }
}
