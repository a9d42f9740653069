// Shape of volume elements: the signed scaled Jacobian.
//
// At each corner of a linear tetrahedron or hexahedron, the three edges leaving it (in the
// element's own order) span a Jacobian determinant; divided by the product of the three edge
// lengths it no longer depends on the element's size. The element's measure is the smallest of
// its corners, scaled so that the regular tetrahedron and the cube have 1. It is 0 for a flat
// element (its corners in one plane) and negative for an element turned inside out, so one
// number says both "degenerate" and "inverted". For a 10-node tetrahedron with straight edges
// (mid-nodes at the edge midpoints) the Jacobian is the same at every point as that of its
// corner tetrahedron, so the corners' measure holds for the whole element.
#pragma once

namespace mesher {

// The signed scaled Jacobian of a tetrahedron (`corners` 4) or hexahedron (8: corners 0-3 one
// face turning about its normal towards 4-7, corner k + 4 above corner k), `xyz` holding x, y,
// z per corner. In [-1, 1]; 1 for the regular tetrahedron and the cube, 0 when flat or when a
// corner's edge has zero length; negative when inverted. Returns 0 for other corner counts.
double ElementScaledJacobian(int corners, const double* xyz);

} // namespace mesher
