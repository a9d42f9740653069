// Flow point kernel (incompressible flow by least squares) and the convection of heat by the
// flow velocity.
//
// Design note.
// At one integration point the Navier-Stokes equations are written as a first-order system
// A_x du/dx + A_y du/dy (+ A_z du/dz) + A_0 u = f in the unknowns of the point (velocity,
// pressure, vorticity omega = curl(u)/2, and with `opt_flow_lsthermal` temperature and heat
// flux), linearised about the current iterate (Newton form of the convective term). Over the
// element's nodes this gives the point matrix L (rows x n columns-per-node); every row is
// scaled to unit size (the continuity row further by its weight), and the point adds
// w L^T L to the stiffness and -w L^T (L u_e - f) to the residual: the gradient of the
// least-squares functional, so that the residual vanishes exactly when the linearised
// equations hold at the point. The matrix is symmetric positive semi-definite.
//
// Elements with the centre-point mark (quad4, hexa8) evaluate each column's shape values as a
// blend of the centre and point values, the blend fraction by column and step kind.
//
// Owns one global: ElemConvectionUpwind (read by the element tasks, written only between
// loops and by tests). Per-task scratch arrays are thread-local and grow to the largest
// element met; nothing else is kept between calls.
#include "elements/flow.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/timetab.h"
#include "elements/geometry.h" // ElemSettings
#include "elements/prop.h"

#include <algorithm>
#include <cmath>
#include <vector>

int ElemConvectionUpwind = 1;

void ElemResetConvection() { ElemConvectionUpwind = 1; }

