// Geometric tests of contact: segments, triangles, four-corner faces, polygons and the
// node-to-edge, node-to-face and node-to-shell tests built on them.
//
// Owns no tables and keeps no state: every function reads its arguments and the system
// dimension and writes only its outputs, so the contact and tie tasks call them
// concurrently. Tolerances are the fixed ones of each test; a degenerate input (zero-length
// segment, zero-area triangle) is reported by the result, never by a stop.
#include "core/geo_contact.h"

#include "core/inp.h"
#include "core/mat.h"
#include "core/vec.h"

#include <cmath>

namespace {

// Normalises the 3-vector in place; false (unchanged) when its length is 0.
bool normalise(double* v) {
    double l = std::sqrt(VecDot(v, v, 3));
    if (l <= 0.0)
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= l;
    return true;
}

// Corners lie three doubles apart even when the system dimension is 2, so corner 2 starts at
// corners[6].
const double* corner(const double* corners, int k) { return corners + 3 * k; }

// Weights (h, m, o) of x on the triangle as GeoTriangleCoords gives them; false when the
// triangle is degenerate (weights zero).
bool triangleWeights(const double* x, const double* a, const double* b, const double* c,
                     double* w) {
    return GeoTriangleCoords(x, a, b, c, w) == 1;
}

// Both limits are inclusive: a weight equal to lo or hi passes.
bool allWithin(const double* w, int n, double lo, double hi) {
    for (int i = 0; i < n; ++i)
        if (w[i] < lo || w[i] > hi)
            return false;
    return true;
}

// The side fall-back shared by the clamped triangle weights and the node-to-triangle test:
// the first negative weight moves x onto the opposite side. Returns the index of that weight
// (-1 when none is negative) and writes the side weights into w.
int moveToSide(const double* x, const double* a, const double* b, const double* c, double* w) {
    // Starting from zero gives s a defined value when the side has no length, because
    // GeoClosestPoint then returns 0 without writing it. The whole weight goes to the side's
    // second end in that case.
    double s[2] = {0.0, 0.0};
    // Order matters when two weights are negative: the first one found picks the side, and the
    // clamp in GeoClosestPoint then keeps the result between that side's ends.
    if (w[0] < 0.0) {
        GeoClosestPoint(x, b, c, s);
        w[0] = 0.0, w[1] = s[0], w[2] = 1.0 - s[0];
        return 0;
    }
    if (w[1] < 0.0) {
        GeoClosestPoint(x, a, c, s);
        w[0] = s[0], w[1] = 0.0, w[2] = 1.0 - s[0];
        return 1;
    }
    if (w[2] < 0.0) {
        GeoClosestPoint(x, a, b, s);
        w[0] = s[0], w[1] = 1.0 - s[0], w[2] = 0.0;
        return 2;
    }
    return -1;
}

} // namespace

// Segments and triangles -------------------------------------------------------------------

int GeoSegmentParam(const double* x, const double* a, const double* b, double* w) {
    // The weights belong to the foot of the perpendicular from x on the line through a and b, and
    // are not limited to the segment. With a at 0, b at 4 and x at 1 along the line, t is 0.25 and
    // w is (0.75, 0.25). With x at 5, w is (-0.25, 1.25). Coinciding ends return 0 and leave w
    // unwritten.
    const int n = InpSpaceWidth();
    double e[3], v[3];
    VecSub(b, a, e, n);
    VecSub(x, a, v, n);
    const double ee = VecDot(e, e, n);
    if (ee == 0.0)
        return 0;
    const double t = VecDot(v, e, n) / ee;
    w[0] = 1.0 - t;
    w[1] = t;
    return 1;
}

int GeoClosestPoint(const double* x, const double* a, const double* b, double* w) {
    const int result = GeoSegmentParam(x, a, b, w);
    if (result == 0)
        return 0;
    // A negative w[0] means x lies beyond b, so b takes the full weight; above 1 it lies before a.
    // The pair still sums to 1.
    if (w[0] < 0.0)
        w[0] = 0.0, w[1] = 1.0;
    else if (w[0] > 1.0)
        w[0] = 1.0, w[1] = 0.0;
    return result;
}

