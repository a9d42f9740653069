// Local nodal coordinate systems and node transformations.
//
// Module state (one set of globals, reset per run by LocalCoordReset):
//  - the geometry formulation in effect for frames and face normals (linear unless an
//    update runs under a nonlinear opt_geometry_formulation);
//  - the frame slot in effect (0, or 1 after the first update with mode > 1);
//  - the count of frame assignments of the last build;
//  - the current set (number, kind, switch, vectors A and B, the frame being built);
//  - the transformed group lists: list A (rotated in the equations) with its partners in
//    list B (the same quantity one level down), the paired count and the full count.
// Outputs: database 269 {set, switch, 0} and database 270 (frame rows, then 2 x width
// values kept by other subsystems) per node; database 295 is scratch of the normal
// accumulation and exists only inside LocalCoordFromSurfaces.
#include "core/localcoord.h"

#include "core/fdb.h"
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/vec.h"
#include "core/topo_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Capacity of lists A and B together with the arc-length entries; a group that finds the lists
// full is dropped without a message.
constexpr int kMaxGroups = 16;

// The rows of axes are the local axes written in global components, so multiplying by this matrix
// takes global components to local ones and its transpose takes them back.
struct LocalCoordState {
    int formulation = kw_linear;
    int frameSlot = 0;
    int transformedCount = 0;
    int set = 0, kind = 0, sw = 0;
    double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int listA[kMaxGroups] = {}, listB[kMaxGroups] = {};
    int pairedCount = 0, fullCount = 0, listACount = 0;
};
LocalCoordState lc;

// A one-dimensional model still works with two components per group, so the in-plane cross
// products and two-entry loops stay valid.
int width() { return ModelDimension >= 2 ? ModelDimension : 2; }

void normalize3(double* v) { VecNormalize(v, 3); }
void cross(const double* a, const double* b, double* c) { VecCross(a, b, c); }

// Item lengths of the geometry item list.
int itemLength(int code) {
    // The length includes the code itself. For items {3, 17, 0, 5} the walk reads node 17 at
    // position 0, steps by 2, reads element 5 at position 2, steps by 2 and ends.
    if (code == 0)
        return 2;
    if (code == 1)
        return 3;
    if (code == 2)
        return 5;
    if ((code >= 3 && code <= 12) || code == 15 || code == 16)
        return 2;
    // Unknown codes advance by one, so a walk over the list cannot stall.
    return 1;
}

bool elementNodes(int element, int& type, int& count, int*& nodes) {
    return MdbGetElement(element, type, count, nodes) > 0;
}

// Calls fn(node) for every node the item at items[i] names (kinds 1, 3 and 4).
template <typename F> void forItemNodes(const int* items, int i, F fn) {
    // Nodes shared by several elements or items are passed to fn more than once, and nothing here
    // filters them. A callback must therefore tolerate repeats.
    const int code = items[i];
    auto listOf = [&](int db, int index) {
        int length = 0;
        if (int* list = MdbGetIntsLen(db, index, 0, &length))
            for (int k = 0; k < length; k++)
                fn(list[k]);
    };
    int type = 0, count = 0;
    int* nodes = nullptr;
    switch (code) {
    case 0:
        if (elementNodes(items[i + 1], type, count, nodes))
            for (int k = 0; k < count; k++)
                fn(nodes[k]);
        break;
    case 1:
        // In other dimensions, or with a negative face number, the item contributes no nodes. The
        // upper bound can be tested only after the topology table for the element type is known.
        if (ModelDimension == 3 && items[i + 2] >= 0 &&
            elementNodes(items[i + 1], type, count, nodes)) {
            int faces = 0, perFace = 0, corners = 0;
            const int* table = nullptr;
            const int* cornerTable = nullptr;
            TopoGetFaces(type, &faces, &perFace, &table, &corners, &cornerTable, 0, 0);
            if (items[i + 2] < faces)
                for (int k = 0; k < perFace; k++)
                    fn(nodes[table[items[i + 2] * perFace + k]]);
        }
        break;
    case 2:
        // Just the two named nodes are visited; the element and the side number of the item are
        // not used here.
        fn(items[i + 2]);
        fn(items[i + 3]);
        break;
    case 3:
        fn(items[i + 1]);
        break;
    case 4:
        // The node list is derived from the element list on first need and then kept. While that
        // record exists, a later change of the element list does not show up in it.
        if (!MdbHasRecord(db_bodynodes, items[i + 1], 0) &&
            MdbHasRecord(db_bodyelement, items[i + 1], 0))
            GeoCollectSetNodes(items[i + 1], db_bodyelement, db_bodynodes, 0);
        listOf(db_bodynodes, items[i + 1]);
        break;
    case 5:
        if (!MdbHasRecord(db_facenodes, items[i + 1], 0) &&
            MdbHasRecord(db_faceelement, items[i + 1], 0))
            GeoCollectSetNodes(items[i + 1], db_faceelement, db_facenodes, 0);
        listOf(db_facenodes, items[i + 1]);
        break;
    case 6:
    case 7:
        listOf(db_facenode, items[i + 1]);
        break;
    case 8:
    case 9:
        listOf(db_edgenode, items[i + 1]);
        break;
    case 10:
        listOf(db_vertexnode, items[i + 1]);
        break;
    case 11:
    case 12:
        listOf(db_linenode, items[i + 1]);
        break;
    default:
        break;
    }
}

