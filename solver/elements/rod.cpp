// The rod (truss) element: axial force, mass and damping, thermal expansion and section loads
// for the structural field; conduction of heat and current along the rod.
//
// Design note. The rod owns one record per element in field database 1 (6 values):
//   0  the axial force the rod carries (what the result files report),
//   1  the element type number 2 (the result writers find the type at length - 5),
//   2  the elastic force the next increment starts from,
//   3-5 zero.
// Slot 0 holds the start of the step, slot 1 the current iterate; the record is created on
// the element's first call (put into slot 0) with the initial force P A of the section mode
// item. Invariants:
//   1. |value 2| <= sigma_y A: the force cap is applied before the force is kept, so a rod that
//      yielded unloads from the capped force (it keeps the permanent elongation).
//   2. value 0 is value 2 except in a slack cable or an open gap, where it is 0; keeping the
//      elastic force (value 2) lets the incremental force follow the total elongation when a
//      slack cable is pulled taut again.
//   3. thermal strain enters as the increment alpha (T1 - T0) L0 of the step (T the mean node
//      temperature of slots 1 and 0); the offset alpha (T0 - Tref) of the first call is part of
//      the initial force, so a constant temperature gives a constant force over many steps.
// The structural unknowns are velocities: positions are reference + slot-0 displacement +
// dt x slot-1 velocity, and the axial tangent enters multiplied by dt.
#include "elements/rod.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/timetab.h"
#include "elements/geometry.h" // ElemSettings
#include "elements/prop.h"
#include "elements/section.h"
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kHistoryLength = 6;

// Section area of the material: the default 1.0 with a warning when it has no prop_section.
double sectionArea(int material) {
    int length = 0;
    const double* s = MdbGetDoublesLen(db_prop_section, material, 0, &length);
    if (!s || length < 1) {
        MsgPrint("Warning! Rod section property data is not defined! Using default rod section "
                 "area=1.0\n");
        return 1.0;
    }
    double areas[3] = {0, 0, 0}, torsion = 0, I2 = 0, I3 = 0;
    // A type that is not a number in int range reads as -1, which is refused as unknown.
    const int type = s[0] > -1e9 && s[0] < 1e9 ? static_cast<int>(s[0]) : -1;
    BeamSectionProperties(s + 1, length - 1, type, 0, areas, &torsion, &I2,
                          &I3, 0.0);
    return areas[0];
}

[[noreturn]] void zeroLength(int element) {
    MsgPrintInt("Error: rod nlength zero for element ", element);
    FatalStop(StopInput);
    throw 0; // not reached: FatalStop throws
}

// Reads the history record (slot 0 into `in`, slot 1 into `out`); creates it from `initial`
// when the element has none.
void readHistory(int element, double initial, double* in, double* out) {
    if (!FdbHasRecord(fdb_history, element, 0)) {
        const double start[kHistoryLength] = {initial, 2.0, initial, 0.0, 0.0, 0.0};
        std::copy_n(start, kHistoryLength, in);
        std::copy_n(start, kHistoryLength, out);
        int count = kHistoryLength;
        FdbAccessRecord(fdb_history, element, nullptr, in, &count, 0, MdbModePut);
        return;
    }
    // A foreign record may be as long as the table allows.
    thread_local std::vector<double> record;
    const size_t size = static_cast<size_t>(std::max(FdbGetRecordSize(fdb_history), kHistoryLength));
    if (record.size() < size)
        record.resize(size);
    for (int slot = 0; slot < 2; slot++) {
        int count = 0;
        if (slot == 1 && !FdbHasRecord(fdb_history, element, 1)) {
            std::copy_n(in, kHistoryLength, out);
            break;
        }
        FdbAccessRecord(fdb_history, element, nullptr, record.data(), &count, slot, MdbModeGet);
        if (count != kHistoryLength) {
            MsgPrintInt("The element history variable dbase is incompatible, element=", element);
            FatalStop(StopInput);
        }
        std::copy_n(record.data(), kHistoryLength, slot == 0 ? in : out);
    }
}

} // namespace