namespace {

constexpr int W = kElemFlowWidth;

// Point fraction of the pressure and vorticity columns of centre-blended elements in steady
// runs without the heat rows. With 1e-5 the checkerboard modes of the vorticity (which no
// boundary condition holds) carry 1e-10 of the element's stiffness, and round-off in the
// elimination of the heavily weighted continuity rows then leaves their pivots at zero: the
// solver reports a singular matrix depending on the mesh size. 1e-3 keeps those pivots well
// clear (1e-6) and leaves the centre evaluation in effect.
constexpr double kSteadyPointFraction = 1e-3;

// Column layout of one dimension.
struct Columns {
    int D = 2;      // dimension
    int vort = 0;   // first vorticity column
    int vortN = 0;  // vorticity columns (1 or 3)
    int P = 0;      // pressure column
    int T = 0;      // temperature column
    int q = 0;      // first heat-flux column
    int count = 0;  // columns
    int rows = 0;   // rows
};

Columns columnsOf(int D, int heat) {
    Columns c;
    c.D = D;
    c.P = D;
    c.vort = D + 1;
    c.vortN = D == 3 ? 3 : 1;
    c.T = c.vort + c.vortN;
    c.q = c.T + 1;
    c.count = heat ? c.q + D : c.T;
    c.rows = D == 3 ? (heat ? 15 : 8) : (heat ? 8 : 4);
    return c;
}

double* matrixOf(ElemFlowSystem& s, int d) { return d == 0 ? s.Ax : d == 1 ? s.Ay : s.Az; }

// d/dx_d of column c in a gradient array.
double gradOf(const double* g, int d, int c) { return g[d * W + c]; }

// Sends six point values (a stress or strain group at `offset` of the node variables) to the
// nodes as their lumped projection: residual w N_a (value - nodal value) and diagonal w N_a at
// each node's slots, which the nodal update divides (these slots are not in the equations).
void projectToNodes(const ElemPointInput& in, ElemPointOutput& out, int offset,
                    const double* values) {
    for (int a = 0; a < in.n; a++) {
        if (std::fabs(in.N[a]) <= 1e-10)
            continue;
        for (int k = 0; k < 6; k++) {
            const int slot = offset + k;
            if (slot >= NV)
                continue;
            const int p = a * NV + slot;
            out.residual[p] += in.w * in.N[a] * (values[k] - in.U1[a * NVT + slot]);
            out.diagonal[p] += in.w * in.N[a];
        }
    }
}

// The momentum terms of a state that are not written as coefficients: rho'(u.grad)u_i +
// dp/dx_i + 2 mu (curl omega)_i, with the hoop term of axisymmetric models.
double momentumOperator(const ElemFlowState& s, const Columns& c, const double* u,
                        const double* g, int i) {
    double v = 0.0;
    for (int j = 0; j < c.D; j++)
        v += s.rho * u[j] * gradOf(g, j, i);
    v += gradOf(g, i, c.P);
    if (c.D == 2) {
        const int w = c.vort;
        v += i == 0 ? 2 * s.mu * gradOf(g, 1, w) : -2 * s.mu * gradOf(g, 0, w);
        if (i == 1 && s.axisymmetric)
            v -= 2 * s.mu * u[w] / s.r;
    } else {
        const int ox = c.vort, oy = c.vort + 1, oz = c.vort + 2;
        if (i == 0)
            v += 2 * s.mu * (gradOf(g, 1, oz) - gradOf(g, 2, oy));
        else if (i == 1)
            v += 2 * s.mu * (gradOf(g, 2, ox) - gradOf(g, 0, oz));
        else
            v += 2 * s.mu * (gradOf(g, 0, oy) - gradOf(g, 1, ox));
    }
    return v;
}

void buildSystem(const ElemFlowState& s, int D, ElemFlowSystem& out) {
    const bool heat = s.lsThermal && s.thermal;
    const Columns c = columnsOf(D, heat);
    out.rows = c.rows;
    out.columns = c.count;
    std::fill_n(out.Ax, W * W, 0.0);
    std::fill_n(out.Ay, W * W, 0.0);
    std::fill_n(out.Az, W * W, 0.0);
    std::fill_n(out.A0, W * W, 0.0);
    std::fill_n(out.f, W, 0.0);
    auto A = [&](int d, int row, int col) -> double& { return matrixOf(out, d)[row * W + col]; };
    auto A0 = [&](int row, int col) -> double& { return out.A0[row * W + col]; };
    const double* u = s.value;
    const double* g = s.grad;
    const double rho = s.rho; // rho' = rho / g_c
    const double mu = s.mu;
    // Transient steps weigh the end and the start of the increment alike (trapezoidal rule,
    // multiplied through by 2): the loads count twice, the body load of the start taken as
    // the current one.
    const double loadFactor = s.dynamic ? 2.0 : 1.0;

    // Continuity: div u = 0.
    for (int i = 0; i < D; i++)
        A(i, 0, i) = 1.0;
    if (s.axisymmetric && D == 2)
        A0(0, 0) = 1.0 / s.r;

    // Momentum: rho'(u.grad)u_i + dp/dx_i + 2 mu (curl omega)_i = rho' b_i.
    for (int i = 0; i < D; i++) {
        const int row = 1 + i;
        double convective = 0.0;
        for (int j = 0; j < D; j++) {
            A(j, row, i) += rho * u[j];
            A0(row, j) += rho * gradOf(g, j, i);
            convective += rho * u[j] * gradOf(g, j, i);
        }
        A(i, row, c.P) = 1.0;
        if (D == 2) {
            if (i == 0) {
                A(1, row, c.vort) = 2 * mu;
            } else {
                A(0, row, c.vort) = -2 * mu;
                if (s.axisymmetric)
                    A0(row, c.vort) = -2 * mu / s.r;
            }
        } else {
            const int ox = c.vort, oy = c.vort + 1, oz = c.vort + 2;
            if (i == 0) {
                A(1, row, oz) = 2 * mu;
                A(2, row, oy) = -2 * mu;
            } else if (i == 1) {
                A(2, row, ox) = 2 * mu;
                A(0, row, oz) = -2 * mu;
            } else {
                A(0, row, oy) = 2 * mu;
                A(1, row, ox) = -2 * mu;
            }
        }
        out.f[row] = convective + loadFactor * rho * s.b[i];
        if (s.thermal && !s.lsThermal) {
            // Boussinesq buoyancy of the current temperature.
            out.f[row] -= loadFactor * rho * s.alpha * (s.temperature - s.Tref) * s.b[i];
        } else if (heat) {
            A0(row, c.T) = loadFactor * rho * s.alpha * s.b[i];
            out.f[row] += loadFactor * rho * s.alpha * s.Tref * s.b[i];
        }
        if (s.dynamic && s.dt > 0.0) {
            // 2 rho'(u_i - u_s,i)/dt + N(u) + N(u_s): the start terms go to the right, the
            // rate term to the diagonal (its current part) and the right (its start part).
            A0(row, i) += 2 * rho / s.dt;
            out.f[row] += 2 * rho * s.start[i] / s.dt -
                          momentumOperator(s, c, s.start, s.startGrad, i);
        }
    }

    // Vorticity: omega = curl(u) / 2.
    if (D == 2) {
        const int row = 3;
        A0(row, c.vort) = 1.0;
        A(0, row, 1) = -0.5;
        A(1, row, 0) = 0.5;
    } else {
        const int rx = 4, ry = 5, rz = 6;
        A0(rx, c.vort) = A0(ry, c.vort + 1) = A0(rz, c.vort + 2) = 1.0;
        A(1, rx, 2) = -0.5;
        A(2, rx, 1) = 0.5;
        A(0, ry, 2) = 0.5;
        A(2, ry, 0) = -0.5;
        A(0, rz, 1) = -0.5;
        A(1, rz, 0) = 0.5;
        // div omega = 0.
        for (int i = 0; i < 3; i++)
            A(i, 7, c.vort + i) = 1.0;
    }
    if (!heat)
        return;

    // Energy: rho c (u.grad T) + div q = 0, Newton-linearised.
    const int e = D == 2 ? 4 : 8;
    const double rc = s.gc * rho * s.c;
    double uGradT = 0.0;
    for (int j = 0; j < D; j++) {
        A(j, e, c.T) = rc * u[j];
        A(j, e, c.q + j) = 1.0;
        A0(e, j) = rc * gradOf(g, j, c.T);
        uGradT += u[j] * gradOf(g, j, c.T);
    }
    out.f[e] = rc * uGradT;
    if (s.axisymmetric && D == 2)
        A0(e, c.q) = 1.0 / s.r;
    if (s.dynamic && s.dt > 0.0) {
        A0(e, c.T) += rc / s.dt;
        out.f[e] += rc * s.start[c.T] / s.dt;
    }
    // Fourier's law: q_j + k dT/dx_j = 0.
    for (int j = 0; j < D; j++) {
        A(j, e + 1 + j, c.T) = s.k;
        A0(e + 1 + j, c.q + j) = 1.0;
    }
    // The flux is a gradient: curl q = 0.
    const int cr = e + 1 + D;
    if (D == 2) {
        A(1, cr, c.q) = 1.0;
        A(0, cr, c.q + 1) = -1.0;
    } else {
        A(1, cr, c.q + 2) = 1.0;
        A(2, cr, c.q + 1) = -1.0;
        A(2, cr + 1, c.q) = 1.0;
        A(0, cr + 1, c.q + 2) = -1.0;
        A(0, cr + 2, c.q + 1) = 1.0;
        A(1, cr + 2, c.q) = -1.0;
    }
}

// Node a is a fluid node on a fluid-structure interface.
bool interfaceNode(const ElemPointOutput& out, int a) {
    if (!(FieldContinuum && FieldFlow) || !out.nodes)
        return false;
    int length = 0;
    const int* links = MdbGetIntsLen(db_node_face_links, out.nodes[a], 0, &length);
    return links && length > 0 && (links[0] & 4) != 0;
}

// Per-task scratch of the kernel.
struct FlowScratch {
    std::vector<double> L, R, ue; // point matrix, scaled row residuals, element values
    std::vector<int> slot;        // element-array place of every column
    std::vector<char> frozen;     // columns of interface velocity slots
};
thread_local FlowScratch scratch;

} // namespace

