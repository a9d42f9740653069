// Element topology tables.
//
// Owns one constant table set per element family; nothing here changes after start-up, so the
// queries are plain look-ups without locks or allocation. Invariants of the tables:
//  1. Sides of 2-D families run so that the element lies on the left of the walk from the
//     first to the last node (counter-clockwise elements).
//  2. A face of a 3-D family lists its nodes in the face's own lattice order (position (a, b)
//     at a + m*b, triangles in row order), with a x b pointing out of the element; its corner
//     list follows the same order (positions 0, m-1, m(m-1), m*m-1 of a quadrilateral face).
//  3. Every solid edge runs along a lattice line; its corners are its first and last node.
//  4. Shells without the shell flag answer as their plane family; with it, as one face that
//     is the whole element.
#include "core/topo_tables.h"

#include "core/mdb_keywords.h"

namespace {

// One table: count entities of `nodes` nodes and `corners` corners each.
struct TopoTable {
    int count;
    int nodes;
    int corners;
    const int* nodeList;
    const int* cornerList;
};

// Faces (sides of 2-D families) ------------------------------------------------------------

const int lineNodes[] = {0, 1};

const int tri3Sides[] = {0, 1, 1, 2, 2, 0};
const int tri6Sides[] = {0, 1, 2, 2, 4, 5, 5, 3, 0};
const int tri6SideCorners[] = {0, 2, 2, 5, 5, 0};

const int quad4Sides[] = {2, 0, 1, 3, 0, 1, 3, 2};
const int quad9Sides[] = {6, 3, 0, 2, 5, 8, 0, 1, 2, 8, 7, 6};
const int quad9SideCorners[] = {6, 0, 2, 8, 0, 2, 8, 6};
const int quad16Sides[] = {12, 8, 4, 0, 3, 7, 11, 15, 0, 1, 2, 3, 15, 14, 13, 12};
const int quad16SideCorners[] = {12, 0, 3, 15, 0, 3, 15, 12};

const int tetra4Faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
const int tetra10Faces[] = {0, 3, 5, 1, 4, 2, 0, 1, 2, 6, 7, 9,
                            0, 6, 9, 3, 8, 5, 2, 4, 5, 7, 8, 9};
const int tetra10FaceCorners[] = {0, 5, 2, 0, 2, 9, 0, 9, 5, 2, 5, 9};

const int hexa8Faces[] = {2, 0, 6, 4, 1, 3, 5, 7, 0, 1, 4, 5,
                          3, 2, 7, 6, 2, 3, 0, 1, 4, 5, 6, 7};
const int hexa27Faces[] = {6,  3,  0,  15, 12, 9,  24, 21, 18, // 0
                           2,  5,  8,  11, 14, 17, 20, 23, 26, // 1
                           0,  1,  2,  9,  10, 11, 18, 19, 20, // 2
                           8,  7,  6,  17, 16, 15, 26, 25, 24, // 3
                           2,  1,  0,  5,  4,  3,  8,  7,  6,  // 4
                           18, 19, 20, 21, 22, 23, 24, 25, 26};
const int hexa27FaceCorners[] = {6, 0, 24, 18, 2, 8, 20, 26, 0, 2, 18, 20,
                                 8, 6, 26, 24, 2, 0, 8, 6, 18, 20, 24, 26};
const int hexa64Faces[] = {12, 8,  4,  0,  28, 24, 20, 16, 44, 40, 36, 32, 60, 56, 52, 48, // 0
                           3,  7,  11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63, // 1
                           0,  1,  2,  3,  16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51, // 2
                           15, 14, 13, 12, 31, 30, 29, 28, 47, 46, 45, 44, 63, 62, 61, 60, // 3
                           3,  2,  1,  0,  7,  6,  5,  4,  11, 10, 9,  8,  15, 14, 13, 12, // 4
                           48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
const int hexa64FaceCorners[] = {12, 0, 60, 48, 3,  15, 51, 63, 0, 3,  48, 51,
                                 15, 12, 63, 60, 3, 0, 15, 12, 48, 51, 60, 63};

// Edges of the solid families ----------------------------------------------------------------

const int tetra4Edges[] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
const int tetra10Edges[] = {0, 1, 2, 0, 3, 5, 2, 4, 5, 0, 6, 9, 2, 7, 9, 5, 8, 9};
const int tetra10EdgeCorners[] = {0, 2, 0, 5, 2, 5, 0, 9, 2, 9, 5, 9};
const int hexa8Edges[] = {0, 1, 1, 3, 2, 3, 0, 2, 4, 5, 5, 7, 6, 7, 4, 6, 0, 4, 1, 5, 3, 7, 2, 6};
const int hexa27Edges[] = {0,  1,  2,  2,  5,  8,  6,  7,  8,  0, 3,  6,  18, 19, 20, 20, 23, 26,
                           24, 25, 26, 18, 21, 24, 0,  9,  18, 2, 11, 20, 8,  17, 26, 6,  15, 24};
const int hexa27EdgeCorners[] = {0,  2,  2,  8,  6,  8,  0, 6,  18, 20, 20, 26,
                                 24, 26, 18, 24, 0,  18, 2, 20, 8,  26, 6,  24};
const int hexa64Edges[] = {0,  1,  2,  3,  3,  7,  11, 15, 12, 13, 14, 15, 0,  4,  8,  12,
                           48, 49, 50, 51, 51, 55, 59, 63, 60, 61, 62, 63, 48, 52, 56, 60,
                           0,  16, 32, 48, 3,  19, 35, 51, 15, 31, 47, 63, 12, 28, 44, 60};
const int hexa64EdgeCorners[] = {0,  3,  3,  15, 12, 15, 0, 12, 48, 51, 51, 63,
                                 60, 63, 48, 60, 0,  48, 3, 51, 15, 63, 12, 60};

// Shell surfaces -----------------------------------------------------------------------------

const int shell3Surface[] = {0, 1, 2};
const int shell6Surface[] = {0, 1, 2, 3, 4, 5};
const int shell6SurfaceCorners[] = {0, 2, 5};
const int shell4Surface[] = {0, 1, 2, 3};
const int shell9Surface[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const int shell9SurfaceCorners[] = {0, 2, 6, 8};
const int shell16Surface[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const int shell16SurfaceCorners[] = {0, 3, 12, 15};

// Outlines -----------------------------------------------------------------------------------

const int tri6Outline[] = {0, 1, 2, 4, 5, 3};
const int quad4Outline[] = {0, 1, 3, 2};
const int quad9Outline[] = {0, 1, 2, 5, 8, 7, 6, 3};
const int quad16Outline[] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4};
const int tetra10Outlines[] = {0, 3, 5, 4, 2, 1, 0, 1, 2, 7, 9, 6,
                               0, 6, 9, 8, 5, 3, 2, 4, 5, 8, 9, 7};
const int hexa8Outlines[] = {2, 0, 4, 6, 1, 3, 7, 5, 0, 1, 5, 4,
                             3, 2, 6, 7, 2, 3, 1, 0, 4, 5, 7, 6};
const int hexa27Outlines[] = {6, 3, 0, 9,  18, 21, 24, 15, 2,  5,  8,  17, 26, 23, 20, 11,
                              0, 1, 2, 11, 20, 19, 18, 9,  8,  7,  6,  15, 24, 25, 26, 17,
                              6, 7, 8, 5,  2,  1,  0,  3,  18, 19, 20, 23, 26, 25, 24, 21};
const int hexa64Outlines[] = {12, 8,  4,  0,  16, 32, 48, 52, 56, 60, 44, 28, // 0
                              3,  7,  11, 15, 31, 47, 63, 59, 55, 51, 35, 19, // 1
                              0,  1,  2,  3,  19, 35, 51, 50, 49, 48, 32, 16, // 2
                              15, 14, 13, 12, 28, 44, 60, 61, 62, 63, 47, 31, // 3
                              12, 13, 14, 15, 11, 7,  3,  2,  1,  0,  4,  8,  // 4
                              48, 49, 50, 51, 55, 59, 63, 62, 61, 60, 56, 52};

// Table selection ----------------------------------------------------------------------------

// The plain face (side) table of a type; count 0 for a type without topology.
TopoTable faceTable(int type) {
    switch (type) {
    case db_rod:
    case db_beam:
        return {1, 2, 2, lineNodes, lineNodes};
    case db_tri3:
    case db_shell3:
        return {3, 2, 2, tri3Sides, tri3Sides};
    case db_tri6:
    case db_shell6:
        return {3, 3, 2, tri6Sides, tri6SideCorners};
    case db_quad4:
    case db_shell4:
        return {4, 2, 2, quad4Sides, quad4Sides};
    case db_quad9:
    case db_shell9:
        return {4, 3, 2, quad9Sides, quad9SideCorners};
    case db_quad16:
    case db_shell16:
        return {4, 4, 2, quad16Sides, quad16SideCorners};
    case db_tetra4:
        return {4, 3, 3, tetra4Faces, tetra4Faces};
    case db_tetra10:
        return {4, 6, 3, tetra10Faces, tetra10FaceCorners};
    case db_hexa8:
        return {6, 4, 4, hexa8Faces, hexa8Faces};
    case db_hexa27:
        return {6, 9, 4, hexa27Faces, hexa27FaceCorners};
    case db_hexa64:
        return {6, 16, 4, hexa64Faces, hexa64FaceCorners};
    default:
        return {0, 0, 0, nullptr, nullptr};
    }
}

// The edge table of a solid; count 0 for any other type.
TopoTable edgeTable(int type) {
    switch (type) {
    case db_tetra4:
        return {6, 2, 2, tetra4Edges, tetra4Edges};
    case db_tetra10:
        return {6, 3, 2, tetra10Edges, tetra10EdgeCorners};
    case db_hexa8:
        return {12, 2, 2, hexa8Edges, hexa8Edges};
    case db_hexa27:
        return {12, 3, 2, hexa27Edges, hexa27EdgeCorners};
    case db_hexa64:
        return {12, 4, 2, hexa64Edges, hexa64EdgeCorners};
    default:
        return {0, 0, 0, nullptr, nullptr};
    }
}

// The whole surface of a shell as one face; count 0 for any other type.
TopoTable shellTable(int type) {
    switch (type) {
    case db_shell3:
        return {1, 3, 3, shell3Surface, shell3Surface};
    case db_shell6:
        return {1, 6, 3, shell6Surface, shell6SurfaceCorners};
    case db_shell4:
        return {1, 4, 4, shell4Surface, shell4Surface};
    case db_shell9:
        return {1, 9, 4, shell9Surface, shell9SurfaceCorners};
    case db_shell16:
        return {1, 16, 4, shell16Surface, shell16SurfaceCorners};
    default:
        return {0, 0, 0, nullptr, nullptr};
    }
}

} // namespace

void TopoGetFaces(int type, int* faces, int* nodesPerFace, const int** faceNodes,
                  int* cornersPerFace, const int** cornerNodes, int shellFlag, int edgeFlag) {
    TopoTable t{0, 0, 0, nullptr, nullptr};
    if (shellFlag)
        t = shellTable(type);
    if (t.count == 0 && edgeFlag)
        t = edgeTable(type);
    if (t.count == 0)
        t = faceTable(type);
    *faces = t.count;
    *cornersPerFace = t.corners;
    *faceNodes = t.nodeList;
    *cornerNodes = t.cornerList;
    if (t.count > 0)
        *nodesPerFace = t.nodes;
}

void TopoGetFaceOutlines(int type, int* outlines, int* nodesPerOutline,
                         const int** outlineNodes) {
    TopoTable t{0, 0, 0, nullptr, nullptr};
    switch (type) {
    case db_rod:
    case db_beam:
        t = {1, 2, 0, lineNodes, nullptr};
        break;
    case db_tri3:
    case db_shell3:
        t = {1, 3, 0, shell3Surface, nullptr};
        break;
    case db_tri6:
    case db_shell6:
        t = {1, 6, 0, tri6Outline, nullptr};
        break;
    case db_quad4:
    case db_shell4:
        t = {1, 4, 0, quad4Outline, nullptr};
        break;
    case db_quad9:
    case db_shell9:
        t = {1, 8, 0, quad9Outline, nullptr};
        break;
    case db_quad16:
    case db_shell16:
        t = {1, 12, 0, quad16Outline, nullptr};
        break;
    case db_tetra4:
        t = {4, 3, 0, tetra4Faces, nullptr};
        break;
    case db_tetra10:
        t = {4, 6, 0, tetra10Outlines, nullptr};
        break;
    case db_hexa8:
        t = {6, 4, 0, hexa8Outlines, nullptr};
        break;
    case db_hexa27:
        t = {6, 8, 0, hexa27Outlines, nullptr};
        break;
    case db_hexa64:
        t = {6, 12, 0, hexa64Outlines, nullptr};
        break;
    default:
        break;
    }
    *outlines = t.count;
    *outlineNodes = t.nodeList;
    if (t.count > 0)
        *nodesPerOutline = t.nodes;
}
