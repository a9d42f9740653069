// Natural boundary loads of one element.
//
// Keeps no state: every call reads the element's condition list (database 233), the
// definitions it names and the node layout (221, 223), and adds the integrals of the
// Galerkin kinds over the element's faces and edges into the caller's arrays, or the
// least-squares rows of the traction and field conditions (physics/bc_lsq.h). The only
// shared values written are the resolved local edge of a [2, element, a, b, -1] item, which
// names a single element, so only that element's task writes it, and the once-only flag of
// the message about field conditions in a model without the magnetic field. The per-face
// loaded marks (a face given traction rows by a force or pressure is passed over by the
// least-squares free boundary) live for one call.
#include "physics/bcnatural.h"

#include "core/inp.h"
#include "core/localcoord.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/timetab.h"
#include "core/vec.h"
#include "elements/descriptor.h"
#include "elements/prop.h"
#include "elements/topo.h"
#include "physics/bc.h"
#include "physics/bc_lsq.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Layout kind codes, compared in magnitude with the kind of a slot, tell whether a force variable
// belongs to the displacement or the velocity block. Slots of other kinds take no force.
constexpr int kKindDisplacement = 0x40000120;
constexpr int kKindVelocity = 0x40000133;
constexpr int kLeastSquaresFreeBoundary = 0x4000001D;
constexpr int kMagneticInterface = 0x4000001A;
constexpr double kPi = 3.14159265358979323846;

// A face item of such an element leaves the entity list empty, so its loads come from
// BcShellFaceLoads and not from integrateEntity.
bool isShell(int type) { return type >= 18 && type <= 23; }

// Decides whether the Galerkin loop asks facePoint for a normal. On a 3-D edge that request also
// demands an orientation point in the definition's values, so a kind listed here needlessly would
// stop a valid run. Force and free boundary need the normal only for their least-squares traction
// rows.
bool isSurfaceKind(int kind) {
    if (kind == kw_bc_pressure || kind == kw_bc_lorentz_surface ||
        kind == kw_bc_user_distributed || kind == kw_bc_fsinterface ||
        (kind >= kw_bc_em_farfield && kind <= kMagneticInterface) || kind == kw_bc_outflow ||
        kind == kw_bc_inflow)
        return true;
    return LeastSquares && (kind == kw_bc_force || kind == kLeastSquaresFreeBoundary);
}

// Relies on the field kinds having consecutive codes from far field up to the material interface;
// a new kind with a code inside this range is treated as a field condition.
bool isFieldKind(int kind) {
    return kind >= kw_bc_em_farfield && kind <= kMagneticInterface;
}

// The field kinds act only with the magnetic field, whose kernel is always least squares. A
// model without it says once that they add nothing.
std::atomic<bool> fieldKindsReported{false};

void reportFieldKindUnused(int definition) {
    // The atomic exchange returns the previous value, so when several element tasks arrive
    // together just one of them prints.
    if (fieldKindsReported.exchange(true))
        return;
    MsgPrintf("\nWarning! Boundary condition %d is an electromagnetic field condition, but the "
              "model has no magnetic field: it adds nothing.\n",
              definition);
}

// Everything one integration needs about the definition being applied.
struct Load {
    int index = 0;
    int kind = 0;
    // Set when the type record has at least two entries and ends with kw_local; the force
    // components are then given in the node's own frame, if it has one.
    bool local = false;
    // With arc-length control the force, pressure and surface loads are also added to the
    // arc-length block, there without the load factor.
    bool arc = false;
    double factor = 1.0;
    const double* values = nullptr;
    int valueCount = 0;
    const int* variables = nullptr;
    int variableCount = 0;
    // Variable code and kind of each slot, indexed alike; slots is the shorter of the two record
    // lengths, so an index below it is valid in both.
    const int* codes = nullptr;
    const int* kinds = nullptr;
    int slots = 0;
    std::vector<double> magnet; // the magnet values of bc_em_magnethc
};

// The element's arrays and geometry.
struct Element {
    int number = 0;
    int type = 0;
    int nodeCount = 0;
    const int* nodes = nullptr;
    const double* X = nullptr;
    // Node values have NVT entries per node, while residual and matrix have NV rows per node. The
    // two strides must not be mixed: a value is read at node * NVT + slot, a row is node * NV +
    // slot / width().
    const double* values = nullptr;
    // Contributions are added to what these arrays already hold. Diagonal and residual have
    // nodeCount x NV entries; the matrix is square of that order, row by row.
    double* diagonal = nullptr;
    double* matrix = nullptr;
    double* residual = nullptr;
    double thickness = 1.0;
    bool axisymmetric = false;
    int ownNodeCount = 0; // nodes of the connectivity; the node set's extra nodes follow
    int material = 0;
    // Shared by all definitions of one call, so that a later free boundary can see which faces an
    // earlier force or pressure has taken.
    std::vector<char>* loaded = nullptr; // per-face marks of faces given traction rows
};

// Signs are ignored on both sides and the first match wins; -1 means the variable is not among the
// unknowns, which callers must test before using the result as an index.
int slotOf(const Load& L, int code) {
    for (int s = 0; s < L.slots; ++s)
        if (AbsInt(L.codes[s]) == AbsInt(code))
            return s;
    return -1;
}

