// Element topology queries over the model database: entities of one element, the face and
// side references of the geometry records, face measures and the counters that size
// per-element storage. The tables themselves are in topo.cpp.
//
// Every output buffer belongs to the caller, so the queries may run on any task thread at
// once; the only write into the model database is the resolved side of an `edgeelside`
// quadruple (the same value whoever writes it).
#include "elements/topo.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "elements/descriptor.h"

#include <algorithm>
#include <cmath>

void TopoGetElementEdgeNodes(int element, int nodeA, int nodeB, int* side, int* count,
                             int* nodes) {
    *count = 0;
    int type = 0, n = 0;
    int* elementNodes = nullptr;
    if (MdbGetElement(element, type, n, elementNodes) <= 0)
        return;
    int entities = 0, perEntity = 0, corners = 0;
    const int *list = nullptr, *cornerList = nullptr;
    TopoGetFaces(type, &entities, &perEntity, &list, &corners, &cornerList, 0, 1);
    if (entities == 0 || perEntity > kTopoMaxEdgeNodes)
        return;
    auto copyEntity = [&](int e) {
        for (int k = 0; k < perEntity; ++k) {
            const int local = list[e * perEntity + k];
            nodes[k] = local < n ? elementNodes[local] : -1;
        }
    };
    if (*side >= 0) {
        if (*side >= entities)
            return;
        copyEntity(*side);
        *count = perEntity;
        return;
    }
    const int low = std::min(nodeA, nodeB), high = std::max(nodeA, nodeB);
    for (int e = 0; e < entities; ++e) {
        copyEntity(e);
        bool hasLow = false, hasHigh = false;
        for (int k = 0; k < perEntity; ++k) {
            hasLow |= nodes[k] == low;
            hasHigh |= nodes[k] == high;
        }
        if (hasLow && hasHigh) {
            *side = e;
            *count = perEntity;
            return;
        }
    }
}

int TopoLookupPairs(int recordIndex, int key, int* values) {
    int length = 0;
    const int* pairs = MdbGetIntsLen(db_faceelface, recordIndex, 0, &length);
    if (!pairs)
        return 0;
    int found = 0;
    for (int k = 0; k + 1 < length; k += 2)
        if (pairs[k] == key)
            values[found++] = pairs[k + 1];
    return found;
}

int TopoResolveEdgeRefs(int recordIndex, int element, int* sides) {
    int length = 0;
    int* quads = MdbGetIntsLen(db_edgeelside, recordIndex, 0, &length);
    if (!quads)
        return 0;
    int found = 0;
    for (int k = 0; k + 3 < length; k += 4) {
        if (quads[k] != element)
            continue;
        if (quads[k + 3] < 0) {
            int type = 0, n = 0;
            int* elementNodes = nullptr;
            if (MdbGetElement(element, type, n, elementNodes) <= 0)
                continue;
            int entities = 0, perEntity = 0, corners = 0;
            const int *list = nullptr, *cornerList = nullptr;
            TopoGetFaces(type, &entities, &perEntity, &list, &corners, &cornerList, 0, 1);
            const int a = quads[k + 1], b = quads[k + 2];
            for (int e = 0; e < entities; ++e) {
                const int first = list[e * perEntity], last = list[e * perEntity + perEntity - 1];
                if (first >= n || last >= n)
                    continue;
                const int g0 = elementNodes[first], g1 = elementNodes[last];
                if ((g0 == a && g1 == b) || (g0 == b && g1 == a)) {
                    quads[k + 3] = e;
                    break;
                }
            }
            if (quads[k + 3] < 0)
                continue; // unresolvable: skipped, not counted
        }
        sides[found++] = quads[k + 3];
    }
    return found;
}

namespace {

// The face rule of a 3-D element type, or null.
const ElementTypeDescriptor* surfaceRule(int type) {
    switch (type) {
    case db_tetra4:
    case db_shell3:
        return ElemDescTri3;
    case db_tetra10:
    case db_shell6:
        return ElemDescTri6;
    case db_hexa8:
    case db_shell4:
        return ElemDescQuad4;
    case db_hexa27:
    case db_shell9:
        return ElemDescQuad9;
    case db_hexa64:
    case db_shell16:
        return ElemDescQuad16;
    default:
        return nullptr;
    }
}

// Current coordinates of a node (slot 1 when it exists, else slot 0); false when absent.
bool nodePosition(int node, double x[3]) {
    int length = 0;
    const double* p = MdbGetDoublesLen(db_node, node, 1, &length);
    if (!p)
        p = MdbGetDoublesLen(db_node, node, 0, &length);
    if (!p)
        return false;
    for (int c = 0; c < 3; ++c)
        x[c] = c < length ? p[c] : 0.0;
    return true;
}

} // namespace

