// Element type descriptors: the ready-made integration rules for the boundary of elements
// (edges of 2, 3 and 4 nodes; triangular faces of 3 and 6 nodes; quadrilateral faces of 4, 9
// and 16 nodes). Built once before any analysis code runs and read-only afterwards, so any
// thread may read them without a lock. The element kernels build their own volume rules.
//
// Node order inside a descriptor is the order in which the topology tables list edge and face
// nodes: lines in ascending natural coordinate; quadrilateral faces in tensor order (node =
// j * n + i, i along xi); triangular faces at (xi, eta) = (1,0), (0,1), (0,0) for 3 nodes and
// (1,0), (.5,.5), (0,1), (.5,0), (0,.5), (0,0) for 6 nodes.
#pragma once

constexpr int kDescMaxPoints = 16;
constexpr int kDescMaxNodes = 16;

struct ElementTypeDescriptor {
    int type;            // element type number of the family (3, 4, 5, 18, 19, 21, 22, 23)
    int nodeCount;       // nodes of the edge or face
    int dimension;       // 1 for line families, 3 for face families
    int points;          // integration points of the rule
    int integrationKind; // keyword code of the integration type, negated (always -default)
    double shape[kDescMaxPoints][kDescMaxNodes];          // [point][node]
    double derivatives[kDescMaxPoints][2][kDescMaxNodes]; // [point][xi, eta][node]
    double weights[kDescMaxPoints];                       // [point], reference measure
    int ruleCount; // points held by the tables (consumers read this count)
};

// The eleven descriptors ---------------------------------------------------------------------
// Line rules (weights sum to 2), quadrilateral face rules (sum 4), triangle rules (sum 0.5).

extern const ElementTypeDescriptor* const ElemDescLine2Reduced; // beam, 1 Gauss point
extern const ElementTypeDescriptor* const ElemDescLine2;        // beam, 2 Gauss points
extern const ElementTypeDescriptor* const ElemDescLine3Reduced; // beam3, 2 Gauss points
extern const ElementTypeDescriptor* const ElemDescLine3;        // beam3, 3 Gauss points
extern const ElementTypeDescriptor* const ElemDescLine4;        // beam4, 3 Gauss points (only rule)
extern const ElementTypeDescriptor* const ElemDescTri3;         // shell3, centroid rule
extern const ElementTypeDescriptor* const ElemDescTri6;         // shell6, four-point rule
extern const ElementTypeDescriptor* const ElemDescQuad4Reduced; // shell4, 1 x 1 Gauss
extern const ElementTypeDescriptor* const ElemDescQuad4;        // shell4, 2 x 2 Gauss
extern const ElementTypeDescriptor* const ElemDescQuad9;        // shell9, 3 x 3 Gauss
extern const ElementTypeDescriptor* const ElemDescQuad16;       // shell16, 4 x 4 Gauss

// Rule builders (used by the descriptors; exposed for tests) ---------------------------------

// Fills a line rule of Gauss order `order` (1 to 5) for `nodeCount` (1 to 5) Lagrange nodes
// on [-1, 1]: weights 2 x the normalised Gauss weights, values and d/dxi per node. Returns the
// number of points (0 for an unsupported order; nothing is written then).
int ElemBuildLineRule(double (*shape)[kDescMaxNodes], double (*derivatives)[2][kDescMaxNodes],
                      double* weights, int order, int nodeCount);
// Fills a tensor-product face rule of order (nodes per direction - reduction) in both
// directions: point j * m + i at (x_i, x_j), weight 4 h_i h_j; node l * n + k has value A_k B_l
// and derivatives A'_k B_l, A_k B'_l. Returns the number of points (0 when unsupported).
int ElemBuildQuadFaceRule(double (*shape)[kDescMaxNodes],
                          double (*derivatives)[2][kDescMaxNodes], double* weights,
                          int nodesXi, int nodesEta, int nodeCount, int reduction);

// Selections ---------------------------------------------------------------------------------

// The line rule for an edge of `nodes` nodes (2, 3 or 4): the reduced rule when `reduced` is
// set (2- and 3-node edges), else the full one. Null for any other node count.
const ElementTypeDescriptor* ElemLineDescriptor(int nodes, int reduced);
// The full face rule for a face of `nodes` nodes: 3 and 6 triangles, 4, 9 and 16
// quadrilaterals (the reduced 4-node rule when `reduced` is set). Null otherwise.
const ElementTypeDescriptor* ElemFaceDescriptor(int nodes, int reduced);
