// Least-squares boundary rows and the field boundary kernel.
//
// Keeps no state: every call builds its rows in the calling thread's scratch and adds into
// the caller's element arrays. The scaling makes every non-zero row count with the same
// net weight 1 / q^2 (q its largest entry before scaling), so a condition's share does not
// depend on the size of the face, of the element or of the material constants in it.
//
// The field boundary kernel runs once per point of the face rule. The far-field and magnet
// rows live at the element's own points, so each run adds them with the point's share of
// the face rule (the shares of one face sum to 1): every element point's rows enter once per
// face, on a one-point tetra4 face as on a 2 x 2 hexa8 face. The inflow and outflow rows are
// tractions and a normal velocity on the boundary: they are written at the face point itself
// (the element's shape functions located there by Newton's method), so that a flow that
// meets them exactly on the boundary, such as a fully developed channel flow, is reproduced;
// written at the element's inner points they would tie the boundary pressure to the
// pressure inside the element.
#include "physics/bc_lsq.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/gauss.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "elements/geometry.h"
#include "elements/topo.h"
#include "elements/prop.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kLinkDuplicate = 8;
constexpr int kLinkInterface = 4;

int width() {
    return LayoutWidth > 0 ? LayoutWidth : 1;
}

double materialValue(int db, int material, int element, const double* pointValues) {
    double v[64];
    int count = 0;
    if (material < 0 || MdbRecordLength(db, material, 0) > 64 ||
        ElemLookupProperty(db, material, element, pointValues, v, &count) != 1 || count < 1)
        return 0.0;
    return v[0];
}

// True when any of the node's flags (database 249) in [first, first + count) is set.
bool fixedAmong(int node, int first, int count) {
    int length = 0;
    const int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &length);
    if (!flags)
        return false;
    for (int s = first; s < first + count; ++s)
        if (s >= 0 && s < length && flags[s] != 0)
            return true;
    return false;
}

// Shape values, spatial derivatives and position of point q of `rule` at the natural point
// xi; *det the Jacobian determinant. False for a type without shape functions here.
bool evaluatePoint(int type, int ownNodeCount, const double* coordinates, const double* xi,
                   BcElementRuleResult& rule, int q, double* det) {
    const int D = ModelDimension;
    double dNat[3 * kBcRuleMaxNodes];
    const int nat = ElemNaturalShape(type, xi, rule.N[q], dNat);
    if (nat <= 0 || nat > ownNodeCount)
        return false;
    double J[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1}, Jinv[9];
    const int order = D == 3 ? 3 : 2;
    for (int r = 0; r < order; ++r)
        for (int c = 0; c < order; ++c) {
            double s = 0.0;
            for (int a = 0; a < nat; ++a)
                s += dNat[r * nat + a] * coordinates[a * D + c];
            J[r * order + c] = s;
        }
    MatInverse(J, Jinv, det, order);
    for (int k = 0; k < 3; ++k)
        rule.x[q][k] = 0.0;
    for (int a = 0; a < nat; ++a) {
        for (int g = 0; g < 3; ++g) {
            double s = 0.0;
            if (g < order)
                for (int r = 0; r < order; ++r)
                    s += Jinv[g * order + r] * dNat[r * nat + a];
            rule.dN[q][g][a] = s;
        }
        for (int k = 0; k < D; ++k)
            rule.x[q][k] += rule.N[q][a] * coordinates[a * D + k];
    }
    for (int a = nat; a < ownNodeCount && a < kBcRuleMaxNodes; ++a) {
        rule.N[q][a] = 0.0;
        for (int g = 0; g < 3; ++g)
            rule.dN[q][g][a] = 0.0;
    }
    return true;
}

