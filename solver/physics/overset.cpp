// Overset meshes: a patch mesh lying on a background mesh (2-D models). The set-up marks the
// elements and nodes of every bc_overset definition (database 239 per element: 1 background,
// 0 patch; database 240 per node); in every iteration each marked node inside a background
// element becomes a dependent of that element's nodes (slot 1 of the constraint table, kind
// -1), weighted by the element's shape functions at the node's current position. Nodes of a
// patch element that lies partly outside the background pass their residual on (factor 1);
// those of an element wholly inside only follow (factor 0).
#include "physics/tie.h"

#include "core/geo_contact.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/octree.h"
#include "core/runtime.h"
#include "elements/enr.h"
#include "elements/topo.h"
#include "physics/tie_internal.h"

#include <algorithm>
#include <cstdint>

using namespace tie;

void OversetMarkElement(int element) {
    int type = 0, count = 0;
    int* nodes = nullptr;
    if (MdbGetElement(element, type, count, nodes) <= 0)
        return;
    const int mark = TieState.oversetMark;
    MdbSetInts(db_overset_elements, element, &mark, 1);
    if (mark != 0) {
        TieState.backgroundElements++;
        return;
    }
    for (int a = 0; a < count; ++a)
        OversetMarkNode(nodes[a]);
}

void OversetMarkNode(int node) {
    if (!MdbHasRecord(db_node, node, 0))
        return;
    const int mark = TieState.oversetMark;
    const bool had = MdbHasRecord(db_overset_nodes, node, 0) != 0;
    MdbSetInts(db_overset_nodes, node, &mark, 1);
    if (!had && mark == 0)
        TieState.patchNodes++;
}

namespace tie {

void MarkOversetDefinition(int* g, int length, const double* values, int valueCount) {
    TieState.oversetMark = valueCount > 0 ? static_cast<int>(values[0]) : 0;
    if (valueCount > 1 && values[1] > 0.0) {
        TieState.oversetRelaxation = values[1];
        MsgPrintReal("Default overset_relaxation_factor has been changed to ", values[1]);
    }
    auto elementsOf = [](int db, int index) {
        int n = 0;
        const int* elements = MdbGetIntsLen(db, index, 0, &n);
        for (int k = 0; elements && k < n; ++k)
            OversetMarkElement(elements[k]);
    };
    auto nodesOf = [](int db, int index) {
        int n = 0;
        const int* nodes = MdbGetIntsLen(db, index, 0, &n);
        for (int k = 0; nodes && k < n; ++k)
            OversetMarkNode(nodes[k]);
    };
    for (int p = 0; p + 1 < length; p += ItemLength(g[p])) {
        const int code = g[p], a = g[p + 1];
        if (code == 0 || code == 1)
            OversetMarkElement(a);
        else if (code == 3)
            OversetMarkNode(a);
        else if (ElementListOf(code))
            elementsOf(ElementListOf(code), a);
        else if (NodeListOf(code))
            nodesOf(NodeListOf(code), a);
    }
}

} // namespace tie

namespace {

// The current position of a node: the second half of its database-254 record, else its
// coordinates.
void currentPosition(int node, double* x) {
    x[0] = x[1] = x[2] = 0.0;
    int length = 0;
    const double* c = MdbGetDoublesLen(db_node_positions, node, 0, &length);
    const int D = ModelDimension;
    if (c && length >= 2 * D) {
        for (int d = 0; d < D && d < 3; ++d)
            x[d] = c[D + d];
        return;
    }
    c = MdbGetDoublesLen(db_node, node, 0, &length);
    for (int d = 0; c && d < D && d < length && d < 3; ++d)
        x[d] = c[d];
}

// The mask of an overset dependent: every value with an equation that no essential condition
// holds.
std::vector<int> oversetMask(int node) {
    const int values = Values();
    std::vector<int> mask(static_cast<size_t>(values) + 1, kFree);
    int length = 0;
    const int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &length);
    for (int x = 0; x < values; ++x)
        if (HasEquation(x) && !(flags && x < length && flags[x] != 0))
            mask[static_cast<size_t>(x)] = kTied;
    mask[static_cast<size_t>(values)] = 0;
    return mask;
}

} // namespace

