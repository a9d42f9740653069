// Geometry associations across a change of mesh: the records that tie elements, element
// faces and edges and nodes to bodies, faces, lines, edges and vertices of the geometry, and
// the geometry items of boundary conditions and local frames, mapped from an old mesh
// (slot 0) to a refined one (slot 2) through the parent map (database 233), and renumbered
// with the mesh.
//
// Parent map record of an old element: its child element numbers, then A, B, C. A grid split
// has A, B, C >= 1 and child (a, b, c) at position a + A b + A B c; a pattern split (triangles,
// tetrahedra) has (0, 0, 0) and lists its corner children first.
#pragma once

#include <vector>

struct AssocCounts {
    int nodeIndexCount = 0;    // highest node index + 1
    int elementIndexCount = 0; // highest element index + 1
    int records[64] = {};      // record count (highest index + 1) by database number < 64
    int bodies = 0, faces = 0, lines = 0, edges = 0; // largest count per geometry kind
    int searchCount = 0;       // nodes of the new mesh entered in the node search
};

// The remeshing work record: counts plus the two renumbering maps.
struct AssocWork {
    AssocCounts counts;
    std::vector<int> nodeMap;
    std::vector<int> elementMap;
};

// Counting ---------------------------------------------------------------------------------
void AssocCountMesh(AssocWork& work);
void AssocCountRecords(AssocWork& work);

// Mapping to a refined mesh (reads slot 0, writes slot 2). Returns 0.
int AssocMapToNewMesh(AssocWork& work, int searchCount);
void AssocMapElementLists(int db, int count);
void AssocMapSideLists(int db, int count, int g, int offset, int searchCount);
void AssocMapItems(int searchCount);
void AssocMapVertices(int count, int searchCount);
// The node of the new mesh at old node `oldNode`'s position; -1 when none.
int AssocFindNewNode(int oldNode, int searchCount);

// Children of one parent (child list `children` of n entries, counts A, B, C) on a local face
// or edge: appends the child numbers to `out`. Grid forms need A, B, C >= 1.
void AssocGridFaceChildren(const int* children, int A, int B, int C, int face,
                           std::vector<int>& out);
void AssocGridEdgeChildren(const int* children, int A, int B, int C, int edge, bool planar,
                           std::vector<int>& out);
void AssocPatternFaceChildren(const int* children, int n, int face, std::vector<int>& out);
void AssocPatternEdgeChildren(const int* children, int n, int edge, bool triangle,
                              std::vector<int>& out);

// Renumbering the refined mesh for a small profile: 1 when renumbered, 0 when unchanged.
int AssocRenumberMesh(AssocWork& work);

// Record operations (slot 0) ----------------------------------------------------------------
// Values v < 0 or >= limit print "Warning! GEO data out of range <keyword>" and are dropped;
// map[v] < 0 drops; else v becomes map[v]. Shortened records are written back, emptied ones
// deleted.
void AssocRemapValues(int db, int count, const int* map, int limit);
void AssocRemapGroups(int db, int count, int g, int offset, const int* map, int limit);
void AssocRemapItems(const int* elementMap, const int* nodeMap);

// Record edits (slot 0 unless named; every shortened record is written back, an emptied one
// deleted; the remaining values keep their order). `count`: records 0..count-1 are scanned.
// Each existing record i with map[i] >= 0 (i < count) is written to index map[i] of slot 2.
void AssocMoveRecords(int db, int count, const int* map);
// Removes every occurrence of value.
void AssocRemoveValue(int db, int count, int value);
// Removes each group of g ints whose value at `offset` equals value.
void AssocRemoveGroups(int db, int count, int g, int offset, int value);
// Removes each group of g ints whose value at `offset` or `offset + 1` equals value.
void AssocRemoveGroupsByNode(int db, int count, int g, int offset, int value);
// In bc_geometry and node_local_coord: removes the items of kinds 0, 1 and 2 that name the
// element; the other known kinds stay. An unknown kind (or an item cut short by the record's
// end) ends the walk; the rest of the record from there on is kept as it is.
void AssocRemoveElementItems(int element);
// The same for a node: removes kind-2 items with the node at either end and kind-3 items of
// the node; kinds 0, 1 and the two-int geometry kinds stay.
void AssocRemoveNodeItems(int node);
// Deletes the element's connectivity, material-type and elementmaterial records and every
// association naming it: bodyelement, faceelement, lineelement, the faceelface pairs and
// edgeelside fours that name it first, and its items.
void AssocDeleteElement(int element);
// Deletes the node's coordinates and every association naming it: facenode, edgenode,
// linenode, vertexnode, the edgeelside fours with it as an end node, and its items.
void AssocDeleteNode(int node);
// Adds offset to every value >= 0 of the records first..end-1.
void AssocShiftValues(int db, int first, int end, int offset);
// The same for the values at positions start, start + step, ... of each record (step >= 1).
void AssocShiftStrided(int db, int first, int end, int step, int start, int offset);
// Deletes the existing records first..end-1.
void AssocDeleteRange(int db, int first, int end);
// remove != 0: drops from record `index` every value found in list[0..n-1]; otherwise appends
// each listed value the record does not hold yet (values added in the same call count).
// The record is written only when its length changed.
void AssocEditValueSet(int db, int index, const int* list, int n, int remove);
// The same for groups of g ints: `groups` holds `total` ints (total / g groups).
void AssocEditGroupSet(int db, int index, const int* groups, int total, int g, int remove);