// Finds y0 and y1 so that x - (y0 a + y1 b + (1 - y0 - y1) c) is perpendicular to the sides a - b
// and a - c. Any offset of x from the plane drops out, so the weights are those of its projection.
// With c at (0, 0), a at (1, 0), b at (0, 1) and x at (0.25, 0.25), M is {1, -1, 1, 0}, the right
// side is (0, 0.25) and w becomes (0.25, 0.25, 0.5).
int GeoTriangleCoords(const double* x, const double* a, const double* b, const double* c,
                      double* w) {
    const int n = InpSpaceWidth();
    double u[3], v[3], g[3], e[3];
    VecSub(a, c, u, n);
    VecSub(b, c, v, n);
    VecSub(a, b, g, n);
    VecSub(x, c, e, n);
    // Row by row, the first equation is the product with g and the second the product with u. The
    // determinant works out as the squared length of u x v, which is zero when the three corners
    // lie on one line.
    const double M[4] = {VecDot(u, g, n), VecDot(v, g, n), VecDot(u, u, n), VecDot(v, u, n)};
    double inverse[4], det = 0.0;
    if (MatInverse(M, inverse, &det, 2) == 0) {
        w[0] = w[1] = w[2] = 0.0;
        return 0;
    }
    const double r0 = VecDot(e, g, n), r1 = VecDot(e, u, n);
    const double y0 = inverse[0] * r0 + inverse[1] * r1;
    const double y1 = inverse[2] * r0 + inverse[3] * r1;
    w[0] = y0;
    w[1] = y1;
    w[2] = 1.0 - y0 - y1;
    return 1;
}

int GeoTriangleCoordsClamped(const double* x, const double* a, const double* b,
                             const double* c, double* w) {
    if (GeoTriangleCoords(x, a, b, c, w) == 0)
        return 0;
    // moveToSide overwrites the negative weight with 0, so the amount by which x lay outside has
    // to be saved first.
    const double before[3] = {w[0], w[1], w[2]};
    const int moved = moveToSide(x, a, b, c, w);
    if (moved < 0)
        return 1;
    return before[moved] < -0.002 ? 2 : 0;
}

// n must have unit length, as it is not normalised here: dist is then the signed distance,
// positive on the side n points to. The return value is 0 when x is already exactly on the plane
// and 1 when it had to be moved. All three components are used whatever the system dimension.
int GeoProjectToPlane(const double* x, const double* p0, const double* n, double* proj,
                      double* dist) {
    double v[3];
    VecSub(x, p0, v, 3);
    *dist = VecDot(v, n, 3);
    if (*dist == 0.0) {
        for (int i = 0; i < 3; ++i)
            proj[i] = x[i];
        return 0;
    }
    for (int i = 0; i < 3; ++i)
        proj[i] = x[i] - *dist * n[i];
    return 1;
}

// Quick rejection of the segment a-b against the box lo-hi: '0' is certain, since both ends lie
// beyond the same face. '?' only means undecided. For the unit square, the segment from (-1, 0.5)
// to (0.5, 2) gets '?' although it passes the corner (0, 1) outside.
char GeoBoxesOverlap(const double* a, const double* b, const double* lo, const double* hi,
                     int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i] < lo[i] && b[i] < lo[i])
            return '0';
        if (a[i] > hi[i] && b[i] > hi[i])
            return '0';
    }
    return '?';
}

char GeoInTriangle(const double* x, const double* a, const double* b, const double* c,
                   double* w, double tol) {
    if (GeoTriangleCoords(x, a, b, c, w) == 0)
        return '0';
    // Height above the plane plays no part, so callers must check it themselves. The comparison is
    // strict: with tol 0 a point exactly on a side is outside.
    return w[0] > -tol && w[1] > -tol && w[2] > -tol ? '1' : '0';
}

// Solves n.(q + t (r - q)) = n.a for t. The codes are '1' crossing within the segment, 'p' segment
// in the plane, 'q' or 'r' that end within tol of the plane, '2' plane up to one segment length
// behind q, and '0' otherwise. With the plane z = 0, q at z = 2 and r at z = -2, num is -2, den is
// -4 and t is 0.5, giving '1'. With q at z = 1 and r at z = 3, t is -0.5, giving '2'.
char GeoSegmentPlane(const double* q, const double* r, double* p, double* n, const double* a,
                     const double* b, const double* c, double tol, double ptol,
                     int computeNormal) {
    // Without computeNormal, n is an input and must already hold the plane's normal.
    if (computeNormal) {
        double e1[3], e2[3];
        VecSub(b, a, e1, 3);
        VecSub(c, a, e2, 3);
        VecCross(e1, e2, n);
        normalise(n);
    }
    const double D = VecDot(n, a, 3);
    const double num = D - VecDot(q, n, 3);
    double rq[3];
    VecSub(r, q, rq, 3);
    const double den = VecDot(rq, n, 3);
    // The segment runs parallel to the plane, or n is zero because the corners lie on one line;
    // dividing by den must be avoided in both cases. The test on n.n separates the second case and
    // leaves p unwritten.
    if (std::fabs(den) <= tol) {
        if (VecDot(n, n, 3) < tol)
            return '0';
        if (std::fabs(num) <= tol) {
            for (int i = 0; i < 3; ++i)
                p[i] = q[i];
            return 'p';
        }
        for (int i = 0; i < 3; ++i)
            p[i] = r[i];
        return '0';
    }
    const double t = num / den;
    for (int i = 0; i < 3; ++i)
        p[i] = q[i] + t * rq[i];
    if (t >= -ptol && t <= 1.0 + ptol)
        return '1';
    if (std::fabs(num) <= tol)
        return 'q';
    // num - den equals D - r.n, the offset of r from the plane, just as num is the offset of q.
    if (std::fabs(num - den) <= tol)
        return 'r';
    if (t >= -ptol - 1.0 && t < -ptol)
        return '2';
    return '0';
}

