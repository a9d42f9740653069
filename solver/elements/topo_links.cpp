// Node-face links of fluid interfaces and the duplicated nodes of material interfaces.
//
// Tables written (all node-indexed int records unless said otherwise):
//  - database 247, node-face links: [flags, (element, local face) pairs..., and, when flag
//    bit 8 is set, the duplicate node and the lower material of its interface]. Bit 1: the
//    node lies on a boundary face of the mesh; bit 4: on a fluid face that borders another
//    element; bit 8: the node has a duplicate.
//  - database 248, node-face frames (doubles): three per bit-4 pair, the unit normal of that
//    fluid face, in the order of the bit-4 pairs.
//  - new nodes in databases 1, 249 and 250 (duplicates of material-interface nodes).
// Invariants:
//  1. A record with bit 8 ends with (duplicate, material); links appended later go in front
//     of those two values, so they stay last.
//  2. A node lists an (element, face) pair at most once.
//  3. The bit-4 links and database 248 are rebuilt as a whole by TopoBuildNodeFaceLinks: a
//     later call (the fluid mesh moved) replaces the frames of the earlier one.
// Reads database 237 (face neighbours), which TopoBuildFaceLinks writes.
#include "elements/topo_face.h"

#include "core/geo_frame.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "elements/topo.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kBitBoundary = 1;
constexpr int kBitFluid = 4;
constexpr int kBitDuplicate = 8;

// A node's database-247 record taken apart.
struct NodeLinks {
    int flags = 0;
    std::vector<int> pairs; // element, face, element, face, ...
    int duplicate = -1;     // with bit 8 only
    int material = -1;

    static NodeLinks Read(int node) {
        NodeLinks l;
        int len = 0;
        const int* r = MdbGetIntsLen(db_node_face_links, node, 0, &len);
        if (r == nullptr || len < 1)
            return l;
        l.flags = r[0];
        int end = len;
        if ((l.flags & kBitDuplicate) && len >= 3) {
            l.duplicate = r[len - 2];
            l.material = r[len - 1];
            end = len - 2;
        }
        l.pairs.assign(r + 1, r + 1 + ((end - 1) / 2) * 2);
        return l;
    }
    void Write(int node) const {
        std::vector<int> v{flags};
        v.insert(v.end(), pairs.begin(), pairs.end());
        if (flags & kBitDuplicate) {
            v.push_back(duplicate);
            v.push_back(material);
        }
        MdbSetInts(db_node_face_links, node, v.data(), static_cast<int>(v.size()));
    }
    bool Has(int element, int face) const {
        for (size_t k = 0; k + 1 < pairs.size(); k += 2)
            if (pairs[k] == element && pairs[k + 1] == face)
                return true;
        return false;
    }
};

int elementMaterial(int e) {
    const int* m = MdbGetInts(db_element_materialtype, e, 0);
    return m == nullptr ? -1 : m[0];
}

bool isFlowElement(int e) {
    const int m = elementMaterial(e);
    if (m < 0)
        return false;
    int len = 0;
    const int* codes = MdbGetIntsLen(db_material_type, m, 0, &len);
    for (int k = 0; k < len; ++k)
        if (AbsInt(codes[k]) == kw_flow_field)
            return true;
    return false;
}

// The neighbour element across face f of e (database 237), 0 when none or unknown.
int faceNeighbour(int e, int f) {
    int len = 0;
    const int* r = MdbGetIntsLen(db_face_neighbours, e, 0, &len);
    return r != nullptr && f >= 0 && 2 * f + 1 < len ? r[2 * f] : 0;
}

bool isHexa(int type) { return type == 15 || type == 16 || type == 17; }