namespace {

// A background element with its current node positions and bounding box (a point outside the
// box is not inside its outline).
struct Background {
    int element, type, count;
    const int* nodes;
    std::vector<double> X; // three values per node
    double lo[3], hi[3];
};

// The background elements of the update in progress, for the octree's call-backs (items are
// positions in this list plus 1).
const std::vector<Background>* treeElements = nullptr;

const Background& elementOf(void* item) {
    return (*treeElements)[static_cast<size_t>(reinterpret_cast<intptr_t>(item)) - 1];
}
void boxOf(void* item, double* lo, double* hi) {
    const Background& b = elementOf(item);
    for (int d = 0; d < 3; ++d)
        lo[d] = b.lo[d], hi[d] = b.hi[d];
}
void pointOf(void* item, double* p) {
    const Background& b = elementOf(item);
    for (int d = 0; d < 3; ++d)
        p[d] = 0.5 * (b.lo[d] + b.hi[d]);
}
int containsNothing(void*, const double*) {
    return 0;
}

// Below this many background elements every node tries every element.
constexpr size_t kTreeFrom = 32;

std::vector<Background> backgroundElements(int lastElement) {
    std::vector<Background> background;
    for (int e = 0; e <= lastElement; ++e) {
        const int* mark = MdbGetInts(db_overset_elements, e, 0);
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!mark || mark[0] != 1 || MdbGetElement(e, type, count, nodes) <= 0)
            continue;
        Background b{
            e,         type,     count, nodes, std::vector<double>(3 * static_cast<size_t>(count)),
            {0, 0, 0}, {0, 0, 0}};
        for (int d = 0; d < 2; ++d)
            b.lo[d] = 1e300, b.hi[d] = -1e300;
        for (int a = 0; a < count; ++a) {
            double* x = &b.X[static_cast<size_t>(3 * a)];
            currentPosition(nodes[a], x);
            for (int d = 0; d < 2; ++d) {
                b.lo[d] = std::min(b.lo[d], x[d]);
                b.hi[d] = std::max(b.hi[d], x[d]);
            }
        }
        // A small pad keeps a point on a box's edge in every leaf the box touches.
        for (int d = 0; d < 2; ++d) {
            const double pad = 1e-9 * (b.hi[d] - b.lo[d]);
            b.lo[d] -= pad;
            b.hi[d] += pad;
        }
        background.push_back(std::move(b));
    }
    return background;
}

// The quadtree over the background elements, null for a few of them.
OctTree* buildTree(const std::vector<Background>& background) {
    if (background.size() < kTreeFrom)
        return nullptr;
    double lo[3] = {1e300, 1e300, 0}, hi[3] = {-1e300, -1e300, 0};
    for (const Background& b : background)
        for (int d = 0; d < 2; ++d) {
            lo[d] = std::min(lo[d], b.lo[d]);
            hi[d] = std::max(hi[d], b.hi[d]);
        }
    double size[3] = {hi[0] - lo[0], hi[1] - lo[1], 0};
    const double larger = std::max(size[0], size[1]);
    for (int d = 0; d < 2; ++d)
        size[d] = std::max(size[d], 1e-3 * larger);
    treeElements = &background;
    OctTree* tree = OctTreeNew(2, 16, lo, size, boxOf, pointOf, containsNothing);
    for (size_t k = 0; k < background.size(); ++k)
        OctTreeInsert(reinterpret_cast<void*>(static_cast<intptr_t>(k) + 1), tree);
    OctTree::AddBoxes(tree);
    return tree;
}

// The background elements that may hold p, in element order: the leaf's under the tree (a
// point outside the tree's box: none), else all of them.
void candidatesOf(const OctTree* tree, size_t count, const double* p, std::vector<size_t>& out) {
    out.clear();
    if (!tree) {
        for (size_t k = 0; k < count; ++k)
            out.push_back(k);
        return;
    }
    for (int d = 0; d < 2; ++d)
        if (p[d] < tree->root->lo[d] || p[d] > tree->root->hi[d])
            return;
    const OctBucket* leaf = OctBucket::FindLeaf(tree->root, p);
    for (const OctEntry* e = leaf->points; e; e = e->next)
        out.push_back(static_cast<size_t>(reinterpret_cast<intptr_t>(e->item)) - 1);
    for (int k = 0; k < leaf->boxCount; ++k)
        out.push_back(static_cast<size_t>(reinterpret_cast<intptr_t>(leaf->boxes[k])) - 1);
    std::sort(out.begin(), out.end());
}

} // namespace

