// Face table, boundary faces and node-face links.
//
// Owns one module-wide face table (TopoFaces). Invariants:
//  1. corners holds, for face i from start[i] on, its corner count c then c global nodes;
//     element, local, status and partner have one entry per face.
//  2. Every array grows with the faces appended, so a builder may receive an element more
//     than once (contact appends several records) without writing past an allocation.
//  3. status is empty until TopoMatchFaces; afterwards it has one entry per face.
// Builders run on the analysis thread only, one at a time; consumers free the table.
#include "elements/topo_face.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "elements/topo.h"

#include <algorithm>

namespace {


struct TopoFaceTableRecord {
    std::vector<int> corners;  // per face: count, then the corner nodes
    std::vector<int> start;    // start of each face in corners
    std::vector<int> element;  // element of each face
    std::vector<int> local;    // local face number
    std::vector<int> status;   // 1 boundary, 2 paired, -2 paired and linked
    std::vector<int> partner;  // partner face or -1
};
TopoFaceTableRecord TopoFaces;

bool isHexa(int type) { return type == 15 || type == 16 || type == 17; }

// One element's node list and its face table: face count, nodes and corners per face, and
// the local face-node and corner lists.
struct FacedElement {
    int type = 0, count = 0;
    int* nodes = nullptr;
    int faces = 0, perFace = 0, corners = 0;
    const int *faceNodes = nullptr, *cornerNodes = nullptr;
};

// Reads element e and its face table (`shell` selects the whole-surface face of shells);
// false when the element does not exist.
bool readFacedElement(int e, int shell, FacedElement& el) {
    if (MdbGetElement(e, el.type, el.count, el.nodes) <= 0)
        return false;
    TopoGetFaces(el.type, &el.faces, &el.perFace, &el.faceNodes, &el.corners, &el.cornerNodes,
                 shell, 0);
    return true;
}

// Appends the faces of one element; `shell` selects the whole-surface face of shells.
void appendElementFaces(int e, int shell) {
    FacedElement el;
    if (!readFacedElement(e, shell, el) || el.faces <= 0 || el.cornerNodes == nullptr)
        return;
    const int corners = el.corners;
    for (int f = 0; f < el.faces; ++f) {
        const int* c = el.cornerNodes + f * corners;
        bool outOfRange = false;
        for (int k = 0; k < corners; ++k)
            outOfRange = outOfRange || c[k] >= el.count;
        if (outOfRange)
            continue;
        // A hexa face closed into an edge (the element was collapsed into a wedge).
        if (isHexa(el.type) && corners == 4 && el.nodes[c[0]] == el.nodes[c[1]] &&
            el.nodes[c[2]] == el.nodes[c[3]])
            continue;
        TopoFaces.start.push_back(static_cast<int>(TopoFaces.corners.size()));
        TopoFaces.element.push_back(e);
        TopoFaces.local.push_back(f);
        TopoFaces.corners.push_back(corners);
        for (int k = 0; k < corners; ++k)
            TopoFaces.corners.push_back(el.nodes[c[k]]);
    }
}

int lastElement() { return MdbLastIndex(db_elements, nullptr, 0); }

// The material type codes of an element's material (database 66, then 65), or null.
bool elementHasFlowField(int e) {
    int* m = MdbGetInts(db_element_materialtype, e, 0);
    if (m == nullptr)
        return false;
    int len = 0;
    int* codes = MdbGetIntsLen(db_material_type, m[0], 0, &len);
    for (int k = 0; k < len; ++k)
        if (AbsInt(codes[k]) == kw_flow_field)
            return true;
    return false;
}

int elementMaterial(int e) {
    int* m = MdbGetInts(db_element_materialtype, e, 0);
    return m == nullptr ? -1 : m[0];
}

// Appends (element, local face) to a node's database-247 record and sets `bit` in its flags.
void linkNode(int node, int bit, int e, int f) { TopoAppendNodeLink(node, bit, e, f); }

} // namespace

