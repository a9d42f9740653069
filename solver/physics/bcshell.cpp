// Shell face loads: natural loads on a shell's own surface.
//
// Keeps no state. A call reads the definition's values as BcApplyNaturalLoads hands them over
// and adds to the element arrays of one element only, so calls for different elements run in
// parallel. Element arrays are node-major with NV rows per node; node values have NVT places
// per node; the row of a place s is s / w (w values per variable).
#include "physics/bcnatural.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/msg.h"
#include "elements/descriptor.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kKindDisplacement = 0x40000120;

// The fallback to 1 keeps the divisions by this width defined while LayoutWidth is zero or
// negative; a place and a row then coincide.
int width() { return LayoutWidth > 0 ? LayoutWidth : 1; }

// The face rule of a shell type, null for a type without one.
const ElementTypeDescriptor* shellRule(int type) {
    // The descriptor supplies the node count, weights, shape values and derivatives, so the
    // integration loop is the same for each of these types. Null makes BcShellFaceLoads return
    // before it touches an array.
    switch (type) {
    case db_shell3:
        return ElemDescTri3;
    case db_shell6:
        return ElemDescTri6;
    case db_shell4:
        return ElemDescQuad4;
    case db_shell9:
        return ElemDescQuad9;
    case db_shell16:
        return ElemDescQuad16;
    default:
        return nullptr;
    }
}

// Signs are ignored on both sides and the first match wins. The result is a place in the node
// layout, not a row; -1 means that no slot carries the code.
int slotOf(const BcShellFaceLoad& L, int code) {
    for (int s = 0; s < L.slots; ++s)
        if (AbsInt(L.codes[s]) == AbsInt(code))
            return s;
    return -1;
}

// The element arrays of one call, with the row of a place.
struct Arrays {
    const BcShellFaceLoad& L;
    double* rhs; // the residual, or the scratch of a local force
    int order() const { return L.nodeCount * NV; }
    // Places count stored values and rows count unknowns. With NV = 5 and width 3, place 6 of node
    // 2 gives row 2 * 5 + 6 / 3 = 12.
    int row(int node, int place) const { return node * NV + place / width(); }
    void load(int node, int place, double amount) const { rhs[row(node, place)] += amount; }
    // Writes straight to the element's arrays even when rhs is a scratch. The two do not mix,
    // because a scratch exists only for bc_force and that kind has no diagonal part. The vector
    // and the matrix entry (r, r) must receive the same amount.
    void diagonal(int node, int place, double amount) const {
        const int r = row(node, place);
        L.diagonal[r] += amount;
        L.matrix[static_cast<size_t>(r) * order() + r] += amount;
    }
};

// Rotates each transformed node's part of `scratch` from its frame to global axes and adds
// the whole to the residual.
void addLocalScratch(const BcShellFaceLoad& L, std::vector<double>& scratch) {
    // Runs once, after the last integration point, so each node's summed load is rotated a single
    // time. The record is reused from node to node.
    std::vector<double> record(static_cast<size_t>(std::max(NVT, NV)), 0.0);
    for (int a = 0; a < L.nodeCount; ++a) {
        double* part = scratch.data() + static_cast<size_t>(a) * NV;
        // A null frame means the node's part is already in global axes and is added as it stands.
        const double* frame = MdbGetDoubles(db_frames, L.nodes[a], 0);
        if (frame) {
            std::fill(record.begin(), record.end(), 0.0);
            // The transforms work on a record laid out by places, so row j is spread to place j *
            // width and gathered back afterwards; with width 3, row 2 travels through place 6. The
            // places between stay zero.
            for (int j = 0; j < NV; ++j)
                record[static_cast<size_t>(j * width())] = part[j];
            if (L.arc)
                NodeTransformToGlobalArc(frame, record.data());
            else
                NodeTransformToGlobal(frame, record.data());
            for (int j = 0; j < NV; ++j)
                part[j] = record[static_cast<size_t>(j * width())];
        }
        for (int j = 0; j < NV; ++j)
            L.residual[a * NV + j] += part[j];
    }
}

} // namespace