void surfaceWarning(const char* reason) {
    if (reason)
        MsgPrintf("Warning! Surface/Side normal for local nodal coord can not be computed from "
                  "the selected geometry item -> %s\n",
                  reason);
    else
        MsgPrint("Warning! Surface/Side normal for local nodal coord can not be computed from "
                 "the selected geometry item -> ");
}

// These types ask for a different face table in three dimensions, and they are the element items
// from which LocalCoordFromSurfaces can take a normal directly.
bool isShell(int type) { return type >= 18 && type <= 23; }
} // namespace

// After a reset the paired count is zero, so the rotation routines leave vectors unchanged until
// groups are built again.
void LocalCoordReset() { lc = LocalCoordState{}; }
// This counts assignments, not distinct nodes: a node reached through two items counts twice. The
// callers below rely on it just for the test against zero.
int LocalCoordTransformedCount() { return lc.transformedCount; }
int LocalCoordFrameSlot() { return lc.frameSlot; }
// The frame fills entries 0 to 8, so the two kept blocks follow it. With width 3 they start at 9
// and 12 in a record of 15 values; with width 2 they start at 9 and 11 in a record of 13.
int LocalCoordVelocityBlock() { return 9; }
int LocalCoordDisplacementBlock() { return 9 + width(); }

// Rebuilds both lists from the model switches and the layout offsets, so the switches and the
// layout must be settled first. The rotation routines depend on the order made here: paired groups
// first, arc-length groups after them.
void LocalCoordBuildGroups() {
    const int w = width();
    int n = 0;
    auto add = [&](int a, int b) {
        // A group already listed would be rotated twice: it is listed once.
        for (int k = 0; k < n; k++)
            if (lc.listA[k] == a)
                return;
        if (n < kMaxGroups) {
            lc.listA[n] = a;
            lc.listB[n] = b;
            n++;
        }
    };
    const bool velocity = ModelSwitchOf(SwVelocity) != 0;
    const int disp = LayoutOffsets[BlkDisplacement];
    if (velocity)
        add(LayoutOffsets[BlkVelocity], disp);
    const bool rotVelocity = SwRotVelocity != 0;
    const bool vorticity = ModelSwitchOf(SwVorticity) != 0;
    // These groups need three components to rotate. Vorticity takes precedence when both switches
    // are on, and either one has the displacement group as partner, which can therefore appear
    // twice in list B.
    if ((vorticity || rotVelocity) && w == 3)
        add(vorticity ? LayoutOffsets[BlkVorticity] : LayoutOffsets[BlkRotVelocity], disp);
    const bool rotations3 = ModelSwitchOf(SwDisplacement) && ModelSwitchOf(SwRotation) &&
                            RotationCount == 3 && rotVelocity;
    if (rotations3)
        add(LayoutOffsets[BlkRotVelocity], LayoutOffsets[BlkRotation]);
    // The paired count is fixed before the arc-length groups are appended. They have no entry in
    // list B, so code that walks partners must stop at this count.
    lc.pairedCount = n;
    if (ArcLengthActive) {
        if (velocity && n < kMaxGroups)
            lc.listA[n++] = LayoutOffsets[BlkArcLength];
        if (rotations3 && n < kMaxGroups)
            lc.listA[n++] = LayoutOffsets[BlkArcLength] + w;
        lc.fullCount = n;
    } else {
        lc.fullCount = std::max(lc.fullCount, lc.pairedCount);
    }
    lc.listACount = n;
}