char GeoSegmentTriangle(const double* q, const double* r, double* p, double* n,
                        const double* a, const double* b, const double* c, double* w,
                        double tol, double ptol, int computeNormal) {
    const char code = GeoSegmentPlane(q, r, p, n, a, b, c, tol, ptol, computeNormal);
    if (code == '1')
        return GeoInTriangle(p, a, b, c, w, ptol);
    // An end touching the plane may have t outside the accepted range, so the end itself is tested
    // against the triangle and becomes the reported point. Code '2' falls through to '0': a plane
    // behind q is no hit here.
    if (code == 'q' || code == 'p' || code == 'r') {
        const double* end = code == 'q' ? q : r;
        const char t = GeoInTriangle(end, a, b, c, w, ptol);
        if (t != '0')
            for (int i = 0; i < 3; ++i)
                p[i] = end[i];
        return t;
    }
    return '0';
}

bool GeoSegmentTest(const double* q, const double* r, const double* a, const double* b,
                    const double* c, double* n, double* p, double* w, double tol, double ptol) {
    // The final 0 means n is read, not computed, so the caller supplies the triangle's normal.
    // Touching results that come back as '1' count as hits too.
    return GeoSegmentTriangle(q, r, p, n, a, b, c, w, tol, ptol, 0) == '1';
}

int GeoSegmentFaceTest(const double* q, const double* r, const double* corners, double* out,
                       int* hit, int cornerCount, double tol) {
    hit[0] = hit[1] = 0;
    double n[3];
    const double* c0 = corner(corners, 0);
    const double* c1 = corner(corners, 1);
    const double* c2 = corner(corners, 2);
    if (GeoSegmentTriangle(q, r, out, n, c0, c1, c2, out, tol, 0.001, 1) != '0') {
        hit[0] = 1;
        return 1;
    }
    // Corners in the array run row by row, with corner 3 opposite corner 0. The face is therefore
    // split along the diagonal 1-2 into triangles (0, 1, 2) and (1, 3, 2), which wind the same
    // way.
    if (cornerCount == 4 &&
        GeoSegmentTriangle(q, r, out, n, c1, corner(corners, 3), c2, out, tol, 0.001, 1) != '0') {
        hit[1] = 1;
        return 1;
    }
    return 0;
}

// Four-corner faces ------------------------------------------------------------------------

int GeoProjectPoint(const double* x, const double* a, const double* b, const double* c,
                    const double* d, double* w) {
    // Here a, b, c, d run round the face. x is projected on the two lines joining midpoints of
    // opposite sides, and each projection is clamped, so a point off the face gets weights on its
    // border.
    const int n = InpSpaceWidth();
    double mab[3], mbc[3], mcd[3], mda[3];
    for (int i = 0; i < n; ++i) {
        mab[i] = 0.5 * (a[i] + b[i]);
        mbc[i] = 0.5 * (b[i] + c[i]);
        mcd[i] = 0.5 * (c[i] + d[i]);
        mda[i] = 0.5 * (d[i] + a[i]);
    }
    double s[2], u[2];
    if (GeoClosestPoint(x, mda, mbc, s) == 0)
        return 0;
    if (GeoClosestPoint(x, mab, mcd, u) == 0)
        return 0;
    // The order of the weights is a, b, d, c, not the argument order: u[0] belongs to side ab,
    // u[1] to cd, s[0] to da and s[1] to bc. On the unit square with a at (0, 0), b at (1, 0) and
    // x at (0.25, 0), s is (0.75, 0.25) and u is (1, 0), giving w = (0.75, 0.25, 0, 0).
    w[0] = u[0] * s[0];
    w[1] = u[0] * s[1];
    w[2] = u[1] * s[0];
    w[3] = u[1] * s[1];
    return 1;
}

