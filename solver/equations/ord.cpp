// Node profile reordering.
//
// Design note. The graph is held as adjacency lists in insertion order (the order the
// element pairs make nodes neighbours), which fixes every tie-break of the numbering: the
// start node is the first unnumbered node of smallest degree, level structures are built
// breadth first in list order, and the queue is scanned in its own order. Per component:
// find a pseudo-peripheral pair (start s, end e) from rooted level structures;
// every node's distance to e (from e's level structure) and its degree give its
//      initial priority, distance - W2 (degree + 1);
// nodes are numbered from s, always taking the queued node of highest priority; when a
//      node is numbered the priorities of the nodes around it rise by W2, so the front
//      advances where it stays narrow.
// Weights: W1 = 1 on the distance, W2 = 2 on the degree.
#include "equations/ord.h"

#include <algorithm>
#include <new>

#include "core/mdb.h"
#include "core/msg.h"
#include "core/nodesearch.h"

namespace {

constexpr int kW2 = 2;

// Statuses of the numbering of a component.
constexpr int kInactive = -2;
constexpr int kPreactive = -1;
constexpr int kActive = 0;

// A rooted level structure: the nodes level by level, with the start of each level.
struct Levels {
    std::vector<int> nodes;
    std::vector<int> starts; // starts[l] .. starts[l + 1] - 1: level l
    int depth() const { return (int)starts.size() - 1; }
    int width = 0;
    bool complete = true; // false when the build stopped at the width limit
};

// Breadth-first levels from root over the unnumbered nodes; stops as soon as a level
// reaches the width limit.
Levels RootedLevels(const OrdGraph& g, int root, int widthLimit, std::vector<char>& mask) {
    Levels levels;
    levels.nodes.push_back(root);
    levels.starts.push_back(0);
    mask[(size_t)root] = 1;
    int begin = 0;
    for (;;) {
        int end = (int)levels.nodes.size();
        levels.width = std::max(levels.width, end - begin);
        if (levels.width >= widthLimit) {
            levels.complete = false;
            break;
        }
        for (int k = begin; k < end; ++k)
            for (int m : g.neighbours[(size_t)levels.nodes[(size_t)k]])
                if (!mask[(size_t)m]) {
                    mask[(size_t)m] = 1;
                    levels.nodes.push_back(m);
                }
        levels.starts.push_back(end);
        if ((int)levels.nodes.size() == end)
            break;
        begin = end;
    }
    if (levels.starts.back() != (int)levels.nodes.size())
        levels.starts.push_back((int)levels.nodes.size());
    for (int m : levels.nodes)
        mask[(size_t)m] = 0;
    return levels;
}

int Degree(const OrdGraph& g, int node) {
    return (int)g.neighbours[(size_t)node].size();
}

// The start and end node of the next component, and every component node's distance to
// the end node.
void FindEndpoints(const OrdGraph& g, const std::vector<int>& number, std::vector<int>& distance,
                   std::vector<char>& mask, int* start, int* end, std::vector<int>& component) {
    const int n = (int)g.neighbours.size();
    int s = -1;
    for (int i = 0; i < n; ++i)
        if (number[(size_t)i] == 0 && Degree(g, i) < n && (s < 0 || Degree(g, i) < Degree(g, s)))
            s = i;
    Levels ls = RootedLevels(g, s, n + 1, mask);
    const int size = (int)ls.nodes.size();
    int e = -1;
    Levels last = ls;
    for (bool restart = true; restart;) {
        restart = false;
        // The last level's nodes by ascending degree (stable), one per distinct degree.
        std::vector<int> candidates(ls.nodes.begin() + ls.starts[(size_t)ls.depth() - 1],
                                    ls.nodes.end());
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](int a, int b) { return Degree(g, a) < Degree(g, b); });
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                     [&](int a, int b) { return Degree(g, a) == Degree(g, b); }),
                         candidates.end());
        int limit = size + 1;
        for (int c : candidates) {
            Levels lc = RootedLevels(g, c, limit, mask);
            last = lc;
            if (!lc.complete)
                continue;
            if (lc.depth() > ls.depth()) {
                s = c;
                ls = lc;
                restart = true;
                break;
            }
            e = c;
            limit = lc.width;
        }
    }
    if (e < 0)
        e = s; // a component of one level cannot happen for a connected node; be safe
    if (last.nodes.empty() || last.nodes[0] != e || !last.complete)
        last = RootedLevels(g, e, n + 1, mask);
    for (int l = 0; l < last.depth(); ++l)
        for (int k = last.starts[(size_t)l]; k < last.starts[(size_t)l + 1]; ++k)
            distance[(size_t)last.nodes[(size_t)k]] = l;
    component = last.nodes;
    *start = s;
    *end = e;
}

