// The constraint map of an element set under ties and constraint equations: how the set's own
// unknowns are expressed through the node list of its extended set (database 266, slot 1).
//
// A row (node a, unknown u) of the element's active-unknown order maps to itself, or - when the
// node is a dependent whose value at u is tied (code -on in database 265, slot 1) - to the
// matching unknown of each of its masters with weight (node factor x master weight). A stiffness
// or mass matrix A is then stored as T^T A T over the extended list, so that the tied node's
// stiffness reaches its masters.
#pragma once

#include <vector>

struct ElemConstraintMap {
    int m = 0;                  // nodes of the extended list
    const int* list = nullptr;  // the extended list (into database 266)
    std::vector<int> start;     // per own row: its first entry; one more at the end
    std::vector<int> column;    // entries: column in the extended active-unknown order
    std::vector<double> weight; // entries: weight
    bool keepsResidual = true;  // false: every row is tied with factor 0 (clear the residual)
};

// Builds the map of element set `set` whose kernel worked on the n nodes `nodes` (the set's own
// nodes). Returns false (map untouched) when the set has no record in database 266 slot 1. A
// node that the extended list does not hold stops the run with a message naming the element.
bool ElemBuildConstraintMap(int set, int n, const int* nodes, ElemConstraintMap& map);
// out (m U x m U, row-major) = T^T A T, A an n NV x n NV matrix in node-major order of the
// nodal values (only the unknown places of UnknownList are read), U = UnknownCount.
void ElemMapMatrix(const ElemConstraintMap& map, int n, const double* A, double* out);
