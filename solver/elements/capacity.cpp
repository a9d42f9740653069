// Capacity, inertia and heat-conduction point kernel: lumped inertia and mass damping of the
// velocities, the lumped rate projection of nodal history variables, heat capacity,
// conduction (isotropic or anisotropic), volume heat source, convection by the flow velocity
// (elements/flow.h) and the heat-flux projection,
// and the consistent mass or capacity matrix of eigen and frequency-domain analyses.
//
// The lumped inertia and capacity of every node also go to the nodal lumped-mass table
// (database 212). Element tasks share nodes, so those additions go through the calling
// thread's node sums (ElemAddNodeMass) and are reduced after the tasks: no addition is lost
// and the table does not depend on the thread count beyond round-off.
#include "elements/kernels.h"

#include "elements/flow.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "elements/geometry.h" // ElemSettings
#include "elements/loop.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <cmath>
#include <vector>

namespace {

// Node variable groups (internal codes, without the 0x40000000 base).
bool isRateGroup(int g) {
    switch (g) {
    case 0x143: case 0x142: case 0x141: case 0x13F: case 0x13E: case 0x12B: case 0x12A:
    case 0x128: case 0x127: case 0x126: case 0x125: case 0x124: case 0x122: case 0x121:
    case 0x11E:
        return true;
    default:
        return false;
    }
}
constexpr int kGroupVelocity = 0x133;
constexpr int kGroupTemperature = 0x12D;
constexpr int kGroupHeatFlux = 0x132;

bool lookup(int db, const ElemPointInput& in, double* values, int capacity, int* count) {
    if (MdbRecordLength(db, in.material, 0) > capacity)
        return false;
    return ElemLookupProperty(db, in.material, in.element, in.values, values, count) == 1 &&
           *count > 0;
}

} // namespace

void ElemConsistentMass(double* matrix, double factor, int n, int m, int first,
                        const double* N) {
    const int order = n * NV;
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) {
            const double v = factor * N[a] * N[b];
            for (int i = 0; i < m; i++)
                matrix[static_cast<size_t>(a * NV + first + i) * order + b * NV + first + i] += v;
        }
}

void ElemLumpedMass(double* vector, double factor, int n, int m, int first, const double* N) {
    double S = 0.0;
    for (int a = 0; a < n; a++)
        for (int i = 0; i < m; i++) {
            vector[a * NV + first + i] = N[a] * N[a];
            S += N[a] * N[a];
        }
    const double F = m > 1 ? m * factor : factor;
    const double scale = S != 0.0 ? F / S : 0.0;
    for (int a = 0; a < n; a++)
        for (int i = 0; i < m; i++)
            vector[a * NV + first + i] *= scale;
}

