// Element error estimate: a nodal indicator of how far the integration-point stresses and
// fluxes lie from values smoothed over the nodes (a recovery-type estimate).
//
// Tables and values:
//  1. The error entry is the residual place of the node layout; error estimation is on
//     exactly when that place lies inside the NV nodal variables.
//  2. During the element loop of every iteration after the first, multi-point elements add
//     squared differences into C and squared norms into D at the error entry; the loop sums
//     them into databases 253 and 252 and raises the largest error norm (this file's one
//     global) to the largest 252 value. One-point elements add only their norm, and leave
//     their weight in the history for the end of the step.
//  3. ElemEstimateErrors, after convergence: one-point elements compare their point values
//     with the smoothed node values (only after a loop that left their weights: a step
//     that converged in its first iteration has none), then every node gets
//     sqrt(|253| / largest norm) in its value record (slot 0) and its 252 entry is cleared.
//     The largest norm is never below 1e-20 when it divides (it is replaced by 1), so the
//     indicator is always finite.
//
// Smoothed values: the element procedure projects the point values of the stress and flux
// groups onto its own nodes through C and D (C/D at a node is the change of the node's value
// that the element alone would make in this iteration's update), so the smoothed value at a
// node is its current value plus C/D. A field that is constant inside every element thus
// gives multi-point elements no difference; one-point elements are compared with the node
// values smoothed over all their neighbours.
#include "elements/errest.h"

#include "core/tensor.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "elements/geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The component's global values.
struct ErrestState {
    double largestError = 0.0; // largest 252 value at the error entry of the iteration
};
ErrestState errest;

constexpr int kMaxFlux = 3;

bool blockPlaced(int block) {
    return LayoutOffsets[block] >= 0 && LayoutOffsets[block] < NV;
}

// The seven stress entries of `values` at `place` (xx .. zz): the equivalent stress.
double equivalentAt(const double* values, int place) {
    return ResEquivalentStress(values + place);
}

double squaredSum(const double* values, int count) {
    double s = 0.0;
    for (int c = 0; c < count; c++)
        s += values[c] * values[c];
    return s;
}

// Fields of an element's material: the flags that choose the groups.
struct MaterialFields {
    bool momentum = false, thermal = false, electric = false;
};

MaterialFields elementFields(int element) {
    MaterialFields f;
    const int* material = MdbGetInts(db_element_materialtype, element, 0);
    if (!material)
        return f;
    int count = 0;
    const int* list = MdbGetIntsLen(db_material_type, material[0], 0, &count);
    for (int i = 0; list && i < count; i++) {
        const int code = AbsInt(list[i]);
        f.momentum = f.momentum || code == kw_continuum_field || code == kw_flow_field;
        f.thermal = f.thermal || code == kw_thermal_field;
        f.electric = f.electric || code == kw_electric_field;
    }
    return f;
}

// Smoothed values at point p of `count` components from `first` on.
void smoothed(const ElemErrorElement& e, int p, int first, int count, double* out) {
    const double* N = e.N + static_cast<size_t>(p) * e.n;
    for (int c = 0; c < count; c++) {
        double r = 0.0;
        for (int k = 0; k < e.n; k++) {
            const int at = k * e.stride + first + c;
            const double d = e.D[at] > 0.0 ? e.D[at] : 1.0;
            r += N[k] *
                 (e.C[at] / d + e.nodeValues[static_cast<size_t>(k) * e.valueStride + first + c]);
        }
        out[c] = r;
    }
}

void onePoint(const ElemErrorGroups& g, int entry, const ElemErrorElement& e) {
    double* h = e.history;
    const double w = e.w[0] / e.dt;
    double q = 0.0;
    if (g.stress >= 0) {
        const double s = equivalentAt(h, g.stress);
        q += s * s;
    }
    if (g.heatFlux >= 0)
        q += squaredSum(h + g.heatFlux, g.heatCount);
    if (g.electric >= 0)
        q += squaredSum(h + g.electric, g.electricCount);
    const double W = w / e.n;
    for (int place : {g.velocity, g.temperature, g.voltage})
        if (place >= 0)
            h[place] = W;
    for (int k = 0; k < e.n; k++)
        e.D[k * e.stride + entry] += w * e.N[k] * q;
}