// Number of slots per equation row. Dividing a slot by it gives the row within the node, for
// example slot 6 with width 2 is row 3. The fallback of 1 prevents a division by zero.
int width() { return LayoutWidth > 0 ? LayoutWidth : 1; }

void addLoad(const Element& E, int node, int slot, double amount) {
    E.residual[node * NV + slot / width()] += amount;
}

// Writes the same amount to the separate diagonal vector and to the matrix diagonal, which keeps
// the two consistent. The order n is long so that row * n is formed in the wider type.
void addDiagonal(const Element& E, int node, int slot, double amount) {
    const int row = node * NV + slot / width();
    E.diagonal[row] += amount;
    const long n = static_cast<long>(E.nodeCount) * NV;
    E.matrix[row * n + row] += amount;
}

// The rule of one entity. Least-squares rows (full) need the full rule on linear faces: a
// one-point rule ties only the face's mean values and leaves the other node patterns of a
// field condition free.
const ElementTypeDescriptor* ruleFor(int type, int entityNodes, bool edge, bool full) {
    if (ModelDimension == 2 || edge) {
        // In 2-D the full rule replaces the default one for lines of two or three nodes; longer
        // lines and 3-D edges keep the default rule even for least squares.
        const bool all = ModelDimension == 2 && full && entityNodes <= 3;
        return ElemLineDescriptor(entityNodes, all ? 0 : 1);
    }
    // The face shape follows from the element type and is checked against the node count. A
    // mismatch gives a null rule, and integrateEntity then adds nothing for the entity.
    switch (type) {
    case 12:
        return entityNodes == 3 ? ElemDescTri3 : nullptr;
    case 13:
        return entityNodes == 6 ? ElemDescTri6 : nullptr;
    case 15:
        return entityNodes == 4 ? (full ? ElemDescQuad4 : ElemDescQuad4Reduced) : nullptr;
    case 16:
        return entityNodes == 9 ? ElemDescQuad9 : nullptr;
    default:
        return entityNodes == 16 ? ElemDescQuad16 : nullptr;
    }
}

// The geometry of face-rule point p of an entity: position, unit normal (surface kinds),
// J and the thickness factor.
struct FacePoint {
    double x[3] = {0, 0, 0};
    double n[3] = {0, 0, 0};
    double J = 0.0;
    double t = 1.0;
    double w = 0.0;
    const double* N = nullptr;
};

// Interpolates the position and builds the tangents g1 and g2 from the entity's nodes. The measure
// of the point is t J w, where J comes from a tangent in 2-D, from the tangents' cross product on
// a 3-D face and from the chord on a 3-D edge. In 2-D and on 3-D edges the normal is filled in
// only when surface is set.
FacePoint facePoint(const Element& E, const Load& L, const ElementTypeDescriptor* rule, int p,
                    const int* ent, int m, bool edge, bool surface) {
    const int D = ModelDimension;
    // Pads planar coordinates with a zero third component, so the loops below can run over three
    // components in both dimensions without reading past the node's D values.
    auto X = [&](int local, int k) { return k < D ? E.X[local * D + k] : 0.0; };
    FacePoint fp;
    const int P = rule->ruleCount;
    fp.w = rule->weights[p];
    fp.N = rule->shape[p];
    double g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0};
    for (int a = 0; a < m; ++a)
        for (int k = 0; k < 3; ++k) {
            fp.x[k] += fp.N[a] * X(ent[a], k);
            g1[k] += rule->derivatives[p][0][a] * X(ent[a], k);
            g2[k] += rule->derivatives[p][1][a] * X(ent[a], k);
        }
    // Under axisymmetry the first coordinate is the radius, and the circumference 2 pi x replaces
    // the element thickness. It is taken at the integration point, so it varies along the face.
    fp.t = E.axisymmetric ? 2.0 * kPi * fp.x[0] : E.thickness;
    double* n = fp.n;
    if (D == 2) {
        fp.J = std::sqrt(g1[0] * g1[0] + g1[1] * g1[1]);
        if (surface) {
            // The 2-D normal is perpendicular to the chord from the entity's first to its last
            // listed node, so it is the same at each point of a curved edge, while J follows the
            // curve.
            const double c[3] = {X(ent[m - 1], 0) - X(ent[0], 0), X(ent[m - 1], 1) - X(ent[0], 1),
                                 0.0};
            // The sign of z tells which way round the element is numbered. With nodes (0,0),
            // (1,0), (0,1), u = (1,0), v = (0,1) and z = 1; the edge from node 0 to node 1 has c =
            // (1,0), which gives n = (0,-1), away from node 2. Clockwise numbering flips both c
            // and z, so n stays outward. The clamps keep the indices inside the node set.
            const int i1 = std::min(m - 1, E.nodeCount - 1), i2 = std::min(m, E.nodeCount - 1);
            const double u[2] = {X(i1, 0) - X(0, 0), X(i1, 1) - X(0, 1)};
            const double v[2] = {X(i2, 0) - X(0, 0), X(i2, 1) - X(0, 1)};
            const double z = u[0] * v[1] - u[1] * v[0];
            n[0] = c[1] * z;
            n[1] = -c[0] * z;
            VecNormalize(n, 3);
        }
    } else if (!edge) {
        // The cross product's length is the area factor J and its direction the normal, so the
        // direction follows the order of the face's node list. For tangents (0.5,0,0) and
        // (0,0.5,0) it is (0,0,0.25), giving J = 0.25 and n = (0,0,1).
        n[0] = g1[1] * g2[2] - g1[2] * g2[1];
        n[1] = g1[2] * g2[0] - g1[0] * g2[2];
        n[2] = g1[0] * g2[1] - g1[1] * g2[0];
        fp.J = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A collapsed face keeps a zero normal here, which avoids a division by zero.
        if (fp.J > 0.0)
            for (int k = 0; k < 3; ++k)
                n[k] /= fp.J;
    } else {
        double c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = X(ent[m - 1], k) - X(ent[0], k);
        const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // Dividing by P w makes J w = len / P, so each point carries an equal part of the straight
        // length whatever its rule weight. With len = 3, two points and w = 1, J is 1.5 and the
        // parts add up to 3.
        fp.J = fp.w > 0.0 ? len / (P * fp.w) : 0.0;
        if (surface) {
            // The orientation point follows the values of the variables, at positions mv to mv + 2
            // of the definition's values. Without those three numbers, or on an edge of almost no
            // length, no normal can be formed and the run stops.
            const int mv = L.variableCount;
            if (L.valueCount < mv + 3 || fp.J < 1e-20) {
                MsgPrint("\n3D line pressure/surface charge needs additional orientation "
                         "point setting!");
                FatalStop(StopInput);
            }
            const double* O = L.values + mv;
            double d[3], cd[3];
            for (int k = 0; k < 3; ++k)
                d[k] = X(ent[0], k) - O[k];
            // The normal is c x (c x d), which is perpendicular to the edge, lies in the plane of
            // edge and orientation point, and points towards that point. With c = (1,0,0), the
            // first node at the origin and O = (0,0,1), d = (0,0,-1), c x d = (0,1,0) and n =
            // (0,0,1). A positive pressure therefore pushes away from O.
            cd[0] = c[1] * d[2] - c[2] * d[1];
            cd[1] = c[2] * d[0] - c[0] * d[2];
            cd[2] = c[0] * d[1] - c[1] * d[0];
            n[0] = c[1] * cd[2] - c[2] * cd[1];
            n[1] = c[2] * cd[0] - c[0] * cd[2];
            n[2] = c[0] * cd[1] - c[1] * cd[0];
            VecNormalize(n, 3);
        }
    }
    return fp;
}