// Drops the bit-4 links of an earlier TopoBuildNodeFaceLinks: the pairs of flow elements
// whose face borders another element (boundary-face pairs border none), bit 4 and the
// frames. A record left with nothing is deleted.
void dropFluidLinks() {
    const int last = MdbLastIndex(db_node_face_links, nullptr, 0);
    for (int node = 0; node <= last; ++node) {
        NodeLinks l = NodeLinks::Read(node);
        if (!(l.flags & kBitFluid))
            continue;
        std::vector<int> kept;
        for (size_t k = 0; k + 1 < l.pairs.size(); k += 2) {
            const int e = l.pairs[k], f = l.pairs[k + 1];
            if (faceNeighbour(e, f) > 0 && isFlowElement(e))
                continue;
            kept.push_back(e);
            kept.push_back(f);
        }
        l.pairs = kept;
        l.flags &= ~kBitFluid;
        MdbDeleteRecord(db_node_face_frames, node, 0);
        if (l.flags == 0 && l.pairs.empty())
            MdbDeleteRecord(db_node_face_links, node, 0);
        else
            l.Write(node);
    }
}

void appendFrame(int node, const double* normal) {
    int len = 0;
    const double* r = MdbGetDoublesLen(db_node_face_frames, node, 0, &len);
    std::vector<double> v;
    if (r != nullptr)
        v.assign(r, r + len);
    v.insert(v.end(), normal, normal + 3);
    MdbSetDoubles(db_node_face_frames, node, v.data(), static_cast<int>(v.size()));
}

// Copies one slot of a node record to a new node when the source has it.
void copyDoubles(int db, int from, int to, int slot, bool zero) {
    int len = 0;
    const double* r = MdbGetDoublesLen(db, from, slot, &len);
    if (r == nullptr)
        return;
    std::vector<double> v(r, r + len);
    if (zero)
        std::fill(v.begin(), v.end(), 0.0);
    MdbAccessRecord(db, to, nullptr, v.data(), &len, slot, MdbModePut);
}

// Creates node `dup` as the duplicate of node u: u's coordinates, zero nodal values, every
// DOF fixed except the two magnetic groups, whose flags are u's.
void createDuplicateNode(int u, int dup) {
    if (!MdbHasRecord(db_node, u, 0))
        MdbReportMissing(db_node, u, 1);
    copyDoubles(db_node, u, dup, 0, false);
    copyDoubles(db_node, u, dup, 1, false);
    if (MdbHasRecord(db_nodal_values, u, 0) || MdbHasRecord(db_nodal_values, u, 1)) {
        copyDoubles(db_nodal_values, u, dup, 0, true);
        copyDoubles(db_nodal_values, u, dup, 1, true);
    } else if (NVT > 0) {
        std::vector<double> zeros(static_cast<size_t>(NVT), 0.0);
        int n = NVT;
        MdbAccessRecord(db_nodal_values, dup, nullptr, zeros.data(), &n, 0, MdbModePut);
    }
    int len = 0;
    const int* own = MdbGetIntsLen(db_dof_flags, u, 0, &len);
    if (own == nullptr)
        return;
    std::vector<int> flags(static_cast<size_t>(len), 1);
    if (ModelSwitchOf(SwMagnetic)) {
        const int w = LayoutWidth > 0 ? LayoutWidth : 1;
        const int groups[2][2] = {{LayoutOffsets[BlkMagneticIntensity], MagneticCount},
                                  {LayoutOffsets[BlkMagneticElectricIntensity], ElectricCount}};
        for (const auto& g : groups)
            for (int k = 0; k < g[1]; ++k) {
                const int dof = (g[0] + k * w) / w;
                if (g[0] >= 0 && dof < len)
                    flags[static_cast<size_t>(dof)] = own[dof];
            }
    }
    MdbSetInts(db_dof_flags, dup, flags.data(), len);
}

} // namespace

int TopoAppendNodeLink(int node, int bit, int element, int face) {
    NodeLinks l = NodeLinks::Read(node);
    l.flags |= bit;
    const bool added = !l.Has(element, face);
    if (added) {
        l.pairs.push_back(element);
        l.pairs.push_back(face);
    }
    l.Write(node);
    return added ? 1 : 0;
}