void manyPoints(const ElemErrorGroups& g, int entry, const ElemErrorElement& e) {
    const int P = e.P, V = e.valueStride;
    const int H = std::min(g.heatCount, kMaxFlux), E = std::min(g.electricCount, kMaxFlux);
    // Equivalent stresses and the means over the points.
    double meanStress = 0.0, meanHeat[kMaxFlux] = {}, meanElectric[kMaxFlux] = {};
    for (int p = 0; p < P; p++) {
        double* h = e.history + static_cast<size_t>(p) * V;
        if (g.stress >= 0) {
            h[g.stress + 6] = equivalentAt(h, g.stress);
            meanStress += h[g.stress + 6] / P;
        }
        for (int c = 0; g.heatFlux >= 0 && c < H; c++)
            meanHeat[c] += h[g.heatFlux + c] / P;
        for (int c = 0; g.electric >= 0 && c < E; c++)
            meanElectric[c] += h[g.electric + c] / P;
    }
    // Each point against the smoothed values.
    const double a = 1.0 / P, b = 1.0 - a;
    for (int p = 0; p < P; p++) {
        const double* h = e.history + static_cast<size_t>(p) * V;
        double d = 0.0, m = 0.0;
        if (g.stress >= 0) {
            double r[6];
            smoothed(e, p, g.stress, 6, r);
            const double eqR = ResEquivalentStress(r);
            const double s = b * h[g.stress + 6] + a * meanStress;
            d += (eqR - s) * (eqR - s);
            m += std::max(eqR * eqR, s * s);
        }
        auto flux = [&](int first, int count, const double* mean) {
            double r[kMaxFlux], f2 = 0.0, r2 = 0.0;
            smoothed(e, p, first, count, r);
            for (int c = 0; c < count; c++) {
                const double f = b * h[first + c] + a * mean[c];
                d += (f - r[c]) * (f - r[c]);
                f2 += f * f;
                r2 += r[c] * r[c];
            }
            m += std::max(f2, r2);
        };
        if (g.heatFlux >= 0)
            flux(g.heatFlux, H, meanHeat);
        if (g.electric >= 0)
            flux(g.electric, E, meanElectric);
        const double w = e.w[p] / e.dt;
        const double* N = e.N + static_cast<size_t>(p) * e.n;
        for (int k = 0; k < e.n; k++) {
            e.C[k * e.stride + entry] += d * w * N[k];
            e.D[k * e.stride + entry] += m * w * N[k];
        }
    }
}

} // namespace

int ElemErrorEstimationOn() {
    return NV > 0 && ModelSwitchOf(SwResidual) != 0 && blockPlaced(BlkResidual) ? 1 : 0;
}

int ElemErrorEntry() {
    return ElemErrorEstimationOn() ? LayoutOffsets[BlkResidual] : -1;
}

void ElemResetLargestError() {
    errest.largestError = 0.0;
}
void ElemRaiseLargestError(double value) {
    errest.largestError = std::max(errest.largestError, value);
}
double ElemLargestError() {
    return errest.largestError;
}

ElemErrorGroups ElemErrorGroupsFor(bool momentum, bool thermal, bool electric) {
    ElemErrorGroups g;
    const bool velocity = ModelSwitchOf(SwDisplacement) || ModelSwitchOf(SwVelocity);
    if (momentum && velocity && ModelSwitchOf(SwStress) && blockPlaced(BlkStress) &&
        blockPlaced(BlkVelocity)) {
        g.stress = LayoutOffsets[BlkStress];
        g.velocity = LayoutOffsets[BlkVelocity];
    }
    if (thermal && ModelSwitchOf(SwHeatFlux)) {
        const int block =
            ModelSwitchOf(SwVorticity) && FlowLsThermal ? BlkHeatFluxUnknowns : BlkHeatFlux;
        if (blockPlaced(block)) {
            g.heatFlux = LayoutOffsets[block];
            g.heatCount = std::clamp(ModelDimension, 1, kMaxFlux);
            if (ModelSwitchOf(SwTemperature) && blockPlaced(BlkTemperature))
                g.temperature = LayoutOffsets[BlkTemperature];
        }
    }
    if (electric && ModelSwitchOf(SwCurrentDensity) && blockPlaced(BlkCurrentDensity)) {
        g.electric = LayoutOffsets[BlkCurrentDensity];
        g.electricCount = std::clamp(ElectricCount, 1, kMaxFlux);
        if (ModelSwitchOf(SwVoltage) && blockPlaced(BlkVoltage))
            g.voltage = LayoutOffsets[BlkVoltage];
    }
    return g;
}