// True when the DOF flags of the node mark any of the slots slotOf(0) .. slotOf(count - 1) as
// fixed; a slot outside the node's flags counts as free.
template <class Slot> bool anySlotFixed(int node, int count, Slot slotOf) {
    int length = 0;
    const int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &length);
    if (!flags)
        return false;
    for (int i = 0; i < count; ++i) {
        const int s = slotOf(i);
        if (s >= 0 && s < length && flags[s] != 0)
            return true;
    }
    return false;
}

// True when any unknown of the node (its DOF map) carries a fixed-value flag.
bool unknownFixed(int node) {
    // UnknownList holds equation rows, while the flags are stored per slot, hence the
    // multiplication by the width.
    return anySlotFixed(node, UnknownCount, [](int u) { return UnknownList[u] * width(); });
}

// True when any electromagnetic slot of the node (from the H block on) is fixed.
bool fieldFixed(int node) {
    // Treats the magnetic and electric slots as one consecutive run starting at the H block; a
    // layout that separates them would test the wrong flags.
    const int first = LayoutOffsets[BlkMagneticIntensity];
    return anySlotFixed(node, MagneticCount + ElectricCount, [first](int i) { return first + i; });
}

// True when `fixed` holds for each of the m nodes ent[] of an entity of the element.
template <class Fixed> bool allNodesFixed(const Element& E, const int* ent, int m, Fixed fixed) {
    for (int a = 0; a < m; ++a)
        if (!fixed(E.nodes[ent[a]]))
            return false;
    return true;
}

// The rows of one point: K (r x c m) from the per-node template M (r x c, scaled by N_a),
// then the scaled assembly with omega = t J w_p.
void assemblePointRows(const Element& E, const FacePoint& fp, const double* M, int r, int c, int m,
                       double* b, const std::vector<double>& u, const std::vector<int>& place) {
    // Each thread keeps its own buffer, which avoids an allocation per point. It must be refilled
    // for each point because BcLsqAssemble overwrites it.
    thread_local std::vector<double> K;
    const int columns = c * m;
    K.assign(static_cast<size_t>(r) * columns, 0.0);
    for (int k = 0; k < r; ++k)
        for (int a = 0; a < m; ++a)
            for (int j = 0; j < c; ++j)
                K[static_cast<size_t>(k) * columns + a * c + j] = fp.N[a] * M[k * c + j];
    // Passing omega as both scale and weight makes it cancel, so a large face or a heavy rule
    // point does not enforce its condition more strongly than a small one.
    const double omega = fp.t * fp.J * fp.w;
    BcLsqAssemble(K.data(), b, u.data(), r, columns, place.data(), omega, omega, E.nodeCount * NV,
                  E.matrix, E.residual);
}

