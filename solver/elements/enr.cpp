// Element node sets, Torvi neighbourhoods and nodal smoothing weights.
//
// Tables owned: databases 224 (node sets), 257 (adjacency), 258 (neighbourhoods), 259/260
// (smoothing neighbours and weights) and EnrState. Invariants:
//  1. Record e of database 224 for an element equals its database-25 record (plus the
//     duplicates of interface nodes); Torvi sets live at L + 1 + k.
//  2. Adjacency and element lists hold no entry twice, in order of first appearance.
//  3. Smoothing weights of a node sum to 1.
//  4. Under ties (static constraints or MLS nodes), record d of database 266 in the tie slot
//     exists exactly for the element sets with a tied node: [m, its own nodes, the masters of
//     its tied nodes (no node twice), then per tied node and master the master's position],
//     and the sets of the element loop are those lists.
#include "elements/enr.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "elements/elemsvc.h"
#include "elements/loop.h"
#include "elements/topo_face.h"
#include "elements/torvi.h"
#include "equations/sol.h"
#include "physics/bc.h"
#include "physics/tie.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

EnrStateRecord EnrState;

void EnrResetState() {
    EnrState = EnrStateRecord{};
    TorviResetNodeWeights();
}

namespace {

constexpr int kTorviMark = 24;
constexpr int kSmoothLimit = 124;

// The model has dependents that the element node sets carry to their masters.
bool hasTies() { return TieState.staticCount > 0 || TieState.mlsNodeCount > 0; }

bool torviOn() { return TorviActive() && !EnrState.torviOff; }

// Nodes that boundary conditions or nodal springs, masses and dampers refer to.
std::vector<char> referencedNodes(int lastNode) {
    std::vector<char> used(lastNode + 1, 0);
    const int last = MdbLastIndex(db_bc_condition, nullptr, 0);
    for (int i = 0; i <= last; ++i) {
        int len = 0;
        int* g = MdbGetIntsLen(db_bc_geometry, i, 0, &len);
        if (g == nullptr)
            continue;
        for (int n : BcGeometryNodes(g, len))
            if (n >= 0 && n <= lastNode)
                used[n] = 1;
    }
    for (int db : {db_node_damping, db_node_stiffness, db_node_mass})
        for (int n = 0; n <= lastNode; ++n)
            if (MdbHasRecord(db, n, 0))
                used[n] = 1;
    return used;
}

} // namespace

int TorviElementSizeLimit() {
    const int v = NV > 0 ? NV : 1;
    return std::min(600 / v - 1, 199);
}