bool TopoFaceMeasure(int element, int localFace, int measureKind, double* measure) {
    *measure = 0.0;
    int type = 0, n = 0;
    int* elementNodes = nullptr;
    if (MdbGetElement(element, type, n, elementNodes) <= 0)
        return true;
    const bool threeD = ModelDimension == 3;
    const bool edgeKind = measureKind == 2 || measureKind == 9;
    const bool shellFlag =
        !edgeKind && (measureKind == 1 || measureKind == 5 || (measureKind == 0 && threeD));
    int entities = 0, perEntity = 0, corners = 0;
    const int *list = nullptr, *cornerList = nullptr;
    TopoGetFaces(type, &entities, &perEntity, &list, &corners, &cornerList, shellFlag ? 1 : 0,
                 edgeKind ? 1 : 0);
    if (localFace < 0 || localFace >= entities)
        return true;
    const int* local = list + localFace * perEntity;
    double x[kDescMaxNodes][3];
    for (int k = 0; k < perEntity && k < kDescMaxNodes; ++k)
        if (local[k] >= n || !nodePosition(elementNodes[local[k]], x[k]))
            return true;

    enum { Curve, Chord, Surface } mode = Curve;
    const ElementTypeDescriptor* rule = nullptr;
    if (threeD && !edgeKind) {
        rule = surfaceRule(type);
        mode = Surface;
    }
    // A line rule when asked for one, and for a side of a shell measured as a face (the
    // face rule of the type does not fit a side's node count): its length.
    if (!rule || rule->nodeCount != perEntity) {
        rule = ElemLineDescriptor(perEntity, 1);
        mode = threeD && edgeKind ? Chord : Curve;
    }
    if (!rule)
        return true;
    const int P = rule->ruleCount;
    for (int g = 0; g < P; ++g) {
        const double w = rule->weights[g];
        double t[2][3] = {{0, 0, 0}, {0, 0, 0}};
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < perEntity; ++i)
                for (int c = 0; c < 3; ++c)
                    t[k][c] += x[i][c] * rule->derivatives[g][k][i];
        if (mode == Curve) {
            *measure += w * std::sqrt(t[0][0] * t[0][0] + t[0][1] * t[0][1] + t[0][2] * t[0][2]);
        } else if (mode == Surface) {
            const double nx = t[0][1] * t[1][2] - t[0][2] * t[1][1];
            const double ny = t[0][2] * t[1][0] - t[0][0] * t[1][2];
            const double nz = t[0][0] * t[1][1] - t[0][1] * t[1][0];
            *measure += w * std::sqrt(nx * nx + ny * ny + nz * nz);
        } else {
            double d = 0.0;
            for (int c = 0; c < 3; ++c)
                d += (x[perEntity - 1][c] - x[0][c]) * (x[perEntity - 1][c] - x[0][c]);
            *measure += w * std::sqrt(d) / (P * w);
        }
    }
    return true;
}

int TopoCountMaterialTypes() {
    int last = -1;
    MdbLastIndex(db_material_type, &last, 0);
    int count = 0;
    for (int i = 0; i <= last; ++i)
        count += MdbHasRecord(db_material_type, i, 0) ? 1 : 0;
    return count;
}

int ElemMaxIntegrationPoints() {
    // The most points (regular and averaging) any rule of a family can give, so that storage
    // sized with the result holds every rule the model may choose.
    const ElementFamilyCountsRecord& f = ElementFamilyCounts;
    int most = f.beams > 0 ? 27 : 1;
    auto raise = [&](int present, int points) {
        if (present > 0)
            most = std::max(most, points);
    };
    raise(f.tri3, 3);      // 3 nodal points under intlobatto
    raise(f.tri6, 6);
    raise(f.quad4, 5);     // 2 x 2 and the averaging point
    raise(f.quadHigh, 16); // quad16: 4 x 4 under the default rule
    raise(f.tet4, 4);      // 4 nodal points under intlobatto
    raise(f.tet10, 11);    // 11 points under intlobatto
    raise(f.hex8, 9);      // 2 x 2 x 2 and the averaging point
    raise(f.hexHigh, 27);
    raise(f.shell3, 2);
    raise(f.shell6, 18);
    raise(f.shell4, 10);   // 2 x 2 x 2 and two averaging points
    raise(f.shellHigh, 27); // shell9: 3 x 3 x 3
    return most + 1;
}

void MemCopyPointers(void* const* source, void** target, int first, int end) {
    for (int i = first; i < end; ++i)
        target[i] = source[i];
}