// For kinds 1 and 2 the caller has already put the frame into lc.axes; for kinds 3 and 4 it
// depends on the node position and is computed here. An early return writes nothing, so the node
// keeps the records an earlier set may have given it.
void LocalCoordAssignNode(int set, int node) {
    const int w = width();
    if (lc.kind == 3 || lc.kind == 4) {
        double* x = MdbGetDoubles(db_node, node, 0);
        if (!x)
            return;
        double P[3] = {0, 0, 0};
        for (int c = 0; c < w; c++)
            P[c] = x[c];
        // Under a nonlinear formulation the frame follows the deformed position: the coordinate
        // plus the displacement in slot 0 plus the time increment times the velocity in slot 1.
        // Without both value records the undeformed coordinate is used.
        if (lc.formulation != kw_linear) {
            double dt[1] = {0};
            int count = 0;
            // The buffer has the size of the whole record, at least one value, although just the
            // first value is used.
            std::vector<double> buffer(static_cast<size_t>(std::max(MdbGetRecordSize(db_time_increment), 1)));
            MdbAccessRecord(db_time_increment, 0, nullptr, buffer.data(), &count, 1, MdbModeGet);
            dt[0] = buffer[0];
            double* v0 = MdbGetDoubles(db_nodal_values, node, 0);
            double* v1 = MdbGetDoubles(db_nodal_values, node, 1);
            if (v0 && v1 && ModelSwitchOf(SwDisplacement) && ModelSwitchOf(SwVelocity))
                for (int c = 0; c < w; c++)
                    P[c] += v0[LayoutOffsets[BlkDisplacement] + c] +
                            dt[0] * v1[LayoutOffsets[BlkVelocity] + c];
        }
        double* a1 = lc.axes[0];
        double* a2 = lc.axes[1];
        double* a3 = lc.axes[2];
        VecCopyDoubles(lc.B, a3, 3);
        // The first axis starts as the vector from point A to the node, with zero out of plane in
        // two dimensions.
        for (int c = 0; c < 3; c++)
            a1[c] = c < w ? P[c] - lc.A[c] : 0.0;
        if (lc.kind == 3) {
            // Subtracting the part along the axis leaves the radial direction, which requires B to
            // be a unit vector. With A at the origin, B = (0, 0, 1) and a node at (3, 4, 7), d is
            // 7 and (3, 4, 0) remains. The axes become (0.6, 0.8, 0), (-0.8, 0.6, 0) and (0, 0,
            // 1).
            double d = VecDot(a1, a3, 3);
            for (int c = 0; c < 3; c++)
                a1[c] -= d * a3[c];
        }
        double length = VecNorm(a1, 3);
        // A zero length gives no direction to divide by. The negated comparison also catches a
        // length that is not a number.
        if (!(length > 0)) {
            MsgPrintf("Warning: node %d is on cylinder/local coordinate axis and local "
                      "coordinate definition skipped!\n",
                      node);
            return;
        }
        VecScale(a1, a1, 1.0 / length, 3);
        cross(a3, a1, a2);
        normalize3(a2);
    } else if (lc.kind != 1 && lc.kind != 2) {
        return;
    }
    // Counted after the early returns, so a skipped node does not add to the total.
    lc.transformedCount++;
    // The switch is stored with the node because frameOf treats a value of zero or less as not
    // transformed. Such a node still gets a frame record.
    int record[3] = {set, lc.sw, 0};
    int three = 3;
    MdbAccessRecord(db_frame_switches, node, record, nullptr, &three, 0, MdbModePut);
    int length = 0;
    double* frame = MdbGetDoublesLen(db_frames, node, lc.frameSlot, &length);
    // In an existing record the nine frame entries alone are overwritten, so the values other
    // subsystems keep behind them survive an update. A missing or short record is written anew
    // with those values at zero.
    if (frame && length >= 9) {
        for (int r = 0; r < 3; r++)
            VecCopyDoubles(lc.axes[r], frame + 3 * r, 3);
    } else {
        std::vector<double> values(static_cast<size_t>(9 + 2 * w), 0.0);
        for (int r = 0; r < 3; r++)
            VecCopyDoubles(lc.axes[r], values.data() + 3 * r, 3);
        int count = static_cast<int>(values.size());
        MdbAccessRecord(db_frames, node, nullptr, values.data(), &count, lc.frameSlot,
                        MdbModePut);
    }
}