// The element's shape functions at the physical point x (inside or on the boundary of the
// element): the natural coordinates by Newton's method from the element centre, then
// evaluatePoint into point 0 of `rule`. False when the type has no shape functions here or
// the iteration does not settle.
bool pointAtPosition(int type, int ownNodeCount, const double* coordinates, const double* x,
                     BcElementRuleResult& rule) {
    const int D = ModelDimension;
    double xi[3] = {0, 0, 0};
    if (type == db_tri3 || type == db_tri6)
        xi[0] = xi[1] = 1.0 / 3.0;
    else if (type == db_tetra4 || type == db_tetra10)
        xi[0] = xi[1] = xi[2] = 0.25;
    double size = 0.0;
    for (int a = 0; a < ownNodeCount; ++a)
        for (int k = 0; k < D; ++k)
            size = std::fmax(size, std::fabs(coordinates[a * D + k] - coordinates[k]));
    for (int iteration = 0; iteration < 30; ++iteration) {
        double det = 0.0;
        if (!evaluatePoint(type, ownNodeCount, coordinates, xi, rule, 0, &det) || det == 0.0)
            return false;
        double r[3] = {0, 0, 0}, norm = 0.0;
        for (int k = 0; k < D; ++k) {
            r[k] = x[k] - rule.x[0][k];
            norm = std::fmax(norm, std::fabs(r[k]));
        }
        if (norm <= 1e-14 * (size > 0.0 ? size : 1.0))
            return true;
        // dxi = J^-T r, with the spatial derivatives dN/dx = J^-1 dN/dxi: J^-T is recovered
        // from the derivatives of the natural coordinates, d xi_r / d x_c.
        double dNat[3 * kBcRuleMaxNodes], N[kBcRuleMaxNodes];
        const int nat = ElemNaturalShape(type, xi, N, dNat);
        double J[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1}, Jinv[9], d = 0.0;
        const int order = D == 3 ? 3 : 2;
        for (int rr = 0; rr < order; ++rr)
            for (int c = 0; c < order; ++c) {
                double s = 0.0;
                for (int a = 0; a < nat; ++a)
                    s += dNat[rr * nat + a] * coordinates[a * D + c];
                J[rr * order + c] = s;
            }
        MatInverse(J, Jinv, &d, order);
        for (int rr = 0; rr < order; ++rr) {
            double s = 0.0;
            for (int c = 0; c < order; ++c)
                s += Jinv[c * order + rr] * r[c];
            xi[rr] += s;
        }
    }
    return false;
}

} // namespace

// Row builders -----------------------------------------------------------------------------

void BcTractionRows2D(const double* n, double* M, double* b) {
    const double rows[6] = {n[0], n[1], 0.0, 0.0, n[0], n[1]};
    std::memcpy(M, rows, sizeof rows);
    std::memset(b, 0, 3 * sizeof(double));
}

void BcTractionRows3D(const double* n, double* M, double* b) {
    const double rows[18] = {n[0], n[1], n[2], 0.0,  0.0,  0.0, //
                             0.0,  n[0], 0.0,  n[1], n[2], 0.0, //
                             0.0,  0.0,  n[0], 0.0,  n[1], n[2]};
    std::memcpy(M, rows, sizeof rows);
    std::memset(b, 0, 6 * sizeof(double));
}

void BcNormalRow2D(const double* n, double* M) {
    M[0] = n[0];
    M[1] = n[1];
}

void BcNormalRow3D(const double* n, double* M) {
    for (int k = 0; k < 3; ++k)
        M[k] = M[3 + k] = n[k];
}

void BcTangentRow2D(const double* n, double* M) {
    M[0] = -n[1];
    M[1] = n[0];
}

void BcCrossRows3D(const double* n, double* M) {
    std::memset(M, 0, 36 * sizeof(double));
    const double rows[9] = {0.0, -n[2], n[1], n[2], 0.0, -n[0], -n[1], n[0], 0.0};
    std::memcpy(M, rows, sizeof rows);
}

void BcInterfaceRows2D(int rowLength, const double* n, double* M, double alpha, double beta) {
    std::memset(M, 0, 2 * rowLength * sizeof(double));
    M[0] = -n[1], M[1] = n[0], M[2] = n[1], M[3] = -n[0];
    double* r = M + rowLength;
    r[0] = alpha * n[0], r[1] = alpha * n[1], r[2] = -beta * n[0], r[3] = -beta * n[1];
}