// Least-squares traction rows of bc_force, bc_pressure and the free boundary on one entity.
void tractionRows(const Element& E, const Load& L, int face, const int* ent, int m, bool edge,
                  const ElementTypeDescriptor* rule) {
    const int D = ModelDimension;
    std::vector<char>& loaded = *E.loaded;
    // Only faces carry marks. In 2-D an element side counts as a face and arrives with edge false;
    // a 3-D edge neither sets nor respects a mark.
    const bool markable = !edge && face >= 0 && face < static_cast<int>(loaded.size());
    // Traction-free rows on a loaded face would contradict the prescribed traction. The mark works
    // only when the force or pressure stands earlier in the element's condition list.
    if (L.kind == kLeastSquaresFreeBoundary && markable && loaded[static_cast<size_t>(face)])
        return;
    // The mark is set before the early returns below, so a force or pressure claims its face even
    // when it ends up adding no rows.
    if (L.kind != kLeastSquaresFreeBoundary && markable)
        loaded[static_cast<size_t>(face)] = 1;
    if (!ModelSwitchOf(SwStressUnknowns))
        return;
    // When each node of the entity already has a fixed unknown, the traction condition is left
    // out.
    if (allNodesFixed(E, ent, m, unknownFixed))
        return;
    const int r = D == 3 ? 3 : 2, c = D == 3 ? 6 : 3;
    // The nodal stress unknowns: the rows act on them and read their current values.
    const int first = LayoutOffsets[BlkStressUnknowns];
    std::vector<double> u(static_cast<size_t>(c * m));
    std::vector<int> place(static_cast<size_t>(c * m));
    for (int a = 0; a < m; ++a)
        for (int j = 0; j < c; ++j) {
            // Stress components lie width() slots apart. With width 1, first = 4, NVT = 9 and NV =
            // 7, component 1 of local node 2 has slot 5, reads value 2 * 9 + 5 = 23 and goes to
            // row 2 * 7 + 5 = 19.
            const int slot = first + j * width();
            u[static_cast<size_t>(a * c + j)] = E.values[static_cast<long>(ent[a]) * NVT + slot];
            place[static_cast<size_t>(a * c + j)] = ent[a] * NV + slot / width();
        }
    const double lam = L.factor;
    for (int p = 0; p < rule->ruleCount; ++p) {
        const FacePoint fp = facePoint(E, L, rule, p, ent, m, edge, true);
        // Sized for the 3-D case, three rows over six stresses. The row builders clear b, so a
        // free boundary, which matches neither branch below, keeps a zero traction.
        double M[18], b[6];
        if (D == 3)
            BcTractionRows3D(fp.n, M, b);
        else
            BcTractionRows2D(fp.n, M, b);
        if (L.kind == kw_bc_force) {
            for (int i = 0; i < L.variableCount; ++i) {
                const int s = slotOf(L, L.variables[i]);
                if (s < 0)
                    continue;
                const int kind = AbsInt(L.kinds[s]);
                // The distance from the start of the variable's own block gives the direction:
                // with the block at slot 3 and width 1, slot 4 is direction 1. Variables of other
                // kinds, or directions beyond D, are ignored. The component is assigned and not
                // added, so a repeated variable keeps its last value.
                const int base = kind == kKindDisplacement ? LayoutOffsets[BlkDisplacement]
                                 : kind == kKindVelocity   ? LayoutOffsets[BlkVelocity]
                                                           : -1;
                const int k = base >= 0 ? (s - base) / width() : -1;
                if (k >= 0 && k < D)
                    b[k] = lam * (i < L.valueCount ? L.values[i] : 0.0);
            }
        } else if (L.kind == kw_bc_pressure) {
            // The prescribed traction is -p n, so a positive pressure presses against the outward
            // normal. A missing value counts as zero.
            const double pr = L.valueCount > 0 ? L.values[0] : 0.0;
            for (int k = 0; k < D; ++k)
                b[k] = -pr * lam * fp.n[k];
        }
        assemblePointRows(E, fp, M, r, c, m, b, u, place);
    }
}

// The twin of a material-interface node: its local number among the element's extra nodes.
int interfaceTwin(const Element& E, const Load& L, int node) {
    // Bit 8 of the first link entry marks a duplicated node, and the last entry but one names its
    // twin. The twin must also be among the extra nodes, since only those have rows in this
    // element's arrays; the search starts behind the connectivity for that reason. Each failure
    // ends in FatalStop, and the function relies on that call not returning.
    int length = 0;
    const int* r = MdbGetIntsLen(db_node_face_links, node, 0, &length);
    const char* missing = nullptr;
    int twin = -1;
    if (!r || length < 3)
        missing = "has no boundary-face link";
    else if ((r[0] & 8) == 0)
        missing = "is not marked as duplicated";
    else {
        twin = r[length - 2];
        for (int j = E.ownNodeCount; j < E.nodeCount; ++j)
            if (E.nodes[j] == twin)
                return j;
        missing = "has no duplicate node in the element's node set";
    }
    MsgPrintf("\nError! Node %d of the material interface (boundary condition %d, element %d) "
              "%s.\n",
              node, L.index, E.number, missing);
    FatalStop(StopInput);
}

