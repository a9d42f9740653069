// Element topology tables: which local nodes form each face, edge and outline of an element
// type.
//
// Local node numbers are 0-based positions in the element's node list. The tables are
// constant and owned by this module; the queries hand out read-only pointers into them and
// need no initialisation. Types without topology (3-node and 4-node beams, tri10, tetra20,
// shell10 and any other number) answer with zero faces and null lists.
#pragma once

// Largest node count of an edge or side in the edge-flag lists (hexa64 edges, quad16 sides).
constexpr int kTopoMaxEdgeNodes = 4;

// Face, edge and outline tables ------------------------------------------------------------

// The faces of an element type (both flags 0; for 2-D families and for shells without the
// shell flag these are the sides), the edges of a solid (edge flag; other families ignore
// it) or the whole surface of a shell as its face 0 (shell flag; other families ignore it).
// Writes the face count, the nodes and corners per face and read-only row-major lists (face
// f starts at f * nodesPerFace, respectively f * cornersPerFace). A type without topology
// gives faces 0, corners 0 and null lists, and leaves nodesPerFace as it was.
void TopoGetFaces(int type, int* faces, int* nodesPerFace, const int** faceNodes,
                  int* cornersPerFace, const int** cornerNodes, int shellFlag, int edgeFlag);

// The closed perimeter of every face as a cyclic node list (for 1-D and 2-D families and
// shells, the perimeter of the whole element). A type without topology gives 0 outlines and
// a null list (nodesPerOutline untouched).
void TopoGetFaceOutlines(int type, int* outlines, int* nodesPerOutline, const int** outlineNodes);
