// Geometry association lookups: the CAD entity a mesh entity was meshed from, found in the
// association databases of the loaded model (bodies, faces, lines, edges, vertices). Each scans
// its database in index order and returns the index of the first record (the geometry entity)
// that holds the mesh entity, -1 when none does or no model is loaded. Nothing is cached.
#pragma once

// The body (database 27) of an element.
int FindBodyOfElement(int element);
// The face (database 33) of a surface element.
int FindFaceOfElement(int element);
// The line (database 35) of a rod or beam element.
int FindLineOfElement(int element);
// A face (database 38) through the node: the lowest face index.
int FindFaceOfNode(int node);
// The geometry face (database 37, pairs of element and local face number) holding the side
// `localFace` of `element`; pairs are compared whole.
int FindFaceOfElementSide(int element, int localFace);
// An edge (database 40) holding both nodes, in any order; one entry matches both when a = b.
int FindEdgeOfNodes(int a, int b);
// An edge (database 40) holding both nodes as two different entries, in any order.
int FindEdgeOfNodePair(int a, int b);
// The vertex (database 41) at the node.
int FindVertexOfNode(int node);