// Least-squares rows of the normal and tangential field conditions and of the material
// interface on one entity.
void fieldRows(const Element& E, const Load& L, int face, const int* ent, int m, bool edge,
               const ElementTypeDescriptor* rule) {
    const int D = ModelDimension;
    if (allNodesFixed(E, ent, m, fieldFixed))
        return;
    const int hFirst = LayoutOffsets[BlkMagneticIntensity];
    const int eFirst = LayoutOffsets[BlkMagneticElectricIntensity];
    // In 2-D the transverse-electric option makes E the in-plane field in place of H, and with it
    // the permittivities replace the permeabilities in the normal flux jump.
    const bool te = D == 2 && MdbHasRecord(db_opt_magnetics_transverseelectric, 0, 0);
    // In 3-D the first variable of the definition chooses the field for the normal and tangential
    // conditions. The material interface ignores this choice there, because its rows always cover
    // both H and E.
    const bool electric =
        D == 3 && L.variableCount > 0 && AbsInt(L.variables[0]) == kw_electric_field;
    const int primary = D == 2 ? (te ? eFirst : hFirst) : (electric ? eFirst : hFirst);
    int r = 0, c = 0;
    std::vector<int> slots; // per-node column slots (own, then twin for the interface)
    std::vector<int> local(static_cast<size_t>(m)), twin(static_cast<size_t>(m), -1);
    for (int a = 0; a < m; ++a)
        local[static_cast<size_t>(a)] = ent[a];
    double alpha = 0.0, beta = 0.0, mu = 0.0, mu2 = 0.0, eps = 0.0, eps2 = 0.0;
    if (L.kind == kMagneticInterface) {
        int length = 0;
        // The record has two entries per face, the first being the neighbouring element: face 3
        // reads entry 6. On an outer face, or when the neighbour has no material record, there is
        // nothing to couple and no row is added.
        const int* nb = MdbGetIntsLen(db_face_neighbours, E.number, 0, &length);
        const int neighbour = nb && 2 * face < length ? nb[2 * face] : 0;
        const int* otherRecord =
            neighbour >= 1 ? MdbGetInts(db_element_materialtype, neighbour, 0) : nullptr;
        if (!otherRecord)
            return;
        const int other = otherRecord[0];
        // Takes the first value of the property at the state of the entity's first node, for the
        // neighbour's material as well as the own one. A record longer than the 64-value buffer is
        // not looked up, and a failed lookup gives zero.
        auto value = [&](int db, int material) {
            double v[64];
            int count = 0;
            if (MdbRecordLength(db, material, 0) > 64 ||
                ElemLookupProperty(db, material, E.number,
                                   E.values + static_cast<long>(ent[0]) * NVT, v, &count) != 1 ||
                count < 1)
                return 0.0;
            return v[0];
        };
        mu = value(db_prop_magnetic_permeability, E.material);
        mu2 = value(db_prop_magnetic_permeability, other);
        eps = value(db_prop_electric_permittivity, E.material);
        eps2 = value(db_prop_electric_permittivity, other);
        alpha = te ? eps : mu;
        beta = te ? eps2 : mu2;
        for (int a = 0; a < m; ++a)
            twin[static_cast<size_t>(a)] = interfaceTwin(E, L, E.nodes[ent[a]]);
        if (D == 2) {
            r = 2, c = 4;
            // The same slots appear twice because own node and twin hold the same unknowns; the
            // node number chosen further down tells them apart.
            slots = {primary, primary + 1, primary, primary + 1};
        } else {
            r = 8, c = 12;
            slots = {hFirst, hFirst + 1, hFirst + 2, eFirst, eFirst + 1, eFirst + 2,
                     hFirst, hFirst + 1, hFirst + 2, eFirst, eFirst + 1, eFirst + 2};
        }
    } else {
        c = D == 2 ? 2 : 3;
        // The tangential condition in 3-D is the vector n x field and needs three rows. The normal
        // component, and the tangent of a planar field, are single scalars.
        r = D == 3 && L.kind == kw_bc_em_ncurlfree ? 3 : 1;
        for (int j = 0; j < c; ++j)
            slots.push_back(primary + j);
    }
    // Columns below half belong to the face node, the others to its twin. In 2-D with c = 4,
    // columns 0 and 1 are own and 2 and 3 twin; without an interface half equals c and no twin is
    // read. Both sides use the shape value of the face node.
    const int half = L.kind == kMagneticInterface ? c / 2 : c;
    std::vector<double> u(static_cast<size_t>(c * m));
    std::vector<int> place(static_cast<size_t>(c * m));
    for (int a = 0; a < m; ++a)
        for (int j = 0; j < c; ++j) {
            const int node =
                j < half ? local[static_cast<size_t>(a)] : twin[static_cast<size_t>(a)];
            const int slot = slots[static_cast<size_t>(j)];
            u[static_cast<size_t>(a * c + j)] = E.values[static_cast<long>(node) * NVT + slot];
            place[static_cast<size_t>(a * c + j)] = node * NV + slot / width();
        }
    for (int p = 0; p < rule->ruleCount; ++p) {
        const FacePoint fp = facePoint(E, L, rule, p, ent, m, edge, true);
        // M holds the largest template, 8 x 12 for the 3-D interface. All these conditions have a
        // zero right-hand side, and b is cleared again at each point because the assembly
        // overwrites it.
        double M[96], b[12] = {};
        if (L.kind == kMagneticInterface) {
            if (D == 2)
                BcInterfaceRows2D(c, fp.n, M, alpha, beta);
            else
                BcInterfaceRows3D(r, c, fp.n, M, mu, mu2, eps, eps2);
        } else if (L.kind == kw_bc_em_ndivfree) {
            if (D == 2)
                BcNormalRow2D(fp.n, M);
            else
                BcNormalRow3D(fp.n, M);
        } else if (D == 2) {
            BcTangentRow2D(fp.n, M);
        } else {
            BcCrossRows3D(fp.n, M);
        }
        assemblePointRows(E, fp, M, r, c, m, b, u, place);
    }
}