void ElemErrorContribution(const ElemErrorGroups& g, int entry, const ElemErrorElement& e) {
    if (entry < 0 || e.P < 1 || e.n < 1 || e.dt == 0.0 ||
        (g.stress < 0 && g.heatFlux < 0 && g.electric < 0))
        return;
    if (e.P == 1)
        onePoint(g, entry, e);
    else
        manyPoints(g, entry, e);
}

void ElemErrorProcStep(bool momentum, bool thermal, bool electric, const ElemErrorElement& e) {
    if (ElemSettings.iteration <= 1 || !ElemErrorEstimationOn())
        return;
    ElemErrorContribution(ElemErrorGroupsFor(momentum, thermal, electric), ElemErrorEntry(), e);
}

void ElemEstimateErrors(int iteration) {
    if (!ElemErrorEstimationOn())
        return;
    const int entry = ElemErrorEntry();
    const bool momentumModel = ModelSwitchOf(SwDisplacement) || ModelSwitchOf(SwVelocity);

    // One-point elements against the smoothed node values. Their weights were left in the
    // history only when the last element loop made contributions (iteration above 1); a step
    // that ended in its first iteration holds the velocities there, which are no weights.
    std::vector<double> h;
    const int lastElement = iteration > 1 ? MdbLastIndex(db_elements, nullptr, 0) : -1;
    for (int element = 0; element <= lastElement; element++) {
        int length = 0;
        const double* record = FdbGetDoublesLen(fdb_history, element, &length, 0);
        if (!record || length < 1 || record[length - 1] != 1.0)
            continue;
        h.assign(record, record + length);
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!MdbGetElement(element, type, count, nodes) || count < 1)
            continue;
        const MaterialFields fields = elementFields(element);
        const ElemErrorGroups g =
            ElemErrorGroupsFor(fields.momentum, fields.thermal, fields.electric);
        if (g.stress < 0 && g.heatFlux < 0 && g.electric < 0)
            continue;
        if (std::max({g.stress + 7, g.heatFlux + g.heatCount, g.electric + g.electricCount}) >
            length)
            continue;
        double w = 0.0;
        for (int place : {g.velocity, g.temperature, g.voltage})
            if (place >= 0 && place < length)
                w = h[static_cast<size_t>(place)];
        const double pointStress = g.stress >= 0 ? equivalentAt(h.data(), g.stress) : 0.0;
        for (int a = 0; a < count; a++) {
            const int node = nodes[a];
            int valueLength = 0;
            const double* v = MdbGetDoublesLen(db_nodal_values, node, 0, &valueLength);
            double* norms = MdbGetDoubles(db_nodal_diagonal, node, 0);
            double* sums = MdbGetDoubles(db_nodal_residual, node, 0);
            if (!v || valueLength < NV || !norms || !sums ||
                MdbRecordLength(db_nodal_diagonal, node, 0) <= entry || MdbRecordLength(db_nodal_residual, node, 0) <= entry)
                continue;
            double d = 0.0, c = 0.0;
            if (momentumModel && g.stress >= 0) {
                const double diff = equivalentAt(v, g.stress) - pointStress;
                d = diff * diff;
                c = pointStress * pointStress;
            }
            auto flux = [&](int first, int n) {
                for (int k = 0; k < n; k++) {
                    const double hk = h[static_cast<size_t>(first + k)];
                    d += (hk - v[first + k]) * (hk - v[first + k]);
                    c += hk * hk;
                }
            };
            if (g.heatFlux >= 0)
                flux(g.heatFlux, g.heatCount);
            if (g.electric >= 0)
                flux(g.electric, g.electricCount);
            norms[entry] += w * c;
            ElemRaiseLargestError(norms[entry]);
            sums[entry] += w * d;
        }
    }

    // A model without norms divides by 1.
    if (errest.largestError < 1e-20)
        errest.largestError = 1.0;

    // The indicator of every node.
    const int lastNode = MdbLastIndex(db_nodal_residual, nullptr, 0);
    for (int node = 0; node <= lastNode; node++) {
        double* sums = MdbGetDoubles(db_nodal_residual, node, 0);
        double* v = MdbGetDoubles(db_nodal_values, node, 0);
        if (!sums || !v || MdbRecordLength(db_nodal_residual, node, 0) <= entry ||
            MdbRecordLength(db_nodal_values, node, 0) <= entry)
            continue;
        v[entry] = std::sqrt(std::fabs(sums[entry]) / errest.largestError);
        if (double* norms = MdbGetDoubles(db_nodal_diagonal, node, 0);
            norms && MdbRecordLength(db_nodal_diagonal, node, 0) > entry)
            norms[entry] = 0.0;
    }
}