void EnrBuildNeighbourhoods(int slot, int tieSlot) {
    const int lastNode = MdbLastIndex(db_node, nullptr, 0);
    const int lastElement = MdbLastIndex(db_elements, nullptr, 0);
    // Per-node adjacency and element lists (grown as needed).
    std::vector<std::vector<int>> adjacency(lastNode + 1), elements(lastNode + 1);
    std::vector<char> used(lastNode + 1, 0);
    // The element sets extended by the masters of their tied nodes.
    EnrState.largestSet = 0;
    EnrExtendTiedNodeSets(db_elements, slot, tieSlot, 0, lastElement);
    const bool ties = hasTies();
    // Face links when a formulation needs them.
    if (torviOn() || LeastSquares || (FieldContinuum && FieldFlow))
        TopoBuildFaceLinks();
    size_t F = 0, M = 0;
    // Element sets.
    for (int e = 0; e <= lastElement; ++e) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (MdbGetElement(e, type, count, nodes) <= 0)
            continue;
        int tiedLength = 0;
        int* tied = ties ? MdbGetIntsLen(db_tied_node_sets, e, tieSlot, &tiedLength) : nullptr;
        if (tied && tiedLength >= 1 && tied[0] >= 1 && tied[0] < tiedLength) {
            count = tied[0];
            nodes = tied + 1;
        }
        EnrState.largestSet = std::max(EnrState.largestSet, count);
        for (int a = 0; a < count; ++a) {
            const int G = nodes[a];
            if (G < 0 || G > lastNode || !MdbHasRecord(db_node, G, 0)) {
                MsgPrintInt("Error in Element ", e);
                MsgPrintInt("The specified node does not exist, node no=", G);
                FatalStop(StopInput);
            }
            used[G] = 1;
            for (int b = 0; b < count; ++b) {
                if (b == a || nodes[b] == G)
                    continue;
                auto& adj = adjacency[G];
                if (std::find(adj.begin(), adj.end(), nodes[b]) == adj.end())
                    adj.push_back(nodes[b]);
            }
            F = std::max(F, adjacency[G].size());
            auto& el = elements[G];
            if (std::find(el.begin(), el.end(), e) == el.end()) {
                const bool nonEmpty = !el.empty();
                el.push_back(e);
                if (nonEmpty)
                    M = std::max(M, el.size());
            }
        }
    }
    // Record sizes.
    MdbSetRecordSize(db_neighbour_lists, static_cast<int>(F));
    if (torviOn())
        EnrState.largestSet = std::max(EnrState.largestSet, static_cast<int>(F) + 1);
    MdbSetRecordSize(db_neighbourhoods, static_cast<int>(F + M + 5));
    // Unused nodes, adjacency and neighbourhoods.
    const std::vector<char> referenced = referencedNodes(lastNode);
    const std::vector<int> loadedBy = BcNodalLoadDefinitions(lastNode);
    const int limit = TorviElementSizeLimit();
    long nodeTotal = 0, elementTotal = 0;
    for (int k = 0; k <= lastNode; ++k) {
        if (!MdbHasRecord(db_node, k, 0))
            continue;
        if (!used[k]) {
            // A node without element has no equation: a load on it would vanish from the
            // analysis. A dependent of a constraint passes its values to its masters.
            if (loadedBy[k] >= 0 && !MdbHasRecord(db_tie_masters, k, tieSlot)) {
                const char* name = MdbGetText(db_bc_condition, loadedBy[k]);
                const std::string named =
                    name != nullptr && name[0] != '\0' ? std::string(" (") + name + ")" : "";
                MsgPrintf("Error! Boundary condition %d%s applies a load to node %d, which no "
                          "element uses: the load would be lost. Please review the mesh or the "
                          "boundary condition data.\n",
                          loadedBy[k], named.c_str(), k);
                FatalStop(StopInput);
            }
            if (referenced[k]) {
                MsgPrintInt("Info: node used by no element is kept for its boundary "
                            "condition or nodal term, node no=",
                            k);
                continue;
            }
            MdbDeleteNodeRecords(k, 0);
            continue;
        }
        if (adjacency[k].empty())
            continue;
        MdbSetInts(db_neighbour_lists, k, adjacency[k].data(), static_cast<int>(adjacency[k].size()));
        const int n = std::min(static_cast<int>(adjacency[k].size()) + 1, limit);
        const int m = static_cast<int>(elements[k].size());
        std::vector<int> rec{kTorviMark, k};
        rec.insert(rec.end(), adjacency[k].begin(), adjacency[k].begin() + (n - 1));
        rec.insert(rec.end(), elements[k].begin(), elements[k].end());
        rec.push_back(n);
        rec.push_back(m);
        MdbSetInts(db_neighbourhoods, k, rec.data(), static_cast<int>(rec.size()));
        nodeTotal += n;
        elementTotal += m;
    }
    // Node sets (the Torvi sets extended like the elements').
    EnrCopyElementSets();
    const int lastSet = MdbLastIndex(db_element_node_sets, nullptr, 0);
    if (ties && lastSet > lastElement)
        EnrExtendTiedNodeSets(db_element_node_sets, slot, tieSlot, lastElement + 1, lastSet);
    // Torvi statistics and size limit.
    if (torviOn()) {
        const int N = lastNode > 0 ? lastNode : 1;
        MsgPrintf("Maximum Torvi element size= %d, average=%d. Maximum neighbor=%d, average=%d\n",
                  EnrState.largestSet, static_cast<int>(nodeTotal / N + 1), static_cast<int>(M),
                  static_cast<int>(elementTotal / N + 1));
        if (limit < EnrState.largestSet) {
            MsgPrintf("Info: reduced enrichment performance due to the Torvi element size %d "
                      "limit=%d\n",
                      EnrState.largestSet, limit);
            EnrState.largestSet = limit;
            EnrState.torviOff = 1;
            // The run goes on with the standard formulation: no domain sets stay behind for
            // the solvers to assemble.
            for (int d = lastElement + 1; d <= lastSet; ++d) {
                MdbDeleteRecord(db_element_node_sets, d, 0);
                if (ties)
                    MdbDeleteRecord(db_tied_node_sets, d, tieSlot);
            }
            TorviSetDomainBase(-1);
        }
    }
    // The solver structure is rebuilt.
    SolverWorkspace.structureState = 0;
}

