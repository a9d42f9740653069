// Element type descriptors.
//
// Owns the eleven boundary-rule records. They are built by their builders during static
// initialisation (through the global pointers below) and never change afterwards; nothing is
// reset between analyses. Invariants of every record:
//  1. ruleCount == points, at most kDescMaxPoints; only the first ruleCount rows and the first
//     nodeCount columns of the tables are meaningful (the rest is zero).
//  2. At every point the shape values sum to 1 and the derivatives in each direction sum to 0.
#include "elements/descriptor.h"

#include "core/gauss.h"
#include "core/mdb.h"

#include <cstring>

// Samples the nodal polynomials from ShapeFunctions1D at each Gauss point of the chosen order.
// Order and nodeCount are independent, so one edge can have both a reduced and a full rule. The
// caller's tables need at least `order` rows; columns from nodeCount on are left untouched.
int ElemBuildLineRule(double (*shape)[kDescMaxNodes], double (*derivatives)[2][kDescMaxNodes],
                      double* weights, int order, int nodeCount) {
    double x[8], h[8];
    if (!GaussLegendreRule(order, x, h))
        return 0;
    for (int p = 0; p < order; ++p) {
        double n[kDescMaxNodes], dn[kDescMaxNodes];
        ShapeFunctions1D(x[p], nodeCount, n, dn);
        // The h values sum to 1 while [-1, 1] has length 2, hence the factor: order 2 gives 2 *
        // 0.5 = 1 per point.
        weights[p] = 2.0 * h[p];
        for (int a = 0; a < nodeCount; ++a) {
            shape[p][a] = n[a];
            derivatives[p][0][a] = dn[a];
        }
    }
    return order;
}

// Forms products of two one-dimensional rules. The Gauss order m comes from nodesXi alone and
// serves both directions, while nodesEta sets only the polynomials along eta.
int ElemBuildQuadFaceRule(double (*shape)[kDescMaxNodes],
                          double (*derivatives)[2][kDescMaxNodes], double* weights,
                          int nodesXi, int nodesEta, int nodeCount, int reduction) {
    const int m = nodesXi - reduction;
    double x[8], h[8];
    // Both checks come before the first write to the tables, so a rejected call leaves them as
    // they were.
    if (!GaussLegendreRule(m, x, h) || nodesXi * nodesEta != nodeCount)
        return 0;
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m; ++i) {
            // The xi index runs fastest, as in the node numbering below: with m = 2, i = 0 and j =
            // 1 give point 2.
            const int p = j * m + i;
            double a[kDescMaxNodes], da[kDescMaxNodes], b[kDescMaxNodes], db[kDescMaxNodes];
            ShapeFunctions1D(x[i], nodesXi, a, da);
            ShapeFunctions1D(x[j], nodesEta, b, db);
            weights[p] = 4.0 * h[i] * h[j];
            for (int l = 0; l < nodesEta; ++l) {
                for (int k = 0; k < nodesXi; ++k) {
                    // For three nodes per direction, k = 2 and l = 1 give node 5.
                    const int node = l * nodesXi + k;
                    shape[p][node] = a[k] * b[l];
                    derivatives[p][0][node] = da[k] * b[l];
                    derivatives[p][1][node] = a[k] * db[l];
                }
            }
        }
    }
    return m * m;
}