// Computes the unit normal of one element face and returns 1, or returns 0 if the type has no
// faces, the face cannot be found or the type is not handled. The normal array needs four entries,
// the last being a flag for opposed normals. With a negative face number, item must hold the two
// end nodes and receives the face found.
int GeoElementFaceNormal(int, int face, int type, int nodeCount, const int* nodes,
                         int* typeCache, int* faceCount, int* nodesPerFace,
                         const int** faceTable, int* item, double* normal, int accumulate,
                         const double* coords, double* measure) {
    const int w = width();
    // Consecutive calls for one element type reuse the table. The caller keeps the cached values
    // together and starts the type at a value no element has, such as -1.
    if (*typeCache != type) {
        int corners = 0;
        const int* cornerTable = nullptr;
        TopoGetFaces(type, faceCount, nodesPerFace, faceTable, &corners, &cornerTable,
                     isShell(type) && w == 3 ? 1 : 0, 0);
        *typeCache = type;
    }
    if (*faceCount <= 0 || !*faceTable)
        return 0;
    const int npf = *nodesPerFace;
    const int* table = *faceTable;
    if (face < 0) {
        for (int f = 0; f < *faceCount && face < 0; f++) {
            // A side is matched by its first and last node in either direction, so the caller need
            // not know its orientation. With three nodes per side, side 1 compares table entries 3
            // and 5.
            int first = nodes[table[f * npf]];
            int last = nodes[table[f * npf + npf - 1]];
            if ((first == item[1] && last == item[2]) || (first == item[2] && last == item[1]))
                face = f;
        }
        if (face < 0)
            return 0;
        item[3] = face;
    }
    if (face >= *faceCount)
        return 0;
    // Positions of the face's nodes (and of the element's own first, second, last nodes).
    auto position = [&](int local, double* out) {
        // Coordinates given by the caller are indexed by the position in the element, with w
        // values per node, and are used as they are. Otherwise the stored coordinates are read,
        // with the slot 1 displacement added under a nonlinear formulation.
        out[0] = out[1] = out[2] = 0.0;
        if (coords) {
            for (int c = 0; c < w; c++)
                out[c] = coords[local * w + c];
            return;
        }
        const int node = nodes[local];
        double* x = MdbGetDoubles(db_node, node, 0);
        if (!x) {
            MdbReportMissing(db_node, node, 1);
            return;
        }
        for (int c = 0; c < w; c++)
            out[c] = x[c];
        if (lc.formulation != kw_linear && ModelSwitchOf(SwDisplacement))
            if (double* v = MdbGetDoubles(db_nodal_values, node, 1))
                for (int c = 0; c < w; c++)
                    out[c] += v[LayoutOffsets[BlkDisplacement] + c];
    };
    std::vector<double> x(static_cast<size_t>(npf) * 3);
    for (int k = 0; k < npf; k++)
        position(table[face * npf + k], &x[static_cast<size_t>(k) * 3]);
    auto X = [&](int k) { return &x[static_cast<size_t>(k) * 3]; };
    double n[3] = {0, 0, 0};
    double size = 0.0;
    double f[3], g[3];
    const int last = npf - 1;
    // The element's first, second and last nodes give a vector h out of the plane whose sign
    // follows the node numbering. With these nodes at (0, 0), (1, 0) and (1, 1), h is (0, 0, 1). A
    // side from (0, 0) to (1, 0) then gets the normal (0, -1), and reversing the side flips it.
    if (w == 2) {
        double e[3], h[3], x0[3], x1[3], xl[3];
        VecSub(X(last), X(0), e, 3);
        e[2] = 0;
        size = VecNorm(e, 2);
        position(0, x0);
        position(1, x1);
        position(nodeCount - 1, xl);
        VecSub(x1, x0, f, 3);
        VecSub(xl, x0, g, 3);
        f[2] = g[2] = 0;
        cross(f, g, h);
        cross(e, h, n);
        VecNormalize(n, 2);
    } else if (type == 12 || type == 13) {
        // Two edges from the first corner span the triangle, so half the length of their cross
        // product is its area. Edges of 3 and 4 at a right angle give 12, hence a size of 6. The
        // length must be taken before the vector is normalized.
        VecSub(X(type == 12 ? 1 : 2), X(0), f, 3);
        VecSub(X(type == 12 ? 2 : last), X(0), g, 3);
        cross(f, g, n);
        size = 0.5 * VecNorm(n, 3);
        normalize3(n);
    } else if (type == 15 || type == 21 || type == 16 || type == 22 || type == 17 || type == 23) {
        // The corners are picked from nodes numbered row by row: 0, 2, 6, 8 in a three by three
        // grid and 0, 3, 12, 15 in a four by four grid.
        int c[4] = {0, 1, 2, 3};
        if (type == 16 || type == 22)
            c[1] = 2, c[2] = 6, c[3] = 8;
        if (type == 17 || type == 23)
            c[1] = 3, c[2] = 12, c[3] = 15;
        // Each direction is the sum of two opposite edges, so all four corners count equally and a
        // warped face gets an averaged normal.
        double a[3], b[3];
        VecSub(X(c[1]), X(c[0]), a, 3);
        VecSub(X(c[3]), X(c[2]), b, 3);
        VecAdd(a, b, f, 3);
        VecSub(X(c[2]), X(c[0]), a, 3);
        VecSub(X(c[3]), X(c[1]), b, 3);
        VecAdd(a, b, g, 3);
        cross(f, g, n);
        size = VecNorm(n, 3);
        normalize3(n);
    } else if (type == 18 || type == 19 || type == 20) {
        const int u = type == 18 ? 1 : type == 19 ? 2 : 3;
        const int p = type == 18 ? 2 : type == 19 ? 5 : 9;
        // If the face has three nodes and type 18, both vectors end at node 2. Nodes at (0, 0, 0),
        // (1, 0, 0) and (0, 1, 0) give f = (0, 1, 0) and g = (-1, 1, 0), hence the normal (0, 0,
        // 1), the same direction as the triangle branch above.
        VecSub(X(last), X(0), f, 3);
        VecSub(X(p), X(u), g, 3);
        cross(f, g, n);
        size = VecNorm(n, 3);
        normalize3(n);
    } else {
        return 0;
    }
    VecCopyDoubles(n, normal, 3);
    // Zero means no opposed normal was met; the accumulation below may set it to one.
    normal[3] = 0.0;
    if (measure)
        *measure = size;
    if (accumulate) {
        // Unit normals are added, so large and small faces weigh the same at a shared node. The
        // record holds the three sums and a count, and the first face to reach a node creates it.
        for (int k = 0; k < npf; k++) {
            const int node = nodes[table[face * npf + k]];
            double* sum = MdbGetDoubles(db_frame_normal_sums, node, 0);
            if (!sum) {
                double values[4] = {n[0], n[1], n[2], 1.0};
                int four = 4;
                MdbAccessRecord(db_frame_normal_sums, node, nullptr, values, &four, 0, MdbModePut);
                continue;
            }
            for (int c = 0; c < w; c++)
                sum[c] += n[c];
            // Opposed faces can cancel the sum and leave no direction to normalize. With (0, 0, 1)
            // stored, adding (0, 0, -1) gives zero, so the sum restarts as (0, 0, -1), the flag is
            // set and the count stays. The order of the faces thus decides the direction there.
            if (VecDot(sum, sum, w) > 1e-8) {
                sum[3] += 1.0;
            } else {
                normal[3] = 1.0;
                for (int c = 0; c < w; c++)
                    sum[c] = n[c];
            }
        }
    }
    return 1;
}