void EnrExtendTiedNodeSets(int db, int slot, int tieSlot, int first, int last) {
    if (!hasTies())
        return;
    if (first == 0)
        MdbFreeTable(db_tied_node_sets, tieSlot);
    if (last == 0)
        last = MdbLastIndex(db, nullptr, slot);
    std::vector<int> set, positions;
    for (int d = first; d <= last; ++d) {
        int length = 0;
        const int* r = MdbGetIntsLen(db, d, slot, &length);
        if (r == nullptr || length < 2)
            continue;
        // The set's nodes, then the masters of its tied nodes.
        set.assign(r + 1, r + length);
        const size_t own = set.size();
        positions.clear();
        bool anyTied = false;
        for (size_t a = 0; a < own; ++a) {
            int n = 0;
            const int* m = MdbGetIntsLen(db_tie_masters, set[a], tieSlot, &n);
            if (m == nullptr || n < 2)
                continue;
            anyTied = true;
            for (int j = 0; j < n - 2; ++j) {
                auto at = std::find(set.begin(), set.end(), m[j]);
                if (at == set.end()) {
                    set.push_back(m[j]);
                    at = set.end() - 1;
                }
                positions.push_back(static_cast<int>(at - set.begin()));
            }
        }
        if (!anyTied)
            continue;
        // 2. [count, nodes, master positions].
        std::vector<int> record{static_cast<int>(set.size())};
        record.insert(record.end(), set.begin(), set.end());
        record.insert(record.end(), positions.begin(), positions.end());
        int count = static_cast<int>(record.size());
        MdbAccessRecord(db_tied_node_sets, d, record.data(), nullptr, &count, tieSlot, MdbModePut);
        EnrState.largestSet = std::max(EnrState.largestSet, static_cast<int>(set.size()));
    }
}

void EnrCopyElementSets() {
    MdbSetRecordSize(db_element_node_sets, MdbGetRecordSize(db_elements));
    MdbFreeTable(db_element_node_sets, 0);
    const int last = MdbLastIndex(db_elements, nullptr, 0);
    for (int e = 0; e <= last; ++e) {
        int len = 0;
        int* r = MdbGetIntsLen(db_elements, e, 0, &len);
        if (r != nullptr)
            MdbSetInts(db_element_node_sets, e, r, len);
    }
    if (torviOn())
        EnrAddTorviSets();
}

// The domain of node k lies at L + 1 + k: one behind the plain L + k, so that the domain of
// node 0 (a model numbered from 0) neither is lost nor shares the last element's record.
void EnrAddTorviSets() {
    const int base = MdbLastIndex(db_elements, nullptr, 0) + 1;
    const int lastNode = MdbLastIndex(db_neighbourhoods, nullptr, 0);
    TorviSetDomainBase(base);
    for (int k = lastNode; k >= 0; --k) {
        int len = 0;
        int* r = MdbGetIntsLen(db_neighbourhoods, k, 0, &len);
        if (r == nullptr || len < 2)
            continue;
        const int n = r[len - 2];
        MdbSetInts(db_element_node_sets, base + k, r, std::min(n + 1, len));
    }
}