namespace {

ElementTypeDescriptor blank(int type, int nodes, int dimension) {
    ElementTypeDescriptor d;
    // Clears the whole tables, because the builders fill only the rows and columns in use and the
    // rest must read as zero.
    std::memset(&d, 0, sizeof d);
    d.type = type;
    d.nodeCount = nodes;
    d.dimension = dimension;
    d.integrationKind = -kw_default;
    return d;
}

// The builder's return value becomes points and the requested order becomes ruleCount; the two
// agree for every supported order.
ElementTypeDescriptor lineRule(int type, int nodes, int order) {
    ElementTypeDescriptor d = blank(type, nodes, 1);
    d.points = ElemBuildLineRule(d.shape, d.derivatives, d.weights, order, nodes);
    d.ruleCount = order;
    return d;
}

// The caller passes the point count, which must equal (nodesPerDirection - reduction) squared: 2
// nodes with reduction 1 give 1 point, 4 nodes with reduction 0 give 16.
ElementTypeDescriptor quadRule(int nodesPerDirection, int reduction, int points) {
    const int nodes = nodesPerDirection * nodesPerDirection;
    // Any node count other than 4 or 9 falls through to the 16-node type.
    const int type = nodes == 4 ? db_shell4 : nodes == 9 ? db_shell9 : db_shell16;
    ElementTypeDescriptor d = blank(type, nodes, 3);
    ElemBuildQuadFaceRule(d.shape, d.derivatives, d.weights, nodesPerDirection,
                          nodesPerDirection, nodes, reduction);
    d.points = points;
    d.ruleCount = points;
    return d;
}

// One point at the centroid of the reference triangle (area 0.5); shape functions xi, eta, c.
ElementTypeDescriptor tri3Rule() {
    ElementTypeDescriptor d = blank(db_shell3, 3, 3);
    d.points = d.ruleCount = 1;
    d.weights[0] = 0.5;
    // With c = 1 - xi - eta, the third node has slope -1 in both directions, and each row sums to
    // 0.
    const double dxi[3] = {1.0, 0.0, -1.0}, deta[3] = {0.0, 1.0, -1.0};
    for (int a = 0; a < 3; ++a) {
        d.shape[0][a] = 1.0 / 3.0;
        d.derivatives[0][0][a] = dxi[a];
        d.derivatives[0][1][a] = deta[a];
    }
    return d;
}

// Four points: the centroid with a negative weight and three interior points.
ElementTypeDescriptor tri6Rule() {
    ElementTypeDescriptor d = blank(db_shell6, 6, 3);
    d.points = d.ruleCount = 4;
    const double xi[4] = {1.0 / 3.0, 0.6, 0.2, 0.2};
    const double eta[4] = {1.0 / 3.0, 0.2, 0.6, 0.2};
    // The factor 0.5 is the reference area: -0.28125 + 3 * 0.260417 gives 0.5.
    const double w[4] = {-0.5625 * 0.5, 0.520833333333333 * 0.5, 0.520833333333333 * 0.5,
                         0.520833333333333 * 0.5};
    for (int p = 0; p < 4; ++p) {
        const double s = xi[p], t = eta[p], c = 1.0 - s - t;
        // At s = 0.6, t = 0.2, c = 0.2 the values are 0.12, 0.48, -0.12, 0.48, 0.16 and -0.12,
        // which sum to 1.
        const double n[6] = {(2 * s - 1) * s, 4 * s * t, (2 * t - 1) * t,
                             4 * c * s,       4 * t * c, (2 * c - 1) * c};
        // Since c depends on s and t, terms in c contribute with a minus sign; the last node
        // therefore has the same derivative, 1 - 4c, in both directions.
        const double ds[6] = {4 * s - 1, 4 * t, 0.0, 4 * c - 4 * s, -4 * t, 1 - 4 * c};
        const double dt[6] = {0.0, 4 * s, 4 * t - 1, -4 * s, 4 * c - 4 * t, 1 - 4 * c};
        d.weights[p] = w[p];
        for (int a = 0; a < 6; ++a) {
            d.shape[p][a] = n[a];
            d.derivatives[p][0][a] = ds[a];
            d.derivatives[p][1][a] = dt[a];
        }
    }
    return d;
}

// These records are filled at run time during static initialisation, so an initialiser in another
// source file must not rely on their contents.
const ElementTypeDescriptor descLine2Reduced = lineRule(db_beam, 2, 1);
const ElementTypeDescriptor descLine2 = lineRule(db_beam, 2, 2);
const ElementTypeDescriptor descLine3Reduced = lineRule(db_beam3, 3, 2);
const ElementTypeDescriptor descLine3 = lineRule(db_beam3, 3, 3);
const ElementTypeDescriptor descLine4 = lineRule(db_beam4, 4, 3);
const ElementTypeDescriptor descTri3 = tri3Rule();
const ElementTypeDescriptor descTri6 = tri6Rule();
const ElementTypeDescriptor descQuad4Reduced = quadRule(2, 1, 1);
const ElementTypeDescriptor descQuad4 = quadRule(2, 0, 4);
const ElementTypeDescriptor descQuad9 = quadRule(3, 0, 9);
const ElementTypeDescriptor descQuad16 = quadRule(4, 0, 16);

} // namespace

// The extern declarations in the header give these const pointers external linkage; without them
// they would be local to this file.
const ElementTypeDescriptor* const ElemDescLine2Reduced = &descLine2Reduced;
const ElementTypeDescriptor* const ElemDescLine2 = &descLine2;
const ElementTypeDescriptor* const ElemDescLine3Reduced = &descLine3Reduced;
const ElementTypeDescriptor* const ElemDescLine3 = &descLine3;
const ElementTypeDescriptor* const ElemDescLine4 = &descLine4;
const ElementTypeDescriptor* const ElemDescTri3 = &descTri3;
const ElementTypeDescriptor* const ElemDescTri6 = &descTri6;
const ElementTypeDescriptor* const ElemDescQuad4Reduced = &descQuad4Reduced;
const ElementTypeDescriptor* const ElemDescQuad4 = &descQuad4;
const ElementTypeDescriptor* const ElemDescQuad9 = &descQuad9;
const ElementTypeDescriptor* const ElemDescQuad16 = &descQuad16;

// A 4-node edge ignores `reduced` and gets its single rule, so callers can pass the flag
// unconditionally. They must still test for null.
const ElementTypeDescriptor* ElemLineDescriptor(int nodes, int reduced) {
    switch (nodes) {
    case 2:
        return reduced ? ElemDescLine2Reduced : ElemDescLine2;
    case 3:
        return reduced ? ElemDescLine3Reduced : ElemDescLine3;
    case 4:
        return ElemDescLine4;
    default:
        return nullptr;
    }
}

// Three nodes mean a triangle here but a quadratic edge in ElemLineDescriptor, so the caller must
// know which it has. Only the 4-node case looks at `reduced`.
const ElementTypeDescriptor* ElemFaceDescriptor(int nodes, int reduced) {
    switch (nodes) {
    case 3:
        return ElemDescTri3;
    case 6:
        return ElemDescTri6;
    case 4:
        return reduced ? ElemDescQuad4Reduced : ElemDescQuad4;
    case 9:
        return ElemDescQuad9;
    case 16:
        return ElemDescQuad16;
    default:
        return nullptr;
    }
}
