// Face table, boundary faces and node-face links.
//
// A temporary table of element faces (their corner nodes) is filled by one builder at a
// time, its faces are paired by equal corner sets, and a consumer turns the pairing into
// the face neighbours (database 237), the node-face links (database 247), geometry items of
// a boundary condition, or calls of a caller's function. The table grows as faces are
// appended; a consumer frees it.
#pragma once

#include <vector>

// Face status after TopoMatchFaces.
constexpr int kTopoFaceBoundary = 1;
constexpr int kTopoFacePaired = 2;
constexpr int kTopoFaceLinked = -2;

// Builders -----------------------------------------------------------------------------------

// Appends faces with the shell flag (a shell contributes its surface as face 0). When
// *started is 0 the table is emptied first and *started set to 1. With database 25 the
// elements 0 .. indexOrCount-1 are taken, with another database the elements listed in its
// record indexOrCount (nothing when missing). Missing elements are skipped.
void TopoBuildFaceTable(int db, int indexOrCount, int* started);
// Empties the table and appends the faces of every element whose material type record
// (database 65 through 66) contains flow_field.
void TopoBuildFlowFaceTable();
// Appends the faces of every element of `material` (every element when material < 0),
// provided the material has a record in `db` (material < 0: no condition).
void TopoBuildMaterialFaceTable(int db, int material);
// Empties the table, appends every face of every element and gives every element a
// database-237 record of two zero ints per face.
void TopoBuildAllFaceTable();

// Pairing and consumers ----------------------------------------------------------------------

// Pairs faces with the same corner set and corner count (first candidate wins); every face
// gets status 1 (boundary) or 2 (paired) and its partner (-1 when none).
void TopoMatchFaces();
// TopoMatchFaces, then callback(element, local face, a, b & 0xFF, c) for every boundary face
// in table order; frees the table and sets *started to 0.
void TopoForEachBoundaryFace(int a, int b, int c, void (*callback)(int, int, int, int, int),
                             int* started);
// TopoBuildAllFaceTable, TopoMatchFaces, then the face neighbours (database 237) and the
// bit-1 node-face links of database 247 for the nodes of boundary faces; frees the table.
void TopoBuildFaceLinks();
// For every material with a record in `db`: the boundary faces of its elements become
// geometry items of condition `condition` appended to `items` ([1, e, f] in 3-D,
// [2, e, -1, -1, f] in 2-D); the condition index is added to each such element's list in
// database 233 (at most once).
void TopoBuildSetFaceTable(int db, int condition, std::vector<int>& items);

// Node-face links of fluid interfaces and material-interface nodes (topo_links.cpp) -------

// Sets `bit` in the node's database-247 flags and appends (element, face) unless the node
// lists that pair already; a node without a record gets [bit, element, face]. A node with a
// duplicate (bit 8) keeps its duplicate and material as the last two values. Returns 1 when
// the pair was appended, 0 when it was there.
int TopoAppendNodeLink(int node, int bit, int element, int face);
// Links the nodes of every fluid face that borders a non-fluid element: bit 4 and the pair
// (element, face) in database 247, the face's unit normal appended to the node's
// database-248 record (three doubles per bit-4 pair). The fluid faces are the boundary faces
// of the elements whose material type holds flow_field; a neighbour is read from database
// 237 (TopoBuildFaceLinks), so only faces whose neighbour element number is positive count.
// The bit-4 links and frames of an earlier call are replaced. Returns the highest index of
// database 247 (-1 when empty); a model without fluid elements leaves it as it was.
int TopoBuildNodeFaceLinks();
// The faces between two materials that both have a record in `db` (and no
// prop_magnetic_magnet record): for every element e of the lower material m whose face f
// has a neighbour (database 237) of a higher material, appends the item [1, e, f] (3-D) or
// [2, e, -1, -1, f] (2-D) to `items`, adds `condition` to e's list in database 233 and gives
// every node of the face a duplicate: a new node numbered after the highest node index, in
// creation order, with the node's coordinates, zero nodal values (database 250) and DOF
// flags (database 249) of 1 except the two magnetic groups, copied from the node. The node's
// database-247 record gets bit 8 and ends with (duplicate, m); a node met again keeps its
// duplicate and the lowest material. Returns the number of nodes created. A face node
// without coordinates stops the run with the missing-record report.
int TopoDuplicateInterfaceNodes(int db, int condition, std::vector<int>& items);

// Inspection (tests and consumers) -----------------------------------------------------------

int TopoFaceTableCount();           // faces in the table
int TopoFaceElement(int face);      // element of a face
int TopoFaceLocal(int face);        // its local face number
int TopoFaceStatusOf(int face);     // 1, 2 or -2 (0 before TopoMatchFaces)
int TopoFacePartner(int face);      // partner face, -1 when none
// Frees the table (every consumer does so; tests start clean with it).
void TopoFaceTableFree();

// Adds `condition` to the element's boundary-condition list (database 233) unless it is
// there. Returns 1 when added, 0 when it was already listed.
int TopoAddElementCondition(int element, int condition);
