// Node profile reordering: after a remeshing, renumbers the nodes so that the profile of the
// node graph (and with it the front width and the fill of the sparse factor) is small, with
// a profile and wavefront reduction of the Sloan type (pseudo-peripheral start and end nodes
// from rooted level structures, then numbering by priorities that weigh the distance to the
// end node against the node's current degree), and derives the element order from the new
// numbering. Analysis thread only.
#pragma once

#include <vector>

// Builds the node graph from the elements of database 25 (slot 0; indices below
// elementCount: the element index count) over nodeCount node indices, renumbers each
// connected component and keeps the new numbering only when its profile is smaller:
// - newNumber[0 .. nodeCount - 1]: the new number (1 .. connected count) of every node that
//   has a neighbour, -2 for a node without one; newNumber[nodeCount] = -1. When the new
//   numbering is not kept, a connected node keeps its old number (its index + 1).
// - elementOrder[0 .. elementCount - 1]: the new number of every element (1, 2, ... in the
//   order of their lowest new node number), -1 for an index without an element; filled only
//   when the new numbering is kept.
// - *connectedCount: the number of connected nodes (nodeCount - 1 when the routine stops
//   before numbering).
// Prints "Mesh Reordered for Solver Speed and Storage: Node Graph Size=%d/Old %d/Optimized.\n"
// (old and new profile) and returns true when the new numbering is kept; prints "Optimization
// is not necessary!" and returns false when it is not smaller. A graph that cannot be built
// prints "Bad element data - connectivity exceeded!" or "Not enough memory for profile
// optimization!" and returns false. Never stops the run.
bool OrdOptimizeProfile(int* newNumber, int* elementOrder, int elementCount, int nodeCount,
                        int* connectedCount);

// The node graph: per node (0-based index) its neighbours in the order the elements first
// made them neighbours.
struct OrdGraph {
    std::vector<std::vector<int>> neighbours;
};
// Profiles of the old (index) numbering and of a new one.
struct OrdProfilePair {
    long long oldProfile = 0;
    long long newProfile = 0;
};

// The graph of the elements of database 25 below elementCount over nodeCount nodes: every
// pair of distinct nodes of an element are neighbours.
OrdGraph OrdBuildGraph(int elementCount, int nodeCount);
// Numbers the graph: number[i] = 1 .. connected count for nodes with neighbours (component
// by component, each from its own pseudo-peripheral start node), -2 for the others. Returns
// both profiles; the new one is reported as the old one when it is not smaller.
OrdProfilePair OrdRenumberComponents(const OrdGraph& graph, std::vector<int>& number);
// Profile of a numbering (number[i] 1-based for connected nodes): for every node with a
// neighbour, its number minus the smallest number among its neighbours when that is
// smaller, plus the node count.
long long OrdProfile(const OrdGraph& graph, const std::vector<int>& number);