void ElemCapacityPoint(const ElemPointInput& in, int field, ElemPointOutput& out) {
    const int code = AbsInt(field);
    const bool continuum = code == kw_continuum_field;
    const bool thermal = code == kw_thermal_field;
    if (!continuum && !thermal)
        return; // electric fields: nothing beyond reading the inputs
    const int dim = ModelDimension;
    const int n = in.n;
    const int order = n * NV;
    const double w = in.w;
    const double* dtRecord = MdbGetDoubles(db_time_increment, 0, 1);
    const double dt = dtRecord ? dtRecord[0] : 0.0;
    const double invDt = dt != 0.0 ? 1.0 / dt : 0.0;
    const bool dynamic = ElemSettings.dynamicStep != 0;
    const int vel = LayoutOffsets[BlkVelocity];
    const int temp = LayoutOffsets[BlkTemperature];

    // Material data of the field.
    double rho = 0.0, alphaM = 0.0, k = 0.0, c = 0.0, Q = 0.0;
    bool source = false, aniso = false;
    double Kmat[9] = {};
    if (ModelSwitchOf(SwDensity))
        rho = std::max(0.0, in.values[LayoutOffsets[BlkDensity]]);
    if (continuum) {
        if (!ModelSwitchOf(SwDensity))
            rho = ElemPropertyAt(db_prop_mass_density, in, 0.0);
        alphaM = ElemPropertyAt(db_prop_mass_damping, in, 0.0);
    } else {
        if (!ModelSwitchOf(SwDensity)) {
            bool found = false;
            rho = ElemPropertyAt(db_prop_thermal_density, in, 0.0, &found);
            if (!found)
                rho = ElemPropertyAt(db_prop_mass_density, in, 0.0);
        }
        double s[64];
        int count = 0;
        if (lookup(db_prop_thermal_aniso_conductivity, in, s, 64, &count) && count >= 3) {
            aniso = true;
            double axes[6] = {1, 0, 0, 0, 1, 0}, R[9];
            int axisCount = 0;
            double* a = MdbGetDoublesLen(db_prop_anisotropic_axes_thermal, in.material, 0,
                                         &axisCount);
            for (int i = 0; a && i < std::min(axisCount, 6); i++)
                axes[i] = a[i];
            MatAnisotropicMatrix(s, Kmat, axes, R, nullptr, 0);
        } else {
            k = ElemPropertyAt(db_prop_thermal_conductivity, in, 0.0);
        }
        c = ElemPropertyAt(db_prop_thermal_capacity, in, 0.0);
        Q = ElemPropertyAt(db_prop_thermal_volumeflux, in, 0.0, &source);
    }

    if (ElemSettings.needsMassMatrix && out.second) {
        if (thermal)
            ElemConsistentMass(out.second, dt * w * rho * c, n, 1, temp, in.N);
        else
            ElemConsistentMass(out.second, dt * w * rho / UnitGc, n, dim, vel, in.N);
    }
    double gradT[3] = {0, 0, 0};
    if (thermal)
        for (int d = 0; d < dim; d++)
            gradT[d] = in.grad[d * NVT + temp];
    std::vector<double> lumped;
    if (dynamic) {
        lumped.assign(static_cast<size_t>(order), 0.0);
        if (continuum)
            ElemLumpedMass(lumped.data(), w * invDt, n, dim, vel, in.N);
        else
            ElemLumpedMass(lumped.data(), w * invDt, n, 1, temp, in.N);
    }
    // Heat solved inside the flow kernel (least-squares form) has its own rate terms there.
    const bool lumpedTerms =
        dynamic && !LeastSquares && !(thermal && in.flowMaterial && FlowLsThermal);

    int kindCount = 0;
    const int* kinds = MdbGetIntsLen(db_layout_kinds, 0, 0, &kindCount);
    double flux[3] = {0, 0, 0};
    for (int d = 0; d < dim; d++) {
        if (aniso)
            for (int j = 0; j < dim; j++)
                flux[d] -= Kmat[d * 3 + j] * gradT[j];
        else
            flux[d] = -k * gradT[d];
    }
    // Convection by the flow velocity, unless the flow kernel solves the heat equation.
    if (thermal && in.flowMaterial && !FlowLsThermal && ModelSwitchOf(SwVelocity)) {
        double conductivity[9] = {k, 0, 0, 0, k, 0, 0, 0, k};
        ElemConvectionPoint(in, rho * c, aniso ? Kmat : conductivity, out);
    }
    // With opt_flow_lsthermal the flow kernel solves the heat equation of a flow material in
    // least-squares form, temperature and heat flux together: its temperature rows take no
    // Galerkin terms here (they would be a second, different equation in the same rows), and
    // its heat-flux unknowns no projection (only nodes whose heat flux is not solved keep it).
    const bool heatInFlow = thermal && in.flowMaterial && FlowLsThermal && !FlowCompressible;
    for (int slot = 0; slot < NV && slot < kindCount; slot++) {
        const int group = AbsInt(kinds[slot]) - 0x40000000;
        const bool velocity = group == kGroupVelocity;
        const bool rateProjection =
            continuum && (isRateGroup(group) || (velocity && in.flowMaterial));
        const double s = velocity ? rho / UnitGc : 1.0;
        for (int a = 0; a < n; a++) {
            const int p = a * NV + slot;
            const double dU = in.U1[a * NVT + slot] - in.U0[a * NVT + slot];
            if (heatInFlow && group == kGroupTemperature)
                continue;
            if (heatInFlow && group == kGroupHeatFlux && out.nodes) {
                int length = 0;
                const int* flags = MdbGetIntsLen(db_dof_flags, out.nodes[a], 0, &length);
                if (!flags || slot >= length || flags[slot] == 0)
                    continue;
            }
            if (rateProjection || (thermal && group == kGroupHeatFlux)) {
                const double cr = s * in.N[a] * invDt;
                out.residual[p] -= w * cr * dU;
                out.diagonal[p] += w * cr;
            }
            if (continuum && velocity && !in.flowMaterial && lumpedTerms) {
                const double m = s * lumped[static_cast<size_t>(p)];
                ElemAddNodeMass(out.thread, out.nodes[a], slot - vel, m);
                out.residual[p] -= m * dU + alphaM * m * dt * in.U1[a * NVT + slot];
                out.stiffness[static_cast<size_t>(p) * order + p] += m + alphaM * m * dt;
            }
            if (thermal && group == kGroupTemperature) {
                if (lumpedTerms) {
                    const double m = rho * c * lumped[static_cast<size_t>(p)];
                    ElemAddNodeMass(out.thread, out.nodes[a], dim, m);
                    out.residual[p] -= m * dU;
                    out.stiffness[static_cast<size_t>(p) * order + p] += m;
                }
                if (source)
                    out.residual[p] += w * in.N[a] * Q;
                for (int m = 0; m < dim; m++) {
                    double cm = 0.0;
                    if (aniso) {
                        for (int j = 0; j < dim; j++)
                            cm += in.dN[j * n + a] * Kmat[j * 3 + m];
                        cm *= w;
                    } else {
                        cm = k * w * in.dN[m * n + a];
                    }
                    if (cm == 0.0)
                        continue;
                    out.residual[p] -= cm * gradT[m];
                    out.diagonal[p] += cm * in.dN[m * n + a];
                    for (int b = 0; b < n; b++)
                        out.stiffness[static_cast<size_t>(p) * order + b * NV + temp] +=
                            cm * in.dN[m * n + b];
                }
            }
            if (thermal && group == kGroupHeatFlux) {
                const int d = slot - LayoutOffsets[BlkHeatFlux];
                if (d >= 0 && d < dim)
                    out.residual[p] += w * in.N[a] * (flux[d] - in.U0[a * NVT + slot]) * invDt;
            }
        }
        if (thermal && group == kGroupHeatFlux) {
            const int d = slot - LayoutOffsets[BlkHeatFlux];
            if (d >= 0 && d < dim)
                in.history[slot] = flux[d];
        }
    }
}