// The far-field, magnet, inflow and outflow conditions: the field boundary kernel at every
// face-rule point, each with its share of the face rule.
void fieldKernelRows(const Element& E, const Load& L, int face, const int* ent, int m, bool edge,
                     const ElementTypeDescriptor* rule) {
    // Works in two passes, because the kernel needs the measure of the whole face and the sum of
    // the rule weights before its first call.
    const int P = rule->ruleCount;
    double measure = 0.0, weights = 0.0;
    for (int p = 0; p < P; ++p) {
        const FacePoint fp = facePoint(E, L, rule, p, ent, m, edge, true);
        measure += fp.t * fp.J * fp.w;
        weights += fp.w;
    }
    // The weight sum is a divisor below. Writing the test in this form also rejects a sum that is
    // not a number.
    if (!(weights > 0.0))
        return;
    double values[3] = {0, 0, 0};
    int valueCount = 0;
    if (L.kind == kw_bc_em_magnethc) {
        valueCount = std::min(3, static_cast<int>(L.magnet.size()));
        for (int k = 0; k < valueCount; ++k)
            values[k] = L.magnet[static_cast<size_t>(k)];
    } else {
        // (p, u_n): the pressure variable's value and the last velocity variable's value.
        valueCount = 2;
        // Order in the definition does not matter between the two: variables (velx, pressure) with
        // values (2, 5) give (p, u_n) = (5, 2). A quantity that is not given stays zero.
        for (int i = 0; i < L.variableCount && i < L.valueCount; ++i) {
            const int v = AbsInt(L.variables[i]);
            if (v == kw_pressure)
                values[0] = L.values[i];
            else if (v == kw_velx || v == kw_vely || v == kw_velz)
                values[1] = L.values[i];
        }
    }
    for (int p = 0; p < P; ++p) {
        const FacePoint fp = facePoint(E, L, rule, p, ent, m, edge, true);
        // The structure borrows pointers to fp and values, which live in this function, so they
        // are valid only during the kernel call.
        BcFieldPoint F;
        F.element = E.number;
        F.type = E.type;
        F.material = E.material;
        F.nodeCount = E.nodeCount;
        F.ownNodeCount = E.ownNodeCount;
        F.nodes = E.nodes;
        F.coordinates = E.X;
        F.nodeValues = E.values;
        F.matrix = E.matrix;
        F.residual = E.residual;
        F.kind = L.kind;
        F.definition = L.index;
        F.face = face;
        F.faceNodeCount = m;
        F.faceNodes = ent;
        F.x = fp.x;
        F.normal = fp.n;
        F.values = values;
        F.valueCount = valueCount;
        // The share is taken from the rule weights alone and not from the area. Weights 5/9, 8/9,
        // 5/9 give 0.278, 0.444, 0.278, which add up to 1, so the element rows that the kernel
        // repeats at each face point count once per face.
        F.share = fp.w / weights;
        F.faceMeasure = measure;
        F.pointMeasure = fp.t * fp.J * fp.w;
        F.factor = L.factor;
        F.axisymmetric = E.axisymmetric;
        BcFieldBoundaryKernel(F);
    }
}