void BcInterfaceRows3D(int rows, int columns, const double* n, double* M, double mu, double mu2,
                       double eps, double eps2) {
    std::memset(M, 0, static_cast<size_t>(rows) * columns * sizeof(double));
    double cross[36];
    BcCrossRows3D(n, cross);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double c = cross[i * 3 + j];
            M[i * columns + j] = c;            // own H
            M[i * columns + 6 + j] = -c;       // twin H
            M[(3 + i) * columns + 3 + j] = c;  // own E
            M[(3 + i) * columns + 9 + j] = -c; // twin E
        }
    for (int j = 0; j < 3; ++j) {
        M[6 * columns + j] = mu * n[j];
        M[6 * columns + 6 + j] = -mu2 * n[j];
        M[7 * columns + 3 + j] = eps * n[j];
        M[7 * columns + 9 + j] = -eps2 * n[j];
    }
}

// Assembly ---------------------------------------------------------------------------------

void BcLsqAssemble(double* K, double* b, const double* u, int rows, int columns, const int* place,
                   double omega, double weight, int order, double* matrix, double* residual) {
    if (!(omega > 0.0) || rows <= 0 || columns <= 0)
        return;
    const double root = std::sqrt(omega);
    for (int k = 0; k < rows; ++k) {
        double* row = K + static_cast<size_t>(k) * columns;
        double q = 0.0;
        for (int j = 0; j < columns; ++j)
            q = std::fmax(q, std::fabs(row[j]));
        if (q > 0.0) {
            const double s = 1.0 / q / root;
            for (int j = 0; j < columns; ++j)
                row[j] *= s;
            b[k] *= s;
        }
    }
    thread_local std::vector<double> A, g;
    const size_t square = static_cast<size_t>(columns) * columns;
    if (A.size() < square)
        A.resize(square);
    if (g.size() < static_cast<size_t>(columns))
        g.resize(static_cast<size_t>(columns));
    MatMulSym(K, K, A.data(), rows, columns, columns);
    MatMulTN(K, b, g.data(), rows, columns, 1);
    for (int i = 0; i < columns; ++i) {
        const double* Ai = A.data() + static_cast<size_t>(i) * columns;
        double s = 0.0;
        for (int j = 0; j < columns; ++j)
            s += Ai[j] * u[j];
        g[static_cast<size_t>(i)] -= s;
    }
    for (int i = 0; i < columns; ++i) {
        const int pi = place[i];
        if (pi < 0)
            continue;
        residual[pi] += weight * g[static_cast<size_t>(i)];
        double* row = matrix + static_cast<size_t>(pi) * order;
        const double* Ai = A.data() + static_cast<size_t>(i) * columns;
        for (int j = 0; j < columns; ++j)
            if (place[j] >= 0)
                row[place[j]] += weight * Ai[j];
    }
}

// Element rule -----------------------------------------------------------------------------