// Numbers the component of s from next + 1 on; returns the last number given.
int NumberNodes(const OrdGraph& g, const std::vector<int>& component, int s,
                const std::vector<int>& distance, std::vector<int>& number, int next) {
    const size_t n = g.neighbours.size();
    std::vector<int> status(n, 0), priority(n, 0);
    for (int i : component) {
        priority[(size_t)i] = distance[(size_t)i] - kW2 * (Degree(g, i) + 1);
        status[(size_t)i] = kInactive;
    }
    std::vector<int> queue = {s};
    status[(size_t)s] = kPreactive;
    while (!queue.empty()) {
        size_t best = 0;
        for (size_t q = 1; q < queue.size(); ++q)
            if (priority[(size_t)queue[q]] > priority[(size_t)queue[best]])
                best = q;
        int node = queue[best];
        queue[best] = queue.back();
        queue.pop_back();
        if (status[(size_t)node] == kPreactive)
            for (int m : g.neighbours[(size_t)node]) {
                priority[(size_t)m] += kW2;
                if (status[(size_t)m] == kInactive) {
                    status[(size_t)m] = kPreactive;
                    queue.push_back(m);
                }
            }
        number[(size_t)node] = ++next;
        status[(size_t)node] = next; // numbered (a positive status)
        for (int k : g.neighbours[(size_t)node]) {
            if (status[(size_t)k] != kPreactive)
                continue;
            priority[(size_t)k] += kW2;
            status[(size_t)k] = kActive;
            for (int m : g.neighbours[(size_t)k]) {
                priority[(size_t)m] += kW2;
                if (status[(size_t)m] == kInactive) {
                    status[(size_t)m] = kPreactive;
                    queue.push_back(m);
                }
            }
        }
    }
    return next;
}

} // namespace

OrdGraph OrdBuildGraph(int elementCount, int nodeCount) {
    OrdGraph g;
    g.neighbours.assign((size_t)std::max(nodeCount, 0), {});
    auto addEdge = [&](int a, int b) {
        auto& row = g.neighbours[(size_t)a];
        if (std::find(row.begin(), row.end(), b) == row.end())
            row.push_back(b);
    };
    for (int e = 0; e < elementCount; ++e) {
        int length = 0;
        const int* record = MdbGetIntsLen(db_elements, e, 0, &length);
        if (!record)
            continue;
        for (int j = 1; j < length; ++j)
            for (int k = j + 1; k < length; ++k) {
                int a = record[j], b = record[k];
                if (a < 0 || b < 0 || a >= nodeCount || b >= nodeCount || a == b)
                    continue;
                addEdge(a, b);
                addEdge(b, a);
            }
    }
    return g;
}

long long OrdProfile(const OrdGraph& g, const std::vector<int>& number) {
    const int n = (int)g.neighbours.size();
    long long profile = 0;
    for (int i = 0; i < n; ++i) {
        if (g.neighbours[(size_t)i].empty())
            continue;
        int smallest = number[(size_t)i];
        for (int m : g.neighbours[(size_t)i])
            smallest = std::min(smallest, number[(size_t)m]);
        profile += number[(size_t)i] - smallest;
    }
    return profile + n;
}

OrdProfilePair OrdRenumberComponents(const OrdGraph& g, std::vector<int>& number) {
    const int n = (int)g.neighbours.size();
    // Nodes without neighbours take the numbers n, n - 1, ... out of the way.
    number.assign((size_t)n, 0);
    int isolated = 0;
    for (int i = 0; i < n; ++i)
        if (g.neighbours[(size_t)i].empty())
            number[(size_t)i] = n - isolated++;
    const int connected = n - isolated;
    std::vector<int> distance((size_t)n, 0);
    std::vector<char> mask((size_t)n, 0);
    int numbered = 0;
    while (numbered < connected) {
        int s = 0, e = 0;
        std::vector<int> component;
        FindEndpoints(g, number, distance, mask, &s, &e, component);
        numbered = NumberNodes(g, component, s, distance, number, numbered);
    }
    std::vector<int> identity((size_t)n);
    for (int i = 0; i < n; ++i)
        identity[(size_t)i] = i + 1;
    OrdProfilePair profiles{OrdProfile(g, identity), OrdProfile(g, number)};
    for (int i = 0; i < n; ++i)
        if (g.neighbours[(size_t)i].empty())
            number[(size_t)i] = -2;
    if (profiles.newProfile >= profiles.oldProfile)
        profiles.newProfile = profiles.oldProfile;
    return profiles;
}

bool OrdOptimizeProfile(int* newNumber, int* elementOrder, int elementCount, int nodeCount,
                        int* connectedCount) {
    *connectedCount = nodeCount - 1;
    const int n = nodeCount;
    OrdGraph graph;
    std::vector<int> number;
    OrdProfilePair profiles;
    try {
        graph = OrdBuildGraph(elementCount, n);
        profiles = OrdRenumberComponents(graph, number);
    } catch (const std::bad_alloc&) {
        MsgPrint("Not enough memory for profile optimization!");
        return false;
    }
    const bool better = profiles.newProfile < profiles.oldProfile;
    if (better)
        MsgPrintf("Mesh Reordered for Solver Speed and Storage: Node Graph Size=%d/Old "
                  "%d/Optimized.\n",
                  (int)profiles.oldProfile, (int)profiles.newProfile);
    else
        MsgPrint("Optimization is not necessary!");
    int connected = 0;
    for (int i = 0; i < n; ++i) {
        if (number[(size_t)i] == -2) {
            newNumber[i] = -2;
            continue;
        }
        ++connected;
        newNumber[i] = better ? number[(size_t)i] : i + 1;
    }
    newNumber[n] = -1;
    *connectedCount = connected;
    if (!better)
        return false;
    int numbers = n + 1; // the new numbers run up to n
    ReorderInitLists(newNumber, elementOrder, &elementCount, &numbers);
    return true;
}
