// Electric point kernel.
//
// Design note. The voltage is solved for directly (no time-increment factor): per point the
// voltage rows get the conduction operator sum_m c_m dN_b/dx_m with c_m = w sigma dN_a/dx_m
// (or w (dN_a . Sigma)_m with an anisotropic conductivity Sigma) and the residual
// w N_a q - sum_m c_m dphi/dx_m, so that residual = load - K phi. Electric intensity and
// current density are not unknowns: their node values are driven towards the point values by
// a lumped projection (weight w N_a / dt); the nodal update adds residual / diagonal, which
// gives each node the weighted mean of the point values around it, so a uniform field is
// reproduced exactly at every node. The point values themselves go to the point's working
// history at the places of their node variables.
//
// Tables read: database 223 (kind of every place), 244 slot 1 (the increment, must exist),
// the material's prop_electric_* records and prop_anisotropic_axes_electromagnetic. Nothing
// is owned; everything written goes to the caller's arrays.
#include "elements/electric.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <cmath>

namespace {


// Kind of place `slot` without the sign.
int groupOf(const int* kinds, int count, int slot) {
    return slot < count ? AbsInt(kinds[slot]) : 0;
}

// Direction (0 x, 1 y, 2 z) of a place of the E or J group: its position within the group,
// or z when the group has a single component (the transverse case of 2-D models).
int componentOf(const int* kinds, int count, int slot) {
    const int group = groupOf(kinds, count, slot);
    int first = slot;
    while (first > 0 && groupOf(kinds, count, first - 1) == group)
        first--;
    return ElectricCount == 1 ? 2 : slot - first;
}

// The conductivity of the point: isotropic sigma, or the 3 x 3 tensor S in global axes with
// the axes frame R (rows are the material axes). Returns true for the anisotropic form.
bool conductivity(const ElemPointInput& in, double* sigma, double* S, double* R) {
    double s[64];
    int count = 0;
    if (MdbRecordLength(db_prop_electric_aniso_conductivity, in.material, 0) <= 64 &&
        ElemLookupProperty(db_prop_electric_aniso_conductivity, in.material, in.element,
                           in.values, s, &count) == 1 &&
        count >= 3) {
        ElemElectromagneticTensor(in.material, s, S, R);
        *sigma = 0.0;
        return true;
    }
    *sigma = ElemPropertyAt(db_prop_electric_conductivity, in, 0.0);
    return false;
}

// Piezoelectric coupling of node a's voltage with the velocities of every node b (the
// coupling vector c(b, k) = B_bk^T e (w grad N_a)), added as the symmetric pair of matrix
// blocks (b velocity k, a voltage) and (a voltage, b velocity k), with the matching
// residual terms, so that the residual stays load - K U.
void piezoCoupling(const ElemPointInput& in, int a, int voltage, int velocity, bool aniso,
                   const double* R, const double* e, double form, ElemPointOutput& out) {
    const int n = in.n, dim = ModelDimension, order = n * NV;
    double g[3] = {0, 0, 0};
    for (int d = 0; d < dim; d++)
        g[d] = in.w * in.dN[d * n + a];
    if (aniso) {
        double r[3] = {0, 0, 0};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                r[i] += R[i * 3 + j] * g[j];
        for (int i = 0; i < 3; i++)
            g[i] = r[i];
    }
    double t[6];
    for (int i = 0; i < 6; i++)
        t[i] = e[i * 3] * g[0] + e[i * 3 + 1] * g[1] + e[i * 3 + 2] * g[2];
    if (form <= 0.0) {
        double D[36];
        if (ElemElectricElasticMatrix(in, D)) {
            double s[6] = {};
            for (int i = 0; i < 6; i++)
                for (int j = 0; j < 6; j++)
                    s[i] += D[i * 6 + j] * t[j];
            for (int i = 0; i < 6; i++)
                t[i] = s[i];
        }
    }
    if (aniso) {
        // Back into the frame of the conductivity axes: T' = R^T T, upper triangle kept.
        const int at[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
        double T[9], M[9] = {};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                T[i * 3 + j] = t[at[i][j]];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    M[i * 3 + j] += R[k * 3 + i] * T[k * 3 + j];
        t[0] = M[0], t[1] = M[1], t[2] = M[2], t[3] = M[4], t[4] = M[5], t[5] = M[8];
    }
    const int pa = a * NV + voltage;
    for (int b = 0; b < n; b++)
        for (int k = 0; k < dim; k++) {
            double c = 0.0;
            for (int i = 0; i < 6; i++)
                c += in.B[(static_cast<size_t>(i) * n + b) * dim + k] * t[i];
            if (c == 0.0)
                continue;
            const int pb = b * NV + velocity + k;
            out.residual[pb] -= c * in.U1[a * NVT + voltage];
            out.residual[pa] -= c * in.U1[b * NVT + velocity + k];
            out.stiffness[static_cast<size_t>(pb) * order + pa] += c;
            out.stiffness[static_cast<size_t>(pa) * order + pb] += c;
        }
}

} // namespace

int ElemElectricElasticMatrix(const ElemPointInput& in, double* D) {
    double E = 0.0;
    bool found = false;
    {
        double v[64];
        int count = 0;
        found = MdbRecordLength(db_prop_young_modulus, in.material, 0) <= 64 &&
                ElemLookupProperty(db_prop_young_modulus, in.material, in.element, in.values, v,
                                   &count) == 1 &&
                count >= 1;
        if (found)
            E = v[0];
    }
    if (!found)
        return 0;
    const double nu = ElemPropertyAt(db_prop_poisson_ratio, in, 0.0);
    double C[81] = {};
    int flag = 0;
    const int mode[2] = {kMatIsotropic,
                         MdbHasRecord(db_opt_planestress, 0, 0) ? -kw_on : -kw_off};
    MatIsotropicElasticTensor(E, nu, C, &flag, mode, nullptr, 0, 0);
    const int ij[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 6; c++) {
            const int i = ij[r][0], j = ij[r][1], k = ij[c][0], l = ij[c][1];
            D[r * 6 + c] = C[((i * 3 + j) * 3 + k) * 3 + l];
        }
    return 1;
}

void ElemElectromagneticTensor(int material, const double* s, double* S, double* R) {
    static constexpr double kGlobalAxes[6] = {1, 0, 0, 0, 1, 0};
    double axes[6];
    int axisCount = 0;
    const double* a =
        MdbGetDoublesLen(db_prop_anisotropic_axes_electromagnetic, material, 0, &axisCount);
    for (int i = 0; i < 6; i++)
        axes[i] = a && axisCount >= 6 ? a[i] : kGlobalAxes[i];
    MatAnisotropicMatrix(s, S, axes, R, nullptr, 0);
}

void ElemElectricPoint(const ElemPointInput& in, int continuumMaterial, ElemPointOutput& out) {
    const int n = in.n, dim = ModelDimension, order = n * NV;
    const double w = in.w;

    // Set-up: increment, kinds, places.
    const double* dtRecord = MdbGetDoubles(db_time_increment, 0, 1);
    if (!dtRecord)
        MdbReportMissing(db_time_increment, 0, 1);
    const double invDt = dtRecord[0] != 0.0 ? 1.0 / dtRecord[0] : 0.0;
    int kindCount = 0;
    const int* kinds = MdbGetIntsLen(db_layout_kinds, 0, 0, &kindCount);
    if (!kinds)
        return;
    int voltage = -1;
    for (int slot = 0; slot < NV && slot < kindCount; slot++)
        if (groupOf(kinds, kindCount, slot) == kElemGroupVoltage) {
            voltage = slot;
            break;
        }
    if (voltage < 0)
        return;
    const int velocity = ModelSwitchOf(SwVelocity) ? LayoutOffsets[BlkVelocity] : -1;
    const int lorentz = ModelSwitchOf(SwLorentz) ? LayoutOffsets[BlkLorentz] : -1;
    const int temperature = ModelSwitchOf(SwTemperature) ? LayoutOffsets[BlkTemperature] : -1;

    // Material data.
    double sigma = 0.0, S[9] = {}, R[9] = {};
    const bool aniso = conductivity(in, &sigma, S, R);
    const bool bodyForce = ElemPropertyMultiplierRef(db_prop_electric_volumecharge,
                                                     in.material) == kElemElectricBodyForceRef;
    const double q = bodyForce ? 0.0 : ElemPropertyAt(db_prop_electric_volumecharge, in, 0.0);
    double joule = 0.0;
    if (in.thermalMaterial && temperature >= 0) {
        int length = 0;
        const double* j = MdbGetDoublesLen(db_prop_electric_jouletothermal, in.material, 0,
                                           &length);
        if (j && length > 0)
            joule = j[0];
    }
    double piezo[20] = {};
    bool coupled = false;
    if (continuumMaterial && velocity >= 0 && in.B &&
        MdbRecordLength(db_prop_electric_piezo, in.material, 0) <= 20) {
        int count = 0;
        coupled = ElemLookupProperty(db_prop_electric_piezo, in.material, in.element, in.values,
                                     piezo, &count) == 1 &&
                  count >= 19;
    }

    // Point field: grad phi, E = -grad phi, J = -Sigma grad phi.
    double gradPhi[3] = {0, 0, 0}, field[3], current[3];
    for (int m = 0; m < dim; m++)
        gradPhi[m] = in.grad[m * NVT + voltage];
    for (int k = 0; k < 3; k++) {
        field[k] = -gradPhi[k];
        if (aniso)
            current[k] = -(S[k * 3] * gradPhi[0] + S[k * 3 + 1] * gradPhi[1] +
                           S[k * 3 + 2] * gradPhi[2]);
        else
            current[k] = -sigma * gradPhi[k];
    }
    // Electric body force F = -1/2 sigma |grad phi|^2 E / |E| (isotropic conductivity only).
    double force[3] = {0, 0, 0};
    const double fieldNorm =
        std::sqrt(field[0] * field[0] + field[1] * field[1] + field[2] * field[2]);
    if (bodyForce && !aniso && fieldNorm > 0.0)
        for (int k = 0; k < 3; k++)
            force[k] = -0.5 * sigma * fieldNorm * fieldNorm * field[k] / fieldNorm;
    // Joule heat of the point (without N_a): sum_m w dphi_m (Sigma grad phi)_m.
    double heat = 0.0;
    for (int m = 0; m < dim; m++)
        heat -= w * gradPhi[m] * current[m];

    for (int slot = 0; slot < NV && slot < kindCount; slot++) {
        const int group = groupOf(kinds, kindCount, slot);
        if (group == kElemGroupElectricIntensity || group == kElemGroupCurrentDensity) {
            // Lumped projection of the point value onto the node variable.
            const int k = componentOf(kinds, kindCount, slot);
            const double v = group == kElemGroupElectricIntensity ? field[k] : current[k];
            for (int a = 0; a < n; a++) {
                const int p = a * NV + slot;
                const double u0 = in.U0[a * NVT + slot], u1 = in.U1[a * NVT + slot];
                const double lumped = w * in.N[a] * invDt;
                out.residual[p] -= lumped * (u1 - u0);
                out.diagonal[p] += lumped;
                out.residual[p] += lumped * (v - u0);
            }
            // The point value into the working history.
            in.history[slot] = v;
        } else if (group == kElemGroupVoltage) {
            for (int a = 0; a < n; a++) {
                const int p = a * NV + slot;
                // Electric body force on the velocities (and the Lorentz-force record).
                if (bodyForce && velocity >= 0)
                    for (int k = 0; k < dim; k++) {
                        out.residual[a * NV + velocity + k] += w * in.N[a] * force[k];
                        if (lorentz >= 0)
                            out.residual[a * NV + lorentz + k] += w * in.N[a] * force[k];
                    }
                // Volume charge.
                if (q != 0.0)
                    out.residual[p] += w * in.N[a] * q;
                // Piezoelectric coupling.
                if (coupled)
                    piezoCoupling(in, a, slot, velocity, aniso, R, piezo, piezo[18], out);
                // Conduction.
                for (int m = 0; m < dim; m++) {
                    double c = 0.0;
                    if (aniso) {
                        for (int k = 0; k < dim; k++)
                            c += in.dN[k * n + a] * S[k * 3 + m];
                        c *= w;
                    } else {
                        c = sigma * w * in.dN[m * n + a];
                    }
                    if (c == 0.0)
                        continue;
                    out.residual[p] -= c * gradPhi[m];
                    out.diagonal[p] += c * in.dN[m * n + a];
                    double* row = out.stiffness + static_cast<size_t>(p) * order + slot;
                    for (int b = 0; b < n; b++)
                        row[b * NV] += c * in.dN[m * n + b];
                }
                // Joule heating into the temperature equation.
                if (joule != 0.0)
                    out.residual[a * NV + temperature] += joule * in.N[a] * heat;
            }
        }
    }
}