// Writes the distinct nodes of the listed elements in order of first appearance. It returns false
// and writes no record if the element list is missing or yields no nodes; unknown elements are
// skipped.
bool GeoCollectSetNodes(int index, int elementDb, int nodeDb, int slot) {
    int length = 0;
    int* elements = MdbGetIntsLen(elementDb, index, slot, &length);
    if (!elements)
        return false;
    std::vector<int> collected;
    // This is merely an estimate to limit reallocations; a longer result still fits.
    collected.reserve(static_cast<size_t>(length) * (ModelDimension == 3 ? 27 : 16));
    for (int k = 0; k < length; k++) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!elementNodes(elements[k], type, count, nodes))
            continue;
        for (int j = 0; j < count; j++)
            if (std::find(collected.begin(), collected.end(), nodes[j]) == collected.end())
                collected.push_back(nodes[j]);
    }
    if (collected.empty())
        return false;
    int count = static_cast<int>(collected.size());
    MdbAccessRecord(nodeDb, index, collected.data(), nullptr, &count, slot, MdbModePut);
    return true;
}

// Works in two passes, because a node's normal is final only after every item of the set has added
// its faces. The reference vectors lc.A and lc.B must already be normalized, as LocalCoordSetup
// does.
void LocalCoordFromSurfaces(int set, const int* items, int count) {
    const int w = width();
    // Sums left from another set would mix into this one, and the record size must be set before
    // the first sum is written.
    MdbFreeTable(db_frame_normal_sums, 0);
    MdbSetRecordSize(db_frame_normal_sums, 4);
    MdbSetValueType(db_frame_normal_sums, 4);
    int typeCache = -1, faceCount = 0, perFace = 0;
    const int* table = nullptr;
    // Set by each element item and kept for the edge items after it. In three dimensions an edge
    // is accepted only while the latest element item was a shell, so the item order matters.
    bool lastWasShell = false;
    double normal[4];
    auto faceNormal = [&](int element, int face, int* item) {
        int type = 0, n = 0;
        int* nodes = nullptr;
        if (!elementNodes(element, type, n, nodes))
            return false;
        // Stands in for the item when the caller has none, so the normal routine has a valid array
        // to read and to write a face number into.
        int local[4] = {element, item ? item[1] : 0, item ? item[2] : 0, face};
        int* it = item ? item : local;
        return GeoElementFaceNormal(element, face, type, n, nodes, &typeCache, &faceCount,
                                    &perFace, &table, it, normal, 1, nullptr, nullptr) != 0;
    };
    int i = 0;
    while (i < count) {
        const int code = items[i];
        if (code > 10) {
            surfaceWarning(nullptr);
            i += 1;
            continue;
        }
        const int length = itemLength(code);
        // An item cut off by the end of the list ends the walk; the faces gathered so far still
        // count.
        if (i + length > count)
            break;
        switch (code) {
        case 0: {
            int type = 0, n = 0;
            int* nodes = nullptr;
            bool exists = elementNodes(items[i + 1], type, n, nodes);
            lastWasShell = exists && isShell(type);
            if (w == 3 && lastWasShell)
                faceNormal(items[i + 1], 0, nullptr);
            else
                surfaceWarning("Element without normal info");
            break;
        }
        case 1:
            if (w == 3)
                faceNormal(items[i + 1], items[i + 2], nullptr);
            else
                surfaceWarning("Element Face in 2D");
            break;
        case 2: {
            if (w == 2) {
                // A reordered copy without the leading code, as the normal routine expects
                // element, first node, last node and side. A side found by search goes into this
                // copy, not into the item list.
                int item[4] = {items[i + 1], items[i + 2], items[i + 3], items[i + 4]};
                faceNormal(items[i + 1], items[i + 4], item);
            } else {
                surfaceWarning("3D side with no direction info.");
            }
            break;
        }
        case 5:
        case 6: {
            int length2 = 0;
            int* elements = w == 3 ? MdbGetIntsLen(db_faceelement, items[i + 1], 0, &length2)
                                   : nullptr;
            if (elements)
                for (int k = 0; k < length2; k++)
                    faceNormal(elements[k], 0, nullptr);
            else
                surfaceWarning("FaceNode or FaceElement in 2D");
            break;
        }
        case 7:
            if (w == 3) {
                int length2 = 0;
                // The record holds pairs of element and face; an incomplete last pair is ignored.
                if (int* pairs = MdbGetIntsLen(db_faceelface, items[i + 1], 0, &length2))
                    for (int k = 0; k + 1 < length2; k += 2)
                        faceNormal(pairs[k], pairs[k + 1], nullptr);
            } else {
                surfaceWarning("2D element face");
            }
            break;
        case 8:
        case 9:
            if (w == 2 || lastWasShell) {
                int length2 = 0;
                // The record holds groups of four: element, two nodes and side. The group itself
                // is passed as the item, so a side found by search is written back into that
                // array.
                if (int* groups = MdbGetIntsLen(db_edgeelside, items[i + 1], 0, &length2))
                    for (int k = 0; k + 3 < length2; k += 4)
                        faceNormal(groups[k], groups[k + 3], &groups[k]);
            } else {
                surfaceWarning("3D edge/side with no direction info.");
            }
            break;
        default: // codes 3, 4, 10
            surfaceWarning("Node, BodyElement,or VertexNode");
            break;
        }
        i += length;
    }
    const int lastNode = MdbLastIndex(db_frame_normal_sums, nullptr, 0);
    for (int node = 0; node <= lastNode; node++) {
        double* sum = MdbGetDoubles(db_frame_normal_sums, node, 0);
        if (!sum)
            continue;
        double n[3] = {sum[0], sum[1], sum[2]};
        normalize3(n);
        // The averaged normal becomes the first local axis.
        VecCopyDoubles(n, lc.axes[0], 3);
        // Away from the parallel case, the second axis is the part of A lying in the tangent
        // plane. For n = (0, 0, 1) and A = (1, 0, 0), the third axis is (0, 1, 0) and the second
        // is (1, 0, 0).
        if (std::fabs(std::fabs(VecDot(n, lc.A, 3)) - 1.0) > 1e-7) {
            cross(n, lc.A, lc.axes[2]);
            normalize3(lc.axes[2]);
            cross(lc.axes[2], n, lc.axes[1]);
            normalize3(lc.axes[1]);
        } else {
            // With n parallel to A their cross product vanishes, so B takes over, and here it sets
            // the third axis. For n = (1, 0, 0) and B = (0, 1, 0), the second axis is (0, 0, -1)
            // and the third is (0, 1, 0).
            cross(lc.B, n, lc.axes[1]);
            normalize3(lc.axes[1]);
            cross(n, lc.axes[1], lc.axes[2]);
            normalize3(lc.axes[2]);
        }
        LocalCoordAssignNode(set, node);
    }
    MdbFreeTable(db_frame_normal_sums, 0);
}

