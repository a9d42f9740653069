// Element topology over the model database: the nodes of an element's edges and faces, face
// measures and the counters that size per-element storage. The constant face, edge and
// outline tables themselves are the core's (core/topo_tables.h).
#pragma once

#include "core/topo_tables.h" // the face, edge and outline tables

// Element queries over the model database --------------------------------------------------

// The global node numbers of one entity of the element's edge-flag list (solids: edges;
// plane elements and shells: sides), written into the caller's `nodes` (room for
// kTopoMaxEdgeNodes). With side >= 0 the entity is that side. With side < 0 the entities are
// scanned in order and the first one holding both a and b is the answer: side is set to its
// number. count is the entity's node count, 0 when the element is missing, the side is out of
// range or no entity holds both nodes (then nodes is left with unspecified contents).
void TopoGetElementEdgeNodes(int element, int nodeA, int nodeB, int* side, int* count,
                             int* nodes);

// Reads record `recordIndex` of `faceelface` (database 37), a list of (element, local face)
// pairs, and writes the face of every pair whose element equals `key`, in record order.
// Returns how many were written (0 when the record is missing or empty). The caller provides
// room for all pairs of the record.
int TopoLookupPairs(int recordIndex, int key, int* values);

// Reads record `recordIndex` of `edgeelside` (database 39), quadruples (element, node a,
// node b, local side), and writes the side of every quadruple of `element`, in record order.
// A negative side is first resolved against the element's edge-flag list (first entity whose
// first and last nodes are {a, b} in either order) and written back into the stored record.
// An unresolvable quadruple is skipped. Returns the number of sides written.
int TopoResolveEdgeRefs(int recordIndex, int element, int* sides);

// The length or area of one face or edge of an element from the current node coordinates
// (database 1, slot 1 when present, else slot 0). measureKind is the item code of the
// boundary-condition geometry item (2 and 9: edges; 1, 5 and 0 in 3-D: shell surface;
// otherwise the plain face list). Always returns true; measure 0 for a type without topology,
// a missing element or a face number out of range.
bool TopoFaceMeasure(int element, int localFace, int measureKind, double* measure);

// Counters that size per-element storage ---------------------------------------------------

// The number of `material_type` (database 65) records that exist at indices 0 to its
// highest index.
int TopoCountMaterialTypes();

// The largest integration point count of the element families present in the model, plus
// one (at least 28 when the model has any beam).
int ElemMaxIntegrationPoints();

// Copies entries first .. end-1 of one pointer array into the same positions of another;
// nothing when first is not below end.
void MemCopyPointers(void* const* source, void** target, int first, int end);