void TopoFaceTableFree() { TopoFaces = TopoFaceTableRecord{}; }

int TopoFaceTableCount() { return static_cast<int>(TopoFaces.element.size()); }
int TopoFaceElement(int face) { return TopoFaces.element[face]; }
int TopoFaceLocal(int face) { return TopoFaces.local[face]; }
int TopoFaceStatusOf(int face) {
    return face < static_cast<int>(TopoFaces.status.size()) ? TopoFaces.status[face] : 0;
}
int TopoFacePartner(int face) {
    return face < static_cast<int>(TopoFaces.partner.size()) ? TopoFaces.partner[face] : -1;
}

int TopoAddElementCondition(int element, int condition) {
    int len = 0;
    int* rec = MdbGetIntsLen(db_element_conditions, element, 0, &len);
    std::vector<int> v;
    if (rec != nullptr)
        v.assign(rec, rec + len);
    if (std::find(v.begin(), v.end(), condition) != v.end())
        return 0;
    v.push_back(condition);
    MdbSetInts(db_element_conditions, element, v.data(), static_cast<int>(v.size()));
    return 1;
}

void TopoBuildFaceTable(int db, int indexOrCount, int* started) {
    if (*started == 0) {
        TopoFaceTableFree();
        *started = 1;
    }
    TopoFaces.status.clear();
    TopoFaces.partner.clear();
    if (db == db_elements) {
        for (int e = 0; e < indexOrCount; ++e)
            appendElementFaces(e, 1);
        return;
    }
    int len = 0;
    int* list = MdbGetIntsLen(db, indexOrCount, 0, &len);
    if (list == nullptr)
        return;
    const std::vector<int> copy(list, list + len); // appends never touch db, but be safe
    for (int e : copy)
        appendElementFaces(e, 1);
}

void TopoBuildFlowFaceTable() {
    TopoFaceTableFree();
    const int last = lastElement();
    for (int e = 0; e <= last; ++e)
        if (elementHasFlowField(e))
            appendElementFaces(e, 0);
}

void TopoBuildMaterialFaceTable(int db, int material) {
    if (material >= 0 && !MdbHasRecord(db, material, 0))
        return;
    const int last = lastElement();
    for (int e = 0; e <= last; ++e)
        if (material < 0 || elementMaterial(e) == material)
            appendElementFaces(e, 0);
}

void TopoBuildAllFaceTable() {
    TopoFaceTableFree();
    MdbFreeTable(db_face_neighbours, 0);
    const int last = lastElement();
    for (int e = 0; e <= last; ++e) {
        FacedElement el;
        if (!readFacedElement(e, 0, el))
            continue;
        if (el.faces > 0) {
            const std::vector<int> zeros(2 * el.faces, 0);
            MdbSetInts(db_face_neighbours, e, zeros.data(), 2 * el.faces);
        }
        appendElementFaces(e, 0);
    }
}

void TopoMatchFaces() {
    const int n = TopoFaceTableCount();
    TopoFaces.status.assign(n, kTopoFaceBoundary);
    TopoFaces.partner.assign(n, -1);
    // The faces touching each corner node (the work table of the pairing).
    int highest = -1;
    for (int i = 0; i < n; ++i) {
        const int* c = &TopoFaces.corners[TopoFaces.start[i]];
        for (int k = 1; k <= c[0]; ++k)
            highest = std::max(highest, c[k]);
    }
    std::vector<std::vector<int>> touching(highest + 1);
    for (int i = 0; i < n; ++i) {
        const int* c = &TopoFaces.corners[TopoFaces.start[i]];
        for (int k = 1; k <= c[0]; ++k) {
            if (c[k] < 0)
                continue;
            auto& list = touching[c[k]];
            if (std::find(list.begin(), list.end(), i) == list.end())
                list.push_back(i);
        }
    }
    for (int k = 0; k < n; ++k) {
        if (TopoFaces.status[k] == kTopoFacePaired)
            continue;
        const int* ck = &TopoFaces.corners[TopoFaces.start[k]];
        if (ck[0] <= 0 || ck[1] < 0)
            continue;
        for (int j : touching[ck[1]]) {
            if (j == k || TopoFaces.status[j] == kTopoFacePaired)
                continue;
            const int* cj = &TopoFaces.corners[TopoFaces.start[j]];
            if (cj[0] != ck[0])
                continue;
            bool all = true;
            for (int a = 1; a <= ck[0] && all; ++a)
                all = std::find(cj + 1, cj + 1 + cj[0], ck[a]) != cj + 1 + cj[0];
            if (!all)
                continue;
            TopoFaces.status[k] = TopoFaces.status[j] = kTopoFacePaired;
            TopoFaces.partner[k] = j;
            TopoFaces.partner[j] = k;
            break;
        }
    }
}