int BcElementRule(int element, int type, int ownNodeCount, const double* coordinates, int face,
                  bool axisymmetric, BcElementRuleResult& rule) {
    rule.points = 0;
    double xi[kBcRuleMaxPoints][3] = {};
    double ruleWeight[kBcRuleMaxPoints] = {};
    double measure = 1.0;
    int per = 0;
    switch (type) {
    case db_quad4:
    case db_hexa8:
        per = 2;
        break;
    case db_quad9:
    case db_hexa27:
        per = 3;
        break;
    case db_quad16:
    case db_hexa64:
        per = 4;
        break;
    default:
        break;
    }
    int P = 0;
    if (per > 0) {
        const int dims = type == db_hexa8 || type == db_hexa27 || type == db_hexa64 ? 3 : 2;
        P = dims == 3 ? per * per * per : per * per;
        if (P > kBcRuleMaxPoints) {
            MsgPrint("Error! Integration order too large!");
            FatalStop(StopInput);
        }
        double g[5], h[5];
        GaussLegendreRule(per, g, h);
        int q = 0;
        for (int k = 0; k < (dims == 3 ? per : 1); ++k)
            for (int j = 0; j < per; ++j)
                for (int i = 0; i < per; ++i, ++q) {
                    xi[q][0] = g[i], xi[q][1] = g[j], xi[q][2] = dims == 3 ? g[k] : 0.0;
                    ruleWeight[q] = h[i] * h[j] * (dims == 3 ? h[k] : 1.0);
                }
        measure = dims == 3 ? 8.0 : 4.0;
    } else if (type == db_tri3 || type == db_tetra4) {
        // One point at the centroid of the face.
        int faces = 0, perFace = 0, corners = 0;
        const int *faceList = nullptr, *cornerList = nullptr;
        TopoGetFaces(type, &faces, &perFace, &faceList, &corners, &cornerList, 0, 0);
        if (face < 0 || face >= faces || perFace <= 0)
            return 0;
        double N[4] = {0, 0, 0, 0};
        for (int k = 0; k < perFace; ++k)
            N[faceList[face * perFace + k]] = 1.0 / perFace;
        // Natural coordinates from the shape values: tri3 N = (xi, eta, 1 - xi - eta),
        // tetra4 N = (1 - xi - eta - zeta, xi, eta, zeta).
        if (type == db_tri3)
            xi[0][0] = N[0], xi[0][1] = N[1];
        else
            xi[0][0] = N[1], xi[0][1] = N[2], xi[0][2] = N[3];
        ruleWeight[0] = 1.0;
        P = 1;
        measure = type == db_tri3 ? 0.5 : 1.0 / 6.0;
    } else if (type == db_tri6) {
        const double nodes[6][2] = {{1, 0}, {0.5, 0.5}, {0, 1}, {0.5, 0}, {0, 0.5}, {0, 0}};
        for (int q = 0; q < 6; ++q)
            xi[q][0] = nodes[q][0], xi[q][1] = nodes[q][1], ruleWeight[q] = 1.0 / 6.0;
        P = 6;
        measure = 0.5;
    } else if (type == db_tetra10) {
        const double a = 0.13819660112501, b = 0.585410196624968;
        const double pts[4][3] = {{a, a, a}, {b, a, a}, {a, b, a}, {a, a, b}};
        for (int q = 0; q < 4; ++q) {
            for (int k = 0; k < 3; ++k)
                xi[q][k] = pts[q][k];
            ruleWeight[q] = 0.25;
        }
        P = 4;
        measure = 1.0 / 6.0;
    } else {
        MdbReportMissing(db_elements, element, 0);
        return 0;
    }
    for (int q = 0; q < P; ++q) {
        double det = 0.0;
        if (!evaluatePoint(type, ownNodeCount, coordinates, xi[q], rule, q, &det))
            return 0;
        rule.weight[q] = ruleWeight[q] * std::fabs(det) * measure;
        if (axisymmetric)
            rule.weight[q] *= kTwoPi * rule.x[q][0];
    }
    rule.points = P;
    return 1;
}

// Flow rows --------------------------------------------------------------------------------

void BcFlowBoundaryRows(int rows, int columns, int normalFlag, double mu, double pi, double upsilon,
                        const double* n, double* Tx, double* Ty, double* Tz, double* T0,
                        double* b) {
    const int D = ModelDimension;
    const size_t size = static_cast<size_t>(rows) * columns;
    std::memset(Tx, 0, size * sizeof(double));
    std::memset(Ty, 0, size * sizeof(double));
    if (D == 3 && Tz)
        std::memset(Tz, 0, size * sizeof(double));
    std::memset(T0, 0, size * sizeof(double));
    std::memset(b, 0, static_cast<size_t>(rows) * sizeof(double));
    for (int k = 0; k < D && k < rows; ++k) {
        b[k] = pi * n[k];
        T0[k * columns + D] = -n[k];
        Tx[k * columns + k] = mu * n[0];
        Ty[k * columns + k] = mu * n[1];
        if (D == 3 && Tz)
            Tz[k * columns + k] = mu * n[2];
    }
    if (normalFlag && upsilon != 0.0 && rows > D) {
        b[D] = upsilon;
        for (int k = 0; k < D; ++k)
            T0[D * columns + k] = n[k];
    }
}

// Field boundary kernel --------------------------------------------------------------------

