// Natural boundary loads of one element.
//
// Keeps no state: every call reads the element's condition list (database 233), the
// definitions it names and the node layout (221, 223), and adds the integrals of the
// Galerkin kinds over the element's faces and edges into the caller's arrays. The only
// shared value written is the resolved local edge of a [2, element, a, b, -1] item, which
// names a single element, so only that element's task writes it.
#include "physics/bcnatural.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/timetab.h"
#include "core/vec.h"
#include "elements/descriptor.h"
#include "elements/topo.h"
#include "physics/bc.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kKindDisplacement = 0x40000120;
constexpr int kKindVelocity = 0x40000133;
constexpr int kLeastSquaresFreeBoundary = 0x4000001D;
constexpr int kMagneticInterface = 0x4000001A;
constexpr double kPi = 3.14159265358979323846;

bool isShell(int type) { return type >= 18 && type <= 23; }

bool isSurfaceKind(int kind) {
    if (kind == kw_bc_pressure || kind == kw_bc_lorentz_surface ||
        kind == kw_bc_user_distributed || kind == kw_bc_fsinterface ||
        (kind >= kw_bc_em_farfield && kind <= kMagneticInterface) || kind == kw_bc_outflow ||
        kind == kw_bc_inflow)
        return true;
    return LeastSquares && (kind == kw_bc_force || kind == kLeastSquaresFreeBoundary);
}

[[noreturn]] void notAvailable(const char* what, int definition) {
    MsgPrintf("\nBoundary condition %d needs %s, which is not available in this version of "
              "the solver.\n",
              definition, what);
    FatalStop(StopInput);
}

// Everything one integration needs about the definition being applied.
struct Load {
    int index = 0;
    int kind = 0;
    bool local = false;
    bool arc = false;
    double factor = 1.0;
    const double* values = nullptr;
    int valueCount = 0;
    const int* variables = nullptr;
    int variableCount = 0;
    const int* codes = nullptr;
    const int* kinds = nullptr;
    int slots = 0;
};

// The element's arrays and geometry.
struct Element {
    int number = 0;
    int type = 0;
    int nodeCount = 0;
    const int* nodes = nullptr;
    const double* X = nullptr;
    const double* values = nullptr;
    double* diagonal = nullptr;
    double* matrix = nullptr;
    double* residual = nullptr;
    double thickness = 1.0;
    bool axisymmetric = false;
};

int slotOf(const Load& L, int code) {
    for (int s = 0; s < L.slots; ++s)
        if (AbsInt(L.codes[s]) == AbsInt(code))
            return s;
    return -1;
}

int width() { return LayoutWidth > 0 ? LayoutWidth : 1; }

void addLoad(const Element& E, int node, int slot, double amount) {
    E.residual[node * NV + slot / width()] += amount;
}

void addDiagonal(const Element& E, int node, int slot, double amount) {
    const int row = node * NV + slot / width();
    E.diagonal[row] += amount;
    const long n = static_cast<long>(E.nodeCount) * NV;
    E.matrix[row * n + row] += amount;
}

// The rule of one entity.
const ElementTypeDescriptor* ruleFor(int type, int entityNodes, bool edge) {
    if (ModelDimension == 2 || edge) {
        const bool full = ModelDimension == 2 && LeastSquares && entityNodes <= 3;
        return ElemLineDescriptor(entityNodes, full ? 0 : 1);
    }
    switch (type) {
    case 12:
        return entityNodes == 3 ? ElemDescTri3 : nullptr;
    case 13:
        return entityNodes == 6 ? ElemDescTri6 : nullptr;
    case 15:
        return entityNodes == 4 ? (LeastSquares ? ElemDescQuad4 : ElemDescQuad4Reduced) : nullptr;
    case 16:
        return entityNodes == 9 ? ElemDescQuad9 : nullptr;
    default:
        return entityNodes == 16 ? ElemDescQuad16 : nullptr;
    }
}