void ElemRod(const ElemRodInput& in, ElemRodOutput& out) {
    const int D = ModelDimension;
    const int order = 2 * NV;
    const bool linear = in.formulation == -kw_linear;
    const bool dynamic = ElemSettings.dynamicStep != 0;
    const bool hasDisp = ModelSwitchOf(SwDisplacement) != 0;
    const bool hasVel = ModelSwitchOf(SwVelocity) != 0;
    const bool hasTemp = ModelSwitchOf(SwTemperature) != 0;
    const int disp = LayoutOffsets[BlkDisplacement];
    const int vel = LayoutOffsets[BlkVelocity];
    const int temp = LayoutOffsets[BlkTemperature];

    // Properties are evaluated with the slot-1 values at the rod's mid point.
    double point[kLayoutMaxVariables];
    for (int j = 0; j < NVT && j < kLayoutMaxVariables; j++)
        point[j] = 0.5 * (in.U1[j] + in.U1[NVT + j]);
    auto prop = [&](int db, double fallback) {
        return ElemPropertyAt(db, in.material, in.element, point, fallback);
    };

    // Set-up: area, increment, density and the three position sets.
    const double A = sectionArea(in.material);
    const double* dtRecord = MdbGetDoubles(db_time_increment, 0, 1);
    if (!dtRecord)
        MdbReportMissing(db_time_increment, 0, 1);
    const double dt = dtRecord[0];
    const double rho = prop(db_prop_mass_density, 0.0);
    double X[2][3] = {}, Y[2][3] = {}, x[2][3] = {};
    for (int a = 0; a < 2; a++)
        for (int j = 0; j < D; j++) {
            X[a][j] = in.X[a * D + j];
            Y[a][j] = X[a][j] + (hasDisp ? in.U0[a * NVT + disp + j] : 0.0);
            x[a][j] = Y[a][j] + (hasVel ? dt * in.U1[a * NVT + vel + j] : 0.0);
        }
    auto distance = [](const double* p, const double* q) {
        return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                         (q[2] - p[2]) * (q[2] - p[2]));
    };

    // Conduction of heat and current along the rod.
    if (in.thermal || in.electric) {
        const double L = linear ? distance(X[0], X[1]) : distance(x[0], x[1]);
        if (!(L > 0.0))
            zeroLength(in.element);
        ElemMemberConduction(in, point, A, L, rho, dt, out);
    }
    if (!in.structural || !hasVel)
        return;

    // Structural part. 1-3: constants, axis, lengths and axial stiffness.
    const double E = prop(db_prop_young_modulus, 0.0);
    MatRefuseBadModulus(in.material, E, 0.0);
    const double yield = prop(db_prop_vonmises_yield, 1e50);
    const double damping = prop(db_prop_mass_damping, 0.0);
    const double L0 = distance(X[0], X[1]);
    double e[3], Lc = 0.0, Lu = 0.0, k = 0.0;
    {
        const double (*P)[3] = linear ? X : x;
        const double len = distance(P[0], P[1]);
        if (!(len > 1e-300) || !std::isfinite(len))
            zeroLength(in.element);
        for (int j = 0; j < 3; j++)
            e[j] = (P[1][j] - P[0][j]) / len;
        if (linear) {
            double c = 0.0, u = 0.0;
            for (int j = 0; j < 3; j++) {
                c += (x[1][j] - x[0][j]) * e[j];
                u += (Y[1][j] - Y[0][j]) * e[j];
            }
            Lc = std::fabs(c);
            Lu = std::fabs(u);
            k = E * A / L0;
        } else {
            Lc = len;
            Lu = distance(Y[0], Y[1]);
            k = E * A / Lc;
        }
    }
    // Elongation increment; section loads with the rod mode item.
    double dL = Lc - Lu;
    int mode = 0;
    double P = 0.0, gap = 0.0;
    if (MdbHasRecord(db_prop_section_loads, in.material, 0)) {
        const double (*at)[3] = linear ? X : x;
        double frame[9] = {};
        BeamSectionLoads(in.element, 1, in.material, linear ? L0 : Lc, at[0], at[1], frame, &mode,
                         &P, &gap, out.residual);
    }
    // Stiffening of cables with a pretension, stabilisation of cables and gaps.
    const bool stiffened = P != 0.0;
    const double stabilise = P < 0.0 ? -P : 1e-5;
    // Thermal expansion over the step; the offset from the reference temperature.
    double thermalOffset = 0.0;
    if (hasTemp) {
        const double alpha = prop(db_prop_thermal_expansion, 0.0);
        const double ref = prop(db_prop_thermal_expansion_ref, 0.0);
        const double T1 = 0.5 * (in.U1[temp] + in.U1[NVT + temp]);
        const double T0 = 0.5 * (in.U0[temp] + in.U0[NVT + temp]);
        dL -= alpha * (T1 - T0) * L0;
        thermalOffset = -E * A * alpha * (T0 - ref);
    }
    // History, force, 11. force cap (before the force is kept).
    readHistory(in.element, P * A + thermalOffset, out.historyIn, out.historyOut);
    const double cap = yield * A;
    double N = std::clamp(out.historyIn[2] + k * dL, -cap, cap);
    out.historyOut[2] = N;
    // Lumped mass per node.
    const double m = L0 * 0.5 * A * rho;
    // Cable and gap modes.
    double scale = 1.0;
    if (mode == 1) {
        if (N < 0.0 || Lc - L0 < gap - 1e-15) {
            N = 0.0;
            scale = 1e-5;
        }
        if (stiffened && !linear && N > 0.0)
            k += N / Lc;
    } else if (mode == 2) {
        if (N > 0.0 || L0 - Lc < gap - 1e-15) {
            N = 0.0;
            scale = 1e-5;
        }
    }
    out.historyOut[0] = N;
    out.historyOut[1] = 2.0;

    // Residual and matrices at the velocity rows.
    double* K = out.stiffness;
    auto at = [order](int row, int col) { return static_cast<size_t>(row) * order + col; };
    for (int a = 0; a < 2; a++) {
        const double sa = a == 0 ? 1.0 : -1.0;
        double g[3] = {0, 0, 0};
        const bool body = BodyAccelVector(g, linear ? X[a] : x[a]) != 0;
        for (int j = 0; j < D; j++) {
            const int row = a * NV + vel + j;
            double extra = 0.0; // diagonal terms besides the axial stiffness
            out.residual[row] += sa * e[j] * N + (body ? m * g[j] : 0.0);
            const double v1 = in.U1[a * NVT + vel + j], v0 = in.U0[a * NVT + vel + j];
            if (dynamic) {
                if (dt > 0) {
                    out.residual[row] -= (v1 - v0) * m / dt;
                    extra += m / dt;
                }
            } else if (mode != 0 && stiffened) {
                extra += stabilise * k;
            }
            if (damping != 0.0) {
                out.residual[row] -= damping * m * v1;
                extra += damping * m;
            }
            for (int b = 0; b < 2; b++)
                for (int l = 0; l < D; l++) {
                    const int col = b * NV + vel + l;
                    const double sign = a == b ? 1.0 : -1.0;
                    const double kappa = sign * dt * e[j] * e[l];
                    K[at(row, col)] += kappa * k * scale;
                    if (row == col)
                        out.diagonal[row] += kappa * k * scale;
                    // Stress stiffness of the axial force: transverse to the axis.
                    if (out.geometric && Lc > 0.0)
                        out.geometric[at(row, col)] +=
                            N / Lc * sign * dt * ((j == l ? 1.0 : 0.0) - e[j] * e[l]);
                }
            K[at(row, row)] += extra;
            out.diagonal[row] += extra;
            // The mass matrix of an eigen step carries dt like the stiffness above (both
            // relate to the velocity unknowns), so their ratio does not depend on dt.
            if (out.mass)
                out.mass[at(row, row)] += m * dt;
        }
    }
    // The current history into slot 1.
    int count = kHistoryLength;
    FdbAccessRecord(fdb_history, in.element, nullptr, out.historyOut, &count, 1, MdbModePut);
}