int GeoIntersect(const double* q, const double* r, const double* a, const double* b,
                 const double* c, const double* d, double* w, double tol, double ptol) {
    double p[3], n[3], tw[3];
    // The corners run round the face here, so the split is along the diagonal a-c.
    const char first = GeoSegmentTriangle(q, r, p, n, a, b, c, tw, tol, ptol, 1);
    const char second = GeoSegmentTriangle(q, r, p, n, a, c, d, tw, tol, ptol, 1);
    if (first == '0' && second == '0')
        return 0;
    return GeoProjectPoint(p, a, b, c, d, w);
}

// Polygons and node tests ------------------------------------------------------------------

int GeoPointInPolygon(int n, const double* xs, const double* ys, const double* pt) {
    // Counts the parity of side crossings on the rays to the right and to the left of pt. The
    // parities agree unless pt lies on a side. Results: 0 outside, 1 inside, 2 on a side, 3 on a
    // corner. For the square from 0 to 2 and pt (2, 1), the right side crosses at exactly 0 and
    // counts for neither ray, the left side flips only left, and the result is 2.
    int right = 0, left = 0;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = xs[i] - pt[0], yi = ys[i] - pt[1];
        const double xj = xs[j] - pt[0], yj = ys[j] - pt[1];
        if (xi == 0.0 && yi == 0.0)
            return 3;
        // A corner level with pt counts as below for the right ray and as above for the left ray,
        // so two sides meeting there are not both counted for one passage. A horizontal side
        // straddles in neither sense, which also keeps yj - yi from being zero below.
        const bool straddlesUp = (yi > 0.0) != (yj > 0.0);
        const bool straddlesDown = (yi < 0.0) != (yj < 0.0);
        if (straddlesUp || straddlesDown) {
            const double at = (xi * yj - xj * yi) / (yj - yi);
            if (straddlesUp && at > 0.0)
                right ^= 1;
            if (straddlesDown && at < 0.0)
                left ^= 1;
        }
    }
    if (right != left)
        return 2;
    return right ? 1 : 0;
}

int GeoEdgeDistance(const double* x, const double* a, const double* b, double* w, double* n,
                    const double* ref1, const double* ref2) {
    // Works in the x-y plane only; the third components are ignored.
    double e[3] = {b[0] - a[0], b[1] - a[1], 0.0};
    const double L = std::sqrt(e[0] * e[0] + e[1] * e[1]);
    if (L == 0.0)
        return 0;
    e[0] /= L;
    e[1] /= L;
    n[0] = e[1];
    n[1] = -e[0];
    n[2] = 0.0;
    // The side's own direction does not fix which way n points, so it is turned to agree with the
    // direction from ref1 to ref2.
    if ((ref2[0] - ref1[0]) * n[0] + (ref2[1] - ref1[1]) * n[1] < 0.0)
        n[0] = -n[0], n[1] = -n[1];
    // The limit is one-sided: x may lie any distance against n, but at most 2 % of the side's
    // length along it, such as 0.2 for a length of 10.
    if ((x[0] - a[0]) * n[0] + (x[1] - a[1]) * n[1] > 0.02 * L)
        return 0;
    if (GeoSegmentParam(x, a, b, w) == 0)
        return 0;
    // The result is taken before the clamp, which would hide how far x lies past an end. At 10.1
    // on a side of length 10, w is (-0.01, 1.01), which is accepted and then stored as (0, 1). The
    // weights are clamped even when the result is 0.
    const int result = w[0] >= -0.02 && w[0] <= 1.02 && w[1] >= -0.02 && w[1] <= 1.02 ? 1 : 0;
    if (w[0] < 0.0)
        w[0] = 0.0, w[1] = 1.0;
    else if (w[0] > 1.0)
        w[0] = 1.0, w[1] = 0.0;
    return result;
}

int GeoNodeToTriangle(const double* x, const double* corners, double* w, double tol) {
    const double* c0 = corner(corners, 0);
    const double* c1 = corner(corners, 1);
    const double* c2 = corner(corners, 2);
    double h[3];
    // tol is in units of the weights, not a length, so the accepted margin grows with the
    // triangle. On rejection w stays untouched.
    if (!triangleWeights(x, c0, c1, c2, h) || !allWithin(h, 3, -tol, 1.0 + tol))
        return 0;
    moveToSide(x, c0, c1, c2, h);
    w[0] = h[0], w[1] = h[1], w[2] = h[2];
    return 1;
}