void ElemFlowOperator2D(const ElemFlowState& s, ElemFlowSystem& out) { buildSystem(s, 2, out); }
void ElemFlowOperator3D(const ElemFlowState& s, ElemFlowSystem& out) { buildSystem(s, 3, out); }

double ElemFlowContinuityWeight(double rho, double mu, int thermal) {
    const double R = mu > 0.0 ? rho / mu : HUGE_VAL;
    if (!thermal)
        return std::clamp(R, 100.0, 2000.0);
    if (R > 100000.0)
        return 10000.0;
    if (R > 50000.0)
        return 15000.0;
    if (R > 10000.0)
        return 10000.0;
    if (R < 100.0)
        return 100.0;
    return R;
}

void ElemFlowPoint(const ElemPointInput& in, const ElemFlowCentre& centre, ElemPointOutput& out) {
    const int D = ModelDimension;
    const int n = in.n;
    const int order = n * NV;
    const double w = in.w;
    const bool thermal = in.thermalMaterial != 0;
    const bool heat = FlowLsThermal && thermal;
    const Columns c = columnsOf(D, heat);
    const int M = n * c.count;

    // Slots of the columns in the node variable list.
    int slotOf[W];
    for (int i = 0; i < D; i++)
        slotOf[i] = LayoutOffsets[BlkVelocity] + i;
    slotOf[c.P] = LayoutOffsets[BlkPressure];
    for (int i = 0; i < c.vortN; i++)
        slotOf[c.vort + i] = LayoutOffsets[BlkVorticity] + i;
    if (heat) {
        slotOf[c.T] = LayoutOffsets[BlkTemperature];
        for (int i = 0; i < D; i++)
            slotOf[c.q + i] = LayoutOffsets[BlkHeatFluxUnknowns] + i;
    }

    // Material, body load and increment.
    const double* dtRecord = MdbGetDoubles(db_time_increment, 0, 1);
    if (!dtRecord)
        MdbReportMissing(db_time_increment, 0, 1);
    ElemFlowState s;
    s.dt = dtRecord[0];
    s.dynamic = ElemSettings.dynamicStep != 0;
    s.gc = UnitGc > 0.0 ? UnitGc : 1.0;
    s.mu = ElemPropertyAt(db_prop_viscosity, in, 0.0);
    double rho = 0.0;
    if (ModelSwitchOf(SwDensity)) {
        rho = std::max(0.0, in.values[LayoutOffsets[BlkDensity]]);
    } else {
        bool found = false;
        rho = ElemPropertyAt(db_prop_thermal_density, in, 0.0, &found);
        if (!found)
            rho = ElemPropertyAt(db_prop_mass_density, in, 0.0);
    }
    s.rho = rho / s.gc;
    s.thermal = thermal;
    s.lsThermal = FlowLsThermal;
    if (thermal) {
        s.alpha = ElemPropertyAt(db_prop_thermal_expansion, in, 0.0);
        s.Tref = ElemPropertyAt(db_prop_thermal_expansion_ref, in, 0.0);
        s.k = ElemPropertyAt(db_prop_thermal_conductivity, in, 0.0);
        s.c = ElemPropertyAt(db_prop_thermal_capacity, in, 0.0);
        if (ModelSwitchOf(SwTemperature))
            s.temperature = in.values[LayoutOffsets[BlkTemperature]];
    }
    {
        double velocity[3] = {0, 0, 0};
        for (int i = 0; i < D; i++)
            velocity[i] = in.values[slotOf[i]];
        double b[3] = {0, 0, 0};
        BodyAccelVector(b, in.coords);
        RotatingFrameForce(b, velocity);
        for (int i = 0; i < 3; i++)
            s.b[i] = b[i] * s.gc;
    }
    s.axisymmetric = MdbHasRecord(db_opt_axisymmetric, 0, 0) && D == 2;
    s.r = s.axisymmetric && in.coords[0] > 0.0 ? in.coords[0] : 1.0;
    for (int j = 0; j < c.count; j++) {
        s.value[j] = in.values[slotOf[j]];
        s.start[j] = in.startValues[slotOf[j]];
        for (int d = 0; d < D; d++) {
            s.grad[d * W + j] = in.grad[d * NVT + slotOf[j]];
            s.startGrad[d * W + j] = in.gradStart[d * NVT + slotOf[j]];
        }
    }

    ElemFlowSystem sys;
    buildSystem(s, D, sys);
    const int rows = sys.rows;

    // Blend fractions of the point values by column (the rest is taken at the centre).
    double beta[W];
    for (int j = 0; j < c.count; j++) {
        const bool velocity = j < D, pressure = j == c.P;
        if (s.dynamic)
            beta[j] = velocity ? 0.5 : pressure ? 0.25 : 0.5;
        else if (FlowLsThermal)
            beta[j] = velocity ? 0.005 : 0.05;
        else
            beta[j] = velocity ? 0.5 : kSteadyPointFraction;
    }
    const bool blend = centre.N && centre.dN;

    // Point matrix L (rows x M, node-major columns).
    FlowScratch& sc = scratch;
    sc.L.assign(static_cast<size_t>(rows) * M, 0.0);
    sc.R.assign(static_cast<size_t>(rows), 0.0);
    const double* Ad[3] = {sys.Ax, sys.Ay, sys.Az};
    for (int k = 0; k < n; k++)
        for (int j = 0; j < c.count; j++) {
            double Nk = in.N[k], dNk[3] = {0, 0, 0};
            for (int d = 0; d < D; d++)
                dNk[d] = in.dN[d * n + k];
            if (blend) {
                Nk = (1 - beta[j]) * centre.N[k] + beta[j] * Nk;
                for (int d = 0; d < D; d++)
                    dNk[d] = (1 - beta[j]) * centre.dN[d * n + k] + beta[j] * dNk[d];
            }
            for (int i = 0; i < rows; i++) {
                double v = sys.A0[i * W + j] * Nk;
                for (int d = 0; d < D; d++)
                    v += Ad[d][i * W + j] * dNk[d];
                sc.L[static_cast<size_t>(i) * M + k * c.count + j] = v;
            }
        }

    // Row scaling; the continuity row further by its weight.
    double scale[W];
    const double rootW = w > 0.0 ? std::sqrt(w) : 1.0;
    const double rc = ElemFlowContinuityWeight(rho, s.mu, thermal);
    for (int i = 0; i < rows; i++) {
        double g = 0.001 * std::fabs(sys.f[i]);
        const double* Li = sc.L.data() + static_cast<size_t>(i) * M;
        for (int m = 0; m < M; m++)
            g = std::max(g, std::fabs(Li[m]));
        scale[i] = 1.0;
        if (g > 0.0) {
            scale[i] = 1.0 / (g * rootW);
            if (i == 0)
                scale[i] *= rc;
        }
        double* row = sc.L.data() + static_cast<size_t>(i) * M;
        for (int m = 0; m < M; m++)
            row[m] *= scale[i];
        sys.f[i] *= scale[i];
    }

    // Element values of the columns; interface velocities as increments.
    sc.slot.assign(static_cast<size_t>(M), 0);
    sc.frozen.assign(static_cast<size_t>(M), 0);
    sc.ue.assign(static_cast<size_t>(M), 0.0);
    double* ue = sc.ue.data();
    for (int k = 0; k < n; k++) {
        const bool interface = interfaceNode(out, k);
        for (int j = 0; j < c.count; j++) {
            const int m = k * c.count + j;
            const int place = k * NVT + slotOf[j];
            sc.slot[m] = k * NV + slotOf[j];
            ue[m] = in.U1[place];
            if (interface && j < D) {
                ue[m] -= in.U0[place];
                sc.frozen[m] = 1;
            }
        }
    }
    // R = L u_e - f (scaled rows).
    for (int i = 0; i < rows; i++) {
        const double* Li = sc.L.data() + static_cast<size_t>(i) * M;
        double v = -sys.f[i];
        for (int m = 0; m < M; m++)
            v += Li[m] * ue[m];
        sc.R[i] = v;
    }

    // Assembly: residual -= w L^T R, stiffness += w L^T L.
    const double half = 0.5 * n;
    for (int mp = 0; mp < M; mp++) {
        const int p = sc.slot[mp];
        if (sc.frozen[mp]) {
            // Interface velocity rows take the unscaled momentum residual of their direction.
            const int k = mp / c.count, j = mp % c.count;
            const int row = 1 + j;
            out.residual[p] += w * in.N[k] * sc.R[row] / scale[row];
            out.stiffness[static_cast<size_t>(p) * order + p] += 1e-19;
            out.diagonal[p] += 1e-19;
            continue;
        }
        double q = 0.0;
        for (int i = 0; i < rows; i++)
            q += sc.L[static_cast<size_t>(i) * M + mp] * sc.R[i];
        out.residual[p] -= w * q;
        double* Krow = out.stiffness + static_cast<size_t>(p) * order;
        for (int mq = 0; mq < M; mq++) {
            if (sc.frozen[mq])
                continue;
            double kv = 0.0;
            for (int i = 0; i < rows; i++)
                kv += sc.L[static_cast<size_t>(i) * M + mp] * sc.L[static_cast<size_t>(i) * M + mq];
            Krow[sc.slot[mq]] += w * kv;
            if (mq == mp)
                out.diagonal[p] += half * w * kv;
        }
    }

    // Stress of the point: sigma = mu (grad u + grad u^T) - p I. The pressure acts in every
    // direction, also out of the plane of a plane flow.
    if (ModelSwitchOf(SwStress) && in.history) {
        double sigma[3][3] = {};
        for (int i = 0; i < D; i++)
            for (int j = 0; j < D; j++)
                sigma[i][j] = s.mu * (gradOf(s.grad, j, i) + gradOf(s.grad, i, j));
        for (int i = 0; i < 3; i++)
            sigma[i][i] -= s.value[c.P];
        if (s.axisymmetric)
            sigma[2][2] = 2 * s.mu * s.value[0] / s.r - s.value[c.P];
        double* h = in.history + LayoutOffsets[BlkStress];
        h[0] = sigma[0][0];
        h[1] = sigma[0][1];
        h[2] = sigma[0][2];
        h[3] = sigma[1][1];
        h[4] = sigma[1][2];
        h[5] = sigma[2][2];
        projectToNodes(in, out, LayoutOffsets[BlkStress], h);
    }
    // The strain group of a flow holds the rate of deformation d = (grad u + grad u^T)/2
    // (tensor shears), the measure the viscous stress is made of: sigma = 2 mu d - p I.
    if (ModelSwitchOf(SwTotalStrain) && in.history) {
        double* h = in.history + LayoutOffsets[BlkTotalStrain];
        static const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
        for (int k = 0; k < 6; k++) {
            const int i = pairs[k][0], j = pairs[k][1];
            h[k] = i < D && j < D ? 0.5 * (gradOf(s.grad, j, i) + gradOf(s.grad, i, j)) : 0.0;
        }
        if (s.axisymmetric)
            h[5] = s.value[0] / s.r;
        projectToNodes(in, out, LayoutOffsets[BlkTotalStrain], h);
    }
}

