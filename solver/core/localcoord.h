// Local nodal coordinate systems (node_local_coord sets) and the node transformations that
// rotate nodal quantities between global components and the local frames.
//
// A frame is the 3 x 3 matrix T whose rows are the axes 1, 2, 3 (database 270, nine values,
// then 2 x width values other subsystems keep there); local = T global. A node is
// transformed when its database 269 record {set, switch, 0} has a switch above 0.
#pragma once

// Frames ----------------------------------------------------------------------------------

// Builds (mode 0) or updates (mode >= 1: only under a nonlinear formulation with the
// displacement field and velocity variables; slot 1 when mode > 1) the frames of every set.
void LocalCoordSetup(int mode);
// Rebuilds the lists of transformed variable groups from the node layout.
void LocalCoordBuildGroups();
// Completes the current set's frame for one node and stores its records (269, 270).
void LocalCoordAssignNode(int set, int node);
// Kind 2 sets: averages the normals of the named surfaces and gives each touched node its
// frame (axis 1 along the averaged normal).
void LocalCoordFromSurfaces(int set, const int* items, int count);
// Number of frame assignments of the last build (a node named twice counts twice).
int LocalCoordTransformedCount();
// The frame slot in effect (0 or 1) of database 270.
int LocalCoordFrameSlot();
// Resets the module state (formulation, slot, counts, group lists): start of a run.
void LocalCoordReset();
// Places in a frame record (database 270) behind the nine frame values: the node's velocity
// block and then its displacement block, width values each, both in local axes. The
// boundary conditions keep them; the iteration update advances the displacement block.
int LocalCoordVelocityBlock();
int LocalCoordDisplacementBlock();
// True when the node's equations are solved in its frame (database 269 switch above 0 and
// a frame record in the slot in effect).
bool LocalCoordNodeTransformed(int node);

// Geometry helpers ------------------------------------------------------------------------

// Unit outward normal of one face (2-D: one side) of an element, with its size measure and
// the optional accumulation into database 295. `item` holds (element, end node, end node,
// side); with face < 0 the face is sought by the two end nodes and written into item[3].
// `coords` (width values per element node, or null: the node coordinates) and `measure` may
// be null. The topology cache arguments (typeCache..) belong to the caller. Returns 1 when a
// normal was computed, 0 otherwise.
int GeoElementFaceNormal(int element, int face, int type, int nodeCount, const int* nodes,
                         int* typeCache, int* faceCount, int* nodesPerFace,
                         const int** faceTable, int* item, double* normal, int accumulate,
                         const double* coords, double* measure);
// Collects the distinct nodes of the elements of record `index` of database elementDb into
// record `index` of database nodeDb (slot). True when at least one node was stored.
bool GeoCollectSetNodes(int index, int elementDb, int nodeDb, int slot);

// Node transformations --------------------------------------------------------------------

// Group rotations of one node's variable record v with the frame T (nine values).
void NodeTransformToLocal(const double* T, double* v);
void NodeTransformToGlobal(const double* T, double* v);
void NodeTransformToGlobalArc(const double* T, double* v);
void NodeTransformValuesToGlobal(int firstOnly, const double* T, double* v);
// The inverse of NodeTransformValuesToGlobal(0, T, v): the rotated groups and, with the
// continuum field, their partner groups to local (v_g = T v_g). A group named twice in the
// lists is rotated once.
void NodeTransformValuesToLocal(const double* T, double* v);
// Rotates an element's K (and M when withSecond) into the local frames of its transformed
// nodes: T K T^T on every block of transformed groups. Matrices are square of order
// nodeCount x NV, row-major.
void NodeTransformElement(bool withSecond, int nodeCount, const int* nodes, double* K,
                          double* M);
// Before the solve: residual and previous solution of every transformed node to local.
void NodeTransformSolution();
// After the solve: residual and one further nodal vector (database db, slot; from the field
// database when fieldDb) of every transformed node back to global.
void NodeTransformForce(int db, int slot, bool fieldDb);