// Only the projection of x is tested, not its distance from the face. hit tells which triangle
// holds it; a point on the shared diagonal goes to the first.
int GeoNodeToFace(const double* x, const double* corners, int* hit, double tol) {
    hit[0] = hit[1] = 0;
    const double* c0 = corner(corners, 0);
    const double* c1 = corner(corners, 1);
    const double* c2 = corner(corners, 2);
    const double* c3 = corner(corners, 3);
    double w[3];
    if (triangleWeights(x, c0, c1, c2, w) && allWithin(w, 3, -tol, 1.0 + tol)) {
        hit[0] = 1;
        return 1;
    }
    if (triangleWeights(x, c1, c3, c2, w) && allWithin(w, 3, -tol, 1.0 + tol)) {
        hit[1] = 1;
        return 1;
    }
    return 0;
}

int GeoFaceDistance(const double* x, const double* corners, double* w, double* n, double* dist,
                    int* hit, int type, double thickness) {
    // Types other than these five return 0 before any output is written.
    int triangles = 0;
    if (type == 18 || type == 19)
        triangles = 1;
    else if (type >= 21 && type <= 23)
        triangles = 2;
    if (triangles == 0)
        return 0;
    const double* c0 = corner(corners, 0);
    const double* c1 = corner(corners, 1);
    const double* c2 = corner(corners, 2);
    const double* tri[2][3] = {{c0, c1, c2}, {c1, triangles == 2 ? corner(corners, 3) : c2, c2}};
    for (int k = 0; k < triangles; ++k) {
        const double *p1 = tri[k][0], *p2 = tri[k][1], *p3 = tri[k][2];
        double u[3], v[3], rel[3];
        VecSub(p1, p2, u, 3);
        VecSub(p1, p3, v, 3);
        VecCross(u, v, n);
        normalise(n);
        VecSub(x, p3, rel, 3);
        const double d = VecDot(rel, n, 3);
        // Half the thickness is allowed on either side, with 0.1 % slack: thickness 0.2 accepts
        // distances up to 0.1001. A zero-area triangle has a zero normal and so passes with d = 0;
        // triangleWeights rejects it next.
        if (std::fabs(d) > thickness * 0.5 * 1.001)
            continue;
        *dist = d;
        double tw[3];
        if (!triangleWeights(x, p1, p2, p3, tw) || !allWithin(tw, 3, -0.001, 1.001))
            continue;
        // Entries of hit are set here but never cleared, so the caller has to zero them
        // beforehand.
        hit[k] = 1;
        const int clamped = GeoTriangleCoordsClamped(x, p1, p2, p3, tw);
        if (triangles == 1) {
            w[0] = tw[0], w[1] = tw[1], w[2] = tw[2];
            return clamped;
        }
        // Corners 3 and 2 are swapped to run round the face as GeoProjectPoint expects. Its a, b,
        // d, c output order then puts w back in the order of the corners array.
        return GeoProjectPoint(x, c0, c1, corner(corners, 3), c2, w);
    }
    return 0;
}

int GeoNodeToEdge(const double* x, const double* corners, double* w, double* n, double* point,
                  double* gap, double tol) {
    double weights[3];
    if (GeoNodeToTriangle(x, corners, weights, tol) == 0)
        return 0;
    const double* c0 = corner(corners, 0);
    double e1[3], e2[3], normal[3];
    VecSub(corner(corners, 1), c0, e1, 3);
    VecSub(corner(corners, 2), c0, e2, 3);
    VecCross(e1, e2, normal);
    if (!normalise(normal))
        return 0;
    const int m = InpSpaceWidth();
    double at[3] = {0.0, 0.0, 0.0}, rel[3];
    // The contact point is built from the weights after moveToSide, so it lies on the triangle
    // even when x projects slightly outside.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < m; ++i)
            at[i] += weights[k] * corners[3 * k + i];
    VecSub(x, at, rel, m);
    // VecSub filled only m components, while the gap below is a product over three.
    for (int i = m; i < 3; ++i)
        rel[i] = 0.0;
    // Outputs are written only once every test has passed, so a return of 0 leaves them as they
    // were.
    for (int i = 0; i < 3; ++i) {
        w[i] = weights[i];
        n[i] = normal[i];
    }
    for (int i = 0; i < m; ++i)
        point[i] = at[i];
    *gap = VecDot(rel, normal, 3);
    return 1;
}

int GeoEdgeTest(const double* start, const double* centre, const double* n, double radius,
                double tol) {
    double rel[3];
    VecSub(start, centre, rel, 3);
    // Accepts start on the side of the plane through centre that n points to. The slack scales
    // with the radius: radius 10 and tol 0.01 allow 0.1 behind the plane when n has unit length.
    return VecDot(rel, n, 3) >= -tol * radius ? 1 : 0;
}