// Integrates one definition over one entity (local node list `ent` of m nodes).
void integrateEntity(const Element& E, const Load& L, const int* ent, int m, bool edge) {
    const ElementTypeDescriptor* rule = ruleFor(E.type, m, edge);
    if (rule == nullptr || rule->nodeCount != m)
        return;
    for (int a = 0; a < m; ++a)
        if (ent[a] < 0 || ent[a] >= E.nodeCount)
            return;
    const int D = ModelDimension;
    auto X = [&](int local, int k) { return k < D ? E.X[local * D + k] : 0.0; };
    const bool surface = isSurfaceKind(L.kind);
    if (LeastSquares &&
        (L.kind == kw_bc_force || L.kind == kw_bc_pressure || L.kind == kLeastSquaresFreeBoundary))
        notAvailable("the least-squares traction rows", L.index);
    if (L.kind >= kw_bc_em_farfield && L.kind <= kMagneticInterface) {
        if (LeastSquares)
            notAvailable("the least-squares field rows", L.index);
        return; // these kinds add nothing without the least-squares field formulation
    }
    if (L.kind == kw_bc_outflow || L.kind == kw_bc_inflow)
        notAvailable("the flow boundary kernel", L.index);

    const int velStart = LayoutOffsets[BlkVelocity];
    const int arcStart = ArcLengthActive ? LayoutOffsets[BlkArcLength] : -1;
    const int P = rule->ruleCount;
    for (int p = 0; p < P; ++p) {
        const double wp = rule->weights[p];
        const double* N = rule->shape[p];
        double x[3] = {0, 0, 0}, g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0};
        for (int a = 0; a < m; ++a)
            for (int k = 0; k < 3; ++k) {
                x[k] += N[a] * X(ent[a], k);
                g1[k] += rule->derivatives[p][0][a] * X(ent[a], k);
                g2[k] += rule->derivatives[p][1][a] * X(ent[a], k);
            }
        const double t = E.axisymmetric ? 2.0 * kPi * x[0] : E.thickness;
        double J = 0.0, n[3] = {0, 0, 0};
        if (D == 2) {
            J = std::sqrt(g1[0] * g1[0] + g1[1] * g1[1]);
            if (surface) {
                const double c[3] = {X(ent[m - 1], 0) - X(ent[0], 0),
                                     X(ent[m - 1], 1) - X(ent[0], 1), 0.0};
                const int i1 = std::min(m - 1, E.nodeCount - 1), i2 = std::min(m, E.nodeCount - 1);
                const double u[2] = {X(i1, 0) - X(0, 0), X(i1, 1) - X(0, 1)};
                const double v[2] = {X(i2, 0) - X(0, 0), X(i2, 1) - X(0, 1)};
                const double z = u[0] * v[1] - u[1] * v[0];
                n[0] = c[1] * z;
                n[1] = -c[0] * z;
                VecNormalize(n, 3);
            }
        } else if (!edge) {
            n[0] = g1[1] * g2[2] - g1[2] * g2[1];
            n[1] = g1[2] * g2[0] - g1[0] * g2[2];
            n[2] = g1[0] * g2[1] - g1[1] * g2[0];
            J = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (J > 0.0)
                for (double& v : n)
                    v /= J;
        } else {
            double c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = X(ent[m - 1], k) - X(ent[0], k);
            const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            J = wp > 0.0 ? len / (P * wp) : 0.0;
            if (surface) {
                const int mv = L.variableCount;
                if (L.valueCount < mv + 3 || J < 1e-20) {
                    MsgPrint("\n3D line pressure/surface charge needs additional orientation "
                             "point setting!");
                    FatalStop(StopInput);
                }
                const double* O = L.values + mv;
                double d[3], cd[3];
                for (int k = 0; k < 3; ++k)
                    d[k] = X(ent[0], k) - O[k];
                cd[0] = c[1] * d[2] - c[2] * d[1];
                cd[1] = c[2] * d[0] - c[0] * d[2];
                cd[2] = c[0] * d[1] - c[1] * d[0];
                n[0] = c[1] * cd[2] - c[2] * cd[1];
                n[1] = c[2] * cd[0] - c[0] * cd[2];
                n[2] = c[0] * cd[1] - c[1] * cd[0];
                VecNormalize(n, 3);
            }
        }
        for (int a = 0; a < m; ++a) {
            const int l = ent[a];
            const double ca = J * N[a] * t;
            const double* nodeVals = E.values + static_cast<long>(l) * NVT;
            const double lam = L.factor;
            switch (L.kind) {
            case kw_bc_convection:
            case kw_bc_flux:
            case kw_bc_radiation: {
                const int first = L.variableCount > 0 ? AbsInt(L.variables[0]) : 0;
                const bool electric = first == kw_voltage || first == kw_charge_density;
                const int slot = electric ? LayoutOffsets[BlkVoltage] : LayoutOffsets[BlkTemperature];
                if (slot < 0)
                    break;
                const double v0 = L.valueCount > 0 ? L.values[0] : 0.0;
                if (electric || L.kind == kw_bc_flux) {
                    addLoad(E, l, slot, v0 * lam * wp * ca);
                } else if (L.kind == kw_bc_convection) {
                    const double q = v0 * lam * wp * ca;
                    const double Tamb = L.valueCount > 1 ? L.values[1] : 0.0;
                    addLoad(E, l, slot, q * (Tamb - nodeVals[slot]));
                    addDiagonal(E, l, slot, q);
                } else {
                    if (L.valueCount < 6)
                        MdbReportMissing(db_bc_type_values, L.index, 1);
                    const double q = L.values[3] * L.values[2] * lam * wp * ca;
                    const double T0 = L.values[5];
                    const double ta = L.values[4] - T0, tn = nodeVals[slot] - T0;
                    const double four = 4.0;
                    const int three = 3, fourI = 4;
                    addLoad(E, l, slot, q * (PowInt(&ta, &fourI) - PowSafe(&tn, &four)));
                    addDiagonal(E, l, slot, 4.0 * q * PowInt(&tn, &three));
                }
                break;
            }
            case kw_bc_force:
                for (int i = 0; i < L.variableCount; ++i) {
                    const int s = slotOf(L, L.variables[i]);
                    if (s < 0) {
                        MsgPrint("The specified bc_type_variable is not part of the unknown!\n");
                        continue;
                    }
                    const int kind = AbsInt(L.kinds[s]);
                    int b = -1;
                    if (kind == kKindDisplacement)
                        b = LayoutOffsets[BlkDisplacement];
                    else if (kind == kKindVelocity)
                        b = LayoutOffsets[BlkVelocity];
                    if (b < 0 || velStart < 0)
                        continue;
                    if (L.local && MdbHasRecord(db_frames, E.nodes[l], 0))
                        notAvailable("local node frames", L.index);
                    const double f = i < L.valueCount ? L.values[i] : 0.0;
                    addLoad(E, l, velStart + s - b, lam * ca * wp * f);
                    if (L.arc && arcStart >= 0)
                        addLoad(E, l, arcStart + s - b, ca * wp * f);
                }
                break;
            case kw_bc_pressure:
            case kw_bc_fsinterface: {
                if (velStart < 0)
                    break;
                double pr = L.valueCount > 0 ? L.values[0] : 0.0;
                if (L.kind == kw_bc_fsinterface) {
                    const int ps = LayoutOffsets[BlkPressure];
                    pr = ps >= 0 ? nodeVals[ps] : 0.0;
                }
                for (int k = 0; k < D; ++k) {
                    addLoad(E, l, velStart + k * width(), -pr * wp * ca * n[k] * lam);
                    if (L.arc && arcStart >= 0)
                        addLoad(E, l, arcStart + k * width(), -pr * wp * ca * n[k]);
                }
                break;
            }
            case kw_bc_lorentz_surface: {
                if (velStart < 0)
                    break;
                const double qs = L.valueCount > 0 ? L.values[0] : 0.0;
                const int eb = LayoutOffsets[BlkElectricIntensity];
                const int gb = LayoutOffsets[BlkCurrentDensity];
                if (eb < 0)
                    break;
                double tau[3] = {0, 0, 0};
                const double* Ev = nodeVals + eb;
                if (std::fabs(qs) > 1e-50) {
                    for (int k = 0; k < D; ++k)
                        tau[k] = -qs * Ev[k];
                } else if (gb >= 0) {
                    const double* G = nodeVals + gb;
                    double eg = 0.0;
                    for (int k = 0; k < D; ++k)
                        eg += Ev[k] * G[k];
                    for (int i = 0; i < D; ++i)
                        for (int j = 0; j < D; ++j)
                            tau[i] += (Ev[i] * G[j] - (i == j ? 0.5 * eg : 0.0)) * n[j];
                }
                const int lb = LayoutOffsets[BlkLorentz];
                for (int k = 0; k < D; ++k) {
                    addLoad(E, l, velStart + k * width(), wp * ca * tau[k] * lam);
                    if (lb >= 0)
                        addLoad(E, l, lb + k * width(), wp * ca * tau[k] * lam);
                    if (L.arc && arcStart >= 0)
                        addLoad(E, l, arcStart + k * width(), wp * ca * tau[k]);
                }
                break;
            }
            default:
                break;
            }
        }
    }
}

} // namespace