void BcShellFaceLoads(const BcShellFaceLoad& L) {
    const ElementTypeDescriptor* rule = shellRule(L.type);
    // Loads go to the first m nodes, so an element with fewer nodes than the rule would be read
    // and written past its end. Extra nodes beyond m get nothing.
    if (rule == nullptr || L.nodeCount < rule->nodeCount)
        return;
    const int m = rule->nodeCount;
    // A start of -1 marks a block that the model does not solve for. The cases below test it and
    // return at the first point, before anything has been added.
    const int vel = ModelSwitchOf(SwVelocity) ? LayoutOffsets[BlkVelocity] : -1;
    const int arcStart = ArcLengthActive ? LayoutOffsets[BlkArcLength] : -1;
    const int temp = ModelSwitchOf(SwTemperature) ? LayoutOffsets[BlkTemperature] : -1;
    auto X = [&](int node, int k) { return L.coordinates[3 * node + k]; };
    // A value that is not given reads as zero, so a pressure or flux without one adds zero load.
    auto value = [&](int k) { return k < L.valueCount ? L.values[k] : 0.0; };

    // The traction of a force; a local force collects into a scratch first.
    double f[3] = {0, 0, 0};
    std::vector<double> scratch;
    // Without transformed nodes the local frame is the global one, and the force goes directly
    // into the residual.
    const bool localScratch =
        L.kind == kw_bc_force && L.local && LocalCoordTransformedCount() > 0;
    if (L.kind == kw_bc_force) {
        const int disp = LayoutOffsets[BlkDisplacement];
        for (int i = 0; i < L.variableCount; ++i) {
            const int s = slotOf(L, L.variables[i]);
            if (s < 0) {
                MsgPrint("The specified bc_type_variable is not part of the unknown!\n");
                continue;
            }
            // The variables name displacement slots although the load is added to the velocity
            // rows. With width 3, a slot 6 places after the displacement start is component 2.
            // Components not named stay zero, and a variable given twice keeps its last value.
            const int component = (s - disp) / width();
            if (AbsInt(L.kinds[s]) == kKindDisplacement && component >= 0 && component < 3)
                f[component] = value(i);
        }
        if (localScratch)
            scratch.assign(static_cast<size_t>(L.nodeCount) * NV, 0.0);
    }
    const Arrays E{L, localScratch ? scratch.data() : L.residual};

    // The element centre relative to the reference point (pressure, Lorentz force).
    double c[3] = {0, 0, 0};
    for (int a = 0; a < m; ++a)
        for (int k = 0; k < 3; ++k)
            c[k] += X(a, k) / m;
    // The reference point is optional; without it c remains the centre measured from the origin.
    // Only the sign of its product with the normal is used later.
    if ((L.kind == kw_bc_pressure || L.kind == kw_bc_lorentz_surface) &&
        L.valueCount >= L.variableCount + 3)
        for (int k = 0; k < 3; ++k)
            c[k] -= L.values[L.variableCount + k];

    // The rule's points.
    for (int p = 0; p < rule->ruleCount; ++p) {
        const double wk = rule->weights[p];
        const double* N = rule->shape[p];
        double g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0};
        for (int a = 0; a < m; ++a)
            for (int k = 0; k < 3; ++k) {
                g1[k] += rule->derivatives[p][0][a] * X(a, k);
                g2[k] += rule->derivatives[p][1][a] * X(a, k);
            }
        // The cross product of the two tangents is normal to the face, and its length J is the
        // area per unit of the rule's parameter domain. The node order therefore fixes which way n
        // points.
        double n[3] = {g1[1] * g2[2] - g1[2] * g2[1], g1[2] * g2[0] - g1[0] * g2[2],
                       g1[0] * g2[1] - g1[1] * g2[0]};
        const double J = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A collapsed face has J = 0; its normal stays zero instead of becoming NaN.
        if (J > 0.0)
            for (double& v : n)
                v /= J;
        // The velocity rows take the load with the factor. The arc-length rows use wk alone, so
        // they hold the load per unit of factor; do not replace wk by u there.
        const double u = wk * L.factor;
        const double nc = n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
        auto nodeValue = [&](int a, int place) {
            return L.nodeValues[static_cast<size_t>(a) * NVT + place];
        };
        switch (L.kind) {
        case kw_bc_convection: {
            if (temp < 0)
                return;
            for (int a = 0; a < m; ++a) {
                // Each node uses its own temperature rather than the interpolated one, so the
                // coupling is purely diagonal. With w = 2.5, an ambient of 20 and a node at 50,
                // the residual gets -75 and the diagonal 2.5, which is minus the residual's
                // derivative.
                const double w = u * N[a] * value(0) * J;
                E.diagonal(a, temp, w);
                E.load(a, temp, (value(1) - nodeValue(a, temp)) * w);
            }
            break;
        }
        case kw_bc_force:
            if (vel < 0)
                return;
            for (int a = 0; a < m; ++a)
                for (int k = 0; k < 3; ++k) {
                    E.load(a, vel + k * width(), u * J * N[a] * f[k]);
                    if (L.arc && arcStart >= 0)
                        E.load(a, arcStart + k * width(), wk * J * N[a] * f[k]);
                }
            break;
        case kw_bc_pressure: {
            if (vel < 0)
                return;
            // With the centre at (0,0,2), the reference at (0,0,5) and n = (0,0,1), nc is -3 and s
            // is -1, so a positive pressure pushes along -z, away from the reference.
            const double s = nc < 0.0 ? -1.0 : 1.0;
            for (int a = 0; a < m; ++a)
                for (int k = 0; k < 3; ++k) {
                    E.load(a, vel + k * width(), s * u * J * N[a] * value(0) * n[k]);
                    if (L.arc && arcStart >= 0)
                        E.load(a, arcStart + k * width(), s * wk * J * N[a] * value(0) * n[k]);
                }
            break;
        }
        case kw_bc_flux: {
            // The first variable alone decides the target: voltage or charge density loads the
            // voltage row, anything else the temperature row. The flux does not depend on the
            // unknowns, so it has no diagonal part.
            const int first = L.variableCount > 0 ? AbsInt(L.variables[0]) : 0;
            const bool electric = first == kw_voltage || first == kw_charge_density;
            const int target = electric ? (ModelSwitchOf(SwVoltage) ? LayoutOffsets[BlkVoltage] : -1)
                                        : temp;
            if (target < 0)
                return;
            for (int a = 0; a < m; ++a)
                E.load(a, target, u * N[a] * value(0) * J);
            break;
        }
        case kw_bc_radiation: {
            if (temp < 0)
                return;
            // The values are indexed directly below, up to entry 5, so the count must be checked
            // first.
            if (L.valueCount < 6)
                MdbReportMissing(db_bc_type_values, L.definition, 1);
            // Temperatures are shifted by T0 before the fourth power. With T0 = -273, an ambient
            // of 27 becomes 300 and a node at 127 becomes 400. The diagonal term 4 A theta^3 is
            // minus the derivative of the node's load, again with nodal temperatures.
            const double T0 = L.values[5];
            const double ambient = std::pow(L.values[4] - T0, 4);
            for (int a = 0; a < m; ++a) {
                const double theta = nodeValue(a, temp) - T0;
                const double A = u * N[a] * L.values[2] * L.values[3] * J;
                E.diagonal(a, temp, 4.0 * A * theta * theta * theta);
                E.load(a, temp, (ambient - theta * theta * theta * theta) * A);
            }
            break;
        }
        case kw_bc_lorentz_surface: {
            const int eb = ModelSwitchOf(SwElectricIntensity) ? LayoutOffsets[BlkElectricIntensity]
                                                              : -1;
            const int gb = ModelSwitchOf(SwCurrentDensity) ? LayoutOffsets[BlkCurrentDensity]
                                                           : -1;
            if (vel < 0 || eb < 0)
                return;
            double w[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            for (int a = 0; a < m; ++a)
                for (int k = 0; k < 3; ++k) {
                    w[k] += N[a] * nodeValue(a, eb + k * width());
                    if (gb >= 0)
                        b[k] += N[a] * nodeValue(a, gb + k * width());
                }
            double t[3] = {0, 0, 0}, scale = 0.0;
            const double M = value(0);
            // With a nonzero M the traction is -M times w: for w = (3,0,4) and M = 2, scale is -10
            // and t is (0.6,0,0.8), giving (-6,0,-8). The normal plays no part in this branch.
            if (std::fabs(M) > 1e-50) {
                const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                scale = -lw * M;
                for (int k = 0; k < 3; ++k)
                    t[k] = lw > 0.0 ? w[k] / lw : 0.0;
            } else {
                const double bw = b[0] * w[0] + b[1] * w[1] + b[2] * w[2];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        t[i] += (b[i] * w[j] - (i == j ? 0.5 * bw : 0.0)) * n[j];
                const double lt = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                scale = nc < 0.0 ? -lt : lt;
                for (double& v : t)
                    v = lt > 0.0 ? v / lt : 0.0;
            }
            for (int a = 0; a < m; ++a)
                for (int k = 0; k < 3; ++k) {
                    E.load(a, vel + k * width(), u * scale * N[a] * t[k]);
                    if (L.arc && arcStart >= 0)
                        E.load(a, arcStart + k * width(), wk * scale * N[a] * t[k]);
                }
            break;
        }
        case kw_bc_fsinterface: {
            const int pressure = ModelSwitchOf(SwPressure) ? LayoutOffsets[BlkPressure] : -1;
            if (vel < 0)
                return;
            // A positive side gives the traction -p n; zero or a negative side reverses it. The
            // pressure is each node's own value, and it is zero when the model has no pressure
            // unknown.
            const double sigma = L.side > 0 ? 1.0 : -1.0;
            for (int a = 0; a < m; ++a) {
                const double pa = pressure >= 0 ? nodeValue(a, pressure) : 0.0;
                for (int k = 0; k < 3; ++k) {
                    E.load(a, vel + k * width(), sigma * u * J * N[a] * (-pa) * n[k]);
                    if (L.arc && arcStart >= 0)
                        E.load(a, arcStart + k * width(), wk * J * N[a] * value(0) * n[k]);
                }
            }
            break;
        }
        default:
            return;
        }
    }

    // A local force from the nodes' frames to global axes.
    if (localScratch)
        addLocalScratch(L, scratch);
}