// A mode of zero or less rebuilds the frames from the undeformed geometry. A positive mode is an
// update for nonlinear geometry; when it does not apply, the early return leaves frames, counts
// and slot as they were.
void LocalCoordSetup(int mode) {
    lc.formulation = kw_linear;
    if (mode <= 0) {
        lc.frameSlot = 0;
    } else {
        if (!(ModelSwitchOf(SwDisplacement) && ModelSwitchOf(SwVelocity)))
            return;
        if (int* f = MdbGetInts(db_opt_geometry_formulation, 0, 0))
            lc.formulation = AbsInt(f[0]);
        if (lc.formulation == kw_linear)
            return;
        // An update with mode 1 overwrites the frames in slot 0. A higher mode writes slot 1 and
        // makes later lookups read it, so the slot 0 frames stay available.
        lc.frameSlot = mode > 1 ? 1 : 0;
    }
    lc.transformedCount = 0;
    lc.pairedCount = 0;
    const int lastSet = MdbLastIndex(db_node_local_coord, nullptr, 0);
    if (lastSet < 0)
        return;
    // An update must not clear these tables, since the frame records also hold values of other
    // subsystems that have to survive it.
    if (lc.formulation == kw_linear || mode == 0) {
        MdbFreeTable(db_frame_switches, 0);
        MdbFreeTable(db_frames, 0);
    }
    LocalCoordBuildGroups();
    const int w = width();
    for (int set = 0; set <= lastSet; set++) {
        int itemCount = 0, dataCount = 0;
        int* items = MdbGetIntsLen(db_node_local_coord, set, 0, &itemCount);
        double* data = MdbGetDoublesLen(db_node_local_coord_data, set, 0, &dataCount);
        if (!items || !data)
            continue;
        double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // The data order is kind, switch, three values of A and three of B; a short record is
        // padded with zeros. For example, {3, 1, 0, 0, 0, 0, 0, 1} sets switch 1 and a cylinder
        // frame about the third axis through the origin.
        for (int k = 0; k < std::min(dataCount, 8); k++)
            values[k] = data[k];
        lc.set = set;
        lc.kind = static_cast<int>(values[0]);
        lc.sw = static_cast<int>(values[1]);
        VecCopyDoubles(values + 2, lc.A, 3);
        VecCopyDoubles(values + 5, lc.B, 3);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                lc.axes[r][c] = r == c ? 1.0 : 0.0;
        if (lc.kind == 1) {
            if (w == 2)
                lc.A[2] = lc.B[2] = 0.0;
            // The direction of A is kept and B only fixes the plane, so B need not be
            // perpendicular to A. With A = (1, 0, 0) and B = (1, 1, 0) the third axis is (0, 0, 1)
            // and the second becomes (0, 1, 0).
            VecCopyDoubles(lc.A, lc.axes[0], 3);
            VecCopyDoubles(lc.B, lc.axes[1], 3);
            normalize3(lc.axes[0]);
            cross(lc.axes[0], lc.axes[1], lc.axes[2]);
            normalize3(lc.axes[2]);
            cross(lc.axes[2], lc.axes[0], lc.axes[1]);
            normalize3(lc.axes[1]);
        } else if (lc.kind == 2) {
            if (w == 2)
                lc.A[2] = lc.B[2] = 0.0;
            // The test for a normal parallel to A compares their dot product with one, which works
            // for unit vectors only.
            normalize3(lc.A);
            normalize3(lc.B);
            LocalCoordFromSurfaces(set, items, itemCount);
            continue;
        } else if (lc.kind == 3 || lc.kind == 4) {
            // B is a direction and must have unit length, while A is a point on the axis and keeps
            // its values.
            normalize3(lc.B);
        } else {
            MsgPrint("Warning! Skipping unrecognizable local nodal coordinate set!\n");
            continue;
        }
        for (int i = 0; i < itemCount;) {
            const int length = itemLength(items[i]);
            if (i + length > itemCount)
                break;
            // A node named again, in this set or a later one, has its frame and switch
            // overwritten, so the last successful assignment wins.
            forItemNodes(items, i, [&](int node) { LocalCoordAssignNode(set, node); });
            i += length;
        }
    }
}