void BcApplyNaturalLoads(int element, int elementType, int nodeCount, int /*ownNodeCount*/,
                         const int* nodes, int /*material*/, const int* list,
                         const double* coordinates, const double* nodeValues, double* diagonal,
                         double* matrix, double* residual, double& thickness,
                         unsigned char& shellFlag) {
    int faces = 0, per = 0, corners = 0;
    const int *faceList = nullptr, *cornerList = nullptr;
    TopoGetFaces(elementType, &faces, &per, &faceList, &corners, &cornerList, 0, 0);
    if (faces <= 0 || list == nullptr)
        return;
    Element E;
    E.number = element;
    E.type = elementType;
    E.nodeCount = nodeCount;
    E.nodes = nodes;
    E.X = coordinates;
    E.values = nodeValues;
    E.diagonal = diagonal;
    E.matrix = matrix;
    E.residual = residual;
    E.thickness = thickness;
    E.axisymmetric = MdbLastIndex(db_opt_axisymmetric, nullptr, 0) >= 0;
    const int D = ModelDimension;
    const int listLength = MdbRecordLength(db_element_conditions, element, 0);
    double factor = 1.0;
    for (int li = 0; li < listLength; ++li) {
        const int i = list[li];
        int* on = MdbGetInts(db_bc_condition, i, 0);
        if (on == nullptr || on[0] == 0)
            continue;
        int len = 0;
        if (double* at = MdbGetDoublesLen(db_bc_active_time, i, 0, &len)) {
            double v = 0.0;
            if (!TimeTableEval(at, len, &v, true, true) || !(v > 0.0))
                continue;
            factor = v;
        }
        if (double* tt = MdbGetDoublesLen(db_bc_time, i, 0, &len))
            TimeTableEval(tt, len, &factor, true, true);
        int tlen = 0;
        int* type = MdbGetIntsLen(db_bc_type, i, 0, &tlen);
        if (type == nullptr)
            MdbReportMissing(db_bc_type, i, 1);
        Load L;
        L.index = i;
        L.factor = factor;
        L.kind = AbsInt(type[0]);
        L.local = tlen >= 2 && type[tlen - 1] == kw_local;
        if (L.kind == kw_bc_view_radiation || L.kind == kw_bc_nodeapplied ||
            L.kind == kw_bc_nodefixed || L.kind == kw_bc_contact || L.kind == kw_bc_tie ||
            L.kind == kw_bc_constraint)
            continue;
        int glen = 0;
        int* g = MdbGetIntsLen(db_bc_geometry, i, 0, &glen);
        if (g == nullptr)
            MdbReportMissing(db_bc_geometry, i, 1);
        if (L.kind == kw_bc_em_magnethc)
            notAvailable("the magnet boundary kernel", i);
        for (int p = 0; p + 1 < glen; p += BcItemLength(g[p])) {
            const int code = g[p];
            std::vector<int> entities;
            bool handOff = false, matched = false, edge = false;
            int side = 1; // the face side marker handed to the shell face loads
            if (code == 0 && shellFlag && g[p + 1] == element) {
                matched = handOff = true;
            } else if (code == 1 && D == 3 && p + 2 < glen && g[p + 1] == element) {
                matched = true;
                side = g[p + 2];
                if (isShell(elementType))
                    handOff = true;
                else
                    entities.push_back(g[p + 2]);
            } else if (code == 2 && p + 4 < glen && g[p + 1] == element) {
                edge = D == 3;
                if (g[p + 4] < 0) {
                    int side = -1, count = 0, en[kTopoMaxEdgeNodes];
                    TopoGetElementEdgeNodes(element, g[p + 2], g[p + 3], &side, &count, en);
                    if (count > 0)
                        g[p + 4] = side;
                }
                if (g[p + 4] >= 0) {
                    matched = true;
                    entities.push_back(g[p + 4]);
                }
            } else if (code == 5 && D == 3 && MdbFindFaceElementEntry(g[p + 1], element) >= 0) {
                matched = handOff = shellFlag != 0;
            } else if (code == 7 && D == 3) {
                const int n = MdbRecordLength(db_faceelface, g[p + 1], 0);
                std::vector<int> f(n > 0 ? n : 1);
                const int k = TopoLookupPairs(g[p + 1], element, f.data());
                matched = k > 0;
                entities.assign(f.begin(), f.begin() + k);
            } else if (code == 9) {
                const int n = MdbRecordLength(db_edgeelside, g[p + 1], 0);
                std::vector<int> f(n > 0 ? n : 1);
                const int k = TopoResolveEdgeRefs(g[p + 1], element, f.data());
                matched = k > 0;
                edge = D == 3;
                entities.assign(f.begin(), f.begin() + k);
            }
            if (!matched)
                continue;
            L.factor = factor;
            L.arc = MdbHasRecord(db_bc_arclength, i, 0) != 0;
            if (L.arc)
                L.factor = BcState.arcLengthFactor;
            const bool last = L.kind == kw_bc_em_farfield;
            if (L.factor != 0.0 || L.arc) {
                L.values = MdbGetDoublesLen(db_bc_type_values, i, 0, &L.valueCount);
                if (L.values == nullptr)
                    MdbReportMissing(db_bc_type_values, i, 1);
                L.variables = MdbGetIntsLen(db_bc_type_variables, i, 0, &L.variableCount);
                if (L.variables == nullptr)
                    MdbReportMissing(db_bc_type_variables, i, 1);
                int cl = 0, kl = 0;
                L.codes = MdbGetIntsLen(db_layout_codes, 0, 0, &cl);
                L.kinds = MdbGetIntsLen(db_layout_kinds, 0, 0, &kl);
                L.slots = std::min(cl, kl);
                if (shellFlag && handOff) {
                    BcShellFaceLoad shell;
                    shell.element = element;
                    shell.type = elementType;
                    shell.definition = i;
                    shell.nodeCount = nodeCount;
                    shell.nodes = nodes;
                    shell.side = side;
                    shell.coordinates = coordinates;
                    shell.nodeValues = nodeValues;
                    shell.residual = residual;
                    shell.diagonal = diagonal;
                    shell.matrix = matrix;
                    shell.kind = L.kind;
                    shell.factor = L.factor;
                    shell.values = L.values;
                    shell.valueCount = L.valueCount;
                    shell.variables = L.variables;
                    shell.variableCount = L.variableCount;
                    shell.codes = L.codes;
                    shell.kinds = L.kinds;
                    shell.slots = L.slots;
                    shell.arc = L.arc;
                    shell.local = L.local;
                    BcShellFaceLoads(shell);
                    if (last)
                        break;
                    continue;
                }
                int nf = 0, np = 0, nc = 0;
                const int *fl = nullptr, *cl2 = nullptr;
                TopoGetFaces(elementType, &nf, &np, &fl, &nc, &cl2, 0, edge ? 1 : 0);
                for (int f : entities)
                    if (f >= 0 && f < nf)
                        integrateEntity(E, L, fl + f * np, np, edge);
            }
            if (last)
                break;
        }
        factor = L.factor;
    }
}