void EnrExtendNodeSets(int db, int slot, int linkSlot, int first, int last) {
    if (MdbLastIndex(db_node_face_links, nullptr, linkSlot) <= 0)
        return;
    if (last == 0)
        last = MdbLastIndex(db, nullptr, slot);
    for (int d = first; d <= last; ++d) {
        int len = 0;
        int* r = MdbGetIntsLen(db, d, slot, &len);
        if (r == nullptr || len < 2)
            continue;
        std::vector<int> set(r, r + len);
        bool changed = false;
        for (int a = 1; a < len; ++a) {
            int ll = 0;
            int* link = MdbGetIntsLen(db_node_face_links, set[a], linkSlot, &ll);
            if (link == nullptr || ll < 3 || !(link[0] & 8))
                continue;
            const int dup = link[ll - 2];
            if (std::find(set.begin() + 1, set.end(), dup) == set.end()) {
                set.push_back(dup);
                changed = true;
            }
        }
        if (!changed)
            continue;
        set[0] = kTorviMark;
        MdbSetInts(db, d, set.data(), static_cast<int>(set.size()));
        EnrState.largestSet = std::max(EnrState.largestSet, static_cast<int>(set.size()) - 1);
    }
}

void EnrSetupSmoothingWeights() {
    const int yieldExtra = LayoutOffsets[BlkYieldExtra];
    if (!ModelSwitchOf(SwYieldExtra) || yieldExtra < 0)
        return;
    MdbFreeTable(db_transfer_nodes, 0);
    MdbFreeTable(db_transfer_weights, 0);
    double* setup = MdbGetDoubles(db_smoothing, 0, 0);
    if (setup == nullptr)
        MdbReportMissing(db_smoothing, 0, 1);
    const double R = setup[0];
    const int D = ModelDimension;
    const int lastNode = MdbLastIndex(db_node, nullptr, 0);
    const double norm = 1.0 / std::sqrt(2.0 * 3.14159265358979323846);
    for (int i = 0; i <= lastNode; ++i) {
        double* xi = MdbGetDoubles(db_node, i, 0);
        if (xi == nullptr)
            continue;
        std::vector<int> set{i};
        std::vector<double> weights{1.0};
        for (size_t m = 0; m < set.size(); ++m) {
            int len = 0;
            int* adj = MdbGetIntsLen(db_neighbour_lists, set[m], 0, &len);
            for (int k = 0; adj != nullptr && k < len; ++k) {
                const int a = std::abs(adj[k]);
                double* xa = MdbGetDoubles(db_node, a, 0);
                if (xa == nullptr || std::find(set.begin(), set.end(), a) != set.end())
                    continue;
                double d2 = 0.0;
                for (int c = 0; c < D; ++c)
                    d2 += (xa[c] - xi[c]) * (xa[c] - xi[c]);
                const double d = std::sqrt(d2);
                if (d > R)
                    continue;
                if (static_cast<int>(set.size()) >= kSmoothLimit) {
                    MsgPrintf("\nThe nodal smoothing radius %g takes in more than %d nodes around "
                              "node %d; use a smaller smoothing radius or a coarser mesh there.\n",
                              R, kSmoothLimit, i);
                    FatalStop(StopInput);
                }
                set.push_back(a);
                weights.push_back(std::exp(-0.5 * (2.0 * d / R) * (2.0 * d / R)) * norm);
            }
        }
        double sum = 0.0;
        for (double w : weights)
            sum += w;
        for (double& w : weights)
            w /= sum;
        MdbSetInts(db_transfer_nodes, i, set.data(), static_cast<int>(set.size()));
        MdbSetDoubles(db_transfer_weights, i, weights.data(), static_cast<int>(weights.size()));
    }
}

void EnrTransferNodalValues() {
    const int target = LayoutOffsets[BlkYieldExtra];
    const int source = LayoutOffsets[BlkYieldFunction];
    if (!ModelSwitchOf(SwYieldExtra) || target < 0 || source < 0)
        return;
    const int lastNode = MdbLastIndex(db_transfer_nodes, nullptr, 0);
    for (int i = 0; i <= lastNode; ++i) {
        int len = 0, wl = 0;
        int* set = MdbGetIntsLen(db_transfer_nodes, i, 0, &len);
        double* w = MdbGetDoublesLen(db_transfer_weights, i, 0, &wl);
        double* own = MdbGetDoubles(db_nodal_values, i, 1);
        if (set == nullptr || w == nullptr || own == nullptr)
            continue;
        double value = 0.0;
        for (int k = 0; k < std::min(len, wl); ++k) {
            double* vj = MdbGetDoubles(db_nodal_values, set[k], 1);
            if (vj != nullptr)
                value += w[k] * vj[source];
        }
        own[target] = value;
    }
}