void ElemConvectionPoint(const ElemPointInput& in, double rhoC, const double* K,
                         ElemPointOutput& out) {
    const int D = ModelDimension;
    const int n = in.n;
    const int order = n * NV;
    const int vel = LayoutOffsets[BlkVelocity];
    const int temp = LayoutOffsets[BlkTemperature];
    if (rhoC == 0.0)
        return;
    for (int a = 0; a < n; a++) {
        if (interfaceNode(out, a))
            continue;
        double v[3] = {0, 0, 0}, speed2 = 0.0;
        for (int m = 0; m < D; m++) {
            v[m] = in.U1[a * NVT + vel + m];
            speed2 += v[m] * v[m];
        }
        if (speed2 == 0.0)
            continue;
        const double speed = std::sqrt(speed2);
        double weight = in.N[a];
        if (ElemConvectionUpwind) {
            // Element length along the flow and the conductivity along it.
            double sum = 0.0, vGradNa = 0.0, kAlong = 0.0;
            for (int b = 0; b < n; b++) {
                double vb = 0.0;
                for (int m = 0; m < D; m++)
                    vb += v[m] * in.dN[m * n + b];
                sum += std::fabs(vb);
                if (b == a)
                    vGradNa = vb;
            }
            for (int i = 0; i < D; i++)
                for (int j = 0; j < D; j++)
                    kAlong += v[i] * K[i * 3 + j] * v[j];
            kAlong /= speed2;
            if (sum > 0.0) {
                const double h = 2.0 * speed / sum;
                const double peclet =
                    kAlong >= 1e-10 ? std::fabs(rhoC) * speed * h / (2.0 * kAlong) : HUGE_VAL;
                const double alpha = peclet <= 3.0 ? peclet / 3.0 : 1.0;
                const double tau = alpha * h / (2.0 * speed);
                weight += tau * vGradNa;
            }
        }
        const int p = a * NV + temp;
        double vGradT = 0.0;
        for (int m = 0; m < D; m++)
            vGradT += v[m] * in.grad[m * NVT + temp];
        const double d = in.w * weight * rhoC;
        out.residual[p] -= d * vGradT;
        // The equation solvers take one triangle of a symmetric matrix: the stiffness gets
        // the symmetric part of the convection matrix (the residual keeps all of it, so the
        // converged temperatures are those of the full operator).
        for (int b = 0; b < n; b++) {
            double vb = 0.0;
            for (int m = 0; m < D; m++)
                vb += v[m] * in.dN[m * n + b];
            const int q = b * NV + temp;
            out.stiffness[static_cast<size_t>(p) * order + q] += 0.5 * d * vb;
            out.stiffness[static_cast<size_t>(q) * order + p] += 0.5 * d * vb;
        }
    }
}