// Node transformations --------------------------------------------------------------------

namespace {
// v_g = T v_g (toLocal) or T^T v_g for every group of list A positions [from, to).
void rotateGroups(const double* T, double* v, const int* list, int from, int to, bool toLocal) {
    const int w = width();
    for (int k = from; k < to; k++) {
        double* g = v + list[k];
        // The rotation works in place, so the old components are copied first. With T rows (0, 1,
        // 0), (-1, 0, 0), (0, 0, 1) and width 2, (2, 3) becomes (3, -2) locally, and the transpose
        // restores (2, 3). T keeps a stride of 3 in two dimensions too.
        double x[3] = {g[0], g[1], w == 3 ? g[2] : 0.0};
        for (int i = 0; i < w; i++) {
            double s = 0.0;
            for (int m = 0; m < w; m++)
                s += toLocal ? T[3 * i + m] * x[m] : T[3 * m + i] * x[m];
            g[i] = s;
        }
    }
}

// The partner groups of list B, each distinct group once (the velocity and the vorticity
// groups share the displacement group as partner: rotating it twice would be wrong).
void rotatePartners(const double* T, double* v, bool toLocal) {
    for (int k = 0; k < lc.pairedCount; k++) {
        bool seen = false;
        for (int j = 0; j < k; j++)
            seen = seen || lc.listB[j] == lc.listB[k];
        if (!seen)
            rotateGroups(T, v, lc.listB, k, k + 1, toLocal);
    }
}

// The frame of a transformed node, or null.
const double* frameOf(int node) {
    // A null result means the node is left alone: it has no switch record, its switch is not
    // positive, or the current slot holds no frame.
    int* sw = MdbGetInts(db_frame_switches, node, 0);
    if (!sw || MdbRecordLength(db_frame_switches, node, 0) < 2 || sw[1] <= 0)
        return nullptr;
    return MdbGetDoubles(db_frames, node, lc.frameSlot);
}
} // namespace

bool LocalCoordNodeTransformed(int node) { return frameOf(node) != nullptr; }

// The vector must start at the node's first value, since list A holds offsets from there. The
// partner groups are not touched.
void NodeTransformToLocal(const double* T, double* v) {
    rotateGroups(T, v, lc.listA, 0, lc.pairedCount, true);
}
// The transpose undoes NodeTransformToLocal as long as the rows of T are orthonormal.
void NodeTransformToGlobal(const double* T, double* v) {
    rotateGroups(T, v, lc.listA, 0, lc.pairedCount, false);
}
void NodeTransformToGlobalArc(const double* T, double* v) {
    // Covers just the arc-length groups behind the paired ones, so it complements
    // NodeTransformToGlobal and does not repeat it.
    rotateGroups(T, v, lc.listA, lc.pairedCount, lc.fullCount, false);
}
void NodeTransformValuesToGlobal(int firstOnly, const double* T, double* v) {
    // Limits the work to the first entry of list A, which is the velocity group when velocity is
    // switched on; the partners stay as they are.
    if (firstOnly) {
        rotateGroups(T, v, lc.listA, 0, std::min(1, lc.pairedCount), false);
        return;
    }
    rotateGroups(T, v, lc.listA, 0, lc.pairedCount, false);
    if (FieldContinuum)
        rotatePartners(T, v, false);
}

// The inverse of NodeTransformValuesToGlobal without the first-only option; both must treat the
// partner groups alike for a round trip to restore the values.
void NodeTransformValuesToLocal(const double* T, double* v) {
    rotateGroups(T, v, lc.listA, 0, lc.pairedCount, true);
    if (FieldContinuum)
        rotatePartners(T, v, true);
}