void BcFieldBoundaryKernel(const BcFieldPoint& F) {
    const int D = ModelDimension;
    const int own = F.ownNodeCount;
    if (own <= 0 || own > kBcRuleMaxNodes)
        return;
    const bool flow = F.kind == kw_bc_inflow || F.kind == kw_bc_outflow;
    thread_local BcElementRuleResult rule;
    double share = F.share;
    if (flow) {
        // The flow rows are conditions on the boundary: they are written at the face point
        // itself (the element's shape functions located there), with its measure t J w_p.
        if (!pointAtPosition(F.type, own, F.coordinates, F.x, rule))
            return;
        rule.points = 1;
        rule.weight[0] = F.pointMeasure;
        share = 1.0;
    } else if (!BcElementRule(F.element, F.type, own, F.coordinates, F.face, F.axisymmetric,
                              rule)) {
        return;
    }
    const double* n = F.normal;

    // Columns per node and their slots; the node map.
    int c = 0, rows = 0, slot[4] = {0, 0, 0, 0};
    std::vector<int> map(static_cast<size_t>(own));
    for (int l = 0; l < own; ++l)
        map[static_cast<size_t>(l)] = l;
    if (flow) {
        c = D + 1;
        for (int k = 0; k < D; ++k)
            slot[k] = LayoutOffsets[BlkVelocity] + k;
        slot[D] = LayoutOffsets[BlkPressure];
    } else {
        const int hFirst = LayoutOffsets[BlkMagneticIntensity];
        const int eFirst = LayoutOffsets[BlkMagneticElectricIntensity];
        const bool te = D == 2 && MdbHasRecord(db_opt_magnetics_transverseelectric, 0, 0);
        const int field = te ? eFirst : hFirst;
        c = D == 2 ? 2 : 3;
        for (int k = 0; k < c; ++k)
            slot[k] = field + k;
        rows = F.kind == kw_bc_em_magnethc && D == 2 ? 1 : c;
        // Skip test: every face node holds a fixed electromagnetic slot.
        bool allFixed = F.faceNodeCount > 0;
        for (int k = 0; k < F.faceNodeCount && allFixed; ++k)
            allFixed = fixedAmong(F.nodes[F.faceNodes[k]], hFirst, MagneticCount + ElectricCount);
        if (allFixed)
            return;
        for (int l = 0; l < own; ++l) {
            int length = 0;
            const int* r = MdbGetIntsLen(db_node_face_links, F.nodes[l], 0, &length);
            if (!r || length < 3 || (r[0] & kLinkDuplicate) == 0 || r[length - 1] == F.material)
                continue;
            const int twin = r[length - 2];
            int found = -1;
            for (int j = own; j < F.nodeCount && found < 0; ++j)
                if (F.nodes[j] == twin)
                    found = j;
            if (found < 0) {
                MsgPrintf("Error! The duplicate node %d of interface node %d is not in the "
                          "node set of element %d (boundary condition %d).\n",
                          twin, F.nodes[l], F.element, F.definition);
                FatalStop(StopInput);
            }
            map[static_cast<size_t>(l)] = found;
        }
    }

    // Flow constants.
    double mu = 0.0, rho = 0.0, p = 0.0, un = 0.0;
    if (flow) {
        const double* v0 = F.nodeValues;
        mu = materialValue(db_prop_viscosity, F.material, F.element, v0);
        rho = MdbHasRecord(db_prop_thermal_density, F.material, 0)
                  ? materialValue(db_prop_thermal_density, F.material, F.element, v0)
                  : materialValue(db_prop_mass_density, F.material, F.element, v0);
        p = F.valueCount > 0 ? F.values[0] : 0.0;
        un = F.valueCount > 1 ? F.values[1] : 0.0;
    }
    // The magnet values and the element's measure.
    double elementMeasure = 0.0;
    for (int j = 0; j < rule.points; ++j)
        elementMeasure += std::fabs(rule.weight[j]);
    double M[3] = {0, 0, 0};
    for (int k = 0; k < D && k < F.valueCount; ++k)
        M[k] = F.values[k];

    // Velocity columns of fluid-structure interface nodes take no part.
    const bool coupled = flow && FieldContinuum && FieldFlow;
    std::vector<int> place(static_cast<size_t>(own * c));
    for (int l = 0; l < own; ++l) {
        const int L = map[static_cast<size_t>(l)];
        bool interfaceNode = false;
        if (coupled) {
            const int* r = MdbGetInts(db_node_face_links, F.nodes[l], 0);
            interfaceNode = r && (r[0] & kLinkInterface);
        }
        for (int i = 0; i < c; ++i)
            place[static_cast<size_t>(l * c + i)] =
                interfaceNode && i < D ? -1 : L * NV + slot[i] / width();
    }
    const int order = F.nodeCount * NV;
    const int columns = own * c;
    std::vector<double> K, b(5), u(static_cast<size_t>(columns));
    for (int l = 0; l < own; ++l)
        for (int i = 0; i < c; ++i)
            u[static_cast<size_t>(l * c + i)] =
                F.nodeValues[static_cast<size_t>(map[static_cast<size_t>(l)]) * NVT + slot[i]];

    for (int j = 0; j < rule.points; ++j) {
        const double omega = rule.weight[j];
        if (!(std::fabs(omega) > 0.0))
            continue;
        const double* N = rule.N[j];
        const double* dX = rule.dN[j][0];
        const double* dY = rule.dN[j][1];
        const double* dZ = rule.dN[j][2];
        double T[4][4 * 4] = {};
        std::fill(b.begin(), b.end(), 0.0);
        if (flow) {
            double v[3] = {0, 0, 0}, vn = 0.0, v2 = 0.0;
            for (int k = 0; k < D; ++k) {
                for (int l = 0; l < own; ++l)
                    v[k] += N[l] * F.nodeValues[static_cast<size_t>(l) * NVT + slot[k]];
                vn += v[k] * n[k];
                v2 += v[k] * v[k];
            }
            const double pi0 = vn < 0.0 ? 0.5 * rho * v2 / (UnitGc != 0.0 ? UnitGc : 1.0) : 0.0;
            const double pi = pi0 - F.factor * p;
            const bool normal = std::fabs(un) > 1e-10;
            rows = normal ? D + 1 : D;
            const double upsilon =
                normal ? (F.kind == kw_bc_outflow ? F.factor * un : -F.factor * un) : 0.0;
            BcFlowBoundaryRows(rows, c, normal ? 1 : 0, mu, pi, upsilon, n, T[0], T[1], T[2], T[3],
                               b.data());
        }
        K.assign(static_cast<size_t>(rows) * columns, 0.0);
        for (int l = 0; l < own; ++l) {
            double* col = K.data() + l * c;
            if (flow) {
                for (int r = 0; r < rows; ++r)
                    for (int i = 0; i < c; ++i)
                        col[r * columns + i] = T[3][r * c + i] * N[l] + T[0][r * c + i] * dX[l] +
                                               T[1][r * c + i] * dY[l] +
                                               (D == 3 ? T[2][r * c + i] * dZ[l] : 0.0);
            } else if (F.kind == kw_bc_em_farfield) {
                const double* x = F.x;
                double R = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
                if (R == 0.0)
                    R = 1e-10;
                double value = N[l] / (2.0 * R);
                for (int g = 0; g < D; ++g)
                    value += n[g] * rule.dN[j][g][l];
                if (F.axisymmetric)
                    value += N[l] / std::fmax(x[0], 1e-10);
                for (int k = 0; k < rows; ++k)
                    col[k * columns + k] = value;
            } else if (D == 2) { // magnet, the curl of the planar field
                col[0] = -dY[l];
                col[1] = dX[l];
            } else {
                const double curl[9] = {0.0, -dZ[l], dY[l], dZ[l], 0.0, -dX[l], -dY[l], dX[l], 0.0};
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 3; ++i)
                        col[k * columns + i] = curl[k * 3 + i];
            }
        }
        if (F.kind == kw_bc_em_magnethc && elementMeasure > 0.0) {
            const double spread = F.faceMeasure / elementMeasure;
            if (D == 2) {
                b[0] = (n[1] * M[0] - M[1] * n[0]) * spread;
            } else {
                b[0] = (M[1] * n[2] - M[2] * n[1]) * spread;
                b[1] = (M[2] * n[0] - M[0] * n[2]) * spread;
                b[2] = (M[0] * n[1] - M[1] * n[0]) * spread;
            }
        }
        BcLsqAssemble(K.data(), b.data(), u.data(), rows, columns, place.data(), std::fabs(omega),
                      share * std::fabs(omega), order, F.matrix, F.residual);
    }
}
