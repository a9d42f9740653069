// Member services of rods and beams: local frame, section properties, section loads and
// axial conduction.
//
// Design note. Nothing here owns a table: every function reads the model database (property
// records of the material set, the step's time and increment) and writes only the caller's
// arrays. Element arrays are node-major with NV rows per node; node values carry NVT values
// per node. Two choices differ from a literal reading of the load and conduction rules, each
// because the literal form gives a wrong total:
//   1. a volumetric source s puts s V / 2 on each node, so the member receives s V in all;
//   2. the Joule heat of a member is j G (dV)^2 (G the conductance, dV the voltage
//      difference), half to each node, and the lumped capacity enters the tangent with the
//      same factor c as the rate term of the residual.
#include "elements/section.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/timetab.h"
#include "elements/geometry.h" // ElemSettings
#include "elements/prop.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Prints a message whose format must hold exactly one %d, filled with the element number, then
// stops the run. Because it never returns, callers carry on without a return of their own;
// BeamLocalAxes relies on this to end without a filled frame.
[[noreturn]] void stopWith(const char* format, int element) {
    MsgPrintf(format, element);
    MsgPrint("\n");
    FatalStop(StopInput);
    throw 0; // not reached: FatalStop throws
}

// An integer item of a model record, -1 when the value is not a number in int range.
int itemInt(double v) { return v > -1e9 && v < 1e9 ? static_cast<int>(v) : -1; }

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Writes out component by component while still reading a and b, so out must not overlap either
// input.
void cross3(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

// Builds the orthonormal member frame, stored as three consecutive vectors: e1 along the axis from
// x1 to x2, e2 at offset 3 and e3 at offset 6. The directions come as triples and are tried in
// order; the first one not parallel to the axis fixes the frame, and an incomplete last triple is
// ignored. Null dirs, or triples that are all parallel to the axis, stop the run.
void BeamLocalAxes(int element, const double* x1, const double* x2, const double* dirs, int count,
                   double* frame) {
    // Below three dimensions the third coordinate difference is forced to zero, so the axis stays
    // in the plane, while the direction vectors are still read as triples.
    double d[3] = {x2[0] - x1[0], x2[1] - x1[1], ModelDimension < 3 ? 0.0 : x2[2] - x1[2]};
    const double L = norm3(d);
    if (L < 1e-9)
        stopWith("Error: Beam/Rod element %d length is too small or zero!", element);
    for (int k = 0; dirs && k + 3 <= count; k += 3) {
        const double* v = dirs + k;
        // A direction that is nearly zero stops the run at once, even if a later triple would have
        // been usable; a parallel one merely passes the turn to the next.
        if (norm3(v) < 1e-9)
            stopWith("Error: Beam element %d cross section direction vectors is too small or zero!",
                     element);
        double w[3];
        // The axis crossed with the direction gives e3, and e3 crossed with e1 gives e2, so e2
        // lies on the direction's side of the axis. For an axis along x and direction (1, 1, 0),
        // e3 is z and e2 is y: the part of the direction along the axis drops out.
        cross3(d, v, w);
        const double lw = norm3(w);
        if (lw > 1e-9) {
            for (int i = 0; i < 3; i++) {
                frame[i] = d[i] / L;
                frame[6 + i] = w[i] / lw;
            }
            cross3(frame + 6, frame, frame + 3);
            return;
        }
    }
    stopWith("Error: Beam/Rod element %d cross section direction vectors are along the beam/rod "
             "direction!",
             element);
}

// Turns the parameters of a section type into area, torsion constant, second moments and shear
// areas. With mode below 2 just areas[0] is written and the other outputs stay as they were, which
// is how the rod calls it; from mode 2 on, areas must hold three values.
void BeamSectionProperties(const double* p, int count, int type, int mode, double* areas,
                           double* torsion, double* I2, double* I3, double nu) {
    // Parameters are numbered from 1, and one beyond the record reads as 0, so a short record
    // gives zero properties instead of a read past its end.
    auto par = [p, count](int k) { return k <= count ? p[k - 1] : 0.0; }; // p1 is par(1)
    double A = 0, J = 0, i2 = 0, i3 = 0, shear = 0;
    switch (type) {
    case 1:
        A = par(1);
        J = par(2);
        i2 = par(3);
        i3 = par(4);
        // Here the fifth parameter divides the area: A = 6 with 1.2 gives a shear area of 5. Zero
        // or absent leaves the shear area 0, which BeamElasticStiffness takes as no shear
        // flexibility.
        shear = par(5) > 0 ? A / par(5) : 0.0;
        break;
    case 2: {
        const double b = par(1), h = par(2);
        A = b * h;
        // I2 goes with displacement in local direction 3 in BeamElasticStiffness, so b is the
        // extent along direction 3 and h along direction 2. With b = 2 and h = 3, A = 6, I2 = 2
        // and I3 = 4.5.
        i2 = h * b * b * b / 12;
        i3 = b * h * h * h / 12;
        J = i2 + i3;
        // For this type and the two round ones the third parameter acts as a switch: its size is
        // not used, and a positive value turns on a shear area that depends on nu. With nu = 0.3
        // the factor here is 13 / 15.3, about 0.85.
        shear = par(3) > 0 ? A * 10 * (1 + nu) / (12 + 11 * nu) : 0.0;
        break;
    }
    case 3: {
        const double D = par(1);
        A = kPi * D * D / 4;
        i2 = i3 = A * D * D / 16;
        J = 2 * i2;
        shear = par(3) > 0 ? A * 6 * (1 + nu) / (7 + 6 * nu) : 0.0;
        break;
    }
    case 4: {
        const double D = par(1), d = par(2);
        A = kPi * (D * D - d * d) / 4;
        // Area times (D * D + d * d) / 16 equals pi (D^4 - d^4) / 64, the tube's second moment.
        // With d = 0 it reduces to the solid circle of type 3, and the shear factor below switches
        // to the solid one as well.
        i2 = i3 = A * (D * D + d * d) / 16;
        J = 2 * i2;
        if (par(3) > 0)
            shear = d > 0 ? A * 2 * (1 + nu) / (4 + 3 * nu) : A * 6 * (1 + nu) / (7 + 6 * nu);
        break;
    }
    default:
        MsgPrintInt("Error ! Invalid beam/rod corss section type", type);
        FatalStop(StopInput);
        return;
    }
    areas[0] = A;
    if (mode < 2)
        return;
    areas[1] = areas[2] = shear;
    *torsion = J;
    *I2 = i2;
    *I3 = i3;
}

// Fills the symmetric 12 x 12 stiffness in the local frame, with three translations then three
// rotations per node. L must be nonzero, and G too wherever a shear area is given, since both
// divide.
void BeamElasticStiffness(double L, double E, double G, double J, double I2, double I3, double A,
                          double As2, double As3, double* k) {
    // Ratio of shear to bending flexibility. A zero shear area gives phi = 0, and the terms become
    // those of a slender beam: 12 E I / L^3, 4 E I / L and 2 E I / L.
    const double phi2 = As2 != 0.0 ? 12 * E * I3 / (G * As2 * L * L) : 0.0;
    const double phi3 = As3 != 0.0 ? 12 * E * I2 / (G * As3 * L * L) : 0.0;
    const double ka = E * A / L, kt = G * J / L;
    // The indices cross over: b2 bends in direction 2 and uses I3, b3 bends in direction 3 and
    // uses I2. With E I3 = 1, L = 2 and phi2 = 0, b2 is 0.5 and the transverse term 12 * b2 / (L *
    // L) is 1.5.
    const double b2 = E * I3 / ((1 + phi2) * L), b3 = E * I2 / ((1 + phi3) * L);
    for (int i = 0; i < 144; i++)
        k[i] = 0.0;
    // The lower triangle (row >= column), then its mirror.
    auto set = [k](int r, int c, double v) { k[r * 12 + c] = k[c * 12 + r] = v; };
    set(0, 0, ka);
    set(6, 6, ka);
    set(6, 0, -ka);
    set(1, 1, 12 * b2 / (L * L));
    set(7, 7, 12 * b2 / (L * L));
    set(7, 1, -12 * b2 / (L * L));
    set(2, 2, 12 * b3 / (L * L));
    set(8, 8, 12 * b3 / (L * L));
    set(8, 2, -12 * b3 / (L * L));
    set(3, 3, kt);
    set(9, 9, kt);
    set(9, 3, -kt);
    set(4, 4, (4 + phi3) * b3);
    set(10, 10, (4 + phi3) * b3);
    set(10, 4, (2 - phi3) * b3);
    set(5, 5, (4 + phi2) * b2);
    set(11, 11, (4 + phi2) * b2);
    set(11, 5, (2 - phi2) * b2);
    set(5, 1, 6 * b2 / L);
    set(11, 1, 6 * b2 / L);
    set(7, 5, -6 * b2 / L);
    set(11, 7, -6 * b2 / L);
    set(4, 2, -6 * b3 / L);
    set(10, 2, -6 * b3 / L);
    set(8, 4, 6 * b3 / L);
    set(10, 8, 6 * b3 / L);
}

// Walks the material's list of load items, whose first value gives the kind: kind 0 has 4 values
// and sets mode, P and gap, kind 1 has 5 and adds a distributed load to the residual. The caller
// must preset mode, P and gap, because they are written only when a kind 0 item is met; if there
// are several, the last one holds.
void BeamSectionLoads(int element, int rod, int material, double L, const double* x1,
                      const double* x2, double* frame, int* mode, double* P, double* gap,
                      double* residual) {
    int length = 0;
    const double* items = MdbGetDoublesLen(db_prop_section_loads, material, 0, &length);
    if (!items)
        return;
    // Beams bring their frame ready made. A rod's frame is formed at its first active load item,
    // so a rod with just a mode item needs no section direction record.
    bool frameReady = !rod;
    for (int at = 0; at < length;) {
        const int kind = itemInt(items[at]);
        if (kind == 0) {
            // An item cut short by the end of the record ends the walk; what earlier items set or
            // added stays.
            if (at + 4 > length)
                break;
            *mode = itemInt(items[at + 1]);
            *P = items[at + 2];
            *gap = items[at + 3];
            at += 4;
            continue;
        }
        if (kind != 1) {
            MsgPrintf("Error! Section load item kind %d of material %d is not 0 or 1 "
                      "(element %d).\n",
                      kind, material, element);
            FatalStop(StopInput);
        }
        if (at + 5 > length)
            break;
        const double* item = items + at;
        at += 5;
        int timeLength = 0;
        const double* table =
            MdbGetDoublesLen(db_prop_section_loads_time, material, 0, &timeLength);
        // Without a time record for the material the load item is skipped, before a rod would need
        // its section direction.
        if (!table)
            continue;
        double f = 1.0;
        if (!TimeTableEval(table, timeLength, &f, true, true)) {
            MsgPrint("Error! beam/road element load time function is not defined ?!");
            MdbReportMissing(db_bc_timetable, itemInt(item[1]), 1);
        }
        if (!frameReady) {
            int count = 0;
            const double* dirs = MdbGetDoublesLen(db_prop_section_dir, material, 0, &count);
            if (!dirs)
                MdbReportMissing(db_prop_section_dir, material, 1);
            BeamLocalAxes(element, x1, x2, dirs, count, frame);
            frameReady = true;
        }
        const double* e1 = frame;
        const double* e2 = frame + 3;
        const double* e3 = frame + 6;
        const double q1 = item[2], q2 = item[3], q3 = item[4];
        const int D = ModelDimension;
        const int vel = LayoutOffsets[BlkVelocity];
        // The load components refer to the local axes and are per unit length; each node receives
        // half the total. With q1 = 4, f = 0.5 and L = 3 the member receives 6 along e1, 3 at each
        // node.
        for (int a = 0; a < 2; a++)
            for (int i = 0; i < D; i++)
                residual[a * NV + vel + i] += (q1 * e1[i] + q2 * e2[i] + q3 * e3[i]) * f * L * 0.5;
        if (rod || !SwRotVelocity)
            continue;
        // Fixed-end moments of beams: +m at node 1, -m at node 2.
        const double m = f * L * L / 12;
        double moment[3];
        // A load along e2 turns the ends about e3, and one along e3 turns them about e2 with the
        // opposite sign. With q2 = 12, L = 2 and f = 1, the moment is 4 about e3.
        for (int i = 0; i < 3; i++)
            moment[i] = m * q2 * e3[i] - m * q3 * e2[i];
        const int rot = LayoutOffsets[BlkRotVelocity];
        for (int a = 0; a < 2; a++) {
            const double sign = a == 0 ? 1.0 : -1.0;
            // In two dimensions a node has a single rotation, about the axis normal to the plane,
            // so the third component alone is added.
            if (D == 2)
                residual[a * NV + rot] += sign * moment[2];
            else
                for (int i = 0; i < 3; i++)
                    residual[a * NV + rot + i] += sign * moment[i];
        }
    }
}

// Adds conduction for one scalar unknown at offset place within each node. K is the negative
// derivative of R for the flux and rate terms; sources and Joule heat go into R alone. The flux is
// formed from the first two nodes and the volume is halved, so nodes is expected to be 2, as both
// calls below pass.
void ElemAxialConduction(double conductance, double V, double rho, double c, double s, double j,
                         int nodes, int place, int jouleTarget, double dt, const double* U1,
                         const double* U0, double* K, double* M, double* R, double* D) {
    const int order = nodes * NV;
    const bool dynamic = ElemSettings.dynamicStep != 0;
    const double m = V * 0.5 * rho;
    const double o = m * c;
    double heat = 0.0;
    if (jouleTarget >= 0 && j != 0.0 && ModelSwitchOf(SwVoltage)) {
        const int phi = LayoutOffsets[BlkVoltage];
        const double dv = U1[phi] - U1[NVT + phi];
        // Half of the member's heat, added unsigned to both nodes because it does not depend on
        // the current's direction. With j = 1, conductance 2 and a voltage difference of 3 the
        // total is 18, so 9 per node.
        heat = j * conductance * dv * dv * 0.5;
    }
    const double du = U1[place] - U1[NVT + place];
    for (int a = 0; a < nodes; a++) {
        const double sign = a == 0 ? 1.0 : -1.0;
        const int row = a * NV + place;
        // The flux leaves the node with the higher value and enters the other, so the two
        // contributions cancel in the sum.
        R[row] -= sign * conductance * du;
        if (dynamic && dt > 0)
            R[row] -= (U1[a * NVT + place] - U0[a * NVT + place]) * o / dt;
        if (s != 0.0)
            R[row] += s * V * 0.5;
        if (jouleTarget >= 0 && heat != 0.0)
            R[a * NV + jouleTarget] += heat;
        for (int b = 0; b < nodes; b++) {
            const int col = b * NV + place;
            double k = a == b ? conductance : -conductance;
            // Capacity is lumped, so it touches the diagonal alone, under the same condition as
            // the rate term in R; the two must change together to keep the tangent consistent.
            if (a == b && dynamic && dt > 0)
                k += o / dt;
            K[static_cast<size_t>(row) * order + col] += k;
            if (a == b)
                D[row] += k;
        }
        if (M && dt > 0)
            M[static_cast<size_t>(row) * order + row] += o / dt;
    }
}

// Runs the thermal and electric parts through ElemAxialConduction with conductance k A / L. L must
// be nonzero; ElemRod checks this before calling.
void ElemMemberConduction(const ElemMemberInput& in, const double* point, double A, double L,
                          double rho, double dt, const ElemMemberArrays& out) {
    auto prop = [&](int db, double fallback) {
        return ElemPropertyAt(db, in.material, in.element, point, fallback);
    };
    const bool hasTemp = ModelSwitchOf(SwTemperature) != 0;
    const int temp = LayoutOffsets[BlkTemperature];
    const double V = L * A;
    if (in.thermal && hasTemp) {
        const double k = prop(db_prop_thermal_conductivity, 0.0);
        const double capacity = prop(db_prop_thermal_capacity, 0.0);
        ElemAxialConduction(k * A / L, V, rho, capacity, prop(db_prop_thermal_volumeflux, 0.0), 0.0,
                            2, temp, -1, dt, in.U1, in.U0, out.stiffness, out.mass, out.residual,
                            out.diagonal);
    }
    if (in.electric && ModelSwitchOf(SwVoltage)) {
        const double sigma = prop(db_prop_electric_conductivity, 0.0);
        double joule = 0.0;
        int target = -1;
        // Joule heat needs a temperature row to go to, so it is set up only when the thermal field
        // is active too; otherwise target stays -1 and the heat is left out.
        if (in.thermal && hasTemp) {
            int count = 0;
            const double* j =
                MdbGetDoublesLen(db_prop_electric_jouletothermal, in.material, 0, &count);
            if (j && count > 0) {
                joule = j[0];
                target = temp;
            }
        }
        // The capacity is passed as 0, so the voltage equation gets no rate term even in a dynamic
        // step.
        ElemAxialConduction(sigma * A / L, V, rho, 0.0, prop(db_prop_electric_volumecharge, 0.0),
                            joule, 2, LayoutOffsets[BlkVoltage], target, dt, in.U1, in.U0,
                            out.stiffness, out.mass, out.residual, out.diagonal);
    }
}