// Rotates element matrices into the nodal frames in place, forming T K T^T for the listed groups.
// Both matrices are stored by rows, with nodeCount times NVT entries per row.
void NodeTransformElement(bool withSecond, int nodeCount, const int* nodes, double* K,
                          double* M) {
    std::vector<const double*> frames(static_cast<size_t>(nodeCount), nullptr);
    bool any = false;
    for (int k = 0; k < nodeCount; k++) {
        frames[static_cast<size_t>(k)] = frameOf(nodes[k]);
        any = any || frames[static_cast<size_t>(k)];
    }
    if (!any)
        return;
    const int w = width();
    const int nv = NVT;
    const int order = nodeCount * nv;
    // Positions that belong to a list A group of any element node.
    std::vector<char> inGroup(static_cast<size_t>(order), 0);
    // Nodes without a frame are marked as well, because the coupling between them and a
    // transformed node has to be rotated on the transformed side. With NVT = 5, width 3 and a
    // group at offset 0, node 1 marks positions 5 to 7.
    for (int k = 0; k < nodeCount; k++)
        for (int g = 0; g < lc.pairedCount; g++)
            for (int i = 0; i < w; i++)
                inGroup[static_cast<size_t>(k * nv + lc.listA[g] + i)] = 1;
    auto rotate = [&](double* A) {
        // Row pass: rows of transformed groups, over the group columns.
        for (int t = 0; t < nodeCount; t++) {
            const double* T = frames[static_cast<size_t>(t)];
            if (!T)
                continue;
            for (int c = 0; c < order; c++) {
                if (!inGroup[static_cast<size_t>(c)])
                    continue;
                for (int g = 0; g < lc.pairedCount; g++) {
                    const int r0 = t * nv + lc.listA[g];
                    double x[3] = {0, 0, 0};
                    // The old entries are saved before the rows are overwritten, since each new
                    // entry needs all of them.
                    for (int m = 0; m < w; m++)
                        x[m] = A[static_cast<size_t>(r0 + m) * order + c];
                    for (int i = 0; i < w; i++) {
                        double s = 0.0;
                        for (int m = 0; m < w; m++)
                            s += T[3 * i + m] * x[m];
                        A[static_cast<size_t>(r0 + i) * order + c] = s;
                    }
                }
            }
        }
        // Column pass: columns of transformed groups, over the group rows.
        for (int t = 0; t < nodeCount; t++) {
            const double* T = frames[static_cast<size_t>(t)];
            if (!T)
                continue;
            for (int r = 0; r < order; r++) {
                if (!inGroup[static_cast<size_t>(r)])
                    continue;
                double* row = A + static_cast<size_t>(r) * order;
                for (int g = 0; g < lc.pairedCount; g++) {
                    const int c0 = t * nv + lc.listA[g];
                    double x[3] = {0, 0, 0};
                    for (int m = 0; m < w; m++)
                        x[m] = row[c0 + m];
                    for (int i = 0; i < w; i++) {
                        double s = 0.0;
                        // The same sum as in the row pass, applied along a row, multiplies by the
                        // transpose of T from the right, so a symmetric block stays symmetric.
                        for (int m = 0; m < w; m++)
                            s += T[3 * i + m] * x[m];
                        row[c0 + i] = s;
                    }
                }
            }
        }
    };
    rotate(K);
    if (withSecond && M)
        rotate(M);
}

// Takes the residual in slot 0 and the values in slot 1 of the transformed nodes to local
// components, in place. A second call without a return to global would rotate them again.
void NodeTransformSolution() {
    if (lc.transformedCount == 0)
        return;
    const int last = MdbLastIndex(db_frame_switches, nullptr, 0);
    for (int node = 0; node <= last; node++) {
        const double* T = frameOf(node);
        if (!T)
            continue;
        if (double* r = MdbGetDoubles(db_nodal_residual, node, 0))
            NodeTransformToLocal(T, r);
        if (double* v = MdbGetDoubles(db_nodal_values, node, 1))
            NodeTransformToLocal(T, v);
    }
}

// Returns the residual, and the vector selected by table and slot, to global components. Selecting
// the slot 0 residual itself would rotate it twice.
void NodeTransformForce(int db, int slot, bool fieldDb) {
    if (lc.transformedCount == 0)
        return;
    const int w = width();
    const int last = MdbLastIndex(db_frame_switches, nullptr, 0);
    for (int node = 0; node <= last; node++) {
        const double* T = frameOf(node);
        if (!T)
            continue;
        if (double* r = MdbGetDoubles(db_nodal_residual, node, 0)) {
            // The displacement residual is copied into the velocity block before the rotation. The
            // velocity block then holds it in global components, while the displacement block,
            // which is not in list A, keeps its values.
            if (FieldContinuum && ModelSwitchOf(SwVelocity) && ModelSwitchOf(SwDisplacement))
                VecCopyDoubles(r + LayoutOffsets[BlkVelocity], r + LayoutOffsets[BlkDisplacement],
                               w);
            NodeTransformToGlobal(T, r);
        }
        double* v = nullptr;
        if (fieldDb) {
            v = FdbGetDoubles(db, node, slot);
        } else {
            v = MdbGetDoubles(db, node, slot);
        }
        if (v)
            NodeTransformToGlobal(T, v);
    }
}