// Integrates one definition over one entity (face or edge `face`, local node list `ent` of
// m nodes).
void integrateEntity(const Element& E, const Load& L, int face, const int* ent, int m, bool edge) {
    // The least-squares formulation, and the field conditions of the magnetic field (whose
    // kernel is always least squares), take the full face rule.
    const bool full = LeastSquares || (MagneticActive && isFieldKind(L.kind));
    const ElementTypeDescriptor* rule = ruleFor(E.type, m, edge, full);
    if (rule == nullptr || rule->nodeCount != m)
        return;
    // The local node numbers index the coordinates and the element arrays directly, so a single
    // number outside the node set drops the whole entity.
    for (int a = 0; a < m; ++a)
        if (ent[a] < 0 || ent[a] >= E.nodeCount)
            return;
    const int D = ModelDimension;
    const bool surface = isSurfaceKind(L.kind);
    // This test must stay ahead of the dispatch below, since the field routines work on the H and
    // E blocks of the layout.
    if (isFieldKind(L.kind) && !MagneticActive) {
        reportFieldKindUnused(L.index);
        return;
    }
    // A free boundary in a model without least squares passes this branch and finds no case in the
    // switch below, so it adds nothing: zero traction is the natural condition of the Galerkin
    // form.
    if (LeastSquares &&
        (L.kind == kw_bc_force || L.kind == kw_bc_pressure || L.kind == kLeastSquaresFreeBoundary))
        return tractionRows(E, L, face, ent, m, edge, rule);
    if (L.kind == kw_bc_em_ndivfree || L.kind == kw_bc_em_ncurlfree ||
        L.kind == kMagneticInterface) {
        return fieldRows(E, L, face, ent, m, edge, rule);
    }
    if (L.kind == kw_bc_em_farfield || L.kind == kw_bc_em_magnethc || L.kind == kw_bc_outflow ||
        L.kind == kw_bc_inflow)
        return fieldKernelRows(E, L, face, ent, m, edge, rule);

    // Mechanical loads go to the velocity block even when the force is specified through
    // displacement variables; without that block they are dropped.
    const int velStart = LayoutOffsets[BlkVelocity];
    const int arcStart = ArcLengthActive ? LayoutOffsets[BlkArcLength] : -1;
    const bool localFrames = L.local && L.kind == kw_bc_force && LocalCoordTransformedCount() > 0;
    std::vector<double> record;
    const int P = rule->ruleCount;
    for (int p = 0; p < P; ++p) {
        const FacePoint fp = facePoint(E, L, rule, p, ent, m, edge, surface);
        const double wp = fp.w, J = fp.J, t = fp.t;
        const double* N = fp.N;
        const double* n = fp.n;
        for (int a = 0; a < m; ++a) {
            const int l = ent[a];
            // The rule weight is left out of ca, so each load below must multiply by wp itself.
            const double ca = J * N[a] * t;
            const double* nodeVals = E.values + static_cast<long>(l) * NVT;
            const double lam = L.factor;
            switch (L.kind) {
            case kw_bc_convection:
            case kw_bc_flux:
            case kw_bc_radiation: {
                const int first = L.variableCount > 0 ? AbsInt(L.variables[0]) : 0;
                // A voltage or charge variable turns all three kinds of this case into a plain
                // prescribed flux on the voltage slot; the temperature laws apply only to the
                // thermal variables.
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
                    // The residual holds q (Tamb - T) and the diagonal its negative derivative q.
                    // With q = 2, Tamb = 20 and T = 50 the node gets -60 and 2. The node's own
                    // temperature is used instead of the interpolated one, so no coupling between
                    // face nodes arises.
                    addLoad(E, l, slot, q * (Tamb - nodeVals[slot]));
                    addDiagonal(E, l, slot, q);
                } else {
                    if (L.valueCount < 6)
                        MdbReportMissing(db_bc_type_values, L.index, 1);
                    // The factor multiplies values 2 and 3; value 4 is the ambient temperature and
                    // value 5 the offset that is subtracted from both temperatures before the
                    // fourth powers are formed.
                    const double q = L.values[3] * L.values[2] * lam * wp * ca;
                    const double T0 = L.values[5];
                    const double ta = L.values[4] - T0, tn = nodeVals[slot] - T0;
                    const double four = 4.0;
                    const int three = 3, fourI = 4;
                    addLoad(E, l, slot, q * (PowInt(&ta, &fourI) - PowSafe(&tn, &four)));
                    // Negative derivative of the residual term -q tn^4. For ta = 300 and tn = 400
                    // the residual is about -1.75e10 q and the diagonal 2.56e8 q.
                    addDiagonal(E, l, slot, 4.0 * q * PowInt(&tn, &three));
                }
                break;
            }
            case kw_bc_force: {
                // A `local` force on a node with a frame is given in that frame: its
                // components gather in a scratch record of the node, which is turned to
                // global axes before it joins the residual.
                const double* frame =
                    localFrames ? MdbGetDoubles(db_frames, E.nodes[l], 0) : nullptr;
                if (frame)
                    record.assign(static_cast<size_t>(std::max(NVT, NV * width())), 0.0);
                auto add = [&](int slot, double amount) {
                    if (frame)
                        record[static_cast<size_t>(slot)] += amount;
                    else
                        addLoad(E, l, slot, amount);
                };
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
                    const double f = i < L.valueCount ? L.values[i] : 0.0;
                    // Moves the slot from the variable's own block to the same component of the
                    // velocity block: with b = 0, velStart = 6 and s = 2 the load goes to slot 8.
                    add(velStart + s - b, lam * ca * wp * f);
                    // The arc-length block takes the load for a unit factor, so lam is left out
                    // here and in the pressure and surface cases below.
                    if (L.arc && arcStart >= 0)
                        add(arcStart + s - b, ca * wp * f);
                }
                if (frame) {
                    if (L.arc)
                        NodeTransformToGlobalArc(frame, record.data());
                    else
                        NodeTransformToGlobal(frame, record.data());
                    // Only the first slot of each row is read back, which matches the row that
                    // addLoad would have chosen for an untransformed load.
                    for (int j = 0; j < NV; ++j)
                        E.residual[l * NV + j] += record[static_cast<size_t>(j * width())];
                }
                break;
            }
            case kw_bc_pressure:
            case kw_bc_fsinterface: {
                if (velStart < 0)
                    break;
                double pr = L.valueCount > 0 ? L.values[0] : 0.0;
                // On a fluid-structure interface the pressure is the node's current value and not
                // a prescribed one. It enters the residual only; no matrix term is added for it.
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
                // A given surface charge takes precedence and yields -qs E. Only when it is
                // practically zero is the traction computed from the field tensor.
                if (std::fabs(qs) > 1e-50) {
                    for (int k = 0; k < D; ++k)
                        tau[k] = -qs * Ev[k];
                } else if (gb >= 0) {
                    const double* G = nodeVals + gb;
                    double eg = 0.0;
                    for (int k = 0; k < D; ++k)
                        eg += Ev[k] * G[k];
                    // Applies the tensor E_i G_j - (E.G) / 2 on the diagonal to the normal. In 2-D
                    // with n = (1,0), E = (2,0) and G = (3,0), E.G is 6 and tau = (6 - 3, 0) = (3,
                    // 0).
                    for (int i = 0; i < D; ++i)
                        for (int j = 0; j < D; ++j)
                            tau[i] += (Ev[i] * G[j] - (i == j ? 0.5 * eg : 0.0)) * n[j];
                }
                const int lb = LayoutOffsets[BlkLorentz];
                for (int k = 0; k < D; ++k) {
                    addLoad(E, l, velStart + k * width(), wp * ca * tau[k] * lam);
                    // When the layout has a Lorentz block it receives the same load as the
                    // momentum rows, so the two must be changed together.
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

// Allows the warning about unused field conditions to appear once more, for instance before
// another run in the same process.
void BcNaturalResetMessages() {
    fieldKindsReported.store(false);
}

// Walks the element's condition list: it filters out inactive definitions, matches each geometry
// item against this element, and sends the matching faces or edges to integrateEntity or, for
// shells, to BcShellFaceLoads. Results are added to the caller's arrays; an element type without
// faces or a null list leaves them untouched.
void BcApplyNaturalLoads(int element, int elementType, int nodeCount, int ownNodeCount,
                         const int* nodes, int material, const int* list, const double* coordinates,
                         const double* nodeValues, double* diagonal, double* matrix,
                         double* residual, double& thickness, unsigned char& shellFlag) {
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
    // An own node count outside 1 to nodeCount is replaced by the full count, which means that the
    // element has no extra nodes and an interface twin cannot be found.
    E.ownNodeCount = ownNodeCount > 0 && ownNodeCount <= nodeCount ? ownNodeCount : nodeCount;
    E.material = material;
    std::vector<char> loaded(static_cast<size_t>(faces), 0);
    E.loaded = &loaded;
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
            // A definition is active only while its table evaluates to a positive number; a failed
            // evaluation, zero, a negative value or a result that is not a number skips it.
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
        // These kinds contribute no face or edge integral, so they are passed over before their
        // geometry is read.
        if (L.kind == kw_bc_view_radiation || L.kind == kw_bc_nodeapplied ||
            L.kind == kw_bc_nodefixed || L.kind == kw_bc_contact || L.kind == kw_bc_tie ||
            L.kind == kw_bc_constraint)
            continue;
        int glen = 0;
        int* g = MdbGetIntsLen(db_bc_geometry, i, 0, &glen);
        if (g == nullptr)
            MdbReportMissing(db_bc_geometry, i, 1);
        if (L.kind == kw_bc_em_magnethc) {
            // The magnet values: the material's magnet property, else the definition's values.
            double v[64];
            int count = 0;
            // The length test protects the fixed buffer v; a longer property record makes the
            // definition's own values take over.
            if (MdbRecordLength(db_prop_magnetic_magnet, material, 0) <= 64 &&
                ElemLookupProperty(db_prop_magnetic_magnet, material, element, nodeValues, v,
                                   &count) == 1) {
                L.magnet.assign(v, v + count);
            } else {
                int vl = 0;
                const double* dv = MdbGetDoublesLen(db_bc_type_values, i, 0, &vl);
                if (dv)
                    L.magnet.assign(dv, dv + vl);
            }
        }
        // Geometry is a flat sequence of items whose length depends on the leading code. The bound
        // p + 1 < glen guarantees that the entry after the code, read by the branches below,
        // exists; longer items test their own length.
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
                // In 2-D an element side is the face itself, so the flag that selects edge
                // topology and the edge rule is set only in 3-D.
                edge = D == 3;
                // A negative last entry means that the side is known only by its two end nodes.
                // The local number found is stored in the record, so later calls skip the search;
                // if none is found, the item does not match.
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
                // A face entry of this kind is used for shells only; any other element finds no
                // match here.
                matched = handOff = shellFlag != 0;
            } else if (code == 7 && D == 3) {
                const int n = MdbRecordLength(db_faceelface, g[p + 1], 0);
                // The record length serves as upper bound for the number of matches, and at least
                // one entry keeps data() valid. Only the first k entries are filled and copied.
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
            // Set again for each item, because arc-length control replaces the time factor with
            // its own load factor just below.
            L.factor = factor;
            L.arc = MdbHasRecord(db_bc_arclength, i, 0) != 0;
            if (L.arc)
                L.factor = BcState.arcLengthFactor;
            // A far-field condition stops after the first item that matches the element, so
            // overlapping items do not apply it twice.
            const bool last = L.kind == kw_bc_em_farfield;
            // A zero factor makes the load vanish, except under arc-length control, where the
            // unscaled part in the arc-length block is still needed.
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
                    // The side marker comes from a face item of the form (1, element, side); the
                    // other item forms keep the default 1.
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
                // Fetches the edge list in place of the face list when edge is set. Entity f
                // starts at f * np, so with four nodes per face, face 2 starts at position 8;
                // numbers outside the list are skipped.
                TopoGetFaces(elementType, &nf, &np, &fl, &nc, &cl2, 0, edge ? 1 : 0);
                for (int f : entities)
                    if (f >= 0 && f < nf)
                        integrateEntity(E, L, f, fl + f * np, np, edge);
            }
            if (last)
                break;
        }
        factor = L.factor;
    }
}