void TopoForEachBoundaryFace(int a, int b, int c, void (*callback)(int, int, int, int, int),
                             int* started) {
    TopoMatchFaces();
    const int n = TopoFaceTableCount();
    for (int i = 0; i < n; ++i)
        if (TopoFaces.status[i] == kTopoFaceBoundary)
            callback(TopoFaces.element[i], TopoFaces.local[i], a, b & 0xFF, c);
    TopoFaceTableFree();
    *started = 0;
}

void TopoBuildFaceLinks() {
    TopoBuildAllFaceTable();
    TopoMatchFaces();
    const int n = TopoFaceTableCount();
    for (int i = 0; i < n; ++i) {
        const int e = TopoFaces.element[i], f = TopoFaces.local[i];
        if (TopoFaces.status[i] == kTopoFacePaired) {
            const int p = TopoFaces.partner[i];
            TopoFaces.status[p] = kTopoFaceLinked;
            int* own = MdbGetInts(db_face_neighbours, e, 0);
            int* other = MdbGetInts(db_face_neighbours, TopoFaces.element[p], 0);
            const int fp = TopoFaces.local[p];
            if (own != nullptr && 2 * f + 1 < MdbRecordLength(db_face_neighbours, e, 0)) {
                own[2 * f] = TopoFaces.element[p];
                own[2 * f + 1] = fp;
            }
            if (other != nullptr &&
                2 * fp + 1 < MdbRecordLength(db_face_neighbours, TopoFaces.element[p], 0)) {
                other[2 * fp] = e;
                other[2 * fp + 1] = f;
            }
        } else if (TopoFaces.status[i] == kTopoFaceBoundary) {
            FacedElement el;
            if (!readFacedElement(e, 0, el))
                continue;
            const std::vector<int> global = [&] {
                std::vector<int> g;
                for (int k = 0; k < el.perFace; ++k)
                    if (el.faceNodes[f * el.perFace + k] < el.count)
                        g.push_back(el.nodes[el.faceNodes[f * el.perFace + k]]);
                return g;
            }();
            for (int node : global)
                linkNode(node, 1, e, f);
        }
    }
    TopoFaceTableFree();
}

void TopoBuildSetFaceTable(int db, int condition, std::vector<int>& items) {
    int last = MdbLastIndex(db, nullptr, 0);
    for (int m = 0; m <= last; ++m) {
        if (!MdbHasRecord(db, m, 0))
            continue;
        TopoFaceTableFree();
        TopoBuildMaterialFaceTable(db, m);
        TopoMatchFaces();
        const int n = TopoFaceTableCount();
        for (int i = 0; i < n; ++i) {
            if (TopoFaces.status[i] != kTopoFaceBoundary)
                continue;
            const int e = TopoFaces.element[i], f = TopoFaces.local[i];
            if (ModelDimension == 2)
                items.insert(items.end(), {2, e, -1, -1, f});
            else
                items.insert(items.end(), {1, e, f});
            TopoAddElementCondition(e, condition);
        }
    }
    TopoFaceTableFree();
}