void OversetUpdate() {
    // Plane models only.
    if (ModelDimension == 3) {
        MsgPrint("Error! Current overset method is limited to 2-dimensional problem only!");
        FatalStop(StopInput);
    }
    // Back to the static dependents.
    TieState.dependentCount = TieState.staticCount;
    const int lastNode = MdbLastIndex(db_overset_nodes, nullptr, 0);
    const int lastElement = MdbLastIndex(db_overset_elements, nullptr, 0);
    const std::vector<Background> background = backgroundElements(lastElement);
    OctTree* tree = buildTree(background);
    struct FreeTree {
        OctTree* tree;
        ~FreeTree() {
            OctTree::Free(tree);
            treeElements = nullptr;
        }
    } freeTree{tree};
    // Every marked node inside a background element follows the first such element.
    std::vector<char> dependent(static_cast<size_t>(std::max(lastNode, 0)) + 1, 0);
    std::vector<double> N, xs, ys;
    std::vector<size_t> candidates;
    for (int i = 0; i <= lastNode; ++i) {
        if (!MdbHasRecord(db_overset_nodes, i, 0) || !MdbHasRecord(db_node, i, 0))
            continue;
        double p[3];
        currentPosition(i, p);
        candidatesOf(tree, background.size(), p, candidates);
        for (size_t k : candidates) {
            const Background& b = background[k];
            if (p[0] < b.lo[0] || p[0] > b.hi[0] || p[1] < b.lo[1] || p[1] > b.hi[1] ||
                std::count(b.nodes, b.nodes + b.count, i))
                continue;
            int outlines = 0, perOutline = 0;
            const int* outline = nullptr;
            TopoGetFaceOutlines(b.type, &outlines, &perOutline, &outline);
            if (!outline || outlines < 1)
                continue;
            xs.clear();
            ys.clear();
            for (int a = 0; a < perOutline; ++a) {
                xs.push_back(b.X[static_cast<size_t>(3 * outline[a])]);
                ys.push_back(b.X[static_cast<size_t>(3 * outline[a] + 1)]);
            }
            if (GeoPointInPolygon(perOutline, xs.data(), ys.data(), p) < 1)
                continue;
            N.assign(static_cast<size_t>(b.count), 0.0);
            if (GeoLocateInElement(p, b.X.data(), N.data(), b.type, b.count, nullptr, 0.0, 0.0,
                                   0.0) != 1)
                continue;
            PutRecord(i, 1, std::vector<int>(b.nodes, b.nodes + b.count), -1, -1, N, {}, 0.0,
                      oversetMask(i));
            TieState.dependentCount++;
            dependent[static_cast<size_t>(i)] = 1;
            break;
        }
    }
    // Patch elements partly outside the background pass their residual on.
    for (int e = 0; e <= lastElement; ++e) {
        const int* mark = MdbGetInts(db_overset_elements, e, 0);
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!mark || mark[0] >= 1 || MdbGetElement(e, type, count, nodes) <= 0 || count < 1)
            continue;
        int inside = 0;
        for (int a = 0; a < count; ++a)
            inside +=
                nodes[a] >= 0 && nodes[a] <= lastNode && dependent[static_cast<size_t>(nodes[a])];
        if (inside == 0 || inside == count)
            continue;
        for (int a = 0; a < count; ++a) {
            const int n = nodes[a];
            if (n < 0 || n > lastNode || !dependent[static_cast<size_t>(n)])
                continue;
            int length = 0;
            double* w = MdbGetDoublesLen(db_tie_weights, n, 1, &length);
            if (w && length > 0)
                w[length - 1] = 1.0;
        }
    }
    // The element node sets with the new dependencies.
    EnrBuildNeighbourhoods(0, 1);
}