int TopoBuildNodeFaceLinks() {
    dropFluidLinks();
    TopoBuildFlowFaceTable();
    TopoMatchFaces();
    const int n = TopoFaceTableCount();
    for (int i = 0; i < n; ++i) {
        if (TopoFaceStatusOf(i) != kTopoFaceBoundary)
            continue;
        const int e = TopoFaceElement(i), f = TopoFaceLocal(i);
        if (faceNeighbour(e, f) <= 0)
            continue; // a boundary face of the whole mesh, not an interface
        int count = 0, nodes[kGeoMaxFaceNodes];
        double frame[9], normal[3], area = 0.0;
        if (!GeoLocalFrame(e, f, 0, nullptr, &count, nodes, frame, normal, &area))
            continue;
        for (int k = 0; k < count; ++k)
            if (TopoAppendNodeLink(nodes[k], kBitFluid, e, f))
                appendFrame(nodes[k], frame);
    }
    TopoFaceTableFree();
    return MdbLastIndex(db_node_face_links, nullptr, 0);
}

int TopoDuplicateInterfaceNodes(int db, int condition, std::vector<int>& items) {
    const int firstNew = MdbLastIndex(db_node, nullptr, 0) + 1;
    int next = firstNew;
    const int lastElement = MdbLastIndex(db_elements, nullptr, 0);
    for (int e = 0; e <= lastElement; ++e) {
        const int m = elementMaterial(e);
        if (m < 0 || !MdbHasRecord(db, m, 0) || MdbHasRecord(db_prop_magnetic_magnet, m, 0))
            continue;
        int type = 0, count = 0;
        int* elementNodes = nullptr;
        if (MdbGetElement(e, type, count, elementNodes) <= 0)
            continue;
        int faces = 0, perFace = 0, corners = 0;
        const int *faceList = nullptr, *cornerList = nullptr;
        TopoGetFaces(type, &faces, &perFace, &faceList, &corners, &cornerList, 0, 0);
        for (int f = 0; f < faces; ++f) {
            const int* local = faceList + f * perFace;
            const int* c = cornerList + f * corners;
            bool inside = true;
            for (int k = 0; k < perFace; ++k)
                inside = inside && local[k] < count;
            for (int k = 0; k < corners; ++k)
                inside = inside && c[k] < count;
            if (!inside)
                continue;
            if (isHexa(type) && corners == 4 && elementNodes[c[0]] == elementNodes[c[1]] &&
                elementNodes[c[2]] == elementNodes[c[3]])
                continue; // a face closed into an edge
            const int neighbour = faceNeighbour(e, f);
            if (neighbour <= 0)
                continue;
            const int other = elementMaterial(neighbour);
            if (other < 0 || m >= other || !MdbHasRecord(db, other, 0) ||
                MdbHasRecord(db_prop_magnetic_magnet, other, 0))
                continue;
            // The face becomes an item of the interface condition.
            if (ModelDimension == 2)
                items.insert(items.end(), {2, e, -1, -1, f});
            else
                items.insert(items.end(), {1, e, f});
            TopoAddElementCondition(e, condition);
            // Every node of the face gets one duplicate (the first interface makes it).
            for (int k = 0; k < perFace; ++k) {
                const int u = elementNodes[local[k]];
                NodeLinks l = NodeLinks::Read(u);
                if (l.flags & kBitDuplicate) {
                    if (m < l.material) {
                        l.material = m;
                        l.Write(u);
                    }
                    continue;
                }
                if (l.flags == 0 && l.pairs.empty()) {
                    l.pairs = {e, f};
                }
                l.flags |= kBitDuplicate;
                l.duplicate = next;
                l.material = m;
                l.Write(u);
                createDuplicateNode(u, next);
                ++next;
            }
        }
    }
    return next - firstNew;
}
