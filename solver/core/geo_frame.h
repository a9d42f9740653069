// The local frame of one element face: its nodes, unit normal, tangents and measure.
#pragma once

// Largest node count of one face (the faces of hexa64 elements and the surface of shell16).
constexpr int kGeoMaxFaceNodes = 16;

// The frame of face `localFace` of `element` as the face table of its type lists it
// (`shellFlag` 1: the whole surface of a shell element is its face 0; otherwise shells
// answer with their sides). Writes:
//  - *nodeCount and nodes[0..count-1]: the global nodes of the face in table order (room
//    for kGeoMaxFaceNodes);
//  - normal[3]: the unit normal; for a face of three or four corners the direction of the
//    vector area of its corner polygon (out of a solid element); for a side of a 2-D
//    element the in-plane normal to the right of the walk from its first to its last node
//    (out of a counter-clockwise element); a line in a 3-D model has none;
//  - frame[9]: the normal, then a unit tangent (along the first corner edge in 3-D, along
//    the side in 2-D), then normal x tangent;
//  - *measure: the area of the corner polygon (3-D) or the length of the chord (2-D).
// positions: the element's node positions, three doubles per element node in element order,
// or null to read the current positions (database 1, slot 1 when the node has it, else
// slot 0). Returns 1; 0 when the element is missing, its type has no such face, a face node
// has no position, or the face is degenerate (zero measure): then normal, frame and measure
// are zero and *nodeCount is 0.
int GeoLocalFrame(int element, int localFace, int shellFlag, const double* positions,
                  int* nodeCount, int* nodes, double* frame, double* normal, double* measure);
